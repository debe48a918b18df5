// The playlist with the real media player (Qt Multimedia on GStreamer) under an
// X server, on short WAV files the tests write: continuous play, loop, a title
// started by hand, files that cannot be played, and the player's end reports.

#include "ScreenFixture.h"

#include "MediaSupport.h"
#include "QtMediaPlayer.h"
#include "Toolbars.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTemporaryFile>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kTimeout = 15000;

// Opens the FIFOs for writing, and closes them again, as long as the test has
// not ended it after a while: a reader blocked in opening one (the
// user-interface thread, inside the media framework, which may open it more
// than once) is let go, so that the test fails instead of hanging. Whether it
// had to is recorded.
class FifoRelease {
public:
    explicit FifoRelease(QStringList fifos) : m_fifos(std::move(fifos)) {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            auto wait = std::chrono::milliseconds(10000);
            while (!m_done.wait_for(lock, wait, [this] { return m_ended; })) {
                for (const QString& fifo : std::as_const(m_fifos)) {
                    // Succeeds only while some reader has the FIFO open or
                    // waits in opening it.
                    const int fd =
                        ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        m_released = true;
                        ::close(fd);
                    }
                }
                wait = std::chrono::milliseconds(100);
            }
        });
    }
    ~FifoRelease() { end(); }
    // Ends the wait; true when a reader had been let go.
    bool end() {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    QStringList m_fifos;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    bool m_released = false;
};

// Catches what the process writes to standard error until end().
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { end(); }
    QString end() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = QString::fromLocal8Bit(m_file.readAll());
            // Still shown in the test's log.
            std::fputs(qPrintable(m_text), stderr);
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

// A loaded main window with the real player, number prefixes on, recording the
// titles that play to their end.
class PlayerFixture {
public:
    PlayerFixture() : screen(kPlayerScreen) {
        screen.cwd.picture("images/b.png", QSize(16, 16), Qt::blue);
        QString error;
        loaded = screen.load(&error);
        if (!loaded)
            qWarning("%s", qPrintable(error));
        gNumPrefixes = true;
        player = qobject_cast<QtMediaPlayer*>(screen->WMP);
        if (player) {
            QObject::connect(player, &QtMediaPlayer::mediaStatusChanged, player,
                             [this](QMediaPlayer::MediaStatus status) {
                                 if (status == QMediaPlayer::EndOfMedia)
                                     played << player->currentFile();
                             });
        }
    }
    QListWidget* list() const { return screen->Playlist; }

    // A tone file in the test's directory.
    QString tone(const QString& name, int ms, double frequency = 440) {
        const QString path = screen.cwd.filePath(name);
        WriteFile(path, ToneWav(ms, frequency));
        return path;
    }
    // A file of the given kind: "good", "garbage" (not media at all), "missing"
    // (no such file), "folder", "fifo" (a named pipe nobody writes to), "fifo
    // link" (a symbolic link to one) or "socket" (a Unix socket's file).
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
        else if (kind == QLatin1String("fifo link")) {
            const QString target = path + QStringLiteral(".fifo");
            ::mkfifo(QFile::encodeName(target).constData(), 0600);
            QFile::link(target, path);
        } else if (kind == QLatin1String("socket")) {
            // Bound by its name relative to the current directory, which is
            // short enough for a socket address.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray relative = QFile::encodeName(name);
            std::memcpy(address.sun_path, relative.constData(), relative.size());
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
                    return -2;  // more than one
                found = i;
            }
        }
        return found;
    }
    bool pressed(const QString& action) const { return ButtonPressed(FindButton(action)); }

    ScreenFixture screen;
    bool loaded = false;
    QtMediaPlayer* player = nullptr;
    QStringList played;
};

}  // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT
private slots:
    void continuousPlayRunsThroughTheList();
    void loopStartsTheFirstAgain();
    void loopOfOneEntryPlaysItAgain();
    void doubleClickedEntryPlaysAlone();
    void unplayableFileIsPassedOver_data();
    void unplayableFileIsPassedOver();
    void titlesFollowPrerolled();
    void failedPrerollIsPassedOver();
    void videoTitlesTakeThePlayersPlace();
    void firstVideoTitlePlays_data();
    void firstVideoTitlePlays();
    void everyEntryFailingStopsContinuousPlay();
    void specialFilesNeverBlock_data();
    void specialFilesNeverBlock();
    void failedTitleIsReportedOnce();
    void failureIsNotCarriedToTheNextTitle();
    void titleCutShortOrStoppedReportsNothing();
    void videoShowsInThePlayersPlace();
};

