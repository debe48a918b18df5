#pragma once

#include <QListWidget>
#include <QStringList>

class QMimeData;

// The playlist's list box: a list that takes files dropped onto it and reports
// double-clicks anywhere in it, as the playlist's handlers expect.
class PlaylistWidget : public QListWidget {
    Q_OBJECT
public:
    explicit PlaylistWidget(QWidget* parent = nullptr);

    // The local files and folders of dropped data, full paths in the order the
    // data gives them; other addresses are left out.
    static QStringList DroppedFiles(const QMimeData* data);

signals:
    // Files were dropped onto the list.
    void filesDropped(const QStringList& fileNames);
    // The list was double-clicked with the left button.
    void dblClick();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The position of the selected entry (ListIndex), -1 when none is selected. The
// list's current entry is not it: Qt keeps one when nothing is selected (the
// focus makes the first entry current, Ctrl+click takes the selection away).
int SelectedRow(const QListWidget* list);

// Removes the entry at `index` of a list box (RemoveItem): the entries behind it
// move up one place.
void RemoveListItem(QListWidget* list, int index);
