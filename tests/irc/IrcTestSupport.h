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

// A screen definition with the parts the remote commands reach: a text box, a
// playlist, a player, a "play" toggle button, and conditions (the window's left
// edge in pixels tells which one is applied).
inline QByteArray CommandScreenDefinition() {
    return R"(<?xml version="1.0"?>
<screen>
  <window defaultcondition="day" playcondition="video">
    <toolbar x="0" y="0" w="200">
      <togglebutton action="play" image="play.png" hint="Play"/>
    </toolbar>
    <elem type="textbox" x="10" y="40" w="300" h="100"/>
    <elem type="playlist" x="10" y="150" w="300" h="100"/>
    <elem type="wmp" condition="video" x="10" y="260" w="300" h="100"/>
  </window>
  <conditions>
    <entry name="day" x="1" y="0" w="400" h="300"/>
    <entry name="Night" x="2" y="0" w="400" h="300"/>
    <entry name="night" x="3" y="0" w="400" h="300"/>
    <entry name="video" x="4" y="0" w="400" h="300"/>
    <entry name="video" x="5" y="0" w="400" h="300"/>
  </conditions>
</screen>
)";
}

// One end of a loopback connection that the test speaks for: it accepts the
// first client and collects every byte that client sends.
class LoopbackServer {
public:
    LoopbackServer() {
        m_ok = m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = m_server.nextPendingConnection();
            if (m_peer && acceptAgain && m_peer->state() == QAbstractSocket::UnconnectedState)
                m_peer = nullptr;
            if (m_peer) {  // one client at a time
                peer->abort();
                peer->deleteLater();
                return;
            }
            m_peer = peer;
            ++connections;
            QObject::connect(peer, &QTcpSocket::readyRead,
                             [this] { received += m_peer->readAll(); });
            QObject::connect(peer, &QTcpSocket::disconnected, [this] { closed = true; });
        });
    }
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
    void send(const QByteArray& bytes) {
        m_peer->write(bytes);
        m_peer->flush();
    }
    // Everything the client has sent up to its answer to a PING sent now: the
    // client handles what it receives in order, so nothing it was going to
    // send before that answer can be missing.
    bool sync(const QByteArray& token = "sync") {
        send("PING :" + token + "\r\n");
        return waitForEnd("PONG  :" + token + "\n");
    }
    // The received bytes without the answer of the last sync.
    QByteArray beforeSync(const QByteArray& token = "sync") const {
        const QByteArray answer = "PONG  :" + token + "\n";
        return received.endsWith(answer) ? received.left(received.size() - answer.size())
                                         : received;
    }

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
inline quint16 FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// ngircd run as root switches to "nobody", which must still read its
// directories and files.
constexpr QFileDevice::Permissions kNgircdReadableDir =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
    QFile::ReadGroup | QFile::ExeGroup;
constexpr QFileDevice::Permissions kNgircdReadableFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup;

// A real IRC server (Debian's ngircd) on a free loopback port, with its own
// configuration in a temporary directory, started and stopped by the test.
class NgircdServer {
public:
    static QString program() { return QStringLiteral("/usr/sbin/ngircd"); }
    static bool available() { return QFile::exists(program()); }

    ~NgircdServer() { stop(); }

    // Starts the server and waits until it is ready: on a free port, or on
    // `fixedPort` (a server that comes back where it was).
    bool start(QString* error, quint16 fixedPort = 0) {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary directory");
            return false;
        }
        QFile::setPermissions(m_dir.path(), kNgircdReadableDir);
        QDir().mkpath(m_dir.filePath(QStringLiteral("conf.d")));
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = fixedPort ? fixedPort : FreeLoopbackPort();
            if (port == 0)
                continue;
            if (!certFile.isEmpty() && !fixedPort) {
                sslPort = FreeLoopbackPort();
                if (sslPort == 0 || sslPort == port)
                    continue;
            }
            writeConfig();
            m_log.clear();
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            listeningAt = {};
            QObject::connect(m_process.get(), &QProcess::readyRead, [this] {
                m_log += m_process->readAll();
                if (listeningAt == std::chrono::steady_clock::time_point() && listensOn(port))
                    listeningAt = std::chrono::steady_clock::now();
            });
            m_process->start(program(), {QStringLiteral("-n"), QStringLiteral("-f"), configPath()});
            if (!m_process->waitForStarted(5000)) {
                *error = QStringLiteral("ngircd does not start: ") + m_process->errorString();
                return false;
            }
            const bool ready = QTest::qWaitFor(
                [this] {
                    return m_log.contains(" ready.") || m_process->state() == QProcess::NotRunning;
                },
                10000);
            const bool listening = listensOn(port) && (certFile.isEmpty() || listensOn(sslPort));
            if (ready && m_process->state() == QProcess::Running && m_log.contains(" ready.") &&
                listening)
                return true;
            stop();  // most likely the port was taken meanwhile: try another
        }
        *error = QStringLiteral("ngircd did not become ready:\n") + QString::fromLocal8Bit(m_log);
        return false;
    }

    void stop() {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }

    // Waits until the server's log holds the text.
    bool waitForLog(const QByteArray& text, int ms = 10000) {
        return QTest::qWaitFor([&] { return m_log.contains(text); }, ms);
    }

    QString configPath() const { return m_dir.filePath(QStringLiteral("ngircd.conf")); }
    QByteArray log() const { return m_log; }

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
    // A server that this one links to (ngircd's [Server] section): its name,
    // and its port when this one connects to it (0: the other one connects).
    QString peerName;
    quint16 peerPort = 0;
    QByteArray linkPassword = "linkpw";
    // Seconds between attempts to link to the peer (ngircd's least is 5).
    int connectRetry = 5;

