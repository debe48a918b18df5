#include "GstMediaPlayer.h"

#include "PlayableFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gst/gst.h>
#include <gst/video/videooverlay.h>
#include <sys/stat.h>

namespace {

// How long before the current title's end the waiting deck is started: its
// sinks then wait on the clock for the moment its first sample is due.
constexpr GstClockTimeDiff kHandoverLead = 300 * GST_MSECOND;

// XVideo scales in the X server; where the server has no XVideo adaptor
// (Xvfb, many virtual machines) plain X images, scaled by GStreamer. Tried
// once: opening the sink asks the server.
const char* videoSinkFactory() {
    static const char* const name = [] {
        GstElement* xv = gst_element_factory_make("xvimagesink", nullptr);
        if (xv) {
            const bool usable =
                gst_element_set_state(xv, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
            gst_element_set_state(xv, GST_STATE_NULL);
            gst_object_unref(xv);
            if (usable)
                return "xvimagesink";
        }
        return "ximagesink";
    }();
    return name;
}

// A sink that asks for a window (again after it was reset) gets its deck's.
GstBusSyncReply giveWindow(GstBus*, GstMessage* message, gpointer window) {
    if (gst_is_video_overlay_prepare_window_handle_message(message)) {
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)),
                                            guintptr(window));
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    return GST_BUS_PASS;
}

GstClockTime queryDuration(GstElement* pipeline) {
    gint64 duration = -1;
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration <= 0)
        return GST_CLOCK_TIME_NONE;
    return GstClockTime(duration);
}

GstClockTime queryLatency(GstElement* pipeline) {
    GstQuery* query = gst_query_new_latency();
    GstClockTime latency = 0;
    if (gst_element_query(pipeline, query)) {
        gboolean live = FALSE;
        GstClockTime min = 0, max = 0;
        gst_query_parse_latency(query, &live, &min, &max);
        if (GST_CLOCK_TIME_IS_VALID(min))
            latency = min;
    }
    gst_query_unref(query);
    return latency;
}

// The pipeline has reached PLAYING, and its base time is the one it plays by.
bool reachedPlaying(GstElement* pipeline) {
    GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    return gst_element_get_state(pipeline, &state, &pending, 0) == GST_STATE_CHANGE_SUCCESS &&
           state == GST_STATE_PLAYING;
}

GstClockTime clockNow() {
    GstClock* clock = gst_system_clock_obtain();
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    return now;
}

}  // namespace

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent) {
    // The sink draws here; Qt must neither fill nor paint over it.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

VideoWindow::~VideoWindow() {
    emit closing();
}

void VideoWindow::paintEvent(QPaintEvent*) {
    emit exposed();
}

void VideoWindow::resizeEvent(QResizeEvent*) {
    emit resized();
}

GstMediaPlayer::GstMediaPlayer(QWidget* parent) : MediaPlayer(parent), m_host(new QWidget(parent)) {
    // Black until a video shows, and where a video leaves room.
    m_host->setAutoFillBackground(true);
    QPalette p = m_host->palette();
    p.setColor(QPalette::Window, Qt::black);
    m_host->setPalette(p);
    m_handoverTimer = new QTimer(this);
    m_handoverTimer->setSingleShot(true);
    m_handoverTimer->setTimerType(Qt::PreciseTimer);
    connect(m_handoverTimer, &QTimer::timeout, this, &GstMediaPlayer::handOver);
}

GstMediaPlayer::~GstMediaPlayer() {
    for (Deck& deck : m_decks)
        destroyDeck(deck);
}

QWidget* GstMediaPlayer::widget() {
    return m_host;
}

QWidget* GstMediaPlayer::videoWindow() {
    ensureDecks();
    return current().window;
}

bool GstMediaPlayer::isPlaying() const {
    return m_pair.IsOpen() && m_pair.Current().state == DeckState::Playing;
}

QString GstMediaPlayer::videoSinkName() const {
    const Deck& deck = m_decks[size_t(m_pair.CurrentIndex())];
    if (!deck.videoSink)
        return QString();
    GstElementFactory* factory = gst_element_get_factory(deck.videoSink);
    return factory ? QString::fromLatin1(GST_OBJECT_NAME(factory)) : QString();
}

void GstMediaPlayer::ensureDecks() {
    if (m_decks[0].pipeline)
        return;
    // The framework is set up when first needed, not while the screen starts.
    gst_init(nullptr, nullptr);
    // The decks' windows make the windows they lie in native, but not their
    // siblings: the rest of the screen keeps drawing as one.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    auto* layout = new QGridLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    for (Deck& deck : m_decks) {
        createDeck(deck);
        layout->addWidget(deck.window, 0, 0);
    }
}

