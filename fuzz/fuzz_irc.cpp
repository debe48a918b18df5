// Fuzz target: what an IRC server sends to the display's bot.
//
// An input is one byte that chooses where the rest is cut, then the bytes
// the server sends. Each input builds a screen with the parts that the
// commands reach and its IRC window, connects the bot over loopback TCP to a
// server socket of this process, and sends the bytes in pieces, each piece
// waiting until the bot has taken it, so that line ends, UTF-8 sequences and
// commands arrive split wherever the first byte says. Remote commands reach
// the real main window. What the bot answers is read and dropped.
//
// Before that, the same pieces go through the line reader and the message
// parser in memory: the lines must not depend on where the bytes were cut,
// and each line must read back as the line it was.

#include "Errors.h"
#include "FuzzSupport.h"
#include "IrcLineReader.h"
#include "IrcMessage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace {

// The screen the commands act on: the parts they reach (text box, playlist,
// player, the "play" button) and conditions to switch between, one of them
// sticky, one the play condition.
const char kScreen[] = R"(<screen>
  <window defaultcondition="day" playcondition="video">
    <toolbar x="0" y="0" w="*">
      <groupbutton action="condition:day" image="day.png"/>
      <groupbutton action="condition:night" image="night.png"/>
      <togglebutton action="sticky" image="sticky.png"/>
      <togglebutton action="play" image="play.png"/>
      <togglebutton action="loop" image="loop.png"/>
    </toolbar>
    <elem type="clock" x="0" y="30" w="200" h="40"/>
    <elem type="textbox" x="10" y="80" w="300" h="100"/>
    <elem type="playlist" x="10" y="190" w="300" h="100"/>
    <elem type="wmp" condition="video" x="10" y="300" w="300" h="100"/>
    <elem type="frame" condition="night" x="5" y="75" w="310" h="110"/>
  </window>
  <conditions>
    <entry name="day" x="0" y="0" w="400" h="420"/>
    <entry name="night" x="40" y="40" w="320" h="200" sticky="1"/>
    <entry name="video" x="0" y="0" w="*" h="*"/>
  </conditions>
</screen>
)";

// No step of the loopback exchange takes this long unless the bot is stuck.
constexpr int kStepMs = 5000;

QTcpServer* gServer = nullptr;
QEventLoop* gWaiting = nullptr;

// Ends the current wait, so that its condition is looked at again.
void wake() {
    if (gWaiting)
        gWaiting->quit();
}

// Runs the event loop until `done` holds or the time is up. The events that
// can make it hold call wake(), so a wait takes no longer than the exchange.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(std::max<qint64>(1, ms - clock.elapsed()), &loop, &QEventLoop::quit);
        gWaiting = &loop;
        loop.exec();
        gWaiting = nullptr;
    }
    return done();
}

[[noreturn]] void harnessFailure(const char* what) {
    std::fprintf(stderr, "fuzz_irc: %s\n", what);
    std::abort();
}

