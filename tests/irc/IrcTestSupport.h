#pragma once

// Servers and clients that the IRC tests start, drive and stop themselves, on
// loopback addresses only.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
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

// A real IRC server (Debian's ngircd) on a free loopback port, with its own
// configuration in a temporary directory, started and stopped by the test.
class NgircdServer {
public:
    static QString program() { return QStringLiteral("/usr/sbin/ngircd"); }
    static bool available() { return QFile::exists(program()); }

    ~NgircdServer() { stop(); }

    // Starts the server and waits until it is ready.
    bool start(QString* error) {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary directory");
            return false;
        }
        // ngircd run as root switches to "nobody", which must still read its
        // files.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup);
        QDir().mkpath(m_dir.filePath(QStringLiteral("conf.d")));
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreeLoopbackPort();
            if (port == 0)
                continue;
            writeConfig();
            m_log.clear();
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            QObject::connect(m_process.get(), &QProcess::readyRead,
                             [this] { m_log += m_process->readAll(); });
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
            if (ready && m_process->state() == QProcess::Running && m_log.contains(" ready.") &&
                m_log.contains("Now listening on [127.0.0.1]:" + QByteArray::number(port)))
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
    QString name = QStringLiteral("irc.test.local");
    // Seconds of silence before the server PINGs a client, and the time it
    // gives for the answer (5 is the least ngircd accepts).
    int pingTimeout = 5;
    int pongTimeout = 5;
    // An IRC operator "oper" with this password, when not empty (an operator
    // can lift the flood protection of its own connection: MODE nick +F).
    QByteArray operatorPassword;

private:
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
                               "[Options]\n"
                               "DNS = yes\n"
                               "Ident = no\n"
                               "PAM = no\n"
                               "NoticeBeforeRegistration = yes\n"
                               "IncludeDir = %5\n")
                    .arg(name)
                    .arg(port)
                    .arg(pingTimeout)
                    .arg(pongTimeout)
                    .arg(m_dir.filePath(QStringLiteral("conf.d")))
                    .toUtf8());
        if (!operatorPassword.isEmpty())
            f.write("[Operator]\nName = oper\nPassword = " + operatorPassword + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                         QFile::ReadGroup);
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
