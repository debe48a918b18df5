#include "IrcLink.h"

#include "MDeclarations.h"
#include "Numbers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// A command word that reads as a number matches a reply number of that value
// ("004" is 4); other words match none.
bool isReply(const QString& word, double number) {
    double value = 0;
    return StrictNumber(word, &value) && value == number;
}

QString hexFingerprint(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

}  // namespace

QString ExpandNickname(const QString& nickname, const QString& hostName) {
    if (!nickname.contains(QLatin1String("%h")))
        return nickname;
    // Letters, digits and the specials of RFC 2812 ("[]\`_^{|}" and "-").
    QString host = hostName.toLower();
    for (QChar& c : host) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                             QStringView(u"[]\\`_^{|}-").contains(c);
        if (!allowed)
            c = u'-';
    }
    host.truncate(30);
    QString result = nickname;
    result.replace(QLatin1String("%h"), host);
    return result;
}

QString ShortHostName() {
    const QString host = QSysInfo::machineHostName();
    return host.section(u'.', 0, 0);
}

IrcLink::IrcLink(QObject* parent)
    : QObject(parent),
      ws(new QSslSocket(this)),
      m_registerTimer(new QTimer(this)),
      m_retryTimer(new QTimer(this)),
      m_countdownTimer(new QTimer(this)),
      m_keepaliveTimer(new QTimer(this)),
      m_connectTimer(new QTimer(this)),
      m_rejoinTimer(new QTimer(this)) {
    m_clock.start();
    connect(ws, &QSslSocket::connected, this, &IrcLink::socketConnected);
    connect(ws, &QSslSocket::encrypted, this, [this] {
        m_attempt.encrypted = true;
        // A pinned certificate is the one accepted, also when the system's
        // CAs would accept another.
        if (m_attempt.pin) {
            const QString mismatch = pinMismatch();
            if (!mismatch.isEmpty()) {
                tlsFailed(mismatch);
                return;
            }
        }
        ws_Connect();
    });
    connect(ws, &QSslSocket::sslErrors, this, &IrcLink::sslErrors);
    connect(ws, &QSslSocket::readyRead, this, &IrcLink::ws_DataArrival);
    connect(ws, &QSslSocket::disconnected, this, [this] {
        // Closing it ourselves raises no Close event.
        if (!m_closing)
            socketDisconnected();
    });
    connect(ws, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing the connection is no error: the disconnected
        // signal follows and is the Close event.
        if (error == QAbstractSocket::RemoteHostClosedError || m_closing)
            return;
        const bool tls = error == QAbstractSocket::SslHandshakeFailedError ||
                         error == QAbstractSocket::SslInternalError ||
                         error == QAbstractSocket::SslInvalidUserDataError;
        if (tls)
            tlsFailed(m_attempt.tlsReason.isEmpty() ? ws->errorString() : m_attempt.tlsReason);
        else
            ws_Error();
    });

    m_registerTimer->setSingleShot(true);
    connect(m_registerTimer, &QTimer::timeout, this, [this] {
        // The server waits for the client to speak first.
        if (bJustConnected())
            registerBot();
    });
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        m_countdownTimer->stop();
        m_recovering = true;
        startConnecting();
    });
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &IrcLink::showCountdown);
    m_keepaliveTimer->setSingleShot(true);
    connect(m_keepaliveTimer, &QTimer::timeout, this, &IrcLink::keepaliveTimeout);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, &IrcLink::connectTimeout);
    m_rejoinTimer->setSingleShot(true);
    connect(m_rejoinTimer, &QTimer::timeout, this, &IrcLink::rejoin);
}

IrcLink::~IrcLink() {
    m_closing = true;
    ws->abort();
}

QString IrcLink::Status() const {
    return IrcStatusText(
        m_state, m_refusal,
        m_state == IrcState::Waiting ? m_backoff.SecondsLeft(m_clock.elapsed()) : 0);
}

void IrcLink::enter(IrcState state, const QString& refusal) {
    const bool wasBusy = Busy();
    m_state = state;
    m_refusal = refusal;
    // Connecting and the disconnected state set the controls whatever they
    // showed before (the window's load starts with the disconnected state).
    if (Busy() != wasBusy || state == IrcState::Connecting || state == IrcState::Disconnected)
        emit busyChanged(Busy());
    m_shownStatus = Status();
    emit statusChanged(m_shownStatus);
}

