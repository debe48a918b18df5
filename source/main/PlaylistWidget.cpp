#include "PlaylistWidget.h"

#include "MBase.h"
#include "PlaylistController.h"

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

void PlaylistWidget::setController(PlaylistController* controller) {
    m_controller = controller;
    clear();
    appended(0, controller->Count());
    connect(controller, &PlaylistController::entriesAppended, this, &PlaylistWidget::appended);
    connect(controller, &PlaylistController::entryRemoved, this, &PlaylistWidget::removed);
    connect(controller, &PlaylistController::entriesCleared, this, &QListWidget::clear);
    connect(controller, &PlaylistController::playingRowChanged, this, [this](int from, int to) {
        showRow(from);
        showRow(to);
    });
    // The entry that starts becomes the selected one.
    connect(controller, &PlaylistController::titleRequested, this,
            [this](int row) { setCurrentRow(row); });
}

void PlaylistWidget::showRow(int row) {
    if (row >= 0 && row < count())
        item(row)->setText(m_controller->EntryText(row, gNumPrefixes));
}

void PlaylistWidget::appended(int first, int n) {
    QStringList texts;
    texts.reserve(n);
    const bool numbered = gNumPrefixes;
    for (int row = first; row < first + n; ++row)
        texts << m_controller->EntryText(row, numbered);
    addItems(texts);
}

void PlaylistWidget::removed(int index) {
    const int n = count();
    if (index < 0 || index >= n)
        return;
    // The entries behind take over the texts and the last one goes. A list item
    // finds its own row quickly only while no row before it has been removed;
    // taking an entry out of the middle would make every later text change of
    // the renumbering search the whole list for its item.
    const int current = currentRow();
    const int selected = SelectedRow(this);
    const bool numbered = gNumPrefixes;
    for (int i = index; i < n - 1; ++i)
        item(i)->setText(m_controller->EntryText(i, numbered));
    delete takeItem(n - 1);
    // The selected and the current entry keep their texts, as when their items
    // had moved up.
    QItemSelectionModel* selection = selectionModel();
    if (current > index)
        selection->setCurrentIndex(model()->index(current - 1, 0), QItemSelectionModel::NoUpdate);
    if (selected > index)
        selection->select(model()->index(selected - 1, 0), QItemSelectionModel::ClearAndSelect);
}
