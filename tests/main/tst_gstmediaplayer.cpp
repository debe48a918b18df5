// The media player on GStreamer directly, under an X server: the playlist's
// continuous play, loop and prerolled titles, files that cannot be played, the
// end reports, and what the X server shows: the video's pictures inside the
// player's place and nothing outside it, drawn either way the program may
// choose.

#include "ScreenFixture.h"

#include "GstMediaPlayer.h"
#include "MediaPlayerChoice.h"
#include "MediaSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kTimeout = 15000;

// OVERLAY_VIDEO for as long as it lives.
class VideoChoice {
public:
    explicit VideoChoice(const QByteArray& value) : m_old(qgetenv("OVERLAY_VIDEO")) {
        if (value.isEmpty())
            qunsetenv("OVERLAY_VIDEO");
        else
            qputenv("OVERLAY_VIDEO", value);
    }
    ~VideoChoice() {
        if (m_old.isEmpty())
            qunsetenv("OVERLAY_VIDEO");
        else
            qputenv("OVERLAY_VIDEO", m_old);
    }

private:
    QByteArray m_old;
};

// A loaded main window with the GStreamer player, number prefixes on,
// recording the titles that played to their end, in the order they ended.
class PlayerFixture {
public:
    explicit PlayerFixture(const QByteArray& guidef = kPlayerScreen)
        : choice("gstreamer"), screen(guidef) {
        screen.cwd.picture("images/b.png", QSize(16, 16), Qt::blue);
        QString error;
        loaded = screen.load(&error);
        if (!loaded)
            qWarning("%s", qPrintable(error));
        gNumPrefixes = true;
        player = qobject_cast<GstMediaPlayer*>(screen->WMP);
        if (player) {
            // The window has handled the end (and opened the next title)
            // before this sees it: the title that ended is the one before.
            QObject::connect(player, &MediaPlayer::EndOfStream, player, [this](int result) {
                if (result == MediaPlayer::Played)
                    played << opened;
                opened = player->currentFile();
            });
        }
    }
    QListWidget* list() const { return screen->Playlist; }
    void play() {
        ExecuteAction("play");
        opened = player->currentFile();
    }

    QString tone(const QString& name, int ms, double frequency = 440) {
        const QString path = screen.cwd.filePath(name);
        WriteFile(path, ToneWav(ms, frequency));
        return path;
    }
    // A file of the given kind: "good", "garbage" (not media at all), "missing",
    // "folder", "fifo" (a named pipe nobody writes to) or "socket".
    QString file(const QString& kind, int n) {
        const QString name = QStringLiteral("%1-%2.wav").arg(kind).arg(n);
        if (kind == QLatin1String("good"))
            return tone(name, 200, 300 + 50 * n);
        const QString path = screen.cwd.filePath(name);
        if (kind == QLatin1String("garbage"))
            WriteFile(path, "this is not a sound file, only some text in its place\n");
        else if (kind == QLatin1String("folder"))
            QDir().mkpath(path);
        else if (kind == QLatin1String("fifo"))
            ::mkfifo(QFile::encodeName(path).constData(), 0600);
        else if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray relative = QFile::encodeName(name);
            std::memcpy(address.sun_path, relative.constData(), size_t(relative.size()));
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ::close(fd);
        }
        return path;
    }
    void drop(const QStringList& files) { screen->Playlist_OLEDragDrop(files); }

    // The position of the entry with the play marker, or -1.
    int marked() const {
        int found = -1;
        for (int i = 0; i < list()->count(); ++i) {
            if (list()->item(i)->text().startsWith("[[ ")) {
                if (found >= 0)
                    return -2;
                found = i;
            }
        }
        return found;
    }

    VideoChoice choice;
    ScreenFixture screen;
    bool loaded = false;
    GstMediaPlayer* player = nullptr;
    QString opened;
    QStringList played;
};

// Near enough, after JPEG and the conversion from YUV.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 64 && std::abs(a.green() - b.green()) < 64 &&
           std::abs(a.blue() - b.blue()) < 64;
}

}  // namespace

class TestGstMediaPlayer : public QObject {
    Q_OBJECT
private slots:
    void chosenByTheMachineOrTheOverride_data();
    void chosenByTheMachineOrTheOverride();
    void loopPlaysPrerolledTitlesInOrder();
    void unplayableFileIsPassedOver_data();
    void unplayableFileIsPassedOver();
    void titleCutShortOrStoppedReportsNothing();
    void videoShowsInsideItsPlaceOnly_data();
    void videoShowsInsideItsPlaceOnly();
};

