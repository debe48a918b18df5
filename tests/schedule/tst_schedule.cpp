// The schedule's values and arithmetic in a named time zone (daylight-saving
// gap and overlap), and its runner on a clock the test moves.

#include "Schedule.h"
#include "ScheduleRunner.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

// The zone every test reads local times in; initTestCase stops the run if the system's time-zone
// data lacks it, since each later expectation depends on Berlin's rules.
const QTimeZone kBerlin("Europe/Berlin");

// A local time of Berlin read as such (not converted from this machine's zone).
qint64 local(const char* text) {
    // Only the parsed date and time fields are kept, so any offset written in the text is dropped
    // before the fields are placed in Berlin.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return QDateTime(t.date(), t.time(), kBerlin).toMSecsSinceEpoch();
}

// The text is parsed without a zone and then relabelled as UTC with setTimeZone, which keeps the
// date and time fields, so "2026-03-29T01:00:00" means 01:00 UTC whatever this machine's zone is.
qint64 utc(const char* text) {
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t.toMSecsSinceEpoch();
}

// Instants are compared as this ISO text ending in Z rather than as milliseconds, so a failing
// comparison prints readable UTC times.
QString utcText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Each optional is dereferenced directly, so every text given must parse. Null days, from and
// until leave those fields at ScheduleEntry's defaults, and the parsers' reason string is
// discarded.
ScheduleEntry entry(const char* at, const char* action, const char* days = nullptr,
                    const char* from = nullptr, const char* until = nullptr) {
    ScheduleEntry e;
    QString why;
    e.at = *ParseScheduleTime(QString::fromLatin1(at), &e.hasSeconds, &why);
    if (days)
        e.days = *ParseScheduleDays(QString::fromLatin1(days), &why);
    if (from)
        e.from = *ParseScheduleDate(QString::fromLatin1(from), &why);
    if (until)
        e.until = *ParseScheduleDate(QString::fromLatin1(until), &why);
    e.action = QString::fromLatin1(action);
    return e;
}

// The schedule of the examples: mornings on weekdays, every night, weekend
// mornings, and a few days at noon.
Schedule week() {
    // Entries are numbered in the order added, and the tests refer to them by these numbers: 0 is
    // weekdays at 07:00, 1 is nightly at 22:00, 2 is the weekend page at 09:00, and 3 is 12:00:30
    // on 24 to 26 December 2026.
    Schedule s(kBerlin);
    s.add(entry("07:00", "condition:day", "mon-fri"));
    s.add(entry("22:00", "condition:night"));
    s.add(entry("09:00", "url:http://intranet/Weekend.html", "sat,sun"));
    s.add(entry("12:00:30", "mark", nullptr, "2026-12-24", "2026-12-26"));
    return s;
}

// A clock the test drives by hand. pass moves the wall and steady readings together, as in normal
// running; a test that writes wall alone imitates a clock being set or a machine that slept.
class FakeClock : public ScheduleClock {
public:
    qint64 nowMs() const override { return wall; }
    qint64 monotonicMs() const override { return steady; }
    void pass(qint64 ms) {
        wall += ms;
        steady += ms;
    }
    qint64 wall = 0;
    qint64 steady = 1000;
};

}  // namespace

class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(kBerlin.isValid()); }
    void time_data();
    void time();
    void days_data();
    void days();
    void date_data();
    void date();
    void instant_data();
    void instant();
    void nextDue_data();
    void nextDue();
    void sameMomentInFileOrder();
    void neverAgain();
    void catchUp_data();
    void catchUp();
    void passedOver();
    void runnerFiresAtItsTime();
    void runnerCatchesUpAtStart();
    void runnerAfterJumpForward();
    void runnerClockSetBack();
    void runnerOverlapFiresOnce();
    void runnerGapFiresAfterIt();
    void runnerWaitsForNextOrCoarseCheck();
};