void TestMediaPlayer::continuousPlayRunsThroughTheList() {
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QStringList files = {f.tone("a.wav", 250, 440), f.tone("b.wav", 250, 550),
                               f.tone("c.wav", 250, 660)};
    f.drop(files);
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    QCOMPARE(f.marked(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 3, kTimeout);
    QCOMPARE(f.played, files);
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.list()->item(2)->text(), "3 " + files[2]);
    // Continuous play stays on with nothing playing.
    QVERIFY(gPlaying);
    QVERIFY(f.pressed("play"));
    QCOMPARE(f.player->currentFile(), files[2]);
    QCOMPARE(f.player->player()->playbackState(), QMediaPlayer::StoppedState);
}

void TestMediaPlayer::loopStartsTheFirstAgain() {
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    // Long enough that the checks after an end are done before the next end.
    const QStringList files = {f.tone("a.wav", 400, 440), f.tone("b.wav", 400, 550),
                               f.tone("c.wav", 400, 660)};
    f.drop(files);
    ExecuteAction("loop");
    f.list()->setCurrentRow(0);
    // The spy sees each end after the window has handled it.
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 3, kTimeout);
    QCOMPARE(f.played.mid(0, 3), files);
    // The first entry starts again and carries the marker.
    QCOMPARE(f.marked(), 0);
    QCOMPARE(f.player->currentFile(), files[0]);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 4, kTimeout);
    QCOMPARE(f.played.size(), 4);
    QCOMPARE(f.played.last(), files[0]);
    // Continuous play off: the title that plays ends, and nothing follows it.
    ExecuteAction("play");
    QVERIFY(!gPlaying);
    QCOMPARE(f.marked(), 1);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.played, QStringList({files[0], files[1], files[2], files[0], files[1]}));
    QCOMPARE(f.player->currentFile(), files[1]);
}

void TestMediaPlayer::loopOfOneEntryPlaysItAgain() {
    // The same file opened again after its end starts from its beginning.
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QString file = f.tone("a.wav", 300);
    f.drop({file});
    ExecuteAction("loop");
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, kTimeout);
    QCOMPARE(f.played.mid(0, 2), QStringList({file, file}));
    QCOMPARE(f.marked(), 0);
    ExecuteAction("loop");
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.played.size(), 3);
}

void TestMediaPlayer::doubleClickedEntryPlaysAlone() {
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QStringList files = {f.tone("a.wav", 200), f.tone("b.wav", 200), f.tone("c.wav", 200)};
    f.drop(files);
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    const QRect rect = f.list()->visualItemRect(f.list()->item(1));
    QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.marked(), 1);
    QCOMPARE(f.list()->currentRow(), 1);
    QVERIFY(ends.wait(kTimeout));
    // The end was handled before the spy saw it: nothing else was opened.
    QCOMPARE(f.played, QStringList({files[1]}));
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.player->currentFile(), files[1]);
    QCOMPARE(f.player->player()->playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(!gPlaying);
}

void TestMediaPlayer::unplayableFileIsPassedOver_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("not a sound file") << QStringList({"good", "garbage", "good"});
    QTest::newRow("no such file") << QStringList({"good", "missing", "good"});
    QTest::newRow("a folder") << QStringList({"good", "folder", "good"});
    QTest::newRow("two in a row, first and last")
        << QStringList({"missing", "good", "garbage", "missing", "good", "garbage"});
}

