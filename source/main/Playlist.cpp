// The playlist and the media player of the main window.
//
// An entry's text is its file name, with the number prefix ("3 ") in front when
// number prefixes are on, and inside the play marker ("[[ " ... " ]]") while it is
// the entry that plays: "[[ 3 /path/title.wav ]]".

#include "Actions.h"
#include "CHotkey.h"
#include "FMain.h"
#include "MBase.h"
#include "MediaCache.h"
#include "MediaPlayer.h"
#include "MediaRoot.h"
#include "PlaylistWidget.h"
#include "Toolbars.h"

#include <QListWidget>
#include <QTimer>
#include <cstdio>

namespace {

const QString kMarkFront = QStringLiteral("[[ ");
const QString kMarkBack = QStringLiteral(" ]]");

// Whether a text carries the play marker. A text that begins with the front
// marker but is shorter than both markers together cannot be one that Active
// marked (that one holds both): it is a file name of its own and is left whole.
bool isMarked(const QString& text) {
    return text.startsWith(kMarkFront) && text.size() >= kMarkFront.size() + kMarkBack.size();
}

// The text inside the marker: the first three and the last three characters go.
QString unmarked(const QString& text) {
    return text.mid(kMarkFront.size(), text.size() - kMarkFront.size() - kMarkBack.size());
}

// Changes the text inside the play marker, or the whole text of an entry
// without one: renumbering keeps the marker outside the number.
template <typename F>
QString insideMarker(const QString& text, F change) {
    return isMarked(text) ? kMarkFront + change(unmarked(text)) + kMarkBack : change(text);
}

// The text after the first blank; a text without a blank is taken whole.
QString afterFirstBlank(const QString& text) {
    const int blank = text.indexOf(u' ');
    return blank < 0 ? text : text.mid(blank + 1);
}

// The file name of an entry's text without its marker: the text after the
// number prefix when number prefixes are on.
QString fileNameOf(const QString& text) {
    return gNumPrefixes ? afterFirstBlank(text) : text;
}

// The entry continuous play starts after the one at `position` of a list of
// `count` entries, or -1 when it stops there. A position beyond the last entry
// (entries removed while the title played) is followed by the first one when
// looping.
int followingPosition(int position, int count) {
    if (position <= count - 2)
        return position + 1;
    return gLoop ? 0 : -1;
}

}  // namespace

bool HasPlayMarker(const QString& text) {
    return isMarked(text) && text.endsWith(kMarkBack);
}

QString EntryFileName(const QString& text) {
    return fileNameOf(isMarked(text) ? unmarked(text) : text);
}

// Renumbering keeps the marker where it is: on an entry that plays, the number
// goes inside it ("[[ 3 name ]]"), so that Active still finds and removes it.
void FMain::AddListNumbers(int Start) {
    if (!gNumPrefixes)
        return;
    const int count = Playlist->count();
    for (int i = std::max(0, Start); i < count; ++i) {
        QListWidgetItem* item = Playlist->item(i);
        const QString number = QString::number(i + 1) + u' ';
        item->setText(insideMarker(item->text(), [&](const QString& t) { return number + t; }));
    }
}

void FMain::RemoveListNumers(int Start) {
    if (!gNumPrefixes)
        return;
    const int count = Playlist->count();
    for (int i = std::max(0, Start); i < count; ++i) {
        // An entry without a blank stays as it is.
        QListWidgetItem* item = Playlist->item(i);
        item->setText(insideMarker(item->text(), afterFirstBlank));
    }
}

void FMain::Active(int iPos) {
    // A title started by hand or by command begins a new row of tries.
    if (!m_advancing)
        m_failuresInRow = 0;
    m_waitingForMedia = false;
    const int count = Playlist->count();
    std::optional<QString> file;
    if (iPos >= 0 && iPos < count) {
        file = playableFile(iPos);
        if (!file && !gPlaying) {
            std::fprintf(stderr, "overlay: %s is not in the media cache yet\n",
                         qPrintable(EntryFileName(Playlist->item(iPos)->text())));
            return;
        }
        // Continuous play passes over a file still to come, at most once round
        // the list; with none there it waits for the first to come.
        int position = iPos;
        for (int k = 1; !file && k < count; ++k) {
            position = followingPosition(position, count);
            if (position < 0)
                break;
            file = playableFile(position);
        }
        if (!file) {
            m_waitingForMedia = position >= 0;
            WMP->Stop();
            iPos = -1;
        } else {
            iPos = position;
        }
    }
    PlaylistPosition = iPos;
    for (int i = 0; i < count; ++i) {
        QListWidgetItem* item = Playlist->item(i);
        QString text = item->text();
        if (isMarked(text)) {
            text = unmarked(text);
            item->setText(text);
        }
        if (i == iPos) {
            const QString fileName = fileNameOf(text);
            // Another title before the last one ended: that one was skipped.
            if (m_titleOpen)
                emit titleEnded(TitleEnd::Skipped);
            m_titleOpen = true;
            emit titleStarted(fileName);
            QString why;
            const std::optional<QString> toOpen = fileToOpen(i, &why);
            if (toOpen) {
                WMP->Open(*toOpen);
                if (MediaCache::IsAddress(fileName))
                    Media->Played(fileName);
            } else {
                std::fprintf(stderr, "overlay: not playing \"%s\": %s\n", qPrintable(fileName),
                             qPrintable(why));
                // Passed over like a file the player cannot play.
                WMP->Stop();
                QTimer::singleShot(0, this, [this, iPos] {
                    if (PlaylistPosition == iPos)
                        WMP_EndOfStream(MediaPlayer::Failed);
                });
            }
            item->setText(kMarkFront + text + kMarkBack);
            Playlist->setCurrentRow(i);
        }
    }
    cueNext();
}

