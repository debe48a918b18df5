// The schedule on a loaded window: the catch-up after the start actions, an
// entry that fires at its time, the next entry in the status, and who applied
// each condition as the play log records it.

#include "CDisplay.h"
#include "Commands.h"
#include "IrcLink.h"
#include "Registries.h"
#include "ScheduleRunner.h"
#include "ScreenEvents.h"
#include "ScreenFixture.h"
#include "Toolbars.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Shifts the current wall-clock time and formats it as HH:mm:ss; QTime wraps past midnight, so at
// 01:00:00 a call with -3 * 3600 gives 22:00:00, a time that falls on the previous day.
QByteArray at(qint64 secondsFromNow) {
    return QTime::currentTime().addSecs(int(secondsFromNow)).toString("HH:mm:ss").toLatin1();
}

// The schedule text goes verbatim between the schedule tags, so callers pass entry elements; the
// two group buttons switch the 640x480 day and 320x240 night conditions, and the third button only
// opens an address.
QByteArray screen(const QByteArray& schedule) {
    return "<gui>\n<window defaultcondition='day'>\n"
           "<toolbar x='0' y='0' w='200'>\n"
           "<groupbutton action='condition:day' image='p.png' pressed='1'/>\n"
           "<groupbutton action='condition:night' image='p.png' key='F3'/>\n"
           "<button action='url:http://Example.org/Button.HTML' image='p.png'/>\n"
           "</toolbar>\n"
           "<elem type='textbox' x='0' y='30' w='300' h='100'/>\n"
           "</window>\n<conditions>\n"
           "<entry name='day' x='0' y='0' w='640' h='480'/>\n"
           "<entry name='night' x='0' y='0' w='320' h='240'/>\n"
           "</conditions>\n<schedule>\n" +
           schedule + "\n</schedule>\n</gui>\n";
}

// "condition NAME BY" for each condition line.
QStringList conditions(const QList<QJsonObject>& lines) {
    QStringList out;
    for (const QJsonObject& o : lines) {
        if (o["event"].toString() == QLatin1String("condition"))
            out << o["name"].toString() + u' ' + o["by"].toString();
    }
    return out;
}

// A screen loaded with a play log, whose constructor stops the whole run on a failed load.
struct Loaded {
    explicit Loaded(const QByteArray& schedule) : f(screen(schedule)) {
        // The toolbar buttons all refer to this picture, so it must exist before the load.
        f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
        // The setting and its folder are set before load, because the start lines are written
        // while loading.
        GetSetting("playlog", QStringLiteral("logs/play.log"));
        QDir().mkpath(f.cwd.filePath("logs"));
        QString error;
        if (!f.load(&error))
            qFatal("loading failed: %s", qPrintable(error));
    }
    QString log() const { return f.cwd.filePath("logs/play.log"); }
    ScreenFixture f;
};

}  // namespace

class TestScheduledScreen : public QObject {
    Q_OBJECT
private slots:
    void catchUpAfterStartActions();
    void entryFiresWithinItsSecond();
    void daysAndDatesDecideTheNext();
    void whoAppliedEachCondition();
    void pageLinesOnChange();
    void withoutScheduleNothingRuns();
};

void TestScheduledScreen::catchUpAfterStartActions() {
    // Condition day three hours ago, night one hour ago, a mark half an hour ago and an address a
    // minute ago: only the latest past condition is replayed.
    Loaded l("<entry at='" + at(-3 * 3600) + "' action='condition:day'/>\n" + "<entry at='" +
             at(-3600) + "' action='condition:night'/>\n" + "<entry at='" + at(-1800) +
             "' action='mark'/>\n" + "<entry at='" + at(-60) +
             "' action='url:http://example.org/missed'/>");
    // The default condition and the pressed button's action ran first.
    QCOMPARE(gCurrentCondition, QStringLiteral("night"));
    // Two start lines, then the replayed condition, logged as applied by the schedule.
    QCOMPARE(conditions(JsonLines(l.log())),
             (QStringList{"day start", "day start", "night schedule"}));
    // Only conditions catch up.
    QVERIFY(!l.f->MarkingTimer->isActive());
    QVERIFY(!l.f.browser->calls.contains("navigate:http://example.org/missed"));
    // The toolbar follows the replayed condition, not the button marked pressed in the screen.
    QVERIFY(ButtonPressed(FindButton("condition:night")));
}

