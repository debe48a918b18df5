// The steps of ending a run, on real windows: the bot's quit line when it is
// in its channel, then the player stops, then the event loop is told to end;
// for a reload the same, with the status that asks for a fresh run. A reload
// asked for remotely hears why it was refused.

#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcTestSupport.h"
#include "MediaPlayer.h"
#include "NotifySocket.h"
#include "Reloader.h"
#include "ScreenFixture.h"
#include "Service.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Notes its stops in the test's list of steps.
class NotingPlayer : public MediaPlayer {
public:
    explicit NotingPlayer(QStringList* steps) : m_steps(steps) {}
    QWidget* widget() override { return &m_widget; }
    void Open(const QString&) override {}
    void Stop() override { *m_steps << "player stops"; }

private:
    QStringList* m_steps;
    QWidget m_widget;
};

const QByteArray kScreen =
    "<gui><window defaultcondition='a'/><conditions>"
    "<entry name='a' x='0' y='0' w='200' h='100'/></conditions></gui>";

}  // namespace

class TestShutdown : public QObject {
    Q_OBJECT
private slots:
    void endOfRun_data();
    void endOfRun();
    void remoteReload_data();
    void remoteReload();
};

void TestShutdown::endOfRun_data() {
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("notified");
    QTest::newRow("stop while joined") << false << true << 0 << "STOPPING=1";
    QTest::newRow("stop, not joined") << false << false << 0 << "STOPPING=1";
    QTest::newRow("reload while joined")
        << true << true << int(Service::kReplaceProcess) << "RELOADING=1";
}

void TestShutdown::endOfRun() {
    QFETCH(bool, reload);
    QFETCH(bool, joined);
    QFETCH(int, status);
    QFETCH(QString, notified);
    NotifySocket manager;
    QVERIFY(manager.ok());
    qputenv("NOTIFY_SOCKET", manager.path().toLocal8Bit());

    QStringList steps;
    ResetProcessState();
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", kScreen));
    auto* player = new NotingPlayer(&steps);
    FMain window(std::make_unique<RecordingBrowser>(), player);
    window.Form_Load();
    LoopbackServer server;
    QVERIFY(server.listening());
    FIrc irc;
    irc.ircServer->setText("127.0.0.1");
    irc.ircPort->setText(QString::number(server.port()));
    irc.ircNickname->setText("DAZira");
    irc.ircChannel->setText("#zun");
    irc.ircConnect_Click();
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(irc.Link().Status(), QStringLiteral("Connected"));
    if (joined) {
        // Joined as a server has it: registered, welcomed, the bot's own JOIN.
        server.send("NOTICE * :hello\r\n");
        QVERIFY(server.waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
        server.send(":srv 004 DAZira\r\n:DAZira!u@h JOIN :#zun\r\n");
        QTRY_COMPARE(irc.Link().Status(), QStringLiteral("Joined."));
    }
    connect(&irc.Link(), &IrcLink::lineSent, [&](const QString& line) { steps << line; });

    Service service;
    service.Start(&window, &irc);
    QSignalSpy finished(&service, &Service::finished);
    if (reload)
        service.Replace();
    else
        service.ShutDown();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), status);
    const QStringList expected = joined ? QStringList{"QUIT :Bot shutdown from ZUN", "player stops"}
                                        : QStringList{"player stops"};
    QCOMPARE(steps, expected);
    if (joined)
        QVERIFY2(server.waitForEnd("QUIT :Bot shutdown from ZUN\n"), server.received.constData());
    QCOMPARE(irc.Link().Status(), QStringLiteral("Disconnected"));
    manager.read();
    QVERIFY(manager.messages.contains(notified));
    // Once only: a second signal while ending does nothing more.
    service.ShutDown();
    service.Replace();
    QCOMPARE(finished.size(), 1);
    qunsetenv("NOTIFY_SOCKET");
}

void TestShutdown::remoteReload_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("answer");  // empty: reloaded
    QTest::newRow("good") << kScreen << QString();
    QTest::newRow("broken") << QByteArray(
                                   "<gui>\n<window>\n  <elem type='image' src='x.png'/>\n"
                                   "</window></gui>\n")
                            << "guidef.xml:3:3: error: the picture file images/x.png";
}

void TestShutdown::remoteReload() {
    QFETCH(QByteArray, guidef);
    QFETCH(QString, answer);
    ResetProcessState();
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", guidef));
    Service service(QStringLiteral(OVERLAY_EXECUTABLE));
    service.Start(nullptr, nullptr);
    QSignalSpy finished(&service, &Service::finished);
    QStringList answers;
    // Two channels ask during one check.
    service.RequestReload([&](const QString& e) { answers << "#a " + e; });
    service.RequestReload([&](const QString& e) { answers << "#b " + e; });
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() || answers.size() == 2; }, 60000));
    if (answer.isEmpty()) {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), int(Service::kReplaceProcess));
        QVERIFY(answers.isEmpty());
    } else {
        QVERIFY(finished.isEmpty());
        QCOMPARE(answers.size(), 2);
        QVERIFY2(answers[0].startsWith("#a " + cwd.path() + "/" + answer), qPrintable(answers[0]));
        QVERIFY2(answers[1].startsWith("#b " + cwd.path() + "/" + answer), qPrintable(answers[1]));
        // Answered once: the next refusal is not told to them again.
        service.RequestReload();
        QVERIFY(QTest::qWaitFor([&] { return !service.reloader()->Checking(); }, 60000));
        QCOMPARE(answers.size(), 2);
    }
}

OVERLAY_TEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
