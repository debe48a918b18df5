// The IRC link against a loopback server that the test speaks for: the exact
// bytes that go out, and what the link makes of what comes in.

#include "Commands.h"
#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "IrcLink.h"
#include "IrcTestSupport.h"
#include "PlaylistController.h"
#include "ScreenFixture.h"

#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

// Drives an IrcLink against a LoopbackServer that the test scripts line by line, with a
// ScreenFixture whose text box shows what the !add commands did. init builds a fresh screen,
// server, link and RemoteCommands for every test function and points the link at the loopback
// port. cleanup restores the default timings, then tears those objects down in reverse order. Most
// tests first reach a known state through connectAndRegister or connectAndJoin. They then send
// server lines and compare the exact bytes the link wrote, its Status text and its signals. Tests
// of reconnection shorten the delays through SetIrcTimingForTest.
class TestIrcLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void registersAfterTheServerSpeaks();
    void nicknameOfTheFirstArrival();
    void performAndJoin_data();
    void performAndJoin();
    void outgoingTextIsUtf8();
    void pingIsAnswered_data();
    void pingIsAnswered();
    void joined_data();
    void joined();
    void quitOnlyWhenJoined_data();
    void quitOnlyWhenJoined();
    void refusals_data();
    void refusals();
    void nothingSentAfterClosingInTheSameArrival_data();
    void nothingSentAfterClosingInTheSameArrival();
    void commandSplitAcrossArrivals_data();
    void commandSplitAcrossArrivals();
    void badLineDoesNotHideTheNext_data();
    void badLineDoesNotHideTheNext();
    void overlongLineIsDropped_data();
    void overlongLineIsDropped();
    void receivedTextEncodings_data();
    void receivedTextEncodings();
    void serverClosing();
    void invalidConnectionData_data();
    void invalidConnectionData();
    void refusedConnection();

    void registersWhenTheServerWaits();
    void passwordGoesFirstAndIsNeverShown();
    void unsentDataIsBounded();
    void reconnectsAfterALostLink_data();
    void reconnectsAfterALostLink();
    void reconnectStatusSaysWhen();
    void noReconnectWithoutTheSetting();
    void noReconnectAfterRefusals_data();
    void noReconnectAfterRefusals();
    void backoffDoublesUpToTheLongest();
    void backoffStartsOverAfterStayingJoined_data();
    void backoffStartsOverAfterStayingJoined();
    void answeredKeepaliveKeepsTheLink();
    void nicknameHeldByTheLostLinkIsTriedAgain();
    void stalledTlsHandshakeIsTriedAgain();
    void nicknameWithHostName();
    void severalChannels();
    void operators_data();
    void operators();
    void refusedSendersReportedOnceAMinute();
    void statusAnswersOncePerBurst();
    void reloadIsRequested_data();
    void reloadIsRequested();
    void sendNotice_data();
    void sendNotice();
    void reloadAnswersOncePerBurst();
    void kickFromOneOfSeveralChannels_data();
    void kickFromOneOfSeveralChannels();
    void operatorsInTheServersCaseMapping_data();
    void operatorsInTheServersCaseMapping();
    void handshakeTimesOut();
    void passwordRefusedByAnError_data();
    void passwordRefusedByAnError();

private:
    // Connects the link to the loopback server and completes the registration.
    bool connectAndRegister();
    // Connects, registers and joins as the server would have it.
    bool connectAndJoin();
    // The !add commands write here, so tests read this text to see which commands were obeyed.
    QString textbox() const { return screen->window->Textbox->toPlainText(); }
    // Timings short enough for tests: retries after 50 ms, 100 ms, ...
    static IrcTiming quick() {
        IrcTiming t;
        t.registerWaitMs = 50;
        // Retry delays double from retryFirstMs up to retryMaxMs: 50, 100, 200, 400, then 400
        // again.
        t.retryFirstMs = 50;
        t.retryMaxMs = 400;
        // Tests of the keepalive shorten these too.
        t.keepaliveIdleMs = 60000;
        t.keepaliveAnswerMs = 60000;
        return t;
    }

    std::unique_ptr<ScreenFixture> screen;
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<IrcLink> link;
    std::unique_ptr<RemoteCommands> commands;
};

void TestIrcLink::init() {
    // A 16x16 green play.png is written into the screen's working directory before the definition
    // is loaded.
    screen = std::make_unique<ScreenFixture>(CommandScreenDefinition());
    QVERIFY(screen->cwd.picture("images/play.png", QSize(16, 16), Qt::green));
    QString error;
    QVERIFY2(screen->load(&error), qPrintable(error));
    server = std::make_unique<LoopbackServer>();
    QVERIFY(server->listening());
    link = std::make_unique<IrcLink>();
    commands = std::make_unique<RemoteCommands>(link.get());
    link->Server = QStringLiteral("127.0.0.1");
    link->Port = QString::number(server->port());
    // Every expected byte string below assumes this nickname and channel, such as "NICK DAZira"
    // and "JOIN #zun ".
    link->Nickname = QStringLiteral("DAZira");
    link->Channel = QStringLiteral("#zun");
}

void TestIrcLink::cleanup() {
    // Timings set by a test stay in force, so they are reset here even when the test failed
    // partway.
    ResetIrcTimingForTest();
    // The command handler was given the link's raw pointer, so it goes before the link, and the
    // link goes before the server it talks to.
    commands.reset();
    link.reset();
    server.reset();
    screen.reset();
}

bool TestIrcLink::connectAndJoin() {
    if (!connectAndRegister())
        return false;
    // 004 makes the link send JOIN. The server then echoes the link's own JOIN, which turns the
    // status to "Joined."
    server->send(":srv 004 DAZira\r\n:DAZira!u@h JOIN :#zun\r\n");
    if (!server->sync("joined"))
        return false;
    // Cleared so that each test sees only what the link sends after the join.
    server->received.clear();
    return link->Status() == QLatin1String("Joined.");
}

