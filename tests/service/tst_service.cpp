// The program run as a process under a service manager that the test plays:
// readiness once the window is on screen, the status line, the watchdog fed
// from the event loop (and not while it hangs), the end in order on SIGTERM
// and SIGINT with the bot's goodbye on a real IRC server, and SIGHUP: a fresh
// run in the same process when the definition files are good, none when not.

#include "IrcTestSupport.h"
#include "NotifySocket.h"
#include "PageServer.h"
#include "ProgramRun.h"
#include "ResettingXServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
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

// A real IRC server with an operator in #zun, and the program run under the
// test's service manager, its bot joined there.
struct JoinedRun {
    NgircdServer server;
    IrcTestClient op{QStringLiteral("op")};
    NotifySocket manager;
    ProgramRun run;
};

void startJoined(JoinedRun& j) {
    QString error;
    QVERIFY2(j.server.start(&error), qPrintable(error));
    QVERIFY(j.op.logOn(j.server.port));
    j.op.sendLine("JOIN #zun");
    QVERIFY(j.op.waitFor(":op!~tester@localhost JOIN :#zun"));

    QVERIFY(j.manager.ok());
    QVERIFY(j.run.write("guidef.xml", kScreen));
    QVERIFY(j.run.write("settings.xml", settings(j.server.port)));
    QVERIFY(j.run.start({{"NOTIFY_SOCKET", j.manager.path()}}));
    QVERIFY2(j.op.waitFor(":DAZira!~zunbot@localhost JOIN :#zun", 30000), j.run.err.constData());
}

// A screen with the web page of the test's server, in the condition named.
QByteArray pageScreen(const QByteArray& condition, int x) {
    return "<gui><window defaultcondition='" + condition +
           "'><elem type='browser' x='0' y='0' w='200' h='100'/></window><conditions>"
           "<entry name='" +
           condition + "' x='" + QByteArray::number(x) +
           "' y='0' w='200' h='100'/></conditions></gui>\n";
}

// The processes the process has started, by id.
QSet<int> childrenOf(qint64 pid) {
    QSet<int> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + "/children"));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& id : f.readAll().split(' ')) {
                if (id.trimmed().toInt() > 0)
                    children << id.trimmed().toInt();
            }
        }
    }
    return children;
}

// The threads of the process other than its first, by id. An exec ends them
// all; the threads of the new image get new ids.
QSet<int> otherThreadsOf(qint64 pid) {
    QSet<int> threads;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads << task.toInt();
    threads.remove(int(pid));
    return threads;
}

// Whether the process still exists as a child of the parent.
bool isChildOf(int pid, qint64 parent) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    // pid (comm) state ppid ...: the name may hold blanks, the last ')' ends it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 && fields[1].toLongLong() == parent;
}

}  // namespace

class TestService : public QObject {
    Q_OBJECT
private slots:
    void readyStatusAndWatchdog();
    void endInOrder_data();
    void endInOrder();
    void hangupWithBrokenDefinition();
    void hangupWithGoodDefinition();
    void remoteReload();
    void onlyClientOfItsServer();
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
    // The condition is in the status from the start; the IRC window, and its
    // status, follow the screen's first content.
    QVERIFY(manager.indexOf("STATUS=IRC: -; condition: day") >= 0);
    QVERIFY(manager.waitFor("STATUS=IRC: Disconnected; condition: day"));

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
    JoinedRun joined;
    startJoined(joined);
    if (QTest::currentTestFailed())
        return;
    IrcTestClient& op = joined.op;
    NotifySocket& manager = joined.manager;
    ProgramRun& run = joined.run;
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

void TestService::hangupWithBrokenDefinition() {
    NotifySocket manager;
    QVERIFY(manager.ok());
    ProgramRun run;
    QVERIFY(run.write("guidef.xml", kScreen));
    QVERIFY(run.write("settings.xml", settings()));
    QVERIFY(run.start({{"NOTIFY_SOCKET", manager.path()}, {"WATCHDOG_USEC", "300000"}}));
    QVERIFY2(manager.waitFor("READY=1"), run.err.constData());

    QVERIFY(run.write("guidef.xml",
                      "<gui>\n<window>\n  <elem type='image' src='gone.png'/>\n"
                      "</window></gui>\n"));
    QVERIFY(run.signal(SIGHUP));
    QVERIFY(run.waitForError("overlay: not reloading: "));
    QVERIFY(run.waitForError("\n"));
    const QByteArray said = run.err.mid(run.err.indexOf("overlay: not reloading: "));
    QVERIFY2(said.startsWith("overlay: not reloading: " + run.path().toLocal8Bit() +
                             "/guidef.xml:3:3: error: the picture file images/gone.png"),
             said.constData());
    // It goes on as it was: fed, neither reloading nor started again.
    const qsizetype after = manager.messages.size();
    QTRY_VERIFY_WITH_TIMEOUT(manager.messages.mid(after).count("WATCHDOG=1") >= 2, 10000);
    QVERIFY(run.running());
    QCOMPARE(manager.count("READY=1"), 1);
    QCOMPARE(manager.count("RELOADING=1"), 0);

    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
}

void TestService::hangupWithGoodDefinition() {
    PageServer page;
    QVERIFY(page.start());
    NotifySocket manager;
    QVERIFY(manager.ok());
    ProgramRun run;
    QVERIFY(run.write("guidef.xml", pageScreen("day", 0)));
    QVERIFY(run.write("settings.xml", "<settings><entry name='url' value='" +
                                          page.url().toLatin1() +
                                          "'/><entry name='refreshtime' value='0'/></settings>"));
    QVERIFY(run.start({{"NOTIFY_SOCKET", manager.path()}}));
    QVERIFY2(manager.waitFor("READY=1"), run.err.constData());
    QTRY_VERIFY_WITH_TIMEOUT(page.pageRequests == 1, 30000);
    // The web engine's processes of this run.
    QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(run.pid()).isEmpty(), 30000);
    const QSet<int> oldChildren = childrenOf(run.pid());
    const QSet<int> oldThreads = otherThreadsOf(run.pid());
    QVERIFY(!oldThreads.isEmpty());

