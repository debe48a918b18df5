#pragma once

// The tests' HTTP server for media (tests/media/mediaserver.py, Python's
// standard library) on a loopback port, started and stopped by the test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStringList>
#include <QTimer>

class MediaServer {
public:
    ~MediaServer() { stop(); }

    // Serves the files of `root`; on `port` when given (to come back where a
    // stopped server was). False when it does not come up.
    bool start(const QString& root, quint16 port = 0) {
        stop();
        QStringList args{QStringLiteral(MEDIA_SERVER_SCRIPT), root};
        if (port)
            args << QString::number(port);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), args);
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 10000 &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return false;
        m_port = quint16(line.mid(5).toUInt());
        return m_port != 0;
    }
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // The prefix under which the server's media lie.
    QString prefix() const { return base() + QStringLiteral("m/"); }

    // The requests the server has had, oldest first.
    QList<QJsonObject> log() const {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base() + QStringLiteral("log"))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QList<QJsonObject> entries;
        for (const QByteArray& line : reply->readAll().split('\n')) {
            if (!line.isEmpty())
                entries << QJsonDocument::fromJson(line).object();
        }
        delete reply;
        return entries;
    }
    // The requests for one path.
    QList<QJsonObject> requests(const QString& path) const {
        QList<QJsonObject> matching;
        for (const QJsonObject& e : log()) {
            if (e.value(QLatin1String("path")).toString() == path)
                matching << e;
        }
        return matching;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
