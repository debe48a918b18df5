// The real program's play log: whole lines after a kill at any moment, and the
// schedule's catch-up at the next start.

#include "ProgramRun.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The wall-clock time secondsFromNow ahead as HH:mm:ss, wrapping past midnight: at 23:59:59, at(2)
// is "00:00:01".
QByteArray at(int secondsFromNow) {
    return QTime::currentTime().addSecs(secondsFromNow).toString("HH:mm:ss").toLatin1();
}

// Every line of the file, each a JSON object; an empty list when a line is
// cut or not JSON.
QList<QJsonObject> wholeLines(const QString& path, bool* whole) {
    QList<QJsonObject> lines;
    *whole = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    // A file not ending in a newline has its last line cut.
    if (!all.endsWith('\n'))
        return lines;
    for (const QByteArray& line : all.split('\n')) {
        // Splitting "a\nb\n" on newlines leaves an empty last piece, skipped here.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {};
        lines << doc.object();
    }
    *whole = true;
    return lines;
}

int count(const QList<QJsonObject>& lines, const char* event) {
    int n = 0;
    for (const QJsonObject& o : lines)
        n += o["event"].toString() == QLatin1String(event);
    return n;
}

}  // namespace

class TestPlayLogProgram : public QObject {
    Q_OBJECT
private slots:
    void killedMidRunLeavesWholeLines();
};

void TestPlayLogProgram::killedMidRunLeavesWholeLines() {
    ProgramRun run;
    // A condition every second for a while, the two taking turns.
    QByteArray schedule;
    // Entries 2 to 39 s ahead, 38 in all: odd seconds night, even ones day.
    for (int s = 2; s < 40; ++s)
        schedule +=
            "<entry at='" + at(s) + "' action='condition:" + (s % 2 ? "night" : "day") + "'/>\n";
    QVERIFY(run.write("guidef.xml",
                      "<gui><window defaultcondition='day'>"
                      "<elem type='textbox' x='0' y='0' w='100' h='50'/>"
                      "</window><conditions>"
                      "<entry name='day' x='0' y='0' w='200' h='100'/>"
                      "<entry name='night' x='10' y='10' w='200' h='100'/>"
                      "</conditions><schedule>\n" +
                          schedule + "</schedule></gui>"));
    QVERIFY(run.write("settings.xml",
                      "<settings><entry name='url' value=''/>"
                      "<entry name='refreshtime' value='0'/>"
                      "<entry name='playlog' value='play.log'/></settings>"));
    const QString log = run.filePath("play.log");
    QVERIFY(run.start());
    bool whole = false;
    // At least five condition lines means the kill lands while the schedule is still firing.
    QTRY_VERIFY_WITH_TIMEOUT(count(wholeLines(log, &whole), "condition") >= 5, 30000);
    // SIGKILL cannot be caught, so the program gets no chance to finish a write and a cut line
    // would show in the file.
    QVERIFY(run.signal(SIGKILL));
    QVERIFY(run.waitForExit());
    const auto killed = wholeLines(log, &whole);
    QVERIFY2(whole, qPrintable(QString::fromUtf8(run.err)));
    // Index 0 is the start, index 1 the default condition applied by start, and every other
    // condition line comes from the schedule.
    QCOMPARE(killed.first()["event"].toString(), QStringLiteral("start"));
    QCOMPARE(count(killed, "stop"), 0);
    for (const QJsonObject& o : killed) {
        if (o["event"].toString() == QLatin1String("condition") && o != killed[1])
            QCOMPARE(o["by"].toString(), QStringLiteral("schedule"));
    }
    QCOMPARE(killed[1]["by"].toString(), QStringLiteral("start"));

    // Started again: the default condition, then the one the schedule has in
    // force now; SIGTERM ends with the stop line.
    QVERIFY(run.start());
    // Waits for the second start line and for the condition lines to reach the first run's whole
    // line count, start line included.
    QTRY_VERIFY_WITH_TIMEOUT(count(wholeLines(log, &whole), "start") == 2 &&
                                 count(wholeLines(log, &whole), "condition") >= killed.size(),
                             30000);
    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    // SIGTERM ends cleanly: status 0 and a stop line last.
    QCOMPARE(run.exitCode(), 0);
    const auto lines = wholeLines(log, &whole);
    QVERIFY(whole);
    // The lines the second run appended after the first run's.
    const auto second = lines.mid(killed.size());
    QCOMPARE(second[0]["event"].toString(), QStringLiteral("start"));
    QCOMPARE(second[1]["by"].toString(), QStringLiteral("start"));
    // Index 2 is the catch-up: the entry the schedule has in force at the restart.
    QCOMPARE(second[2]["event"].toString(), QStringLiteral("condition"));
    QCOMPARE(second[2]["by"].toString(), QStringLiteral("schedule"));
    QCOMPARE(lines.last()["event"].toString(), QStringLiteral("stop"));
}

QTEST_GUILESS_MAIN(TestPlayLogProgram)
#include "tst_playlogprogram.moc"
