// A fleet: display programs on two linked ngircd servers, all in one channel,
// moved together by one operator's command.

#include "IrcTestSupport.h"
#include "ProgramRun.h"

#include <QTest>
#include <memory>
#include <vector>

namespace {

// A light screen: a text box and two conditions that place the window apart.
const QByteArray kScreen =
    "<gui><window defaultcondition='day'>"
    "<elem type='textbox' x='0' y='0' w='200' h='100'/>"
    "</window><conditions>"
    "<entry name='day' x='0' y='0' w='300' h='200'/>"
    "<entry name='night' x='40' y='0' w='300' h='200'/>"
    "</conditions></gui>";

// One display program with its own directory and settings.
class Screen {
public:
    Screen(const QString& nickname, quint16 port, const QByteArray& channels) : nickname(nickname) {
        const QByteArray settings =
            "<settings>"
            "<entry name='url' value='about:blank'/>"
            "<entry name='refreshtime' value='0'/>"
            "<entry name='ircserver' value='127.0.0.1'/>"
            "<entry name='ircport' value='" +
            QByteArray::number(port) +
            "'/>"
            "<entry name='ircnickname' value='" +
            nickname.toUtf8() +
            "'/>"
            "<entry name='ircchannel' value='" +
            channels +
            "'/>"
            "<entry name='ircoperators' value='op!*@*'/>"
            "<entry name='ircreconnect' value='1'/>"
            "<entry name='ircconnect' value='1'/>"
            "</settings>";
        QFile::setPermissions(m_run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_run.write("settings.xml", settings);
        m_run.write("guidef.xml", kScreen);
        m_run.mergeChannels();
        m_run.start({{"QT_QPA_PLATFORM", "offscreen"}});
    }
    ~Screen() { m_run.terminate(10000); }
    bool running() const { return m_run.running(); }
    // Everything the program has written, standard error included.
    const QByteArray& output() const { return m_run.out; }

    QString nickname;

private:
    ProgramRun m_run;
};

}  // namespace

class TestIrcFleet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneCommandMovesEveryScreen();
};

void TestIrcFleet::initTestCase() {
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
}

void TestIrcFleet::oneCommandMovesEveryScreen() {
    // Two servers linked to each other; the second connects to the first.
    NgircdServer a;
    a.name = QStringLiteral("a.test.local");
    a.peers = {NgircdPeer{QStringLiteral("b.test.local")}};
    QString error;
    QVERIFY2(a.start(&error), qPrintable(error));
    NgircdServer b;
    b.name = QStringLiteral("b.test.local");
    b.peers = {NgircdPeer{a.name, a.port}};
    QVERIFY2(b.start(&error), qPrintable(error));
    QVERIFY(a.waitForLog("Server \"b.test.local\" registered", 30000));

    IrcTestClient op(QStringLiteral("op"));
    QVERIFY(op.logOn(a.port));
    op.sendLine("JOIN #all");
    QVERIFY(op.waitFor(":op!~tester@localhost JOIN :#all"));

    // Screens on both servers, all in #all; the lobby's also in #lobby, the
    // hall's in #hall.
    std::vector<std::unique_ptr<Screen>> screens;
    for (int i = 0; i < 4; ++i) {
        screens.push_back(std::make_unique<Screen>(QStringLiteral("scr%1").arg(i + 1),
                                                   i % 2 ? b.port : a.port,
                                                   i < 2 ? "#all,#lobby" : "#all,#hall"));
    }
    auto said = [&](int from, int to, const QString& what) {
        for (int i = from; i < to; ++i) {
            const QString nick = screens.at(i)->nickname;
            if (!op.received.contains(QString(what).arg(nick).toUtf8()))
                return false;
        }
        return true;
    };
    const bool joined = QTest::qWaitFor(
        [&] { return said(0, 4, QStringLiteral(":%1!~zunbot@localhost JOIN :#all")); }, 120000);
    if (!joined) {
        for (const auto& s : screens)
            qWarning("%s: %s", qPrintable(s->nickname), s->output().right(2000).constData());
    }
    QVERIFY(joined);
    op.sendLine("JOIN #lobby,#hall");
    QVERIFY(op.waitFor("JOIN :#hall"));

    // Someone who is not an operator is obeyed by none.
    IrcTestClient mallory(QStringLiteral("mallory"));
    QVERIFY(mallory.logOn(b.port));
    mallory.sendLine("JOIN #all");
    QVERIFY(mallory.waitFor("JOIN :#all"));
    mallory.sendLine("PRIVMSG #all :!condition night");
    QVERIFY(op.waitFor(":mallory!~tester@localhost PRIVMSG #all :!condition night"));

    // A group moves alone ...
    op.sendLine("PRIVMSG #lobby :!condition night");
    op.sendLine("PRIVMSG #all :!status");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return said(0, 2, QStringLiteral(":%1!~zunbot@localhost NOTICE #all :night | ")) &&
                   said(2, 4, QStringLiteral(":%1!~zunbot@localhost NOTICE #all :day | "));
        },
        30000));
    // ... and one line moves every screen, on both servers.
    op.sendLine("PRIVMSG #all :!condition night");
    op.sendLine("PRIVMSG #hall :!status");
    QVERIFY(QTest::qWaitFor(
        [&] { return said(2, 4, QStringLiteral(":%1!~zunbot@localhost NOTICE #hall :night | ")); },
        30000));
    for (const auto& s : screens)
        QVERIFY(s->running());
}

QTEST_GUILESS_MAIN(TestIrcFleet)
#include "tst_ircfleet.moc"
