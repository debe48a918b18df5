#pragma once

#include "DeckPair.h"
#include "MediaPlayer.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QStringList>
#include <array>
#include <optional>

class QStackedLayout;
class QTimer;
class QVideoWidget;

// The real media framework behind the media player control: QMediaPlayers with
// their own QAudioOutputs, showing video in the player's place.
//
// The end of a title is reported once: when it has played to its end, or when
// the framework reports an error for it (a file it cannot open must not hold up
// continuous play). The report is delivered from the event loop, never from
// inside the framework's own signal, and it is dropped when another title was
// opened in the meantime. Stop ends a title without a report.
//
// Titles follow each other without a gap. There are two decks, each a
// QMediaPlayer with its own video widget: one plays the current title, the
// other waits. While a title plays, the waiting deck opens and prerolls the
// first title of the cue that can be played (its first samples and its first
// picture wait in the sinks). A sink plays its first sample a while after it
// is started (GStreamer's processing deadline, 20 ms for its audio sinks), so
// the waiting deck is started that long before the current title's last
// sample, reckoned from the current title's position and duration; how long
// the start took is measured on every title from the framework's own position
// and used for the next. When the current title ends, the waiting deck's
// picture comes on top; opening its title then only makes it the current one.
// A title of the cue that fails while it is prerolled is reported then and
// remembered: opening it ends it at once as a failed title, and the waiting
// deck has moved on to the one after it. Which deck plays, which waits and
// with what is DeckPair's; this class keeps the framework's players.
class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QWidget* parent);
    QWidget* widget() override;
    void Open(const QString& fileName) override;
    void Stop() override;
    void Cue(const QStringList& fileNames) override;

    // The framework's player of the current title. Another one takes over when
    // a title is opened that was prerolled, or after one that failed or was cut
    // short, so keep it no longer.
    QMediaPlayer* player();
    // The widget the current title's video is drawn on, inside widget().
    QVideoWidget* videoWidget();
    // The file name last given to Open.
    QString currentFile() const { return m_pair.File(); }
    // The title that the waiting deck holds (being prerolled, ready or already
    // started), or an empty text.
    QString cuedFile() const { return m_pair.CuedFile(); }

signals:
    // The current player's reports, whichever player that is.
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void errorOccurred(QMediaPlayer::Error error, const QString& errorString);

private:
    // A deck's framework player; what it holds and where it stands is
    // m_pair's deck of the same index.
    struct Deck {
        QMediaPlayer* player = nullptr;
        QVideoWidget* video = nullptr;
        // The last title played to its end, so the pipeline can take the next
        // one. After an error the framework's pipeline keeps failing (and
        // reports the old title's errors for the new one), and a title cut
        // short may still report; a new player is made instead.
        bool reusable = true;
    };

    // The framework is set up when it is first needed, not while the screen
    // starts: creating its video output alone costs tens of milliseconds.
    void ensurePlayer();
    void ensureDeck(Deck& deck);
    void createPlayer(Deck& deck);
    void replacePlayer(Deck& deck);
    Deck& current() { return m_decks[size_t(m_pair.CurrentIndex())]; }
    Deck& waiting() { return m_decks[size_t(m_pair.WaitingIndex())]; }
    Deck* deckOf(const QMediaPlayer* player);
    int indexOf(const Deck& deck) const { return int(&deck - m_decks.data()); }
    void onStatus(QMediaPlayer* player, QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer* player, QMediaPlayer::Error error, const QString& errorString);
    void onPosition(QMediaPlayer* player, qint64 position);
    void load(Deck& deck, const QString& fileName);
    // Puts a deck's video widget on top of the other.
    void show(QVideoWidget* video);
    void start(Deck& deck);
    // The deck lets go of its title; one that was started is stopped.
    void release(Deck& deck, bool started);
    // Gives the waiting deck the first title of the cue that may be playable.
    void serveCue();
    void serveCueLater();
    void cueFailed(const QString& file, const QString& why, bool started);
    // How long from now the waiting deck is to be started, in milliseconds;
    // nothing when it is not to be started ahead: it holds no prerolled title,
    // or the current title does not play or has no known length.
    std::optional<double> handoverWait();
    // Starts the waiting deck when the current title is about to end.
    void scheduleHandover();
    void handOver();
    void failTitle(const QString& why, bool say = true);
    void endTitle(Result result);

    QWidget* m_host;
    QStackedLayout* m_stack = nullptr;
    std::array<Deck, 2> m_decks;
    DeckPair m_pair;
    bool m_serveQueued = false;
    QTimer* m_handoverTimer = nullptr;
    // How long a prerolled deck takes from its start to its first sample,
    // milliseconds, for titles without and with video (their sinks differ):
    // the smallest of the last few measured.
    std::array<std::array<double, 4>, 2> m_startDelays{};
    std::array<int, 2> m_nextDelay{};
    double startDelay(const QMediaPlayer* player) const;
    // The deck whose start is being measured, and since when it runs.
    QMediaPlayer* m_measured = nullptr;
    bool m_measuredVideo = false;
    QElapsedTimer m_sinceStart;
};