void TestMediaPlayer::unplayableFileIsPassedOver() {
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
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), kinds.size(), kTimeout);
    // Every good title played to its end, in order; each title ended once.
    QCOMPARE(f.played, good);
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.player->currentFile(), files.last());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), kinds.size());
}

void TestMediaPlayer::titlesFollowPrerolled() {
    // While a title plays, the next one of continuous play is made ready;
    // order, marker and loop stay as ever, and so does the end of each title.
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QStringList files = {f.tone("a.wav", 500, 440), f.tone("b.wav", 500, 550),
                               f.tone("c.wav", 500, 660)};
    f.drop(files);
    ExecuteAction("loop");
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    QCOMPARE(f.marked(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[1], kTimeout);
    QMediaPlayer* first = f.player->player();
    QVERIFY(ends.wait(kTimeout));
    // The prerolled deck took over.
    QCOMPARE(f.marked(), 1);
    QCOMPARE(f.player->currentFile(), files[1]);
    QVERIFY(f.player->player() != first);
    QCOMPARE(f.player->player()->playbackState(), QMediaPlayer::PlayingState);
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[2], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 2);
    // Round the loop: the first again.
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[0], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 0);
    QCOMPARE(f.played, QStringList({files[0], files[1], files[2]}));
    // The entry that would follow goes while a title plays: the one after it is
    // made ready instead.
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[1], kTimeout);
    f.list()->setCurrentRow(1);
    ExecuteAction("del");
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[2], kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 1);
    QCOMPARE(f.list()->item(1)->text(), "[[ 2 " + files[2] + " ]]");
    // Continuous play off: nothing is held ready, the title plays to its end
    // and nothing follows.
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cuedFile(), QString());
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), -1);
    QCOMPARE(f.played, QStringList({files[0], files[1], files[2], files[0], files[2]}));
    QCOMPARE(ends.count(), 5);
}

void TestMediaPlayer::failedPrerollIsPassedOver() {
    // A file that cannot be played is found out while the title before it
    // plays, said once, and passed over: the next title was made ready.
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QStringList files = {f.tone("a.wav", 500, 440), f.file("garbage", 1),
                               f.file("missing", 2), f.tone("d.wav", 300, 660)};
    f.drop(files);
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    StderrCapture errors;
    ExecuteAction("play");
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), files[3], kTimeout);
    // Found out before the first title ended.
    QVERIFY(f.played.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 4, kTimeout);
    const QString said = errors.end();
    QCOMPARE(f.played, QStringList({files[0], files[3]}));
    QCOMPARE(f.marked(), -1);
    QCOMPARE(said.count("cannot play"), 2);
    QCOMPARE(said.count(files[1]), 1);
    QCOMPARE(said.count(files[2]), 1);
    QVERIFY(gPlaying);
}