void TestScheduledScreen::entryFiresWithinItsSecond() {
    // The start time is taken before the times are formatted, so the due date below comes from the
    // same day.
    const QDateTime start = QDateTime::currentDateTime();
    const QByteArray when = at(2);
    const QByteArray morning = at(-60);
    // Yesterday's night would catch up but for the morning of a minute ago.
    Loaded l("<entry at='" + when + "' action='condition:night'/>\n<entry at='" + when +
             "' action='url:http://Example.org/Night.HTML'/>\n<entry at='" + morning +
             "' action='condition:day'/>");
    // If the two seconds wrapped past midnight, say start 23:59:59 and entry 00:00:01, today's
    // 00:00:01 is already past, so the due time moves to tomorrow.
    QDateTime due(start.date(), QTime::fromString(QString::fromLatin1(when), "HH:mm:ss"));
    if (due < start)
        due = due.addDays(1);
    QCOMPARE(gCurrentCondition, QStringLiteral("day"));
    const QString next = CDisplay::Current()->NextScheduled();
    // Next is shown as the entry's time and its action.
    QCOMPARE(next, QString::fromLatin1(when) + " condition:night");
    QVERIFY2(StatusLine(*CDisplay::Current()).contains(" | next " + next + " | "),
             qPrintable(StatusLine(*CDisplay::Current())));

    QDateTime applied;
    // Gives the connection a context that ends with this function, so the lambda cannot outlive
    // the captured variable.
    QObject listening;
    connect(ScreenEvents::instance(), &ScreenEvents::conditionApplied, &listening,
            [&] { applied = QDateTime::currentDateTime(); });
    QTRY_COMPARE_WITH_TIMEOUT(gCurrentCondition, QStringLiteral("night"), 6000);
    // The condition must come within the due second, from due up to due plus one second.
    QVERIFY2(applied >= due && applied < due.addSecs(1),
             qPrintable(applied.toString(Qt::ISODateWithMs) + " for " +
                        due.toString(Qt::ISODateWithMs)));
    // Then the page, in file order, its address as written.
    QTRY_VERIFY(l.f.browser->calls.contains("navigate:http://Example.org/Night.HTML"));
    // The address keeps the case it was written with.
    QCOMPARE(gUrl, QStringLiteral("http://Example.org/Night.HTML"));
    QCOMPARE(conditions(JsonLines(l.log())).last(), QStringLiteral("night schedule"));
    // Tomorrow morning's is the next; the timer waits for the coarse check,
    // not every second.
    QCOMPARE(CDisplay::Current()->NextScheduled(), QString::fromLatin1(morning) + " condition:day");
    // After the last entry of the day the timer waits at least a second rather than polling each
    // second.
    QVERIFY(l.f->Scheduler()->waitMs() >= 1000);
}

void TestScheduledScreen::daysAndDatesDecideTheNext() {
    const QDate today = QDate::currentDate();
    const QDate tomorrow = today.addDays(1);
    // Qt numbers weekdays 1 for Monday to 7 for Sunday, hence the minus one.
    auto dayName = [](QDate d) {
        static const char* const names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        return QByteArray(names[d.dayOfWeek() - 1]);
    };
    // Entry 0 falls on today's weekday but only from tomorrow, entry 1 ended yesterday, and entry
    // 2 is limited to tomorrow alone, so entry 2 comes first.
    Loaded l("<entry at='23:59:59' days='" + dayName(today) + "' from='" +
             tomorrow.toString(Qt::ISODate).toLatin1() + "' action='mark'/>\n" +
             "<entry at='00:00' until='" + today.addDays(-1).toString(Qt::ISODate).toLatin1() +
             "' action='condition:night'/>\n" + "<entry at='13:00' days='" + dayName(tomorrow) +
             "' from='" + tomorrow.toString(Qt::ISODate).toLatin1() + "' until='" +
             tomorrow.toString(Qt::ISODate).toLatin1() + "' action='condition:night'/>");
    const auto next = l.f->Scheduler()->next();
    QVERIFY(next);
    QCOMPARE(next->entry, 2);
    QCOMPARE(next->date, tomorrow);
    // The time is shown as written in the entry, here without seconds.
    QCOMPARE(CDisplay::Current()->NextScheduled(), QStringLiteral("13:00 condition:night"));
    // The first entry falls on today's weekday a week on.
    QCOMPARE(l.f->Scheduler()->schedule().nextOf(0, next->atMs)->date, today.addDays(7));
}