std::optional<QString> FMain::playableFile(int position) const {
    const QString entry = EntryFileName(Playlist->item(position)->text());
    if (!MediaCache::IsAddress(entry))
        return entry;
    const QString cached = Media->CachedFile(entry);
    if (!cached.isEmpty())
        return cached;
    // One that will never come goes to the player, which finds no file there.
    if (Media->Pending(entry))
        return std::nullopt;
    return Media->FileFor(entry);
}

int FMain::pendingEntries() const {
    int pending = 0;
    const int count = Playlist->count();
    for (int i = 0; i < count; ++i) {
        if (!playableFile(i))
            ++pending;
    }
    return pending;
}

void FMain::sendWanted() {
    QStringList addresses;
    const int count = Playlist->count();
    for (int i = 0; i < count; ++i) {
        const QString entry = EntryFileName(Playlist->item(i)->text());
        if (MediaCache::IsAddress(entry))
            addresses << entry;
    }
    Media->SetWanted(addresses);
}

void FMain::mediaArrived(const QString& address) {
    cueNext();
    if (!m_waitingForMedia || !gPlaying)
        return;
    const int count = Playlist->count();
    for (int i = 0; i < count; ++i) {
        if (EntryFileName(Playlist->item(i)->text()) == address) {
            m_advancing = true;
            Active(i);
            m_advancing = false;
            return;
        }
    }
}

void FMain::WMP_EndOfStream(int Result) {
    if (m_titleOpen) {
        m_titleOpen = false;
        emit titleEnded(Result == MediaPlayer::Played ? TitleEnd::Ended : TitleEnd::Failed);
    }
    if (Result == MediaPlayer::Played)
        m_failuresInRow = 0;
    else
        ++m_failuresInRow;
    const int count = Playlist->count();
    // Entries whose files are still to come have not failed: with only those
    // left, continuous play waits for them rather than stopping.
    const int pending = gPlaying && m_failuresInRow > 0 ? pendingEntries() : 0;
    if (pending > 0 && m_failuresInRow >= count - pending) {
        m_failuresInRow = 0;
        Active(-1);
        m_waitingForMedia = true;
        return;
    }
    if (gPlaying && m_failuresInRow > 0 && m_failuresInRow >= count) {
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
        gPlaying = false;
        PressButton(QStringLiteral("play"), false);
        m_failuresInRow = 0;
        Active(-1);
        return;
    }
    m_advancing = true;
    Active(gPlaying ? followingPosition(PlaylistPosition, count) : -1);
    m_advancing = false;
}

void FMain::StopTitle() {
    WMP->Stop();
    if (m_titleOpen) {
        m_titleOpen = false;
        emit titleEnded(TitleEnd::Stopped);
    }
}

void FMain::cueNext() {
    // Coalesced: a burst of changes (a drop, a renumbering) sends one cue.
    if (m_cueTimer)
        m_cueTimer->start();
}

void FMain::sendCue() {
    // The entries continuous play will start next, in its order, as far as
    // the player may have to look past entries it cannot play; round the loop
    // at most once.
    constexpr int kCueAhead = 8;
    QStringList files;
    const int count = Playlist->count();
    if (gPlaying && PlaylistPosition >= 0) {
        int position = PlaylistPosition;
        for (int k = 0; k < std::min(count, kCueAhead); ++k) {
            position = followingPosition(position, count);
            if (position < 0)
                break;
            QString why;
            if (const std::optional<QString> file = fileToOpen(position, &why))
                files << *file;
            if (position == PlaylistPosition)
                break;
        }
    }
    WMP->Cue(files);
}

std::optional<QString> FMain::fileToOpen(int row, QString* why) const {
    const QListWidgetItem* item = Playlist->item(row);
    const QString fileName = EntryFileName(item->text());
    if (MediaCache::IsAddress(fileName)) {
        const std::optional<QString> cached = playableFile(row);
        if (!cached && why)
            *why = QStringLiteral("not in the media cache yet");
        return cached;
    }
    const QString root = item->data(kMediaRootRole).toString();
    if (root.isEmpty())
        return fileName;
    // The player opens the path as resolved now, so that what it opens is
    // what was checked.
    return MediaRoot(root).Resolve(fileName, why);
}

void FMain::Playlist_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    const int listIndex = SelectedRow(Playlist);
    if (listIndex >= 0 && KeyCode == KeyCode::Enter)
        Active(listIndex);
}

void FMain::Playlist_DblClick() {
    Playlist_KeyDown(KeyCode::Enter, 0);
}

void FMain::Playlist_OLEDragDrop(const QStringList& fileNames) {
    const int n = Playlist->count();
    Playlist->addItems(fileNames);
    AddListNumbers(n);
}
