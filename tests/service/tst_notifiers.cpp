// Unix signals into the event loop, and systemd's notify protocol against a
// socket of the test.

#include "NotifySocket.h"
#include "SignalNotifier.h"
#include "SystemdNotifier.h"

#include <signal.h>
#include <QSignalSpy>
#include <QTest>

// Slots share no state; init and cleanup leave the three watchdog and socket variables unset
// around each one.
class TestNotifiers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void signalsReachTheEventLoop();
    void signalsWaitUntilEnabled();
    void defaultHandlingComesBack();
    void notifyMessages();
    void watchdogAtHalfTheInterval_data();
    void watchdogAtHalfTheInterval();
    void nothingWithoutNotifySocket();
};

// Unsets what the environment the test runs in may have set, so a service manager around the test
// run cannot change the result.
void TestNotifiers::init() {
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
        qunsetenv(name);
}

// Clearing again after each slot keeps one slot's variables out of the next.
void TestNotifiers::cleanup() {
    init();
}

void TestNotifiers::signalsReachTheEventLoop() {
    SignalNotifier notifier({SIGHUP, SIGUSR2});
    notifier.SetEnabled(true);
    QSignalSpy received(&notifier, &SignalNotifier::received);
    QCOMPARE(::raise(SIGHUP), 0);
    QCOMPARE(::kill(::getpid(), SIGUSR2), 0);
    // QTRY_COMPARE turns the event loop until both have arrived; the two checks below then require
    // them in the order they were raised.
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received[0][0].toInt(), SIGHUP);
    QCOMPARE(received[1][0].toInt(), SIGUSR2);
}

void TestNotifiers::signalsWaitUntilEnabled() {
    SignalNotifier notifier({SIGHUP});
    QSignalSpy received(&notifier, &SignalNotifier::received);
    // Arriving during start-up, the signal neither ends the process nor gets
    // lost.
    QCOMPARE(::raise(SIGHUP), 0);
    // For 200 ms of event loop nothing is emitted while disabled; that the test is still running
    // shows the default action of SIGHUP did not end it.
    QVERIFY(!received.wait(200));
    notifier.SetEnabled(true);
    // Enabling hands over the SIGHUP held since it was raised.
    QVERIFY(received.wait(5000));
    QCOMPARE(received[0][0].toInt(), SIGHUP);
}

void TestNotifiers::defaultHandlingComesBack() {
    {
        SignalNotifier notifier({SIGHUP});
        struct sigaction action;
        QCOMPARE(::sigaction(SIGHUP, nullptr, &action), 0);
        // While the notifier exists, SIGHUP has a handler other than the default.
        QVERIFY(action.sa_handler != SIG_DFL);
    }
    // The notifier left scope above, so this reads the disposition after its destructor.
    struct sigaction action;
    QCOMPARE(::sigaction(SIGHUP, nullptr, &action), 0);
    QVERIFY(action.sa_handler == SIG_DFL);
}

void TestNotifiers::notifyMessages() {
    NotifySocket socket;
    QVERIFY(socket.ok());
    qputenv("NOTIFY_SOCKET", socket.path().toLocal8Bit());
    SystemdNotifier notifier;
    QVERIFY(SystemdNotifier::Listening());
    // The newline in the status comes back as a space, since a notify datagram is
    // newline-separated KEY=value lines and a raw newline would start a field of its own.
    notifier.NotifyStatus("IRC: Joined.; condition: night\nsecond line");
    notifier.NotifyReady();
    notifier.NotifyReloading();
    notifier.NotifyStopping();
    socket.read();
    QCOMPARE(socket.messages, (QStringList{"STATUS=IRC: Joined.; condition: night second line",
                                           "READY=1", "RELOADING=1", "STOPPING=1"}));
}

void TestNotifiers::watchdogAtHalfTheInterval_data() {
    QTest::addColumn<QByteArray>("usec");
    QTest::addColumn<int>("periodMs");
    // Each period is half of WATCHDOG_USEC in milliseconds: 30000000 us gives 15000 ms, 200000
    // gives 100.
    QTest::newRow("30 s") << QByteArray("30000000") << 15000;
    QTest::newRow("200 ms") << QByteArray("200000") << 100;
    // Shorter than anything sane: fed at the shortest period, not in a spin.
    QTest::newRow("150 ms") << QByteArray("150000") << 100;
    // 150000 us halves to 75 ms and 1 us to 0 ms; both are raised to the 100 ms floor.
    QTest::newRow("1 microsecond") << QByteArray("1") << 100;
}

void TestNotifiers::watchdogAtHalfTheInterval() {
    QFETCH(QByteArray, usec);
    QFETCH(int, periodMs);
    NotifySocket socket;
    QVERIFY(socket.ok());
    qputenv("NOTIFY_SOCKET", socket.path().toLocal8Bit());
    qputenv("WATCHDOG_USEC", usec);
    SystemdNotifier notifier;
    QVERIFY(notifier.StartWatchdog());
    QCOMPARE(notifier.WatchdogPeriod().count(), periodMs);
    // One at once, then one each period.
    socket.read();
    QCOMPARE(socket.count("WATCHDOG=1"), 1);
    // Only short periods are waited out: three more keep-alives at 15 s each would take longer
    // than the 10 s limit.
    if (periodMs < 1000)
        QTRY_VERIFY_WITH_TIMEOUT(socket.count("WATCHDOG=1") >= 4, 10000);
}

void TestNotifiers::nothingWithoutNotifySocket() {
    qputenv("WATCHDOG_USEC", "200000");
    SystemdNotifier notifier;
    QVERIFY(!SystemdNotifier::Listening());
    // WATCHDOG_USEC alone is not enough without a socket to send to.
    QVERIFY(!notifier.StartWatchdog());
    QVERIFY(!notifier.WatchdogRunning());
    // The watchdog of another process (the shell that started this one) is
    // not ours either.
    NotifySocket socket;
    qputenv("NOTIFY_SOCKET", socket.path().toLocal8Bit());
    qputenv("WATCHDOG_PID", QByteArray::number(::getppid()));
    QVERIFY(!notifier.StartWatchdog());
}

QTEST_GUILESS_MAIN(TestNotifiers)
#include "tst_notifiers.moc"