bool TestIrcLink::connectAndRegister() {
    // Registration is held back until the server speaks, so the status must read "Connected"
    // before the notice is sent.
    link->Connect();
    if (!server->waitForClient())
        return false;
    if (!QTest::qWaitFor([&] { return link->Status() == QLatin1String("Connected"); }, 5000))
        return false;
    // Any first line from the server triggers NICK and USER; the text of this notice does not
    // matter.
    server->send("NOTICE * :*** Looking up your hostname\r\n");
    // USER is the last registration line, so once it has arrived NICK, and PASS if one is set, are
    // already out.
    if (!server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"))
        return false;
    // The notice is taken with the next arrival; this one settles it.
    if (!server->sync("registered"))
        return false;
    server->received.clear();
    return true;
}

void TestIrcLink::registersAfterTheServerSpeaks() {
    link->Connect();
    QVERIFY(server->waitForClient());
    QTRY_COMPARE(link->Status(), QStringLiteral("Connected"));
    // True until the server's first arrival has triggered the registration.
    QVERIFY(link->bJustConnected());
    // Connected and idle: nothing goes out at once (a server that stays silent
    // gets the registration after a while).
    QCoreApplication::processEvents();
    QCOMPARE(server->received, QByteArray());

    // The first data triggers the registration and is not read yet ...
    server->send("PING :first\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    QVERIFY(!link->bJustConnected());
    // ... it is read together with the next arrival.
    server->send("PING :second\r\n");
    // "PONG" is followed by two blanks. The first PING is answered only now, just ahead of the
    // second.
    QVERIFY(server->waitForEnd("PONG  :second\n"));
    // The order shows that the registration went out before the first PING was read.
    QCOMPARE(server->received, QByteArray("NICK DAZira\n"
                                          "USER zunbot 0 0 :ZUN Service Bot\n"
                                          "PONG  :first\n"
                                          "PONG  :second\n"));
    // Answering PINGs alone never changes the status.
    QCOMPARE(link->Status(), QStringLiteral("Connected"));
}

void TestIrcLink::nicknameOfTheFirstArrival() {
    link->Connect();
    QVERIFY(server->waitForClient());
    QTRY_COMPARE(link->Status(), QStringLiteral("Connected"));
    // Changed after connecting but before the server speaks: NICK uses the value current when the
    // first arrival triggers the registration, not the value at Connect.
    link->Nickname = QStringLiteral("Later");
    server->send(":srv NOTICE * :hi\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    QCOMPARE(server->received, QByteArray("NICK Later\nUSER zunbot 0 0 :ZUN Service Bot\n"));
}

void TestIrcLink::performAndJoin_data() {
    QTest::addColumn<QString>("perform");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("welcome");
    QTest::addColumn<QByteArray>("expected");
    // 001 alone starts nothing; 004 is the reply after which the Perform lines and JOIN go out.
    const QByteArray welcome = ":srv 001 DAZira :Welcome\r\n:srv 004 DAZira srv 1.0 o o\r\n";
    // Perform is split at "|" into lines sent before JOIN. JOIN always carries a blank and then
    // the key, even when the key is empty.
    QTest::newRow("perform lines, empty key")
        << "MODE DAZira +i|PRIVMSG x :hi"
        << "" << welcome << QByteArray("MODE DAZira +i\nPRIVMSG x :hi\nJOIN #zun \n");
    QTest::newRow("no perform, key") << ""
                                     << "secret" << welcome << QByteArray("JOIN #zun secret\n");
    // A Perform text as short as "ab" is not sent at all, while longer ones go out as written.
    QTest::newRow("perform of two characters sends nothing")
        << "ab"
        << "" << welcome << QByteArray("JOIN #zun \n");
    // Items are neither trimmed nor skipped: " NOTICE x :a |" gives " NOTICE x :a " and then an
    // empty line.
    QTest::newRow("perform items kept exactly, empty ones too")
        << " NOTICE x :a |"
        << "k" << welcome << QByteArray(" NOTICE x :a \n\nJOIN #zun k\n");
    // The reply code is compared as a number, so "4" counts as 004 while "40" and "005" do not.
    QTest::newRow("reply written 4")
        << ""
        << "" << QByteArray(":srv 4 DAZira x\r\n") << QByteArray("JOIN #zun \n");
    // Each 004 sends another JOIN.
    QTest::newRow("reply 004 twice joins twice") << ""
                                                 << "" << QByteArray(":srv 004 a\r\n:srv 004 b\r\n")
                                                 << QByteArray("JOIN #zun \nJOIN #zun \n");
    // A PING with a prefix gets no answer, and neither 005 nor 40 starts the join.
    QTest::newRow("other replies and prefixed PING ignored")
        << ""
        << "" << QByteArray(":srv 005 DAZira x\r\n:srv 40 x\r\n:srv PING :x\r\n") << QByteArray();
}

void TestIrcLink::performAndJoin() {
    QFETCH(QString, perform);
    QFETCH(QString, key);
    QFETCH(QByteArray, welcome);
    QFETCH(QByteArray, expected);
    link->Perform = perform;
    link->Key = key;
    QVERIFY(connectAndRegister());
    QStringList statuses;
    // Statuses are recorded from here, so the two stages before JOIN can be checked in order.
    connect(link.get(), &IrcLink::statusChanged, [&](const QString& s) { statuses << s; });
    server->send(welcome);
    QVERIFY(server->sync());
    // Only what the link wrote before the sync's own exchange is compared.
    QCOMPARE(server->beforeSync(), expected);
    // Rows without a JOIN leave the link merely connected.
    if (expected.contains("JOIN")) {
        QCOMPARE(statuses.mid(0, 2), (QStringList{"Perform...", "Joining..."}));
        QCOMPARE(link->Status(), QStringLiteral("Joining..."));
    } else {
        QCOMPARE(link->Status(), QStringLiteral("Connected"));
    }
}

void TestIrcLink::outgoingTextIsUtf8() {
    link->Perform = QString::fromUtf8(
        "PRIVMSG #zun :Gr\xc3\xbc\xc3\x9f"
        "e");
    // A non-ASCII key makes the JOIN line check UTF-8 encoding too, not only the Perform line.
    link->Key = QString::fromUtf8("\xe2\x82\xac");
    QVERIFY(connectAndRegister());
    server->send(":srv 004 DAZira\r\n");
    QVERIFY(server->sync());
    QCOMPARE(server->beforeSync(), QByteArray("PRIVMSG #zun :Gr\xc3\xbc\xc3\x9f"
                                              "e\n"
                                              "JOIN #zun \xe2\x82\xac\n"));
}

void TestIrcLink::pingIsAnswered_data() {
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("two blanks after PONG")
        << QByteArray("PING :abc\r\n") << QByteArray("PONG  :abc\n");
    QTest::newRow("without carriage return")
        << QByteArray("PING :abc\n") << QByteArray("PONG  :abc\n");
    // Every carriage return is stripped, not just the one before the line feed.
    QTest::newRow("every carriage return removed")
        << QByteArray("PING :a\r\r\nPING :b\r\r\r\n") << QByteArray("PONG  :a\nPONG  :b\n");
    // Leading blanks before PING and trailing ones after the last line feed do not stop the
    // answer.
    QTest::newRow("blanks around the arrival")
        << QByteArray("  PING :abc\r\n  ") << QByteArray("PONG  :abc\n");
    // PING is matched with its case.
    QTest::newRow("lower case is no PING") << QByteArray("ping :abc\r\n") << QByteArray();
    QTest::newRow("only CR LF") << QByteArray("\r\n") << QByteArray();
}

void TestIrcLink::pingIsAnswered() {
    QFETCH(QByteArray, arrival);
    QFETCH(QByteArray, expected);
    QVERIFY(connectAndRegister());
    server->send(arrival);
    QVERIFY(server->sync());
    QCOMPARE(server->beforeSync(), expected);
}

void TestIrcLink::joined_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("status");
    QTest::newRow("own JOIN") << QByteArray(":DAZira!u@h JOIN :#zun") << "Joined.";
    // The own-JOIN check compares the nickname with its case, unlike the KICK check in refusals.
    QTest::newRow("own JOIN, nickname in other case")
        << QByteArray(":dazira!u@h JOIN :#zun") << "Joining...";
    QTest::newRow("someone else") << QByteArray(":other!u@h JOIN :#zun") << "Joining...";
    // A prefix that only starts with the nickname is not the link's own JOIN; the whole nick must
    // match.
    QTest::newRow("longer nickname") << QByteArray(":DAZira2!u JOIN :#zun") << "Joining...";
}

void TestIrcLink::joined() {
    QFETCH(QByteArray, line);
    QFETCH(QString, status);
    QVERIFY(connectAndRegister());
    server->send(":srv 004 DAZira\r\n");
    // Waits for JOIN, so the link is "Joining..." before the tested line arrives.
    QVERIFY(server->waitForEnd("JOIN #zun \n"));
    server->send(line + "\r\n");
    QVERIFY(server->sync());
    QCOMPARE(link->Status(), status);
}

void TestIrcLink::quitOnlyWhenJoined_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("expected");
    // Disconnect sends QUIT only once the link has seen its own JOIN; while joining or merely
    // registered it just closes.
    QTest::newRow("joined") << QByteArray(":srv 004 x\r\n:DAZira!u JOIN :#zun\r\n")
                            << QByteArray("QUIT :Bot shutdown from ZUN\n");
    QTest::newRow("joining") << QByteArray(":srv 004 x\r\n") << QByteArray();
    QTest::newRow("registered") << QByteArray() << QByteArray();
}

void TestIrcLink::quitOnlyWhenJoined() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, expected);
    QVERIFY(connectAndRegister());
    server->send(before);
    QVERIFY(server->sync());
    server->received.clear();
    // The spy starts after connecting, so only Disconnect's change is counted: exactly one, to
    // false.
    QSignalSpy busy(link.get(), &IrcLink::busyChanged);
    link->Disconnect();
    QCOMPARE(link->Status(), QStringLiteral("Disconnected"));
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.at(0).at(0).toBool(), false);
    QCOMPARE(link->ws->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(server->waitForClose());
    QCOMPARE(server->received, expected);
}