void TestSchedule::time_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("seconds");
    QTest::newRow("hh:mm") << "07:00" << true << "07:00:00" << false;
    QTest::newRow("one-digit hour") << "7:05" << true << "07:05:00" << false;
    QTest::newRow("with seconds") << "12:00:30" << true << "12:00:30" << true;
    QTest::newRow("last second") << "23:59:59" << true << "23:59:59" << true;
    QTest::newRow("25:00") << "25:00" << false << "" << false;
    QTest::newRow("24:00") << "24:00" << false << "" << false;
    QTest::newRow("minute 60") << "12:60" << false << "" << false;
    QTest::newRow("second 60") << "12:00:60" << false << "" << false;
    QTest::newRow("hour only") << "07" << false << "" << false;
    QTest::newRow("one-digit minute") << "07:0" << false << "" << false;
    QTest::newRow("am/pm") << "7:00 pm" << false << "" << false;
    QTest::newRow("empty") << "" << false << "" << false;
}

void TestSchedule::time() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QFETCH(bool, seconds);
    // Starting hasSeconds at the opposite of the expected value proves the parser writes the flag:
    // if it were left untouched, the comparison would fail.
    bool hasSeconds = !seconds;
    QString why;
    const auto t = ParseScheduleTime(text, &hasSeconds, &why);
    QCOMPARE(t.has_value(), ok);
    if (ok) {
        QCOMPARE(t->toString(QStringLiteral("HH:mm:ss")), expected);
        QCOMPARE(hasSeconds, seconds);
    } else {
        // Every refusal must quote the offending text in its reason. For the empty row any string
        // contains "", so there only the refusal itself is checked.
        QVERIFY(why.contains(text));
    }
}

void TestSchedule::days_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // -1: refused
    // Bit 0 is Monday and bit 6 is Sunday, as the rows show: mon-fri is 0x1f, sat is 0x20 and sun
    // is 0x40. The wrapping range sat-mon is 0x20|0x40|0x01 = 0x61, and mon-wed,fri is 0x07|0x10 =
    // 0x17.
    QTest::newRow("range") << "mon-fri" << 0x1f;
    QTest::newRow("list") << "sat,sun" << 0x60;
    QTest::newRow("one") << "wed" << 0x04;
    QTest::newRow("capitals and blanks") << "Mon, Wed" << 0x05;
    QTest::newRow("range round the week's end") << "sat-mon" << 0x61;
    QTest::newRow("range and list") << "mon-wed,fri" << 0x17;
    QTest::newRow("funday") << "funday" << -1;
    QTest::newRow("half a range") << "mon-" << -1;
    QTest::newRow("three ends") << "mon-wed-fri" << -1;
    QTest::newRow("empty item") << "mon,,tue" << -1;
    QTest::newRow("full names") << "monday" << -1;
}

void TestSchedule::days() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QString why;
    const auto d = ParseScheduleDays(text, &why);
    // A refused text gives no value and a non-empty reason. Unlike the time and date parsers, this
    // reason is not required to contain the text.
    QCOMPARE(d.has_value(), expected >= 0);
    if (d)
        QCOMPARE(int(*d), expected);
    else
        QVERIFY(!why.isEmpty());
}

void TestSchedule::date_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("date") << "2026-12-24" << true;
    QTest::newRow("leap day") << "2028-02-29" << true;
    QTest::newRow("no such day") << "2026-02-30" << false;
    QTest::newRow("not a leap year") << "2026-02-29" << false;
    QTest::newRow("month 13") << "2026-13-01" << false;
    QTest::newRow("short digits") << "2026-2-3" << false;
    QTest::newRow("word") << "tomorrow" << false;
}

void TestSchedule::date() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QString why;
    const auto d = ParseScheduleDate(text, &why);
    QCOMPARE(d.has_value(), ok);
    // An accepted date must print back to exactly the text read, which is why 2026-2-3 with short
    // digits is refused. Refusals quote the text.
    if (ok)
        QCOMPARE(d->toString(Qt::ISODate), text);
    else
        QVERIFY(why.contains(text));
}

