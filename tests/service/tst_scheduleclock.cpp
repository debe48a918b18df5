// The real program's schedule through the changes of daylight saving time in
// Berlin, on a wall clock that Debian's libfaketime sets (and, for the night
// of the overlap, runs 400 times as fast): what fired when, from the play log.

#include "ProgramRun.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

// "NAME TIME" of the conditions the schedule applied after the catch-up at
// start, TIME to the second (or the first `digits` characters; none for 0)
// with its UTC offset.
QStringList fired(const QList<QJsonObject>& lines, int digits = 19) {
    QStringList out;
    for (const QJsonObject& o : lines) {
        if (o["event"].toString() != QLatin1String("condition") ||
            o["by"].toString() != QLatin1String("schedule"))
            continue;
        const QString time = o["time"].toString();
        out << o["name"].toString() + u' ' +
                   (digits > 0 ? time.left(digits) + time.right(6) : QString());
    }
    return out.mid(1);
}

}  // namespace

class TestScheduleClock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void daylightSaving_data();
    void daylightSaving();
    void wallClockJump();
};

void TestScheduleClock::initTestCase() {
    QVERIFY2(QFileInfo::exists(kFakeTime), "Debian's faketime is not installed (scripts/setup)");
}

void TestScheduleClock::daylightSaving_data() {
    QTest::addColumn<QString>("fakeTime");
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QStringList>("expected");
    // How much of the time is compared: a second of a clock 400 times as fast
    // is 2.5 ms, less than a busy machine may take to run the timer.
    QTest::addColumn<int>("digits");
    // Clocks go forward at 02:00: 02:30 does not exist and fires at 03:00,
    // before the entry of 03:00, in file order.
    QTest::newRow("gap") << "@2026-03-29 01:59:57"
                         << QByteArray(
                                "<entry at='02:30' action='condition:night'/>"
                                "<entry at='03:00' action='condition:day'/>")
                         << QStringList{"night 2026-03-29T03:00:00+02:00",
                                        "day 2026-03-29T03:00:00+02:00"}
                         << 19;
    // Clocks go back at 03:00: 02:30 and 02:45 come twice and fire the first
    // time only; 03:15 comes once, in winter time.
    QTest::newRow("overlap") << "@2026-10-25 01:59:50 x400"
                             << QByteArray(
                                    "<entry at='02:30' action='condition:night'/>"
                                    "<entry at='02:45' action='condition:day'/>"
                                    "<entry at='03:15' action='condition:night'/>")
                             << QStringList{"night 2026-10-25T02:30+02:00",
                                            "day 2026-10-25T02:45+02:00",
                                            "night 2026-10-25T03:15+01:00"}
                             << 16;
}

void TestScheduleClock::daylightSaving() {
    QFETCH(QString, fakeTime);
    QFETCH(QByteArray, entries);
    QFETCH(QStringList, expected);
    QFETCH(int, digits);
    ProgramRun run;
    QVERIFY(run.write("guidef.xml",
                      "<gui><window defaultcondition='day'>"
                      "<elem type='textbox' x='0' y='0' w='100' h='50'/>"
                      "</window><conditions>"
                      "<entry name='day' x='0' y='0' w='200' h='100'/>"
                      "<entry name='night' x='10' y='10' w='200' h='100'/>"
                      "</conditions><schedule>" +
                          entries + "</schedule></gui>"));
    QVERIFY(run.write("settings.xml",
                      "<settings><entry name='url' value=''/>"
                      "<entry name='refreshtime' value='0'/>"
                      "<entry name='playlog' value='play.log'/></settings>"));
    QVERIFY(run.start({{"TZ", "Europe/Berlin"},
                       {"LD_PRELOAD", QString::fromLatin1(kFakeTime)},
                       {"FAKETIME", fakeTime}}));
    const QString log = run.filePath("play.log");
    QTRY_VERIFY_WITH_TIMEOUT(fired(JsonLines(log), digits).size() >= expected.size(), 60000);
    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QCOMPARE(fired(JsonLines(log), digits), expected);
}

// The wall clock jumps three hours ahead (the steady clock does not): of the
// entries passed over the page fires once and of the conditions only the
// latest, noticed by the check for jumps within a minute.
void TestScheduleClock::wallClockJump() {
    ProgramRun run;
    const QDateTime now = QDateTime::currentDateTime();
    auto at = [&](int seconds) { return now.addSecs(seconds).toString("HH:mm:ss").toLatin1(); };
    QVERIFY(run.write("guidef.xml",
                      "<gui><window defaultcondition='day'>"
                      "<elem type='textbox' x='0' y='0' w='100' h='50'/>"
                      "</window><conditions>"
                      "<entry name='day' x='0' y='0' w='200' h='100'/>"
                      "<entry name='night' x='10' y='10' w='200' h='100'/>"
                      "</conditions><schedule>"
                      "<entry at='" +
                          at(-600) +
                          "' action='condition:night'/>"
                          "<entry at='" +
                          at(5400) +
                          "' action='condition:night'/>"
                          "<entry at='" +
                          at(6000) +
                          "' action='url:jumped.html'/>"
                          "<entry at='" +
                          at(6600) +
                          "' action='condition:day'/>"
                          "</schedule></gui>"));
    QVERIFY(run.write("jumped.html", "<html><body>jumped</body></html>"));
    QVERIFY(run.write("settings.xml",
                      "<settings><entry name='url' value=''/>"
                      "<entry name='refreshtime' value='0'/>"
                      "<entry name='playlog' value='play.log'/></settings>"));
    QVERIFY(run.write("offset", "+0\n"));
    QVERIFY(run.start({{"LD_PRELOAD", QString::fromLatin1(kFakeTime)},
                       {"FAKETIME_TIMESTAMP_FILE", run.filePath("offset")},
                       {"FAKETIME_NO_CACHE", "1"},
                       {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}}));
    const QString log = run.filePath("play.log");
    // The catch-up: the night of ten minutes ago.
    QTRY_VERIFY_WITH_TIMEOUT(JsonLines(log).size() >= 3, 30000);
    const auto started = JsonLines(log);
    QCOMPARE(started[2]["name"].toString(), QStringLiteral("night"));
    QCOMPARE(started[2]["by"].toString(), QStringLiteral("schedule"));
    QVERIFY(run.write("offset", "+10800\n"));
    auto page = [&] {
        for (const QJsonObject& o : JsonLines(log)) {
            if (o["event"].toString() == QLatin1String("page") &&
                o["url"].toString().endsWith(QLatin1String("/jumped.html")))
                return o["result"].toString();
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(fired(JsonLines(log), 0).size() >= 1 && !page().isEmpty(), 90000);
    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QCOMPARE(fired(JsonLines(log), 0), QStringList{"day "});
    QCOMPARE(page(), QStringLiteral("loaded"));
    const auto lines = JsonLines(log);
    for (const QJsonObject& o : lines) {
        if (o["name"].toString() == QLatin1String("day") &&
            o["by"].toString() == QLatin1String("schedule")) {
            const QDateTime when = QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs);
            QVERIFY(now.secsTo(when) >= 3 * 3600);
        }
    }
}

QTEST_GUILESS_MAIN(TestScheduleClock)
#include "tst_scheduleclock.moc"
