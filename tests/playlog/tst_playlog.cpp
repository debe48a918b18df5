// The play log's file: whole JSON lines, rotation, and a log that cannot be
// written (a directory gone, a full disk) that says so once and resumes.

#include "PlayLog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

QList<QJsonObject> readLines(const QString& path) {
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    if (!all.isEmpty() && !all.endsWith('\n'))
        return {};  // a cut line
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {};
        lines << doc.object();
    }
    return lines;
}

}  // namespace

class TestPlayLog : public QObject {
    Q_OBJECT
private slots:
    void linesAreJson();
    void timeHasOffsetAndMilliseconds();
    void emptyPathWritesNothing();
    void rotates();
    void directoryGoneAndBack();
    void fullDiskReportedOnceAMinute();
};

void TestPlayLog::linesAreJson() {
    TempCwd cwd;
    PlayLog log(cwd.filePath("play.log"), 1 << 20);
    log.write("start", PlayLog::member("version", "1.2.3"));
    log.write("title", PlayLog::member("file", "media\\a \"b\"\n.wav") +
                           QStringLiteral(",\"seconds\":1.50"));
    log.write("stop");
    const auto lines = readLines(cwd.filePath("play.log"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0]["event"].toString(), QStringLiteral("start"));
    QCOMPARE(lines[0]["version"].toString(), QStringLiteral("1.2.3"));
    QCOMPARE(lines[1]["file"].toString(), QStringLiteral("media\\a \"b\"\n.wav"));
    QCOMPARE(lines[1]["seconds"].toDouble(), 1.5);
    QCOMPARE(lines[2]["event"].toString(), QStringLiteral("stop"));
    for (const auto& line : lines)
        QVERIFY(line.contains("time"));
}

void TestPlayLog::timeHasOffsetAndMilliseconds() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = PlayLog::timeText(now);
    static const QRegularExpression iso(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}$"));
    QVERIFY2(iso.match(text).hasMatch(), qPrintable(text));
    // The same instant, to the millisecond.
    QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(),
             now.toMSecsSinceEpoch());
}

void TestPlayLog::emptyPathWritesNothing() {
    TempCwd cwd;
    PlayLog log(QString(), 1 << 20);
    QVERIFY(!log.enabled());
    log.write("start");
    QCOMPARE(QDir(cwd.path()).entryList(QDir::Files).size(), 0);
}

void TestPlayLog::rotates() {
    TempCwd cwd;
    const QString path = cwd.filePath("play.log");
    PlayLog log(path, 1000);
    int written = 0;
    while (!QFile::exists(path + ".1")) {
        log.write("page", PlayLog::member("url", QString::number(written++)));
        QVERIFY(written < 100);
    }
    const auto old = readLines(path + ".1");
    const auto fresh = readLines(path);
    QVERIFY(!old.isEmpty());
    QCOMPARE(fresh.size(), 1);
    QVERIFY(QFileInfo(path + ".1").size() <= 1000);
    QCOMPARE(old.size() + fresh.size(), written);
    QCOMPARE(fresh[0]["url"].toString(), QString::number(written - 1));
    // An older NAME.1 is replaced.
    while (QFileInfo(path).size() + 80 < 1000)
        log.write("page", PlayLog::member("url", QString::number(written++)));
    for (int i = 0; i < 3; ++i)
        log.write("page", PlayLog::member("url", QString::number(written++)));
    QVERIFY(readLines(path + ".1").first()["url"].toString().toInt() >
            old.last()["url"].toString().toInt());
}

void TestPlayLog::directoryGoneAndBack() {
    TempCwd cwd;
    QDir().mkpath(cwd.filePath("logs"));
    const QString path = cwd.filePath("logs/play.log");
    PlayLog log(path, 1 << 20);
    QStringList reports;
    qint64 steady = 0;
    log.setReporter([&](const QString& line) { reports << line; });
    log.setSteadyClock([&] { return steady; });
    log.write("start");
    QVERIFY(QDir(cwd.filePath("logs")).removeRecursively());
    log.write("condition", PlayLog::member("name", "lost"));
    log.write("condition", PlayLog::member("name", "lost too"));
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports[0].contains(path), qPrintable(reports[0]));
    QVERIFY(!QFile::exists(path));
    QDir().mkpath(cwd.filePath("logs"));
    steady += PlayLog::kReportIntervalMs;
    log.write("condition", PlayLog::member("name", "back"));
    const auto lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0]["name"].toString(), QStringLiteral("back"));
    QCOMPARE(reports.size(), 2);
    QVERIFY(reports[1].contains("2 lines lost"));
}

void TestPlayLog::fullDiskReportedOnceAMinute() {
    TempCwd cwd;
    const QString path = cwd.filePath("play.log");
    QVERIFY(QFile::link("/dev/full", path));
    PlayLog log(path, 1 << 20);
    QStringList reports;
    qint64 steady = 0;
    log.setReporter([&](const QString& line) { reports << line; });
    log.setSteadyClock([&] { return steady; });
    for (int i = 0; i < 10; ++i) {
        log.write("page", PlayLog::member("url", "x"));
        steady += 5000;
    }
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports[0].contains(QString::fromLocal8Bit(strerror(ENOSPC))));
    steady += PlayLog::kReportIntervalMs;
    log.write("page", PlayLog::member("url", "x"));
    QCOMPARE(reports.size(), 2);
    // The disk has room again: writing resumes.
    QVERIFY(QFile::remove(path));
    log.write("stop");
    const auto lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0]["event"].toString(), QStringLiteral("stop"));
}

QTEST_GUILESS_MAIN(TestPlayLog)
#include "tst_playlog.moc"