void TestScheduledScreen::whoAppliedEachCondition() {
    {
        // The night entry a minute ago is replayed at load, before any of the operator's changes.
        Loaded l("<entry at='" + at(-60) + "' action='condition:night'/>");
        l.f->Toolbar_ButtonClick(FindButton("condition:day"));
        l.f->Form_KeyDown(114, 0);  // F3
        // A condition command arriving over the link is logged as applied remotely.
        IrcLink link;
        RemoteCommands commands(&link);
        link.AnalyzeCommand("condition", "day", "#zun");
        // Opening an address from a button writes no condition line.
        l.f->Toolbar_ButtonClick(FindButton("url:http://Example.org/Button.HTML"));
        QCOMPARE(l.f.browser->calls.last(),
                 QStringLiteral("navigate:http://Example.org/Button.HTML"));
        // Closing the window writes the stop line before the log is read.
        l.f.window.reset();
        const auto lines = JsonLines(l.log());
        // Each source in the order it happened: start, schedule, button, key, remote.
        QCOMPARE(conditions(lines), (QStringList{"day start", "day start", "night schedule",
                                                 "day button", "night key", "day remote"}));
        QCOMPARE(lines.first()["event"].toString(), QStringLiteral("start"));
        QCOMPARE(lines.first()["version"].toString(), ProgramVersion());
        QCOMPARE(lines.last()["event"].toString(), QStringLiteral("stop"));
    }
}

void TestScheduledScreen::pageLinesOnChange() {
    Loaded l("<entry at='07:00' action='mark'/>");
    // A page line is written only when the address or the result differs from the previous line,
    // so repeats are dropped but a success after a failure is logged again.
    emit l.f.browser->loadSucceeded("http://example.org/a");
    emit l.f.browser->loadSucceeded("http://example.org/a");  // a reload: nothing new
    emit l.f.browser->loadFailed("http://example.org/a", "server down");
    emit l.f.browser->loadFailed("http://example.org/a", "server down");
    emit l.f.browser->loadSucceeded("http://example.org/a");
    emit l.f.browser->loadSucceeded("http://example.org/b");
    QStringList pages;
    for (const QJsonObject& o : JsonLines(l.log())) {
        if (o["event"].toString() == QLatin1String("page"))
            pages << o["url"].toString() + u' ' + o["result"].toString();
    }
    QCOMPARE(pages, (QStringList{"http://example.org/a loaded", "http://example.org/a failed",
                                 "http://example.org/a loaded", "http://example.org/b loaded"}));
}

void TestScheduledScreen::withoutScheduleNothingRuns() {
    // A screen without a schedule element, and no play log setting.
    ScreenFixture f("<gui><window/></gui>");
    QVERIFY(f.load());
    // No schedule runner is made at all.
    QVERIFY(!f->Scheduler());
    QCOMPARE(CDisplay::Current()->NextScheduled(), QString());
    // The status line leaves out the next field entirely.
    QVERIFY(!StatusLine(*CDisplay::Current()).contains("next"));
    // No play log unless one is set.
    QCOMPARE(QDir(f.cwd.path()).entryList(QDir::Files), QStringList{"guidef.xml"});
}

OVERLAY_TEST_MAIN(TestScheduledScreen)
#include "tst_scheduledscreen.moc"