QString IrcLink::EffectiveNickname() const {
    // Asked for every JOIN and KICK: the host name only when it is wanted.
    if (!Nickname.contains(QLatin1String("%h")))
        return Nickname;
    return ExpandNickname(Nickname, ShortHostName());
}

void IrcLink::Connect() {
    stopRecovery();
    m_backoff.Reset();
    m_recovering = false;
    startConnecting();
}

void IrcLink::startConnecting() {
    enter(IrcState::Connecting);
    closeSocket();
    QCoreApplication::processEvents();
    const int port = PortNumber(Port);
    if (Server.trimmed().isEmpty() || port == 0) {
        const QString why =
            Server.trimmed().isEmpty()
                ? QStringLiteral("no server is given")
                : QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(Port);
        Report(QStringLiteral("not connecting: ") + why);
        ws_Close();
        return;
    }
    m_attempt = Attempt();
    m_attempt.tls = Ssl;
    m_backoff.SetTiming(CurrentIrcTiming());
    m_keepalive.SetTiming(CurrentIrcTiming());
    if (!Ssl) {
        m_connectTimer->start(CurrentIrcTiming().connectTimeoutMs);
        ws->connectToHost(Server, quint16(port));
        return;
    }
    // What cannot work with these settings is not tried again.
    auto refuse = [this](const QString& why) {
        const QString status = QStringLiteral("TLS error: ") + why;
        Report(status);
        m_lastFailure = status;
        emit failed(status);
        ws_Close();
        enter(IrcState::Refused, status);
    };
    if (!QSslSocket::supportsSsl()) {
        refuse(QStringLiteral("TLS is not available on this system"));
        return;
    }
    if (!Fingerprint.trimmed().isEmpty()) {
        m_attempt.pin = ParseFingerprint(Fingerprint);
        if (!m_attempt.pin) {
            refuse(
                QStringLiteral("ircfingerprint is not a SHA-256 fingerprint "
                               "(64 hexadecimal digits, colons allowed)"));
            return;
        }
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!CaFile.trimmed().isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(CaFile.trimmed(), QSsl::Pem);
        if (cas.isEmpty()) {
            refuse(QStringLiteral("no CA certificate can be read from %1").arg(CaFile.trimmed()));
            return;
        }
        config.addCaCertificates(cas);
    }
    ws->setSslConfiguration(config);
    // The certificate must name the server as given here.
    m_connectTimer->start(CurrentIrcTiming().connectTimeoutMs);
    ws->connectToHostEncrypted(Server, quint16(port));
}

