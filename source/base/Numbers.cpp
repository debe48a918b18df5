/*
 * Reads numbers from definition text. Val reads leniently: it drops blanks anywhere, takes &H and
 * &O as hex and octal, stops at the first character that cannot continue a decimal, and gives 0
 * when nothing is read. StrictNumber instead needs the whole trimmed text to be one finite number.
 * RoundToInt32 rounds half to even and throws ValueOverflow outside 32 bits.
 */
#include "Numbers.h"

#include "Errors.h"

#include <cmath>
#include <limits>

namespace {

bool isSkipped(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The characters of the text with the ignored blanks taken out.
QString compact(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isSkipped(c))
            out.append(c);
    }
    return out;
}

int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // 99 exceeds every radix used, so any other character ends readRadix's digits.
    return 99;
}

double readRadix(const QString& s, qsizetype pos, int radix) {
    double value = 0;
    for (; pos < s.size(); ++pos) {
        const int digit = digitValue(s.at(pos));
        if (digit >= radix)
            break;
        // E.g. "&H1F": 1*16+15 = 31.
        value = value * radix + digit;
    }
    return value;
}

}  // namespace

double Val(const QString& text) {
    // Blanks are dropped first, so "1 2" reads as 12 and "- 3" as -3.
    const QString s = compact(text);
    qsizetype pos = 0;
    if (s.size() >= 2 && s.at(0) == u'&') {
        const QChar kind = s.at(1).toUpper();
        if (kind == u'H')
            return readRadix(s, 2, 16);
        if (kind == u'O')
            return readRadix(s, 2, 8);
        // An & followed by any other letter reads as 0.
        return 0;
    }

    // Decimal: [sign] digits [. digits] [(e|E) [sign] digits]
    QByteArray number;
    if (pos < s.size() && (s.at(pos) == u'+' || s.at(pos) == u'-'))
        number.append(char(s.at(pos++).unicode()));
    bool anyDigit = false;
    while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
        number.append(char(s.at(pos++).unicode()));
        anyDigit = true;
    }
    if (pos < s.size() && s.at(pos) == u'.') {
        number.append('.');
        ++pos;
        while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
            number.append(char(s.at(pos++).unicode()));
            anyDigit = true;
        }
    }
    // A sign or "." alone reads as 0.
    if (!anyDigit)
        return 0;
    // E.g. "2e3x" gives 2000, while "2ex" reads as 2, the e left out.
    if (pos < s.size() && (s.at(pos) == u'e' || s.at(pos) == u'E')) {
        qsizetype p = pos + 1;
        QByteArray exponent("e");
        if (p < s.size() && (s.at(p) == u'+' || s.at(p) == u'-'))
            exponent.append(char(s.at(p++).unicode()));
        bool expDigit = false;
        while (p < s.size() && s.at(p).isDigit() && s.at(p).unicode() < 128) {
            exponent.append(char(s.at(p++).unicode()));
            expDigit = true;
        }
        // An "e" without digits cannot continue the number: it is not read.
        if (expDigit)
            number.append(exponent);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) {
        // Only an exponent beyond the range of a double gets here.
        return number.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::infinity();
    }
    return value;
}

double RoundHalfEven(double value) {
    // nearbyint rounds in the current mode, which is to-nearest-even by default.
    return std::nearbyint(value);
}

qint32 RoundToInt32(double value) {
    const double r = RoundHalfEven(value);
    // The negated test also sends NaN to the throw, since every comparison with NaN is false.
    if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
        throw ValueOverflow(QStringLiteral("the value %1 does not fit in 32 bits").arg(value));
    return static_cast<qint32>(r);
}

bool StrictNumber(const QString& text, double* result) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);  // "C" number format: "." as the decimal point
    if (!ok || !std::isfinite(v))
        return false;
    if (result)
        *result = v;
    return true;
}
