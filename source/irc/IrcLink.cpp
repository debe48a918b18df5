#include "IrcLink.h"

#include "MDeclarations.h"
#include "Numbers.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QStringDecoder>
#include <QTcpSocket>
#include <cmath>
#include <cstdio>

namespace {

const QString kJoined = QStringLiteral("Joined.");

// A command word that reads as a number matches a reply number of that value
// ("004" is 4); other words match none.
bool isReply(const QString& word, double number) {
    double value = 0;
    return StrictNumber(word, &value) && value == number;
}

}  // namespace

int PortNumber(const QString& text) {
    double value = 0;
    if (!StrictNumber(text, &value))
        return 0;
    value = std::floor(value);
    if (value < 1 || value > 65535)
        return 0;
    return int(value);
}

QString DecodeReceived(const QByteArray& bytes) {
    // The connection speaks UTF-8; a client that sends something else is most
    // likely on a Western single-byte code page, which Latin-1 reads close
    // enough. Mixed arrivals are decided line by line.
    using Flag = QStringConverter::Flag;
    QStringDecoder whole(QStringConverter::Utf8, Flag::Stateless | Flag::ConvertInitialBom);
    QString text = whole.decode(bytes);
    if (!whole.hasError())
        return text;
    text.clear();
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line(bytes.constData() + start, end - start);
        QStringDecoder utf8(QStringConverter::Utf8, Flag::Stateless | Flag::ConvertInitialBom);
        const QString decoded = utf8.decode(line);
        text += utf8.hasError() ? QString::fromLatin1(line) : decoded;
        if (end < bytes.size())
            text += u'\n';
        start = end + 1;
    }
    return text;
}

IrcLink::IrcLink(QObject* parent) : QObject(parent), ws(new QTcpSocket(this)) {
    connect(ws, &QTcpSocket::connected, this, &IrcLink::ws_Connect);
    connect(ws, &QTcpSocket::readyRead, this, &IrcLink::ws_DataArrival);
    connect(ws, &QTcpSocket::disconnected, this, [this] {
        // Closing it ourselves raises no Close event.
        if (!m_closing)
            ws_Close();
    });
    connect(ws, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing the connection is no error: the disconnected
        // signal follows and is the Close event.
        if (error == QAbstractSocket::RemoteHostClosedError || m_closing)
            return;
        std::fprintf(stderr, "overlay: IRC connection: %s\n", qPrintable(ws->errorString()));
        ws_Error();
    });
}

IrcLink::~IrcLink() {
    m_closing = true;
    ws->abort();
}

void IrcLink::SetStatus(const QString& status) {
    m_status = status;
    emit statusChanged(m_status);
}

void IrcLink::setBusy(bool busy) {
    m_busy = busy;
    emit busyChanged(busy);
}

void IrcLink::Connect() {
    setBusy(true);
    SetStatus(QStringLiteral("Connecting..."));
    closeSocket();
    QCoreApplication::processEvents();
    const int port = PortNumber(Port);
    if (Server.trimmed().isEmpty() || port == 0) {
        const QString why =
            Server.trimmed().isEmpty()
                ? QStringLiteral("no server is given")
                : QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(Port);
        std::fprintf(stderr, "overlay: IRC: not connecting: %s\n", qPrintable(why));
        ws_Close();
        return;
    }
    ws->connectToHost(Server, quint16(port));
}