// When an entry is due on a date, around the changes of 2026 in Berlin (the
// last Sundays of March and October) and in New York.
void TestSchedule::instant_data() {
    // Berlin is UTC+1 in winter and UTC+2 in summer. On 2026-03-29 local 02:00 to 02:59:59 does
    // not exist, and every time in it is expected at 01:00Z, the moment the gap ends; that is
    // 03:00 CEST, the same instant as 03:00 itself. On 2026-10-25 local 02:00 to 02:59:59 happens
    // twice and the first, summer-time reading is expected: 02:30 gives 00:30Z, not 01:30Z.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("expectedUtc");
    const QString b = QStringLiteral("Europe/Berlin");
    QTest::newRow("winter") << b << "2026-01-15"
                            << "07:00"
                            << "2026-01-15T06:00:00Z";
    QTest::newRow("summer") << b << "2026-07-15"
                            << "07:00"
                            << "2026-07-15T05:00:00Z";
    QTest::newRow("day before the gap") << b << "2026-03-28"
                                        << "02:30"
                                        << "2026-03-28T01:30:00Z";
    QTest::newRow("before the gap") << b << "2026-03-29"
                                    << "01:59:59"
                                    << "2026-03-29T00:59:59Z";
    QTest::newRow("gap begins") << b << "2026-03-29"
                                << "02:00"
                                << "2026-03-29T01:00:00Z";
    QTest::newRow("in the gap") << b << "2026-03-29"
                                << "02:30"
                                << "2026-03-29T01:00:00Z";
    QTest::newRow("gap's last second") << b << "2026-03-29"
                                       << "02:59:59"
                                       << "2026-03-29T01:00:00Z";
    QTest::newRow("after the gap") << b << "2026-03-29"
                                   << "03:00"
                                   << "2026-03-29T01:00:00Z";
    QTest::newRow("later that day") << b << "2026-03-29"
                                    << "03:30"
                                    << "2026-03-29T01:30:00Z";
    QTest::newRow("day after the gap") << b << "2026-03-30"
                                       << "02:30"
                                       << "2026-03-30T00:30:00Z";
    QTest::newRow("before the overlap") << b << "2026-10-25"
                                        << "01:30"
                                        << "2026-10-24T23:30:00Z";
    QTest::newRow("overlap begins") << b << "2026-10-25"
                                    << "02:00"
                                    << "2026-10-25T00:00:00Z";
    QTest::newRow("in the overlap: the first") << b << "2026-10-25"
                                               << "02:30"
                                               << "2026-10-25T00:30:00Z";
    QTest::newRow("after the overlap") << b << "2026-10-25"
                                       << "03:00"
                                       << "2026-10-25T02:00:00Z";
    QTest::newRow("day after the overlap") << b << "2026-10-26"
                                           << "02:30"
                                           << "2026-10-26T01:30:00Z";
    QTest::newRow("midnight on the gap's day") << b << "2026-03-29"
                                               << "00:00"
                                               << "2026-03-28T23:00:00Z";
    QTest::newRow("last second of the overlap's day") << b << "2026-10-25"
                                                      << "23:59:59"
                                                      << "2026-10-25T22:59:59Z";
    // New York follows the same rules at UTC-5 and UTC-4. 02:30 in its gap becomes 07:00Z, which
    // is 03:00 EDT, and 01:30 in its overlap takes the first reading, 05:30Z.
    const QString ny = QStringLiteral("America/New_York");
    QTest::newRow("New York's gap") << ny << "2026-03-08"
                                    << "02:30"
                                    << "2026-03-08T07:00:00Z";
    QTest::newRow("New York's overlap") << ny << "2026-11-01"
                                        << "01:30"
                                        << "2026-11-01T05:30:00Z";
    // UTC has no change, so 02:30 on Berlin's gap day stays 02:30Z.
    QTest::newRow("UTC") << "UTC"
                         << "2026-03-29"
                         << "02:30"
                         << "2026-03-29T02:30:00Z";
}