void TestMediaPlayer::videoTitlesTakeThePlayersPlace() {
    // Video titles in continuous play: each title's picture shows in the
    // player's place, on top of the one before.
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QString red = f.screen.cwd.filePath("red.avi");
    const QString blue = f.screen.cwd.filePath("blue.avi");
    // Long enough to look at each picture while it shows.
    QVERIFY(WriteFile(red, MotionJpegAvi(50, 25, Qt::red)));
    QVERIFY(WriteFile(blue, MotionJpegAvi(50, 25, Qt::blue)));
    f.drop({red, blue});
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    auto* stack = qobject_cast<QStackedLayout*>(f.screen->WMP->widget()->layout());
    QVERIFY(stack);
    // The colour of the picture on top, in its middle.
    auto shown = [&] {
        auto* video = qobject_cast<QVideoWidget*>(stack->currentWidget());
        const QImage picture = video ? video->videoSink()->videoFrame().toImage() : QImage();
        return picture.isNull() ? QColor() : picture.pixelColor(picture.rect().center());
    };
    // Near enough, after JPEG and the conversion from YUV.
    auto near = [](const QColor& a, const QColor& b) {
        return a.isValid() && std::abs(a.red() - b.red()) < 64 &&
               std::abs(a.green() - b.green()) < 64 && std::abs(a.blue() - b.blue()) < 64;
    };
    ExecuteAction("play");
    QTRY_VERIFY_WITH_TIMEOUT(near(shown(), Qt::red), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(f.player->cuedFile(), blue, kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.marked(), 1);
    QCOMPARE(stack->currentWidget(), f.player->videoWidget());
    QTRY_VERIFY_WITH_TIMEOUT(near(shown(), Qt::blue), kTimeout);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(f.played, QStringList({red, blue}));
    QCOMPARE(stack->currentWidget()->geometry(), QRect(QPoint(0, 0), QSize(200, 150)));
}

void TestMediaPlayer::firstVideoTitlePlays_data() {
    // Where the player's place is when the first video title is opened: on
    // screen already, coming on screen as the title is opened (as the remote
    // "play" applies the play condition), or while it plays.
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("on screen") << "video" << false;
    QTest::newRow("shown as the title is opened") << "text" << false;
    QTest::newRow("shown while it plays") << "text" << true;
}

void TestMediaPlayer::firstVideoTitlePlays() {
    // The player's video output is set up when the first title is opened. Its
    // drawing is set up the first time it draws, and the framework's video
    // sink rebuilds itself then: a title starting at that moment never
    // started. The first video title plays to its end wherever the place is.
    QFETCH(QString, first);
    QFETCH(bool, whilePlaying);
    ScreenFixture screen("<gui><window defaultcondition='" + first.toLatin1() +
                         "'>"
                         "<elem type='playlist' x='0' y='0' w='300' h='100'/>"
                         "<elem type='wmp' condition='video' x='300' y='0' w='200' h='150'/>"
                         "</window><conditions>"
                         "<entry name='text' x='0' y='0' w='640' h='360'/>"
                         "<entry name='video' x='0' y='0' w='640' h='360'/>"
                         "</conditions></gui>");
    QVERIFY(screen.load());
    QVERIFY(QTest::qWaitForWindowExposed(screen.window.get()));
    auto* player = qobject_cast<QtMediaPlayer*>(screen->WMP);
    QVERIFY(player);
    const QString file = screen.cwd.filePath("green.avi");
    QVERIFY(WriteFile(file, MotionJpegAvi(25, 25, Qt::green)));
    screen->Playlist_OLEDragDrop({file});
    QSignalSpy ends(player, &MediaPlayer::EndOfStream);
    screen->Playlist->setCurrentRow(0);
    screen->Playlist_DblClick();
    if (whilePlaying)
        QTRY_VERIFY_WITH_TIMEOUT(player->player()->position() > 0, kTimeout);
    ExecuteAction("condition:video");
    QVERIFY(player->widget()->isVisible());
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(ends.first().first().toInt(), int(MediaPlayer::Played));
    QVERIFY(player->player()->duration() >= 900);
}

void TestMediaPlayer::everyEntryFailingStopsContinuousPlay() {
    // A media folder that has gone: every entry fails, and with loop on,
    // continuous play would start them again and again for ever.
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    const QStringList files = {f.file("missing", 0), f.file("garbage", 1), f.file("missing", 2)};
    f.drop(files);
    ExecuteAction("loop");
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    StderrCapture errors;
    ExecuteAction("play");
    QTRY_VERIFY_WITH_TIMEOUT(!gPlaying, kTimeout);
    const QString said = errors.end();
    // Each entry was tried once, and nothing is left playing or marked.
    QCOMPARE(ends.count(), files.size());
    QVERIFY(!f.pressed("play"));
    QCOMPARE(f.marked(), -1);
    QVERIFY(f.played.isEmpty());
    const QStringList lines = said.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.filter("cannot play").size(), files.size());
    const QStringList why = lines.filter("continuous play");
    QCOMPARE(why.size(), 1);
    QVERIFY2(why.first().contains("3 entries"), qPrintable(why.first()));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), files.size());

    // One playable entry among them keeps it going round.
    ends.clear();
    f.drop({f.file("good", 3)});
    ExecuteAction("play");
    QVERIFY(gPlaying);
    QTRY_VERIFY_WITH_TIMEOUT(f.played.size() >= 2, kTimeout);
    QVERIFY(gPlaying);
    QVERIFY(f.pressed("play"));
    ExecuteAction("loop");
    QTRY_VERIFY_WITH_TIMEOUT(f.marked() == -1, kTimeout);
    QVERIFY(gPlaying);
}

