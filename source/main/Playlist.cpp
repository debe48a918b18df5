// The playlist and the media player of the main window.

#include "Actions.h"
#include "FMain.h"
#include "MBase.h"
#include "MediaPlayer.h"

#include <QListWidget>

namespace {

const QString kMarkFront = QStringLiteral("[[ ");
const QString kMarkBack = QStringLiteral(" ]]");

// The entry's text without the play marker. A text that begins with the front
// marker but is too short to hold both loses just the front marker.
QString withoutMarker(const QString& text) {
    if (!text.startsWith(kMarkFront))
        return text;
    if (text.size() < kMarkFront.size() + kMarkBack.size())
        return text.mid(kMarkFront.size());
    return text.mid(kMarkFront.size(), text.size() - kMarkFront.size() - kMarkBack.size());
}

}  // namespace

void FMain::AddListNumbers(int Start) {
    if (!gNumPrefixes)
        return;
    const int count = Playlist->count();
    for (int i = std::max(0, Start); i < count; ++i) {
        QListWidgetItem* item = Playlist->item(i);
        const QString text = item->text();
        // The number goes inside the play marker.
        if (text.startsWith(kMarkFront)) {
            item->setText(kMarkFront + QString::number(i + 1) + u' ' + withoutMarker(text) +
                          kMarkBack);
        } else {
            item->setText(QString::number(i + 1) + u' ' + text);
        }
    }
}

void FMain::RemoveListNumers(int Start) {
    if (!gNumPrefixes)
        return;
    const int count = Playlist->count();
    for (int i = std::max(0, Start); i < count; ++i) {
        QListWidgetItem* item = Playlist->item(i);
        const QString text = item->text();
        const bool marked = text.startsWith(kMarkFront);
        const QString inner = marked ? withoutMarker(text) : text;
        const int blank = inner.indexOf(u' ');
        if (blank < 0)
            continue;
        const QString rest = inner.mid(blank + 1);
        item->setText(marked ? kMarkFront + rest + kMarkBack : rest);
    }
}

void FMain::Active(int iPos) {
    PlaylistPosition = iPos;
    const int count = Playlist->count();
    for (int i = 0; i < count; ++i) {
        QListWidgetItem* item = Playlist->item(i);
        QString text = item->text();
        if (text.startsWith(kMarkFront)) {
            text = withoutMarker(text);
            item->setText(text);
        }
        if (i == iPos) {
            QString fileName = text;
            if (gNumPrefixes) {
                const int blank = text.indexOf(u' ');
                if (blank >= 0)
                    fileName = text.mid(blank + 1);
            }
            WMP->Open(fileName);
            item->setText(kMarkFront + text + kMarkBack);
            Playlist->setCurrentRow(i);
        }
    }
}

void FMain::WMP_EndOfStream() {
    if (gPlaying) {
        if (PlaylistPosition <= Playlist->count() - 2)
            Active(PlaylistPosition + 1);
        else if (gLoop)
            Active(0);
        else
            Active(-1);
    } else {
        Active(-1);
    }
}

void FMain::Playlist_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (Playlist->currentRow() >= 0 && KeyCode == 13)
        Active(Playlist->currentRow());
}

void FMain::Playlist_DblClick() {
    Playlist_KeyDown(13, 0);
}

void FMain::Playlist_OLEDragDrop(const QStringList& fileNames) {
    const int n = Playlist->count();
    for (const QString& name : fileNames)
        Playlist->addItem(name);
    AddListNumbers(n);
}