void GstMediaPlayer::createDeck(Deck& deck) {
    deck.window = new VideoWindow(m_host);
    deck.window->hide();
    const WId window = deck.window->winId();

    deck.pipeline = gst_element_factory_make("playbin", nullptr);
    deck.videoSink = gst_element_factory_make(videoSinkFactory(), nullptr);
    if (!deck.pipeline || !deck.videoSink) {
        // Without the framework's parts every title fails, with the reason.
        std::fputs(
            "overlay: the media player cannot start: GStreamer's playbin or X video sink "
            "is missing\n",
            stderr);
        return;
    }
    // The program's own window takes keys and clicks; the sink only draws.
    g_object_set(deck.videoSink, "handle-events", FALSE, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(deck.videoSink), "force-aspect-ratio"))
        g_object_set(deck.videoSink, "force-aspect-ratio", TRUE, nullptr);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(deck.videoSink), guintptr(window));
    g_object_set(deck.pipeline, "video-sink", deck.videoSink, nullptr);
    // Both decks on one clock, so that one can be started for a moment
    // reckoned on the other.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(deck.pipeline), clock);
    gst_object_unref(clock);

    deck.bus = gst_element_get_bus(deck.pipeline);
    gst_bus_set_sync_handler(deck.bus, giveWindow, reinterpret_cast<gpointer>(window), nullptr);
    GPollFD poll{};
    gst_bus_get_pollfd(deck.bus, &poll);
    deck.notifier = new QSocketNotifier(poll.fd, QSocketNotifier::Read, this);
    const size_t index = size_t(&deck - m_decks.data());
    connect(deck.notifier, &QSocketNotifier::activated, this,
            [this, index] { drainBus(m_decks[index]); });

    // A sink drawing into a window that is gone would end the process (an X
    // error).
    connect(deck.window, &VideoWindow::closing, this, [this, index] {
        m_decks[index].window = nullptr;
        reset(m_decks[index]);
        m_pair.Reset(int(index));
    });

    GstElement* sink = deck.videoSink;
    auto redraw = [this, index, sink] {
        if (m_pair.At(int(index)).state != DeckState::Idle)
            gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink));
    };
    connect(deck.window, &VideoWindow::exposed, this, redraw);
    connect(deck.window, &VideoWindow::resized, this, [redraw, sink] {
        // The sink asks upstream for pictures of the window's new size.
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_push_event(pad, gst_event_new_reconfigure());
            gst_object_unref(pad);
        }
        redraw();
    });
}

void GstMediaPlayer::destroyDeck(Deck& deck) {
    if (deck.pipeline) {
        gst_element_set_state(deck.pipeline, GST_STATE_NULL);
        gst_object_unref(deck.pipeline);
        deck.pipeline = nullptr;
    }
    if (deck.bus) {
        gst_bus_set_sync_handler(deck.bus, nullptr, nullptr, nullptr);
        gst_object_unref(deck.bus);
        deck.bus = nullptr;
    }
    delete deck.notifier;
    deck.notifier = nullptr;
}

void GstMediaPlayer::drainBus(Deck& deck) {
    if (!deck.bus)
        return;
    while (GstMessage* message = gst_bus_pop(deck.bus)) {
        onMessage(deck, message);
        gst_message_unref(message);
    }
}

