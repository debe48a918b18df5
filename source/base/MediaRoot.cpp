/*
 * Confines paths to a root directory. The constructor resolves the root once. Resolve refuses
 * empty input and makes relative paths relative to the root. resolveAbsolute resolves through the
 * file system the part that exists, checks the tail that does not, and tests the result against
 * the root by prefix.
 */
#include "MediaRoot.h"

#include <QDir>
#include <QFileInfo>

MediaRoot::MediaRoot(const QString& root) : m_given(root.trimmed()) {
    if (m_given.isEmpty())
        return;
    QString given = m_given;
    given.replace(u'\\', u'/');
    // canonicalFilePath is empty for a path that does not exist, so a missing root leaves m_root
    // empty and Resolve refuses every path.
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
    // Counts down from all the parts to none, whose prefix is "/"; the first prefix that exists is
    // resolved.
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
    // E.g. /media/new/a.mp3 with only /media existing leaves rest = new, a.mp3, appended to the
    // canonical /media.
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
        // Avoids a double slash when the resolved prefix is "/" itself.
        resolved += (resolved.endsWith(u'/') ? QString() : QStringLiteral("/")) + rest.join(u'/');
    }
    // Comparing with m_root + "/" keeps /media2 from counting as inside /media.
    const bool inside =
        m_root == QLatin1String("/") || resolved == m_root || resolved.startsWith(m_root + u'/');
    if (!inside) {
        *why = QStringLiteral("%1 is outside the media root %2").arg(resolved, m_root);
        return std::nullopt;
    }
    return resolved;
}
