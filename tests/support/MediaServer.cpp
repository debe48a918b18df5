/*
 * Runs the media HTTP server script as a python3 child process and learns its port from the first
 * line the script prints ("PORT n"). Afterwards it queries the server's request log over HTTP and
 * filters it by path.
 */
#include "MediaServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QTimer>

MediaServer::~MediaServer() {
    stop();
}

bool MediaServer::start(const QString& root, quint16 port) {
    stop();
    // The script gets the media root, and a port only when one is given.
    QStringList args{QStringLiteral(MEDIA_SERVER_SCRIPT), root};
    if (port)
        args << QString::number(port);
    // The script's standard error goes straight to the test's, so standard output carries only the
    // "PORT" line read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), args);
    QElapsedTimer clock;
    clock.start();
    // Polls in 100 ms steps for up to 10 s, until a whole line is ready or the process has exited.
    while (!m_process.canReadLine() && clock.elapsed() < 10000 &&
           m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(100);
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return false;
    // For example, "PORT 8123" gives mid(5) = "8123", so the port is 8123; text that is not a
    // number gives 0, and start returns false.
    m_port = quint16(line.mid(5).toUInt());
    return m_port != 0;
}

void MediaServer::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QList<QJsonObject> MediaServer::log() const {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base() + QStringLiteral("log"))));
    // A nested event loop runs until the reply finishes or 10 s pass, whichever comes first.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QList<QJsonObject> entries;
    // The log holds one JSON object per line; empty lines are skipped, and a line that is not a
    // JSON object adds an empty object.
    for (const QByteArray& line : reply->readAll().split('\n')) {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    delete reply;
    return entries;
}

QList<QJsonObject> MediaServer::requests(const QString& path) const {
    QList<QJsonObject> matching;
    for (const QJsonObject& e : log()) {
        if (e.value(QLatin1String("path")).toString() == path)
            matching << e;
    }
    return matching;
}
