#pragma once

#include <QHash>
#include <QLabel>
#include <QStaticText>

// The clock's label. A tick changes a character or two of the time: only
// those are repainted, each drawn from a text laid out once, so that a tick
// costs neither a layout of the whole text nor a repaint of the whole label
// (and of everything beneath it).
class ClockLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClockLabel(const QString& text, QWidget* parent = nullptr);

    // Shows the time's text; text() gives it back as for any label.
    void setTime(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Glyph {
        QStaticText text;
        qreal advance = 0;
    };
    const Glyph& glyph(QChar c);
    // Where each character of `text` starts, and where the last ends, in the
    // label's coordinates; the top of the line.
    QList<qreal> positions(const QString& text, qreal* top);
    QRect span(const QList<qreal>& at, qsizetype from, qsizetype to) const;

    QHash<QChar, Glyph> m_glyphs;
};
