// The program run as a process under a service manager that the test plays:
// readiness once the window is on screen, the status line, the watchdog fed
// from the event loop (and not while it hangs), and the end in order on
// SIGTERM and SIGINT with the bot's goodbye on a real IRC server.

#include "IrcTestSupport.h"
#include "NotifySocket.h"
#include "ProgramRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QTest>

namespace {

const QByteArray kScreen =
    "<gui><window defaultcondition='day'>"
    "<elem type='textbox' x='0' y='0' w='100' h='50'/>"
    "</window><conditions>"
    "<entry name='day' x='0' y='0' w='200' h='100'/>"
    "<entry name='night' x='10' y='10' w='200' h='100'/>"
    "</conditions></gui>";

// Settings that reach nothing outside the test: no page, no reloads, and the
// IRC server of the test when there is one.
QByteArray settings(quint16 ircPort = 0) {
    QByteArray s = "<settings><entry name='url' value=''/><entry name='refreshtime' value='0'/>";
    if (ircPort) {
        s += "<entry name='ircserver' value='127.0.0.1'/><entry name='ircport' value='" +
             QByteArray::number(ircPort) + "'/><entry name='ircconnect' value='1'/>";
    }
    return s + "</settings>";
}

}  // namespace

class TestService : public QObject {
    Q_OBJECT
private slots:
    void readyStatusAndWatchdog();
    void endInOrder_data();
    void endInOrder();
};

void TestService::readyStatusAndWatchdog() {
    NotifySocket manager;
    QVERIFY(manager.ok());
    ProgramRun run;
    QVERIFY(run.write("guidef.xml", kScreen));
    QVERIFY(run.write("settings.xml", settings()));
    const QString fifo = run.filePath("stall");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QVERIFY(run.start({{"NOTIFY_SOCKET", manager.path()},
                       {"WATCHDOG_USEC", "300000"},
                       {"OVERLAY_TEST_STALL_FIFO", fifo}}));

    QVERIFY2(manager.waitFor("READY=1"), run.err.constData());
    // Held where it is, the program has its window on screen already.
    QVERIFY(run.signal(SIGSTOP));
    const bool shown = ViewableWindowOf(run.pid(), "ZUN");
    QVERIFY(run.signal(SIGCONT));
    QVERIFY(shown);
    QVERIFY(manager.indexOf("STATUS=IRC: Disconnected; condition: day") >= 0);

    // Fed at half the interval, again and again.
    const qsizetype ready = manager.indexOf("READY=1");
    QTRY_VERIFY_WITH_TIMEOUT(manager.messages.mid(ready).count("WATCHDOG=1") >= 3, 10000);

    // The event loop hangs: no keep-alive until it runs again.
    QVERIFY(run.signal(SIGUSR1));
    int writer = -1;
    QVERIFY(QTest::qWaitFor(
        [&] {
            writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        },
        10000));
    manager.read();
    const qsizetype before = manager.count("WATCHDOG=1");
    // Ten periods of the keep-alive.
    QVERIFY(!QTest::qWaitFor([&] { return manager.count("WATCHDOG=1") > before; }, 1500));
    ::close(writer);
    QTRY_VERIFY_WITH_TIMEOUT(manager.count("WATCHDOG=1") > before, 10000);

    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(manager.indexOf("STOPPING=1") >= 0);
}

void TestService::endInOrder_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestService::endInOrder() {
    QFETCH(int, signalNumber);
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
    NgircdServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    IrcTestClient op(QStringLiteral("op"));
    QVERIFY(op.logOn(server.port));
    op.sendLine("JOIN #zun");
    QVERIFY(op.waitFor(":op!~tester@localhost JOIN :#zun"));

    NotifySocket manager;
    QVERIFY(manager.ok());
    ProgramRun run;
    QVERIFY(run.write("guidef.xml", kScreen));
    QVERIFY(run.write("settings.xml", settings(server.port)));
    QVERIFY(run.start({{"NOTIFY_SOCKET", manager.path()}}));
    QVERIFY2(op.waitFor(":DAZira!~zunbot@localhost JOIN :#zun", 30000), run.err.constData());
    QVERIFY(manager.waitFor("STATUS=IRC: Joined.; condition: day"));
    // The status follows the condition.
    op.sendLine("PRIVMSG #zun :!condition night");
    QVERIFY(manager.waitFor("STATUS=IRC: Joined.; condition: night"));

    QVERIFY(run.signal(signalNumber));
    // (ngircd quotes a quit message when it passes it on.)
    QVERIFY(op.waitFor(":DAZira!~zunbot@localhost QUIT :\"Bot shutdown from ZUN\""));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(manager.indexOf("STOPPING=1") >= 0);
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
