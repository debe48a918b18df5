/*
 * Checks a title's file before a media player hands it to the framework: the name is made absolute
 * with forward slashes, stat() tells whether it is a regular file, and a refusal becomes one line
 * on standard error.
 */
#include "PlayableFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

QString PlayablePath(const QString& fileName) {
    QString path = fileName;
    path.replace(u'\\', u'/');
    return QFileInfo(path).absoluteFilePath();
}

QString WhyNotPlayable(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder, not a file");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    return {};
}

void SayUnplayable(const QString& fileName, const QString& why) {
    // An empty reason is printed as a generic one.
    std::fprintf(stderr, "overlay: the media player cannot play \"%s\": %s\n", qPrintable(fileName),
                 qPrintable(why.isEmpty() ? QStringLiteral("not a playable file") : why));
}
