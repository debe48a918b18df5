#include "QtMediaPlayer.h"

#include "PlayableFiles.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {}  // namespace

QtMediaPlayer::QtMediaPlayer(QWidget* parent) : MediaPlayer(parent), m_host(new QWidget(parent)) {
    // Black until a video shows, like the player's own surface.
    m_host->setAutoFillBackground(true);
    QPalette p = m_host->palette();
    p.setColor(QPalette::Window, Qt::black);
    m_host->setPalette(p);
    // The decks' video widgets lie on top of each other, the current one
    // uppermost; all stay shown, so that raising one shows its picture at once.
    m_stack = new QStackedLayout(m_host);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Until measured: GStreamer's default processing deadline of a sink, which
    // it waits before its first sample.
    for (auto& delays : m_startDelays)
        delays.fill(20);
    m_handoverTimer = new QTimer(this);
    m_handoverTimer->setSingleShot(true);
    m_handoverTimer->setTimerType(Qt::PreciseTimer);
    connect(m_handoverTimer, &QTimer::timeout, this, &QtMediaPlayer::handOver);
}

QWidget* QtMediaPlayer::widget() {
    return m_host;
}

QVideoWidget* QtMediaPlayer::videoWidget() {
    ensurePlayer();
    return current().video;
}

QMediaPlayer* QtMediaPlayer::player() {
    ensurePlayer();
    return current().player;
}

QString QtMediaPlayer::cuedFile() const {
    const Deck& deck = m_decks[1 - m_current];
    return deck.cued ? deck.file : QString();
}

void QtMediaPlayer::show(QVideoWidget* video) {
    if (m_stack->currentWidget() != video)
        m_stack->setCurrentWidget(video);
}

void QtMediaPlayer::ensurePlayer() {
    ensureDeck(current());
}

void QtMediaPlayer::ensureDeck(Deck& deck) {
    if (!deck.video) {
        // The video widget draws in a window of its own, which sets up its
        // drawing the first time it is asked to draw: on its first picture,
        // or when it first comes on screen. The framework's video sink then
        // rebuilds itself for the new drawing, and a title that plays or
        // starts at that moment stops for good (Qt 6.4 on GStreamer). So the
        // window is asked to draw once now, before any title is loaded.
        const QWindowList before = QGuiApplication::allWindows();
        deck.video = new QVideoWidget(m_host);
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (!before.contains(window) && window->parent()) {
                QEvent update(QEvent::UpdateRequest);
                QCoreApplication::sendEvent(window, &update);
            }
        }
        m_stack->addWidget(deck.video);
        // The waiting deck's widget, made later, goes beneath the current one.
        if (current().video && current().video != deck.video)
            deck.video->stackUnder(current().video);
    }
    if (!deck.player)
        createPlayer(deck);
}

void QtMediaPlayer::createPlayer(Deck& deck) {
    auto* player = new QMediaPlayer(this);
    deck.player = player;
    deck.reusable = true;
    player->setAudioOutput(new QAudioOutput(player));
    player->setVideoOutput(deck.video);
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this, player](QMediaPlayer::MediaStatus status) { onStatus(player, status); });
    connect(player, &QMediaPlayer::playbackStateChanged, this,
            [this, player](QMediaPlayer::PlaybackState state) {
                if (deckOf(player) == &current())
                    emit playbackStateChanged(state);
            });
    connect(player, &QMediaPlayer::errorOccurred, this,
            [this, player](QMediaPlayer::Error error, const QString& errorString) {
                onError(player, error, errorString);
            });
    connect(player, &QMediaPlayer::positionChanged, this,
            [this, player](qint64 position) { onPosition(player, position); });
}

void QtMediaPlayer::replacePlayer(Deck& deck) {
    QMediaPlayer* old = deck.player;
    if (old == m_measured)
        m_measured = nullptr;
    // Nothing the old player still says belongs to a current title.
    old->disconnect(this);
    old->setVideoOutput(nullptr);
    // Deleting (rather than stopping) also frees a pipeline that failed, which
    // would take a second to stop. This never runs inside one of the player's
    // signals (what reacts to them is queued), so it can go at once.
    delete old;
    deck.player = nullptr;
    createPlayer(deck);
}

