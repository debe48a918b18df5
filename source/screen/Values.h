#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

// A colour value: red in the lowest byte, then green, then blue (0 to 16777215).
using ColorValue = quint32;

// Reads a colour written as "#RRGGBB" or "#RGB" (the "#" may be left out).
// Never fails: what cannot be read counts as 0.
ColorValue ParseColor(const QString& text);

// The QColor that a colour value stands for.
QColor ToQColor(ColorValue value);
ColorValue FromQColor(const QColor& color);

enum Axis { Horizontal = 1, Vertical = 2 };

// Turns a dimension of the definition (pixels, "*" for "to the edge of the
// work area", negative values counted back from that edge) into twips,
// measured from `origin`. Throws ValueOverflow when the twips do not fit in
// 32 bits.
qint32 GetDimension(const QString& text, int axis, qint32 origin = 0);
