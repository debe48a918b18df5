// Benchmarks of the IRC link, run by hand; they print figures.
//
//   bench_irc              all of them
//   bench_irc parse        AnalyzeMessage on large arrivals of channel chat
//   bench_irc latency      "!condition" through a real ngircd to the screen, plain and TLS
//   bench_irc text         "!add" on a text box that holds more and more lines
//   bench_irc reconnect    from the server accepting connections again to "Joined."
//   bench_irc fleet [N..]  one operator's line to the last of N screens applying it,
//                          through two linked servers (default N = 2 8 32)

#include "CDisplay.h"
#include "Commands.h"
#include "Errors.h"
#include "IrcLink.h"
#include "IrcTestSupport.h"
#include "ScreenFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The value below which `p` per cent of the sorted figures lie.
double percentile(const std::vector<double>& sorted, double p) {
    const size_t index = std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())));
    return sorted[index];
}

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Channel lines that are no commands, about `bytes` long in all.
QByteArray chat(qsizetype bytes) {
    QByteArray text;
    text.reserve(bytes + 200);
    for (int i = 0; text.size() < bytes; ++i) {
        text += ":user" + QByteArray::number(i % 50) +
                "!~u@host.example PRIVMSG #zun :" + "hello there, this is ordinary chat line " +
                QByteArray::number(i) + " and no command\r\n";
    }
    return text;
}

void benchParse() {
    std::printf("AnalyzeMessage on one arrival of channel chat (no commands):\n");
    std::printf("%10s %10s %12s %12s %14s\n", "MiB", "lines", "ms", "ns/byte", "ms w/ decode");
    IrcLink link;
    RemoteCommands remoteCommands(&link);
    link.Nickname = QStringLiteral("DAZira");
    link.Channel = QStringLiteral("#zun");
    for (int mib : {1, 4, 16}) {
        const QByteArray bytes = chat(qsizetype(mib) * 1024 * 1024);
        const QString text = QString::fromUtf8(bytes);
        const qsizetype lines = bytes.count('\n');
        // Best of three, so that a busy machine disturbs the figure less.
        double best = 1e300;
        double bestDecoded = 1e300;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            link.AnalyzeMessage(text);
            best = std::min(best, t.nsecsElapsed() / 1e6);
            t.restart();
            link.AnalyzeMessage(DecodeReceived(bytes));
            bestDecoded = std::min(bestDecoded, t.nsecsElapsed() / 1e6);
        }
        std::printf("%10d %10lld %12.1f %12.2f %14.1f\n", mib, static_cast<long long>(lines), best,
                    best * 1e6 / double(bytes.size()), bestDecoded);
    }
}

