// The play log's title lines after real playback: titles played to their end,
// one the player cannot play, one skipped for another, one stopped.

#include "CDisplay.h"
#include "MediaPlayer.h"
#include "MediaSupport.h"
#include "ScreenFixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTest>

namespace {

constexpr int kTimeout = 20000;

// Splits the log into lines and parses each non-empty line as one JSON object, returning the title
// events in file order. When all is given, every parsed line's object is appended to it too. An
// unreadable file gives an empty list.
QList<QJsonObject> titleLines(const QString& path, QList<QJsonObject>* all = nullptr) {
    QList<QJsonObject> titles;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return titles;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (all)
            *all << o;
        if (o["event"].toString() == QLatin1String("title"))
            titles << o;
    }
    return titles;
}

// Returns the index of the first playlist entry whose text is wrapped in "[[ " and " ]]", the
// entry the test treats as playing, or -1 if none is.
int marked(QListWidget* list) {
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        if (text.startsWith("[[ ") && text.endsWith(" ]]"))
            return i;
    }
    return -1;
}

}  // namespace

class TestPlayLogPlayback : public QObject {
    Q_OBJECT
private slots:
    void titlesAsTheyEnded();
};

void TestPlayLogPlayback::titlesAsTheyEnded() {
    ScreenFixture screen(kPlayerScreen);
    screen.cwd.picture("images/b.png", QSize(16, 16), Qt::blue);
    GetSetting("playlog", QStringLiteral("play.log"));
    QVERIFY(screen.load());
    gNumPrefixes = true;
    const QString log = screen.cwd.filePath("play.log");
    // Writes a tone of the given length in milliseconds into the working directory and returns its
    // path.
    auto tone = [&](const char* name, int ms) {
        const QString path = screen.cwd.filePath(QString::fromLatin1(name));
        WriteFile(path, ToneWav(ms));
        return path;
    };
    const QString a = tone("a.wav", 300);
    const QString bad = screen.cwd.filePath("bad.wav");
    WriteFile(bad, "this is not a sound file\n");
    const QString b = tone("b.wav", 300);
    const QString c = tone("c.wav", 20000);
    // The order here fixes the expected log order below: index 3 is the 20-second tone that the
    // manual start will interrupt.
    screen->Playlist_OLEDragDrop({a, bad, b, c});

    const QDateTime before = QDateTime::currentDateTime();
    ExecuteAction("play");
    // Row 3 being marked means a, bad and b are done. The next wait then checks that their three
    // title lines (ended, failed, ended) are written.
    QTRY_COMPARE_WITH_TIMEOUT(marked(screen->Playlist), 3, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(titleLines(log).size(), 3, kTimeout);
    // Another entry started by hand: the long one is skipped.
    screen->Playlist->setCurrentRow(0);
    // Starting row 0 while c is still playing should log c as skipped and play a again. The Stop
    // call then logs that second a as stopped.
    screen->Playlist_DblClick();
    QCOMPARE(marked(screen->Playlist), 0);
    CDisplay::Current()->Stop();
    screen.window.reset();

    QList<QJsonObject> all;
    // The log is read only after the window has been destroyed.
    const auto titles = titleLines(log, &all);
    QCOMPARE(titles.size(), 5);
    const QStringList files = {a, bad, b, c, a};
    const QStringList results = {"ended", "failed", "ended", "skipped", "stopped"};
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(titles[i]["file"].toString(), files[i]);
        QCOMPARE(titles[i]["result"].toString(), results[i]);
        const QDateTime started =
            QDateTime::fromString(titles[i]["started"].toString(), Qt::ISODateWithMs);
        const QDateTime ended =
            QDateTime::fromString(titles[i]["time"].toString(), Qt::ISODateWithMs);
        QVERIFY(started.isValid() && ended.isValid());
        QVERIFY(started.msecsTo(ended) >= 0);
        // Allows one millisecond of slack, so a start logged 1 ms before the test's own timestamp
        // still passes.
        QVERIFY(before.msecsTo(started) >= -1);
        QVERIFY(titles[i]["seconds"].isDouble());
        QVERIFY(titles[i]["seconds"].toDouble() >= 0);
    }
    // Titles played to their end lasted their length.
    QVERIFY(titles[0]["seconds"].toDouble() >= 0.25);
    QVERIFY(titles[2]["seconds"].toDouble() >= 0.25);
    // The final line of the log, of any event type, must be the stop event that follows the last
    // title.
    QCOMPARE(all.last()["event"].toString(), QStringLiteral("stop"));
}

int main(int argc, char* argv[]) {
    PrepareQuietAudio();
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlayLogPlayback tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_playlogplayback.moc"