void TestMediaPlayer::specialFilesNeverBlock_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("a FIFO alone") << QStringList({"fifo"});
    QTest::newRow("a FIFO between two titles") << QStringList({"good", "fifo", "good"});
    QTest::newRow("a link to a FIFO") << QStringList({"good", "fifo link"});
    QTest::newRow("a socket") << QStringList({"socket", "good"});
}

void TestMediaPlayer::specialFilesNeverBlock() {
    // A path that is no regular file is a file that cannot be played; finding
    // that out opens nothing, so nobody has to write to a FIFO first.
    QFETCH(QStringList, kinds);
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    QStringList files;
    QStringList good;
    QStringList fifos;
    for (int i = 0; i < kinds.size(); ++i) {
        files << f.file(kinds[i], i);
        if (kinds[i] == QLatin1String("good"))
            good << files.last();
        else if (kinds[i].startsWith(QLatin1String("fifo")))
            fifos << files.last();
    }
    QFileInfo special(files.at(kinds.indexOf(kinds.filter(QRegularExpression("^[fs]")).first())));
    QVERIFY(special.exists() && !special.isFile() && !special.isDir());
    f.drop(files);
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    FifoRelease release(fifos);
    ExecuteAction("play");
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), kinds.size(), kTimeout);
    QVERIFY2(!release.end(), "the player waited for a writer to open the FIFO");
    QCOMPARE(f.played, good);
    QCOMPARE(f.marked(), -1);
}

void TestMediaPlayer::failedTitleIsReportedOnce() {
    TempCwd cwd;
    QWidget host;
    QtMediaPlayer player(&host);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    QSignalSpy errors(&player, &QtMediaPlayer::errorOccurred);
    QSignalSpy statuses(&player, &QtMediaPlayer::mediaStatusChanged);
    QVERIFY(WriteFile(cwd.filePath("bad.wav"), "not a sound file at all"));
    // A relative name, with the separator of the definition files.
    QVERIFY(QDir().mkpath(cwd.filePath("sub")));
    QVERIFY(WriteFile(cwd.filePath("sub/bad.wav"), "not a sound file at all"));
    player.Open("sub\\bad.wav");
    // The framework says it twice, as an error and as an invalid medium.
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains({QVariant::fromValue(QMediaPlayer::InvalidMedia)}),
                             kTimeout);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), 1);
    QCOMPARE(player.player()->source(), QUrl::fromLocalFile(cwd.filePath("sub/bad.wav")));
}