int benchLatency(bool tls) {
    std::printf("\nLatency of \"!condition\" from a user's socket through ngircd to FMain, %s:\n",
                tls ? "the bot on TLS" : "the bot in plain text");
    if (!NgircdServer::available()) {
        std::printf("  skipped: %s is not installed\n", qPrintable(NgircdServer::program()));
        return 0;
    }
    ScreenFixture screen(CommandScreenDefinition());
    screen.cwd.picture("images/play.png", QSize(16, 16), Qt::green);
    QString error;
    if (!screen.load(&error)) {
        std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
        return 1;
    }
    TlsFiles files;
    NgircdServer server;
    server.operatorPassword = "bench";
    if (tls) {
        if (!files.make(&error)) {
            std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
            return 1;
        }
        server.certFile = files.path(QStringLiteral("self.pem"));
        server.keyFile = files.path(QStringLiteral("self.key"));
        server.dhFile = files.path(QStringLiteral("dh.pem"));
    }
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
        return 1;
    }
    IrcTestClient user(QStringLiteral("user"));
    if (!user.logOn(server.port)) {
        std::fprintf(stderr, "bench_irc: the test user cannot log on\n");
        return 1;
    }
    // The server throttles a user who sends more than a few lines a second;
    // the benchmark measures the bot, so its user is exempt.
    user.sendLine("OPER oper bench");
    user.sendLine("MODE user +F");
    if (!user.waitFor("MODE user :+F") && !user.waitFor("MODE user +F")) {
        std::fprintf(stderr, "bench_irc: the user's flood protection stays on:\n%s\n",
                     user.received.right(400).constData());
        return 1;
    }
    user.sendLine("JOIN #zun");
    user.waitFor("JOIN :#zun");

    IrcLink link;
    RemoteCommands remoteCommands(&link);
    link.Server = QStringLiteral("127.0.0.1");
    link.Port = QString::number(tls ? server.sslPort : server.port);
    link.Ssl = tls;
    link.Fingerprint = QString::fromLatin1(files.fingerprint(QStringLiteral("self.pem")));
    link.Nickname = QStringLiteral("DAZira");
    link.Channel = QStringLiteral("#zun");
    link.Connect();
    if (!QTest::qWaitFor([&] { return link.Status() == QLatin1String("Joined."); }, 10000)) {
        std::fprintf(stderr, "bench_irc: the bot did not join (status %s)\n",
                     qPrintable(link.Status()));
        return 1;
    }
    user.waitFor(":DAZira!");

    // The moment a condition is applied: right after the link has handled an
    // arrival (this runs after its own handler of the same signal). A real
    // event loop waits for it, so that the figure is not the polling period
    // of a wait loop.
    QElapsedTimer clock;
    clock.start();
    qint64 appliedAt = -1;
    int expectedLeft = 0;
    QEventLoop loop;
    QObject::connect(link.ws, &QTcpSocket::readyRead, [&] {
        if (appliedAt < 0 && int(screen->FormLeft() / 15) == expectedLeft) {
            appliedAt = clock.nsecsElapsed();
            loop.quit();
        }
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);

    const int commands = 100;
    std::vector<double> ms;
    for (int i = 0; i < commands; ++i) {
        const bool night = i % 2 == 0;
        expectedLeft = night ? 3 : 1;
        appliedAt = -1;
        timeout.start(10000);
        const qint64 sentAt = clock.nsecsElapsed();
        user.sendLine(night ? "PRIVMSG #zun :!condition night" : "PRIVMSG #zun :!condition day");
        loop.exec();
        if (appliedAt < 0) {
            std::fprintf(stderr, "bench_irc: command %d was not applied\n", i + 1);
            return 1;
        }
        ms.push_back((appliedAt - sentAt) / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_IRC_VERBOSE"))
            std::printf("  %3d %.3f ms\n", i + 1, ms.back());
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "  %d commands: median %.2f ms, 95th percentile %.2f ms, min %.2f ms, max %.2f ms\n",
        commands, percentile(ms, 50), percentile(ms, 95), ms.front(), ms.back());
    link.Disconnect();
    return 0;
}

void benchText() {
    std::printf(
        "\n\"!add\" on a text box that already holds n lines (it keeps %d, dropping %d "
        "at once when full),\nagainst replacing the whole text with one line more:\n",
        CDisplay::kMaxTextLines, CDisplay::kDroppedTogether);
    ScreenFixture screen(CommandScreenDefinition());
    screen.cwd.picture("images/play.png", QSize(16, 16), Qt::green);
    QString error;
    if (!screen.load(&error)) {
        std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
        return;
    }
    IrcLink link;
    RemoteCommands remoteCommands(&link);
    link.Channel = QStringLiteral("#zun");
    const QString text = QStringLiteral("a line of text as an operator might send it");
    const QString line =
        QStringLiteral(":x!u@h PRIVMSG #zun :!add ") + text + QStringLiteral("\r\n");
    std::printf("%8s %12s %12s %12s %16s\n", "n", "median us", "mean us", "max us",
                "replace-all us");
    for (int n : {100, 1000, 10000}) {
        // Adds: n lines first (the box keeps its limit), then 1000 timed ones.
        screen->Textbox->clear();
        for (int i = 0; i < n; ++i)
            link.AnalyzeMessage(line);
        std::vector<double> us;
        for (int i = 0; i < 1000; ++i) {
            QElapsedTimer t;
            t.start();
            link.AnalyzeMessage(line);
            us.push_back(t.nsecsElapsed() / 1e3);
            if (qEnvironmentVariableIsSet("BENCH_IRC_VERBOSE") && us.back() > 2000)
                std::printf("  add %d took %.0f us, %d blocks\n", i, us.back(),
                            screen->Textbox->document()->blockCount());
        }
        double mean = 0;
        for (double u : us)
            mean += u / double(us.size());
        std::sort(us.begin(), us.end());
        // The old way on a box of n lines: the whole text replaced.
        QString whole;
        for (int i = 0; i < n; ++i)
            whole += text + u'\n';
        screen->Textbox->setPlainText(whole);
        const int replaces = 10;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < replaces; ++i)
            screen->Textbox->setPlainText(screen->Textbox->toPlainText() + text + u'\n');
        std::printf("%8d %12.1f %12.1f %12.1f %16.1f\n", n, percentile(us, 50), mean, us.back(),
                    t.nsecsElapsed() / 1e3 / replaces);
    }
}

