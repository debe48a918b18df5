#pragma once

// The tests' HTTP server for media (tests/media/mediaserver.py, Python's
// standard library) on a loopback port, started and stopped by the test.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

class MediaServer {
public:
    ~MediaServer();

    // Serves the files of `root`; on `port` when given (to come back where a
    // stopped server was). False when it does not come up.
    bool start(const QString& root, quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // The prefix under which the server's media lie.
    QString prefix() const { return base() + QStringLiteral("m/"); }

    // The requests the server has had, oldest first.
    QList<QJsonObject> log() const;
    // The requests for one path.
    QList<QJsonObject> requests(const QString& path) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};
