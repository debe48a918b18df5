#pragma once

// Small helpers shared by the tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// Runs the test in a fresh temporary directory as the current directory, and
// goes back to where it was afterwards.
class TempCwd {
public:
    TempCwd() : m_old(QDir::currentPath()) {
        QVERIFY2(m_dir.isValid(), "no temporary directory");
        QDir::setCurrent(m_dir.path());
    }
    ~TempCwd() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Writes a file relative to the temporary directory, creating folders.
    bool write(const QString& name, const QByteArray& content) const {
        const QString full = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        return f.write(content) == content.size();
    }

    // Writes a picture file of one colour.
    bool picture(const QString& name, QSize size, QColor color) const {
        const QString full = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(full).path());
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image.save(full);
    }

private:
    QString m_old;
    QTemporaryDir m_dir;
};
