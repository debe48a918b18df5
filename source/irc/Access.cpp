/*
 * Implements the access rules for IRC commands. Text is folded to lower case in the server's case
 * mapping, and wildcard masks are compared in that folded form. Operator mask lists use this
 * matching to decide whether a sender is obeyed. A per-key limiter keeps refusal reports rare, and
 * network text is scrubbed of control characters before it is printed.
 */
#include "Access.h"

#include <QDir>
#include <QFileInfo>

// The comparison ignores case, so "RFC1459" parses as well; any other value gives nothing.
std::optional<CaseMapping> ParseCaseMapping(const QString& value) {
    if (value.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0)
        return CaseMapping::Ascii;
    if (value.compare(QLatin1String("rfc1459"), Qt::CaseInsensitive) == 0)
        return CaseMapping::Rfc1459;
    if (value.compare(QLatin1String("strict-rfc1459"), Qt::CaseInsensitive) == 0)
        return CaseMapping::StrictRfc1459;
    return std::nullopt;
}

QString IrcLower(const QString& text, CaseMapping mapping) {
    QString result = text;
    const bool brackets = mapping != CaseMapping::Ascii;
    const bool tilde = mapping == CaseMapping::Rfc1459;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        // Only ASCII letters are folded, so a non-ASCII capital stays as it is. With
        // strict-rfc1459 the brackets and backslash fold, but "~" does not.
        if (u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
        else if (brackets && u == u'[')
            c = u'{';
        else if (brackets && u == u']')
            c = u'}';
        else if (brackets && u == u'\\')
            c = u'|';
        else if (tilde && u == u'~')
            c = u'^';
    }
    return result;
}

bool MaskMatches(const QString& mask, const QString& text, CaseMapping mapping) {
    const QString m = IrcLower(mask, mapping);
    const QString t = IrcLower(text, mapping);
    // Greedy matching that goes back to the last "*" on a mismatch: linear in
    // practice, never exponential.
    qsizetype mi = 0;
    qsizetype ti = 0;
    // star is where the last "*" sits in the mask, and starText is where that star's match ends.
    // For mask "a*c" and text "abc", "b" fails against "c", so the star takes "b" (mi 2, ti 2) and
    // "c" then matches.
    qsizetype star = -1;
    qsizetype starText = 0;
    while (ti < t.size()) {
        if (mi < m.size() && (m.at(mi) == u'?' || m.at(mi) == t.at(ti))) {
            ++mi;
            ++ti;
        } else if (mi < m.size() && m.at(mi) == u'*') {
            star = mi++;
            starText = ti;
        } else if (star >= 0) {
            mi = star + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "abc*" matches "abc".
    while (mi < m.size() && m.at(mi) == u'*')
        ++mi;
    return mi == m.size();
}

OperatorMasks::OperatorMasks(const QString& masks)
    : m_masks(masks.simplified().split(u' ', Qt::SkipEmptyParts)), m_anybody(masks.isEmpty()) {}

bool OperatorMasks::Allows(const QString& sender, CaseMapping mapping) const {
    if (m_anybody)
        return true;
    for (const QString& mask : m_masks) {
        if (MaskMatches(mask, sender, mapping))
            return true;
    }
    return false;
}

ReportLimiter::ReportLimiter(qint64 intervalMs, int maxKeys)
    : m_interval(intervalMs), m_maxKeys(maxKeys) {}

bool ReportLimiter::Allow(const QString& key, qint64 nowMs) {
    const auto it = m_last.find(key);
    if (it != m_last.end()) {
        // A refusal does not update the time, so the interval counts from the last allowed report.
        if (nowMs - it.value() < m_interval)
            return false;
        it.value() = nowMs;
        return true;
    }
    if (m_last.size() >= m_maxKeys) {
        // When the table is full, expired keys are dropped first. If it is still full, the new key
        // is refused and not recorded.
        m_last.removeIf([&](const auto& entry) { return nowMs - entry.value() >= m_interval; });
        if (m_last.size() >= m_maxKeys)
            return false;
    }
    m_last.insert(key, nowMs);
    return true;
}

QString Printable(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        // This covers C0 controls, including tab and line feed, DEL, and any other Unicode control
        // character.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            c = u'?';
    }
    return result;
}
