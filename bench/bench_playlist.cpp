// Playlist figures: dropping many files with number prefixes on, deleting
// entries one by one from the middle of a long list, and the gap between two
// titles in continuous play with the real media framework, for sound and for
// video.
//
// Run by hand:  xvfb-run -a build/bench/bench_playlist [gaps]
// (the player the machine chooses; OVERLAY_VIDEO=qt or gstreamer picks one)

#include "MediaSupport.h"
#include "PlaylistController.h"
#include "QtMediaPlayer.h"
#include "ScreenFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

namespace {

const QByteArray kGuidef =
    "<gui><window defaultcondition='a'>"
    "<elem type='playlist' condition='a' x='0' y='0' w='400' h='300'/>"
    "<elem type='wmp' condition='a' x='400' y='0' w='240' h='180'/>"
    "</window><conditions><entry name='a' x='0' y='0' w='640' h='320'/></conditions></gui>";

// Drops the files onto the list the way a drag from a file manager arrives.
void drop(QListWidget* list, const QStringList& files) {
    QList<QUrl> urls;
    urls.reserve(files.size());
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = list->viewport();
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

QStringList names(int n) {
    QStringList files;
    files.reserve(n);
    for (int i = 0; i < n; ++i)
        files << QStringLiteral("/srv/media/title-%1.wav").arg(i, 5, 10, QLatin1Char('0'));
    return files;
}

double dropMs(ScreenFixture& f, int n) {
    ExecuteAction("delall");
    const QStringList files = names(n);
    QElapsedTimer t;
    t.start();
    drop(f->Playlist, files);
    const double ms = t.nsecsElapsed() / 1e6;
    if (f->Playlist->count() != n ||
        !f->Playlist->item(n - 1)->text().startsWith(QString::number(n) + ' '))
        std::fprintf(stderr, "bench: the drop went wrong\n");
    return ms;
}

double deleteMs(ScreenFixture& f, int n, int deletions) {
    ExecuteAction("delall");
    drop(f->Playlist, names(n));
    f->Playlist->setCurrentRow(n / 2);
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < deletions; ++k)
        ExecuteAction("del");
    const double ms = t.nsecsElapsed() / 1e6;
    const int last = f->Playlist->count() - 1;
    if (last != n - deletions - 1 ||
        !f->Playlist->item(last)->text().startsWith(QString::number(last + 1) + ' '))
        std::fprintf(stderr, "bench: the deletions went wrong\n");
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which `p` percent of the values lie (nearest rank).
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100 * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// ---------------------------------------------------------------------------
// The gap between two titles, measured where the samples leave the pipeline.
//
// A GStreamer tracer in this process sees every buffer pushed into a sink of
// the players' pipelines: the audio sink that the machine gives, and Qt's video
// sink. Both keep to the pipeline clock: a sink renders a buffer when the
// clock reaches the buffer's time (base time plus its running time in the
// segment), or when the buffer arrives, if that is later. That moment is taken
// for every buffer, not the moment the sink's thread wakes up after it, which
// on a busy machine is late by whatever the scheduler adds. A title's first
// sample (or frame) starts when its first buffer is rendered; its last ends
// when its last buffer is rendered plus that buffer's duration. The gap of a
// transition is the start of the next title minus the end of the one before,
// all on one monotonic time line (each clock reading is moved onto the
// tracer's time stamps). A title is what a sink gets between two stream-start
// events.

struct Render {
    GstClockTime at;
    GstClockTime duration;
};

struct Title {
    bool video = false;
    std::vector<Render> renders;
};

struct SinkPad {
    int title = -1;
    GstSegment segment;
};

struct Pending {
    GstClockTime arrival;
    GstClockTime pts;
    GstClockTime duration;
};

std::mutex gTraceMutex;
std::unordered_map<GstPad*, SinkPad> gSinkPads;
std::unordered_map<GstPad*, Pending> gPending;  // by the pushing pad
std::vector<Title> gTitles;
QSet<QString> gSinkNames;

// The sink element's pad that a pad pushes into, or null when the peer is no
// sink's own pad (bins and ghost pads count as no sink: the push through them
// reaches the sink itself as a push of its own).
GstPad* sinkPeer(GstPad* pad) {
    GstPad* peer = GST_PAD_PEER(pad);
    if (!peer || GST_IS_GHOST_PAD(peer))
        return nullptr;
    GstObject* parent = GST_OBJECT_PARENT(peer);
    if (!parent || !GST_IS_ELEMENT(parent) || GST_IS_BIN(parent) ||
        !GST_OBJECT_FLAG_IS_SET(parent, GST_ELEMENT_FLAG_SINK))
        return nullptr;
    return peer;
}

void onPushEvent(GObject*, GstClockTime, GstPad* pad, GstEvent* event) {
    const GstEventType type = GST_EVENT_TYPE(event);
    if (type != GST_EVENT_STREAM_START && type != GST_EVENT_SEGMENT)
        return;
    GstPad* peer = sinkPeer(pad);
    if (!peer)
        return;
    std::lock_guard lock(gTraceMutex);
    SinkPad& sinkPad = gSinkPads[peer];
    if (type == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        gst_segment_copy_into(segment, &sinkPad.segment);
        return;
    }
    sinkPad.title = int(gTitles.size());
    gTitles.emplace_back();
    GstElement* sink = GST_ELEMENT(GST_OBJECT_PARENT(peer));
    if (GstElementFactory* factory = gst_element_get_factory(sink))
        gSinkNames << QString::fromUtf8(GST_OBJECT_NAME(factory));
}

void onPushPre(GObject*, GstClockTime ts, GstPad* pad, GstBuffer* buffer) {
    if (!sinkPeer(pad))
        return;
    std::lock_guard lock(gTraceMutex);
    gPending[pad] = {ts, GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer)};
}

void onPushPost(GObject*, GstClockTime ts, GstPad* pad, GstFlowReturn) {
    GstPad* peer = sinkPeer(pad);
    if (!peer)
        return;
    GstElement* sink = GST_ELEMENT(GST_OBJECT_PARENT(peer));
    bool video = false;
    if (GstCaps* caps = gst_pad_get_current_caps(peer)) {
        video = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
        gst_caps_unref(caps);
    }
    GstClock* clock = gst_element_get_clock(sink);
    // The clock's time at `ts`, to move clock times onto the tracer's line.
    const GstClockTime clockNow = clock ? gst_clock_get_time(clock) : GST_CLOCK_TIME_NONE;
    const GstClockTime baseTime = gst_element_get_base_time(sink);
    const GstClockTime latency =
        GST_IS_BASE_SINK(sink) ? gst_base_sink_get_latency(GST_BASE_SINK(sink)) : 0;
    if (clock)
        gst_object_unref(clock);

    std::lock_guard lock(gTraceMutex);
    const auto pending = gPending.find(pad);
    const auto sinkPad = gSinkPads.find(peer);
    if (pending == gPending.end() || sinkPad == gSinkPads.end() || sinkPad->second.title < 0)
        return;
    GstClockTime at = pending->second.arrival;
    const GstClockTime runningTime =
        gst_segment_to_running_time(&sinkPad->second.segment, GST_FORMAT_TIME, pending->second.pts);
    if (GST_CLOCK_TIME_IS_VALID(clockNow) && GST_CLOCK_TIME_IS_VALID(runningTime)) {
        // The sink waits for its latency beyond the buffer's time.
        const GstClockTimeDiff due = GstClockTimeDiff(baseTime + runningTime + latency) -
                                     GstClockTimeDiff(clockNow) + GstClockTimeDiff(ts);
        at = std::max<GstClockTimeDiff>(GstClockTimeDiff(at), due);
    }
    const GstClockTime duration = pending->second.duration;
    Title& title = gTitles[size_t(sinkPad->second.title)];
    title.video = video;
    title.renders.push_back({at, GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0});
    gPending.erase(pending);
}

struct GapTracer {
    GstTracer parent;
};
struct GapTracerClass {
    GstTracerClass parentClass;
};
G_DEFINE_TYPE(GapTracer, gap_tracer, GST_TYPE_TRACER)

void gap_tracer_class_init(GapTracerClass*) {}
void gap_tracer_init(GapTracer* self) {
    GstTracer* tracer = GST_TRACER(self);
    gst_tracing_register_hook(tracer, "pad-push-pre", G_CALLBACK(onPushPre));
    gst_tracing_register_hook(tracer, "pad-push-post", G_CALLBACK(onPushPost));
    gst_tracing_register_hook(tracer, "pad-push-event-pre", G_CALLBACK(onPushEvent));
}

// The gaps between consecutive titles of one kind seen since the last call,
// in milliseconds.
std::vector<double> takeGaps(bool video) {
    std::lock_guard lock(gTraceMutex);
    struct Span {
        GstClockTime start;
        GstClockTime end;
    };
    std::vector<Span> spans;
    for (const Title& t : gTitles) {
        if (t.video != video || t.renders.empty())
            continue;
        Span span{t.renders.front().at, 0};
        for (const Render& r : t.renders) {
            span.start = std::min(span.start, r.at);
            span.end = std::max(span.end, r.at + r.duration);
        }
        spans.push_back(span);
    }
    gTitles.clear();
    gSinkPads.clear();
    gPending.clear();
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<double> gaps;
    // BENCH_SPANS=1 shows each title's span, to look into an odd figure.
    if (qEnvironmentVariableIsSet("BENCH_SPANS")) {
        for (const Span& span : spans) {
            std::printf("    %s title from %10.3f ms to %10.3f ms\n", video ? "video" : "audio",
                        span.start / 1e6, span.end / 1e6);
        }
    }
    for (size_t i = 1; i < spans.size(); ++i)
        gaps.push_back((double(spans[i].start) - double(spans[i - 1].end)) / 1e6);
    return gaps;
}

// Titles to play one after the other: tones, or silent videos of 25 frames a
// second, each of its own pitch or colour.
QStringList makeTitles(ScreenFixture& f, bool video, int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = f.cwd.filePath(
            QStringLiteral("title%1.%2").arg(i).arg(video ? QStringLiteral("avi") : "wav"));
        WriteFile(path, video ? MotionJpegAvi(10, 25, QColor::fromHsv(i * 17 % 360, 200, 200))
                              : ToneWav(300, 440 + 20 * i, 48000));
        files << path;
    }
    return files;
}

