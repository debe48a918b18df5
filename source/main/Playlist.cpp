// The main window's side of the playlist: what the controller decides reaches
// the player, the media cache and the play log from here, and the list box's
// requests reach the controller.

#include "Actions.h"
#include "CHotkey.h"
#include "FMain.h"
#include "MediaCache.h"
#include "MediaPlayer.h"
#include "MediaRoot.h"
#include "PlaylistController.h"
#include "PlaylistWidget.h"
#include "Toolbars.h"

#include <QListWidget>
#include <QTimer>
#include <cstdio>

void FMain::Active(int iPos) {
    Controller->Start(iPos);
}

void FMain::SetContinuousPlay(bool on) {
    Controller->SetContinuousPlay(on && Controller->Count() > 0);
    // Also when nothing changed: a click may have toggled the button itself.
    PressButton(QStringLiteral("play"), gPlaying);
    if (gPlaying) {
        const int selected = SelectedRow(Playlist);
        Active(selected >= 0 ? selected : 0);
    }
}

void FMain::openEntry(int row) {
    const QString fileName = Controller->FileName(row);
    // Another title before the last one ended: that one was skipped.
    if (m_titleOpen)
        emit titleEnded(TitleEnd::Skipped);
    m_titleOpen = true;
    emit titleStarted(fileName);
    QString why;
    const std::optional<QString> toOpen = fileToOpen(row, &why);
    if (toOpen) {
        WMP->Open(*toOpen);
        if (MediaCache::IsAddress(fileName))
            Media->Played(fileName);
        return;
    }
    std::fprintf(stderr, "overlay: not playing \"%s\": %s\n", qPrintable(fileName),
                 qPrintable(why));
    // Passed over like a file the player cannot play.
    WMP->Stop();
    QTimer::singleShot(0, this, [this, row] {
        if (Controller->Position() == row)
            WMP_EndOfStream(MediaPlayer::Failed);
    });
}

std::optional<QString> FMain::playableFile(const QString& entry) const {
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

void FMain::sendWanted() {
    QStringList addresses;
    for (const QString& entry : Controller->FileNames()) {
        if (MediaCache::IsAddress(entry))
            addresses << entry;
    }
    Media->SetWanted(addresses);
}

void FMain::mediaArrived(const QString& address) {
    Controller->FileArrived(address);
}

void FMain::WMP_EndOfStream(int Result) {
    if (m_titleOpen) {
        m_titleOpen = false;
        emit titleEnded(Result == MediaPlayer::Played ? TitleEnd::Ended : TitleEnd::Failed);
    }
    Controller->TitleEnded(Result == MediaPlayer::Played);
}

void FMain::StopTitle() {
    WMP->Stop();
    if (m_titleOpen) {
        m_titleOpen = false;
        emit titleEnded(TitleEnd::Stopped);
    }
}

void FMain::cueNext() {
    // Coalesced: a burst of changes (a drop, a deletion) sends one cue.
    if (m_cueTimer)
        m_cueTimer->start();
}

void FMain::sendCue() {
    QStringList files;
    for (const int row : Controller->CueRows()) {
        QString why;
        if (const std::optional<QString> file = fileToOpen(row, &why))
            files << *file;
    }
    WMP->Cue(files);
}

std::optional<QString> FMain::fileToOpen(int row, QString* why) const {
    const QString fileName = Controller->FileName(row);
    if (MediaCache::IsAddress(fileName)) {
        const std::optional<QString> cached = playableFile(fileName);
        if (!cached && why)
            *why = QStringLiteral("not in the media cache yet");
        return cached;
    }
    const QString root = Controller->MediaRoot(row);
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
    Controller->Append(fileNames);
}
