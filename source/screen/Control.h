#pragma once

#include "Values.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// A control of the main window as the screen model sees it: a named thing with
// a place and a size in twips. Twips become pixels only here, where a value is
// handed to a widget (see TwipsToPixelsX/Y).
class Control : public QObject {
    Q_OBJECT
public:
    explicit Control(const QString& name, QObject* parent = nullptr);

    virtual double Left() const { return m_left; }
    virtual double Top() const { return m_top; }
    virtual double Width() const { return m_width; }
    virtual double Height() const { return m_height; }
    virtual void SetWidth(double twips);
    virtual void SetHeight(double twips);
    // Puts the control's left and top edges at a place, in one change.
    void Move(double left, double top);

    virtual bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);

    // Colours, for the kinds that have them; others ignore them.
    virtual void SetForeColor(ColorValue) {}
    virtual void SetBackColor(ColorValue) {}
    virtual void SetBorderColor(ColorValue) {}

    // Moves the control out of sight (the place is beyond the window's width).
    virtual void MoveOffScreen(double twips);

    // Brings the control to the front of its layer.
    virtual void ZOrder() {}

signals:
    // The control's look or place changed; the window repaints what it draws.
    void changed();

protected:
    // The place and size changed: widgets follow them here.
    virtual void geometryChanged() {}

    double m_left = 0;
    double m_top = 0;
    double m_width = 0;
    double m_height = 0;
    bool m_visible = false;
};

// Pixel values of twips, at the edge where a model value reaches a widget.
int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
double PixelsToTwipsX(int pixels);
double PixelsToTwipsY(int pixels);

// A line drawn by the window itself, beneath every widget. It is placed by its
// start point; MoveOffScreen takes the whole line out of sight until the next
// Show places its start point again.
class LineControl : public Control {
    Q_OBJECT
public:
    using Control::Control;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    ColorValue BorderColor = 0;
    bool OffScreen = false;

    void SetStart(double x1, double y1);
    void SetEnd(double x2, double y2);
    void SetBorderColor(ColorValue color) override;
    void MoveOffScreen(double twips) override;
};

// A rectangle outline drawn by the window itself, beneath every widget.
class ShapeControl : public Control {
    Q_OBJECT
public:
    using Control::Control;
    ColorValue BorderColor = 0;
    void SetBorderColor(ColorValue color) override;
};

// A control that is a widget of the window: its twips place and size are
// handed to the widget in pixels.
class WidgetControl : public Control {
    Q_OBJECT
public:
    WidgetControl(const QString& name, QWidget* widget, QObject* parent = nullptr);
    QWidget* widget() const { return m_widget; }

    void SetVisible(bool visible) override;
    void SetForeColor(ColorValue color) override;
    void SetBackColor(ColorValue color) override;
    void ZOrder() override;

protected:
    void geometryChanged() override;

private:
    QPointer<QWidget> m_widget;
};

// The picture box widget: paints its picture once at the top-left corner, or
// repeated over its whole area once tiled.
class PictureBoxWidget : public QWidget {
    Q_OBJECT
public:
    explicit PictureBoxWidget(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    void setTiled(bool tiled);
    bool tiled() const { return m_tiled; }
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_tiled = false;
};

// A picture box of the screen model. A new box reports a size larger than any
// element can have (see the constructor), so that an image given a size is
// always painted as wallpaper (TilePicture): an element larger than its picture
// repeats it, a smaller one shows its top-left part.
class PictureBox : public WidgetControl {
    Q_OBJECT
public:
    PictureBox(const QString& name, PictureBoxWidget* widget, QObject* parent = nullptr);
    PictureBoxWidget* box() const;
    void SetPicture(const QPixmap& picture);
    QPixmap Picture() const;
};

// Paints the box's picture repeatedly over its whole area (nothing without one).
void TilePicture(PictureBox* box);