// Where the bytes are cut: the low three bits of the first byte give the
// number of cuts (0 to 7), a small generator seeded by the whole byte their
// places. A few cuts at any place, rather than many small pieces, keep an
// input as quick as the exchange of a few lines.
QList<qsizetype> cutPoints(quint8 seed, qsizetype size) {
    QList<qsizetype> cuts;
    if (size < 2)
        return cuts;
    quint32 state = 0x9E3779B9u ^ (quint32(seed) * 0x85EBCA6Bu);
    for (int i = 0; i < (seed & 7); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        cuts.append(1 + qsizetype(state % quint32(size - 1)));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// The line reader and the parser on their own, in memory.
void readAndParse(const QByteArray& stream, const QList<qsizetype>& cuts) {
    IrcLineReader whole;
    int droppedWhole = 0;
    const QString wholeText = whole.Take(stream, &droppedWhole);
    IrcLineReader pieces;
    QString piecesText;
    int droppedPieces = 0;
    qsizetype at = 0;
    for (qsizetype cut : cuts) {
        int dropped = 0;
        piecesText += pieces.Take(stream.mid(at, cut - at), &dropped);
        droppedPieces += dropped;
        at = cut;
    }
    if (piecesText != wholeText || droppedPieces != droppedWhole ||
        pieces.Waiting() != whole.Waiting())
        harnessFailure("the lines depend on where the bytes were cut");
    for (const QString& line : wholeText.split(u'\n')) {
        const std::optional<IrcMessage> message = IrcMessage::Parse(line);
        if (message && message->ToLine() != line)
            harnessFailure("a line does not read back as itself");
        if (!message && !(line.startsWith(u':') && !line.contains(u' ')))
            harnessFailure("a line with a command is not read");
    }
}

class Session {
public:
    ~Session() {
        if (m_peer)
            m_peer->abort();
        delete m_peer;
        irc.reset();
        main.reset();
        fuzz::Flush();
    }

    bool start() {
        ::ResetProcessState();
        GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
        GetSetting(QStringLiteral("ircport"), QString::number(gServer->serverPort()));
        try {
            main = std::make_unique<fuzz::FuzzMain>();
            main->Form_Load();
        } catch (const StartupError& e) {
            std::fprintf(stderr, "fuzz_irc: the screen does not load: %s\n", e.what());
            std::abort();
        }
        irc = std::make_unique<FIrc>();
        QObject::connect(main.get(), &FMain::ircRequested, irc.get(), &FIrc::ShowWithFocus);
        irc->Form_Load();
        // Connected after the link's own handler: an arrival counts once the
        // bot has handled it.
        QObject::connect(irc->ws, &QTcpSocket::readyRead, irc.get(), [this] {
            ++m_arrivals;
            wake();
        });
        QObject::connect(irc->ws, &QTcpSocket::stateChanged, irc.get(), wake);
        QObject::connect(&irc->Link(), &IrcLink::statusChanged, irc.get(), wake);

        // A connection of an earlier input that was never taken (a bot that
        // connects again by itself) is not this input's.
        while (QTcpSocket* stale = gServer->nextPendingConnection())
            delete stale;
        irc->ircConnect_Click();
        QTcpSocket* bot = irc->ws;
        if (!waitUntil([bot] { return bot->state() == QAbstractSocket::ConnectedState; }, kStepMs))
            harnessFailure("the bot does not connect");
        if (!waitUntil(
                [this, bot] {
                    while (QTcpSocket* peer = gServer->nextPendingConnection()) {
                        if (peer->peerPort() == bot->localPort())
                            m_peer = peer;
                        else
                            delete peer;
                    }
                    return bool(m_peer);
                },
                kStepMs))
            harnessFailure("the bot's connection does not arrive");
        // The bot's answers are not looked at, but they must not pile up.
        QObject::connect(m_peer, &QTcpSocket::readyRead, m_peer, [this] { m_peer->readAll(); });
        return true;
    }

    // Sends one piece and waits until the bot has read it, or has closed
    // the connection. False when the bot is no longer connected.
    bool send(const QByteArray& piece) {
        if (irc->ws->state() != QAbstractSocket::ConnectedState)
            return false;
        const int before = m_arrivals;
        m_peer->write(piece);
        m_peer->flush();
        const bool arrived = waitUntil(
            [&] {
                return m_arrivals != before || irc->ws->state() != QAbstractSocket::ConnectedState;
            },
            kStepMs);
        if (!arrived)
            harnessFailure("the bot does not read what was sent");
        return irc->ws->state() == QAbstractSocket::ConnectedState;
    }

private:
    std::unique_ptr<fuzz::FuzzMain> main;
    std::unique_ptr<FIrc> irc;
    QPointer<QTcpSocket> m_peer;
    int m_arrivals = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::InitApplication(argc, argv);
    fuzz::WriteOrDie(QStringLiteral("guidef.xml"), kScreen);
    QFile::remove(QStringLiteral("settings.xml"));
    gServer = new QTcpServer;
    if (!gServer->listen(QHostAddress::LocalHost, 0))
        harnessFailure("no loopback port to listen on");
    QObject::connect(gServer, &QTcpServer::newConnection, wake);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray stream =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QList<qsizetype> cuts = cutPoints(data[0], stream.size());
    cuts.append(stream.size());
    readAndParse(stream, cuts);
    {
        Session session;
        session.start();
        qsizetype at = 0;
        for (qsizetype cut : std::as_const(cuts)) {
            if (!session.send(stream.mid(at, cut - at)))
                break;
            at = cut;
        }
    }
    fuzz::ResetBeforeStartup();
    return 0;
}