// Plays the files the way the playlist did before titles were prerolled: the
// next title is opened when the player reports the end of the one before.
void playOpeningAtTheEnd(MediaPlayer* player, QStringList files) {
    QSignalSpy ends(player, &MediaPlayer::EndOfStream);
    const int titles = int(files.size());
    QObject context;
    QObject::connect(player, &MediaPlayer::EndOfStream, &context, [&] {
        if (!files.isEmpty())
            player->Open(files.takeFirst());
    });
    player->Open(files.takeFirst());
    while (ends.count() < titles && ends.wait(10000)) {
    }
}

// Plays the files through the playlist in continuous play, as the display does.
void playContinuously(ScreenFixture& f, const QStringList& files) {
    ExecuteAction("delall");
    f->Controller->Append(files);
    f->Playlist->setCurrentRow(0);
    QSignalSpy ends(f->WMP, &MediaPlayer::EndOfStream);
    ExecuteAction("play");
    while (ends.count() < files.size() && ends.wait(10000)) {
    }
    ExecuteAction("play");
}

// A gap below zero is an overlap: the next title's first sample came before
// the last one of the title before. Either way the distance counts.
void printGaps(const char* what, const std::vector<double>& gaps, int transitions) {
    if (int(gaps.size()) != transitions) {
        std::printf("%-40s only %zu of %d transitions seen\n", what, gaps.size(), transitions);
        if (gaps.empty())
            return;
    }
    std::vector<double> distances;
    for (double gap : gaps)
        distances.push_back(std::abs(gap));
    std::printf(
        "%-40s median %6.2f ms, 95th percentile %6.2f ms (from %6.2f to %6.2f)  "
        "goal: 95th percentile within 5 ms\n",
        what, median(distances), percentile(distances, 95),
        *std::min_element(gaps.begin(), gaps.end()), *std::max_element(gaps.begin(), gaps.end()));
    if (qEnvironmentVariableIsSet("BENCH_SPANS")) {
        for (double gap : gaps)
            std::printf(" %.2f", gap);
        std::printf("\n");
    }
}