void IrcLink::Disconnect() {
    {
        // Whatever the socket says while the goodbye leaves is our own doing.
        const QScopedValueRollback<bool> closing(m_closing, true);
        stopRecovery();
        m_backoff.Reset();
        m_recovering = false;
        if (m_state == IrcState::Joined) {
            send(QStringLiteral("QUIT :Bot shutdown from ZUN"));
            // Let the goodbye leave before the socket closes.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
    }
    ws_Close();
    closeSocket();
}

void IrcLink::closeSocket() {
    const QScopedValueRollback<bool> closing(m_closing, true);
    if (ws->state() == QAbstractSocket::ConnectedState)
        ws->flush();
    ws->abort();
    // Registering is over with the connection; the state says what follows.
    if (m_state == IrcState::Connected)
        m_state = IrcState::Registering;
    m_reader.Clear();
    m_registerTimer->stop();
    m_keepalive.Stop();
    m_keepaliveTimer->stop();
    m_connectTimer->stop();
    m_rejoinTimer->stop();
    m_joined.clear();
    m_toRejoin.clear();
}

void IrcLink::stopRecovery() {
    m_retryTimer->stop();
    m_countdownTimer->stop();
}

void IrcLink::socketConnected() {
    // A TLS connection is up once it is encrypted; until then the connect
    // timeout runs on.
    if (!m_attempt.tls)
        ws_Connect();
}

void IrcLink::connectTimeout() {
    const QString seconds = QString::number(CurrentIrcTiming().connectTimeoutMs / 1000.0, 'g', 4);
    if (m_attempt.tls && ws->state() == QAbstractSocket::ConnectedState) {
        tlsFailed(QStringLiteral("no end of the TLS handshake within %1 s").arg(seconds));
        return;
    }
    linkLost(QStringLiteral("no connection within %1 s").arg(seconds), Loss::Unanswered);
}

void IrcLink::ws_Connect() {
    m_connectTimer->stop();
    // IRC lines are short and interactive: no waiting to fill segments.
    ws->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    enter(IrcState::Connected);
    m_registerTimer->start(CurrentIrcTiming().registerWaitMs);
    if (Reconnect) {
        m_keepalive.Arrived(m_clock.elapsed());
        armKeepalive();
    }
}

void IrcLink::registerBot() {
    m_registerTimer->stop();
    if (!Password.isEmpty()) {
        // A password with a blank (or a leading colon) is one parameter only
        // as the last one, written with a colon.
        const bool trailing = Password.contains(u' ') || Password.startsWith(u':');
        sendRaw(QStringLiteral("PASS ") + (trailing ? QStringLiteral(":") : QString()) + Password,
                QStringLiteral("PASS ********"));
    }
    send(QStringLiteral("NICK ") + EffectiveNickname());
    send(QStringLiteral("USER zunbot 0 0 :ZUN Service Bot"));
    // (Sending can have ended the link already.)
    if (m_state == IrcState::Connected)
        m_state = IrcState::Registering;
}

bool IrcLink::looksLikeTls(const QByteArray& start) const {
    // A TLS record (alert, handshake) where an IRC server would send text.
    return start.size() >= 2 && quint8(start.at(0)) >= 0x14 && quint8(start.at(0)) <= 0x17 &&
           start.at(1) == 0x03;
}

void IrcLink::ws_DataArrival() {
    noteArrival();
    if (m_attempt.firstArrival) {
        m_attempt.firstArrival = false;
        if (!m_attempt.tls && looksLikeTls(ws->peek(2))) {
            linkLost(QStringLiteral("TLS error: the server expects TLS (set ircssl to 1)"),
                     Loss::NotPlain);
            return;
        }
    }
    if (bJustConnected()) {
        // The server has spoken first; what it said stays waiting in the
        // socket and is read with the next arrival.
        registerBot();
        return;
    }
    int dropped = 0;
    const QString lines = m_reader.Take(ws->readAll(), &dropped);
    for (int i = 0; i < dropped; ++i)
        reportDroppedLine();
    if (!lines.isEmpty())
        AnalyzeMessage(lines);
}

void IrcLink::ws_Close() {
    stopRecovery();
    enter(IrcState::Disconnected);
}

void IrcLink::ws_Error() {
    linkLost(ws->errorString(), Loss::Error);
}

void IrcLink::socketDisconnected() {
    // (The socket is no longer encrypted once it is closed: the attempt's own
    // record tells whether the handshake had ended.)
    if (m_attempt.tls && !m_attempt.encrypted) {
        tlsFailed(m_attempt.tlsReason.isEmpty()
                      ? QStringLiteral("the server closed the connection during the handshake")
                      : m_attempt.tlsReason);
        return;
    }
    linkLost(m_attempt.serverError.isEmpty()
                 ? QStringLiteral("the server closed the connection")
                 : QStringLiteral("the server closed the connection: ") + m_attempt.serverError,
             Loss::Closed);
}

void IrcLink::sslErrors(const QList<QSslError>& errors) {
    // A pinned certificate replaces the check against the CAs: the errors of
    // that check are expected for it, and only for it.
    if (m_attempt.pin) {
        const QString mismatch = pinMismatch();
        if (mismatch.isEmpty())
            ws->ignoreSslErrors(errors);
        else
            m_attempt.tlsReason = mismatch;
        return;
    }
    QStringList reasons;
    for (const QSslError& e : errors)
        reasons << e.errorString();
    m_attempt.tlsReason = reasons.join(QLatin1String("; "));
}

QString IrcLink::pinMismatch() const {
    const QByteArray digest = ws->peerCertificate().digest(QCryptographicHash::Sha256);
    if (digest == *m_attempt.pin)
        return {};
    return QStringLiteral("the server's certificate (SHA-256 %1) is not the one of ircfingerprint")
        .arg(hexFingerprint(digest));
}

void IrcLink::tlsFailed(const QString& reason) {
    linkLost(QStringLiteral("TLS error: ") + reason, Loss::Tls);
}

void IrcLink::linkLost(const QString& reason, Loss loss) {
    // One report for each attempt, whichever of the socket's signals comes
    // first.
    if (m_attempt.failed)
        return;
    m_attempt.failed = true;
    closeSocket();
    m_lastFailure = reason;
    if (Reconnect) {
        scheduleReconnect();
        Report(QStringLiteral("%1; connecting again in %2 s")
                   .arg(Printable(reason), QString::number(RetryDelayMs() / 1000.0, 'g', 3)));
        emit failed(reason);
        return;
    }
    Report(Printable(reason));
    emit failed(reason);
    switch (loss) {
        case Loss::Error:
            // The status and the controls stay; Disconnect is the way back.
            break;
        case Loss::Closed:
        case Loss::Overflow:
            ws_Close();
            break;
        case Loss::Tls:
        case Loss::NotPlain:
        case Loss::Unanswered:
            ws_Close();
            enter(IrcState::Refused, reason);
            break;
    }
}

void IrcLink::scheduleReconnect() {
    const int delay =
        m_backoff.Failed(m_clock.elapsed(), QRandomGenerator::global()->generateDouble());
    m_retryTimer->start(delay);
    m_countdownTimer->start();
    enter(IrcState::Waiting);
}

void IrcLink::showCountdown() {
    const QString status = Status();
    if (status != m_shownStatus) {
        m_shownStatus = status;
        emit statusChanged(status);
    }
}

void IrcLink::noteArrival() {
    if (!Reconnect)
        return;
    m_keepalive.Arrived(m_clock.elapsed());
    armKeepalive();
}

void IrcLink::armKeepalive() {
    m_keepaliveTimer->start(int(std::max<qint64>(0, m_keepalive.DueAt() - m_clock.elapsed())));
}

void IrcLink::keepaliveTimeout() {
    if (ws->state() != QAbstractSocket::ConnectedState)
        return;
    const IrcTiming& t = CurrentIrcTiming();
    switch (m_keepalive.Check(m_clock.elapsed())) {
        case IrcKeepalive::Step::Wait:
            armKeepalive();
            return;
        case IrcKeepalive::Step::Ping:
            // (Nothing can be sent before a TLS handshake has ended.)
            send(QStringLiteral("PING :overlay-%1").arg(++m_pingCount));
            armKeepalive();
            return;
        case IrcKeepalive::Step::GiveUp:
            linkLost(QStringLiteral("nothing received for %1 s, not even an answer to PING")
                         .arg((t.keepaliveIdleMs + t.keepaliveAnswerMs) / 1000.0, 0, 'g', 4),
                     Loss::Unanswered);
            return;
    }
}

void IrcLink::Report(const QString& text) {
    std::fprintf(stderr, "overlay: IRC: %s\n", qPrintable(text));
}

void IrcLink::reportDroppedLine() {
    Report(QStringLiteral("a line longer than %1 bytes was received and dropped").arg(kMaxTail));
}

void IrcLink::send(const QString& line) {
    sendRaw(line, line);
}

void IrcLink::sendRaw(const QString& line, const QString& shown) {
    // Nothing goes out on a connection that is closed already, such as after
    // a refusal or a kick earlier in the same arrival, and nothing goes out
    // on a TLS connection before it is encrypted.
    if (ws->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_attempt.tls && !m_attempt.encrypted)
        return;
    ws->write((line + u'\n').toUtf8());
    emit lineSent(shown);
    // A server that stops reading while it goes on sending (a flood of PINGs)
    // would make the answers pile up here without end.
    if (ws->bytesToWrite() > kMaxUnsent) {
        linkLost(QStringLiteral("the server does not take what the bot sends (more than %1 "
                                "bytes wait)")
                     .arg(kMaxUnsent),
                 Loss::Overflow);
    }
}

void IrcLink::SendNotice(const QString& target, const QString& text) {
    if (target.isEmpty() || target.contains(u' ') || target.contains(u'\n') ||
        target.contains(u'\r') || target.contains(QChar(0)))
        return;
    // One line, and short enough that the servers pass it on whole.
    QString body;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
        qsizetype size = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            size = 4;
        if (bytes + size > kMaxNoticeBytes)
            break;
        bytes += size;
        body += c;
        if (pair)
            body += text.at(++i);
    }
    send(QStringLiteral("NOTICE ") + target + QStringLiteral(" :") + body);
}

