// Benchmarks of the IRC link, run by hand; they print figures.
//
//   bench_irc              all of them
//   bench_irc parse        AnalyzeMessage on large arrivals of channel chat
//   bench_irc latency      "!condition" through a real ngircd to the screen, plain and TLS
//   bench_irc text         "!add" on a text box that holds more and more lines
//   bench_irc reconnect    from the server accepting connections again to "Joined."
//   bench_irc fleet [N..]  N bots in this process (each a real IRC link and the remote
//                          commands on a model display) on three linked servers: joining,
//                          one operator's line to the last of them, a server restarted
//                          (default N = 100 1000)
//                          (BENCH_IRC_NO_DNS: the servers look up no host names)
//   bench_irc fleet-screens [N..]
//                          one operator's line to the last of N screen programs applying
//                          it, through two linked servers (default N = 2 8 32)

#include "CDisplay.h"
#include "Commands.h"
#include "Errors.h"
#include "IrcLink.h"
#include "IrcTestSupport.h"
#include "ModelDisplay.h"
#include "ScreenFixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

// The value below which `p` per cent of the sorted figures lie.
double percentile(const std::vector<double>& sorted, double p) {
    // The index is p per cent of the count, truncated and kept at the last figure or below. With
    // 100 figures, p = 95 gives index 95. With 5 figures, p = 50 gives index 2, the middle one.
    const size_t index = std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())));
    return sorted[index];
}

// Returns nanoseconds on the machine-wide monotonic clock. benchFleetScreens compares them with
// the times the screen processes print in their "applied" lines.
long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Channel lines that are no commands, about `bytes` long in all.
QByteArray chat(qsizetype bytes) {
    QByteArray text;
    // Each line is about a hundred bytes. The loop stops only once `bytes` is reached, so the text
    // overshoots by less than one line, and the 200 spare bytes cover that overshoot.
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
    // The link is never connected. AnalyzeMessage is given the text directly, with the nickname
    // and channel set as a joined bot would have them.
    IrcLink link;
    RemoteCommands remoteCommands(&link);
    link.Nickname = QStringLiteral("DAZira");
    link.Channel = QStringLiteral("#zun");
    for (int mib : {1, 4, 16}) {
        // For example, mib = 4 asks for 4,194,304 bytes of chat.
        const QByteArray bytes = chat(qsizetype(mib) * 1024 * 1024);
        const QString text = QString::fromUtf8(bytes);
        const qsizetype lines = bytes.count('\n');
        // Best of three, so that a busy machine disturbs the figure less.
        double best = 1e300;
        double bestDecoded = 1e300;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            // The first timing covers analysis alone, on text decoded once before the loop. The
            // second also includes DecodeReceived of the raw bytes.
            link.AnalyzeMessage(text);
            best = std::min(best, t.nsecsElapsed() / 1e6);
            t.restart();
            link.AnalyzeMessage(DecodeReceived(bytes));
            bestDecoded = std::min(bestDecoded, t.nsecsElapsed() / 1e6);
        }
        // The time per byte is the best time in nanoseconds over the byte count. For example, 10
        // ms on 1 MiB is about 9.54 ns.
        std::printf("%10d %10lld %12.1f %12.2f %14.1f\n", mib, static_cast<long long>(lines), best,
                    best * 1e6 / double(bytes.size()), bestDecoded);
    }
}

