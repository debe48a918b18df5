#pragma once

#include <QListWidget>
#include <QStringList>

class PlaylistController;
class QMimeData;

// The playlist's list box: it shows a controller's entries as their texts
// (number prefixes and the play marker), selects the entry that starts, takes
// files dropped onto it and reports double-clicks anywhere in it, as the
// playlist's handlers expect. It holds no state of its own beyond the
// selection: every text is the controller's.
class PlaylistWidget : public QListWidget {
    Q_OBJECT
public:
    explicit PlaylistWidget(QWidget* parent = nullptr);

    // Shows the entries of `controller` from now on, with number prefixes
    // while gNumPrefixes is on.
    void setController(PlaylistController* controller);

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

private:
    void appended(int first, int count);
    void removed(int row);
    void showRow(int row);

    PlaylistController* m_controller = nullptr;
};

// The position of the selected entry (ListIndex), -1 when none is selected. The
// list's current entry is not it: Qt keeps one when nothing is selected (the
// focus makes the first entry current, Ctrl+click takes the selection away).
int SelectedRow(const QListWidget* list);