void IrcLink::AnalyzeCommand(const QString& sCmd, const QString& sPar, const QString& sChannel) {
    // Reloading is the service's; everything else acts on the display.
    if (TrimSpaces(sCmd.toLower()) == QLatin1String("reload")) {
        emit reloadRequested(sChannel);
        return;
    }
    emit commandReceived(sCmd, sPar, sChannel);
}

bool IrcLink::StatusAnswerDue(const QString& channel) {
    if (channel.isEmpty())
        return false;
    const QString key = IrcLower(channel, m_attempt.caseMapping);
    const qint64 now = m_clock.elapsed();
    const auto last = m_lastStatusAnswer.constFind(key);
    if (last != m_lastStatusAnswer.cend() &&
        now - last.value() < CurrentIrcTiming().statusIntervalMs)
        return false;
    m_lastStatusAnswer.insert(key, now);
    return true;
}

void IrcLink::AnswerReload(const QString& channel, const QString& text) {
    if (channel.isEmpty())
        return;
    const QString key = IrcLower(channel, m_attempt.caseMapping);
    const qint64 now = m_clock.elapsed();
    const auto last = m_lastReloadAnswer.constFind(key);
    if (last != m_lastReloadAnswer.cend() &&
        now - last.value() < CurrentIrcTiming().statusIntervalMs)
        return;
    m_lastReloadAnswer.insert(key, now);
    SendNotice(channel, text);
}

