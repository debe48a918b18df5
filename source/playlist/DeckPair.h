#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>

// Where one deck of a player stands with the title it holds.
enum class DeckState {
    Idle,        // holds no title, or let go of it
    Prerolling,  // loading a title to be held at its first picture
    Ready,       // holds its title at its first picture
    Starting,    // loading a title that plays once loaded
    Playing,
    Ended,  // played its title to the end
    Failed,
};

// The two decks of a gapless media player, as rules without a framework: one
// deck plays the current title, the other waits with the first title of the
// cue that may be played, prerolled, and may be started ahead of the current
// title's end so that its first sample follows the last one without a gap.
// Opening the title the waiting deck holds makes that deck the current one.
//
// Each player drives it: it tells what the framework did (Loaded, Ended,
// Failed) and asks what to do (Open, Cue, Serve, Stop); the answers say which
// deck to load, start, stop or show, and the player does that with its
// framework. The end of a title is reported once per opened title: Title()
// counts them, so that a report made for one title can be dropped when another
// has been opened meanwhile.
class DeckPair {
public:
    struct Deck {
        // The current title, or the waiting deck's title.
        QString file;
        DeckState state = DeckState::Idle;
        // The waiting deck holds a title of the cue.
        bool cued = false;
        // The waiting deck was started ahead of the current title's end.
        bool started = false;
    };

    int CurrentIndex() const { return m_current; }
    int WaitingIndex() const { return 1 - m_current; }
    const Deck& At(int index) const { return m_decks[size_t(index)]; }
    const Deck& Current() const { return At(m_current); }
    const Deck& Waiting() const { return At(1 - m_current); }
    // The file last opened.
    QString File() const { return m_file; }
    // The title the waiting deck holds, or an empty text.
    QString CuedFile() const;
    // Counts the titles opened.
    quint64 Title() const { return m_title; }
    // The current title is open: it has neither ended nor been stopped.
    bool IsOpen() const { return m_open; }
    bool IsUnplayable(const QString& file) const { return m_unplayable.contains(file); }
    // The titles expected to follow, as the last Cue gave them less those
    // opened since.
    const QStringList& CueList() const { return m_cue; }

    enum class Opened {
        Cued,        // the waiting deck held it and is the current one now
        Unplayable,  // found out while prerolling (and said then): it fails at once
        Load,        // the current deck is to load and start it
    };
    struct Opening {
        Opened how = Opened::Load;
        // Another title was open: the deck that played it is to stop (for
        // Cued the deck that waits now, otherwise the current one).
        bool cutting = false;
        // Cued: the deck had been started ahead (else it is to start now),
        // and had even played to its end (its title ends at once).
        bool startedAhead = false;
        bool endedAhead = false;
        // Load: the waiting deck is to let go of its title.
        bool dropWaiting = false;
    };
    Opening Open(const QString& file);

    // The titles expected to follow, in order. Returns whether the waiting
    // deck, started ahead for a title no longer the next one, is to stop.
    bool Cue(const QStringList& files);

    struct Serving {
        enum class Action { None, Load, Release } action = Action::None;
        QString file;
        // Load: the waiting deck held another title of the cue before.
        bool replacing = false;
        // Titles of the cue found unplayable, with the reason, to be said.
        QList<std::pair<QString, QString>> refused;
    };
    // Gives the waiting deck the first title of the cue that may be played,
    // once the current title plays; `whyNot` tells why a file cannot be
    // handed to the framework (empty when it can).
    Serving Serve(const std::function<QString(const QString&)>& whyNot);

    // Stops the current title without a report. Returns whether the waiting
    // deck had been started ahead and is to stop too.
    bool Stop();

    // What the framework did with a deck's title.
    void Loaded(int index);
    enum class Outcome {
        Ignored,     // of a title no longer of interest
        TitleEnded,  // the current title is over: report it
        Ahead,       // the waiting deck, started ahead, has played to its end
        CueFailed,   // the waiting deck's title cannot be played: the deck let go of it
    };
    Outcome Ended(int index);
    Outcome Failed(int index);

    // Whether the waiting deck may be started ahead now: it holds its title
    // ready while the current one plays.
    bool HandoverPossible() const;
    void StartedAhead();

    // The current title's end is being reported: it is no longer open.
    // Returns the title the report belongs to.
    quint64 EndTitle();
    // A deck lets go of its title.
    void Reset(int index);

private:
    Deck& deck(int index) { return m_decks[size_t(index)]; }

    std::array<Deck, 2> m_decks;
    int m_current = 0;
    QString m_file;
    quint64 m_title = 0;
    bool m_open = false;
    QStringList m_cue;
    // Titles of the cue found unplayable while prerolling, remembered while
    // they are expected.
    QSet<QString> m_unplayable;
};
