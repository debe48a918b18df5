// Video from the playlist, beside GStreamer alone: processor time of the whole
// process tree and the frames that reach the X server, for the real program
// playing in continuous play (the player the machine chooses, and Qt's video
// widget for comparison) and for `gst-launch-1.0 playbin` drawing through
// ximagesink (and xvimagesink where the X server has XVideo) at the same size.
//
//   bench_video [SECONDS] [ROUNDS]    30 s after 5 s of warm-up, 3 rounds
//
// The clips (H.264 720p30 and 1080p30, VP9 1080p30, each with sound) are made
// once with ffmpeg in the build tree's benchmedia/. The program gets them by
// "!addfile" and "!play" from an IRC server this benchmark speaks for on a
// loopback port. Frames are counted on the X server (DAMAGE on the root
// window: each whole picture put into the video's rectangle). Run it under an
// X server of at least 1920x1080 (Xvfb will do); the subjects run one after
// the other, round after round, so that a busy machine disturbs them alike.

#include "IrcTestSupport.h"
#include "ProcessTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

struct Clip {
    const char* name;
    const char* file;
    QSize video;
    QSize element;
    QStringList encode;  // ffmpeg's arguments between the inputs and the file
};

const QList<Clip>& clips() {
    static const QList<Clip> all = {
        {"1080p30 H.264, full screen (1920x1080)",
         "h264-1080p30.mp4",
         QSize(1920, 1080),
         QSize(1920, 1080),
         {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"720p30 H.264 in a 1280x720 element",
         "h264-720p30.mp4",
         QSize(1280, 720),
         QSize(1280, 720),
         {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"1080p30 VP9 in a 1280x720 element",
         "vp9-1080p30.webm",
         QSize(1920, 1080),
         QSize(1280, 720),
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "4M", "-row-mt",
          "1", "-c:a", "libopus"}},
    };
    return all;
}

// Makes the clip unless it is there: 40 s of a moving test picture and a tone.
bool ensureClip(const Clip& clip, const QString& path) {
    if (QFileInfo(path).size() > 0)
        return true;
    std::printf("making %s with ffmpeg...\n", qPrintable(path));
    std::fflush(stdout);
    const QString size = QStringLiteral("%1x%2").arg(clip.video.width()).arg(clip.video.height());
    QStringList args = {"-y",
                        "-v",
                        "error",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=" + size + ":rate=30:duration=40",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:duration=40"};
    args += clip.encode;
    args += {"-shortest", path + ".part"};
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return false;
    return QFile::rename(path + ".part", path);
}

// Whole pictures put into a rectangle of the screen, as the X server's DAMAGE
// extension reports them on the root window.
class FrameCounter {
public:
    FrameCounter() {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t* ext =
            xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!ext || !ext->present)
            return;
        m_event = ext->first_event + XCB_DAMAGE_NOTIFY;
        xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr);
        free(version);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_damage, screen->root,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                       QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
        m_ok = true;
    }
    ~FrameCounter() {
        m_notifier.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool ok() const { return m_ok; }
    // Counts from now, in this rectangle of the screen.
    void start(const QRect& area) {
        read();
        m_area = area;
        m_frames = 0;
    }
    int frames() {
        read();
        return m_frames;
    }

private:
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == m_event) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                const QRect r(damage->area.x, damage->area.y, damage->area.width,
                              damage->area.height);
                const QRect inside = r.translated(damage->geometry.x, damage->geometry.y) & m_area;
                // A whole picture, not a border or a piece of something else.
                if (qint64(inside.width()) * inside.height() * 2 >=
                    qint64(m_area.width()) * m_area.height())
                    ++m_frames;
            }
            free(event);
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_damage_damage_t m_damage = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_event = -1;
    QRect m_area;
    int m_frames = 0;
    bool m_ok = false;
};

enum class Kind { Program, ProgramQt, Floor, FloorXv };
const char* const kKindNames[] = {
    "this program (machine's choice)", "this program, OVERLAY_VIDEO=qt (before)",
    "gst-launch-1.0 playbin, ximagesink (floor)", "gst-launch-1.0 playbin, xvimagesink"};

struct Figure {
    double cpu = -1;    // % of one core
    double shown = -1;  // frames counted / frames the clip has in the time
};

// The program with a screen of one playlist and the player at the element's
// size, its IRC link to `irc`.
bool startProgram(QProcess& process, QTemporaryDir& dir, const Clip& clip, quint16 port, bool qt) {
    const QSize e = clip.element;
    QFile guidef(dir.filePath("guidef.xml"));
    QFile settings(dir.filePath("settings.xml"));
    if (!guidef.open(QIODevice::WriteOnly) || !settings.open(QIODevice::WriteOnly))
        return false;
    guidef.write(QStringLiteral("<gui><window defaultcondition='a'>"
                                "<elem type='playlist' x='0' y='%3' w='300' h='60'/>"
                                "<elem type='wmp' x='0' y='0' w='%1' h='%2'/>"
                                "</window><conditions><entry name='a' x='0' y='0' w='1920' "
                                "h='1080'/></conditions></gui>")
                     .arg(e.width())
                     .arg(e.height())
                     .arg(e.height() < 1000 ? e.height() + 10 : 0)
                     .toUtf8());
    settings.write(QStringLiteral("<settings><entry name='url' value='about:blank'/>"
                                  "<entry name='refreshtime' value='0'/>"
                                  "<entry name='ircserver' value='127.0.0.1'/>"
                                  "<entry name='ircport' value='%1'/>"
                                  "<entry name='ircconnect' value='1'/></settings>")
                       .arg(port)
                       .toUtf8());
    guidef.close();
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (qt)
        env.insert("OVERLAY_VIDEO", "qt");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(dir.filePath("stderr.txt"));
    process.start(QStringLiteral(OVERLAY_EXECUTABLE), {});
    return process.waitForStarted(10000);
}