void GstMediaPlayer::onMessage(Deck& deck, GstMessage* message) {
    const int index = indexOf(deck);
    const bool isCurrent = index == m_pair.CurrentIndex();
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString why = error ? QString::fromUtf8(error->message) : QString();
            if (error)
                g_error_free(error);
            switch (m_pair.Failed(index)) {
                case DeckPair::Outcome::TitleEnded:
                    failTitle(why);
                    break;
                case DeckPair::Outcome::CueFailed:
                    cueFailed(m_pair.At(index).file, why);
                    break;
                default:
                    break;
            }
            return;
        }
        case GST_MESSAGE_EOS:
            if (m_pair.Ended(index) == DeckPair::Outcome::TitleEnded) {
                m_handoverTimer->stop();
                // The started deck's first picture takes the place of the last one.
                if (m_pair.Waiting().started)
                    show(waiting());
                endTitle(Played);
            }
            return;
        case GST_MESSAGE_ASYNC_DONE: {
            int videos = 0;
            g_object_get(deck.pipeline, "n-video", &videos, nullptr);
            deck.window->setVisible(videos > 0);
            const bool prerolled = m_pair.At(index).state == DeckState::Prerolling;
            m_pair.Loaded(index);
            if (prerolled)
                deck.window->lower();
            if (isCurrent) {
                deck.window->raise();
                // The title plays: the next one may be prerolled, and started in
                // time.
                serveCueLater();
            }
            scheduleHandover();
            return;
        }
        case GST_MESSAGE_DURATION_CHANGED:
            scheduleHandover();
            return;
        default:
            return;
    }
}

void GstMediaPlayer::reset(Deck& deck) {
    if (!deck.pipeline)
        return;
    gst_element_set_state(deck.pipeline, GST_STATE_NULL);
    // What it said about the title it had is of no interest any more.
    gst_bus_set_flushing(deck.bus, TRUE);
    gst_bus_set_flushing(deck.bus, FALSE);
    if (deck.window)
        deck.window->hide();
}

void GstMediaPlayer::load(Deck& deck, const QString& fileName, bool prerolled) {
    reset(deck);
    const int index = indexOf(deck);
    if (!deck.pipeline) {
        const DeckPair::Outcome outcome = m_pair.Failed(index);
        const quint64 title = m_pair.Title();
        const QString why = QStringLiteral("GStreamer's playbin is missing");
        QMetaObject::invokeMethod(
            this,
            [this, outcome, title, fileName, why] {
                if (outcome == DeckPair::Outcome::TitleEnded && title == m_pair.Title())
                    failTitle(why);
                else if (outcome == DeckPair::Outcome::CueFailed)
                    cueFailed(fileName, why);
            },
            Qt::QueuedConnection);
        return;
    }
    const QByteArray uri = QUrl::fromLocalFile(PlayablePath(fileName)).toEncoded();
    g_object_set(deck.pipeline, "uri", uri.constData(), nullptr);
    // A prerolled deck keeps the base time it is given; one that plays at
    // once takes the clock's.
    gst_element_set_start_time(deck.pipeline, prerolled ? GST_CLOCK_TIME_NONE : 0);
    // A failure says why on the bus.
    gst_element_set_state(deck.pipeline, prerolled ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void GstMediaPlayer::startNow(Deck& deck) {
    if (!deck.pipeline)
        return;
    gst_element_set_start_time(deck.pipeline, 0);
    gst_element_set_state(deck.pipeline, GST_STATE_PLAYING);
}

void GstMediaPlayer::show(Deck& deck) {
    if (deck.window)
        deck.window->raise();
}

void GstMediaPlayer::failTitle(const QString& why, bool say) {
    if (say)
        SayUnplayable(m_pair.File(), why);
    endTitle(Failed);
}

void GstMediaPlayer::cueFailed(const QString& file, const QString& why) {
    SayUnplayable(file, why);
    m_handoverTimer->stop();
    reset(waiting());
    serveCueLater();
}

void GstMediaPlayer::endTitle(Result result) {
    const quint64 title = m_pair.EndTitle();
    QMetaObject::invokeMethod(
        this,
        [this, title, result] {
            if (title == m_pair.Title())
                emit EndOfStream(result);
        },
        Qt::QueuedConnection);
}

void GstMediaPlayer::Cue(const QStringList& fileNames) {
    // A deck started for a title that is no longer the next one stops.
    if (m_pair.Cue(fileNames)) {
        reset(waiting());
        show(current());
    }
    serveCue();
    scheduleHandover();
}

void GstMediaPlayer::serveCueLater() {
    if (m_serveQueued)
        return;
    m_serveQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_serveQueued = false;
            serveCue();
        },
        Qt::QueuedConnection);
}