void gaps(ScreenFixture& f, int transitions) {
    gst_init(nullptr, nullptr);
    // Kept for the life of the process: the hooks stay registered.
    g_object_new(gap_tracer_get_type(), nullptr);
    MediaPlayer* player = f->WMP;
    // The framework is set up before the first title.
    if (auto* qt = qobject_cast<QtMediaPlayer*>(player))
        qt->player();

    std::printf(
        "gap between titles, last sample of one to first sample of the next, over %d "
        "transitions:\n",
        transitions);
    for (const bool video : {false, true}) {
        const QStringList files = makeTitles(f, video, transitions + 1);
        takeGaps(video);
        playOpeningAtTheEnd(player, files);
        const std::vector<double> before = takeGaps(video);
        playContinuously(f, files);
        const std::vector<double> now = takeGaps(video);
        printGaps(
            video ? "  video, opened at the end (before):" : "  audio, opened at the end (before):",
            before, transitions);
        printGaps(video ? "  video, continuous play:" : "  audio, continuous play:", now,
                  transitions);
    }
    std::printf("  sinks: %s; player: %s\n",
                qPrintable(QStringList(gSinkNames.values()).join(", ")),
                player->metaObject()->className());
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareQuietAudio();
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    ScreenFixture f(kGuidef);
    if (!f.load()) {
        std::fprintf(stderr, "bench: the screen did not load\n");
        return 1;
    }
    gNumPrefixes = true;
    // "gaps" as the argument measures only the gaps between titles.
    if (app.arguments().contains(QStringLiteral("gaps"))) {
        gaps(f, 20);
        return 0;
    }

    // The best of three runs of each, since the machine may be busy otherwise.
    const int runs = 3;
    for (int n : {5000, 10000, 20000}) {
        double ms = dropMs(f, n);
        for (int r = 1; r < runs; ++r)
            ms = std::min(ms, dropMs(f, n));
        std::printf("drop %6d files, number prefixes on: %9.1f ms  (%.2f ms per 1000)\n", n, ms,
                    ms / n * 1000);
    }
    for (int n : {5000, 10000, 20000}) {
        double ms = deleteMs(f, n, 1000);
        for (int r = 1; r < runs; ++r)
            ms = std::min(ms, deleteMs(f, n, 1000));
        std::printf(
            "del 1000 entries from the middle of %6d: %9.1f ms  (%.2f us per del and "
            "1000 entries)\n",
            n, ms, ms / 1000 / n * 1000 * 1000);
    }
    gaps(f, 20);
    return 0;
}
