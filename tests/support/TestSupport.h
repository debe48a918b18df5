#pragma once

// Small helpers shared by the tests.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// Runs the test in a fresh temporary directory as the current directory, and
// goes back to where it was afterwards.
class TempCwd {
public:
    TempCwd();
    ~TempCwd();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Writes a file relative to the temporary directory, creating folders.
    bool write(const QString& name, const QByteArray& content) const;

    // Writes a picture file of one colour.
    bool picture(const QString& name, QSize size, QColor color) const;

private:
    QString m_old;
    QTemporaryDir m_dir;
};

// The lines of a JSON-lines file (a play log), each an object; a line that is
// no object reads as an empty one. None when the file cannot be read.
QList<QJsonObject> JsonLines(const QString& path);