void GstMediaPlayer::serveCue() {
    if (!m_decks[0].pipeline && m_pair.CueList().isEmpty())
        return;
    ensureDecks();
    const DeckPair::Serving serving =
        m_pair.Serve([](const QString& file) { return WhyNotPlayable(PlayablePath(file)); });
    for (const auto& [file, why] : serving.refused)
        SayUnplayable(file, why);
    if (serving.action == DeckPair::Serving::Action::Load)
        load(waiting(), serving.file, true);
    else if (serving.action == DeckPair::Serving::Action::Release)
        reset(waiting());
}

void GstMediaPlayer::scheduleHandover() {
    Deck& playing = current();
    if (!m_pair.HandoverPossible() || !reachedPlaying(playing.pipeline)) {
        m_handoverTimer->stop();
        return;
    }
    const GstClockTime duration = queryDuration(playing.pipeline);
    if (!GST_CLOCK_TIME_IS_VALID(duration)) {
        m_handoverTimer->stop();
        return;
    }
    const GstClockTime end = gst_element_get_base_time(playing.pipeline) + duration;
    const GstClockTimeDiff wait = GstClockTimeDiff(end) - GstClockTimeDiff(clockNow());
    m_handoverTimer->start(int(std::max<GstClockTimeDiff>(0, wait - kHandoverLead) / GST_MSECOND));
}

void GstMediaPlayer::handOver() {
    Deck& next = waiting();
    Deck& playing = current();
    if (!m_pair.HandoverPossible() || !reachedPlaying(playing.pipeline))
        return;
    const GstClockTime duration = queryDuration(playing.pipeline);
    if (!GST_CLOCK_TIME_IS_VALID(duration))
        return;
    // The sinks render a sample at base time + running time + latency: the
    // next title's first is due when the current one's last has ended.
    const GstClockTimeDiff end = GstClockTimeDiff(gst_element_get_base_time(playing.pipeline) +
                                                  duration + queryLatency(playing.pipeline));
    const GstClockTimeDiff now = GstClockTimeDiff(clockNow());
    if (end - now > kHandoverLead + GST_MSECOND) {
        m_handoverTimer->start(int((end - now - kHandoverLead) / GST_MSECOND));
        return;
    }
    const GstClockTimeDiff latency = GstClockTimeDiff(queryLatency(next.pipeline));
    m_pair.StartedAhead();
    // Late (a busy machine): it starts now rather than skip its beginning.
    gst_element_set_base_time(next.pipeline, GstClockTime(std::max(end, now + latency) - latency));
    gst_element_set_state(next.pipeline, GST_STATE_PLAYING);
}

void GstMediaPlayer::Open(const QString& fileName) {
    ensureDecks();
    m_handoverTimer->stop();
    Deck& before = current();
    const DeckPair::Opening opening = m_pair.Open(fileName);
    switch (opening.how) {
        case DeckPair::Opened::Cued: {
            // Prerolled, perhaps started already: the waiting deck is the
            // current one now, and the deck before waits for the title after it.
            if (opening.cutting)
                reset(before);
            Deck& deck = current();
            if (!opening.startedAhead)
                startNow(deck);
            show(deck);
            if (opening.endedAhead)
                endTitle(Played);
            else
                serveCueLater();
            return;
        }
        case DeckPair::Opened::Unplayable:
            // Found out while prerolling, and said then. A deck started for the
            // title after it plays on.
            if (opening.cutting)
                reset(current());
            failTitle(QString(), false);
            return;
        case DeckPair::Opened::Load:
            break;
    }
    if (opening.dropWaiting)
        reset(waiting());
    Deck& deck = current();
    const QString why = WhyNotPlayable(PlayablePath(fileName));
    if (!why.isEmpty()) {
        reset(deck);
        m_pair.Reset(m_pair.CurrentIndex());
        failTitle(why);
        return;
    }
    load(deck, fileName, false);
    show(deck);
}

void GstMediaPlayer::Stop() {
    m_handoverTimer->stop();
    if (m_pair.Stop())
        reset(waiting());
    if (m_decks[0].pipeline)
        reset(current());
}
