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

QString GstMediaPlayer::cuedFile() const {
    const Deck& deck = m_decks[size_t(1 - m_current)];
    return deck.cued ? deck.file : QString();
}

QWidget* GstMediaPlayer::videoWindow() {
    ensureDecks();
    return current().window;
}

bool GstMediaPlayer::isPlaying() const {
    const Deck& deck = m_decks[size_t(m_current)];
    return m_open && deck.state == DeckState::Playing;
}

QString GstMediaPlayer::videoSinkName() const {
    const Deck& deck = m_decks[size_t(m_current)];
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
    });

    GstElement* sink = deck.videoSink;
    auto redraw = [this, index, sink] {
        if (m_decks[index].state != DeckState::Idle)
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
    const bool isCurrent = &deck == &current();
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString why = error ? QString::fromUtf8(error->message) : QString();
            if (error)
                g_error_free(error);
            if (deck.state == DeckState::Failed || deck.state == DeckState::Idle)
                return;
            deck.state = DeckState::Failed;
            if (isCurrent && m_open)
                failTitle(why);
            else if (!isCurrent && deck.cued)
                cueFailed(why);
            return;
        }
        case GST_MESSAGE_EOS:
            if (deck.state != DeckState::Playing)
                return;
            deck.state = DeckState::Ended;
            if (isCurrent && m_open) {
                m_handoverTimer->stop();
                // The started deck's first picture takes the place of the last one.
                if (waiting().started)
                    show(waiting());
                endTitle(Played);
            }
            return;
        case GST_MESSAGE_ASYNC_DONE: {
            int videos = 0;
            g_object_get(deck.pipeline, "n-video", &videos, nullptr);
            deck.window->setVisible(videos > 0);
            if (deck.state == DeckState::Prerolling) {
                deck.state = DeckState::Ready;
                deck.window->lower();
            } else if (deck.state == DeckState::Starting) {
                deck.state = DeckState::Playing;
            }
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
    deck.state = DeckState::Idle;
    deck.cued = false;
    deck.started = false;
    if (deck.window)
        deck.window->hide();
}