void TestGstMediaPlayer::chosenByTheMachineOrTheOverride_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("output");
    QTest::newRow("qt") << "qt" << true << int(VideoOutput::Qt);
    QTest::newRow("gstreamer") << "gstreamer" << true << int(VideoOutput::GStreamer);
    QTest::newRow("any case, blanks") << " GStreamer " << true << int(VideoOutput::GStreamer);
    QTest::newRow("unknown") << "opengl" << false << -1;
    QTest::newRow("empty") << "" << false << -1;
}

void TestGstMediaPlayer::chosenByTheMachineOrTheOverride() {
    QFETCH(QString, text);
    QFETCH(bool, known);
    QFETCH(int, output);
    VideoOutput parsed = VideoOutput::Qt;
    QCOMPARE(ParseVideoOutput(text, &parsed), known);
    if (known) {
        QCOMPARE(int(parsed), output);
        VideoChoice choice(text.toLatin1());
        QCOMPARE(int(ChooseVideoOutput()), output);
    }
}

void TestGstMediaPlayer::loopPlaysPrerolledTitlesInOrder() {
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QStringList files = {f.tone("a.wav", 500, 440), f.tone("b.wav", 500, 550),
                               f.tone("c.wav", 500, 660)};
    f.drop(files);
    ExecuteAction("loop");
    f.list()->setCurrentRow(0);
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    f.play();
    QCOMPARE(f.marked(), 0);
    // While a title plays, the next one is made ready.
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[1], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 1);
    QCOMPARE(f.player->currentFile(), files[1]);
    QVERIFY(f.player->isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[2], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 2);
    // Round the loop: the first again.
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[0], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 0);
    QCOMPARE(f.list()->item(0)->text(), "[[ 1 " + files[0] + " ]]");
    // The entry that would follow goes: the one after it is made ready.
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[1], kTimeout);
    f.list()->setCurrentRow(1);
    ExecuteAction("del");
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[2], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 1);
    // Continuous play off: nothing is held ready, the title plays to its end
    // and nothing follows.
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cuedFile(), QString());
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), -1);
    QVERIFY(!f.player->isPlaying());
    QCOMPARE(f.played, QStringList({files[0], files[1], files[2], files[0], files[2]}));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), 5);
}

void TestGstMediaPlayer::unplayableFileIsPassedOver_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("not a sound file") << QStringList({"good", "garbage", "good"});
    QTest::newRow("no such file") << QStringList({"good", "missing", "good"});
    QTest::newRow("a folder") << QStringList({"good", "folder", "good"});
    QTest::newRow("a FIFO and a socket, first") << QStringList({"fifo", "good", "socket", "good"});
    QTest::newRow("two in a row, last")
        << QStringList({"good", "garbage", "missing", "good", "garbage"});
}

void TestGstMediaPlayer::unplayableFileIsPassedOver() {
    QFETCH(QStringList, kinds);
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    QStringList files;
    QStringList good;
    for (int i = 0; i < kinds.size(); ++i) {
        files << f.file(kinds[i], i);
        if (kinds[i] == QLatin1String("good"))
            good << files.last();
    }
    f.drop(files);
    f.list()->setCurrentRow(0);
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    f.play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), kinds.size(), kTimeout);
    // Every good title played to its end, in order; each title ended once.
    QCOMPARE(f.played, good);
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.player->currentFile(), files.last());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), kinds.size());
    int failed = 0;
    for (const QList<QVariant>& end : std::as_const(ends))
        failed += end.value(0).toInt() == MediaPlayer::Failed;
    QCOMPARE(failed, kinds.size() - good.size());
}

void TestGstMediaPlayer::titleCutShortOrStoppedReportsNothing() {
    TempCwd cwd;
    QWidget host;
    host.resize(320, 240);
    host.show();
    GstMediaPlayer player(&host);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    const QString longTone = cwd.filePath("long.wav");
    const QString shortTone = cwd.filePath("short.wav");
    QVERIFY(WriteFile(longTone, ToneWav(3000)));
    QVERIFY(WriteFile(shortTone, ToneWav(200)));

    // Opening again while a title plays: only the last one reports its end.
    player.Open(longTone);
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kTimeout);
    player.Open(longTone);
    player.Open(shortTone);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().toInt(), int(MediaPlayer::Played));
    QCOMPARE(player.currentFile(), shortTone);

    // Stop ends a title at once, without a report.
    ends.clear();
    player.Open(longTone);
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), kTimeout);
    player.Stop();
    QVERIFY(!player.isPlaying());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), 0);
    // A relative name with the separator of the definition files.
    QVERIFY(QDir().mkpath(cwd.filePath("sub")));
    QVERIFY(WriteFile(cwd.filePath("sub/short.wav"), ToneWav(200)));
    player.Open("sub\\short.wav");
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().toInt(), int(MediaPlayer::Played));
}