int benchReconnect() {
    std::printf(
        "\nFrom ngircd accepting connections again to the bot's \"Joined.\" (first delay "
        "1 s):\n");
    if (!NgircdServer::available()) {
        std::printf("  skipped: %s is not installed\n", qPrintable(NgircdServer::program()));
        return 0;
    }
    // Every restart starts the delays over, as after a minute joined.
    IrcTiming timing;
    timing.stableJoinedMs = 0;
    SetIrcTimingForTest(timing);
    NgircdServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
        return 1;
    }
    IrcLink link;
    RemoteCommands remoteCommands(&link);
    link.Server = QStringLiteral("127.0.0.1");
    link.Port = QString::number(server.port);
    link.Nickname = QStringLiteral("DAZira");
    link.Channel = QStringLiteral("#zun");
    link.Reconnect = true;
    std::chrono::steady_clock::time_point joinedAt;
    const bool verbose = qEnvironmentVariableIsSet("BENCH_IRC_VERBOSE");
    auto sinceListening = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                         server.listeningAt)
            .count();
    };
    QObject::connect(&link, &IrcLink::statusChanged, [&](const QString& status) {
        if (status == QLatin1String("Joined."))
            joinedAt = std::chrono::steady_clock::now();
        if (verbose)
            std::printf("    %.0f ms %s\n", sinceListening(), qPrintable(status));
    });
    QObject::connect(&link, &IrcLink::lineSent, [&](const QString& line) {
        if (verbose)
            std::printf("    %.0f ms > %s\n", sinceListening(), qPrintable(line));
    });
    link.Connect();
    if (!QTest::qWaitFor([&] { return link.Status() == QLatin1String("Joined."); }, 20000)) {
        std::fprintf(stderr, "bench_irc: the bot did not join\n");
        return 1;
    }
    std::vector<double> ms;
    for (int round = 0; round < 5; ++round) {
        server.stop();
        if (!QTest::qWaitFor(
                [&] { return link.Status().startsWith(QLatin1String("Reconnecting")); }, 20000)) {
            std::fprintf(stderr, "bench_irc: the bot did not notice\n");
            return 1;
        }
        if (!server.start(&error, server.port)) {
            std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
            return 1;
        }
        if (!QTest::qWaitFor([&] { return link.Status() == QLatin1String("Joined."); }, 30000)) {
            std::fprintf(stderr, "bench_irc: the bot did not come back\n");
            return 1;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(joinedAt - server.listeningAt).count());
        std::printf("  restart %d: %.0f ms\n", round + 1, ms.back());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  median %.0f ms (min %.0f, max %.0f)\n", percentile(ms, 50), ms.front(),
                ms.back());
    link.Disconnect();
    ResetIrcTimingForTest();
    return 0;
}

// One screen process of the fleet.
struct FleetScreen {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    bool joined = false;
    QString lastName;
    long long lastNs = 0;
};

