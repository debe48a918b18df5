#include "IrcTestSupport.h"

// The conditions list holds names that differ only in case, Night and night, and a name that
// occurs twice, video.
QByteArray CommandScreenDefinition() {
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

// The probe closes when it goes out of scope, so the port is free again but can be taken by
// another process before use; callers retry for that reason. Returns 0 when listening fails.
quint16 FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

LoopbackServer::LoopbackServer() {
    m_ok = m_server.listen(QHostAddress::LocalHost, 0);
    // Only one client is kept. A new connection replaces the old one only when acceptAgain is set
    // and the old peer has already disconnected; any other second connection is aborted at once.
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
        // connections counts accepted clients, not refused ones.
        ++connections;
        QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += m_peer->readAll(); });
        QObject::connect(peer, &QTcpSocket::disconnected, [this] { closed = true; });
    });
}

// A client must be connected: m_peer is used without a check.
void LoopbackServer::send(const QByteArray& bytes) {
    m_peer->write(bytes);
    m_peer->flush();
}

// Once the answer to this uniquely tokened PING arrives, the client has processed everything sent
// before it. The expected answer has two spaces before the colon and ends with a bare line feed.
bool LoopbackServer::sync(const QByteArray& token) {
    send("PING :" + token + "\r\n");
    return waitForEnd("PONG  :" + token + "\n");
}

QByteArray LoopbackServer::beforeSync(const QByteArray& token) const {
    const QByteArray answer = "PONG  :" + token + "\n";
    // Strips the answer to a sync from the end of the received bytes, leaving what the client sent
    // before it; when that answer is not last, all bytes are returned.
    return received.endsWith(answer) ? received.left(received.size() - answer.size()) : received;
}

bool NgircdServer::start(QString* error, quint16 fixedPort) {
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    // The directory, and later each file, get permissions that let the ngircd process read them.
    QFile::setPermissions(m_dir.path(), kNgircdReadableDir);
    // conf.d is the IncludeDir named in the configuration, so it has to exist.
    QDir().mkpath(m_dir.filePath(QStringLiteral("conf.d")));
    // A port picked by FreeLoopbackPort can be taken before ngircd binds it, so up to five
    // attempts are made. With fixedPort every attempt uses that same port and no new TLS port is
    // picked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = fixedPort ? fixedPort : FreeLoopbackPort();
        if (port == 0)
            continue;
        if (!certFile.isEmpty() && !fixedPort) {
            sslPort = FreeLoopbackPort();
            // The TLS port must differ from the plain one.
            if (sslPort == 0 || sslPort == port)
                continue;
        }
        writeConfig();
        m_log.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Cleared so the readyRead handler stamps the time of the first output after which
        // listensOn(port) holds, for this start only.
        listeningAt = {};
        QObject::connect(m_process.get(), &QProcess::readyRead, [this] {
            m_log += m_process->readAll();
            if (listeningAt == std::chrono::steady_clock::time_point() && listensOn(port))
                listeningAt = std::chrono::steady_clock::now();
        });
        // -n keeps ngircd in the foreground so QProcess can track and stop it, and -f names the
        // configuration just written.
        m_process->start(program(), {QStringLiteral("-n"), QStringLiteral("-f"), configPath()});
        // A program that cannot start fails at once without further attempts, since another port
        // would not help.
        if (!m_process->waitForStarted(5000)) {
            *error = QStringLiteral("ngircd does not start: ") + m_process->errorString();
            return false;
        }
        // Waits up to 10 seconds for the log to show ready. or for the process to exit; the event
        // loop runs meanwhile, so the readyRead handler keeps filling m_log.
        const bool ready = QTest::qWaitFor(
            [this] {
                return m_log.contains(" ready.") || m_process->state() == QProcess::NotRunning;
            },
            10000);
        // The plain port and, with TLS, the TLS port must both be listened on.
        const bool listening = listensOn(port) && (certFile.isEmpty() || listensOn(sslPort));
        if (ready && m_process->state() == QProcess::Running && m_log.contains(" ready.") &&
            listening)
            return true;
        stop();  // most likely the port was taken meanwhile: try another
    }
    *error = QStringLiteral("ngircd did not become ready:\n") + QString::fromLocal8Bit(m_log);
    return false;
}

