#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Continuous play (the end of a title starts the next entry) and loop (after
// the last entry the first follows). Process-wide, read everywhere by these
// names; only PlaylistController writes them.
extern const bool& gPlaying;
extern const bool& gLoop;

// The playlist's state and rules: its entries, the entry that plays, continuous
// play and loop, titles that failed in a row, and which entries continuous play
// starts next. It knows no widget and no player: the list box shows what it
// says (EntryText), and the main window opens the titles it asks for.
//
// Two positions are kept apart, as the list has always had them: Position()
// is the position last given to Start, which adding and removing entries do
// not move and from which continuous play goes on; PlayingRow() is the entry
// that carries the play marker, which moves with its entry when one before it
// goes and is gone with it.
class PlaylistController : public QObject {
    Q_OBJECT
public:
    // How many entries ahead the cue looks, so that the player can pass over a
    // few it cannot play.
    static constexpr int kCueAhead = 8;

    explicit PlaylistController(QObject* parent = nullptr);

    // Entries.
    int Count() const { return int(m_entries.size()); }
    // The file name of the entry at `row` as it was added; empty outside the list.
    QString FileName(int row) const;
    // The media root it was added under (remote commands), or an empty text.
    QString MediaRoot(int row) const;
    QStringList FileNames() const;
    // The text the list box shows for an entry: the number prefix ("3 ") when
    // `numbered`, inside the play marker ("[[ 3 name ]]") while it plays.
    QString EntryText(int row, bool numbered) const;
    static QString EntryText(const QString& fileName, int row, bool numbered, bool marked);

    // Appends entries in the order given.
    void Append(const QStringList& fileNames, const QString& mediaRoot = QString());
    // Removes one entry; the entries behind it move up. A list left empty ends
    // continuous play. Nothing for a row outside the list.
    void Remove(int row);
    // Removes every entry and ends continuous play; the title that plays plays on.
    void Clear();

    // What plays.
    int Position() const { return m_position; }
    // The entry that plays (it carries the play marker), or -1.
    int PlayingRow() const { return m_playing; }
    int FailuresInRow() const { return m_failuresInRow; }
    // Continuous play waits for an entry's file to come: none can be played yet.
    bool WaitingForFile() const { return m_waitingForFile; }

    void SetContinuousPlay(bool on);
    void SetLoop(bool on);

    // Whether an entry's file can be opened now (an address whose file is
    // still being fetched cannot). Every file can without one.
    void SetAvailability(std::function<bool(const QString& fileName)> available);

    // Makes the entry at `row` the one that plays and asks for its title
    // (titleRequested). Continuous play passes over entries whose files are
    // not there yet; a row outside the list only takes the marker away.
    void Start(int row);
    // The title that played has ended: played to its end, or failed. Starts
    // what continuous play starts next, or stops it when every entry has
    // failed in a row.
    void TitleEnded(bool played);
    // The file of an entry has come (or will not come); continuous play that
    // waits for it starts that entry.
    void FileArrived(const QString& fileName);

    // The rows continuous play will start after the one that plays, in its
    // order, at most kCueAhead and round the loop at most once; none while
    // continuous play is off or nothing plays.
    QList<int> CueRows() const;

    // Back to the start: continuous play and loop off. For tests.
    static void ResetProcessState();

signals:
    void entriesAppended(int first, int count);
    void entryRemoved(int row);
    void entriesCleared();
    // The play marker moved from one row to another (either may be -1).
    void playingRowChanged(int from, int to);
    // The title of the entry at `row` is to be opened.
    void titleRequested(int row);
    // Nothing on the list can be played until a file comes: the player stops.
    void stopRequested();
    void continuousPlayChanged(bool on);
    // What continuous play starts next may have changed.
    void cueChanged();

private:
    struct Entry {
        QString fileName;
        QString mediaRoot;
    };

    void start(int row, bool advancing);
    // The row continuous play starts after `position`, or -1 when it stops there.
    int following(int position) const;
    bool available(int row) const;
    int unavailableEntries() const;
    void movePlaying(int to);

    std::vector<Entry> m_entries;
    int m_position = 0;
    int m_playing = -1;
    // Titles that could not be played, one after the other, since a title last
    // played to its end or was started other than by the end of the one before.
    int m_failuresInRow = 0;
    bool m_waitingForFile = false;
    std::function<bool(const QString&)> m_available;
};
