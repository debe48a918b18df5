/*
 * Keeps the playlist's entries and two indices: `m_position`, from which continuous play goes on,
 * and `m_playing`, the row that carries the marker. `Start`, `TitleEnded` and `FileArrived` all
 * lead into the private `start`. It walks forward with `following` to the first entry whose file
 * is available, moves the marker and emits `titleRequested`. The player answers through
 * `TitleEnded`, whose count of failures in a row chooses between going on, waiting for files and
 * ending continuous play. The continuous-play and loop flags live at file scope, so that
 * `gPlaying` and `gLoop` hand them out read-only. Each change that may alter what plays next emits
 * `cueChanged`, and listeners read the result through `CueRows`.
 */
#include "PlaylistController.h"

#include <cstdio>

namespace {

// Only this file writes these two flags; the rest of the program reads them through the const
// references below.
bool sPlaying = false;
bool sLoop = false;

const QString kMarkFront = QStringLiteral("[[ ");
const QString kMarkBack = QStringLiteral(" ]]");

}  // namespace

const bool& gPlaying = sPlaying;
const bool& gLoop = sLoop;

PlaylistController::PlaylistController(QObject* parent) : QObject(parent) {}

// Sets the flags directly, so no `continuousPlayChanged` or `cueChanged` is emitted.
void PlaylistController::ResetProcessState() {
    sPlaying = false;
    sLoop = false;
}

QString PlaylistController::FileName(int row) const {
    // The bounds check comes before the `size_t` cast, so a negative row never reaches the vector.
    return row >= 0 && row < Count() ? m_entries[size_t(row)].fileName : QString();
}

QString PlaylistController::MediaRoot(int row) const {
    return row >= 0 && row < Count() ? m_entries[size_t(row)].mediaRoot : QString();
}

QStringList PlaylistController::FileNames() const {
    QStringList names;
    names.reserve(Count());
    for (const Entry& entry : m_entries)
        names << entry.fileName;
    return names;
}

QString PlaylistController::EntryText(const QString& fileName, int row, bool numbered,
                                      bool marked) {
    // Rows count from 0 and the text counts from 1: row 2 shows as "3 name".
    QString text = numbered ? QString::number(row + 1) + u' ' + fileName : fileName;
    return marked ? kMarkFront + text + kMarkBack : text;
}

QString PlaylistController::EntryText(int row, bool numbered) const {
    return EntryText(FileName(row), row, numbered, row == m_playing);
}

void PlaylistController::Append(const QStringList& fileNames, const QString& mediaRoot) {
    if (fileNames.isEmpty())
        return;
    // Taken before the push, so the signal names the first new row: 3 entries plus 2 names give
    // `entriesAppended(3, 2)`.
    const int first = Count();
    m_entries.reserve(m_entries.size() + size_t(fileNames.size()));
    for (const QString& name : fileNames)
        m_entries.push_back({name, mediaRoot});
    emit entriesAppended(first, int(fileNames.size()));
    emit cueChanged();
}

void PlaylistController::Remove(int row) {
    if (row < 0 || row >= Count())
        return;
    m_entries.erase(m_entries.begin() + row);
    // The marker goes with its entry; Position() stays where Start put it.
    if (row == m_playing)
        m_playing = -1;
    else if (row < m_playing)
        --m_playing;
    emit entryRemoved(row);
    // `SetContinuousPlay` emits its own `cueChanged` when it turns play off, so listeners may get
    // the signal twice here.
    if (m_entries.empty())
        SetContinuousPlay(false);
    emit cueChanged();
}

void PlaylistController::Clear() {
    m_entries.clear();
    // Only the marker is reset; `m_position` keeps its value and `following` treats it as beyond
    // the last entry.
    m_playing = -1;
    emit entriesCleared();
    SetContinuousPlay(false);
    emit cueChanged();
}

void PlaylistController::SetContinuousPlay(bool on) {
    // Setting the value it already has emits nothing.
    if (sPlaying == on)
        return;
    sPlaying = on;
    emit continuousPlayChanged(on);
    emit cueChanged();
}

void PlaylistController::SetLoop(bool on) {
    if (sLoop == on)
        return;
    sLoop = on;
    emit cueChanged();
}

void PlaylistController::SetAvailability(std::function<bool(const QString&)> available) {
    m_available = std::move(available);
}

bool PlaylistController::available(int row) const {
    // Without an availability function every row counts as available; callers pass only rows
    // inside the list.
    return !m_available || m_available(m_entries[size_t(row)].fileName);
}

int PlaylistController::unavailableEntries() const {
    int count = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!available(i))
            ++count;
    }
    return count;
}

// A position beyond the last entry (entries removed while the title played)
// is followed by the first one when looping.
int PlaylistController::following(int position) const {
    // Any row with an entry after it goes on to that entry. With 5 entries, 3 gives 4, while 4, or
    // anything beyond after removals, gives 0 with loop on and -1 with loop off.
    if (position <= Count() - 2)
        return position + 1;
    return sLoop ? 0 : -1;
}

