#pragma once

#include <QString>

class Control;
class LineControl;
class ShapeControl;
class PictureBox;
class QToolBar;
class ImageList;

// What the screen model needs of the main window: its fixed controls, controls
// made at run time, its place and layer, and the handlers the loader calls.
// The main window implements it; tests may too.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;

    enum Fixed { LblTime, Browser, Textbox, Playlist, Wmp, Container };
    virtual Control* FixedControl(Fixed which) = 0;

    // Controls.Add: a new control of the kind, with the name, not yet visible.
    virtual LineControl* AddLine(const QString& name) = 0;
    virtual ShapeControl* AddShape(const QString& name) = 0;
    virtual PictureBox* AddPictureBox(const QString& name) = 0;

    // The ready toolbar with the index (0 to 9), or nullptr past the last one.
    virtual QToolBar* ToolbarAt(int index) = 0;
    virtual ImageList* Images() = 0;

    // The window's place and size in twips of the screen.
    virtual double FormLeft() const = 0;
    virtual double FormTop() const = 0;
    virtual double FormWidth() const = 0;
    virtual double FormHeight() const = 0;
    // Places and sizes the window in one change, so that it moves once.
    virtual void SetFormPlace(double left, double top, double width, double height) = 0;

    // Moves the window into or out of the topmost layer, keeping its place and
    // size, and shows it without activating it.
    virtual void SetTopmost(bool topmost) = 0;

    // The loader's calls back into the window.
    virtual void ExecuteStartAction(const QString& action) = 0;
    virtual void TimeDisplayTick() = 0;
    virtual void RefreshTick() = 0;
    virtual void ShowForm() = 0;
};

// The window the screen model works on; set by the main window while it exists.
extern ScreenHost* gScreenHost;
