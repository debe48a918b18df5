#pragma once

#include <QString>
#include <optional>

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