void NgircdServer::stop() {
    if (!m_process)
        return;
    // Asks the process to end, and kills it only when it has not finished within 5 seconds.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // With no process left a later stop returns at once, and pid reports 0.
    m_process.reset();
}

void NgircdServer::writeConfig() {
    // Each arg call fills the lowest-numbered placeholder still left, so the calls must stay in
    // number order: %5 is the conf.d path and %8 the DNS switch, wherever they stand in the text.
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
                           "MaxNickLength = %6\n"
                           "ConnectRetry = %7\n"
                           "MaxConnections = %9\n"
                           "MaxConnectionsIP = %10\n"
                           "MaxJoins = %11\n"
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
                .arg(maxConnections)
                .arg(maxConnectionsIP)
                .arg(maxJoins)
                .toUtf8());
    // The password goes into a second [Global] section appended after the main text.
    if (!password.isEmpty())
        f.write("[Global]\nPassword = " + password + "\n");
    if (!certFile.isEmpty()) {
        // arg with three strings fills %1 to %3, and the next arg fills %4 with the TLS port.
        f.write(QStringLiteral("[SSL]\nCertFile = %1\nKeyFile = %2\nDHFile = %3\nPorts = %4\n")
                    .arg(certFile, keyFile, dhFile)
                    .arg(sslPort)
                    .toUtf8());
    }
    for (const NgircdPeer& peer : peers) {
        f.write(QStringLiteral("[Server]\nName = %1\nHost = 127.0.0.1\n").arg(peer.name).toUtf8());
        // A peer with port 0 gets no Port line; the hub lists its peers this way, while the other
        // servers get the hub with its port.
        if (peer.port)
            f.write("Port = " + QByteArray::number(peer.port) + "\n");
        // Both directions of every link use the same linkPassword.
        f.write("MyPassword = " + linkPassword + "\nPeerPassword = " + linkPassword + "\n");
    }
    if (!operatorPassword.isEmpty())
        f.write("[Operator]\nName = oper\nPassword = " + operatorPassword + "\n");
    f.close();
    // Permissions are set after closing, once the file is complete.
    f.setPermissions(kNgircdReadableFile);
}

