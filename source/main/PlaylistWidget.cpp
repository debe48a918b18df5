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

namespace {

// Takes a drag or drop that brings local files, anywhere in the list (they are
// appended, not inserted where they fall); refuses any other. Returns the files.
QStringList acceptFiles(QDropEvent* event) {
    const QStringList files = PlaylistWidget::DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
    } else {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    return files;
}

}  // namespace

void PlaylistWidget::dragEnterEvent(QDragEnterEvent* event) {
    acceptFiles(event);
}

void PlaylistWidget::dragMoveEvent(QDragMoveEvent* event) {
    acceptFiles(event);
}

void PlaylistWidget::dropEvent(QDropEvent* event) {
    const QStringList files = acceptFiles(event);
    if (!files.isEmpty())
        emit filesDropped(files);
}

void PlaylistWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The list's own handling first, so that the entry under the pointer is the
    // selected one when the double-click is reported.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit dblClick();
}

int SelectedRow(const QListWidget* list) {
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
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
    const int selected = SelectedRow(list);
    for (int i = index; i < count - 1; ++i)
        list->item(i)->setText(list->item(i + 1)->text());
    delete list->takeItem(count - 1);
    // The selected and the current entry keep their texts, as when their items
    // had moved up.
    QItemSelectionModel* selection = list->selectionModel();
    if (current > index)
        selection->setCurrentIndex(list->model()->index(current - 1, 0),
                                   QItemSelectionModel::NoUpdate);
    if (selected > index)
        selection->select(list->model()->index(selected - 1, 0),
                          QItemSelectionModel::ClearAndSelect);
}