int benchFleet(QList<int> sizes) {
    std::printf(
        "\nFleet fan-out: an operator's \"!condition\" on one server to the last of N "
        "screens applying it, through two linked ngircd servers:\n");
    if (!NgircdServer::available()) {
        std::printf("  skipped: %s is not installed\n", qPrintable(NgircdServer::program()));
        return 0;
    }
    QString error;
    NgircdServer a;
    a.name = QStringLiteral("a.test.local");
    a.peerName = QStringLiteral("b.test.local");
    a.operatorPassword = "bench";
    if (!a.start(&error)) {
        std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
        return 1;
    }
    NgircdServer b;
    b.name = QStringLiteral("b.test.local");
    b.peerName = a.name;
    b.peerPort = a.port;
    if (!b.start(&error) || !a.waitForLog("Server \"b.test.local\" registered", 30000)) {
        std::fprintf(stderr, "bench_irc: the servers do not link: %s\n", qPrintable(error));
        return 1;
    }
    IrcTestClient op(QStringLiteral("op"));
    if (!op.logOn(a.port)) {
        std::fprintf(stderr, "bench_irc: the operator cannot log on\n");
        return 1;
    }
    op.sendLine("OPER oper bench");
    op.sendLine("MODE op +F");
    op.waitFor("+F");
    op.sendLine("JOIN #all");
    op.waitFor("JOIN :#all");

    // The screens' runtime directory (Qt asks for one).
    QTemporaryDir runtimeDir;
    QFile::setPermissions(runtimeDir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::printf("%6s %8s %10s %10s %10s %10s\n", "N", "rounds", "median ms", "p95 ms", "min ms",
                "max ms");
    for (int n : sizes) {
        std::vector<std::unique_ptr<FleetScreen>> screens;
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<FleetScreen>();
            s->dir = std::make_unique<QTemporaryDir>();
            QFile settings(s->dir->filePath(QStringLiteral("settings.xml")));
            settings.open(QIODevice::WriteOnly);
            settings.write(
                "<settings><entry name='url' value=''/>"
                "<entry name='refreshtime' value='0'/>"
                "<entry name='ircserver' value='127.0.0.1'/>"
                "<entry name='ircport' value='" +
                QByteArray::number(i % 2 ? b.port : a.port) +
                "'/><entry name='ircnickname' value='f" + QByteArray::number(n) + "s" +
                QByteArray::number(i) +
                "'/><entry name='ircchannel' value='#all'/>"
                "<entry name='ircoperators' value='op!*@*'/>"
                "<entry name='ircconnect' value='1'/></settings>");
            settings.close();
            QFile guidef(s->dir->filePath(QStringLiteral("guidef.xml")));
            guidef.open(QIODevice::WriteOnly);
            guidef.write(
                "<gui><window defaultcondition='day'>"
                "<elem type='textbox' x='0' y='0' w='200' h='100'/></window><conditions>"
                "<entry name='day' x='0' y='0' w='300' h='200'/>"
                "<entry name='night' x='40' y='0' w='300' h='200'/></conditions></gui>");
            guidef.close();
            s->process = std::make_unique<QProcess>();
            s->process->setWorkingDirectory(s->dir->path());
            s->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
            s->process->setProcessEnvironment(env);
            FleetScreen* raw = s.get();
            QObject::connect(raw->process.get(), &QProcess::readyReadStandardOutput, [raw] {
                raw->pending += raw->process->readAllStandardOutput();
                qsizetype lf;
                while ((lf = raw->pending.indexOf('\n')) >= 0) {
                    const QByteArray line = raw->pending.left(lf);
                    raw->pending.remove(0, lf + 1);
                    if (line == "status Joined.")
                        raw->joined = true;
                    const QList<QByteArray> words = line.split(' ');
                    if (words.size() == 3 && words.at(0) == "applied") {
                        raw->lastName = QString::fromUtf8(words.at(1));
                        raw->lastNs = words.at(2).toLongLong();
                    }
                }
            });
            s->process->start(QStringLiteral(BENCH_IRC_SCREEN), {});
            screens.push_back(std::move(s));
        }
        const bool allJoined = QTest::qWaitFor(
            [&] {
                return std::all_of(screens.begin(), screens.end(),
                                   [](const auto& s) { return s->joined; });
            },
            300000);
        if (!allJoined) {
            std::fprintf(stderr, "bench_irc: not all %d screens joined\n", n);
            return 1;
        }
        // The first round (each screen's first change of layout) is not counted.
        std::vector<double> ms;
        const int rounds = 40;
        for (int r = -1; r < rounds; ++r) {
            const QString name = r % 2 ? QStringLiteral("night") : QStringLiteral("day");
            const long long sentAt = monotonicNs();
            op.sendLine("PRIVMSG #all :!condition " + name.toUtf8());
            const bool all = QTest::qWaitFor(
                [&] {
                    return std::all_of(screens.begin(), screens.end(), [&](const auto& s) {
                        return s->lastName == name && s->lastNs >= sentAt;
                    });
                },
                60000);
            if (!all) {
                std::fprintf(stderr, "bench_irc: round %d did not reach every screen\n", r + 1);
                return 1;
            }
            long long last = 0;
            for (const auto& s : screens)
                last = std::max(last, s->lastNs);
            if (r >= 0)
                ms.push_back((last - sentAt) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%6d %8d %10.2f %10.2f %10.2f %10.2f\n", n, rounds, percentile(ms, 50),
                    percentile(ms, 95), ms.front(), ms.back());
        for (auto& s : screens) {
            s->process->terminate();
            if (!s->process->waitForFinished(10000)) {
                s->process->kill();
                s->process->waitForFinished(5000);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int status = 0;
    if (what.isEmpty() || what == QLatin1String("parse"))
        benchParse();
    if (what.isEmpty() || what == QLatin1String("text"))
        benchText();
    if (what.isEmpty() || what == QLatin1String("latency")) {
        status |= benchLatency(false);
        status |= benchLatency(true);
    }
    if (what.isEmpty() || what == QLatin1String("reconnect"))
        status |= benchReconnect();
    if (what.isEmpty() || what == QLatin1String("fleet")) {
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
        status |= benchFleet(sizes.isEmpty() ? QList<int>{2, 8, 32} : sizes);
    }
    return status;
}
