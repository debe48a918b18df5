#include "PageServer.h"

#include <QHostAddress>

PageServer::PageServer(QColor background) : m_background(background) {
    connect(&m_server, &QTcpServer::newConnection, this, &PageServer::accept);
}

bool PageServer::start(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

void PageServer::accept() {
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

quint16 FreePagePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