void TestIrcLink::refusals_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("focus");  // the field pointed at, -1 none
    const QByteArray joining = ":srv 004 x\r\n";
    const QByteArray joined = ":srv 004 x\r\n:DAZira!u JOIN :#zun\r\n";
    // 475 and 433 close the link without a QUIT and ask for focus on the field to correct.
    QTest::newRow("wrong key") << joining << QByteArray(":srv 475 DAZira #zun :Cannot join")
                               << "Wrong channel key" << QByteArray() << int(IrcField::Key);
    QTest::newRow("nickname in use")
        << QByteArray() << QByteArray(":srv 433 * DAZira :Nickname already in use")
        << "Nickname was in use" << QByteArray() << int(IrcField::Nickname);
    // A kick while joined sends QUIT before closing and points at no field. The kicked nick is
    // compared without regard to case.
    QTest::newRow("kicked") << joined << QByteArray(":op!u KICK #zun DAZira :bye") << "Disconnected"
                            << QByteArray("QUIT :Bot shutdown from ZUN\n") << -1;
    QTest::newRow("kicked, nickname in other case")
        << joined << QByteArray(":op!u KICK #zun dazira :bye") << "Disconnected"
        << QByteArray("QUIT :Bot shutdown from ZUN\n") << -1;
}

void TestIrcLink::refusals() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, line);
    QFETCH(QString, status);
    QFETCH(QByteArray, expected);
    QFETCH(int, focus);
    QVERIFY(connectAndRegister());
    server->send(before);
    QVERIFY(server->sync());
    server->received.clear();
    QSignalSpy focusSpy(link.get(), &IrcLink::focusRequested);
    QStringList statuses;
    connect(link.get(), &IrcLink::statusChanged, [&](const QString& s) { statuses << s; });
    server->send(line + "\r\n");
    QVERIFY(server->waitForClose());
    QCOMPARE(link->Status(), status);
    // "Disconnected" is passed through even when the final status names the reason.
    QVERIFY(statuses.contains(QStringLiteral("Disconnected")));
    QVERIFY(!link->Busy());
    QCOMPARE(server->received, expected);
    if (focus < 0) {
        QCOMPARE(focusSpy.size(), 0);
    } else {
        QCOMPARE(focusSpy.size(), 1);
        // focusRequested carries an IrcField; its integer value is compared with the row's.
        QCOMPARE(int(focusSpy.at(0).at(0).value<IrcField>()), focus);
    }
}

void TestIrcLink::nothingSentAfterClosingInTheSameArrival_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("text");
    // Lines after the refusal in the same arrival get no answer: no PONG follows the 475.
    QTest::newRow("PING after 475")
        << QByteArray(":srv 004 x\r\n") << QByteArray(":srv 475 DAZira #zun :x\r\nPING :late\r\n")
        << QByteArray() << "";
    QTest::newRow("welcome after 433")
        << QByteArray() << QByteArray(":srv 433 * DAZira :x\r\n:srv 004 DAZira\r\n") << QByteArray()
        << "";
    // After a kick the rest of the arrival is still read, so the !add is carried out, but the PING
    // gets no PONG.
    QTest::newRow("kick, then PING, then a command")
        << QByteArray(":srv 004 x\r\n:DAZira!u JOIN :#zun\r\n")
        << QByteArray(
               ":op!u KICK #zun DAZira :bye\r\nPING :late\r\n"
               ":x!u PRIVMSG #zun :!add still read\r\n")
        << QByteArray("QUIT :Bot shutdown from ZUN\n") << "still read\n";
    // A 475 while already joined sends QUIT first, as a kick does.
    QTest::newRow("475 while joined says goodbye first")
        << QByteArray(":srv 004 x\r\n:DAZira!u JOIN :#zun\r\n")
        << QByteArray(":srv 475 DAZira #zun :x\r\nPING :late\r\n")
        << QByteArray("QUIT :Bot shutdown from ZUN\n") << "";
}

void TestIrcLink::nothingSentAfterClosingInTheSameArrival() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, arrival);
    QFETCH(QByteArray, expected);
    QFETCH(QString, text);
    QVERIFY(connectAndRegister());
    server->send(before);
    QVERIFY(server->sync());
    server->received.clear();
    server->send(arrival);
    QVERIFY(server->waitForClose());
    QCOMPARE(server->received, expected);
    QCOMPARE(textbox(), text);
}

void TestIrcLink::commandSplitAcrossArrivals_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("text");
    QTest::newRow("inside the text")
        << QByteArray(":x!u PRIVMSG #zun :!add Hel") << QByteArray("lo\r\n") << "Hello\n";
    QTest::newRow("inside the command word")
        << QByteArray(":x!u PRIVMSG #zun :!ad") << QByteArray("d Hello\r\n") << "Hello\n";
    // The first piece ends between CR and LF, so the line is complete only with the second piece.
    QTest::newRow("between CR and LF")
        << QByteArray(":x!u PRIVMSG #zun :!add Hello\r") << QByteArray("\n") << "Hello\n";
    // The cut falls inside a multi-byte character; the line is decoded only once all of it has
    // arrived.
    QTest::newRow("inside a UTF-8 character") << QByteArray(":x!u PRIVMSG #zun :!add Gr\xc3")
                                              << QByteArray(
                                                     "\xbc\xc3\x9f"
                                                     "e\r\n")
                                              << QString::fromUtf8(
                                                     "Gr\xc3\xbc\xc3\x9f"
                                                     "e\n");
    // The complete first line is handled at once, and the cut second line waits for its end.
    QTest::newRow("whole line, then the next split")
        << QByteArray(":x!u PRIVMSG #zun :!add one\r\n:x!u PRIVMSG #zun :!add t")
        << QByteArray("wo\r\n") << "one\ntwo\n";
}

void TestIrcLink::commandSplitAcrossArrivals() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, text);
    QVERIFY(connectAndRegister());
    // The link has taken the first part when its socket reports the arrival.
    QSignalSpy arrivals(link->ws, &QTcpSocket::readyRead);
    server->send(first);
    QVERIFY(arrivals.wait(5000));
    // Nothing is left unread after the arrival: the link has taken the partial line and holds it
    // until the rest comes.
    QCOMPARE(link->ws->bytesAvailable(), qint64(0));
    server->send(second);
    QVERIFY(server->sync());
    QCOMPARE(textbox(), text);
    QCOMPARE(link->Status(), QStringLiteral("Connected"));
}

void TestIrcLink::badLineDoesNotHideTheNext_data() {
    QTest::addColumn<QByteArray>("bad");
    // Each bad line is followed in the same arrival by a command and a PING, and both must still
    // be handled.
    QTest::newRow("prefix alone") << QByteArray(":srv");
    QTest::newRow("colon and blank") << QByteArray(": ");
    QTest::newRow("someone else joining") << QByteArray(":other!u JOIN :#zun");
    QTest::newRow("empty line") << QByteArray("");
}

void TestIrcLink::badLineDoesNotHideTheNext() {
    QFETCH(QByteArray, bad);
    QVERIFY(connectAndRegister());
    server->send(bad + "\r\n:x!u PRIVMSG #zun :!add after\r\nPING :x\r\n");
    QVERIFY(server->sync());
    QCOMPARE(textbox(), QStringLiteral("after\n"));
    QCOMPARE(server->beforeSync(), QByteArray("PONG  :x\n"));
}

void TestIrcLink::overlongLineIsDropped_data() {
    QTest::addColumn<bool>("oneArrival");
    QTest::newRow("in several arrivals") << false;
    QTest::newRow("in one arrival") << true;
}

