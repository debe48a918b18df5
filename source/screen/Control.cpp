/*
 * Converts between twips and pixels with gTwipsX and gTwipsY, and implements the control kinds.
 * Control keeps place, size and visibility in twips; each setter calls geometryChanged where
 * needed and then emits changed. WidgetControl hands those values in pixels to a widget, while
 * LineControl and ShapeControl only record what the window draws. PictureBox paints a pixmap once
 * or tiled through PictureBoxWidget.
 */
#include "Control.h"

#include "MBase.h"
#include "Numbers.h"

#include <QPainter>
#include <climits>
#include <cmath>

namespace {

// The loader refuses places and sizes that a window cannot have; what reaches
// a widget is still held within an int, whose overflow would be undefined.
int pixelsOf(double twips, double perPixel) {
    // Rounded half to even before clamping. A NaN fails the comparison and gives 0, and anything
    // at or below INT_MIN gives INT_MIN.
    const double pixels = RoundHalfEven(twips / perPixel);
    if (!(pixels > double(INT_MIN)))
        return pixels < 0 ? INT_MIN : 0;
    // 150 twips at 15 twips a pixel gives 10; values at or above INT_MAX give INT_MAX.
    return pixels < double(INT_MAX) ? int(pixels) : INT_MAX;
}

}  // namespace

int TwipsToPixelsX(double twips) {
    return pixelsOf(twips, double(gTwipsX));
}

int TwipsToPixelsY(double twips) {
    return pixelsOf(twips, double(gTwipsY));
}

double PixelsToTwipsX(int pixels) {
    return double(pixels) * double(gTwipsX);
}

double PixelsToTwipsY(int pixels) {
    return double(pixels) * double(gTwipsY);
}

Control::Control(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

void Control::SetWidth(double twips) {
    m_width = twips;
    // The widget takes its new geometry before changed is emitted, so listeners that repaint see
    // the new place.
    geometryChanged();
    emit changed();
}

void Control::SetHeight(double twips) {
    m_height = twips;
    geometryChanged();
    emit changed();
}

void Control::Move(double left, double top) {
    m_left = left;
    m_top = top;
    geometryChanged();
    emit changed();
}

void Control::SetVisible(bool visible) {
    m_visible = visible;
    emit changed();
}

void Control::MoveOffScreen(double twips) {
    // Both the left and the top edge go to the same twips value.
    Move(twips, twips);
}

void LineControl::SetStart(double x1, double y1) {
    X1 = x1;
    Y1 = y1;
    // Clearing OffScreen here is what brings a hidden line back when Show places its start again.
    OffScreen = false;
    emit changed();
}

void LineControl::SetEnd(double x2, double y2) {
    X2 = x2;
    Y2 = y2;
    emit changed();
}

void LineControl::SetBorderColor(ColorValue color) {
    BorderColor = color;
    emit changed();
}

void LineControl::MoveOffScreen(double twips) {
    // A line has no left and top edge: moving only its start point would leave
    // a streak across the screen, so the whole line leaves the screen.
    Q_UNUSED(twips);
    // The start and end points are kept, so the next SetStart restores the line as it was.
    OffScreen = true;
    emit changed();
}

void ShapeControl::SetBorderColor(ColorValue color) {
    BorderColor = color;
    emit changed();
}

WidgetControl::WidgetControl(const QString& name, QWidget* widget, QObject* parent)
    : Control(name, parent), m_widget(widget) {
    // A null widget gives a control with zero geometry; the QPointer also turns null if the widget
    // is destroyed, and every widget call below then does nothing.
    if (m_widget) {
        if (m_widget->objectName().isEmpty())
            m_widget->setObjectName(name);
        const QRect g = m_widget->geometry();
        // The model starts from the widget's current pixel geometry, converted to twips.
        m_left = PixelsToTwipsX(g.x());
        m_top = PixelsToTwipsY(g.y());
        m_width = PixelsToTwipsX(g.width());
        m_height = PixelsToTwipsY(g.height());
        // Only a widget hidden explicitly counts as invisible.
        m_visible = !m_widget->isHidden();
    }
}

void WidgetControl::geometryChanged() {
    if (!m_widget)
        return;
    // Negative sizes are clamped to 0 before they reach setGeometry.
    const int w = std::max(0, TwipsToPixelsX(m_width));
    const int h = std::max(0, TwipsToPixelsY(m_height));
    m_widget->setGeometry(TwipsToPixelsX(m_left), TwipsToPixelsY(m_top), w, h);
}

void WidgetControl::SetVisible(bool visible) {
    Control::SetVisible(visible);
    if (m_widget)
        m_widget->setVisible(visible);
}

void WidgetControl::SetForeColor(ColorValue color) {
    if (!m_widget)
        return;
    QPalette p = m_widget->palette();
    // WindowText colours label text, Text colours editable text; Base and Window below do the same
    // for the background.
    p.setColor(QPalette::WindowText, ToQColor(color));
    p.setColor(QPalette::Text, ToQColor(color));
    m_widget->setPalette(p);
}

void WidgetControl::SetBackColor(ColorValue color) {
    if (!m_widget)
        return;
    QPalette p = m_widget->palette();
    p.setColor(QPalette::Base, ToQColor(color));
    p.setColor(QPalette::Window, ToQColor(color));
    m_widget->setPalette(p);
}

void WidgetControl::ZOrder() {
    if (m_widget)
        m_widget->raise();
}

PictureBoxWidget::PictureBoxWidget(QWidget* parent) : QWidget(parent) {
    // Not opaque, so the area outside the picture shows what lies behind the widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBoxWidget::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void PictureBoxWidget::setTiled(bool tiled) {
    m_tiled = tiled;
    update();
}

void PictureBoxWidget::clear() {
    // Only tiling is turned off; the picture is kept and is painted once at the top-left.
    m_tiled = false;
    update();
}

void PictureBoxWidget::paintEvent(QPaintEvent*) {
    // With no picture nothing is painted at all.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    if (m_tiled)
        painter.drawTiledPixmap(rect(), m_picture);
    else
        painter.drawPixmap(0, 0, m_picture);
}

PictureBox::PictureBox(const QString& name, PictureBoxWidget* widget, QObject* parent)
    : WidgetControl(name, widget, parent) {
    // The size a new box reports before it is sized: larger than any element.
    m_width = PixelsToTwipsX(QWIDGETSIZE_MAX);
    m_height = PixelsToTwipsY(QWIDGETSIZE_MAX);
}

PictureBoxWidget* PictureBox::box() const {
    // The widget is the PictureBoxWidget given to the constructor, or null once it is destroyed.
    return static_cast<PictureBoxWidget*>(widget());
}

void PictureBox::SetPicture(const QPixmap& picture) {
    if (box())
        box()->setPicture(picture);
}

QPixmap PictureBox::Picture() const {
    return box() ? box()->picture() : QPixmap();
}

void TilePicture(PictureBox* box) {
    if (!box || !box->box())
        return;
    // A box without a picture is untiled instead of tiled.
    if (box->Picture().isNull()) {
        box->box()->clear();
        return;
    }
    box->box()->setTiled(true);
}