// Speaks for the IRC server until the bot has been told to play the clip.
bool commandPlay(LoopbackServer& irc, const QString& path) {
    if (!irc.waitForClient(30000) || !irc.waitForBytes(10, 10000))
        return false;
    irc.send(":srv 001 DAZira :Welcome\r\n:srv 004 DAZira srv v o o\r\n");
    if (!QTest::qWaitFor([&] { return irc.received.contains("JOIN"); }, 10000))
        return false;
    irc.send(":DAZira!u@h JOIN :#zun\r\n");
    irc.send(":op!u@h PRIVMSG #zun :!addfile " + path.toUtf8() + "\r\n");
    irc.send(":op!u@h PRIVMSG #zun :!play\r\n");
    return true;
}

bool hasXVideo() {
    QProcess probe;
    probe.start(QStringLiteral("gst-inspect-1.0"), {"xvimagesink"});
    probe.waitForFinished();
    if (probe.exitCode() != 0)
        return false;
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {"-q", "videotestsrc", "num-buffers=1", "!", "xvimagesink"});
    launch.waitForFinished(20000);
    return launch.exitCode() == 0;
}

Figure measure(Kind kind, const Clip& clip, const QString& path, int seconds,
               FrameCounter& counter) {
    QTemporaryDir dir;
    QProcess process;
    LoopbackServer irc;
    if (kind == Kind::Program || kind == Kind::ProgramQt) {
        if (!startProgram(process, dir, clip, irc.port(), kind == Kind::ProgramQt) ||
            !commandPlay(irc, path)) {
            std::fprintf(stderr, "bench: the program did not start playing\n");
            return {};
        }
    } else {
        // The same size as the element: scaled by GStreamer for ximagesink,
        // by the X server for xvimagesink.
        const QString sink =
            kind == Kind::Floor
                ? QStringLiteral("videoscale ! video/x-raw,width=%1,height=%2 ! ximagesink")
                      .arg(clip.element.width())
                      .arg(clip.element.height())
                : QStringLiteral("xvimagesink");
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(
            QStringLiteral("gst-launch-1.0"),
            {"-q", "playbin", "uri=" + QUrl::fromLocalFile(path).toString(), "video-sink=" + sink});
        if (!process.waitForStarted(10000))
            return {};
    }
    QTest::qWait(5000);  // warm-up
    // The video's rectangle: the element at the window's corner, or the
    // sink's own window, which the X server places there too.
    counter.start(QRect(QPoint(0, 0), clip.element));
    const Threads before = treeThreads(process.processId());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    const Threads after = treeThreads(process.processId());
    const double elapsed = clock.nsecsElapsed() / 1e9;
    Figure f;
    f.cpu = (ranBetween(before.program, after.program) + ranBetween(before.engine, after.engine)) /
            1e9 / elapsed * 100;
    f.shown = counter.frames() / (30.0 * elapsed);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    // Quiet sound, as in the tests: no sound server, a sink that keeps time.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/overlay-bench");
    FrameCounter counter;
    if (!counter.ok()) {
        std::fprintf(stderr, "bench: no X server with the DAMAGE extension\n");
        return 1;
    }
    const QString media = QStringLiteral(OVERLAY_BENCH_MEDIA_DIR);
    QDir().mkpath(media);
    const bool xv = hasXVideo();
    std::printf("xvimagesink: %s\n", xv ? "the X server has XVideo: measured"
                                        : "the X server has no XVideo: not measured");
    std::vector<Kind> kinds = {Kind::Program, Kind::ProgramQt, Kind::Floor};
    if (xv)
        kinds.push_back(Kind::FloorXv);
    std::printf(
        "%d s after 5 s of warm-up, %d rounds, the subjects in turn; load average at "
        "the start %.2f on %d cores\n",
        seconds, rounds, loadAverage(), QThread::idealThreadCount());
    for (const Clip& clip : clips()) {
        const QString path = QDir(media).filePath(QLatin1String(clip.file));
        if (!ensureClip(clip, path)) {
            std::fprintf(stderr, "bench: ffmpeg could not make %s\n", qPrintable(path));
            return 1;
        }
        std::vector<double> cpu[4], shown[4];
        for (int r = 0; r < rounds; ++r) {
            for (Kind kind : kinds) {
                const Figure f = measure(kind, clip, path, seconds, counter);
                cpu[int(kind)].push_back(f.cpu);
                shown[int(kind)].push_back(f.shown);
            }
        }
        std::printf("%s (median of %d rounds; load average now %.2f)\n", clip.name, rounds,
                    loadAverage());
        const double floor = median(cpu[int(Kind::Floor)]);
        for (Kind kind : kinds) {
            const double c = median(cpu[int(kind)]);
            std::printf("  %-44s %6.1f %% of a core, %5.2fx the floor; frames shown %5.1f %%  (",
                        kKindNames[int(kind)], c, floor > 0 ? c / floor : 0.0,
                        median(shown[int(kind)]) * 100);
            for (size_t i = 0; i < cpu[int(kind)].size(); ++i)
                std::printf("%s%.1f%%/%.0f%%", i ? " " : "", cpu[int(kind)][i],
                            shown[int(kind)][i] * 100);
            std::printf(")\n");
        }
        std::printf("  goal: at most 1.2x the floor, at least 99 %% of the frames\n");
        std::fflush(stdout);
    }
    return 0;
}