QtMediaPlayer::Deck* QtMediaPlayer::deckOf(const QMediaPlayer* player) {
    for (Deck& deck : m_decks) {
        if (deck.player == player)
            return &deck;
    }
    return nullptr;
}

void QtMediaPlayer::onStatus(QMediaPlayer* player, QMediaPlayer::MediaStatus status) {
    Deck* deck = deckOf(player);
    if (!deck)
        return;
    if (deck == &current()) {
        if (status == QMediaPlayer::EndOfMedia && m_open) {
            deck->reusable = true;
            m_handoverTimer->stop();
            // The started deck's first picture takes the place of the last one.
            if (waiting().started)
                show(waiting().video);
            endTitle(Played);
        } else if (status == QMediaPlayer::InvalidMedia && m_open) {
            failTitle(player->errorString());
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            // The title starts: the next one may be prerolled, and started in
            // time.
            serveCueLater();
            scheduleHandover();
        }
        emit mediaStatusChanged(status);
    } else if (deck->cued) {
        if (status == QMediaPlayer::InvalidMedia)
            cueFailed(player->errorString());
        else if (status == QMediaPlayer::LoadedMedia)
            scheduleHandover();
        else if (status == QMediaPlayer::EndOfMedia && deck->started)
            deck->ended = true;
    }
}

void QtMediaPlayer::onError(QMediaPlayer* player, QMediaPlayer::Error error,
                            const QString& errorString) {
    Deck* deck = deckOf(player);
    if (deck == &current()) {
        if (error != QMediaPlayer::NoError && m_open)
            failTitle(errorString);
        emit errorOccurred(error, errorString);
    } else if (deck && deck->cued && error != QMediaPlayer::NoError) {
        cueFailed(errorString);
    }
}

void QtMediaPlayer::onPosition(QMediaPlayer* player, qint64 position) {
    if (player != m_measured || position <= 0)
        return;
    // The first sample played `position` ago; the rest of the time since the
    // start went into starting.
    m_measured = nullptr;
    const double delay = double(m_sinceStart.nsecsElapsed()) / 1e6 - double(position);
    if (delay >= 0 && delay < 1000) {
        auto& delays = m_startDelays[m_measuredVideo];
        int& next = m_nextDelay[m_measuredVideo];
        delays[size_t(next)] = delay;
        next = (next + 1) % int(delays.size());
    }
}

double QtMediaPlayer::startDelay(const QMediaPlayer* player) const {
    const auto& delays = m_startDelays[player->hasVideo()];
    return *std::min_element(delays.begin(), delays.end());
}

void QtMediaPlayer::load(Deck& deck, const QString& fileName) {
    deck.file = fileName;
    // A file name is relative to the current directory; the framework wants an
    // absolute address.
    deck.player->setSource(QUrl::fromLocalFile(PlayablePath(fileName)));
}

void QtMediaPlayer::start(Deck& deck) {
    // Only a prerolled start tells how far ahead the next one must be made: a
    // title opened cold spends most of its start in opening.
    const bool prerolled = deck.player->mediaStatus() == QMediaPlayer::LoadedMedia;
    deck.player->play();
    m_measured = prerolled ? deck.player : nullptr;
    m_measuredVideo = deck.player->hasVideo();
    m_sinceStart.start();
}

void QtMediaPlayer::release(Deck& deck) {
    // A title cut short may still report: its player is not used again.
    deck.reusable = false;
    if (deck.player && deck.started)
        deck.player->stop();
    deck.cued = false;
    deck.started = false;
    deck.ended = false;
}

void QtMediaPlayer::failTitle(const QString& why, bool say) {
    if (say)
        SayUnplayable(m_file, why);
    current().reusable = false;
    endTitle(Failed);
}

void QtMediaPlayer::cueFailed(const QString& why) {
    Deck& deck = waiting();
    SayUnplayable(deck.file, why);
    m_unplayable.insert(deck.file);
    m_handoverTimer->stop();
    release(deck);
    serveCueLater();
}