    QVERIFY(run.write("guidef.xml", pageScreen("evening", 30)));
    QVERIFY(run.signal(SIGHUP));
    QVERIFY2(manager.waitFor("RELOADING=1", 60000), run.err.constData());
    const qsizetype reloading = manager.indexOf("RELOADING=1");
    QVERIFY2(manager.waitFor("READY=1", 60000, reloading), run.err.constData());
    // The same process, a new image, showing the new definition.
    QVERIFY(run.running());
    QVERIFY(manager.waitFor("STATUS=IRC: Disconnected; condition: evening", 30000, reloading));
    QVERIFY(ViewableWindowOf(run.pid(), "ZUN"));
    QVERIFY((otherThreadsOf(run.pid()) & oldThreads).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(page.pageRequests == 2, 30000);
    // No web engine process of the old run is left.
    for (int child : oldChildren)
        QVERIFY2(!isChildOf(child, run.pid()), qPrintable(QString::number(child)));
    QVERIFY(run.err.contains("overlay: the definition files are good: reloading\n"));

    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
}

void TestService::remoteReload() {
    // "!reload" in the channel: refused with the first error in a notice to
    // the channel while the definition is broken, a fresh run once it is good.
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
    JoinedRun joined;
    startJoined(joined);
    if (QTest::currentTestFailed())
        return;
    IrcTestClient& op = joined.op;
    NotifySocket& manager = joined.manager;
    ProgramRun& run = joined.run;

    QVERIFY(run.write("guidef.xml",
                      "<gui>\n<window>\n  <elem type='image' src='gone.png'/>\n"
                      "</window></gui>\n"));
    op.sendLine("PRIVMSG #zun :!reload");
    QVERIFY2(op.waitFor(":DAZira!~zunbot@localhost NOTICE #zun :Not reloading: " +
                            run.path().toLocal8Bit() +
                            "/guidef.xml:3:3: error: the picture file images/gone.png",
                        30000),
             op.received.constData());
    QVERIFY(run.running());
    QCOMPARE(manager.count("RELOADING=1"), 0);

    QByteArray good = kScreen;
    good.replace("defaultcondition='day'", "defaultcondition='night'");
    QVERIFY(run.write("guidef.xml", good));
    op.sendLine("PRIVMSG #zun :!reload");
    QVERIFY2(manager.waitFor("RELOADING=1", 60000), run.err.constData());
    // The bot leaves and comes back with the fresh run, which shows the new
    // definition.
    QVERIFY(op.waitFor(":DAZira!~zunbot@localhost QUIT :\"Bot shutdown from ZUN\""));
    const qsizetype reloading = manager.indexOf("RELOADING=1");
    QVERIFY2(manager.waitFor("READY=1", 60000, reloading), run.err.constData());
    QVERIFY(manager.waitFor("STATUS=IRC: Joined.; condition: night", 30000, reloading));
    QVERIFY(run.running());

    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
}

void TestService::onlyClientOfItsServer() {
    // The program alone on its X server (a kiosk without a window manager):
    // its own first connection, the previous run's end and the old image's
    // end at a reload each leave the server without clients. Every start must
    // still reach the screen.
    ResettingXServer x;
    QVERIFY(x.start());
    for (int round = 0; round < 8; ++round) {
        NotifySocket manager;
        QVERIFY(manager.ok());
        ProgramRun run;
        QVERIFY(run.write("guidef.xml", kScreen));
        QVERIFY(run.write("settings.xml", settings()));
        QVERIFY(run.start({{"NOTIFY_SOCKET", manager.path()},
                           {"DISPLAY", x.display()},
                           {"XAUTHORITY", ""},
                           {"QT_QPA_PLATFORM", "xcb"}}));
        QVERIFY2(manager.waitFor("READY=1"), run.err.constData());
        QVERIFY(run.signal(SIGHUP));
        QVERIFY2(manager.waitFor("RELOADING=1"), run.err.constData());
        QVERIFY2(manager.waitFor("READY=1", 30000, manager.indexOf("RELOADING=1")),
                 run.err.constData());
        QVERIFY(run.signal(SIGTERM));
        QVERIFY(run.waitForExit());
        QCOMPARE(run.exitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