// Returns 0 when done or skipped and 1 on any failure; main ORs the results together.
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
    // Only the TLS run makes the certificate, key and DH parameters. The bot is then given the
    // fingerprint of the same certificate the server presents.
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
    // Accepts the server's reply with or without a colon before the mode.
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
    // Waits until the user has seen a line from the bot, so timing begins only once the bot is
    // present from the user's side.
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
    // The lambda is connected after the link's own handler, so it runs once the arrival has been
    // handled. Only the first match after a command is recorded, because appliedAt is reset to -1
    // before each one.
    QObject::connect(link.ws, &QTcpSocket::readyRead, [&] {
        if (appliedAt < 0 && int(screen->FormLeft() / 15) == expectedLeft) {
            appliedAt = clock.nsecsElapsed();
            loop.quit();
        }
    });
    // When no matching arrival comes within 10 s, the timer ends loop.exec. appliedAt is then
    // still -1, and the benchmark fails.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);

    const int commands = 100;
    std::vector<double> ms;
    for (int i = 0; i < commands; ++i) {
        // Night and day take turns, so every command moves the form. The match at 455 can then
        // only come from the command just sent.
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
        // The gap between send and apply, converted from nanoseconds to milliseconds.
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
        // Fills the box with n adds, untimed. Past kMaxTextLines the box drops lines, so at 10,000
        // it holds no more than its limit.
        for (int i = 0; i < n; ++i)
            link.AnalyzeMessage(line);
        std::vector<double> us;
        for (int i = 0; i < 1000; ++i) {
            QElapsedTimer t;
            t.start();
            link.AnalyzeMessage(line);
            // Each add is timed on its own, in microseconds. The sort at 528 then gives the median
            // and, at the back, the maximum.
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
        // Replace-all starts from n lines of text. Each of the ten replacements reads the whole
        // text back and sets it again with one line more, and the figure printed is the mean of
        // one replacement.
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
    // Milliseconds since the server last began listening, shown only with BENCH_IRC_VERBOSE.
    auto sinceListening = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                         server.listeningAt)
            .count();
    };
    // joinedAt is overwritten on every "Joined.", so after each restart it holds the latest join.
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
        // Stops the server and waits until the bot reports that it is reconnecting, so the bot has
        // noticed the loss before the server listens again.
        server.stop();
        if (!QTest::qWaitFor(
                [&] { return link.Status().startsWith(QLatin1String("Reconnecting")); }, 20000)) {
            std::fprintf(stderr, "bench_irc: the bot did not notice\n");
            return 1;
        }
        // Starts the server again on the same port, because the bot's Port stays fixed.
        if (!server.start(&error, server.port)) {
            std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
            return 1;
        }
        if (!QTest::qWaitFor([&] { return link.Status() == QLatin1String("Joined."); }, 30000)) {
            std::fprintf(stderr, "bench_irc: the bot did not come back\n");
            return 1;
        }
        // Takes the time from the restarted server's listeningAt to the bot's latest join.
        ms.push_back(
            std::chrono::duration<double, std::milli>(joinedAt - server.listeningAt).count());
        std::printf("  restart %d: %.0f ms\n", round + 1, ms.back());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  median %.0f ms (min %.0f, max %.0f)\n", percentile(ms, 50), ms.front(),
                ms.back());
    link.Disconnect();
    // Restores the link's own timing, which benchFleet prints and runs with.
    ResetIrcTimingForTest();
    return 0;
}

// One screen process of the fleet.
struct FleetScreen {
    // `dir` holds this screen's settings.xml and guidef.xml and is its working directory.
    // `pending` keeps standard output that has not yet reached a newline. `joined`, `lastName` and
    // `lastNs` come from the "status Joined." and "applied NAME NS" lines it prints.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    bool joined = false;
    QString lastName;
    long long lastNs = 0;
};

// The fleet's operator: logged on to the server at `port`, exempt from flood
// protection (the benchmark measures the screens, not the server's throttle)
// and in "#all". False, with a message, when it cannot log on.
bool fleetOperatorOn(IrcTestClient& op, quint16 port) {
    if (!op.logOn(port)) {
        std::fprintf(stderr, "bench_irc: the operator cannot log on\n");
        return false;
    }
    op.sendLine("OPER oper bench");
    op.sendLine("MODE op +F");
    // Waits only for "+F" to appear in any reply before joining.
    op.waitFor("+F");
    op.sendLine("JOIN #all");
    op.waitFor("JOIN :#all");
    return true;
}