void TestSchedule::instant() {
    QFETCH(QString, zone);
    QFETCH(QString, date);
    QFETCH(QString, at);
    QFETCH(QString, expectedUtc);
    const QTimeZone tz(zone.toLatin1());
    QVERIFY(tz.isValid());
    const Schedule s(tz);
    // The entry has no days and no date range; instantOn is asked about the given date directly.
    const ScheduleEntry e = entry(at.toLatin1().constData(), "mark");
    QCOMPARE(utcText(s.instantOn(e, QDate::fromString(date, Qt::ISODate))), expectedUtc);
}

void TestSchedule::nextDue_data() {
    QTest::addColumn<qint64>("after");
    QTest::addColumn<int>("entry");
    QTest::addColumn<qint64>("at");
    // 2026-12-11 is a Friday.
    QTest::newRow("friday morning")
        << local("2026-12-11T06:59:59") << 0 << local("2026-12-11T07:00:00");
    // A moment exactly at an entry's time is not returned: from 07:00 the answer is 22:00 (entry
    // 1). From Friday 22:00 the weekday entry does not apply on Saturday, so the weekend page at
    // 09:00 (entry 2) is next.
    QTest::newRow("strictly after")
        << local("2026-12-11T07:00:00") << 1 << local("2026-12-11T22:00:00");
    QTest::newRow("friday night to saturday")
        << local("2026-12-11T22:00:00") << 2 << local("2026-12-12T09:00:00");
    QTest::newRow("saturday") << local("2026-12-12T09:00:00") << 1 << local("2026-12-12T22:00:00");
    QTest::newRow("sunday night to monday")
        << local("2026-12-13T22:00:00") << 0 << local("2026-12-14T07:00:00");
    // 24 December 2026 is a Thursday whose 07:00 has passed by 08:00, so entry 3's 12:00:30 comes
    // before 22:00. Both range ends count: the 25th still has it, and on the 26th it is missed
    // only because its time has gone, which leaves 22:00.
    QTest::newRow("first day of the range")
        << local("2026-12-24T08:00:00") << 3 << local("2026-12-24T12:00:30");
    QTest::newRow("inside the range")
        << local("2026-12-25T12:00:29") << 3 << local("2026-12-25T12:00:30");
    QTest::newRow("last day, time passed")
        << local("2026-12-26T12:00:30") << 1 << local("2026-12-26T22:00:00");
}

void TestSchedule::nextDue() {
    QFETCH(qint64, after);
    QFETCH(int, entry);
    QFETCH(qint64, at);
    const Schedule s = week();
    const auto next = s.nextDue(after);
    QVERIFY(next);
    QCOMPARE(next->entry, entry);
    // Compared as text so a mismatch shows both instants readably.
    QCOMPARE(utcText(next->atMs), utcText(at));
}

void TestSchedule::sameMomentInFileOrder() {
    Schedule s(kBerlin);
    s.add(entry("08:00", "condition:b"));
    s.add(entry("07:00", "mark"));
    s.add(entry("08:00", "condition:a"));
    // Two entries share 08:00, and the one earlier in the file wins, so entry 0 precedes entry 2
    // even though entry 1 at 07:00 sits between them in the file.
    const auto next = s.nextDue(local("2026-06-01T07:30:00"));
    QVERIFY(next);
    QCOMPARE(next->entry, 0);
    // The span ends at 08:00 and both 08:00 entries are in it, so its end is inclusive. Results go
    // by time and, within one instant, by file order.
    const auto due = s.dueBetween(local("2026-06-01T06:00:00"), local("2026-06-01T08:00:00"));
    QCOMPARE(int(due.size()), 3);
    QCOMPARE(due[0].entry, 1);
    QCOMPARE(due[1].entry, 0);
    QCOMPARE(due[2].entry, 2);
    // The one in force is the one that fires last.
    const auto latest =
        s.latestCondition(local("2026-06-01T06:00:00"), local("2026-06-01T09:00:00"));
    QVERIFY(latest);
    QCOMPARE(latest->entry, 2);
}

