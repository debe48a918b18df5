// The bot on a real IRC server (ngircd on a loopback port), commanded by a
// test user in its channel.

#include "Actions.h"
#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcTestSupport.h"
#include "MediaSupport.h"
#include "ScreenFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextEdit>

// Runs the IRC bot window (FIrc) against a real ngircd server started on a loopback port, with
// IrcTestClient users that create channels, give commands in them, kick the bot or hold its
// nickname. init builds a fresh screen, server and operator client for each test, and cleanup
// tears them down again. Each test then puts its settings in place and calls loadBot, which builds
// the window and lets it connect at once. The tests check the outcome in three places: the status
// label, the lines the bot's IrcLink reports as sent (collected in `sent`), and the screen the
// commands act on.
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

    void serverThatWaitsForTheClient();
    void reconnectsWhenTheServerComesBack();
    void staysDisconnectedWithoutReconnect();
    void connectionPassword_data();
    void connectionPassword();
    void operatorsOnly();
    void twoChannelsWithKeys();
    void statusAndReloadAnswerInTheChannel();
    void wrongPasswordIsNotTriedAgain();
    void kickFromOneOfTwoChannels_data();
    void kickFromOneOfTwoChannels();
    void operatorsInTheServersCaseMapping();

private:
    // Replaces the server by one configured by `configure`.
    bool newServer(const std::function<void(NgircdServer&)>& configure);
    // The channel operator: logs on, creates the channel and sets its key.
    bool openChannel(const QByteArray& key);
    // Loads the IRC window with the server's data; it connects at once.
    void loadBot(const QString& key);
    QString status() const { return irc->ircStatus->text(); }
    // The window's left edge in steps of 15 pixels identifies the active condition: a FormLeft of
    // 45 gives 3, which the tests expect after "!condition night", 15 gives 1 after "day", and 60
    // gives 4 while a file plays.
    int conditionLeft() const { return int(screen->window->FormLeft() / 15); }

    std::unique_ptr<NgircdServer> server;
    std::unique_ptr<ScreenFixture> screen;
    std::unique_ptr<IrcTestClient> op;
    std::unique_ptr<FIrc> irc;
    // Every line the bot's IrcLink reports through lineSent, in order; cleared in init so each
    // test sees only its own lines.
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
    // The timing is reset first so a test's short retry or rejoin delays cannot carry into the
    // next test; the bot goes before the client, the server and the screen it acts on.
    ResetIrcTimingForTest();
    irc.reset();
    op.reset();
    server.reset();
    screen.reset();
}

// Assigning to the unique_ptr destroys the previous server; configure runs before start so its
// options take effect when the new server starts.
bool TestNgircd::newServer(const std::function<void(NgircdServer&)>& configure) {
    server = std::make_unique<NgircdServer>();
    configure(*server);
    QString error;
    // On failure the error is only printed and false returned, so the caller's QVERIFY fails the
    // test with the reason in the log.
    if (!server->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

bool TestNgircd::openChannel(const QByteArray& key) {
    // The op joins first, so it creates #zun and holds operator rights there, which MODE +k needs.
    if (!op->logOn(server->port))
        return false;
    op->sendLine("JOIN #zun");
    // Waiting for the server's echo of the JOIN makes sure the channel exists before the bot tries
    // to join it.
    if (!op->waitFor(":op!~tester@localhost JOIN :#zun"))
        return false;
    // An empty key leaves the channel open, with no MODE sent.
    if (key.isEmpty())
        return true;
    op->sendLine("MODE #zun +k " + key);
    return op->waitFor("MODE #zun +k " + key);
}

void TestNgircd::loadBot(const QString& key) {
    // Settings passed through GetSetting before the window is built: the server address and the
    // running server's port, the key, the perform line (it shows up as the third line sent), and
    // the flag that connects on load.
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server->port));
    GetSetting(QStringLiteral("ircchannelkey"), key);
    GetSetting(QStringLiteral("ircperform"), QStringLiteral("MODE DAZira +i"));
    GetSetting(QStringLiteral("ircconnect"), QStringLiteral("1"));
    irc = std::make_unique<FIrc>();
    // Connected before Form_Load, because loading connects at once and the first lines (PASS,
    // NICK, USER) would otherwise be missed.
    connect(&irc->Link(), &IrcLink::lineSent, [this](const QString& line) { sent << line; });
    irc->Form_Load();
}

