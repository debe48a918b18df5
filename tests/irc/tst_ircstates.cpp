// The link's states: the status text and the locked connection data follow
// from the state, and what the server does moves the link from state to state.

#include "IrcLink.h"
#include "IrcTestSupport.h"

#include <QSignalSpy>

Q_DECLARE_METATYPE(IrcState)

namespace {

// The states by name, so that a failure says which.
QStringList names(const QList<IrcState>& states) {
    static const char* const kNames[] = {"Idle",      "Disconnected", "Refused",    "Connecting",
                                         "Connected", "Registering",  "Performing", "Joining",
                                         "Joined",    "Waiting"};
    QStringList result;
    for (IrcState s : states)
        result << QString::fromLatin1(kNames[int(s)]);
    return result;
}

}  // namespace

class TestIrcStates : public QObject {
    Q_OBJECT
private slots:
    void statusText_data();
    void statusText();
    void transitions_data();
    void transitions();
};

void TestIrcStates::statusText_data() {
    QTest::addColumn<IrcState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle") << IrcState::Idle << QString() << false;
    QTest::newRow("disconnected") << IrcState::Disconnected << "Disconnected" << false;
    QTest::newRow("refused") << IrcState::Refused << "Wrong channel key" << false;
    QTest::newRow("connecting") << IrcState::Connecting << "Connecting..." << true;
    QTest::newRow("connected") << IrcState::Connected << "Connected" << true;
    QTest::newRow("registering") << IrcState::Registering << "Connected" << true;
    QTest::newRow("performing") << IrcState::Performing << "Perform..." << true;
    QTest::newRow("joining") << IrcState::Joining << "Joining..." << true;
    QTest::newRow("joined") << IrcState::Joined << "Joined." << true;
    QTest::newRow("waiting") << IrcState::Waiting << "Reconnecting in 7 s" << true;
}

void TestIrcStates::statusText() {
    QFETCH(IrcState, state);
    QFETCH(QString, text);
    QFETCH(bool, busy);
    QCOMPARE(IrcStatusText(state, QStringLiteral("Wrong channel key"), 7), text);
    QCOMPARE(IrcBusy(state), busy);
}

void TestIrcStates::transitions_data() {
    // What the loopback server sends once the bot has registered, and the
    // states the link goes through from pressing Connect, each as it is
    // announced with its status text.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QList<IrcState>>("states");
    using S = IrcState;
    const QList<IrcState> registered{S::Connecting, S::Connected};
    QTest::newRow("welcome and join")
        << QByteArray(":srv 001 DAZira :hi\r\n:srv 004 DAZira srv\r\n:DAZira!u@h JOIN :#zun\r\n")
        << false << registered + QList<IrcState>{S::Performing, S::Joining, S::Joined};
    QTest::newRow("someone else joins")
        << QByteArray(":srv 004 DAZira srv\r\n:op!u@h JOIN :#zun\r\n") << false
        << registered + QList<IrcState>{S::Performing, S::Joining};
    QTest::newRow("wrong key") << QByteArray(":srv 004 DAZira srv\r\n:srv 475 DAZira #zun :no\r\n")
                               << false
                               << registered + QList<IrcState>{S::Performing, S::Joining,
                                                               S::Disconnected, S::Refused};
    QTest::newRow("nickname in use") << QByteArray(":srv 433 * DAZira :in use\r\n") << false
                                     << registered + QList<IrcState>{S::Disconnected, S::Refused};
    QTest::newRow("kicked from the only channel")
        << QByteArray(
               ":srv 004 DAZira srv\r\n:DAZira!u@h JOIN :#zun\r\n"
               ":op!u@h KICK #zun DAZira :bye\r\n")
        << false
        << registered + QList<IrcState>{S::Performing, S::Joining, S::Joined, S::Disconnected};
    QTest::newRow("server says goodbye") << QByteArray("ERROR :Closing link\r\n") << false
                                         << registered + QList<IrcState>{S::Disconnected};
    QTest::newRow("lost, with reconnect")
        << QByteArray(":srv 004 DAZira srv\r\n:DAZira!u@h JOIN :#zun\r\nERROR :bye\r\n") << true
        << registered + QList<IrcState>{S::Performing, S::Joining,    S::Joined,
                                        S::Waiting,    S::Connecting, S::Connected};
}

void TestIrcStates::transitions() {
    QFETCH(QByteArray, script);
    QFETCH(bool, reconnect);
    QFETCH(QList<IrcState>, states);
    IrcTiming t;
    t.registerWaitMs = 50;
    t.retryFirstMs = 50;
    SetIrcTimingForTest(t);
    LoopbackServer server;
    QVERIFY(server.listening());
    server.acceptAgain = true;
    IrcLink link;
    link.Server = QStringLiteral("127.0.0.1");
    link.Port = QString::number(server.port());
    link.Nickname = QStringLiteral("DAZira");
    link.Channel = QStringLiteral("#zun");
    link.Reconnect = reconnect;
    QList<IrcState> seen;
    connect(&link, &IrcLink::statusChanged, this, [&](const QString& status) {
        // The text announced is the state's.
        QCOMPARE(status, link.Status());
        if (seen.isEmpty() || seen.last() != link.State())
            seen << link.State();
    });
    link.Connect();
    QVERIFY(server.waitForClient());
    QVERIFY(server.waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    server.send(script);
    // The server closes after its ERROR line, as a real one does.
    if (script.contains("ERROR"))
        server.peer()->disconnectFromHost();
    QTRY_COMPARE(names(seen), names(states));
    QCOMPARE(link.Busy(), IrcBusy(states.last()));
    ResetIrcTimingForTest();
}

QTEST_GUILESS_MAIN(TestIrcStates)
#include "tst_ircstates.moc"