void TestSchedule::neverAgain() {
    const Schedule s = week();
    // nextOf asks about one entry only. Entry 3's last occurrence is 26 December 12:00:30; from
    // that moment on it has none, and one second earlier it still has that one.
    QVERIFY(!s.nextOf(3, local("2026-12-26T12:00:30")));
    QVERIFY(s.nextOf(3, local("2026-12-26T12:00:29")));
    const auto first = s.nextOf(3, local("2026-12-01T00:00:00"));
    QVERIFY(first);
    QCOMPARE(utcText(first->atMs), utcText(local("2026-12-24T12:00:30")));
    Schedule impossible(kBerlin);
    // 2026-12-24 and 25 are a Thursday and a Friday.
    impossible.add(entry("10:00", "mark", "sat,sun", "2026-12-24", "2026-12-25"));
    // A day filter that no date in the range meets yields no result.
    QVERIFY(!impossible.nextDue(local("2026-01-01T00:00:00")));
    // In the gap, after its moment, the next is the next day's.
    Schedule gap(kBerlin);
    gap.add(entry("02:30", "mark"));
    // 01:00Z is the instant to which the gap's 02:30 was moved. Since the bound is exclusive, the
    // next one is 02:30 CEST on 30 March, which is 00:30Z.
    const auto afterGap = gap.nextDue(utc("2026-03-29T01:00:00"));
    QVERIFY(afterGap);
    QCOMPARE(utcText(afterGap->atMs), QStringLiteral("2026-03-30T00:30:00Z"));
    // In the overlap, after the first 02:30 the second is no new time.
    const auto afterFirst = gap.nextDue(utc("2026-10-25T00:30:00"));
    QVERIFY(afterFirst);
    QCOMPARE(afterFirst->date, QDate(2026, 10, 26));
}

void TestSchedule::catchUp_data() {
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QString>("expected");  // empty: none
    // Friday 21:59:59 still sees Friday's 07:00. Saturday 08:00 sees Friday's 22:00, because the
    // weekday entry skips the weekend; the weekend page is a url, not a condition, and never
    // counts. Monday 06:59:59 has Sunday's night, and at 07:00 exactly the morning is already in
    // force, so the span's end is inclusive.
    QTest::newRow("friday 23:00") << local("2026-12-11T23:00:00") << "condition:night";
    QTest::newRow("friday 21:59") << local("2026-12-11T21:59:59") << "condition:day";
    QTest::newRow("saturday morning") << local("2026-12-12T08:00:00") << "condition:night";
    QTest::newRow("monday 06:59") << local("2026-12-14T06:59:59") << "condition:night";
    QTest::newRow("monday 07:00 exactly") << local("2026-12-14T07:00:00") << "condition:day";
}

void TestSchedule::catchUp() {
    QFETCH(qint64, now);
    QFETCH(QString, expected);
    const Schedule s = week();
    // The span is the runner's own catch-up window, from now - kCatchUpMs up to now.
    const auto latest = s.latestCondition(now - ScheduleRunner::kCatchUpMs, now);
    QCOMPARE(latest ? s.entries()[size_t(latest->entry)].action : QString(), expected);

    // Only the past 7 days count.
    Schedule old(kBerlin);
    // Asked at 8 December 10:00, this 1 December 10:00 entry falls exactly on the window's start
    // and is left out, so the start is exclusive; one second earlier it is inside.
    old.add(entry("10:00", "condition:old", nullptr, "2026-12-01", "2026-12-01"));
    QVERIFY(old.latestCondition(local("2026-12-08T10:00:00") - ScheduleRunner::kCatchUpMs,
                                local("2026-12-08T10:00:00")) == std::nullopt);
    QVERIFY(old.latestCondition(local("2026-12-08T09:59:59") - ScheduleRunner::kCatchUpMs,
                                local("2026-12-08T09:59:59")));
}

