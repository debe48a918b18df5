#include "PlaylistWidget.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

PlaylistWidget::PlaylistWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Drops arrive at the viewport; the entries themselves cannot be dragged.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

QStringList PlaylistWidget::DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // A folder's address may end in a separator; its entry is the bare path.
        files << QDir::toNativeSeparators(QDir::cleanPath(url.toLocalFile()));
    }
    return files;
}

void PlaylistWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PlaylistWidget::dragMoveEvent(QDragMoveEvent* event) {
    // Anywhere in the list: the files are appended, not inserted where they fall.
    if (DroppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PlaylistWidget::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(files);
}

void PlaylistWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The list's own handling first, so that the entry under the pointer is the
    // selected one when the double-click is reported.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit dblClick();
}

void RemoveListItem(QListWidget* list, int index) {
    const int count = list->count();
    if (index < 0 || index >= count)
        return;
    // The entries behind take over the texts and the last one goes. A list item
    // finds its own row quickly only while no row before it has been removed;
    // taking an entry out of the middle would make every later text change of
    // the renumbering search the whole list for its item.
    const int current = list->currentRow();
    for (int i = index; i < count - 1; ++i)
        list->item(i)->setText(list->item(i + 1)->text());
    delete list->takeItem(count - 1);
    // The selected entry keeps its text, as when its item had moved up.
    if (current > index)
        list->setCurrentRow(current - 1);
}