void QtMediaPlayer::endTitle(Result result) {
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

void QtMediaPlayer::Cue(const QStringList& fileNames) {
    m_cue = fileNames;
    KeepExpectedOnly(m_unplayable, m_cue);
    // A deck started for a title that is no longer the next one stops.
    Deck& deck = waiting();
    if (deck.started) {
        if (FirstPlayable(m_cue, m_unplayable) != deck.file) {
            release(deck);
            if (current().video)
                show(current().video);
        }
    }
    serveCue();
    scheduleHandover();
}

void QtMediaPlayer::serveCueLater() {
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

void QtMediaPlayer::serveCue() {
    Deck& deck = waiting();
    if (deck.started)
        return;
    // Prerolling starts once the current title plays: a title that fails at
    // once is not held up by the next one's preroll, and a list where every
    // title fails is not prerolled round and round.
    QMediaPlayer* playing = current().player;
    const QMediaPlayer::MediaStatus status =
        playing ? playing->mediaStatus() : QMediaPlayer::NoMedia;
    const bool started =
        m_open && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
                   status == QMediaPlayer::BufferedMedia);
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
        ensureDeck(deck);
        // A deck that holds another title, or whose last one did not play to
        // its end, gets a fresh player.
        if (deck.cued || !deck.reusable)
            replacePlayer(deck);
        deck.reusable = false;
        deck.cued = true;
        load(deck, fileName);
        return;
    }
    // Nothing to hold ready: the waiting deck lets go of its title.
    if (deck.cued) {
        release(deck);
        deck.file.clear();
        replacePlayer(deck);
    }
}

std::optional<double> QtMediaPlayer::handoverWait() {
    Deck& next = waiting();
    QMediaPlayer* playing = current().player;
    if (!m_open || !next.cued || next.started || !next.player ||
        next.player->mediaStatus() != QMediaPlayer::LoadedMedia || !playing ||
        playing->playbackState() != QMediaPlayer::PlayingState || playing->duration() <= 0)
        return std::nullopt;
    return double(playing->duration() - playing->position()) - startDelay(next.player);
}

void QtMediaPlayer::scheduleHandover() {
    const std::optional<double> wait = handoverWait();
    if (!wait) {
        m_handoverTimer->stop();
        return;
    }
    m_handoverTimer->start(std::max(0, int(*wait)));
}

void QtMediaPlayer::handOver() {
    // Read the position again: the time left may have been long.
    const std::optional<double> wait = handoverWait();
    if (!wait)
        return;
    if (*wait >= 1) {
        m_handoverTimer->start(int(*wait));
        return;
    }
    Deck& next = waiting();
    next.started = true;
    start(next);
}

void QtMediaPlayer::Open(const QString& fileName) {
    ensurePlayer();
    ++m_title;
    m_file = fileName;
    const bool cutting = m_open;
    m_open = true;
    m_handoverTimer->stop();
    // The titles expected up to this one have had their turn.
    const qsizetype expected = m_cue.indexOf(fileName);
    if (expected >= 0)
        m_cue.remove(0, expected + 1);

    Deck& next = waiting();
    if (next.cued && next.file == fileName) {
        // Prerolled, perhaps started already: the waiting deck becomes the
        // current one, and the deck before waits for the title after it.
        if (cutting) {
            current().reusable = false;
            current().player->stop();
        }
        const bool started = next.started;
        const bool ended = next.ended;
        next.cued = false;
        next.started = false;
        next.ended = false;
        m_current = 1 - m_current;
        if (!started)
            start(current());
        show(current().video);
        if (ended) {
            current().reusable = true;
            endTitle(Played);
        }
        return;
    }

    Deck& deck = current();
    if (cutting)
        deck.reusable = false;
    if (m_unplayable.remove(fileName)) {
        // Found out while prerolling, and said then. A deck started for the
        // title after it plays on.
        if (cutting)
            deck.player->stop();
        failTitle(QString(), false);
        return;
    }
    if (next.started)
        release(next);
    if (!deck.reusable)
        replacePlayer(deck);
    deck.reusable = false;
    deck.file = fileName;
    show(deck.video);
    const QString why = WhyNotPlayable(PlayablePath(fileName));
    if (!why.isEmpty()) {
        failTitle(why);
        return;
    }
    load(deck, fileName);
    start(deck);
}

void QtMediaPlayer::Stop() {
    // An end already reported still arrives; the stopped title reports nothing.
    m_open = false;
    m_handoverTimer->stop();
    if (waiting().started)
        release(waiting());
    if (current().player)
        current().player->stop();
}