void IrcLink::Disconnect() {
    if (m_status == kJoined) {
        send(QStringLiteral("QUIT :Bot shutdown from ZUN"));
        // Let the goodbye leave before the socket closes.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    ws_Close();
    closeSocket();
}

void IrcLink::closeSocket() {
    const QScopedValueRollback<bool> closing(m_closing, true);
    if (ws->state() == QAbstractSocket::ConnectedState)
        ws->flush();
    ws->abort();
    bJustConnected = false;
    m_tail.clear();
    m_skipToLineEnd = false;
}

void IrcLink::ws_Connect() {
    // IRC lines are short and interactive: no waiting to fill segments.
    ws->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    SetStatus(QStringLiteral("Connected"));
    bJustConnected = true;
}

void IrcLink::ws_DataArrival() {
    if (bJustConnected) {
        // The server has spoken first; what it said stays waiting in the
        // socket and is read with the next arrival.
        send(QStringLiteral("NICK ") + Nickname);
        send(QStringLiteral("USER zunbot 0 0 :ZUN Service Bot"));
        bJustConnected = false;
        return;
    }
    const QString lines = takeWholeLines(ws->readAll());
    if (!lines.isEmpty())
        AnalyzeMessage(lines);
}

void IrcLink::ws_Close() {
    setBusy(false);
    SetStatus(QStringLiteral("Disconnected"));
}

void IrcLink::ws_Error() {
    closeSocket();
}

QString IrcLink::takeWholeLines(const QByteArray& data) {
    qsizetype start = 0;
    if (m_skipToLineEnd) {
        const qsizetype lf = data.indexOf('\n');
        if (lf < 0)
            return {};
        start = lf + 1;
        m_skipToLineEnd = false;
    }
    m_tail.append(data.constData() + start, data.size() - start);
    const qsizetype lastLf = m_tail.lastIndexOf('\n');
    QByteArray whole;
    if (lastLf >= 0) {
        whole = m_tail.left(lastLf + 1);
        m_tail.remove(0, lastLf + 1);
    }
    if (m_tail.size() > kMaxTail) {
        reportDroppedLine();
        m_tail.clear();
        m_skipToLineEnd = true;
    }
    // The same limit holds for a line that came whole, so that it does not
    // depend on how the network cut the data.
    if (whole.size() > kMaxTail) {
        QByteArray kept;
        qsizetype from = 0;
        while (from < whole.size()) {
            const qsizetype lf = whole.indexOf('\n', from);
            if (lf - from > kMaxTail)
                reportDroppedLine();
            else
                kept.append(whole.constData() + from, lf + 1 - from);
            from = lf + 1;
        }
        whole = kept;
    }
    return whole.isEmpty() ? QString() : DecodeReceived(whole);
}

void IrcLink::reportDroppedLine() {
    std::fprintf(stderr, "overlay: IRC: a line longer than %lld bytes was received and dropped\n",
                 static_cast<long long>(kMaxTail));
}

void IrcLink::send(const QString& line) {
    // Nothing goes out on a connection that is closed already, such as after
    // a refusal or a kick earlier in the same arrival.
    if (ws->state() != QAbstractSocket::ConnectedState)
        return;
    ws->write((line + u'\n').toUtf8());
    emit lineSent(line);
}

void IrcLink::AnalyzeMessage(const QString& sMsg) {
    const QString text = ReplaceChar(TrimSpaces(sMsg), QStringLiteral("\r"), QString());
    const QStringList lines = SplitAt(text, QStringLiteral("\n"));
    for (const QString& line : lines)
        handleLine(line);
}

void IrcLink::handleLine(const QString& line) {
    if (!line.startsWith(u':')) {
        // The answer keeps everything after "PING", the blank included.
        if (line.startsWith(QLatin1String("PING")))
            send(QStringLiteral("PONG ") + line.mid(4));
        return;
    }
    // A line that cannot be read is passed over; the next one may be fine.
    if (!line.contains(u' '))
        return;
    const QStringList words = SplitAt(line, QStringLiteral(" "));
    if (words.size() < 2)
        return;
    const QString& command = words.at(1);

    if (isReply(command, 475)) {
        Disconnect();
        SetStatus(QStringLiteral("Wrong channel key"));
        emit focusRequested(IrcField::Key);
    } else if (isReply(command, 433)) {
        Disconnect();
        SetStatus(QStringLiteral("Nickname was in use"));
        emit focusRequested(IrcField::Nickname);
    } else if (isReply(command, 4)) {
        performAndJoin();
    } else if (command == QLatin1String("JOIN")) {
        // Only the bot's own JOIN counts; others joining are no news.
        if (line.startsWith(u':' + Nickname + u'!'))
            SetStatus(kJoined);
    } else if (command == QLatin1String("PRIVMSG")) {
        if (words.size() >= 4 && words.at(3).startsWith(QLatin1String(":!")) &&
            words.at(2).toLower() == Channel.toLower()) {
            QString sPar;
            for (qsizetype i = 4; i < words.size(); ++i) {
                sPar += words.at(i);
                sPar += u' ';
            }
            AnalyzeCommand(words.at(3).mid(2), TrimSpaces(sPar));
        }
    } else if (command == QLatin1String("KICK")) {
        if (words.size() >= 4 && words.at(3).toLower() == Nickname.toLower())
            Disconnect();
    }
}

void IrcLink::performAndJoin() {
    SetStatus(QStringLiteral("Perform..."));
    if (!Perform.isEmpty()) {
        for (const QString& item : SplitAt(Perform, QStringLiteral("|")))
            send(item);
    }
    SetStatus(QStringLiteral("Joining..."));
    send(QStringLiteral("JOIN ") + Channel + u' ' + Key);
}