void TestNgircd::obeysCommandsAndStaysConnected() {
    QVERIFY(openChannel("sekrit"));
    loadBot(QStringLiteral("sekrit"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#zun"));
    // Registration order: NICK, USER, then the perform line, then JOIN with the channel key as its
    // second parameter.
    QCOMPARE(sent.mid(0, 4), (QStringList{"NICK DAZira", "USER zunbot 0 0 :ZUN Service Bot",
                                          "MODE DAZira +i", "JOIN #zun sekrit"}));

    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    op->sendLine(
        QByteArray("PRIVMSG #zun :!add Gr\xc3\xbc\xc3\x9f"
                   "e from IRC"));
    QTRY_COMPARE(screen->window->Textbox->toPlainText(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                                           "e from IRC\n"));
    // A file the player can play: what follows does not depend on when the
    // player would report a file it cannot open.
    QVERIFY(WriteFile(screen->cwd.filePath(QStringLiteral("clip.wav")), ToneWav(60000)));
    op->sendLine("PRIVMSG #zun :!addfile clip.wav");
    QTRY_COMPARE(screen->window->Playlist->count(), 1);
    QCOMPARE(screen->window->Playlist->item(0)->text(), QStringLiteral("clip.wav"));
    op->sendLine("PRIVMSG #zun :!play");
    // gPlaying is a global flag that is polled for playback; the playing entry is shown wrapped in
    // "[[ ]]".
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
    // The bot still obeys after the pings, and the server log shows it was never dropped for
    // silence.
    QVERIFY(!server->log().contains("Ping timeout"));

    // Disconnecting says goodbye.
    irc->ircDisconnect_Click();
    // The status changes synchronously inside the click handler, so no polling is needed here.
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    // (ngircd quotes a quit message when it passes it on.)
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost QUIT :\"Bot shutdown from ZUN\""));
}