void TestIrcLink::overlongLineIsDropped() {
    QFETCH(bool, oneArrival);
    QVERIFY(connectAndRegister());
    // A command line longer than the limit, then a short one.
    const QByteArray head = ":x!u PRIVMSG #zun :!add " + QByteArray(40 * 1024, 'a');
    const QByteArray rest = QByteArray(40 * 1024, 'b') + "\r\n:x!u PRIVMSG #zun :!add short\r\n";
    if (oneArrival) {
        server->send(head + rest);
    } else {
        // Each wait for readyRead makes the next piece a separate arrival, so the drop spans three
        // reads.
        QSignalSpy arrivals(link->ws, &QTcpSocket::readyRead);
        server->send(head);
        QVERIFY(arrivals.wait(5000));
        // The rest goes in 30 KiB of "b", then 10 KiB more with the line end and the short line.
        server->send(rest.left(30 * 1024));
        QVERIFY(arrivals.wait(5000));
        server->send(rest.mid(30 * 1024));
    }
    QVERIFY(server->sync());
    QCOMPARE(textbox(), QStringLiteral("short\n"));
    // An overlong line is no reason to close: the link stays connected.
    QCOMPARE(link->Status(), QStringLiteral("Connected"));
    QCOMPARE(link->ws->state(), QAbstractSocket::ConnectedState);
}

void TestIrcLink::receivedTextEncodings_data() {
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray(":x!u PRIVMSG #zun :!add caf\xc3\xa9\r\n")
                           << QString::fromUtf8("caf\xc3\xa9\n");
    QTest::newRow("Latin-1") << QByteArray(":x!u PRIVMSG #zun :!add caf\xe9\r\n")
                             << QString::fromUtf8("caf\xc3\xa9\n");
    // Each line in one arrival is decoded on its own, one as UTF-8 and the next as Latin-1.
    QTest::newRow("both in one arrival")
        << QByteArray(":x!u PRIVMSG #zun :!add \xe2\x82\xac\r\n:x!u PRIVMSG #zun :!add \xa3\r\n")
        << QString::fromUtf8("\xe2\x82\xac\n\xc2\xa3\n");
}

void TestIrcLink::receivedTextEncodings() {
    QFETCH(QByteArray, arrival);
    QFETCH(QString, text);
    QVERIFY(connectAndRegister());
    server->send(arrival);
    QVERIFY(server->sync());
    QCOMPARE(textbox(), text);
}

void TestIrcLink::serverClosing() {
    QVERIFY(connectAndRegister());
    server->send(":srv 004 x\r\n:DAZira!u JOIN :#zun\r\n");
    QVERIFY(server->sync());
    QCOMPARE(link->Status(), QStringLiteral("Joined."));
    // Closing the server's end leaves the link "Disconnected" and not busy, because Reconnect is
    // off here.
    server->peer()->disconnectFromHost();
    QTRY_COMPARE(link->Status(), QStringLiteral("Disconnected"));
    QVERIFY(!link->Busy());
}

void TestIrcLink::invalidConnectionData_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    // "PORT" is replaced by the loopback port in the test, so in these rows only the server field
    // is wrong.
    QTest::newRow("empty server") << ""
                                  << "PORT";
    QTest::newRow("blank server") << "  "
                                  << "PORT";
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0";
    QTest::newRow("port too large") << "127.0.0.1"
                                    << "65536";
    QTest::newRow("port not a number") << "127.0.0.1"
                                       << "abc";
    // "PORTx" becomes the port number followed by a letter, which must be refused, not read as its
    // leading digits.
    QTest::newRow("port with letters") << "127.0.0.1"
                                       << "PORTx";
    QTest::newRow("empty port") << "127.0.0.1"
                                << "";
}

void TestIrcLink::invalidConnectionData() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    link->Server = host;
    link->Port = QString(port).replace(QLatin1String("PORT"), QString::number(server->port()));
    QSignalSpy busy(link.get(), &IrcLink::busyChanged);
    link->Connect();
    // Refused before any connection attempt: the status is "Disconnected" at once, without
    // waiting.
    QCOMPARE(link->Status(), QStringLiteral("Disconnected"));
    QVERIFY(!link->Busy());
    QCOMPARE(busy.size(), 2);  // connecting, and back
    QCOMPARE(link->ws->state(), QAbstractSocket::UnconnectedState);
    // The same server is reached once the data are right.
    link->Server = QStringLiteral("127.0.0.1");
    link->Port = QString::number(server->port());
    link->Connect();
    QVERIFY(server->waitForClient());
    // A count of 1 shows that none of the invalid attempts reached the server.
    QCOMPARE(server->connections, 1);
}

void TestIrcLink::refusedConnection() {
    // A port where nothing listens, so the connection is refused.
    link->Port = QString::number(FreeLoopbackPort());
    QSignalSpy errors(link->ws, &QTcpSocket::errorOccurred);
    link->Connect();
    QVERIFY(errors.wait(5000));
    // Without Reconnect, a refused connection still leaves the status "Connecting..." and the link
    // busy; only Disconnect ends that.
    QCOMPARE(link->Status(), QStringLiteral("Connecting..."));
    QVERIFY(link->Busy());
    QCOMPARE(link->ws->state(), QAbstractSocket::UnconnectedState);
    link->Disconnect();
    QCOMPARE(link->Status(), QStringLiteral("Disconnected"));
    QVERIFY(!link->Busy());
}

void TestIrcLink::registersWhenTheServerWaits() {
    // A server that waits for the client to speak first (ngircd without its
    // host name lookup, and others).
    link->Connect();
    // The server says nothing here, and NICK and USER still arrive after the link's own wait.
    QVERIFY(server->waitForClient());
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    QCOMPARE(server->received, QByteArray("NICK DAZira\nUSER zunbot 0 0 :ZUN Service Bot\n"));
    // What the server says then is read at once.
    server->send(":srv 004 DAZira\r\n");
    QVERIFY(server->waitForEnd("JOIN #zun \n"));
    QCOMPARE(link->Status(), QStringLiteral("Joining..."));
}

void TestIrcLink::passwordGoesFirstAndIsNeverShown() {
    // Standard error is captured so that the logged refusal can be checked.
    StderrCapture err;
    QStringList shown;
    // lineSent and statusChanged carry what a user sees; both are gathered to prove that the
    // password never appears in them.
    connect(link.get(), &IrcLink::lineSent, [&](const QString& line) { shown << line; });
    connect(link.get(), &IrcLink::statusChanged, [&](const QString& s) { shown << s; });
    link->Password = QStringLiteral("s3cr3t pass");
    link->Connect();
    QVERIFY(server->waitForClient());
    QTRY_COMPARE(link->Status(), QStringLiteral("Connected"));
    server->send("NOTICE * :*** Looking up your hostname\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    // One parameter, blank and all.
    QCOMPARE(server->received,
             QByteArray("PASS :s3cr3t pass\nNICK DAZira\nUSER zunbot 0 0 :ZUN Service Bot\n"));
    // The server refuses it (ngircd's words, without a 464) and closes.
    server->send("ERROR :Access denied: Bad password?\r\n");
    server->peer()->disconnectFromHost();
    // An ERROR naming a bad password before registration ends gives "Wrong password", with no 464
    // needed.
    QTRY_COMPARE(link->Status(), QStringLiteral("Wrong password"));
    QVERIFY(!shown.join(u'\n').contains(QLatin1String("s3cr3t")));
    // The PASS line is shown masked.
    QVERIFY(shown.contains(QStringLiteral("PASS ********")));
    const QByteArray printed = err.text();
    QVERIFY2(printed.contains("Bad password"), printed.constData());
    QVERIFY(!printed.contains("s3cr3t"));
}

void TestIrcLink::unsentDataIsBounded() {
    // A server that floods PINGs and stops reading the answers: the bot ends
    // the link instead of keeping every answer.
    UnreadingFloodServer flood;
    QVERIFY(flood.listening());
    link->Port = QString::number(flood.port());
    StderrCapture err;
    // The highest number of bytes waiting to be sent, sampled at each arrival.
    qint64 peak = 0;
    link->Connect();
    QVERIFY(flood.waitForClient());
    // Seen after each of the link's arrivals.
    connect(link->ws, &QTcpSocket::readyRead,
            [&] { peak = std::max(peak, link->ws->bytesToWrite()); });
    // 256 MiB of PINGs (256 * 1024 * 1024 bytes), whose PONGs the server never reads.
    flood.flood(qint64(256) * 1024 * 1024);
    QTRY_COMPARE_WITH_TIMEOUT(link->Status(), QStringLiteral("Disconnected"), 60000);
    QCOMPARE(link->ws->state(), QAbstractSocket::UnconnectedState);
    // The queue never grew past kMaxUnsent at any sampled moment.
    QVERIFY2(peak <= IrcLink::kMaxUnsent, qPrintable(QString::number(peak)));
    QVERIFY(err.text().contains("does not take what the bot sends"));
}

void TestIrcLink::reconnectsAfterALostLink_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("server closes") << "close";
    QTest::newRow("server resets") << "reset";
    // Relies on the keepalive: the link asks with its own PING and gives up when no answer comes.
    QTest::newRow("server stops answering") << "silence";
}

