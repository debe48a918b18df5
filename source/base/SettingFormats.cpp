#include "SettingFormats.h"

#include "Numbers.h"

#include <cctype>
#include <cmath>

int PortNumber(const QString& text) {
    double value = 0;
    if (!StrictNumber(text, &value))
        return 0;
    value = std::floor(value);
    if (value < 1 || value > 65535)
        return 0;
    return int(value);
}

std::optional<QByteArray> ParseFingerprint(const QString& text) {
    QString hex;
    for (QChar c : text) {
        if (c == u':' || c.isSpace())
            continue;
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return std::nullopt;
        hex += c;
    }
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (hex.size() != 64 || bytes.size() != 32)
        return std::nullopt;
    return bytes;
}

QString WithoutCredentials(const QString& address) {
    // Only an address that names a user (scheme://user[:password]@host) is
    // changed; anything else is shown as written.
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return address;
    const qsizetype authorityStart = scheme + 3;
    qsizetype authorityEnd = address.size();
    for (const QChar end : {u'/', u'?', u'#'}) {
        const qsizetype at = address.indexOf(end, authorityStart);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const qsizetype at = address.lastIndexOf(u'@', authorityEnd - 1);
    if (at < authorityStart)
        return address;
    return address.left(authorityStart) + address.mid(at + 1);
}
