// Benchmark of media by address and of screenshots, run by hand under an X
// server of 1920x1080; it prints figures.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_media [MiB] [ROUNDS]
//
// Download: one file (default 200 MiB) from the tests' HTTP server on
// loopback (tests/media/mediaserver.py), fetched by curl into a file and by
// the media cache into its directory, in turns on the same server; the speed
// of each, and the longest the user-interface thread stood still while the
// cache fetched (a 1 ms timer's longest late tick).
// Screenshot: the whole 1920x1080 window with the real web page read from
// the X screen and delivered into a directory; the time from the request to
// the delivery, and the longest stall meanwhile.

#include "CDisplay.h"
#include "MediaCache.h"
#include "MediaServer.h"
#include "ScreenFixture.h"
#include "Screenshot.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The longest time the event loop of this thread did not come round, as a
// timer of 1 ms sees it.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    // Milliseconds beyond the timer's own interval.
    double stop() {
        m_timer.stop();
        return std::max(0.0, m_longest / 1e6 - 1);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool writeFile(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) >> 3);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        block[0] = char(written >> 20);
        if (f.write(block.constData(), std::min<qint64>(block.size(), bytes - written)) < 0)
            return false;
    }
    return true;
}

// Seconds curl takes to fetch the address into the file.
double curlSeconds(const QString& address, const QString& file) {
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), file, address});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

void benchDownload(int mib, int rounds) {
    QTemporaryDir served;
    QTemporaryDir work;
    const qint64 bytes = qint64(mib) << 20;
    if (!writeFile(served.filePath(QStringLiteral("big.bin")), bytes)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return;
    }
    MediaServer server;
    if (!server.start(served.path())) {
        std::fprintf(stderr, "the media server did not start\n");
        return;
    }
    const QString address = server.prefix() + QStringLiteral("files/big.bin");
    std::vector<double> curlRates;
    std::vector<double> cacheRates;
    std::vector<double> stalls;
    std::vector<double> idle;
    for (int round = 0; round < rounds; ++round) {
        const QString curlFile = work.filePath(QStringLiteral("curl.bin"));
        const double c = curlSeconds(address, curlFile);
        QFile::remove(curlFile);
        if (c < 0) {
            std::fprintf(stderr, "curl failed\n");
            return;
        }
        curlRates.push_back(mib / c);

        QTemporaryDir cacheDir(work.filePath(QStringLiteral("cache-XXXXXX")));
        MediaCache cache;
        cache.Configure(server.prefix(), cacheDir.path(), qint64(4) << 30);
        QSignalSpy available(&cache, &MediaCache::available);
        StallMeter stall;
        QElapsedTimer clock;
        stall.start();
        clock.start();
        cache.SetWanted({address});
        if (!available.wait(600000)) {
            std::fprintf(stderr, "the cache did not fetch the file\n");
            return;
        }
        const double s = clock.nsecsElapsed() / 1e9;
        stalls.push_back(stall.stop());
        if (QFileInfo(cache.CachedFile(address)).size() != bytes) {
            std::fprintf(stderr, "the cached file has the wrong length\n");
            return;
        }
        cacheRates.push_back(mib / s);
        // The same time with nothing to do, for comparison.
        StallMeter alone;
        alone.start();
        QTest::qWait(int(s * 1000));
        idle.push_back(alone.stop());
        std::printf(
            "  round %d: curl %.0f MiB/s, cache %.0f MiB/s, longest stall %.1f ms "
            "(idle %.1f ms)\n",
            round + 1, curlRates.back(), cacheRates.back(), stalls.back(), idle.back());
        std::fflush(stdout);
    }
    std::printf(
        "download of %d MiB over loopback (median of %d): curl %.0f MiB/s, media cache "
        "%.0f MiB/s (%.0f %% of curl); longest UI-thread stall %.1f ms (worst %.1f ms); "
        "idle for as long: %.1f ms (worst %.1f ms)\n",
        mib, rounds, median(curlRates), median(cacheRates),
        100 * median(cacheRates) / median(curlRates), median(stalls),
        *std::max_element(stalls.begin(), stalls.end()), median(idle),
        *std::max_element(idle.begin(), idle.end()));
}

void benchScreenshot(int rounds) {
    ScreenFixture f(
        "<gui><window defaultcondition='a'>"
        "<elem type='clock' x='10' y='10' w='220' h='50' color='#FFFFFF'/>"
        "<elem type='browser' x='0' y='80' w='1920' h='1000'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='1920' h='1080'/>"
        "</conditions></gui>",
        true);
    f.cwd.write("page.html",
                "<html><body style='margin:0;background:linear-gradient(45deg,#123,#fc8)'>"
                "<h1 style='font-size:120px'>overlay</h1></body></html>");
    GetSetting("url", QString("page.html"));
    if (!f.load() || !QTest::qWaitForWindowExposed(f.window.get())) {
        std::fprintf(stderr, "the window did not show\n");
        return;
    }
    QTest::qWait(3000);  // the page loaded and painted
    // The stall of the same screen left alone, for comparison.
    std::vector<double> idle;
    for (int round = 0; round < rounds; ++round) {
        StallMeter stall;
        stall.start();
        QTest::qWait(300);
        idle.push_back(stall.stop());
    }
    QTemporaryDir out;
    ScreenshotSender sender;
    std::vector<double> times;
    std::vector<double> stalls;
    std::vector<double> grabs;
    for (int round = 0; round < rounds; ++round) {
        QSignalSpy finished(&sender, &ScreenshotSender::finished);
        StallMeter stall;
        stall.start();
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        WindowGrab* grab = CDisplay::Current()->StartGrab();
        QSignalSpy grabbed(grab, &WindowGrab::done);
        if (!grabbed.wait(60000)) {
            std::fprintf(stderr, "the screen could not be read\n");
            return;
        }
        const QImage image = grabbed.first().first().value<QImage>();
        grabs.push_back(clock.nsecsElapsed() / 1e6);
        sender.Send(image, QUrl::fromLocalFile(out.filePath(QStringLiteral("shot.png"))));
        if (!finished.wait(60000) || !finished.first().at(0).toBool()) {
            std::fprintf(stderr, "the screenshot failed\n");
            return;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
        stalls.push_back(stall.stop());
        std::printf(
            "  round %d: %dx%d, %.0f ms to the file (read in bands in %.1f ms), PNG %lld KiB, "
            "longest stall %.1f ms\n",
            round + 1, image.width(), image.height(), times.back(), grabs.back(),
            QFileInfo(out.filePath(QStringLiteral("shot.png"))).size() / 1024, stalls.back());
        std::fflush(stdout);
    }
    std::printf(
        "screenshot of 1920x1080 (median of %d): %.0f ms from request to file, read in "
        "bands in %.1f ms, longest UI-thread stall %.1f ms (worst %.1f ms); "
        "left alone for 300 ms the same screen stalls %.1f ms (worst %.1f ms)\n",
        rounds, median(times), median(grabs), median(stalls),
        *std::max_element(stalls.begin(), stalls.end()), median(idle),
        *std::max_element(idle.begin(), idle.end()));
}

}  // namespace

int main(int argc, char* argv[]) {
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    const int mib = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    std::printf("machine: %d processors; other builds may be running\n",
                QThread::idealThreadCount());
    benchDownload(mib, rounds);
    benchScreenshot(std::max(rounds, 5));
    return 0;
}