void TestIrcLink::reconnectsAfterALostLink() {
    QFETCH(QString, how);
    IrcTiming t = quick();
    if (how == QLatin1String("silence")) {
        // 300 ms idle, then 300 ms for an answer, so a silent server is noticed within about 0.6
        // s.
        t.keepaliveIdleMs = 300;
        t.keepaliveAnswerMs = 300;
    }
    SetIrcTimingForTest(t);
    link->Reconnect = true;
    // Lets the loopback server take the reconnection; connections counts the connections it has
    // accepted.
    server->acceptAgain = true;
    QVERIFY(connectAndJoin());
    QSignalSpy busy(link.get(), &IrcLink::busyChanged);
    if (how == QLatin1String("close")) {
        server->peer()->disconnectFromHost();
    } else if (how == QLatin1String("reset")) {
        server->peer()->abort();
    } else {
        // Nothing arrives: the bot asks, and gets no answer.
        QVERIFY(server->waitForBytes(1));
    }
    QTRY_COMPARE(server->connections, 2);
    // In the silent case, the keepalive's "PING :overlay-" question must have come before the
    // reconnect.
    if (how == QLatin1String("silence"))
        QVERIFY(server->received.startsWith("PING :overlay-"));
    // A new attempt, registered afresh.
    QTRY_COMPARE(link->Status(), QStringLiteral("Connected"));
    // Cleared so that waitForEnd below matches the new connection's registration.
    server->received.clear();
    server->send("NOTICE * :hello again\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    // Busy all along: the fields stay locked while the bot reconnects.
    QVERIFY(link->Busy());
    // busyChanged never reported false: the link stayed busy between the loss and the new
    // connection.
    QVERIFY(!busy.contains(QVariantList{false}));
    // LastFailure keeps the reason the previous connection ended.
    QVERIFY(!link->LastFailure().isEmpty());
}

void TestIrcLink::reconnectStatusSaysWhen() {
    // The program's own first delay: one second.
    link->Reconnect = true;
    server->acceptAgain = true;
    QVERIFY(connectAndJoin());
    QSignalSpy statuses(link.get(), &IrcLink::statusChanged);
    server->peer()->disconnectFromHost();
    QTRY_VERIFY(statuses.size() > 0);
    // The status gives the coming delay in whole seconds.
    QCOMPARE(link->Status(), QStringLiteral("Reconnecting in 1 s"));
    // The first delay of 1000 ms is varied by up to 20% either way, hence 800 to 1200.
    QVERIFY(link->RetryDelayMs() >= 800 && link->RetryDelayMs() <= 1200);
    QTRY_COMPARE_WITH_TIMEOUT(server->connections, 2, 5000);
}

void TestIrcLink::noReconnectWithoutTheSetting() {
    // Quick timings, so a retry, if any, would come well within the one-second wait below.
    SetIrcTimingForTest(quick());
    server->acceptAgain = true;
    QVERIFY(connectAndJoin());
    server->peer()->disconnectFromHost();
    QTRY_COMPARE(link->Status(), QStringLiteral("Disconnected"));
    QVERIFY(!link->Busy());
    // A retry would come within 60 ms.
    QSignalSpy statuses(link.get(), &IrcLink::statusChanged);
    QVERIFY(!statuses.wait(1000));
    QCOMPARE(server->connections, 1);
}

void TestIrcLink::noReconnectAfterRefusals_data() {
    QTest::addColumn<QByteArray>("line");  // empty: the operator disconnects
    QTest::addColumn<QString>("status");
    QTest::newRow("wrong key") << QByteArray(":srv 475 DAZira #zun :Cannot join")
                               << "Wrong channel key";
    QTest::newRow("nickname in use")
        << QByteArray(":srv 433 * DAZira :in use") << "Nickname was in use";
    // 464 refuses the password outright.
    QTest::newRow("wrong password")
        << QByteArray(":srv 464 DAZira :Password incorrect") << "Wrong password";
    QTest::newRow("kicked") << QByteArray(":op!u KICK #zun DAZira :bye") << "Disconnected";
    // No line: the operator's own Disconnect, which must not start a retry either.
    QTest::newRow("operator's disconnect") << QByteArray() << "Disconnected";
}

void TestIrcLink::noReconnectAfterRefusals() {
    QFETCH(QByteArray, line);
    QFETCH(QString, status);
    SetIrcTimingForTest(quick());
    link->Reconnect = true;
    server->acceptAgain = true;
    QVERIFY(connectAndJoin());
    if (line.isEmpty())
        link->Disconnect();
    else
        server->send(line + "\r\n");
    QVERIFY(server->waitForClose());
    QTRY_COMPARE(link->Status(), status);
    QVERIFY(!link->Busy());
    QSignalSpy statuses(link.get(), &IrcLink::statusChanged);
    // A quiet second and a single connection show that no retry was scheduled.
    QVERIFY(!statuses.wait(1000));
    QCOMPARE(server->connections, 1);
}

void TestIrcLink::backoffDoublesUpToTheLongest() {
    IrcTiming t = quick();
    // 20 ms doubling up to 160 ms gives 20, 40, 80, 160, then 160 again.
    t.retryFirstMs = 20;
    t.retryMaxMs = 160;
    SetIrcTimingForTest(t);
    link->Reconnect = true;
    link->Port = QString::number(FreeLoopbackPort());  // refused every time
    QList<int> delays;
    // failed is emitted for each refused attempt, and RetryDelayMs then holds the delay chosen for
    // the next one.
    connect(link.get(), &IrcLink::failed, [&] { delays << link->RetryDelayMs(); });
    link->Connect();
    QTRY_VERIFY_WITH_TIMEOUT(delays.size() >= 7, 20000);
    link->Disconnect();
    const QList<int> base = {20, 40, 80, 160, 160, 160, 160};
    for (int i = 0; i < base.size(); ++i) {
        // Each delay may be 20% off either way, plus 1 ms for rounding: try 1 accepts 15 to 25 ms.
        QVERIFY2(delays.at(i) >= base.at(i) * 0.8 - 1 && delays.at(i) <= base.at(i) * 1.2 + 1,
                 qPrintable(QStringLiteral("try %1: %2 ms").arg(i + 1).arg(delays.at(i))));
    }
    // Varied: a fleet does not come back in lockstep.
    QVERIFY(delays.mid(3) != QList<int>(4, delays.at(3)));
    // The Disconnect above stops the retries and leaves the link disconnected.
    QCOMPARE(link->Status(), QStringLiteral("Disconnected"));
}

void TestIrcLink::backoffStartsOverAfterStayingJoined_data() {
    QTest::addColumn<int>("stableMs");
    QTest::addColumn<int>("expectedBase");
    // A stableJoinedMs of 0 makes any join count as lasting, so the next delay starts over at 50
    // ms.
    QTest::newRow("joined long enough") << 0 << 50;
    // A threshold of one hour cannot be met during the test, so the join does not reset the
    // doubling.
    QTest::newRow("dropped soon after joining") << 3600 * 1000 << 200;
}

void TestIrcLink::backoffStartsOverAfterStayingJoined() {
    QFETCH(int, stableMs);
    QFETCH(int, expectedBase);
    IrcTiming t = quick();
    t.stableJoinedMs = stableMs;
    SetIrcTimingForTest(t);
    link->Reconnect = true;
    server->acceptAgain = true;
    // Two failures: the next delay would be the third (200 ms).
    QVERIFY(connectAndJoin());
    server->peer()->abort();
    QTRY_COMPARE(server->connections, 2);
    // The second connection registers on its own; its lines are let go, so
    // that they are not taken below for the third one's registration (the
    // next lines would then arrive before it, unread).
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    server->received.clear();
    server->peer()->abort();
    QTRY_COMPARE(server->connections, 3);
    QTRY_COMPARE(link->Status(), QStringLiteral("Connected"));
    server->send("NOTICE * :hi\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    server->send(":srv 004 DAZira\r\n:DAZira!u@h JOIN :#zun\r\n");
    // The third connection joins; whether this join resets the backoff depends on stableJoinedMs.
    QVERIFY(server->sync("joined again"));
    QCOMPARE(link->Status(), QStringLiteral("Joined."));
    QSignalSpy failed(link.get(), &IrcLink::failed);
    server->peer()->abort();
    // RetryDelayMs is read after failed, when the next delay has been chosen.
    QVERIFY(failed.wait(5000));
    QVERIFY2(link->RetryDelayMs() >= expectedBase * 0.8 - 1 &&
                 link->RetryDelayMs() <= expectedBase * 1.2 + 1,
             qPrintable(QString::number(link->RetryDelayMs())));
}

void TestIrcLink::answeredKeepaliveKeepsTheLink() {
    IrcTiming t = quick();
    // 200 ms of idleness before each question, with a long wait allowed for its answer.
    t.keepaliveIdleMs = 200;
    t.keepaliveAnswerMs = 10000;
    SetIrcTimingForTest(t);
    link->Reconnect = true;
    server->acceptAgain = true;
    QVERIFY(connectAndJoin());
    // The bot's questions, each answered; the silence after an answer brings
    // the next one, on the same connection.
    QByteArray previous;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The last complete line is the one before the empty string that follows the final
                // line feed.
                const QByteArray last =
                    server->received.split('\n').value(server->received.split('\n').size() - 2);
                // A new question is told from the previous one by its different text.
                return last.startsWith("PING :overlay-") && last != previous;
            },
            5000));
        const QList<QByteArray> lines = server->received.split('\n');
        previous = lines.at(lines.size() - 2);
        // mid(6) drops "PING :", and the PONG echoes that token back as the answer.
        server->send(":srv PONG srv :" + previous.mid(6) + "\r\n");
    }
    // One connection all along: each answered question kept the link alive.
    QCOMPARE(server->connections, 1);
    QCOMPARE(link->Status(), QStringLiteral("Joined."));
}

