// The bot on a real IRC server (ngircd on a loopback port), commanded by a
// test user in its channel.

#include "Actions.h"
#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcTestSupport.h"
#include "ScreenFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

class TestNgircd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void obeysCommandsAndStaysConnected();
    void wrongChannelKey();
    void nicknameInUse();
    void kickDisconnects();

private:
    // The channel operator: logs on, creates the channel and sets its key.
    bool openChannel(const QByteArray& key);
    // Loads the IRC window with the server's data; it connects at once.
    void loadBot(const QString& key);
    QString status() const { return irc->ircStatus->text(); }
    int conditionLeft() const { return int(screen->window->FormLeft() / 15); }

    std::unique_ptr<NgircdServer> server;
    std::unique_ptr<ScreenFixture> screen;
    std::unique_ptr<IrcTestClient> op;
    std::unique_ptr<FIrc> irc;
    QStringList sent;
};

void TestNgircd::initTestCase() {
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
}

void TestNgircd::init() {
    screen = std::make_unique<ScreenFixture>(CommandScreenDefinition());
    QVERIFY(screen->cwd.picture("images/play.png", QSize(16, 16), Qt::green));
    QString error;
    QVERIFY2(screen->load(&error), qPrintable(error));
    server = std::make_unique<NgircdServer>();
    QVERIFY2(server->start(&error), qPrintable(error));
    op = std::make_unique<IrcTestClient>(QStringLiteral("op"));
    sent.clear();
}

void TestNgircd::cleanup() {
    irc.reset();
    op.reset();
    server.reset();
    screen.reset();
}

bool TestNgircd::openChannel(const QByteArray& key) {
    if (!op->logOn(server->port))
        return false;
    op->sendLine("JOIN #zun");
    if (!op->waitFor(":op!~tester@localhost JOIN :#zun"))
        return false;
    if (key.isEmpty())
        return true;
    op->sendLine("MODE #zun +k " + key);
    return op->waitFor("MODE #zun +k " + key);
}

void TestNgircd::loadBot(const QString& key) {
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server->port));
    GetSetting(QStringLiteral("ircchannelkey"), key);
    GetSetting(QStringLiteral("ircperform"), QStringLiteral("MODE DAZira +i"));
    GetSetting(QStringLiteral("ircconnect"), QStringLiteral("1"));
    irc = std::make_unique<FIrc>();
    connect(&irc->Link(), &IrcLink::lineSent, [this](const QString& line) { sent << line; });
    irc->Form_Load();
}

void TestNgircd::obeysCommandsAndStaysConnected() {
    QVERIFY(openChannel("sekrit"));
    loadBot(QStringLiteral("sekrit"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#zun"));
    QCOMPARE(sent.mid(0, 4), (QStringList{"NICK DAZira", "USER zunbot 0 0 :ZUN Service Bot",
                                          "MODE DAZira +i", "JOIN #zun sekrit"}));

    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    op->sendLine(
        QByteArray("PRIVMSG #zun :!add Gr\xc3\xbc\xc3\x9f"
                   "e from IRC"));
    QTRY_COMPARE(screen->window->Textbox->toPlainText(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                                           "e from IRC\n"));
    op->sendLine("PRIVMSG #zun :!addfile clip.wav");
    QTRY_COMPARE(screen->window->Playlist->count(), 1);
    QCOMPARE(screen->window->Playlist->item(0)->text(), QStringLiteral("clip.wav"));
    op->sendLine("PRIVMSG #zun :!play");
    QTRY_VERIFY(gPlaying);
    QCOMPARE(conditionLeft(), 4);  // the play condition
    QCOMPARE(screen->window->Playlist->item(0)->text(), QStringLiteral("[[ clip.wav ]]"));

    // The server PINGs the silent bot every few seconds; two answers in a row
    // mean that it was not dropped after the first.
    const int pingCycle = (server->pingTimeout + server->pongTimeout) * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(sent.count(QStringLiteral("PONG  :irc.test.local")) >= 2,
                             2 * pingCycle + 5000);
    QCOMPARE(status(), QStringLiteral("Joined."));
    op->sendLine("PRIVMSG #zun :!condition day");
    QTRY_COMPARE(conditionLeft(), 1);
    QVERIFY(!server->log().contains("Ping timeout"));

    // Disconnecting says goodbye.
    irc->ircDisconnect_Click();
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    // (ngircd quotes a quit message when it passes it on.)
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost QUIT :\"Bot shutdown from ZUN\""));
}

void TestNgircd::wrongChannelKey() {
    QVERIFY(openChannel("sekrit"));
    loadBot(QStringLiteral("guess"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Wrong channel key"), 10000);
    QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(irc->ircConnect->isEnabled());
    QVERIFY(!sent.contains(QStringLiteral("QUIT :Bot shutdown from ZUN")));
    QVERIFY(server->waitForLog("User \"DAZira!~zunbot@localhost\" unregistered"));
    // With the right key the bot gets in.
    irc->ircKey->setText(QStringLiteral("sekrit"));
    irc->ircConnect_Click();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
}

void TestNgircd::nicknameInUse() {
    op = std::make_unique<IrcTestClient>(QStringLiteral("DAZira"));
    QVERIFY(op->logOn(server->port));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Nickname was in use"), 10000);
    QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(irc->ircNickname->isEnabled());
    // Another nickname gets in.
    irc->ircNickname->setText(QStringLiteral("DAZira2"));
    irc->ircConnect_Click();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
}

void TestNgircd::kickDisconnects() {
    QVERIFY(openChannel(QByteArray()));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#zun"));
    op->sendLine("KICK #zun DAZira :enough");
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Disconnected"), 10000);
    QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(sent.contains(QStringLiteral("QUIT :Bot shutdown from ZUN")));
    QVERIFY(server->waitForLog("unregistered (connection"));
    QVERIFY(server->log().contains("Got QUIT command"));
    // It does not come back by itself: a new user of the nickname gets it.
    IrcTestClient other(QStringLiteral("DAZira"));
    QVERIFY(other.logOn(server->port));
}

OVERLAY_TEST_MAIN(TestNgircd)
#include "tst_ngircd.moc"
