// The back-off and the keepalive as objects of their own: given the time, they
// say when to try again, when to ping and when to give up. No timers, no
// sockets; the clock is the test's.

#include "IrcRecovery.h"

#include <QTest>

class TestIrcRecovery : public QObject {
    Q_OBJECT
private slots:
    void backoffDoubles_data();
    void backoffDoubles();
    void jitterStaysWithinAFifth_data();
    void jitterStaysWithinAFifth();
    void stayingJoinedStartsOver_data();
    void stayingJoinedStartsOver();
    void resetStartsOver();
    void countdown_data();
    void countdown();
    void keepalive();
    void keepaliveAnswered();
    void keepaliveStopped();

private:
    // Fixed figures for the tests: a first wait of 1 s, a cap of 300 s, jitter of ±20 %, 60 s
    // joined counting as stable, a ping after 240 s idle, and giving up 60 s after the ping.
    static IrcTiming timing() {
        IrcTiming t;
        t.retryFirstMs = 1000;
        t.retryMaxMs = 300000;
        t.retryJitter = 0.2;
        t.stableJoinedMs = 60000;
        t.keepaliveIdleMs = 240000;
        t.keepaliveAnswerMs = 60000;
        return t;
    }
};

void TestIrcRecovery::backoffDoubles_data() {
    // A random value of 0.5 gives a jitter factor of 1: 0.0 gives 0.8 and 1.0 gives 1.2.
    QTest::addColumn<QList<int>>("delays");  // without jitter (random 0.5)
    QTest::newRow("program's figures")
        << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000};
}

void TestIrcRecovery::backoffDoubles() {
    QFETCH(QList<int>, delays);
    // The default IrcTiming is used here, not timing(), so the row checks the program's own
    // figures.
    IrcBackoff backoff{IrcTiming()};
    qint64 now = 5000;
    for (qsizetype i = 0; i < delays.size(); ++i) {
        QCOMPARE(backoff.Failed(now, 0.5), delays.at(i));
        QCOMPARE(backoff.DelayMs(), delays.at(i));
        QCOMPARE(backoff.NextAttemptAt(), now + delays.at(i));
        // The next failure comes 10 ms after the planned attempt, as a retry failing at once
        // would.
        now = backoff.NextAttemptAt() + 10;
    }
    // Far more failures than fit in the doubling stay at the longest wait.
    for (int i = 0; i < 100; ++i)
        backoff.Failed(now, 0.5);
    // Doubling 256000 would give 512000, so the wait is held at the cap of 300000.
    QCOMPARE(backoff.DelayMs(), 300000);
}

void TestIrcRecovery::jitterStaysWithinAFifth_data() {
    QTest::addColumn<double>("random");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("third");
    // Lowest: 1000 × 0.8 = 800 and 4000 × 0.8 = 3200. A random value of 7.0 is clamped to 1.0,
    // giving 1200 and 4800.
    QTest::newRow("lowest") << 0.0 << 800 << 3200;
    QTest::newRow("middle") << 0.5 << 1000 << 4000;
    QTest::newRow("highest") << 1.0 << 1200 << 4800;
    QTest::newRow("out of range is held in") << 7.0 << 1200 << 4800;
}

void TestIrcRecovery::jitterStaysWithinAFifth() {
    QFETCH(double, random);
    QFETCH(int, first);
    QFETCH(int, third);
    IrcBackoff backoff(timing());
    QCOMPARE(backoff.Failed(0, random), first);
    backoff.Failed(0, random);
    // 3200 is the unjittered 4000 × 0.8. Jitter is applied to the doubled base, not carried over;
    // compounding would give 800, then 1280, then 2048.
    QCOMPARE(backoff.Failed(0, random), third);
    QCOMPARE(backoff.Failures(), 3);
}

void TestIrcRecovery::stayingJoinedStartsOver_data() {
    QTest::addColumn<qint64>("joinedFor");
    QTest::addColumn<int>("delay");
    // After failures at 0, 1000 and 3000 ms the next wait is 8000 ms, unless the join lasted at
    // least 60000 ms. The boundary is inclusive.
    QTest::newRow("briefly joined: the doubling goes on") << qint64(59999) << 8000;
    QTest::newRow("joined long enough: first wait again") << qint64(60000) << 1000;
}

void TestIrcRecovery::stayingJoinedStartsOver() {
    QFETCH(qint64, joinedFor);
    QFETCH(int, delay);
    IrcBackoff backoff(timing());
    backoff.Failed(0, 0.5);
    backoff.Failed(1000, 0.5);
    backoff.Failed(3000, 0.5);  // 4 s: the next would be 8 s
    // The join time is kept, and the next Failed measures from it.
    backoff.Joined(10000);
    QCOMPARE(backoff.Failed(10000 + joinedFor, 0.5), delay);
    // Only the join before the failure counts.
    QCOMPARE(backoff.Failed(10000 + joinedFor + 100000, 0.5), delay * 2);
}