private:
    // Whether the server's log says that it accepts connections on `p`.
    bool listensOn(quint16 p) const {
        return m_log.contains("Now listening on [127.0.0.1]:" + QByteArray::number(p));
    }

    void writeConfig() {
        QFile f(configPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The server must speak first (the bot registers on the first data it
        // receives): the notices of the host name lookup do that.
        f.write(QStringLiteral("[Global]\n"
                               "Name = %1\n"
                               "Info = overlay test server\n"
                               "AdminInfo1 = overlay tests\n"
                               "AdminInfo2 = loopback\n"
                               "AdminEMail = nobody@localhost\n"
                               "Listen = 127.0.0.1\n"
                               "Ports = %2\n"
                               "MotdPhrase = \"overlay test\"\n"
                               "[Limits]\n"
                               "PingTimeout = %3\n"
                               "PongTimeout = %4\n"
                               "MaxConnectionsIP = 0\n"
                               "MaxNickLength = %6\n"
                               "ConnectRetry = %7\n"
                               "[Options]\n"
                               "DNS = %8\n"
                               "Ident = no\n"
                               "PAM = no\n"
                               "NoticeBeforeRegistration = yes\n"
                               "IncludeDir = %5\n")
                    .arg(name)
                    .arg(port)
                    .arg(pingTimeout)
                    .arg(pongTimeout)
                    .arg(m_dir.filePath(QStringLiteral("conf.d")))
                    .arg(maxNickLength)
                    .arg(connectRetry)
                    .arg(dns ? "yes" : "no")
                    .toUtf8());
        if (!password.isEmpty())
            f.write("[Global]\nPassword = " + password + "\n");
        if (!certFile.isEmpty()) {
            f.write(QStringLiteral("[SSL]\nCertFile = %1\nKeyFile = %2\nDHFile = %3\nPorts = %4\n")
                        .arg(certFile, keyFile, dhFile)
                        .arg(sslPort)
                        .toUtf8());
        }
        if (!peerName.isEmpty()) {
            f.write(
                QStringLiteral("[Server]\nName = %1\nHost = 127.0.0.1\n").arg(peerName).toUtf8());
            if (peerPort)
                f.write("Port = " + QByteArray::number(peerPort) + "\n");
            f.write("MyPassword = " + linkPassword + "\nPeerPassword = " + linkPassword + "\n");
        }
        if (!operatorPassword.isEmpty())
            f.write("[Operator]\nName = oper\nPassword = " + operatorPassword + "\n");
        f.close();
        f.setPermissions(kNgircdReadableFile);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
};

// An IRC user of the test: a plain socket that registers, joins and speaks.
class IrcTestClient {
public:
    explicit IrcTestClient(QString nick) : nick(std::move(nick)) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            received += socket.readAll();
            // Answering PINGs keeps the client on the server however long the
            // test takes.
            qsizetype lf;
            while ((lf = received.indexOf('\n', m_scanned)) >= 0) {
                const QByteArray line = received.mid(m_scanned, lf - m_scanned).trimmed();
                m_scanned = lf + 1;
                if (line.startsWith("PING "))
                    sendLine("PONG " + line.mid(5));
            }
        });
    }

    // Connects and registers; true once the server has welcomed the client.
    bool logOn(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return false;
        sendLine("NICK " + nick.toUtf8());
        sendLine("USER tester 0 * :Test Client");
        return waitFor(" 001 " + nick.toUtf8() + " ");
    }
    void sendLine(const QByteArray& line) {
        socket.write(line + "\r\n");
        socket.flush();
    }
    // Waits until the text has been received (after what was seen before).
    bool waitFor(const QByteArray& text, int ms = 10000) {
        const bool found = QTest::qWaitFor([&] { return received.indexOf(text, m_mark) >= 0; }, ms);
        if (found)
            m_mark = received.indexOf(text, m_mark) + text.size();
        return found;
    }
    // Sends a line and waits until a PONG shows that the server has handled
    // it (and everything before it).
    bool sendAndSettle(const QByteArray& line) {
        sendLine(line);
        const QByteArray token = "settle" + QByteArray::number(++m_settles);
        sendLine("PING :" + token);
        return waitFor(token);
    }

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
    bool make(QString* error) {
        QFile::setPermissions(m_dir.path(), kNgircdReadableDir);
        const QString names = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1");
        const QList<QStringList> steps = {
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=localhost", "-addext", names, "-keyout", path("self.key"), "-out",
             path("self.pem")},
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=overlay test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign", "-keyout", path("ca.key"), "-out",
             path("ca.pem")},
            {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
             path("signed.key"), "-out", path("signed.csr")},
            {"x509", "-req", "-in", path("signed.csr"), "-CA", path("ca.pem"), "-CAkey",
             path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", path("san.cnf"), "-out",
             path("signed.pem")},
            // Fast DH parameters: ngircd otherwise makes its own at every start.
            {"dhparam", "-dsaparam", "-out", path("dh.pem"), "2048"},
        };
        QFile san(path("san.cnf"));
        if (!san.open(QIODevice::WriteOnly) || san.write(names.toUtf8() + "\n") < 0) {
            *error = QStringLiteral("cannot write san.cnf");
            return false;
        }
        san.close();
        for (const QStringList& args : steps) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start(QStringLiteral("openssl"), args);
            if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
                openssl.exitCode() != 0) {
                *error = QStringLiteral("openssl %1 failed: %2")
                             .arg(args.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
                return false;
            }
        }
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::setPermissions(path(name), kNgircdReadableFile);
        return true;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The SHA-256 fingerprint of a certificate file, as hexadecimal with colons.
    QByteArray fingerprint(const QString& name) const {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QSslCertificate(f.readAll()).digest(QCryptographicHash::Sha256).toHex(':');
    }