void TestSchedule::passedOver() {
    const Schedule s = week();
    // Asleep from Friday 06:00 to Monday 08:00: the weekend page once (its
    // latest, Sunday's), and of the conditions only Monday morning's.
    const auto passed = s.passedOver(local("2026-12-11T06:00:00"), local("2026-12-14T08:00:00"));
    QCOMPARE(int(passed.size()), 2);
    QCOMPARE(passed[0].entry, 2);
    QCOMPARE(utcText(passed[0].atMs), utcText(local("2026-12-13T09:00:00")));
    QCOMPARE(passed[1].entry, 0);
    QCOMPARE(utcText(passed[1].atMs), utcText(local("2026-12-14T07:00:00")));
}

void TestSchedule::runnerFiresAtItsTime() {
    auto clock = std::make_shared<FakeClock>();
    // 24 December 2026 is a Thursday, so start catches up on that morning's condition, and entry 3
    // at 12:00:30 is 30000 ms ahead.
    clock->wall = local("2026-12-24T12:00:00");
    QStringList fired;
    ScheduleRunner runner(
        week(), [&](const ScheduleEntry& e) { fired << e.action; }, nullptr, clock);
    runner.start();
    QCOMPARE(fired, QStringList{"condition:day"});  // the catch-up
    QCOMPARE(runner.waitMs(), 30000);
    // One millisecond short of 12:00:30 nothing fires; the check at the exact instant does fire.
    clock->pass(29999);
    runner.check();
    QCOMPARE(fired.size(), 1);
    clock->pass(1);
    runner.check();
    QCOMPARE(fired, (QStringList{"condition:day", "mark"}));
    // Nothing until 22:00; the timer waits at most the coarse check.
    QCOMPARE(runner.waitMs(), ScheduleRunner::kCoarseCheckMs);
    // Six hundred one-minute steps take the wall from 12:00:30 to 22:00:30, passing 22:00 once.
    for (int minute = 0; minute < 10 * 60; ++minute) {
        clock->pass(60000);
        runner.check();
    }
    QCOMPARE(fired, (QStringList{"condition:day", "mark", "condition:night"}));
}

void TestSchedule::runnerCatchesUpAtStart() {
    auto clock = std::make_shared<FakeClock>();
    clock->wall = local("2026-12-12T08:00:00");  // Saturday
    QStringList fired;
    ScheduleRunner runner(
        week(), [&](const ScheduleEntry& e) { fired << e.action; }, nullptr, clock);
    runner.start();
    // The night of Friday is in force; the weekend page of 09:00 is still ahead
    // and "mark" never catches up.
    QCOMPARE(fired, QStringList{"condition:night"});
    // next() is the moment the runner waits for: the weekend page at 09:00.
    QCOMPARE(runner.next()->entry, 2);
}

void TestSchedule::runnerAfterJumpForward() {
    auto clock = std::make_shared<FakeClock>();
    clock->wall = local("2026-12-11T06:00:00");
    QStringList fired;
    ScheduleRunner runner(
        week(), [&](const ScheduleEntry& e) { fired << e.action; }, nullptr, clock);
    runner.start();
    // The catch-up fired by start is cleared, so only what check fires is compared.
    fired.clear();
    // The machine sleeps until Monday 08:00: the steady clock barely moves.
    clock->wall = local("2026-12-14T08:00:00");
    clock->steady += 500;
    // After the jump, check fires the same two results that passedOver gives for Friday 06:00 to
    // Monday 08:00, in that order, rather than every missed occurrence.
    runner.check();
    QCOMPARE(fired, (QStringList{"url:http://intranet/Weekend.html", "condition:day"}));
}

