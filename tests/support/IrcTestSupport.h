#pragma once

// Servers and clients that the IRC tests start, drive and stop themselves, on
// loopback addresses only.

#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// A screen definition with the parts the remote commands reach: a text box, a
// playlist, a player, a "play" toggle button, and conditions (the window's left
// edge in pixels tells which one is applied).
QByteArray CommandScreenDefinition();

// One end of a loopback connection that the test speaks for: it accepts the
// first client and collects every byte that client sends.
class LoopbackServer {
public:
    LoopbackServer();
    bool listening() const { return m_ok; }
    quint16 port() const { return m_server.serverPort(); }
    QTcpSocket* peer() const { return m_peer; }

    bool waitForClient(int ms = 5000) {
        return QTest::qWaitFor([this] { return m_peer != nullptr; }, ms);
    }
    // Waits until at least `bytes` have been received.
    bool waitForBytes(qsizetype bytes, int ms = 5000) {
        return QTest::qWaitFor([&] { return received.size() >= bytes; }, ms);
    }
    // Waits until the received bytes end with `tail`.
    bool waitForEnd(const QByteArray& tail, int ms = 5000) {
        return QTest::qWaitFor([&] { return received.endsWith(tail); }, ms);
    }
    bool waitForClose(int ms = 5000) {
        return QTest::qWaitFor([this] { return closed; }, ms);
    }
    void send(const QByteArray& bytes);
    // Everything the client has sent up to its answer to a PING sent now: the
    // client handles what it receives in order, so nothing it was going to
    // send before that answer can be missing.
    bool sync(const QByteArray& token = "sync");
    // The received bytes without the answer of the last sync.
    QByteArray beforeSync(const QByteArray& token = "sync") const;

    QByteArray received;
    bool closed = false;
    int connections = 0;
    // A new client is taken once the last one has gone (a client that comes
    // back); otherwise only the first is.
    bool acceptAgain = false;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    bool m_ok = false;
};

// A loopback port that is free at the moment.
quint16 FreeLoopbackPort();

// ngircd run as root switches to "nobody", which must still read its
// directories and files.
constexpr QFileDevice::Permissions kNgircdReadableDir =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
    QFile::ReadGroup | QFile::ExeGroup;
constexpr QFileDevice::Permissions kNgircdReadableFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup;

// A server that another one links with (ngircd's [Server] section): its name,
// and its port when the one that names it connects to it (0: it connects).
struct NgircdPeer {
    QString name;
    quint16 port = 0;
};

// A real IRC server (Debian's ngircd) on a free loopback port, with its own
// configuration in a temporary directory, started and stopped by the test.
class NgircdServer {
public:
    static QString program() { return QStringLiteral("/usr/sbin/ngircd"); }
    static bool available() { return QFile::exists(program()); }

    ~NgircdServer() { stop(); }

    // Starts the server and waits until it is ready: on a free port, or on
    // `fixedPort` (a server that comes back where it was).
    bool start(QString* error, quint16 fixedPort = 0);

    void stop();

    // Waits until the server's log holds the text.
    bool waitForLog(const QByteArray& text, int ms = 10000) {
        return QTest::qWaitFor([&] { return m_log.contains(text); }, ms);
    }

    // How often the server's log holds the text.
    int logCount(const QByteArray& text) const { return int(m_log.count(text)); }

    QString configPath() const { return m_dir.filePath(QStringLiteral("ngircd.conf")); }
    QByteArray log() const { return m_log; }
    // The server's process id while it runs; 0 otherwise.
    qint64 pid() const;

