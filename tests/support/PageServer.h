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
    explicit PageServer(QColor background = QColor(0x12, 0x34, 0x56));
    // Listens on the port (0: any free one); false when it cannot.
    bool start(quint16 port = 0);
    void stop() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }
    QColor background() const { return m_background; }
    // The colour of the pages served from now on.
    void setBackground(QColor background) { m_background = background; }
    int pageRequests = 0;

private:
    void accept();
    QColor m_background;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A loopback port that is free at the moment.
quint16 FreePagePort();
