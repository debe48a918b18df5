// Benchmark of the web page's recovery, run by hand under an X server; it
// prints figures.
//
//   xvfb-run -a build/bench/bench_recovery [ROUNDS]
//
// The real web engine shows a page of a loopback HTTP server; its render
// process is killed, and the time is taken until the engine reports the end,
// until the page is requested again (the recovery's own part), until it has
// loaded, and until it is painted again (seen in a grab of the window: each
// round's page has a colour of its own).

#include "PageRecovery.h"
#include "PageServer.h"
#include "Platform.h"
#include "QtWebBrowser.h"

#include <signal.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QColor shown(QWidget* window) {
    const QImage shot = window->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char* argv[]) {
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }
    QWidget window;
    window.resize(400, 300);
    QtWebBrowser browser(&window);
    browser.widget()->setGeometry(0, 0, 400, 300);
    PageRecovery recovery(&browser);
    QWebEngineView* view = browser.view();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    browser.Navigate(server.url());
    if (!QTest::qWaitFor([&] { return shown(&window) == server.background(); }, 30000)) {
        std::fprintf(stderr, "the page is not shown\n");
        return 1;
    }

    {
        QElapsedTimer grabClock;
        grabClock.start();
        for (int i = 0; i < 5; ++i)
            shown(&window);
        std::printf("one grab of the window takes %.1f ms\n", grabClock.nsecsElapsed() / 5e6);
    }

    QElapsedTimer clock;
    double endMs = -1;
    double loadMs = -1;
    QObject::connect(view->page(), &QWebEnginePage::renderProcessTerminated,
                     [&] { endMs = clock.nsecsElapsed() / 1e6; });
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) {
        if (ok && endMs >= 0)
            loadMs = clock.nsecsElapsed() / 1e6;
    });
    double startMs = -1;
    QObject::connect(&browser, &WebBrowser::loadStarted, [&] {
        if (endMs >= 0 && startMs < 0)
            startMs = clock.nsecsElapsed() / 1e6;
    });
    std::vector<double> toEnd, toStart, toLoad, toPaint;
    for (int i = 0; i < rounds; ++i) {
        const QColor colour(40 + (i * 53) % 200, 90, 200 - (i * 31) % 150);
        server.setBackground(colour);
        endMs = startMs = loadMs = -1;
        const qint64 pid = view->page()->renderProcessPid();
        clock.start();
        ::kill(pid_t(pid), SIGKILL);
        // Looked at after each turn of the event loop.
        const bool back =
            QTest::qWaitFor([&] { return loadMs >= 0 && shown(&window) == colour; }, 30000);
        const double paintMs = clock.nsecsElapsed() / 1e6;
        if (!back) {
            std::fprintf(stderr, "round %d: the page did not come back\n", i + 1);
            return 1;
        }
        toEnd.push_back(endMs);
        toStart.push_back(startMs);
        toLoad.push_back(loadMs);
        toPaint.push_back(paintMs);
    }
    std::printf("render process killed -> (ms over %d rounds)   median      min      max\n",
                rounds);
    const auto line = [](const char* what, const std::vector<double>& v) {
        const Stats s = stats(v);
        std::printf("  %-40s %8.1f %8.1f %8.1f\n", what, s.median, s.min, s.max);
    };
    line("engine reports the end", toEnd);
    line("page requested again", toStart);
    line("page loaded again", toLoad);
    line("page painted again", toPaint);
    return 0;
}