void TestMediaPlayer::failureIsNotCarriedToTheNextTitle() {
    TempCwd cwd;
    QWidget host;
    QtMediaPlayer player(&host);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    QSignalSpy statuses(&player, &QtMediaPlayer::mediaStatusChanged);
    const QString bad = cwd.filePath("bad.wav");
    const QString good = cwd.filePath("good.wav");
    QVERIFY(WriteFile(bad, "not a sound file at all"));
    QVERIFY(WriteFile(good, ToneWav(200)));

    // The next title is opened as soon as the failure is reported, as
    // continuous play does; it plays to its end.
    QStringList queue = {bad, good, bad, bad, good};
    QStringList ended;
    connect(&player, &MediaPlayer::EndOfStream, &player, [&] {
        ended << player.currentFile();
        if (!queue.isEmpty())
            player.Open(queue.takeFirst());
    });
    player.Open(good);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 6, kTimeout);
    QCOMPARE(ended, QStringList({good, bad, good, bad, bad, good}));
    QCOMPARE(statuses.count({QVariant::fromValue(QMediaPlayer::EndOfMedia)}), 3);
    QCOMPARE(statuses.count({QVariant::fromValue(QMediaPlayer::InvalidMedia)}), 3);
    disconnect(&player, &MediaPlayer::EndOfStream, &player, nullptr);

    // A title opened before the failure of the one before has been reported
    // gets no report of that failure: it plays to its end and ends once.
    ends.clear();
    statuses.clear();
    player.Open(bad);
    player.Open(good);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(ends.count(), 1);
    QVERIFY(statuses.contains({QVariant::fromValue(QMediaPlayer::EndOfMedia)}));
    QVERIFY(!statuses.contains({QVariant::fromValue(QMediaPlayer::InvalidMedia)}));
}

void TestMediaPlayer::titleCutShortOrStoppedReportsNothing() {
    TempCwd cwd;
    QWidget host;
    QtMediaPlayer player(&host);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    QSignalSpy statuses(&player, &QtMediaPlayer::mediaStatusChanged);
    const QString longTone = cwd.filePath("long.wav");
    const QString shortTone = cwd.filePath("short.wav");
    QVERIFY(WriteFile(longTone, ToneWav(3000)));
    QVERIFY(WriteFile(shortTone, ToneWav(200)));

    // Opening again while a title plays starts the new one from its beginning;
    // only the new one reports its end.
    player.Open(longTone);
    QTRY_VERIFY_WITH_TIMEOUT(player.player()->position() >= 300, kTimeout);
    player.Open(longTone);
    QVERIFY(player.player()->position() < 300);
    QTRY_VERIFY_WITH_TIMEOUT(player.player()->position() >= 100, kTimeout);
    player.Open(shortTone);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(player.currentFile(), shortTone);

    // Stop ends a title at once, without a report.
    ends.clear();
    statuses.clear();
    player.Open(longTone);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains({QVariant::fromValue(QMediaPlayer::BufferedMedia)}),
                             kTimeout);
    player.Stop();
    QCOMPARE(player.player()->playbackState(), QMediaPlayer::StoppedState);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ends.count(), 0);
    player.Open(shortTone);
    QVERIFY(ends.wait(kTimeout));
    QCOMPARE(ends.count(), 1);
}

void TestMediaPlayer::videoShowsInThePlayersPlace() {
    PlayerFixture f;
    QVERIFY(f.loaded && f.player);
    QWidget* video = f.screen->WMP->widget();
    QCOMPARE(video->objectName(), "WMP");
    QCOMPARE(video->parentWidget(), f.screen.window.get());
    QCOMPARE(video->geometry(), QRect(400, 30, 200, 150));
    QVERIFY(video->isVisible());
    QCOMPARE(f.player->videoWidget()->parentWidget(), video);
    QCOMPARE(f.player->player()->videoOutput(), f.player->videoWidget());
    // The video widget stays the player's output when a failed title made the
    // player be replaced.
    f.drop({f.file("missing", 0), f.file("good", 1)});
    QSignalSpy ends(f.player, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, kTimeout);
    QCOMPARE(f.player->player()->videoOutput(), f.player->videoWidget());
    QCOMPARE(f.player->videoWidget()->geometry(), QRect(QPoint(0, 0), video->size()));
}

int main(int argc, char* argv[]) {
    PrepareQuietAudio();
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMediaPlayer tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mediaplayer.moc"
