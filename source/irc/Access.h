#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Who may command the display over IRC, and which files remote commands may
// put on its playlist.

// IRC's case folding (RFC 1459): the letters, and "[]\~" as the upper case of
// "{}|^".
QString IrcLower(const QString& text);

// Whether `text` matches `mask`, where "*" stands for any run of characters
// and "?" for one character; compared in IRC's case folding.
bool MaskMatches(const QString& mask, const QString& text);

// The senders whose commands are obeyed: masks of nick!user@host separated by
// blanks. Without masks, anybody.
class OperatorMasks {
public:
    explicit OperatorMasks(const QString& masks = QString());
    bool Anybody() const { return m_masks.isEmpty(); }
    // Whether a sender (nick!user@host) matches one of the masks.
    bool Allows(const QString& sender) const;

private:
    QStringList m_masks;
};

// Says at most once a minute per key that something was refused, so that a
// flood of refused lines does not flood standard error. Holds a bounded number
// of keys: past that, new keys are not reported until old ones expire.
class ReportLimiter {
public:
    explicit ReportLimiter(qint64 intervalMs = 60000, int maxKeys = 1024);
    // True when a line about `key` may be written now (and notes it).
    bool Allow(const QString& key, qint64 nowMs);

private:
    qint64 m_interval;
    int m_maxKeys;
    QHash<QString, qint64> m_last;
};

// The directory that remote commands take media files from. Paths are
// resolved as the system opens them (".", "..", symbolic links) and must lie
// inside it; a relative path is relative to it. Without a root, any path is
// taken as given.
class MediaRoot {
public:
    explicit MediaRoot(const QString& root = QString());
    bool Restricted() const { return !m_given.isEmpty(); }
    // The root as resolved when it was given; empty when it does not exist.
    QString Root() const { return m_root; }

    // The path to put on the playlist for a path given in a command, or
    // nothing with the reason when it lies outside. "\" and "/" both
    // separate. Unrestricted, the path comes back as given.
    std::optional<QString> Resolve(const QString& path, QString* why) const;

private:
    std::optional<QString> resolveAbsolute(const QString& path, QString* why) const;

    QString m_given;
    QString m_root;
};

// Text from the network made safe for a line on standard error: control
// characters become "?".
QString Printable(const QString& text);