void TestIrcLink::nicknameHeldByTheLostLinkIsTriedAgain() {
    SetIrcTimingForTest(quick());
    link->Reconnect = true;
    server->acceptAgain = true;
    QVERIFY(connectAndJoin());
    server->peer()->abort();
    QTRY_COMPARE(server->connections, 2);
    QTRY_COMPARE(link->Status(), QStringLiteral("Connected"));
    server->send("NOTICE * :hi\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    // The server has not noticed yet that the old connection is gone.
    server->send(":srv 433 * DAZira :Nickname already in use\r\n");
    // A 433 during a reconnection is a reason to try again, unlike the 433 after a join in
    // noReconnectAfterRefusals.
    QTRY_COMPARE(server->connections, 3);
    QVERIFY(link->Busy());
    // The reason for the latest failure names the nickname in use.
    QVERIFY(link->LastFailure().contains(QLatin1String("in use")));
}

void TestIrcLink::stalledTlsHandshakeIsTriedAgain() {
    // A server that takes the connection and never answers the handshake.
    IrcTiming t = quick();
    // A connectTimeoutMs of 200 ms appears as "0.2 s" in the failure text.
    t.connectTimeoutMs = 200;
    SetIrcTimingForTest(t);
    link->Reconnect = true;
    // Ssl makes the link begin a handshake that the loopback server never answers.
    link->Ssl = true;
    server->acceptAgain = true;
    QSignalSpy failed(link.get(), &IrcLink::failed);
    link->Connect();
    QVERIFY(server->waitForClient());
    QTRY_COMPARE_WITH_TIMEOUT(server->connections, 2, 10000);
    QVERIFY(server->received.startsWith("\x16\x03"));
    // Each stalled handshake emits failed, and the link stays busy for the next attempt.
    QVERIFY(!failed.isEmpty());
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("TLS error: no end of the TLS handshake within 0.2 s"));
    QVERIFY(link->Busy());
}

void TestIrcLink::nicknameWithHostName() {
    link->Nickname = QStringLiteral("scr-%h");
    // The expected nick is computed the same way, from the short host name.
    const QString nick = ExpandNickname(link->Nickname, ShortHostName());
    // No "%" is left, so the placeholder was replaced.
    QVERIFY(!nick.contains(u'%'));
    link->Connect();
    QVERIFY(server->waitForClient());
    server->send("NOTICE * :hi\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    QVERIFY(server->received.startsWith("NICK " + nick.toUtf8() + "\n"));
    // The server echoes a JOIN for the expanded nick, which the link must take as its own.
    server->send(":srv 004 " + nick.toUtf8() + "\r\n:" + nick.toUtf8() + "!u@h JOIN :#zun\r\n");
    QVERIFY(server->sync());
    QCOMPARE(link->Status(), QStringLiteral("Joined."));
}

void TestIrcLink::severalChannels() {
    link->Channel = QStringLiteral("#all,#Lobby");
    // Keys pair with channels by position and go out as one comma list after the channels.
    link->Key = QStringLiteral("ka,kb");
    QVERIFY(connectAndRegister());
    server->send(":srv 004 DAZira\r\n");
    QVERIFY(server->waitForEnd("JOIN #all,#Lobby ka,kb\n"));
    server->send(":DAZira!u@h JOIN :#all\r\n:DAZira!u@h JOIN :#Lobby\r\n");
    // Channel names are compared without regard to case, so the #lobby and #ALL commands are
    // obeyed; a channel not joined, or a comma list of targets, is not.
    server->send(":x!u@h PRIVMSG #lobby :!add from the lobby\r\n");
    server->send(":x!u@h PRIVMSG #ALL :!add from all\r\n");
    server->send(":x!u@h PRIVMSG #other :!add from elsewhere\r\n");
    server->send(":x!u@h PRIVMSG #all,#lobby :!add from both\r\n");
    QVERIFY(server->sync());
    QCOMPARE(link->Status(), QStringLiteral("Joined."));
    QCOMPARE(textbox(), QStringLiteral("from the lobby\nfrom all\n"));
}

void TestIrcLink::operators_data() {
    QTest::addColumn<QString>("operators");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<bool>("obeyed");
    // An empty Operators setting lets every sender be obeyed.
    QTest::newRow("anybody without masks") << "" << QByteArray("mallory!m@evil") << true;
    QTest::newRow("operator") << "op!*@*" << QByteArray("op!~tester@localhost") << true;
    // Mask matching ignores case.
    QTest::newRow("operator in other case")
        << "op!*@*" << QByteArray("OP!~tester@localhost") << true;
    QTest::newRow("someone else") << "op!*@*" << QByteArray("mallory!~tester@localhost") << false;
    // The host part of the mask counts too.
    QTest::newRow("operator's nick from elsewhere")
        << "op!*@10.0.0.*" << QByteArray("op!~tester@localhost") << false;
}

void TestIrcLink::operators() {
    QFETCH(QString, operators);
    QFETCH(QByteArray, sender);
    QFETCH(bool, obeyed);
    link->Operators = operators;
    QVERIFY(connectAndJoin());
    QSignalSpy reload(link.get(), &IrcLink::reloadRequested);
    StderrCapture err;
    server->send(":" + sender + " PRIVMSG #zun :!add hello\r\n");
    server->send(":" + sender + " PRIVMSG #zun :!status\r\n");
    server->send(":" + sender + " PRIVMSG #zun :!reload\r\n");
    QVERIFY(server->sync());
    QCOMPARE(textbox(), obeyed ? QStringLiteral("hello\n") : QString());
    // An obeyed !status is answered with a NOTICE, the first thing written.
    QCOMPARE(server->beforeSync().startsWith("NOTICE #zun :"), obeyed);
    QCOMPARE(reload.size(), obeyed ? 1 : 0);
    // Each refused command is logged, naming the Operators setting.
    QCOMPARE(err.text().contains("not one of ircoperators"), !obeyed);
}

void TestIrcLink::refusedSendersReportedOnceAMinute() {
    link->Operators = QStringLiteral("op!*@*");
    QVERIFY(connectAndJoin());
    StderrCapture err;
    // Ten refused commands from two senders, then one more from mallory in capitals.
    for (int i = 0; i < 5; ++i) {
        server->send(":mallory!m@h PRIVMSG #zun :!condition night\r\n");
        server->send(":eve!e@h PRIVMSG #zun :!add x\r\n");
    }
    server->send(":MALLORY!m@h PRIVMSG #zun :!add x\r\n");
    QVERIFY(server->sync());
    // Ending the capture here makes the text read next complete.
    err.restore();
    const QList<QByteArray> lines = err.text().trimmed().split('\n');
    // One line per sender: repeats within the minute are not logged, and the capitalized mallory
    // counts as the same sender.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).contains("mallory!m@h"));
    QVERIFY(lines.at(1).contains("eve!e@h"));
    QCOMPARE(textbox(), QString());
}

void TestIrcLink::statusAnswersOncePerBurst() {
    link->Channel = QStringLiteral("#zun,#lobby");
    QVERIFY(connectAndJoin());
    // Loop on, so the answer reads "loop on".
    screen->window->Controller->SetLoop(true);
    for (int i = 0; i < 10; ++i)
        server->send(":x!u@h PRIVMSG #zun :!status\r\n");
    // Another channel, with different case and the command in capitals: it gets its own answer,
    // addressed with the spelling the sender used.
    server->send(":x!u@h PRIVMSG #Lobby :!STATUS\r\n");
    QVERIFY(server->sync());
    const QList<QByteArray> lines = server->beforeSync().split('\n');
    QCOMPARE(lines.size(), 3);  // two answers and the empty rest
    QVERIFY(lines.at(0).startsWith("NOTICE #zun :day | stopped 0/0 | loop on | page "));
    QVERIFY(lines.at(1).startsWith("NOTICE #Lobby :day | "));
    // The answer ends with the program's version.
    QVERIFY(lines.at(0).endsWith(" | overlay " + ProgramVersion().toUtf8()));
    QCOMPARE(lines.at(2), QByteArray());
}

void TestIrcLink::reloadIsRequested_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("channel");  // empty: no request
    QTest::newRow("in the channel") << QByteArray(":x!u@h PRIVMSG #zun :!reload") << "#zun";
    // The command word is matched without regard to case and may be followed by more text. The
    // channel is passed on as written.
    QTest::newRow("command word in capitals")
        << QByteArray(":x!u@h PRIVMSG #ZUN :!RELOAD now") << "#ZUN";
    // A private message to the nick requests no reload.
    QTest::newRow("private message") << QByteArray(":x!u@h PRIVMSG DAZira :!reload") << "";
    // The command must open the message.
    QTest::newRow("not at the start") << QByteArray(":x!u@h PRIVMSG #zun :please !reload") << "";
}

