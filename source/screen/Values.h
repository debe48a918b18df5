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

// The most pixels a window has on a side: X11 keeps the places and sizes of
// windows in 16 bits. A place or size beyond it cannot be shown and is refused
// where the definition is read.
constexpr int kMaxWindowPixels = 32767;

// Returns `pixels` when a window can have that place or size; otherwise
// throws ValueOverflow naming the attribute.
double WindowPixels(const QString& attribute, double pixels);

// GetDimension of an attribute's text, refused like WindowPixels when the
// result lies beyond what a window can have.
qint32 WindowDimension(const QString& attribute, const QString& text, int axis, qint32 origin = 0);