qint64 NgircdServer::pid() const {
    // Returns 0 unless the process is running.
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

NgircdNetwork::NgircdNetwork(int servers, const std::function<void(NgircdServer&)>& configure) {
    for (int i = 0; i < servers; ++i) {
        auto server = std::make_unique<NgircdServer>();
        // Servers are named s1.test.local, s2.test.local and so on, and configure may change any
        // field before the server is stored.
        server->name = QStringLiteral("s%1.test.local").arg(i + 1);
        if (configure)
            configure(*server);
        m_servers.push_back(std::move(server));
    }
}

QByteArray NgircdNetwork::registeredText(int index) const {
    // This is the text the hub writes to its log when the server at index registers with it.
    return "Server \"" + m_servers.at(size_t(index))->name.toUtf8() + "\" registered";
}

bool NgircdNetwork::waitLinked(int index, int before, int ms) {
    const QByteArray text = registeredText(index);
    // Waits until the hub, server 0, has logged the text more than before times, so an earlier
    // registration does not count again.
    return QTest::qWaitFor([&] { return server(0).logCount(text) > before; }, ms);
}

bool NgircdNetwork::start(QString* error, int ms) {
    // Star layout: the hub lists every other server as a peer without a port and starts first, so
    // its port is known to the others.
    NgircdServer& hub = server(0);
    hub.peers.clear();
    for (int i = 1; i < size(); ++i)
        hub.peers << NgircdPeer{server(i).name};
    if (!hub.start(error))
        return false;
    for (int i = 1; i < size(); ++i) {
        // Each other server gets only the hub, with the port it actually listens on.
        server(i).peers = {NgircdPeer{hub.name, hub.port}};
        if (!server(i).start(error))
            return false;
    }
    // Linking is checked only after every server has started.
    for (int i = 1; i < size(); ++i) {
        if (!waitLinked(i, 0, ms)) {
            *error = QStringLiteral("%1 did not link to %2").arg(server(i).name, hub.name);
            return false;
        }
    }
    return true;
}

void NgircdNetwork::stop(int index) {
    server(index).stop();
}

bool NgircdNetwork::startAgain(int index, QString* error, int ms) {
    // Earlier registrations are counted first, so only a new one after the restart ends the wait.
    const int before = server(0).logCount(registeredText(index));
    // The server starts again on the port it had before.
    if (!server(index).start(error, server(index).port))
        return false;
    if (!waitLinked(index, before, ms)) {
        *error = QStringLiteral("%1 did not link again").arg(server(index).name);
        return false;
    }
    return true;
}

IrcTestClient::IrcTestClient(QString nick) : nick(std::move(nick)) {
    // received only grows; m_scanned marks the first byte not yet scanned, so each complete line
    // is checked once and a partial line waits for more data.
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
        received += socket.readAll();
        // Answering PINGs keeps the client on the server however long the
        // test takes.
        qsizetype lf;
        while ((lf = received.indexOf('\n', m_scanned)) >= 0) {
            const QByteArray line = received.mid(m_scanned, lf - m_scanned).trimmed();
            m_scanned = lf + 1;
            // trimmed drops the CR of CR LF, and the reply repeats the PING argument.
            if (line.startsWith("PING "))
                sendLine("PONG " + line.mid(5));
        }
    });
}

bool IrcTestClient::logOn(quint16 port) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    sendLine("NICK " + nick.toUtf8());
    sendLine("USER tester 0 * :Test Client");
    // The 001 reply addressed to the nick is the server's welcome, sent when registration
    // succeeds.
    return waitFor(" 001 " + nick.toUtf8() + " ");
}

void IrcTestClient::sendLine(const QByteArray& line) {
    socket.write(line + "\r\n");
    socket.flush();
}

bool IrcTestClient::waitFor(const QByteArray& text, int ms) {
    // The search starts at m_mark and a match moves m_mark past it, so each wait consumes its text
    // and waiting twice for the same text needs a second occurrence. qWaitFor runs the event loop,
    // which lets readyRead fill received.
    const bool found = QTest::qWaitFor([&] { return received.indexOf(text, m_mark) >= 0; }, ms);
    if (found)
        m_mark = received.indexOf(text, m_mark) + text.size();
    return found;
}

bool IrcTestClient::sendAndSettle(const QByteArray& line) {
    sendLine(line);
    // The counter makes each token new, so the answer to an earlier settle cannot end this wait;
    // the server answers in order, so seeing the token means line has been handled.
    const QByteArray token = "settle" + QByteArray::number(++m_settles);
    sendLine("PING :" + token);
    return waitFor(token);
}

bool TlsFiles::make(QString* error) {
    QFile::setPermissions(m_dir.path(), kNgircdReadableDir);
    const QString names = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1");
    // Steps run in order: a self-signed certificate for localhost, a CA, a key and request, then
    // that request signed by the CA. The signing step reads san.cnf because x509 -req does not
    // copy extensions from the request.
    const QList<QStringList> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
         "-addext", names, "-keyout", path("self.key"), "-out", path("self.pem")},
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=overlay test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign", "-keyout", path("ca.key"), "-out",
         path("ca.pem")},
        {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
         path("signed.key"), "-out", path("signed.csr")},
        {"x509", "-req", "-in", path("signed.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-days", "2", "-extfile", path("san.cnf"), "-out", path("signed.pem")},
        // Fast DH parameters: ngircd otherwise makes its own at every start.
        {"dhparam", "-dsaparam", "-out", path("dh.pem"), "2048"},
    };
    // san.cnf holds the same subjectAltName as the self-signed certificate and must exist before
    // the signing step.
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
        // A step fails when it does not finish within 60 seconds, crashes or exits nonzero; the
        // error shows its arguments and output.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl %1 failed: %2")
                         .arg(args.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
            return false;
        }
    }
    // Every file the steps made becomes readable for ngircd.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::setPermissions(path(name), kNgircdReadableFile);
    return true;
}