void TestIrcLink::reloadIsRequested() {
    QFETCH(QByteArray, line);
    QFETCH(QString, channel);
    QVERIFY(connectAndJoin());
    QSignalSpy reload(link.get(), &IrcLink::reloadRequested);
    // The reloader's refusal goes back as a NOTICE.
    connect(link.get(), &IrcLink::reloadRequested, [&](const QString& c) {
        link->SendNotice(c, QStringLiteral("reload refused: guidef.xml:3:7: no such element"));
    });
    server->send(line + "\r\n");
    QVERIFY(server->sync());
    if (channel.isEmpty()) {
        QCOMPARE(reload.size(), 0);
        QCOMPARE(server->beforeSync(), QByteArray());
    } else {
        QCOMPARE(reload.size(), 1);
        QCOMPARE(reload.at(0).at(0).toString(), channel);
        // The refusal goes back to the channel as it was spelled in the request.
        QCOMPARE(server->beforeSync(), "NOTICE " + channel.toUtf8() +
                                           " :reload refused: guidef.xml:3:7: no such element\n");
    }
}

void TestIrcLink::sendNotice_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << "#zun"
                           << "hello" << QByteArray("NOTICE #zun :hello\n");
    // Each CR and each LF becomes one blank, so CRLF gives two.
    QTest::newRow("line breaks become blanks")
        << "#zun"
        << "a\r\nb\nc" << QByteArray("NOTICE #zun :a  b c\n");
    // The text is cut to 400 bytes.
    QTest::newRow("cut to the limit")
        << "#zun" << QString(500, u'x') << "NOTICE #zun :" + QByteArray(400, 'x') + "\n";
    // 399 ASCII bytes plus a two-byte character would make 401 bytes, so the character is dropped
    // whole and the text stays at 399.
    QTest::newRow("cut before a character it would split")
        << "#zun" << QString(399, u'x') + QString::fromUtf8("\xc3\xa9")
        << "NOTICE #zun :" + QByteArray(399, 'x') + "\n";
    // A target containing a blank, or no target at all, sends nothing.
    QTest::newRow("target with a blank") << "#zun x"
                                         << "hello" << QByteArray();
    QTest::newRow("no target") << ""
                               << "hello" << QByteArray();
}

void TestIrcLink::sendNotice() {
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // Only registered, not joined: SendNotice does not wait for a join.
    QVERIFY(connectAndRegister());
    link->SendNotice(target, text);
    QVERIFY(server->sync());
    QCOMPARE(server->beforeSync(), expected);
}

void TestIrcLink::reloadAnswersOncePerBurst() {
    // A flood of "!reload" with broken files: one answer per channel, not a
    // queue of answers that holds everything else back.
    IrcTiming t = quick();
    // 300 ms between answers in each channel.
    t.statusIntervalMs = 300;
    SetIrcTimingForTest(t);
    link->Channel = QStringLiteral("#zun,#lobby");
    QVERIFY(connectAndJoin());
    connect(link.get(), &IrcLink::reloadRequested, [&](const QString& c) {
        link->AnswerReload(c, QStringLiteral("Not reloading: guidef.xml:3:7: no such element"));
    });
    // Started before the flood, so once the clock passes statusIntervalMs the interval has passed
    // since the first answers.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        server->send(":x!u@h PRIVMSG #zun :!reload\r\n");
        server->send(":x!u@h PRIVMSG #LOBBY :!reload\r\n");
    }
    QVERIFY(server->sync());
    // Fifty requests in each channel give one NOTICE per channel, and #LOBBY is answered as it was
    // written.
    QCOMPARE(server->beforeSync(),
             QByteArray("NOTICE #zun :Not reloading: guidef.xml:3:7: no such element\n"
                        "NOTICE #LOBBY :Not reloading: guidef.xml:3:7: no such element\n"));
    // "!status" is answered meanwhile.
    server->received.clear();
    server->send(":x!u@h PRIVMSG #zun :!status\r\n");
    QVERIFY(server->sync("status"));
    QVERIFY(server->beforeSync("status").startsWith("NOTICE #zun :day | "));
    // After the interval the next request is answered again.
    QTRY_VERIFY(clock.elapsed() > t.statusIntervalMs);
    server->received.clear();
    // Two requests in one burst after the interval: only the first one is answered.
    server->send(":x!u@h PRIVMSG #zun :!reload\r\n:x!u@h PRIVMSG #zun :!reload\r\n");
    QVERIFY(server->sync("again"));
    QCOMPARE(server->beforeSync("again").count("NOTICE #zun :Not reloading"), 1);
}

