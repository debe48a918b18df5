// Benchmarks of the IRC link, run by hand; they print figures.
//
//   bench_irc              both
//   bench_irc parse        AnalyzeMessage on large arrivals of channel chat
//   bench_irc latency      "!condition" through a real ngircd to the screen

#include "Errors.h"
#include "IrcLink.h"
#include "IrcTestSupport.h"
#include "ScreenFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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

int benchLatency() {
    std::printf("\nLatency of \"!condition\" from a user's socket through ngircd to FMain:\n");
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
    NgircdServer server;
    server.operatorPassword = "bench";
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
    link.Server = QStringLiteral("127.0.0.1");
    link.Port = QString::number(server.port);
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
    auto percentile = [&](double p) {
        const size_t index = std::min(ms.size() - 1, size_t(p / 100.0 * double(ms.size())));
        return ms[index];
    };
    std::printf(
        "  %d commands: median %.2f ms, 95th percentile %.2f ms, min %.2f ms, max %.2f ms\n",
        commands, percentile(50), percentile(95), ms.front(), ms.back());
    link.Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (what.isEmpty() || what == QLatin1String("parse"))
        benchParse();
    if (what.isEmpty() || what == QLatin1String("latency"))
        return benchLatency();
    return 0;
}