void IrcLink::AnalyzeMessage(const QString& sMsg) {
    const QString text = ReplaceChar(TrimSpaces(sMsg), QStringLiteral("\r"), QString());
    const QStringList lines = SplitAt(text, QStringLiteral("\n"));
    for (const QString& line : lines)
        handleLine(line);
}

bool IrcLink::sameName(const QString& a, const QString& b) const {
    return IrcLower(a, m_attempt.caseMapping) == IrcLower(b, m_attempt.caseMapping);
}

bool IrcLink::isOurChannel(const QString& channel) const {
    if (!Channel.contains(u','))
        return sameName(channel, Channel);
    const QStringList channels = Channel.split(u',');
    for (const QString& c : channels) {
        if (sameName(channel, c.trimmed()))
            return true;
    }
    return false;
}

QString IrcLink::keyOf(const QString& channel) const {
    const QStringList channels = Channel.split(u',');
    const QStringList keys = Key.split(u',');
    for (qsizetype i = 0; i < channels.size() && i < keys.size(); ++i) {
        if (sameName(channels.at(i).trimmed(), channel))
            return keys.at(i).trimmed();
    }
    return {};
}

void IrcLink::readSupported(const IrcMessage& message) {
    // ":server 005 nick TOKEN ... :are supported by this server"
    for (qsizetype i = 1; i < message.params.size(); ++i) {
        const QString& token = message.params.at(i);
        if (token.startsWith(QLatin1String("CASEMAPPING="), Qt::CaseInsensitive)) {
            if (const auto mapping = ParseCaseMapping(token.mid(12)))
                m_attempt.caseMapping = *mapping;
        }
    }
}

void IrcLink::kicked(const QString& channel) {
    m_joined.removeIf([&](const QString& c) { return sameName(c, channel); });
    // The link ends when no channel is left.
    if (m_joined.isEmpty()) {
        Disconnect();
        return;
    }
    if (!Reconnect) {
        Report(QStringLiteral("kicked from %1").arg(Printable(channel)));
        return;
    }
    Report(QStringLiteral("kicked from %1; joining it again in %2 s")
               .arg(Printable(channel))
               .arg(CurrentIrcTiming().rejoinMs / 1000.0, 0, 'g', 4));
    if (!m_toRejoin.contains(channel))
        m_toRejoin << channel;
    if (!m_rejoinTimer->isActive())
        m_rejoinTimer->start(CurrentIrcTiming().rejoinMs);
}

void IrcLink::rejoin() {
    const QStringList channels = std::exchange(m_toRejoin, {});
    if (channels.isEmpty())
        return;
    QStringList keys;
    for (const QString& channel : channels)
        keys << keyOf(channel);
    // Keys, where there are any, in the order of the channels.
    while (!keys.isEmpty() && keys.last().isEmpty())
        keys.removeLast();
    send(QStringLiteral("JOIN ") + channels.join(u',') +
         (keys.isEmpty() ? QString() : u' ' + keys.join(u',')));
}

void IrcLink::passwordRefused(const QString& serverText) {
    const QString reason = serverText.isEmpty()
                               ? QStringLiteral("the server refused the password")
                               : QStringLiteral("the server refused the password: ") + serverText;
    Report(Printable(reason));
    m_lastFailure = reason;
    Disconnect();
    enter(IrcState::Refused, QStringLiteral("Wrong password"));
}

