// Start-up and loading figures of the display.
//
//   bench_screen            runs everything below and prints the figures
//   bench_screen startup    start-up until the demo screen is shown, against the
//                           floor of the web engine (a bare window holding only
//                           a web view), over several runs, and their ratio
//   bench_screen loader     LoadGuiDef for generated definitions of 1,000, 5,000
//                           and 20,000 elements
//
// Start-up is measured from outside: the time from starting a child process
// until it reports its window's first paint. Run it under a real X server (or
// Xvfb) so that both windows really paint.

#include "Actions.h"
#include "FMain.h"
#include "Loader.h"
#include "MBase.h"
#include "Platform.h"
#include "Registries.h"
#include "Settings.h"
#include "WebBrowser.h"
#include "WebRendering.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Reports on standard output when a top-level window is first exposed on the
// screen, and ends the process.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !m_done) {
            m_done = true;
            std::puts("shown");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { std::_Exit(0); });
        }
        return false;
    }

private:
    bool m_done = false;
};

int childDemo(int argc, char* argv[]) {
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    FirstPaint watcher;
    app.installEventFilter(&watcher);
    std::unique_ptr<FMain> window;
    QDir::setCurrent(QStringLiteral(OVERLAY_EXAMPLES_DIR));
    Main(QCoreApplication::arguments().join(u' '), QueryScreenMetrics(),
         WindowLoaders{[&] {
                           window = std::make_unique<FMain>();
                           window->Form_Load();
                       },
                       nullptr});
    return app.exec();
}

int childFloor(int argc, char* argv[]) {
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    FirstPaint watcher;
    app.installEventFilter(&watcher);
    ChooseWebRendering();  // drawn as the program draws its web view
    QWebEngineView view;
    view.load(QUrl::fromLocalFile(QStringLiteral(OVERLAY_EXAMPLES_DIR "/page/index.html")));
    view.resize(1024, 700);
    view.show();
    return app.exec();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double runChild(const QString& mode) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child-") + mode});
    if (!child.waitForStarted(10000))
        return -1;
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000))
            return -1;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    child.waitForFinished(10000);
    return ms;
}

void benchStartup() {
    const int runs = 7;
    std::vector<double> demo;
    std::vector<double> floor;
    runChild(QStringLiteral("floor"));  // warms the disk cache
    for (int i = 0; i < runs; ++i) {
        floor.push_back(runChild(QStringLiteral("floor")));
        demo.push_back(runChild(QStringLiteral("demo")));
    }
    const double d = median(demo);
    const double f = median(floor);
    std::printf("start-up until shown (median of %d runs)\n", runs);
    std::printf("  demo screen:               %8.1f ms\n", d);
    std::printf("  bare web view (the floor): %8.1f ms\n", f);
    std::printf("  ratio:                     %8.2f\n", f > 0 ? d / f : 0.0);
}

// A browser that does nothing: the loader figures are about the screen model.
class IdleBrowser : public WebBrowser {
public:
    QWidget* widget() override { return &m_widget; }
    void Navigate(const QString&) override {}
    QString LocationURL() const override { return QString(); }
    void Refresh() override {}

private:
    QWidget m_widget;
};

QByteArray generated(int elements) {
    QByteArray xml = "<gui><window defaultcondition='a'>\n";
    static const char* kinds[] = {
        "<elem type='frame' condition='a' x='%1' y='%2' w='20' h='10' color='#FF0000'/>\n",
        "<elem type='line' condition='b' x='%1' y='%2' w='*' h='1' color='#00FF00'/>\n",
        "<elem type='textbox' condition='a' x='%1' y='%2' w='-10' h='40'/>\n",
        "<elem type='frame' x='%1' y='%2' w='*' h='-5' color='#F80'/>\n",
        "<elem type='line' condition='a' x='%1' y='%2' w='1' h='-1' color='#123'/>\n",
    };
    for (int i = 0; i < elements; ++i) {
        xml += QString::fromLatin1(kinds[i % 5]).arg(i % 1000).arg(i % 700).toUtf8();
    }
    xml +=
        "</window><conditions><entry name='a' x='0' y='0' w='*' h='*'/>"
        "<entry name='b' x='0' y='0' w='*' h='*'/></conditions></gui>\n";
    return xml;
}

void benchLoader(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScreenMetrics m;
    m.screen = QRect(0, 0, 1920, 1080);
    m.workArea = QRect(0, 0, 1920, 1050);
    std::printf("LoadGuiDef on generated definitions (offscreen)\n");
    for (int n : {1000, 5000, 20000}) {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("guidef.xml")));
        file.open(QIODevice::WriteOnly);
        file.write(generated(n));
        file.close();
        QDir::setCurrent(dir.path());
        ResetStartupState();
        ResetScreenModel();
        ResetActionState();
        MeasureScreen(m);
        AddDefaultSettings();
        auto window = std::make_unique<FMain>(std::make_unique<IdleBrowser>());
        QElapsedTimer clock;
        clock.start();
        LoadGuiDef(window->GuiDef);
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("  %6d elements: %8.1f ms  (%.2f us per element)\n", n, ms, ms * 1000 / n);
        window.reset();
        QDir::setCurrent(QDir::tempPath());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("child-demo"))
        return childDemo(argc, argv);
    if (mode == QLatin1String("child-floor"))
        return childFloor(argc, argv);
    if (mode == QLatin1String("loader")) {
        benchLoader(argc, argv);
        return 0;
    }
    if (mode.isEmpty() || mode == QLatin1String("startup")) {
        QCoreApplication app(argc, argv);
        benchStartup();
        if (mode == QLatin1String("startup"))
            return 0;
    }
    // Everything: the loader runs in a child of its own (it needs a GUI application).
    QProcess loader;
    loader.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    loader.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("loader")});
    loader.waitForFinished(-1);
    return loader.exitCode();
}