void TestGstMediaPlayer::videoShowsInsideItsPlaceOnly_data() {
    // OVERLAY_VIDEO: empty for the machine's own choice (without a GPU,
    // GStreamer's sink), and GStreamer's sink forced.
    QTest::addColumn<QByteArray>("choice");
    QTest::newRow("chosen by the machine") << QByteArray();
    QTest::newRow("GStreamer's sink forced") << QByteArray("gstreamer");
}

void TestGstMediaPlayer::videoShowsInsideItsPlaceOnly() {
    QFETCH(QByteArray, choice);
    VideoChoice chosen(choice);
    // The player's place away from everything else, on the window's black.
    ScreenFixture screen(
        "<gui><window defaultcondition='a'>"
        "<toolbar x='0' y='0' w='200'>"
        "<togglebutton action='play' image='b.png'/>"
        "</toolbar>"
        "<elem type='playlist' x='0' y='250' w='200' h='100'/>"
        "<elem type='wmp' x='300' y='60' w='200' h='150'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='640' h='360'/>"
        "</conditions></gui>");
    screen.cwd.picture("images/b.png", QSize(16, 16), Qt::blue);
    QVERIFY(screen.load());
    FMain* window = screen.window.get();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (choice == "gstreamer")
        QVERIFY(qobject_cast<GstMediaPlayer*>(screen->WMP));
    else
        QCOMPARE(qobject_cast<GstMediaPlayer*>(screen->WMP) != nullptr,
                 ChooseVideoOutput() == VideoOutput::GStreamer);

    // Two titles: one whose pictures go from red to green, then a blue one.
    QList<QColor> colours(15, QColor(Qt::red));
    colours += QList<QColor>(15, QColor(Qt::green));
    const QString first = screen.cwd.filePath("first.avi");
    const QString second = screen.cwd.filePath("second.avi");
    QVERIFY(WriteFile(first, MotionJpegAvi(colours, 10)));
    QVERIFY(WriteFile(second, MotionJpegAvi(20, 10, Qt::blue)));
    screen->Playlist_OLEDragDrop({first, second});
    screen->Playlist->setCurrentRow(0);

    const QRect place(300, 60, 200, 150);
    QCOMPARE(screen->WMP->widget()->geometry(), place);
    // Around the place, as far as 20 pixels out.
    const QRect around = place.adjusted(-20, -20, 20, 20);
    auto outside = [&] {
        QImage image = ScreenPixels(window, around);
        // The place itself does not count.
        for (int y = 20; y < 20 + place.height(); ++y)
            for (int x = 20; x < 20 + place.width(); ++x)
                image.setPixel(x, y, 0);
        return image;
    };
    const QImage before = outside();

    QSignalSpy ends(screen->WMP, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    // Every picture colour shows in the place, in the middle and near its
    // corners, and nothing changes around it meanwhile.
    const QList<QColor> expected = {Qt::red, Qt::green, Qt::blue};
    QList<QColor> seen;
    bool outsideChanged = false;
    const QList<QPoint> probes = {place.center(), place.topLeft() + QPoint(3, 3),
                                  place.bottomRight() - QPoint(3, 3)};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kTimeout && (seen.size() < expected.size() || ends.count() < 2)) {
        QTest::qWait(20);
        const QImage inside = ScreenPixels(window, place);
        const QColor colour = inside.pixelColor(inside.rect().center());
        bool whole = true;
        for (const QPoint& probe : probes)
            whole = whole && near(inside.pixelColor(probe - place.topLeft()), colour);
        for (const QColor& c : expected) {
            if (whole && near(colour, c) && (seen.isEmpty() || seen.last() != c))
                seen << c;
        }
        if (outside() != before)
            outsideChanged = true;
    }
    QCOMPARE(seen, expected);
    QVERIFY(!outsideChanged);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, kTimeout);
    for (const QList<QVariant>& end : std::as_const(ends))
        QCOMPARE(end.value(0).toInt(), int(MediaPlayer::Played));
}

int main(int argc, char* argv[]) {
    PrepareQuietAudio();
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestGstMediaPlayer tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_gstmediaplayer.moc"
