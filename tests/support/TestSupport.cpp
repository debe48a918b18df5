#include "TestSupport.h"

#include <QJsonDocument>

TempCwd::TempCwd() : m_old(QDir::currentPath()) {
    QVERIFY2(m_dir.isValid(), "no temporary directory");
    QDir::setCurrent(m_dir.path());
}

TempCwd::~TempCwd() {
    QDir::setCurrent(m_old);
}

bool TempCwd::write(const QString& name, const QByteArray& content) const {
    const QString full = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(content) == content.size();
}

bool TempCwd::picture(const QString& name, QSize size, QColor color) const {
    const QString full = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(full).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(full);
}

QList<QJsonObject> JsonLines(const QString& path) {
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}