    quint16 port = 0;
    // When the server's log said that it accepts connections on `port`.
    std::chrono::steady_clock::time_point listeningAt;
    QString name = QStringLiteral("irc.test.local");
    // Seconds of silence before the server PINGs a client, and the time it
    // gives for the answer (5 is the least ngircd accepts).
    int pingTimeout = 5;
    int pongTimeout = 5;
    // An IRC operator "oper" with this password, when not empty (an operator
    // can lift the flood protection of its own connection: MODE nick +F).
    QByteArray operatorPassword;
    // The server looks up the client's host name, and so speaks first. A
    // server without the lookup waits for the client to speak.
    bool dns = true;
    // A password that every client must send (PASS), when not empty.
    QByteArray password;
    // TLS: a second port (sslPort, chosen at start) with this certificate,
    // key and DH parameters, when certFile is not empty.
    QString certFile;
    QString keyFile;
    QString dhFile;
    quint16 sslPort = 0;
    // The longest nickname (ngircd's own default is 9).
    int maxNickLength = 30;
    // The servers that this one links with.
    QList<NgircdPeer> peers;
    QByteArray linkPassword = "linkpw";
    // Seconds between attempts to link to the peer (ngircd's least is 5).
    int connectRetry = 5;
    // Connections in all, connections from one address (0: no limit each),
    // and the channels one user may be in (ngircd's default is 10).
    int maxConnections = 0;
    int maxConnectionsIP = 0;
    int maxJoins = 10;

private:
    // Whether the server's log says that it accepts connections on `p`.
    bool listensOn(quint16 p) const {
        return m_log.contains("Now listening on [127.0.0.1]:" + QByteArray::number(p));
    }

    void writeConfig();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
};

// Servers linked into one network on loopback: every other server links to
// the first (the hub), which it connects to itself.
class NgircdNetwork {
public:
    // `configure` sets up each server before it first starts (its name is
    // set already: sN.test.local).
    explicit NgircdNetwork(int servers,
                           const std::function<void(NgircdServer&)>& configure = nullptr);

    // Starts the hub, then the others, and waits until all have linked.
    bool start(QString* error, int ms = 60000);
    // Stops server `index` (not the hub); the others see it split off.
    void stop(int index);
    // Starts server `index` again on its port after a stop, and waits until
    // the hub has registered it again.
    bool startAgain(int index, QString* error, int ms = 60000);

    int size() const { return int(m_servers.size()); }
    NgircdServer& server(int index) { return *m_servers.at(size_t(index)); }

private:
    // Whether the hub has registered server `index` more often than `before`.
    bool waitLinked(int index, int before, int ms);
    QByteArray registeredText(int index) const;

    std::vector<std::unique_ptr<NgircdServer>> m_servers;
};

// An IRC user of the test: a plain socket that registers, joins and speaks.
class IrcTestClient {
public:
    explicit IrcTestClient(QString nick);

    // Connects and registers; true once the server has welcomed the client.
    bool logOn(quint16 port);
    void sendLine(const QByteArray& line);
    // Waits until the text has been received (after what was seen before).
    bool waitFor(const QByteArray& text, int ms = 10000);
    // Sends a line and waits until a PONG shows that the server has handled
    // it (and everything before it).
    bool sendAndSettle(const QByteArray& line);

    QString nick;
    QTcpSocket socket;
    QByteArray received;

private:
    qsizetype m_scanned = 0;
    qsizetype m_mark = 0;
    int m_settles = 0;
};

// Keys and certificates made with the openssl command line, in a temporary
// directory that ngircd (which drops to "nobody") can read.
class TlsFiles {
public:
    // A self-signed server certificate for "localhost" and 127.0.0.1, and a
    // private CA with a second server certificate signed by it.
    bool make(QString* error);
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The SHA-256 fingerprint of a certificate file, as hexadecimal with colons.
    QByteArray fingerprint(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// Collects what the process writes to standard error while it lives (the
// program's own lines and Qt's messages).
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture() { restore(); }
    QByteArray text();
    void restore();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// A server that floods its client with PINGs and never reads: what the client
// sends back piles up in the kernel's buffers, and then in the client.
class UnreadingFloodServer {
public:
    UnreadingFloodServer();
    bool listening() const { return m_ok; }
    quint16 port() const { return m_server.serverPort(); }
    bool waitForClient(int ms = 5000) {
        return QTest::qWaitFor([this] { return m_peer != nullptr; }, ms);
    }
    // Starts the flood: PINGs with long tokens, up to `limit` bytes in all.
    void flood(qint64 limit);
    qint64 sent = 0;

private:
    void feed();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    qint64 m_limit = 0;
    bool m_ok = false;
};

// A loopback relay between a client and a server that records every byte the
// client sends: what goes over the wire, as anyone on the path sees it.
class TcpRelay {
public:
    explicit TcpRelay(quint16 serverPort);
    bool listening() const { return m_ok; }
    quint16 port() const { return m_listener.serverPort(); }
    QByteArray fromClient;

private:
    QTcpServer m_listener;
    quint16 m_serverPort;
    bool m_ok = false;
};