void TestNgircd::wrongChannelKey() {
    QVERIFY(openChannel("sekrit"));
    loadBot(QStringLiteral("guess"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Wrong channel key"), 10000);
    // A refused key closes the socket, and the connect button is enabled again so the user can
    // retry by hand.
    QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(irc->ircConnect->isEnabled());
    // The bot leaves without sending QUIT in this case; the server log line below confirms that
    // the connection ended on the server's side.
    QVERIFY(!sent.contains(QStringLiteral("QUIT :Bot shutdown from ZUN")));
    QVERIFY(server->waitForLog("User \"DAZira!~zunbot@localhost\" unregistered"));
    // With the right key the bot gets in.
    irc->ircKey->setText(QStringLiteral("sekrit"));
    irc->ircConnect_Click();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
}

void TestNgircd::nicknameInUse() {
    // Replaces the default op with a client that takes the bot's nickname before the bot connects.
    op = std::make_unique<IrcTestClient>(QStringLiteral("DAZira"));
    QVERIFY(op->logOn(server->port));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Nickname was in use"), 10000);
    QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    // The nickname field stays editable after the refusal, so a different nickname can be set
    // before connecting again.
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
    // With only one channel, a kick makes the bot send QUIT and close the connection.
    QVERIFY(sent.contains(QStringLiteral("QUIT :Bot shutdown from ZUN")));
    QVERIFY(server->waitForLog("unregistered (connection"));
    QVERIFY(server->log().contains("Got QUIT command"));
    // It does not come back by itself: a new user of the nickname gets it.
    IrcTestClient other(QStringLiteral("DAZira"));
    QVERIFY(other.logOn(server->port));
}

void TestNgircd::serverThatWaitsForTheClient() {
    // Without its host name lookup ngircd says nothing until the client has
    // registered.
    QVERIFY(newServer([](NgircdServer& s) { s.dns = false; }));
    QVERIFY(op->logOn(server->port));
    op->sendLine("JOIN #zun");
    QVERIFY(op->waitFor("JOIN :#zun"));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
}

void TestNgircd::reconnectsWhenTheServerComesBack() {
    IrcTiming t;
    // Retries start at 200 ms and are capped at 1000 ms, so several attempts fit in the 10 s wait
    // while the server is down.
    t.retryFirstMs = 200;
    t.retryMaxMs = 1000;
    SetIrcTimingForTest(t);
    GetSetting(QStringLiteral("ircreconnect"), QStringLiteral("1"));
    QVERIFY(openChannel(QByteArray()));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    // Kept so the server can be restarted on the same port the bot's settings point to.
    const quint16 port = server->port;

    QStringList statuses;
    // Registered only after joining, so the count covers reconnection attempts alone; two
    // "Connecting..." entries mean a failed attempt was retried.
    connect(&irc->Link(), &IrcLink::statusChanged, [&](const QString& s) { statuses << s; });
    // The op goes first so that stopping the server doesn't leave that client behind.
    op.reset();
    server->stop();
    QTRY_VERIFY(status().startsWith(QLatin1String("Reconnecting in ")));
    // Tries while the server is away fail and are tried again.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.count(QStringLiteral("Connecting...")) >= 2, 10000);
    QVERIFY(irc->ircDisconnect->isEnabled());
    // While retrying, Disconnect stays enabled to cancel the retries, and the server field stays
    // locked.
    QVERIFY(!irc->ircServer->isEnabled());

    QString error;
    QVERIFY2(server->start(&error, port), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 15000);
    // The restarted server has no #zun; the bot has rejoined, and a new op joins it to check that
    // the bot obeys again.
    op = std::make_unique<IrcTestClient>(QStringLiteral("op"));
    QVERIFY(op->logOn(server->port));
    op->sendLine("JOIN #zun");
    QVERIFY(op->waitFor("JOIN :#zun"));
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
}

void TestNgircd::staysDisconnectedWithoutReconnect() {
    // A retry, were there one, would come after 100 ms.
    IrcTiming t;
    t.retryFirstMs = 100;
    SetIrcTimingForTest(t);
    QVERIFY(openChannel(QByteArray()));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    const quint16 port = server->port;
    op.reset();
    server->stop();
    // Without the ircreconnect setting used in the test above, losing the server ends in
    // "Disconnected".
    QTRY_COMPARE(status(), QStringLiteral("Disconnected"));
    QString error;
    QVERIFY2(server->start(&error, port), qPrintable(error));
    QSignalSpy statuses(&irc->Link(), &IrcLink::statusChanged);
    // 1500 ms is fifteen times the 100 ms first retry; no status change in that time means no
    // retry was started.
    QVERIFY(!statuses.wait(1500));
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    QVERIFY(irc->ircConnect->isEnabled());
    // The restarted server has a fresh log, so the bot's nickname is absent only if it never
    // connected again.
    QVERIFY(!server->log().contains("DAZira"));
}

void TestNgircd::connectionPassword_data() {
    QTest::addColumn<QByteArray>("required");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("joins");
    QTest::newRow("right") << QByteArray("sesame") << "sesame" << true;
    // A password with a blank must reach the server whole; the last row shows that a password
    // matching only its first word is refused.
    QTest::newRow("right, with a blank") << QByteArray("open sesame") << "open sesame" << true;
    QTest::newRow("wrong") << QByteArray("sesame") << "barley" << false;
    QTest::newRow("only the first word") << QByteArray("open sesame") << "open" << false;
}

void TestNgircd::connectionPassword() {
    QFETCH(QByteArray, required);
    QFETCH(QString, password);
    QFETCH(bool, joins);
    QVERIFY(newServer([&](NgircdServer& s) { s.password = required; }));
    // Captures stderr from here on; restore must come before text is read.
    StderrCapture err;
    GetSetting(QStringLiteral("ircpassword"), password);
    loadBot(QString());
    if (joins) {
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
        // The PASS line comes before NICK; it is recorded by lineSent, yet the password must never
        // appear in the recorded lines, as the checks below require.
        QVERIFY(sent.first().startsWith(QLatin1String("PASS ")));
        QCOMPARE(sent.at(1), QStringLiteral("NICK DAZira"));
    } else {
        // ngircd refuses with an ERROR alone, no 464.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Wrong password"), 10000);
        QVERIFY(!sent.contains(QStringLiteral("JOIN #zun ")));
    }
    err.restore();
    const QByteArray printed = err.text();
    // "Bad password" is printed exactly when the server refused the connection.
    QCOMPARE(printed.contains("Bad password"), !joins);
    // Nowhere in the program's own words.
    QVERIFY(!printed.contains(password.toUtf8()));
    QVERIFY(!sent.join(u'\n').contains(password));
    QVERIFY(!irc->ircStatus->toolTip().contains(password));
}

void TestNgircd::operatorsOnly() {
    QVERIFY(openChannel(QByteArray()));
    // Only users whose prefix matches op!*@* may command the bot.
    GetSetting(QStringLiteral("ircoperators"), QStringLiteral("op!*@*"));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    IrcTestClient mallory(QStringLiteral("mallory"));
    QVERIFY(mallory.logOn(server->port));
    mallory.sendLine("JOIN #zun");
    QVERIFY(mallory.waitFor("JOIN :#zun"));
    StderrCapture err;
    mallory.sendLine("PRIVMSG #zun :!condition night");
    // A refused command is reported on stderr with the sender's full prefix, and the condition
    // stays at 1.
    QTRY_VERIFY(err.text().contains("mallory!~tester@localhost"));
    QCOMPARE(conditionLeft(), 1);
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
}

void TestNgircd::twoChannelsWithKeys() {
    // The channels, each with its key.
    QVERIFY(op->logOn(server->port));
    op->sendLine("JOIN #all");
    QVERIFY(op->waitFor("JOIN :#all"));
    op->sendLine("MODE #all +k alpha");
    QVERIFY(op->waitFor("MODE #all +k alpha"));
    op->sendLine("JOIN #lobby");
    QVERIFY(op->waitFor("JOIN :#lobby"));
    op->sendLine("MODE #lobby +k beta");
    QVERIFY(op->waitFor("MODE #lobby +k beta"));
    GetSetting(QStringLiteral("ircchannel"), QStringLiteral("#all,#lobby"));
    GetSetting(QStringLiteral("ircperform"), QString());
    // Keys are paired with channels by position: alpha with #all, beta with #lobby, both in one
    // JOIN line.
    loadBot(QStringLiteral("alpha,beta"));
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#all"));
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#lobby"));
    QVERIFY(sent.contains(QStringLiteral("JOIN #all,#lobby alpha,beta")));
    QCOMPARE(status(), QStringLiteral("Joined."));
    // Commands are obeyed in both channels, so the bot listens in each channel it joined.
    op->sendLine("PRIVMSG #lobby :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    op->sendLine("PRIVMSG #all :!condition day");
    QTRY_COMPARE(conditionLeft(), 1);
}

void TestNgircd::statusAndReloadAnswerInTheChannel() {
    QVERIFY(newServer([](NgircdServer& s) { s.operatorPassword = "opw"; }));
    QVERIFY(openChannel(QByteArray()));
    // The server would hold back a user who says more than a few lines a
    // second; the burst comes from a user exempt from that.
    op->sendLine("OPER oper opw");
    // OPER with the server's operatorPassword, then user mode +F, as the comment above explains.
    op->sendLine("MODE op +F");
    // The echo can have either form; the second waitFor runs only if the first one found nothing.
    QVERIFY(op->waitFor("MODE op :+F") || op->waitFor("MODE op +F"));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Joined."), 10000);
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#zun"));
    op->sendLine("PRIVMSG #zun :!condition night");
    QVERIFY(WriteFile(screen->cwd.filePath(QStringLiteral("chime.wav")), ToneWav(60000)));
    op->sendLine("PRIVMSG #zun :!addfile chime.wav");
    op->sendLine("PRIVMSG #zun :!play");
    QTRY_VERIFY(gPlaying);
    // Ten requests in a burst are answered by one NOTICE, as the count below checks.
    for (int i = 0; i < 10; ++i)
        op->sendLine("PRIVMSG #zun :!status");
    QVERIFY(
        op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :video | playing 1/1 chime.wav | "
                    "loop off | page about:blank | up "));
    // Every request has been handled once the bot obeys the line after them.
    op->sendLine("PRIVMSG #zun :!condition day");
    QTRY_COMPARE(conditionLeft(), 1);
    QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^NOTICE "))).size(), 1);

    // "!reload": the reloader answers a refusal in the channel, once for a
    // burst of requests.
    connect(&irc->Link(), &IrcLink::reloadRequested, [this](const QString& channel) {
        irc->Link().AnswerReload(channel, QStringLiteral("reload refused: guidef.xml:2:3: bad"));
    });
    for (int i = 0; i < 20; ++i)
        op->sendLine("PRIVMSG #zun :!reload");
    QVERIFY(
        op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :reload refused: guidef.xml:2:3: bad"));
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    // Twenty requests yield a single refusal line, and the later condition change acts as the
    // barrier again.
    QCOMPARE(sent.filter(QStringLiteral("reload refused")).size(), 1);
}

void TestNgircd::wrongPasswordIsNotTriedAgain() {
    // A retry, were there one, would come after 100 ms.
    IrcTiming t;
    t.retryFirstMs = 100;
    SetIrcTimingForTest(t);
    QVERIFY(newServer([](NgircdServer& s) { s.password = "sesame"; }));
    // Reconnecting is switched on, yet a refused password must not be retried.
    GetSetting(QStringLiteral("ircreconnect"), QStringLiteral("1"));
    GetSetting(QStringLiteral("ircpassword"), QStringLiteral("barley"));
    loadBot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Wrong password"), 10000);
    QVERIFY(irc->ircConnect->isEnabled());
    QSignalSpy statuses(&irc->Link(), &IrcLink::statusChanged);
    QVERIFY(!statuses.wait(1500));
    QCOMPARE(status(), QStringLiteral("Wrong password"));
    // One connection only.
    QCOMPARE(server->log().count("Accepted connection"), 1);
}

void TestNgircd::kickFromOneOfTwoChannels_data() {
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("stays in the other") << false;
    QTest::newRow("joins it again") << true;
}

void TestNgircd::kickFromOneOfTwoChannels() {
    // A kick from #lobby leaves #all its screen.
    QFETCH(bool, reconnect);
    IrcTiming t;
    // A rejoin after a kick is due 300 ms later when reconnecting is on.
    t.rejoinMs = 300;
    SetIrcTimingForTest(t);
    QVERIFY(op->logOn(server->port));
    op->sendLine("JOIN #all");
    QVERIFY(op->waitFor("JOIN :#all"));
    op->sendLine("JOIN #lobby");
    QVERIFY(op->waitFor("JOIN :#lobby"));
    GetSetting(QStringLiteral("ircchannel"), QStringLiteral("#all,#lobby"));
    GetSetting(QStringLiteral("ircperform"), QString());
    // An empty value switches reconnecting off for the first row.
    GetSetting(QStringLiteral("ircreconnect"), reconnect ? QStringLiteral("1") : QString());
    loadBot(QString());
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#all"));
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#lobby"));
    // With the bot still in #all, a kick from #lobby alone must not disconnect it.
    op->sendLine("KICK #lobby DAZira :not here");
    QVERIFY(op->waitFor("KICK #lobby DAZira :not here"));
    // Still linked, and obeyed in #all.
    op->sendLine("PRIVMSG #all :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
    QCOMPARE(status(), QStringLiteral("Joined."));
    QCOMPARE(irc->ws->state(), QAbstractSocket::ConnectedState);
    QVERIFY(!server->log().contains("Got QUIT command"));
    if (reconnect) {
        QVERIFY(op->waitFor(":DAZira!~zunbot@localhost JOIN :#lobby"));
        op->sendLine("PRIVMSG #lobby :!condition day");
        QTRY_COMPARE(conditionLeft(), 1);
    } else {
        // Without reconnecting, the bot never sends a JOIN for #lobby again.
        QVERIFY(!sent.contains(QStringLiteral("JOIN #lobby")));
    }
    // Kicked from the last channel too, it leaves the server.
    op->sendLine("KICK #all DAZira :enough");
    // In the rejoin row the bot is back in #lobby, so it must be kicked from there too before it
    // has no channel left.
    if (reconnect)
        op->sendLine("KICK #lobby DAZira :enough");
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Disconnected"), 10000);
    QVERIFY(server->waitForLog("Got QUIT command"));
}

void TestNgircd::operatorsInTheServersCaseMapping() {
    // ngircd folds ASCII letters only: "op[x]" and "op{x}" are two users,
    // and the mask of one does not reach the other.
    IrcTestClient brackets(QStringLiteral("op[x]"));
    IrcTestClient braces(QStringLiteral("op{x}"));
    QVERIFY(brackets.logOn(server->port));
    QVERIFY(braces.logOn(server->port));
    // The server announces its case mapping in the registration replies the client received.
    QVERIFY(brackets.received.contains("CASEMAPPING=ascii"));
    brackets.sendLine("JOIN #zun");
    QVERIFY(brackets.waitFor("JOIN :#zun"));
    braces.sendLine("JOIN #zun");
    QVERIFY(braces.waitFor("JOIN :#zun"));
    // Under the traditional rfc1459 mapping, [ and { count as the same letter, so this mask would
    // also match op{x}; under ascii it must not.
    GetSetting(QStringLiteral("ircoperators"), QStringLiteral("op[x]!*@*"));
    loadBot(QString());
    QVERIFY(brackets.waitFor(":DAZira!~zunbot@localhost JOIN :#zun"));
    StderrCapture err;
    braces.sendLine("PRIVMSG #zun :!condition night");
    QTRY_VERIFY(err.text().contains("op{x}!~tester@localhost"));
    // The refused op{x} leaves the condition at 1; only op[x] switches it to 3.
    QCOMPARE(conditionLeft(), 1);
    brackets.sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(conditionLeft(), 3);
}

OVERLAY_TEST_MAIN(TestNgircd)
#include "tst_ngircd.moc"
