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
    const int index = indexOf(*deck);
    if (index == m_pair.CurrentIndex()) {
        if (status == QMediaPlayer::EndOfMedia && m_pair.IsOpen()) {
            if (m_pair.Ended(index) == DeckPair::Outcome::TitleEnded) {
                deck->reusable = true;
                m_handoverTimer->stop();
                // The started deck's first picture takes the place of the last one.
                if (m_pair.Waiting().started)
                    show(waiting().video);
                endTitle(Played);
            }
        } else if (status == QMediaPlayer::InvalidMedia && m_pair.IsOpen()) {
            if (m_pair.Failed(index) == DeckPair::Outcome::TitleEnded)
                failTitle(player->errorString());
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            // The title starts: the next one may be prerolled, and started in
            // time.
            m_pair.Loaded(index);
            serveCueLater();
            scheduleHandover();
        }
        emit mediaStatusChanged(status);
    } else if (m_pair.At(index).cued) {
        const bool started = m_pair.At(index).started;
        if (status == QMediaPlayer::InvalidMedia) {
            if (m_pair.Failed(index) == DeckPair::Outcome::CueFailed)
                cueFailed(m_pair.At(index).file, player->errorString(), started);
        } else if (status == QMediaPlayer::LoadedMedia) {
            m_pair.Loaded(index);
            scheduleHandover();
        } else if (status == QMediaPlayer::EndOfMedia && started) {
            // Played to its end before its title was opened: opening it ends
            // it at once, and its pipeline can take the next one.
            if (m_pair.Ended(index) == DeckPair::Outcome::Ahead)
                deck->reusable = true;
        }
    }
}

void QtMediaPlayer::onError(QMediaPlayer* player, QMediaPlayer::Error error,
                            const QString& errorString) {
    Deck* deck = deckOf(player);
    if (!deck)
        return;
    const int index = indexOf(*deck);
    if (index == m_pair.CurrentIndex()) {
        if (error != QMediaPlayer::NoError && m_pair.IsOpen() &&
            m_pair.Failed(index) == DeckPair::Outcome::TitleEnded)
            failTitle(errorString);
        emit errorOccurred(error, errorString);
    } else if (m_pair.At(index).cued && error != QMediaPlayer::NoError) {
        const bool started = m_pair.At(index).started;
        if (m_pair.Failed(index) == DeckPair::Outcome::CueFailed)
            cueFailed(m_pair.At(index).file, errorString, started);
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

void QtMediaPlayer::release(Deck& deck, bool started) {
    // A title cut short may still report: its player is not used again.
    deck.reusable = false;
    if (deck.player && started)
        deck.player->stop();
}

void QtMediaPlayer::failTitle(const QString& why, bool say) {
    if (say)
        SayUnplayable(m_pair.File(), why);
    current().reusable = false;
    endTitle(Failed);
}

void QtMediaPlayer::cueFailed(const QString& file, const QString& why, bool started) {
    SayUnplayable(file, why);
    m_handoverTimer->stop();
    release(waiting(), started);
    serveCueLater();
}

void QtMediaPlayer::endTitle(Result result) {
    const quint64 title = m_pair.EndTitle();
    QMetaObject::invokeMethod(
        this,
        [this, title, result] {
            if (title == m_pair.Title())
                emit EndOfStream(result);
        },
        Qt::QueuedConnection);
}

void QtMediaPlayer::Cue(const QStringList& fileNames) {
    // A deck started for a title that is no longer the next one stops.
    if (m_pair.Cue(fileNames)) {
        release(waiting(), true);
        if (current().video)
            show(current().video);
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
    const DeckPair::Serving serving =
        m_pair.Serve([](const QString& file) { return WhyNotPlayable(PlayablePath(file)); });
    for (const auto& [file, why] : serving.refused)
        SayUnplayable(file, why);
    if (serving.action == DeckPair::Serving::Action::Load) {
        ensureDeck(deck);
        // A deck that holds another title, or whose last one did not play to
        // its end, gets a fresh player.
        if (serving.replacing || !deck.reusable)
            replacePlayer(deck);
        deck.reusable = false;
        load(deck, serving.file);
    } else if (serving.action == DeckPair::Serving::Action::Release) {
        // Nothing to hold ready: the waiting deck lets go of its title.
        release(deck, false);
        replacePlayer(deck);
    }
}

std::optional<double> QtMediaPlayer::handoverWait() {
    Deck& next = waiting();
    QMediaPlayer* playing = current().player;
    if (!m_pair.HandoverPossible() || !next.player ||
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
    m_pair.StartedAhead();
    start(waiting());
}

void QtMediaPlayer::Open(const QString& fileName) {
    ensurePlayer();
    m_handoverTimer->stop();
    const bool startedAhead = m_pair.Waiting().started;
    Deck& before = current();
    const DeckPair::Opening opening = m_pair.Open(fileName);
    if (opening.how == DeckPair::Opened::Cued) {
        // Prerolled, perhaps started already: the waiting deck is the current
        // one now, and the deck before waits for the title after it.
        if (opening.cutting) {
            before.reusable = false;
            before.player->stop();
        }
        if (!opening.startedAhead)
            start(current());
        show(current().video);
        if (opening.endedAhead)
            endTitle(Played);
        return;
    }

    Deck& deck = current();
    if (opening.cutting)
        deck.reusable = false;
    if (opening.how == DeckPair::Opened::Unplayable) {
        // Found out while prerolling, and said then. A deck started for the
        // title after it plays on.
        if (opening.cutting)
            deck.player->stop();
        failTitle(QString(), false);
        return;
    }
    if (opening.dropWaiting)
        release(waiting(), startedAhead);
    if (!deck.reusable)
        replacePlayer(deck);
    deck.reusable = false;
    show(deck.video);
    const QString why = WhyNotPlayable(PlayablePath(fileName));
    if (!why.isEmpty()) {
        m_pair.Reset(m_pair.CurrentIndex());
        failTitle(why);
        return;
    }
    load(deck, fileName);
    start(deck);
}

void QtMediaPlayer::Stop() {
    m_handoverTimer->stop();
    if (m_pair.Stop())
        release(waiting(), true);
    if (current().player)
        current().player->stop();
}