int benchFleetScreens(QList<int> sizes) {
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
    // Server a lists b without a port. b is given a's port and connects to it, and a's log line
    // "registered" shows that the two are linked.
    a.peers = {NgircdPeer{QStringLiteral("b.test.local")}};
    a.operatorPassword = "bench";
    if (!a.start(&error)) {
        std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
        return 1;
    }
    NgircdServer b;
    b.name = QStringLiteral("b.test.local");
    b.peers = {NgircdPeer{a.name, a.port}};
    if (!b.start(&error) || !a.waitForLog("Server \"b.test.local\" registered", 30000)) {
        std::fprintf(stderr, "bench_irc: the servers do not link: %s\n", qPrintable(error));
        return 1;
    }
    IrcTestClient op(QStringLiteral("op"));
    if (!fleetOperatorOn(op, a.port))
        return 1;

    // The screens' runtime directory (Qt asks for one).
    QTemporaryDir runtimeDir;
    // Qt expects the runtime directory to be reachable by its owner alone.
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
            // Even screens go to server a and odd ones to b: i = 0 uses a.port, i = 1 uses b.port.
            // Each nickname, f<n>s<i>, is distinct across all sizes of one run. The operators mask
            // op!*@* matches the operator logged on above as "op".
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
            // The two conditions differ in x, 0 for day and 40 for night, so every change of
            // condition moves the window.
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
            // `raw` stays valid after the move at 729, because only the unique_ptr moves and the
            // FleetScreen stays where it was allocated.
            FleetScreen* raw = s.get();
            QObject::connect(raw->process.get(), &QProcess::readyReadStandardOutput, [raw] {
                raw->pending += raw->process->readAllStandardOutput();
                qsizetype lf;
                // Handles every complete line. A partial line stays in `pending` until its newline
                // arrives with a later read.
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
        // r starts at -1, and -1 % 2 is -1, which is true, so the uncounted round sends "night"; r
        // = 0 sends "day", and so on in turn.
        for (int r = -1; r < rounds; ++r) {
            const QString name = r % 2 ? QStringLiteral("night") : QStringLiteral("day");
            const long long sentAt = monotonicNs();
            op.sendLine("PRIVMSG #all :!condition " + name.toUtf8());
            const bool all = QTest::qWaitFor(
                [&] {
                    return std::all_of(screens.begin(), screens.end(), [&](const auto& s) {
                        // lastNs >= sentAt rules out an earlier report of the same name, so only
                        // an application of this round's command counts.
                        return s->lastName == name && s->lastNs >= sentAt;
                    });
                },
                60000);
            if (!all) {
                std::fprintf(stderr, "bench_irc: round %d did not reach every screen\n", r + 1);
                return 1;
            }
            // The round's figure is the slowest screen: the latest "applied" time minus the time
            // the line was sent.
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
            // Each screen gets 10 s to end after terminate before it is killed.
            s->process->terminate();
            if (!s->process->waitForFinished(10000)) {
                s->process->kill();
                s->process->waitForFinished(5000);
            }
        }
    }
    return 0;
}

// Processor time of a process and of its children that have ended (ngircd's
// host name lookups), in milliseconds, from /proc.
double processCpuMs(qint64 pid) {
    // A pid of 0 reads this process.
    QFile f(pid ? QStringLiteral("/proc/%1/stat").arg(pid) : QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the name in brackets, from the state (field 3) on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return 0;
    double ticks = 0;
    for (int field = 14; field <= 17; ++field)  // utime, stime, cutime, cstime
        ticks += fields.at(field - 3).toDouble();
    // Converts clock ticks to milliseconds: for example, 250 ticks at 100 per second are 2,500 ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Bytes a process has read and written through system calls (sockets
// included), from /proc.
std::pair<double, double> processIoBytes(qint64 pid) {
    // Reads rchar and wchar, whose prefixes are 7 characters long. Either figure is 0 when its
    // line is missing or the file cannot be read.
    QFile f(pid ? QStringLiteral("/proc/%1/io").arg(pid) : QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    double read = 0;
    double written = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            read = line.mid(7).toDouble();
        else if (line.startsWith("wchar: "))
            written = line.mid(7).toDouble();
    }
    return {read, written};
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    // Gives "?" when the file cannot be read.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// As many open files as the hard limit allows: a thousand links are a
// thousand sockets. The servers started from here inherit it.
rlim_t raiseOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // Raises the soft limit to the hard one, then reads the limit back so the returned figure is
    // the one in force. Returns 0 when the limit cannot be read at all.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// One screen of the simulated fleet: a real link, the remote commands, and a
// display without widgets.
struct FleetBot {
    // `server` is the index, 0 to 2, of the server the bot's link uses.
    int server = 0;
    std::unique_ptr<IrcLink> link;
    std::unique_ptr<ModelDisplay> display;
    std::unique_ptr<RemoteCommands> commands;
    qint64 joinedAtNs = -1;  // the last time it joined
    qint64 obeyedAtNs = -1;  // the last time a condition was applied
    // The steps of coming back after a lost link, while noted: the last try
    // to connect, its connection, registration, welcome and join.
    struct Steps {
        // Only the bots of the restarted server note their steps. The times are reset on every new
        // try to connect, and once `joined` is set nothing more is noted.
        bool noting = false;
        int tries = 0;
        qint64 tried = -1;
        qint64 connected = -1;
        qint64 registered = -1;
        qint64 welcomed = -1;
        qint64 joined = -1;
    } back;
};

// The processor time the servers and this process used in a phase.
class CpuMeter {
public:
    explicit CpuMeter(NgircdNetwork& network) : m_network(network) { restart(); }
    // Takes the starting point of a phase: each server's pid, processor time and bytes written,
    // this process's processor time and bytes read, and the clock.
    void restart() {
        m_servers.clear();
        m_pids.clear();
        m_written.clear();
        for (int i = 0; i < m_network.size(); ++i) {
            const qint64 pid = m_network.server(i).pid();
            m_pids.push_back(pid);
            m_servers.push_back(processCpuMs(pid));
            m_written.push_back(processIoBytes(pid).second);
        }
        m_self = processCpuMs(0);
        m_read = processIoBytes(0).first;
        m_clock.restart();
    }
    // "servers 1200+800+790 ms, this process 4100 ms, in 9.1 s"
    QString text() const {
        QStringList servers;
        double written = 0;
        for (int i = 0; i < m_network.size(); ++i) {
            const qint64 pid = m_network.server(i).pid();
            // A server started again counts from nothing.
            const bool same = pid == m_pids.at(size_t(i));
            // A pid of 0 is shown as "-".
            servers << (pid ? QString::number(
                                  processCpuMs(pid) - (same ? m_servers.at(size_t(i)) : 0.0), 'f',
                                  0)
                            : QStringLiteral("-"));
            written += processIoBytes(pid).second - (same ? m_written.at(size_t(i)) : 0.0);
        }
        return QStringLiteral(
                   "processor time: servers %1 ms, bots' process %2 ms, in %3 s; servers wrote "
                   "%4 MB, bots' process read %5 MB")
            .arg(servers.join(u'+'))
            .arg(processCpuMs(0) - m_self, 0, 'f', 0)
            .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(written / 1e6, 0, 'f', 1)
            .arg((processIoBytes(0).first - m_read) / 1e6, 0, 'f', 1);
    }

private:
    NgircdNetwork& m_network;
    std::vector<double> m_servers;
    std::vector<qint64> m_pids;
    std::vector<double> m_written;
    double m_self = 0;
    double m_read = 0;
    QElapsedTimer m_clock;
};

// Handles events until `done` holds; false after `ms`. It looks after every
// arrival, so that what ends a phase is seen at once (the times themselves
// are taken where the events are handled).
bool runUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    QTimer wake;  // so that the deadline is seen without arrivals
    // The timer wakes the loop every 100 ms, so WaitForMoreEvents returns and the deadline is
    // checked even when nothing arrives.
    wake.start(100);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The result is decided by `done` itself, so a condition met just as the deadline passes still
    // counts.
    return done();
}

int benchFleet(const QList<int>& sizes) {
    std::printf(
        "\nFleet: N bots in this one process, each a real IRC link with the remote commands on a\n"
        "display without widgets, spread evenly over three linked ngircd servers, all in #all;\n"
        "an operator (IRC operator, flood protection lifted) on the first server:\n");
    if (!NgircdServer::available()) {
        std::printf("  skipped: %s is not installed\n", qPrintable(NgircdServer::program()));
        return 0;
    }
    // The servers started below inherit this limit.
    const rlim_t openFiles = raiseOpenFiles();
    const IrcTiming& timing = CurrentIrcTiming();
    std::printf(
        "  open files allowed: %llu; load average at start: %s (%ld processors)\n"
        "  the link's own timing: reconnect after %.1f s, doubling up to %d s, each varied by "
        "up to %.0f %%;\n  the delays start over after %d s joined\n",
        static_cast<unsigned long long>(openFiles), loadAverage().constData(),
        sysconf(_SC_NPROCESSORS_ONLN), timing.retryFirstMs / 1000.0, timing.retryMaxMs / 1000,
        timing.retryJitter * 100, timing.stableJoinedMs / 1000);
    const bool verbose = qEnvironmentVariableIsSet("BENCH_IRC_VERBOSE");
    // The servers look up every client's host name (in a process of its own
    // each), as most do; without it they wait for the client to speak first.
    const bool noLookups = qEnvironmentVariableIsSet("BENCH_IRC_NO_DNS");
    if (noLookups)
        std::printf("  the servers look up no host names (BENCH_IRC_NO_DNS)\n");
    for (int n : sizes) {
        // A thousand clients from one address: no limit per address or in
        // all, and the servers' own keepalive at ngircd's defaults.
        NgircdNetwork network(3, [noLookups](NgircdServer& server) {
            server.dns = !noLookups;
            server.operatorPassword = "bench";
            server.maxConnections = 0;
            server.maxConnectionsIP = 0;
            server.maxJoins = 0;
            server.pingTimeout = 120;
            server.pongTimeout = 20;
        });
        QString error;
        if (!network.start(&error)) {
            std::fprintf(stderr, "bench_irc: %s\n", qPrintable(error));
            return 1;
        }
        IrcTestClient op(QStringLiteral("op"));
        if (!fleetOperatorOn(op, network.server(0).port))
            return 1;

        // Bot i uses server i % 3, so server 0 has (n + 2) / 3 bots. For n = 100 that is 34, 33
        // and 33.
        std::printf("\n  N = %d (%d, %d and %d on the three servers)\n", n, (n + 2) / 3,
                    (n + 1) / 3, n / 3);
        // The links' reports (lost links, the waits before trying again) go
        // to standard error, one line each: counted here by reason instead.
        std::map<QString, int> failures;
        // Standard error is captured for the rest of this size. `fail` restores it first, so its
        // message is seen.
        StderrCapture quiet;
        auto fail = [&](const QString& text) {
            quiet.restore();
            std::fprintf(stderr, "bench_irc: %s\n", qPrintable(text));
            return 1;
        };

        int joined = 0;
        int obeyed = 0;
        qint64 connectAt = 0;
        std::vector<std::unique_ptr<FleetBot>> bots;
        bots.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            auto bot = std::make_unique<FleetBot>();
            bot->server = i % 3;
            bot->link = std::make_unique<IrcLink>();
            bot->display = std::make_unique<ModelDisplay>(QStringList{"day", "night"});
            bot->display->Logging = false;
            bot->commands = std::make_unique<RemoteCommands>(bot->link.get(), bot->display.get());
            IrcLink* link = bot->link.get();
            link->Server = QStringLiteral("127.0.0.1");
            link->Port = QString::number(network.server(bot->server).port);
            link->Nickname = QStringLiteral("bot%1").arg(i);
            link->Channel = QStringLiteral("#all");
            link->Operators = QStringLiteral("op!*@*");
            link->Reconnect = true;
            FleetBot* raw = bot.get();
            QObject::connect(link, &IrcLink::statusChanged, [raw, &joined] {
                FleetBot::Steps& back = raw->back;
                // While a bot of the restarted server comes back, each state is timed. A new
                // Connecting counts a try and clears the later steps of the try before it.
                if (back.noting && back.joined < 0) {
                    const qint64 at = ModelDisplay::NowNs();
                    switch (raw->link->State()) {
                        case IrcState::Connecting:
                            ++back.tries;
                            back.tried = at;
                            back.connected = back.registered = back.welcomed = -1;
                            break;
                        case IrcState::Connected:
                            back.connected = at;
                            break;
                        case IrcState::Performing:
                            back.welcomed = at;
                            break;
                        case IrcState::Joined:
                            back.joined = at;
                            break;
                        default:
                            break;
                    }
                }
                // `joined` counts the bots joined right now. It goes up on entering Joined and
                // down on leaving it, so a lost link lowers it again.
                const bool now = raw->link->State() == IrcState::Joined;
                if (now && raw->joinedAtNs < 0) {
                    raw->joinedAtNs = ModelDisplay::NowNs();
                    ++joined;
                } else if (!now && raw->joinedAtNs >= 0) {
                    raw->joinedAtNs = -1;
                    --joined;
                }
            });
            QObject::connect(link, &IrcLink::failed,
                             [&failures](const QString& reason) { ++failures[reason]; });
            QObject::connect(link, &IrcLink::lineSent, [raw](const QString& line) {
                // "registered" is the moment the bot sends NICK after its latest connection.
                if (raw->back.noting && line.startsWith(QLatin1String("NICK ")))
                    raw->back.registered = ModelDisplay::NowNs();
            });
            // The first two bots' lines and states, for where the time goes.
            if (verbose && i < 2) {
                // connectAt is captured by reference, so the traces are measured from the moment
                // set at 1067.
                const auto trace = [i, &connectAt](const QString& what) {
                    std::printf("      %.0f ms bot%d %s\n",
                                (ModelDisplay::NowNs() - connectAt) / 1e6, i, qPrintable(what));
                };
                QObject::connect(link, &IrcLink::lineSent, [trace](const QString& line) {
                    trace(QStringLiteral("> ") + line);
                });
                QObject::connect(link, &IrcLink::statusChanged, trace);
            }
            raw->display->OnConditionChanged = [raw, &obeyed](const QString&) {
                // The time is the one the display noted when it changed, not when this handler
                // runs.
                raw->obeyedAtNs = raw->display->ConditionChangedAtNs();
                ++obeyed;
            };
            bots.push_back(std::move(bot));
        }

        // When the operator saw the latest join of a bot of each server (after
        // the client's own handler has taken in what arrived).
        qint64 opSawJoin[3] = {0, 0, 0};
        // Scanning starts after what the operator has already received, so its own earlier join is
        // skipped.
        qsizetype opScanned = op.received.size();
        QObject::connect(&op.socket, &QTcpSocket::readyRead, [&] {
            static const QRegularExpression join(QStringLiteral("^:bot(\\d+)!\\S+ JOIN :#all"));
            qsizetype lf;
            while ((lf = op.received.indexOf('\n', opScanned)) >= 0) {
                const QString line = QString::fromUtf8(op.received.mid(opScanned, lf - opScanned));
                opScanned = lf + 1;
                const QRegularExpressionMatch match = join.match(line);
                if (match.hasMatch())
                    opSawJoin[match.captured(1).toInt() % 3] = ModelDisplay::NowNs();
            }
        });

        // All at once, as a fleet after a power cut.
        CpuMeter cpu(network);
        connectAt = ModelDisplay::NowNs();
        for (auto& bot : bots)
            bot->link->Connect();
        if (!runUntil([&] { return joined == n; }, 600000))
            return fail(QStringLiteral("%1 of %2 bots joined").arg(joined).arg(n));
        std::vector<double> joinMs;
        for (const auto& bot : bots)
            joinMs.push_back((bot->joinedAtNs - connectAt) / 1e6);
        std::sort(joinMs.begin(), joinMs.end());
        // The operator has seen every join once the servers have passed them
        // all on (its own join came before).
        const auto allSeen = [&] { return int(op.received.count(" JOIN :#all")) >= n + 1; };
        runUntil(allSeen, 120000);
        const double allSeenMs = (ModelDisplay::NowNs() - connectAt) / 1e6;
        std::printf(
            "    connect and join, all %d at once: first %.0f ms, median %.0f ms, last %.0f ms;\n"
            "      the operator has seen all joins after %.0f ms (the last of the bots on "
            "servers 1, 2, 3 after %.0f, %.0f, %.0f ms)\n      %s\n",
            n, joinMs.front(), percentile(joinMs, 50), joinMs.back(), allSeenMs,
            (opSawJoin[0] - connectAt) / 1e6, (opSawJoin[1] - connectAt) / 1e6,
            (opSawJoin[2] - connectAt) / 1e6, qPrintable(cpu.text()));

        // Rounds of "!condition": the first (every display's first change)
        // is not counted.
        auto round = [&](const QByteArray& name, std::vector<double>* times) {
            // Clears the count and times from the last round. The sorted times then give the first
            // bot at the front and the last at the back.
            obeyed = 0;
            for (auto& bot : bots)
                bot->obeyedAtNs = -1;
            const qint64 sentAt = ModelDisplay::NowNs();
            op.sendLine("PRIVMSG #all :!condition " + name);
            if (!runUntil([&] { return obeyed == n; }, 120000))
                return false;
            times->clear();
            for (const auto& bot : bots)
                times->push_back((bot->obeyedAtNs - sentAt) / 1e6);
            std::sort(times->begin(), times->end());
            return true;
        };
        const int rounds = 20;
        std::vector<double> first, median, last, times;
        cpu.restart();
        // Round -1 sends "night" and is not counted. The failure message's r + 2 numbers the
        // rounds from 1, counting that one.
        for (int r = -1; r < rounds; ++r) {
            if (!round(r % 2 ? "night" : "day", &times))
                return fail(
                    QStringLiteral("round %1: %2 of %3 bots obeyed").arg(r + 2).arg(obeyed).arg(n));
            if (r < 0)
                continue;
            first.push_back(times.front());
            median.push_back(percentile(times, 50));
            last.push_back(times.back());
            if (verbose)
                std::printf("      round %d: first %.2f, median %.2f, last %.2f ms\n", r + 1,
                            times.front(), percentile(times, 50), times.back());
        }
        std::sort(first.begin(), first.end());
        std::sort(median.begin(), median.end());
        std::sort(last.begin(), last.end());
        std::printf(
            "    \"!condition\" to the LAST bot obeying, %d rounds: median %.1f ms, p95 %.1f ms "
            "(min %.1f, max %.1f)\n"
            "      first bot of a round: median %.1f ms; median bot of a round: median %.1f ms\n"
            "      %s\n",
            rounds, percentile(last, 50), percentile(last, 95), last.front(), last.back(),
            percentile(first, 50), percentile(median, 50), qPrintable(cpu.text()));

        // The third server goes away and comes back on its port; its bots
        // lose the link and come back with the link's own back-off.
        const int restarted = 2;
        int onIt = 0;
        for (const auto& bot : bots)
            onIt += bot->server == restarted ? 1 : 0;
        failures.clear();
        // Only this server's bots note their steps; their fields are still at -1 from creation.
        for (auto& bot : bots)
            bot->back.noting = bot->server == restarted;
        cpu.restart();
        const qint64 stopAt = ModelDisplay::NowNs();
        network.stop(restarted);
        // The stop is noticed once every bot of the stopped server has left Joined.
        if (!runUntil([&] { return joined == n - onIt; }, 60000))
            return fail(QStringLiteral("the bots of the stopped server did not notice"));
        const double noticedMs = (ModelDisplay::NowNs() - stopAt) / 1e6;
        if (!network.startAgain(restarted, &error))
            return fail(error);
        const auto listening = network.server(restarted).listeningAt;
        const double downMs =
            std::chrono::duration<double, std::milli>(listening.time_since_epoch()).count() -
            stopAt / 1e6;
        // Measured after startAgain has returned.
        const double linkedMs = (ModelDisplay::NowNs() - stopAt) / 1e6;
        if (!runUntil([&] { return joined == n; }, 900000))
            return fail(QStringLiteral("%1 of %2 bots joined again").arg(joined).arg(n));
        // The bots of the server in the order they joined again.
        std::vector<const FleetBot*> back;
        for (const auto& bot : bots) {
            if (bot->server == restarted)
                back.push_back(bot.get());
        }
        // Sorts the returning bots by the time they joined again, so back.at(size / 2) and
        // back.back() at 1217 are the median and last bot.
        std::sort(back.begin(), back.end(), [](const FleetBot* a, const FleetBot* b) {
            return a->back.joined < b->back.joined;
        });
        std::vector<double> rejoinMs;
        std::vector<double> retryMs;
        std::vector<double> tries;
        for (const FleetBot* bot : back) {
            rejoinMs.push_back((bot->back.joined - stopAt) / 1e6);
            retryMs.push_back((bot->back.tried - stopAt) / 1e6);
            tries.push_back(bot->back.tries);
        }
        std::sort(retryMs.begin(), retryMs.end());
        std::sort(tries.begin(), tries.end());
        // Where the time of a bot went, from the stop.
        const auto steps = [stopAt](const FleetBot* bot) {
            const auto ms = [stopAt](qint64 at) { return (at - stopAt) / 1e6; };
            const FleetBot::Steps& b = bot->back;
            return QStringLiteral(
                       "last try at %1 ms (try %2), connected %3, NICK sent %4, welcomed %5, "
                       "joined %6")
                .arg(ms(b.tried), 0, 'f', 0)
                .arg(b.tries)
                .arg(ms(b.connected), 0, 'f', 0)
                .arg(ms(b.registered), 0, 'f', 0)
                .arg(ms(b.welcomed), 0, 'f', 0)
                .arg(ms(b.joined), 0, 'f', 0);
        };
        // The hub passes the channel's lines to the server only once it has
        // heard of the members there: the operator sees them join again.
        const auto allSeenAgain = [&] {
            // The earlier n + 1 joins plus one more for each returning bot: 101 + 33 = 134 for n =
            // 100.
            return int(op.received.count(" JOIN :#all")) >= n + 1 + onIt;
        };
        if (!runUntil(allSeenAgain, 120000))
            return fail(QStringLiteral("the operator did not see the bots join again"));
        const double seenAgainMs = (ModelDisplay::NowNs() - stopAt) / 1e6;
        std::vector<double> again;
        // One more round, timed both from the send and, through obeyMs, from the stop.
        if (!round("day", &again))
            return fail(QStringLiteral("no command obeyed by all after the restart"));
        const double obeyMs = (ModelDisplay::NowNs() - stopAt) / 1e6;
        std::printf(
            "    server 3 (%d bots) stopped and started again at once: its bots all noticed "
            "after %.0f ms;\n"
            "      listening again after %.0f ms, linked to the hub after %.0f ms;\n"
            "      its bots' last tries began after first %.0f ms, median %.0f ms, last %.0f ms; "
            "tries: median %.0f, most %.0f;\n"
            "      its bots joined again after first %.0f ms, median %.0f ms, last %.0f ms "
            "(from the stop);\n"
            "      the operator saw them all join after %.0f ms; a command obeyed by all %d "
            "(last bot %.1f ms after it was sent) %.0f ms after the stop\n"
            "      %s\n",
            onIt, noticedMs, downMs, linkedMs, retryMs.front(), percentile(retryMs, 50),
            retryMs.back(), percentile(tries, 50), tries.back(), rejoinMs.front(),
            percentile(rejoinMs, 50), rejoinMs.back(), seenAgainMs, n, again.back(), obeyMs,
            qPrintable(cpu.text()));
        std::printf("      the median bot: %s\n      the last bot:   %s\n",
                    qPrintable(steps(back.at(back.size() / 2))), qPrintable(steps(back.back())));
        std::printf("      why links failed meanwhile:");
        if (failures.empty())
            std::printf(" nothing reported\n");
        else
            std::printf("\n");
        for (const auto& [reason, count] : failures)
            std::printf("        %5d  %s\n", count, qPrintable(reason));

        // Without a goodbye: a thousand QUITs would only measure the servers
        // once more.
        quiet.restore();
        bots.clear();
    }
    std::printf("  load average at the end: %s\n", loadAverage().constData());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Keeps a QT_QPA_PLATFORM already set and otherwise uses offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    // With no argument every benchmark runs except fleet-screens, which runs only when named.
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
    QList<int> sizes;
    // Sizes are read from the third argument on. toInt gives 0 for anything that is not a number.
    for (int i = 2; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (what.isEmpty() || what == QLatin1String("fleet"))
        status |= benchFleet(sizes.isEmpty() ? QList<int>{100, 1000} : sizes);
    if (what == QLatin1String("fleet-screens"))
        status |= benchFleetScreens(sizes.isEmpty() ? QList<int>{2, 8, 32} : sizes);
    return status;
}
