/*
 * Turns definition text into colour values and twips. ParseColor packs hex channels into one
 * ColorValue, which ToQColor and FromQColor convert to and from QColor. GetDimension turns a
 * number of pixels, or "*", into twips measured against the work area's size. WindowDimension and
 * WindowPixels then refuse any result that a window cannot have. Vertical twips that do not fit in
 * 32 bits, and window sizes beyond the limit, throw ValueOverflow.
 */
#include "Values.h"

#include "Errors.h"
#include "MBase.h"
#include "Numbers.h"

#include <cmath>
#include <limits>

namespace {

int readChannel(const QString& digits) {
    // Hands Val the channel's digits behind an "&H" prefix and truncates the result to int.
    return int(Val(QStringLiteral("&H") + digits));
}

qint32 checked(qint64 value) {
    // Compares in 64 bits, so a sum such as gAreaHeight minus a negative origin is caught before
    // the narrowing cast.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw ValueOverflow(QStringLiteral("%1 twips do not fit in 32 bits").arg(value));
    return qint32(value);
}

}  // namespace

ColorValue ParseColor(const QString& text) {
    if (text.size() < 3)
        return 0;
    QString s = text;
    if (s.startsWith(u'#'))
        s.remove(0, 1);
    int red = 0;
    int green = 0;
    int blue = 0;
    if (s.size() == 3) {
        // The short form repeats each digit: "#F0A" reads as "FF", "00" and "AA".
        red = readChannel(QString(2, s.at(0)));
        green = readChannel(QString(2, s.at(1)));
        blue = readChannel(QString(2, s.at(2)));
    } else {
        red = readChannel(s.left(2));
        green = readChannel(s.mid(2, 2));
        blue = readChannel(s.right(2));
    }
    // Red goes in the low byte: red 0x12, green 0x34 and blue 0x56 give 18 + 256*52 + 65536*86 =
    // 5649426.
    return ColorValue(red) + 256u * ColorValue(green) + 65536u * ColorValue(blue);
}

QColor ToQColor(ColorValue value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

ColorValue FromQColor(const QColor& color) {
    return ColorValue(color.red()) + 256u * ColorValue(color.green()) +
           65536u * ColorValue(color.blue());
}

qint32 GetDimension(const QString& text, int axis, qint32 origin) {
    if (axis != Horizontal && axis != Vertical)
        return 0;
    if (text == QLatin1String("*")) {
        if (axis == Horizontal)
            return RoundToInt32(gAreaWidth - origin);
        return checked(qint64(gAreaHeight) - origin);
    }
    const double pixels = RoundHalfEven(Val(text));
    if (axis == Horizontal) {
        const double twips = pixels * double(gTwipsX);
        // A negative count is measured back from the right edge: with gTwipsX at 15, -10 pixels
        // give -150 + gAreaWidth - origin.
        return RoundToInt32(pixels < 0 ? twips + gAreaWidth - origin : twips);
    }
    // Written in negated form so that NaN is refused too, and checked before the cast to qint64,
    // which would not be defined out of range.
    if (!(pixels >= std::numeric_limits<qint32>::min() &&
          pixels <= std::numeric_limits<qint32>::max()))
        throw ValueOverflow(QStringLiteral("%1 pixels do not fit in 32 bits").arg(pixels));
    // Vertical values are whole numbers throughout; 64 bits catch the overflow.
    const qint64 twips = qint64(pixels) * gTwipsY;
    return checked(pixels < 0 ? twips + gAreaHeight - origin : twips);
}

double WindowPixels(const QString& attribute, double pixels) {
    if (!(std::abs(pixels) <= kMaxWindowPixels)) {
        throw ValueOverflow(
            QStringLiteral("\"%1\" is %2 pixels: a window has at most %3 pixels a side")
                .arg(attribute, QString::number(pixels, 'g', 15))
                .arg(kMaxWindowPixels));
    }
    return pixels;
}

qint32 WindowDimension(const QString& attribute, const QString& text, int axis, qint32 origin) {
    const qint32 twips = GetDimension(text, axis, origin);
    const double perPixel = axis == Horizontal ? double(gTwipsX) : double(gTwipsY);
    // The result matters only for its exception; the twips are returned unchanged.
    WindowPixels(attribute, twips / perPixel);
    return twips;
}
