/*
 * Keeps one laid-out static text and advance per character and font, and places the time string as
 * a label places one line. setTime suppresses the label's own repaint, finds the first and last
 * changed characters, and requests a repaint only of their area in the old and new layouts.
 * paintEvent rebuilds the positions and draws only the characters near the dirty rectangle. A font
 * change empties the cache.
 */
#include "ClockLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

ClockLabel::ClockLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// The first request for a character lays it out with the current font and keeps it, so later ticks
// reuse it.
const ClockLabel::Glyph& ClockLabel::glyph(QChar c) {
    auto it = m_glyphs.find(c);
    if (it == m_glyphs.end()) {
        Glyph g;
        g.text.setText(QString(c));
        g.text.setTextFormat(Qt::PlainText);
        g.text.setPerformanceHint(QStaticText::AggressiveCaching);
        g.text.prepare(QTransform(), font());
        g.advance = QFontMetricsF(font()).horizontalAdvance(c);
        it = m_glyphs.insert(c, g);
    }
    return *it;
}

QList<qreal> ClockLabel::positions(const QString& text, qreal* top) {
    const QFontMetricsF metrics(font());
    qreal width = 0;
    for (QChar c : text)
        width += glyph(c).advance;
    // Placed as a label places its one line of text.
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The line is the sum of advances by the font's height, aligned in the margin-reduced
    // contents; for example 120 pixels centred in a 200-pixel area starts 40 pixels in.
    const QRect line = QStyle::alignedRect(
        layoutDirection(), QStyle::visualAlignment(layoutDirection(), alignment()),
        QSize(int(std::ceil(width)), int(std::ceil(metrics.height()))), area);
    *top = line.top();
    QList<qreal> at;
    at.reserve(text.size() + 1);
    qreal x = line.left();
    for (QChar c : text) {
        at << x;
        x += glyph(c).advance;
    }
    at << x;
    return at;
}

QRect ClockLabel::span(const QList<qreal>& at, qsizetype from, qsizetype to) const {
    // A glyph may reach a little beyond its advance.
    const int slack = fontMetrics().height() / 4 + 1;
    const int left = int(std::floor(at[from])) - slack;
    const int right = int(std::ceil(at[to])) + slack;
    return QRect(left, 0, right - left, height()) & rect();
}

void ClockLabel::setTime(const QString& text) {
    const QString before = QLabel::text();
    if (text == before)
        return;
    // The label's own repaint would be of all of it: the characters that
    // changed are repainted instead, and the whole only when the text's
    // length changed.
    const bool updates = !testAttribute(Qt::WA_UpdatesDisabled);
    // setText's own repaint request is dropped while updates are off, then the caller's earlier
    // setting returns; with updates already off nothing is repainted here.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, !updates);
    if (!updates)
        return;
    // Equal lengths with different texts guarantee a differing index, so both scans stop;
    // "12:34:59" to "12:35:00" gives first 4, last 7.
    if (text.size() != before.size()) {
        update();
        return;
    }
    qsizetype first = 0;
    while (text[first] == before[first])
        ++first;
    qsizetype last = text.size() - 1;
    while (text[last] == before[last])
        --last;
    qreal top = 0;
    const QRect now = span(positions(text, &top), first, last + 1);
    // The old glyphs' area is repainted too, so that wider old characters are erased.
    const QRect old = span(positions(before, &top), first, last + 1);
    update(now | old);
}

void ClockLabel::paintEvent(QPaintEvent* event) {
    const QString shown = text();
    qreal top = 0;
    const QList<qreal> at = positions(shown, &top);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect dirty = event->rect();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Characters lying more than a font height outside the dirty rectangle are skipped.
        if (at[i + 1] < dirty.left() - fontMetrics().height() ||
            at[i] > dirty.right() + fontMetrics().height())
            continue;
        painter.drawStaticText(QPointF(at[i], top), glyph(shown[i]).text);
    }
}

void ClockLabel::changeEvent(QEvent* event) {
    // Glyphs are laid out for one font.
    if (event->type() == QEvent::FontChange)
        m_glyphs.clear();
    QLabel::changeEvent(event);
}

void ClockLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A new size can move the aligned line, so the whole label is repainted.
    update();
}