void GstMediaPlayer::load(Deck& deck, const QString& fileName, bool prerolled) {
    reset(deck);
    deck.file = fileName;
    if (!deck.pipeline) {
        deck.state = DeckState::Failed;
        QMetaObject::invokeMethod(
            this,
            [this, &deck] {
                if (&deck == &current() && m_open)
                    failTitle(QStringLiteral("GStreamer's playbin is missing"));
                else if (deck.cued)
                    cueFailed(QStringLiteral("GStreamer's playbin is missing"));
            },
            Qt::QueuedConnection);
        return;
    }
    const QByteArray uri = QUrl::fromLocalFile(PlayablePath(fileName)).toEncoded();
    g_object_set(deck.pipeline, "uri", uri.constData(), nullptr);
    // A prerolled deck keeps the base time it is given; one that plays at
    // once takes the clock's.
    gst_element_set_start_time(deck.pipeline, prerolled ? GST_CLOCK_TIME_NONE : 0);
    deck.state = prerolled ? DeckState::Prerolling : DeckState::Starting;
    // A failure says why on the bus.
    gst_element_set_state(deck.pipeline, prerolled ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void GstMediaPlayer::startNow(Deck& deck) {
    // Still prerolling: it plays once it has.
    if (deck.state == DeckState::Ready)
        deck.state = DeckState::Playing;
    else if (deck.state == DeckState::Prerolling)
        deck.state = DeckState::Starting;
    else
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
        SayUnplayable(m_file, why);
    endTitle(Failed);
}

void GstMediaPlayer::cueFailed(const QString& why) {
    Deck& deck = waiting();
    SayUnplayable(deck.file, why);
    m_unplayable.insert(deck.file);
    m_handoverTimer->stop();
    reset(deck);
    serveCueLater();
}

void GstMediaPlayer::endTitle(Result result) {
    m_open = false;
    const quint64 title = m_title;
    QMetaObject::invokeMethod(
        this,
        [this, title, result] {
            if (title == m_title)
                emit EndOfStream(result);
        },
        Qt::QueuedConnection);
}

void GstMediaPlayer::Cue(const QStringList& fileNames) {
    m_cue = fileNames;
    KeepExpectedOnly(m_unplayable, m_cue);
    // A deck started for a title that is no longer the next one stops.
    Deck& deck = waiting();
    if (deck.started) {
        if (FirstPlayable(m_cue, m_unplayable) != deck.file) {
            reset(deck);
            show(current());
        }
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
    if (!m_decks[0].pipeline && m_cue.isEmpty())
        return;
    ensureDecks();
    Deck& deck = waiting();
    if (deck.started)
        return;
    // Prerolling starts once the current title plays: one that fails at once
    // is not held up, and a list where every title fails is not prerolled
    // round and round.
    const bool started =
        m_open && (current().state == DeckState::Playing || current().state == DeckState::Ended);
    for (const QString& fileName : std::as_const(m_cue)) {
        if (m_unplayable.contains(fileName))
            continue;
        if (deck.cued && deck.file == fileName)
            return;
        if (!started)
            return;
        const QString why = WhyNotPlayable(PlayablePath(fileName));
        if (!why.isEmpty()) {
            SayUnplayable(fileName, why);
            m_unplayable.insert(fileName);
            continue;
        }
        load(deck, fileName, true);
        deck.cued = true;
        return;
    }
    if (deck.cued) {
        reset(deck);
        deck.file.clear();
    }
}

void GstMediaPlayer::scheduleHandover() {
    Deck& next = waiting();
    Deck& playing = current();
    if (!m_open || !next.cued || next.started || next.state != DeckState::Ready ||
        playing.state != DeckState::Playing || !reachedPlaying(playing.pipeline)) {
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
    if (!m_open || !next.cued || next.started || next.state != DeckState::Ready ||
        playing.state != DeckState::Playing || !reachedPlaying(playing.pipeline))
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
    next.started = true;
    next.state = DeckState::Playing;
    // Late (a busy machine): it starts now rather than skip its beginning.
    gst_element_set_base_time(next.pipeline, GstClockTime(std::max(end, now + latency) - latency));
    gst_element_set_state(next.pipeline, GST_STATE_PLAYING);
}

void GstMediaPlayer::Open(const QString& fileName) {
    ensureDecks();
    ++m_title;
    m_file = fileName;
    const bool cutting = m_open;
    m_open = true;
    m_handoverTimer->stop();
    const qsizetype expected = m_cue.indexOf(fileName);
    if (expected >= 0)
        m_cue.remove(0, expected + 1);

    Deck& next = waiting();
    if (next.cued && next.file == fileName && next.state != DeckState::Failed) {
        // Prerolled, perhaps started already: the waiting deck becomes the
        // current one, and the deck before waits for the title after it.
        if (cutting)
            reset(current());
        next.cued = false;
        m_current = 1 - m_current;
        Deck& deck = current();
        if (!deck.started)
            startNow(deck);
        deck.started = false;
        show(deck);
        if (deck.state == DeckState::Ended)
            endTitle(Played);
        else
            serveCueLater();
        return;
    }

    Deck& deck = current();
    if (m_unplayable.remove(fileName)) {
        // Found out while prerolling, and said then. A deck started for the
        // title after it plays on.
        if (cutting)
            reset(deck);
        failTitle(QString(), false);
        return;
    }
    if (next.started || next.cued)
        reset(next);
    const QString why = WhyNotPlayable(PlayablePath(fileName));
    if (!why.isEmpty()) {
        reset(deck);
        deck.file = fileName;
        failTitle(why);
        return;
    }
    load(deck, fileName, false);
    show(deck);
}

void GstMediaPlayer::Stop() {
    // An end already reported still arrives; the stopped title reports nothing.
    m_open = false;
    m_handoverTimer->stop();
    if (waiting().started)
        reset(waiting());
    if (m_decks[0].pipeline)
        reset(current());
}