void IrcLink::handleLine(const QString& line) {
    if (!line.startsWith(u':')) {
        // The answer keeps everything after "PING", the blank included.
        if (line.startsWith(QLatin1String("PING")))
            send(QStringLiteral("PONG ") + line.mid(4));
        // The server's last word before it closes the link.
        else if (line.startsWith(QLatin1String("ERROR "))) {
            const QString text = line.mid(6);
            m_attempt.serverError = Printable(text.startsWith(u':') ? text.mid(1) : text);
            // Some servers (ngircd) refuse a password with this alone, and
            // no 464.
            if (!m_attempt.registered && !Password.isEmpty() &&
                m_attempt.serverError.contains(QLatin1String("password"), Qt::CaseInsensitive))
                passwordRefused(m_attempt.serverError);
        }
        return;
    }
    // A line that cannot be read is passed over; the next one may be fine.
    if (const std::optional<IrcMessage> message = IrcMessage::Parse(line))
        handleMessage(*message);
}

void IrcLink::handleMessage(const IrcMessage& message) {
    const QString& command = message.command;
    if (isReply(command, 475)) {
        Disconnect();
        enter(IrcState::Refused, QStringLiteral("Wrong channel key"));
        emit focusRequested(IrcField::Key);
    } else if (isReply(command, 433)) {
        // Coming back after a lost link, the nickname is most likely still
        // held by the old connection, until the server notices that it is
        // gone: that passes, so it is tried again like any failure.
        if (m_recovering && Reconnect) {
            linkLost(QStringLiteral("the nickname %1 is in use, most likely by the link that was "
                                    "lost")
                         .arg(EffectiveNickname()),
                     Loss::Closed);
            return;
        }
        Disconnect();
        enter(IrcState::Refused, QStringLiteral("Nickname was in use"));
        emit focusRequested(IrcField::Nickname);
    } else if (isReply(command, 464)) {
        passwordRefused(QString());
    } else if (isReply(command, 1)) {
        m_attempt.registered = true;
    } else if (isReply(command, 4)) {
        m_attempt.registered = true;
        performAndJoin();
    } else if (isReply(command, 5)) {
        readSupported(message);
    } else if (command == QLatin1String("JOIN")) {
        // Only the bot's own JOIN counts; others joining are no news.
        if (message.prefix.startsWith(EffectiveNickname() + u'!')) {
            // "JOIN #zun" or "JOIN :#zun"
            const QString channel = message.params.isEmpty() ? message.trailing.section(u' ', 0, 0)
                                                             : message.params.first();
            if (!channel.isEmpty() &&
                std::none_of(m_joined.cbegin(), m_joined.cend(),
                             [&](const QString& c) { return sameName(c, channel); }))
                m_joined << channel;
            m_recovering = false;
            m_backoff.Joined(m_clock.elapsed());
            enter(IrcState::Joined);
        }
    } else if (command == QLatin1String("PRIVMSG")) {
        // ":nick!user@host PRIVMSG #channel :!command parameters"
        if (message.params.size() == 1 && message.hasTrailing &&
            message.trailing.startsWith(u'!') && isOurChannel(message.params.first())) {
            const QString& sender = message.prefix;
            const QString text = message.trailing.mid(1);
            const CaseMapping mapping = m_attempt.caseMapping;
            const OperatorMasks operators(Operators);
            if (!operators.Allows(sender, mapping)) {
                if (m_refusedSenders.Allow(IrcLower(sender, mapping), m_clock.elapsed()))
                    Report(QStringLiteral("ignored \"%1\" from %2, who is not one of ircoperators")
                               .arg(Printable(u'!' + text.section(u' ', 0, 0)), Printable(sender)));
                return;
            }
            // The command word, and the rest after its blank without blanks
            // at either end.
            const qsizetype blank = text.indexOf(u' ');
            const QString sCmd = blank < 0 ? text : text.left(blank);
            const QString sPar = blank < 0 ? QString() : TrimSpaces(text.mid(blank + 1));
            AnalyzeCommand(sCmd, sPar, message.params.first());
        }
    } else if (command == QLatin1String("KICK")) {
        // ":nick!user@host KICK #channel victim :reason"
        if (message.params.size() >= 2 && sameName(message.params.at(1), EffectiveNickname()))
            kicked(message.params.at(0));
    }
}

void IrcLink::performAndJoin() {
    enter(IrcState::Performing);
    if (!Perform.isEmpty()) {
        for (const QString& item : SplitAt(Perform, QStringLiteral("|")))
            send(item);
    }
    enter(IrcState::Joining);
    // Several channels and their keys go in one line, each list in its order.
    send(QStringLiteral("JOIN ") + Channel + u' ' + Key);
}
