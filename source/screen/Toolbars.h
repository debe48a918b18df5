#pragma once

#include <QAction>
#include <QList>
#include <QPixmap>
#include <QString>

class QToolBar;
class XmlNode;

// The pictures of the toolbar buttons: one ordered list with 1-based indexes,
// shared by all toolbars.
class ImageList {
public:
    int Count() const { return int(m_pictures.size()); }
    // Adds a picture at a 1-based index (at most Count() + 1).
    void Add(int index, const QPixmap& picture);
    QPixmap At(int index) const;  // 1-based; a null pixmap outside the list
    void Clear() { m_pictures.clear(); }

private:
    QList<QPixmap> m_pictures;
};

// Button styles of a toolbar button.
enum ButtonStyle { StyleDefault = 0, StyleCheck = 1, StyleGroup = 2, StyleSeparator = 3 };

// A toolbar button is a QAction of its toolbar. These read and set the fields
// the screen model uses: its style, its action text, its pressed state and its
// image index.
ButtonStyle ButtonStyleOf(const QAction* button);
QString ButtonAction(const QAction* button);
bool ButtonPressed(const QAction* button);
void SetButtonPressed(QAction* button, bool pressed);
int ButtonImage(const QAction* button);

// One toolbar entry that is not a separator.
class CButtonEntry {
public:
    QAction* Button = nullptr;
    QString Image;  // file name relative to "images"

    // Adds the entry's picture to the window's image list. A missing file or one
    // that is not a picture throws DefinitionError naming the entry.
    void Load();
    // Gives the button its picture.
    void Apply();

private:
    int m_imageIndex = 0;
    QString m_file;
    int m_line = 0;
    int m_column = 0;
    QString m_element;
    friend void LoadToolbarEntries(QToolBar*, const XmlNode&);
};

// Builds one toolbar element into the next ready toolbar; an eleventh toolbar
// throws DefinitionError.
void BuildToolbar(const XmlNode& element);
void LoadToolbarEntries(QToolBar* toolbar, const XmlNode& element);
void FlattenToolbar(QToolBar* toolbar);

// The first button over all toolbars whose action is exactly `text`, or nullptr.
QAction* FindButton(const QString& text);
// Drops FindButton's index; CreateRegistries calls it with the list.
void ForgetButtonIndex();

// Presses or releases the button carrying the action, when there is one.
void PressButton(const QString& action, bool pressed);