void TestIrcLink::kickFromOneOfSeveralChannels_data() {
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QByteArray>("kicks");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("sent");  // after the kicks, within the rejoin delay
    QTest::newRow("one of two") << false << QByteArray(":op!u@h KICK #lobby DAZira :out\r\n")
                                << "Joined." << QByteArray();
    // With Reconnect on, the link rejoins the channel it was kicked from after rejoinMs, spelled
    // as in the kick, with that channel's key from the paired list.
    QTest::newRow("one of two, joined again")
        << true << QByteArray(":op!u@h KICK #LOBBY dazira :out\r\n") << "Joined."
        << QByteArray("JOIN #LOBBY kb\n");
    // Kicked from both: no channel is left, so the link sends QUIT and closes, even with Reconnect
    // on.
    QTest::newRow("both") << true
                          << QByteArray(
                                 ":op!u@h KICK #lobby DAZira :out\r\n"
                                 ":op!u@h KICK #all DAZira :out\r\n")
                          << "Disconnected" << QByteArray("QUIT :Bot shutdown from ZUN\n");
    // A kick of another nick changes nothing.
    QTest::newRow("someone else") << false << QByteArray(":op!u@h KICK #lobby mallory :out\r\n")
                                  << "Joined." << QByteArray();
}

void TestIrcLink::kickFromOneOfSeveralChannels() {
    // A kick leaves that channel only; the link ends when no channel is left.
    QFETCH(bool, reconnect);
    QFETCH(QByteArray, kicks);
    QFETCH(QString, status);
    QFETCH(QByteArray, sent);
    IrcTiming t = quick();
    // 100 ms keeps the rejoin inside the test's waits.
    t.rejoinMs = 100;
    SetIrcTimingForTest(t);
    link->Reconnect = reconnect;
    link->Channel = QStringLiteral("#all,#lobby");
    link->Key = QStringLiteral("ka,kb");
    QVERIFY(connectAndRegister());
    server->send(":srv 004 DAZira\r\n:DAZira!u@h JOIN :#all\r\n:DAZira!u@h JOIN :#lobby\r\n");
    QVERIFY(server->sync("joined"));
    server->received.clear();
    server->send(kicks);
    // Rows that end the link are checked on the closed connection and stop here.
    if (status == QLatin1String("Disconnected")) {
        QVERIFY(server->waitForClose());
        QCOMPARE(server->received, sent);
        QCOMPARE(link->Status(), status);
        return;
    }
    if (!sent.isEmpty())
        QVERIFY(server->waitForEnd(sent));
    // Still there, and obeyed in the channel it is in.
    server->send(":x!u@h PRIVMSG #all :!add still here\r\n");
    QVERIFY(server->sync());
    // Only the rejoin line, or nothing, went out: no other line was sent.
    QCOMPARE(server->beforeSync(), sent);
    QCOMPARE(link->Status(), status);
    QCOMPARE(textbox(), QStringLiteral("still here\n"));
    QCOMPARE(link->ws->state(), QAbstractSocket::ConnectedState);
}

void TestIrcLink::operatorsInTheServersCaseMapping_data() {
    QTest::addColumn<QByteArray>("supported");  // the 005 line, if any
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<bool>("obeyed");
    const QByteArray ascii = ":srv 005 DAZira NICKLEN=9 CASEMAPPING=ascii :are supported\r\n";
    // With ascii case mapping only letters fold, so "[" and "{" are different characters.
    QTest::newRow("ascii: the mask's own nick") << ascii << QByteArray("op[x]!u@h") << true;
    QTest::newRow("ascii: braces are another nick") << ascii << QByteArray("op{x}!u@h") << false;
    QTest::newRow("ascii: letters fold") << ascii << QByteArray("OP[X]!u@h") << true;
    // Without a 005, RFC 1459 folding treats "{" as the lower case of "[", so op{x} matches op[x].
    QTest::newRow("untold: RFC 1459") << QByteArray() << QByteArray("op{x}!u@h") << true;
    QTest::newRow("rfc1459 told") << QByteArray(
                                         ":srv 005 DAZira CASEMAPPING=rfc1459 :are supported\r\n")
                                  << QByteArray("op{x}!u@h") << true;
}

void TestIrcLink::operatorsInTheServersCaseMapping() {
    QFETCH(QByteArray, supported);
    QFETCH(QByteArray, sender);
    QFETCH(bool, obeyed);
    link->Operators = QStringLiteral("op[x]!*@*");
    QVERIFY(connectAndRegister());
    // The 005 comes before 004 and the join, so the mapping is known before the command arrives.
    server->send(supported + ":srv 004 DAZira\r\n:DAZira!u@h JOIN :#zun\r\n");
    server->send(":" + sender + " PRIVMSG #zun :!add hello\r\n");
    QVERIFY(server->sync());
    QCOMPARE(textbox(), obeyed ? QStringLiteral("hello\n") : QString());
}

void TestIrcLink::handshakeTimesOut() {
    // A server that takes the connection and never answers the handshake:
    // without reconnecting the bot is not held for good, and says why.
    IrcTiming t = quick();
    t.connectTimeoutMs = 300;
    SetIrcTimingForTest(t);
    link->Ssl = true;
    QSignalSpy failed(link.get(), &IrcLink::failed);
    link->Connect();
    QVERIFY(server->waitForClient());
    // Without Reconnect, the handshake timeout ends the attempt, and the link is no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(!link->Busy(), 10000);
    QCOMPARE(link->Status(), QStringLiteral("TLS error: no end of the TLS handshake within 0.3 s"));
    // failed is emitted once: there is no retry.
    QCOMPARE(failed.size(), 1);
    QVERIFY(server->waitForClose());
}

void TestIrcLink::passwordRefusedByAnError_data() {
    QTest::addColumn<QByteArray>("before");  // what the server said before
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QString>("status");  // when not retried
    QTest::addColumn<bool>("retried");
    QTest::newRow("ngircd's refusal")
        << QByteArray() << QByteArray("ERROR :Access denied: Bad password?") << "Wrong password"
        << false;
    QTest::newRow("464") << QByteArray() << QByteArray(":srv 464 DAZira :Password incorrect")
                         << "Wrong password" << false;
    // An ERROR before registration that does not name a bad password counts as a lost link and is
    // retried.
    QTest::newRow("another error before registration")
        << QByteArray() << QByteArray("ERROR :Closing Link: too many connections") << "" << true;
    // Once 001 has arrived, an ERROR, even one mentioning a password, leads to a retry and not to
    // "Wrong password".
    QTest::newRow("password named after registration")
        << QByteArray(":srv 001 DAZira :Welcome\r\n")
        << QByteArray("ERROR :Closing Link: password change") << "" << true;
}

void TestIrcLink::passwordRefusedByAnError() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, error);
    QFETCH(QString, status);
    QFETCH(bool, retried);
    SetIrcTimingForTest(quick());
    link->Reconnect = true;
    link->Password = QStringLiteral("sesame");
    server->acceptAgain = true;
    link->Connect();
    QVERIFY(server->waitForClient());
    server->send("NOTICE * :*** Looking up your hostname\r\n");
    QVERIFY(server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    // The capture starts after registration, so it holds only what follows the ERROR.
    StderrCapture err;
    server->send(before + error + "\r\n");
    // The server closes the link after its ERROR.
    server->peer()->disconnectFromHost();
    if (retried) {
        QTRY_COMPARE_WITH_TIMEOUT(server->connections, 2, 5000);
        QVERIFY(link->Busy());
        return;
    }
    QTRY_COMPARE(link->Status(), status);
    QVERIFY(!link->Busy());
    // The refusal is logged without the password itself.
    QVERIFY(err.text().contains("the server refused the password"));
    QVERIFY(!err.text().contains("sesame"));
    QSignalSpy statuses(link.get(), &IrcLink::statusChanged);
    // No further status for half a second: the refused password is not tried again.
    QVERIFY(!statuses.wait(500));
    QCOMPARE(server->connections, 1);
}

OVERLAY_TEST_MAIN(TestIrcLink)
#include "tst_irclink.moc"