private:
    QTemporaryDir m_dir;
};

// Collects what the process writes to standard error while it lives (the
// program's own lines and Qt's messages).
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        if (!m_file.open())
            return;
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray text() {
        std::fflush(stderr);
        QFile f(m_file.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// A server that floods its client with PINGs and never reads: what the client
// sends back piles up in the kernel's buffers, and then in the client.
class UnreadingFloodServer {
public:
    UnreadingFloodServer() {
        m_ok = m_server.listen(QHostAddress::LocalHost, 0);
        // A small receive buffer fills at once (accepted sockets inherit it).
        int size = 4096;
        ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = m_server.nextPendingConnection();
            if (m_peer) {
                peer->abort();
                return;
            }
            m_peer = peer;
            // Qt stops reading the socket once this much is buffered.
            m_peer->setReadBufferSize(1);
            QObject::connect(m_peer, &QTcpSocket::bytesWritten, [this] { feed(); });
        });
    }
    bool listening() const { return m_ok; }
    quint16 port() const { return m_server.serverPort(); }
    bool waitForClient(int ms = 5000) {
        return QTest::qWaitFor([this] { return m_peer != nullptr; }, ms);
    }
    // Starts the flood: PINGs with long tokens, up to `limit` bytes in all.
    void flood(qint64 limit) {
        m_limit = limit;
        feed();
    }
    qint64 sent = 0;

private:
    void feed() {
        static const QByteArray line = "PING :" + QByteArray(400, 'x') + "\r\n";
        while (m_peer && m_peer->state() == QAbstractSocket::ConnectedState &&
               m_peer->bytesToWrite() < 512 * 1024 && sent < m_limit) {
            QByteArray chunk;
            for (int i = 0; i < 64; ++i)
                chunk += line;
            m_peer->write(chunk);
            sent += chunk.size();
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    qint64 m_limit = 0;
    bool m_ok = false;
};

// A loopback relay between a client and a server that records every byte the
// client sends: what goes over the wire, as anyone on the path sees it.
class TcpRelay {
public:
    explicit TcpRelay(quint16 serverPort) : m_serverPort(serverPort) {
        m_ok = m_listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
            QTcpSocket* client = m_listener.nextPendingConnection();
            auto* upstream = new QTcpSocket(client);
            QObject::connect(client, &QTcpSocket::readyRead, [this, client, upstream] {
                const QByteArray bytes = client->readAll();
                fromClient += bytes;
                upstream->write(bytes);
            });
            QObject::connect(upstream, &QTcpSocket::readyRead,
                             [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream,
                             &QTcpSocket::disconnectFromHost);
            QObject::connect(upstream, &QTcpSocket::disconnected, client,
                             &QTcpSocket::disconnectFromHost);
            upstream->connectToHost(QHostAddress::LocalHost, m_serverPort);
        });
    }
    bool listening() const { return m_ok; }
    quint16 port() const { return m_listener.serverPort(); }
    QByteArray fromClient;

private:
    QTcpServer m_listener;
    quint16 m_serverPort;
    bool m_ok = false;
};