void PlaylistController::movePlaying(int to) {
    // The old row is kept before the assignment so that the signal carries both rows.
    const int from = m_playing;
    m_playing = to;
    emit playingRowChanged(from, to);
}

void PlaylistController::Start(int row) {
    // A start by hand is not advancing, so `start` resets the failure count.
    start(row, false);
}

void PlaylistController::start(int row, bool advancing) {
    // A title started by hand or by command begins a new row of tries.
    if (!advancing)
        m_failuresInRow = 0;
    // Cleared on each start; only a search that finds nothing sets it again.
    m_waitingForFile = false;
    const int count = Count();
    if (row >= 0 && row < count) {
        bool found = available(row);
        // With continuous play off, an unavailable row is refused: position, marker and signals
        // stay as they were.
        if (!found && !sPlaying) {
            std::fprintf(stderr, "overlay: %s is not in the media cache yet\n",
                         qPrintable(FileName(row)));
            return;
        }
        // Continuous play passes over a file still to come, at most once round
        // the list; with none there it waits for the first to come.
        int position = row;
        // At most `count - 1` further rows are tried. With 4 entries, row 2 unavailable and loop
        // on, the tries are 3, 0, 1. Without loop the search stops when `following` runs off the
        // end.
        for (int k = 1; !found && k < count; ++k) {
            position = following(position);
            if (position < 0)
                break;
            found = available(position);
        }
        if (!found) {
            // Waiting is set only when the search went all the way round; running off the end
            // without loop leaves position at -1 and no waiting.
            m_waitingForFile = position >= 0;
            emit stopRequested();
            row = -1;
        } else {
            row = position;
        }
    }
    // The row is kept even when it lies outside the list, so that `following` can continue from
    // there.
    m_position = row;
    const bool inList = row >= 0 && row < count;
    movePlaying(inList ? row : -1);
    if (inList)
        emit titleRequested(row);
    emit cueChanged();
}

void PlaylistController::TitleEnded(bool played) {
    // A title played to its end clears the count; each failure adds one.
    if (played)
        m_failuresInRow = 0;
    else
        ++m_failuresInRow;
    const int count = Count();
    // Entries whose files are still to come have not failed: with only those
    // left, continuous play waits for them rather than stopping.
    const int unavailable = sPlaying && m_failuresInRow > 0 ? unavailableEntries() : 0;
    // With 5 entries, 2 still being fetched and 3 failures in a row, 3 >= 5 - 2 holds, so play
    // waits. The flag is set after `start`, because `start` clears it.
    if (unavailable > 0 && m_failuresInRow >= count - unavailable) {
        m_failuresInRow = 0;
        start(-1, false);
        m_waitingForFile = true;
        return;
    }
    // The `> 0` guard keeps a list emptied while playing from counting as all failed.
    if (sPlaying && m_failuresInRow > 0 && m_failuresInRow >= count) {
        // Every entry has failed in a row: going round again would only fail
        // again, as fast as the player can say so, for as long as nobody looks.
        if (count == 1)
            std::fputs(
                "overlay: continuous play stops: the one entry of the playlist cannot be "
                "played\n",
                stderr);
        else
            std::fprintf(stderr,
                         "overlay: continuous play stops: none of the %d entries of the playlist "
                         "can be played\n",
                         count);
        SetContinuousPlay(false);
        m_failuresInRow = 0;
        // Continuous play is turned off first, so this start only takes the marker away.
        start(-1, false);
        return;
    }
    // Advancing keeps the failure count; with continuous play off, -1 only takes the marker away.
    start(sPlaying ? following(m_position) : -1, true);
}

void PlaylistController::FileArrived(const QString& fileName) {
    emit cueChanged();
    // `cueChanged` goes out for every arrival; a start follows only when continuous play is
    // waiting.
    if (!m_waitingForFile || !sPlaying)
        return;
    for (int i = 0; i < Count(); ++i) {
        // With the same file on several entries, the first of them is started.
        if (m_entries[size_t(i)].fileName == fileName) {
            start(i, true);
            return;
        }
    }
}

QList<int> PlaylistController::CueRows() const {
    QList<int> rows;
    const int count = Count();
    // With continuous play off or no position there is no cue.
    if (!sPlaying || m_position < 0)
        return rows;
    int position = m_position;
    // Stops after `kCueAhead` rows, at the end without loop, or on coming back to the position
    // itself. With 3 entries, position 1 and loop on, the rows are 2, 0, 1.
    for (int k = 0; k < std::min(count, kCueAhead); ++k) {
        position = following(position);
        if (position < 0)
            break;
        rows << position;
        if (position == m_position)
            break;
    }
    return rows;
}
