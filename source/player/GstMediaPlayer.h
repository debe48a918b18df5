#pragma once

#include "DeckPair.h"
#include "MediaPlayer.h"

#include <QStringList>
#include <QWidget>
#include <array>

class QSocketNotifier;
class QTimer;
typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

// A native child window that GStreamer's video sink draws into. Qt never paints
// it: the sink does, and is asked to draw its picture again when the window is
// exposed or resized.
class VideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit VideoWindow(QWidget* parent);
    ~VideoWindow() override;
    QPaintEngine* paintEngine() const override { return nullptr; }

signals:
    void exposed();
    void resized();
    // The window is about to go: nothing may draw into it any more.
    void closing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The media player on GStreamer directly: each title plays in a `playbin`
// whose video sink (XVideo where the X server has it, else plain X images)
// draws into a native child window of the player's place, so that no frame
// passes through Qt's composition (which, without a GPU, is OpenGL in
// software).
//
// It behaves as the Qt Multimedia player does: the end of a title is reported
// once, from the event loop, and dropped when another title was opened in the
// meantime; a file that is not a regular file never reaches the framework, and
// one it cannot play is reported as failed with one line on standard error;
// Stop ends a title without a report.
//
// Titles follow each other without a gap: there are two decks, each a playbin
// with its own window, stacked in the player's place. The waiting deck
// prerolls the first playable title of the cue (its first picture and samples
// wait in the sinks). Both pipelines run on the system clock; shortly before
// the current title ends, the waiting deck is started with its base time set
// so that its first sample is due the moment the current title's last one
// ends. When the current title ends, the waiting deck's window comes on top;
// opening its title then only makes it the current one. Which deck plays,
// which waits and with what is DeckPair's; this class keeps the pipelines.
class GstMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit GstMediaPlayer(QWidget* parent);
    ~GstMediaPlayer() override;
    QWidget* widget() override;
    void Open(const QString& fileName) override;
    void Stop() override;
    void Cue(const QStringList& fileNames) override;

    // The file name last given to Open.
    QString currentFile() const { return m_pair.File(); }
    // The title that the waiting deck holds, or an empty text.
    QString cuedFile() const { return m_pair.CuedFile(); }
    // The window the current title's video is drawn in.
    QWidget* videoWindow();
    // Whether the current title plays (it was opened, has started and has
    // neither ended nor been stopped).
    bool isPlaying() const;
    // The name of the video sink's element ("ximagesink", "xvimagesink").
    QString videoSinkName() const;

private:
    // A deck's pipeline; what it holds and where it stands is m_pair's deck
    // of the same index.
    struct Deck {
        GstElement* pipeline = nullptr;
        GstElement* videoSink = nullptr;
        GstBus* bus = nullptr;
        QSocketNotifier* notifier = nullptr;
        VideoWindow* window = nullptr;
    };

    void ensureDecks();
    void createDeck(Deck& deck);
    void destroyDeck(Deck& deck);
    Deck& current() { return m_decks[size_t(m_pair.CurrentIndex())]; }
    Deck& waiting() { return m_decks[size_t(m_pair.WaitingIndex())]; }
    int indexOf(const Deck& deck) const { return int(&deck - m_decks.data()); }
    void drainBus(Deck& deck);
    void onMessage(Deck& deck, GstMessage* message);
    // Takes the deck's pipeline back to nothing, dropping whatever it still
    // had to say.
    void reset(Deck& deck);
    // Loads a title; `prerolled` holds it at its first picture, else it plays.
    void load(Deck& deck, const QString& fileName, bool prerolled);
    // Starts a prerolled deck now, or once it has prerolled.
    void startNow(Deck& deck);
    void show(Deck& deck);
    void serveCue();
    void serveCueLater();
    void cueFailed(const QString& file, const QString& why);
    void scheduleHandover();
    void handOver();
    void failTitle(const QString& why, bool say = true);
    void endTitle(Result result);

    QWidget* m_host;
    std::array<Deck, 2> m_decks;
    DeckPair m_pair;
    bool m_serveQueued = false;
    QTimer* m_handoverTimer = nullptr;
};
