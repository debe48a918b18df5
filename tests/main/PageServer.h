#pragma once

// A small HTTP server on a loopback port, started and stopped by the test: it
// answers every GET of "/" with a page of one background colour.

#include <QColor>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

class PageServer : public QObject {
public:
    explicit PageServer(QColor background = QColor(0x12, 0x34, 0x56)) : m_background(background) {
        connect(&m_server, &QTcpServer::newConnection, this, &PageServer::accept);
    }
    // Listens on the port (0: any free one); false when it cannot.
    bool start(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    void stop() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }
    QColor background() const { return m_background; }
    // The colour of the pages served from now on.
    void setBackground(QColor background) { m_background = background; }
    int pageRequests = 0;

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_buffers[socket] += socket->readAll();
                const QByteArray& request = m_buffers[socket];
                if (!request.contains("\r\n\r\n"))
                    return;
                const bool page = request.startsWith("GET / ");
                m_buffers.remove(socket);
                if (page)
                    ++pageRequests;
                const QByteArray body =
                    page ? "<html><body style='background:" + m_background.name().toLatin1() +
                               "'>page</body></html>"
                         : QByteArray();
                socket->write((page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                              QByteArray("Content-Type: text/html\r\nCache-Control: no-store\r\n"
                                         "Connection: close\r\nContent-Length: ") +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    }
    QColor m_background;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A loopback port that is free at the moment.
inline quint16 FreePagePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