void TestSchedule::runnerClockSetBack() {
    auto clock = std::make_shared<FakeClock>();
    clock->wall = local("2026-12-11T06:59:00");
    QStringList fired;
    ScheduleRunner runner(
        week(), [&](const ScheduleEntry& e) { fired << e.action; }, nullptr, clock);
    runner.start();
    fired.clear();
    // A minute later the wall reads 07:00 and the weekday condition fires.
    clock->pass(60000);
    runner.check();
    QCOMPARE(fired, QStringList{"condition:day"});
    // NTP sets the clock back an hour: 07:00 comes round again, and does not fire.
    clock->wall -= 3600 * 1000;
    clock->steady += 10;
    // The wall now reads 06:00 again. Seventy minutes bring it to 07:10, past the 07:00 that
    // already fired.
    runner.check();
    for (int minute = 0; minute < 70; ++minute) {
        clock->pass(60000);
        runner.check();
    }
    QCOMPARE(fired, QStringList{"condition:day"});
}

void TestSchedule::runnerOverlapFiresOnce() {
    Schedule s(kBerlin);
    s.add(entry("02:30", "mark"));
    auto clock = std::make_shared<FakeClock>();
    // 22:00Z on 24 October is midnight CEST. The one-second steps therefore pass 02:30 CEST
    // (00:30Z) and, after the clocks go back, 02:30 CET (01:30Z), before stopping at 03:00Z.
    clock->wall = utc("2026-10-24T22:00:00");
    int fired = 0;
    QList<qint64> at;
    ScheduleRunner runner(
        s, [&](const ScheduleEntry&) { at << clock->wall; }, nullptr, clock);
    runner.start();
    // Through the night of the change, a second at a time.
    while (clock->wall < utc("2026-10-25T03:00:00")) {
        clock->pass(1000);
        runner.check();
    }
    fired = at.size();
    QCOMPARE(fired, 1);
    // It fires at the first of the two 02:30s.
    QCOMPARE(utcText(at.first()), QStringLiteral("2026-10-25T00:30:00Z"));
}

void TestSchedule::runnerGapFiresAfterIt() {
    Schedule s(kBerlin);
    s.add(entry("02:30", "mark"));
    s.add(entry("03:00", "condition:morning"));
    auto clock = std::make_shared<FakeClock>();
    // 23:59Z is 00:59 CET. One jump takes the wall to 01:59:59 CET, the last second before the
    // gap; nothing is due yet, and the wait is 1000 ms to 01:00Z, which is 03:00 CEST.
    clock->wall = utc("2026-03-28T23:59:00");
    QStringList fired;
    ScheduleRunner runner(
        s, [&](const ScheduleEntry& e) { fired << e.action; }, nullptr, clock);
    runner.start();
    fired.clear();
    clock->pass(utc("2026-03-29T00:59:59") - clock->wall);
    runner.check();
    QVERIFY(fired.isEmpty());
    QCOMPARE(runner.waitMs(), 1000);
    clock->pass(1000);
    runner.check();
    // Both at 03:00 CEST, in file order.
    QCOMPARE(fired, (QStringList{"mark", "condition:morning"}));
}

void TestSchedule::runnerWaitsForNextOrCoarseCheck() {
    Schedule empty(kBerlin);
    ScheduleRunner idle(
        empty, [](const ScheduleEntry&) {}, nullptr, std::make_shared<FakeClock>());
    idle.start();
    // With no entries the wait is -1, since no moment is ever due.
    QCOMPARE(idle.waitMs(), -1);
    auto clock = std::make_shared<FakeClock>();
    clock->wall = local("2026-12-11T06:59:58");
    ScheduleRunner runner(
        week(), [](const ScheduleEntry&) {}, nullptr, clock);
    runner.start();
    // Two seconds before Friday 07:00 the wait is the 2000 ms to it, below the coarse check.
    QCOMPARE(runner.waitMs(), 2000);
}

QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