void TestIrcRecovery::resetStartsOver() {
    IrcBackoff backoff(timing());
    backoff.Failed(0, 0.5);
    backoff.Failed(0, 0.5);
    backoff.Reset();
    QCOMPARE(backoff.Failures(), 0);
    QCOMPARE(backoff.Failed(0, 0.5), 1000);
    // A join seen before a rejoin long after counts as stable too.
    backoff.Failed(0, 0.5);
    // Joined at 1000 and again at 61000. A failure at 61001 is only 1 ms after the later join, yet
    // it resets, because 61001 − 1000 = 60001 counts from the earlier one.
    backoff.Joined(1000);
    backoff.Joined(1000 + 60000);
    QCOMPARE(backoff.Failed(1000 + 60001, 0.5), 1000);
}

void TestIrcRecovery::countdown_data() {
    QTest::addColumn<double>("random");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<qint64>("seconds");
    // SecondsLeft never reads 0 while a wait is set: 1200 and 800 ms both read 1, and so does a
    // time already past.
    QTest::newRow("1.2 s wait reads 1") << 1.0 << qint64(0) << qint64(1);
    QTest::newRow("0.8 s wait reads 1") << 0.0 << qint64(0) << qint64(1);
    QTest::newRow("past the time reads 1") << 0.5 << qint64(5000) << qint64(1);
}

void TestIrcRecovery::countdown() {
    QFETCH(double, random);
    QFETCH(qint64, after);
    QFETCH(qint64, seconds);
    IrcBackoff backoff(timing());
    backoff.Failed(100, random);
    QCOMPARE(backoff.SecondsLeft(100 + after), seconds);
    // A longer wait counts down to the nearest second.
    for (int i = 0; i < 3; ++i)
        backoff.Failed(100, 0.5);  // 8 s
    QCOMPARE(backoff.SecondsLeft(100), qint64(8));
    // 8000 − 2600 = 5400 ms left reads 5; 8000 − 2400 = 5600 ms reads 6, which is rounding to the
    // nearest second.
    QCOMPARE(backoff.SecondsLeft(100 + 2600), qint64(5));
    QCOMPARE(backoff.SecondsLeft(100 + 2400), qint64(6));
}

void TestIrcRecovery::keepalive() {
    using Step = IrcKeepalive::Step;
    IrcKeepalive keepalive(timing());
    // Until the first Arrived the keepalive is inactive, and Check answers Wait however late it
    // is.
    QVERIFY(!keepalive.Active());
    QCOMPARE(keepalive.Check(1'000'000), Step::Wait);
    keepalive.Arrived(1000);
    QVERIFY(keepalive.Active());
    // 1000 + 240000 idle.
    QCOMPARE(keepalive.DueAt(), qint64(241000));
    QCOMPARE(keepalive.Check(240999), Step::Wait);
    QCOMPARE(keepalive.Check(241000), Step::Ping);
    // After the ping the due time moves on by the answer window: 241000 + 60000.
    QCOMPARE(keepalive.DueAt(), qint64(301000));
    QCOMPARE(keepalive.Check(300999), Step::Wait);
    // Nothing arrived by 301000, so it gives up and goes inactive; later checks wait until Arrived
    // starts it again.
    QCOMPARE(keepalive.Check(301000), Step::GiveUp);
    QVERIFY(!keepalive.Active());
    QCOMPARE(keepalive.Check(999999), Step::Wait);
}

void TestIrcRecovery::keepaliveAnswered() {
    using Step = IrcKeepalive::Step;
    IrcKeepalive keepalive(timing());
    keepalive.Arrived(0);
    QCOMPARE(keepalive.Check(240000), Step::Ping);
    // Anything that arrives counts as the answer, and the idle time starts again.
    keepalive.Arrived(250000);
    // Without the arrival at 250000, 300000 would be GiveUp (240000 + 60000). The next ping is due
    // at 250000 + 240000 = 490000.
    QCOMPARE(keepalive.Check(300000), Step::Wait);
    QCOMPARE(keepalive.Check(490000), Step::Ping);
}

void TestIrcRecovery::keepaliveStopped() {
    IrcKeepalive keepalive(timing());
    keepalive.Arrived(0);
    // Stop makes the keepalive inactive, so no ping or give-up follows, however late.
    keepalive.Stop();
    QVERIFY(!keepalive.Active());
    QCOMPARE(keepalive.Check(10'000'000), IrcKeepalive::Step::Wait);
}

QTEST_GUILESS_MAIN(TestIrcRecovery)
#include "tst_ircrecovery.moc"