QByteArray TlsFiles::fingerprint(const QString& name) const {
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Returns the SHA-256 digest of the certificate as colon-separated hex, or an empty array when
    // the file cannot be read.
    return QSslCertificate(f.readAll()).digest(QCryptographicHash::Sha256).toHex(':');
}

StderrCapture::StderrCapture() {
    // Flushing first sends output buffered before the capture to the old standard error.
    std::fflush(stderr);
    if (!m_file.open())
        return;
    // Descriptor 2 is saved with dup, then pointed at the temporary file with dup2, so stderr
    // output of this process lands there until restore.
    m_saved = ::dup(2);
    ::dup2(m_file.handle(), 2);
}

QByteArray StderrCapture::text() {
    std::fflush(stderr);
    // The file is opened again by name and read whole, so each call returns everything captured so
    // far.
    QFile f(m_file.fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void StderrCapture::restore() {
    if (m_saved < 0)
        return;
    // Flushes what is buffered into the file before putting the saved descriptor back; m_saved
    // becomes -1, so a second call does nothing.
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
}

UnreadingFloodServer::UnreadingFloodServer() {
    m_ok = m_server.listen(QHostAddress::LocalHost, 0);
    // A small receive buffer fills at once (accepted sockets inherit it).
    int size = 4096;
    ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Only the first client is kept; later ones are aborted.
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        QTcpSocket* peer = m_server.nextPendingConnection();
        if (m_peer) {
            peer->abort();
            return;
        }
        m_peer = peer;
        // Qt stops reading the socket once this much is buffered.
        m_peer->setReadBufferSize(1);
        // Each time queued bytes leave, feed tops the queue up again.
        QObject::connect(m_peer, &QTcpSocket::bytesWritten, [this] { feed(); });
    });
}

void UnreadingFloodServer::flood(qint64 limit) {
    // Sets the total to send and starts writing; the rest follows from bytesWritten.
    m_limit = limit;
    feed();
}

void UnreadingFloodServer::feed() {
    // Each line is 6 + 400 + 2 = 408 bytes, so a chunk of 64 lines is 26112 bytes.
    static const QByteArray line = "PING :" + QByteArray(400, 'x') + "\r\n";
    // Writing pauses while 512 KiB or more are queued and stops at the limit; sent is checked
    // before each chunk, so it can pass m_limit by less than one chunk.
    while (m_peer && m_peer->state() == QAbstractSocket::ConnectedState &&
           m_peer->bytesToWrite() < 512 * 1024 && sent < m_limit) {
        QByteArray chunk;
        for (int i = 0; i < 64; ++i)
            chunk += line;
        m_peer->write(chunk);
        sent += chunk.size();
    }
}

TcpRelay::TcpRelay(quint16 serverPort) : m_serverPort(serverPort) {
    m_ok = m_listener.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
        QTcpSocket* client = m_listener.nextPendingConnection();
        // The upstream socket is a child of the client socket, so it is deleted with it.
        auto* upstream = new QTcpSocket(client);
        QObject::connect(client, &QTcpSocket::readyRead, [this, client, upstream] {
            const QByteArray bytes = client->readAll();
            // fromClient keeps every byte the client sent, for the test to inspect.
            fromClient += bytes;
            upstream->write(bytes);
        });
        QObject::connect(upstream, &QTcpSocket::readyRead,
                         [client, upstream] { client->write(upstream->readAll()); });
        // A disconnect on either side closes the other, so the relay passes a close on in both
        // directions.
        QObject::connect(client, &QTcpSocket::disconnected, upstream,
                         &QTcpSocket::disconnectFromHost);
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, m_serverPort);
    });
}
