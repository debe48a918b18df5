#include "Access.h"

#include <QDir>
#include <QFileInfo>

QString IrcLower(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
        else if (u == u'[')
            c = u'{';
        else if (u == u']')
            c = u'}';
        else if (u == u'\\')
            c = u'|';
        else if (u == u'~')
            c = u'^';
    }
    return result;
}

bool MaskMatches(const QString& mask, const QString& text) {
    const QString m = IrcLower(mask);
    const QString t = IrcLower(text);
    // Greedy matching that goes back to the last "*" on a mismatch: linear in
    // practice, never exponential.
    qsizetype mi = 0;
    qsizetype ti = 0;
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
    while (mi < m.size() && m.at(mi) == u'*')
        ++mi;
    return mi == m.size();
}

OperatorMasks::OperatorMasks(const QString& masks)
    : m_masks(masks.split(u' ', Qt::SkipEmptyParts)) {}

bool OperatorMasks::Allows(const QString& sender) const {
    if (m_masks.isEmpty())
        return true;
    for (const QString& mask : m_masks) {
        if (MaskMatches(mask, sender))
            return true;
    }
    return false;
}

ReportLimiter::ReportLimiter(qint64 intervalMs, int maxKeys)
    : m_interval(intervalMs), m_maxKeys(maxKeys) {}

bool ReportLimiter::Allow(const QString& key, qint64 nowMs) {
    const auto it = m_last.find(key);
    if (it != m_last.end()) {
        if (nowMs - it.value() < m_interval)
            return false;
        it.value() = nowMs;
        return true;
    }
    if (m_last.size() >= m_maxKeys) {
        m_last.removeIf([&](const auto& entry) { return nowMs - entry.value() >= m_interval; });
        if (m_last.size() >= m_maxKeys)
            return false;
    }
    m_last.insert(key, nowMs);
    return true;
}

MediaRoot::MediaRoot(const QString& root) : m_given(root.trimmed()) {
    if (m_given.isEmpty())
        return;
    QString given = m_given;
    given.replace(u'\\', u'/');
    m_root = QFileInfo(given).canonicalFilePath();
    if (!m_root.isEmpty() && !QFileInfo(m_root).isDir())
        m_root.clear();
}

std::optional<QString> MediaRoot::Resolve(const QString& path, QString* why) const {
    if (!Restricted())
        return path;
    if (m_root.isEmpty()) {
        *why = QStringLiteral("the media root %1 is not a directory").arg(m_given);
        return std::nullopt;
    }
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty()) {
        *why = QStringLiteral("no path is given");
        return std::nullopt;
    }
    if (QDir::isRelativePath(p))
        p = m_root + u'/' + p;
    return resolveAbsolute(p, why);
}

std::optional<QString> MediaRoot::resolveAbsolute(const QString& path, QString* why) const {
    // The longest part of the path that exists is resolved as the system
    // opens it; what follows does not exist yet, so it must not step anywhere.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    qsizetype existing = parts.size();
    QString resolved;
    for (; existing >= 0; --existing) {
        const QString prefix = u'/' + parts.mid(0, existing).join(u'/');
        const QFileInfo info(prefix);
        if (info.exists()) {
            resolved = info.canonicalFilePath();
            break;
        }
    }
    if (resolved.isEmpty()) {
        *why = QStringLiteral("it cannot be resolved");
        return std::nullopt;
    }
    const QStringList rest = parts.mid(existing);
    if (!rest.isEmpty()) {
        if (rest.contains(QStringLiteral("..")) || rest.contains(QStringLiteral("."))) {
            *why = QStringLiteral("it steps through a directory that does not exist");
            return std::nullopt;
        }
        // A symbolic link that leads nowhere yet would lead wherever it is
        // made to point.
        if (QFileInfo(resolved + u'/' + rest.first()).isSymLink()) {
            *why = QStringLiteral("it is a symbolic link to nothing");
            return std::nullopt;
        }
        resolved += (resolved.endsWith(u'/') ? QString() : QStringLiteral("/")) + rest.join(u'/');
    }
    const bool inside =
        m_root == QLatin1String("/") || resolved == m_root || resolved.startsWith(m_root + u'/');
    if (!inside) {
        *why = QStringLiteral("%1 is outside the media root %2").arg(resolved, m_root);
        return std::nullopt;
    }
    return resolved;
}

QString Printable(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            c = u'?';
    }
    return result;
}
