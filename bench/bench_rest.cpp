// The demo screen at rest and its first content, beside a bare window that
// holds only a web view showing the same page at the same place and size: the
// floor of the web engine. The bare window is run twice: drawn the way the
// program draws web views (WebRendering: without a GPU, the web engine's
// software compositor), which is the floor for the ratio, and with Qt's
// default drawing, for comparison.
//
//   bench_rest              both figures below
//   bench_rest idle [N]     processor time at rest: after the page shows and
//                           10 s more, 30 s read from /proc (the program and
//                           its web engine processes, each thread's run time
//                           from schedstat); median of N runs (3)
//   bench_rest schedule [N] processor time at rest of the demo with its own
//                           schedule and with 100 entries more (median of N, 3)
//   bench_rest first [N]    time from starting the process until the screen
//                           shows the page's content; median of N runs (7)
//   bench_rest tick [N]     one clock tick inside the program (the demo
//                           screen loaded in this process, on a 1024x768
//                           layout): its processor time in the user-interface
//                           thread and the widgets it repainted; median of N
//                           ticks (20)
//
// Both run the real program in a copy of examples/ with the page reload off
// (refreshtime 0) and the IRC link pointed at a closed loopback port. The page
// counts as shown when a pixel inside the web view has the page's background
// colour on the X screen. Run it under an X server (Xvfb will do), on an
// otherwise quiet machine. OVERLAY_PROGRAM names another build of the program
// to measure instead of this one's.

#include "Platform.h"
#include "ProcessTime.h"
#include "ScreenFixture.h"
#include "WebRendering.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <QPaintEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

namespace {

// The page's background (examples/page/index.html) and a point inside the web
// view of the demo's day layout, also inside the bare window.
const QColor kPageColor(0x14, 0x24, 0x3c);
const QPoint kProbe(800, 600);

// The bare window: a web view at the place of the demo's (day layout: from
// 330, 144 to 10 pixels before the right and bottom edges).
int childBare(int argc, char* argv[], bool asTheProgram) {
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    if (asTheProgram)
        ChooseWebRendering();
    QWebEngineView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.load(
        QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("page/index.html"))));
    view.setGeometry(
        QGuiApplication::primaryScreen()->availableGeometry().adjusted(330, 144, -10, -10));
    view.show();
    return app.exec();
}

bool copyTree(const QString& from, const QString& to) {
    QDir source(from);
    QDir().mkpath(to);
    for (const QFileInfo& info :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + info.fileName();
        if (info.isDir()) {
            if (!copyTree(info.filePath(), target))
                return false;
        } else if (!QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// Schedule entries added to the demo's (the "schedule" figures).
int gExtraEntries = 0;

// The demo's schedule as the measurement needs it: the day layout in force
// (its web view is where the page is looked for), the night twelve hours
// ahead, and `extra` entries more, spread over the hours after the first, so
// that none fires while the figures are taken.
bool rewriteSchedule(const QString& dir, int extra) {
    QFile file(dir + QStringLiteral("/guidef.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = file.readAll();
    file.close();
    const qsizetype begin = xml.indexOf("<schedule>");
    const qsizetype end = xml.indexOf("</schedule>");
    if (begin < 0 || end < begin)
        return false;
    const QTime now = QTime::currentTime();
    auto at = [&](int seconds) { return now.addSecs(seconds).toString("HH:mm:ss").toLatin1(); };
    QByteArray schedule = "<schedule>\n<entry at='" + at(-60) + "' action='condition:day'/>\n" +
                          "<entry at='" + at(12 * 3600) + "' action='condition:night'/>\n";
    static const char* const actions[] = {"condition:day", "refresh", "mark", "alignl"};
    for (int i = 0; i < extra; ++i)
        schedule += "<entry at='" + at(3600 + i * (22 * 3600 / std::max(1, extra))) + "' action='" +
                    actions[i % 4] + "'/>\n";
    xml.replace(begin, end - begin, schedule);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(xml) == xml.size();
}

// A copy of the demo with the reload off and the IRC link aimed at a port
// where nothing listens.
bool prepareDemo(const QString& dir) {
    if (!copyTree(QStringLiteral(OVERLAY_EXAMPLES_DIR), dir) ||
        !rewriteSchedule(dir, gExtraEntries))
        return false;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QFile settings(dir + QStringLiteral("/settings.xml"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    settings.write(QStringLiteral("<settings>\n"
                                  "  <entry name='url' value='page/index.html'/>\n"
                                  "  <entry name='refreshtime' value='0'/>\n"
                                  "  <entry name='numprefixes' value='1'/>\n"
                                  "  <entry name='ircserver' value='127.0.0.1'/>\n"
                                  "  <entry name='ircport' value='%1'/>\n"
                                  "  <entry name='ircconnect' value='1'/>\n"
                                  "</settings>\n")
                       .arg(closedPort)
                       .toUtf8());
    return true;
}

bool pageShown() {
    const QPixmap pixel =
        QGuiApplication::primaryScreen()->grabWindow(0, kProbe.x(), kProbe.y(), 1, 1);
    return !pixel.isNull() && pixel.toImage().pixelColor(0, 0) == kPageColor;
}

// The program measured: this build's, or another (OVERLAY_PROGRAM) to compare.
QString program() {
    const QString other = qEnvironmentVariable("OVERLAY_PROGRAM");
    return other.isEmpty() ? QStringLiteral(OVERLAY_EXECUTABLE) : other;
}

enum class Kind { Demo, Bare, BareDefault };
const char* const kChildModes[] = {"", "child-bare", "child-bare-default"};

class Subject {
public:
    explicit Subject(Kind kind) : m_kind(kind) {}
    ~Subject() { stop(); }

    // Starts the process; the clock runs from here.
    bool start() {
        if (!m_dir.isValid() || !prepareDemo(m_dir.path()))
            return false;
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_clock.start();
        if (m_kind == Kind::Demo)
            m_process.start(program(), {});
        else
            m_process.start(QCoreApplication::applicationFilePath(),
                            {QString::fromLatin1(kChildModes[int(m_kind)])});
        return m_process.waitForStarted(10000);
    }
    // Milliseconds from the start until the page shows; -1 when it does not
    // within a minute.
    double waitForPage() {
        while (m_clock.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            if (pageShown())
                return m_clock.nsecsElapsed() / 1e6;
            QThread::usleep(2000);
        }
        return -1;
    }
    qint64 pid() const { return m_process.processId(); }
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_process;
    QElapsedTimer m_clock;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Rest {
    double program = -1;  // % of a core
    double total = -1;
    // The user-interface thread (the process's first), milliseconds of
    // processor time per second: for the demo, per clock tick.
    double uiMs = -1;
};

Rest measureRest(Kind kind) {
    Subject s(kind);
    if (!s.start() || s.waitForPage() < 0)
        return {};
    QThread::sleep(10);  // start-up settles
    const Threads before = treeThreads(s.pid());
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(30);
    const Threads after = treeThreads(s.pid());
    const double seconds = clock.nsecsElapsed() / 1e9;
    Rest r;
    const qint64 program = ranBetween(before.program, after.program);
    const qint64 engine = ranBetween(before.engine, after.engine);
    r.program = program / 1e9 / seconds * 100;
    r.total = (program + engine) / 1e9 / seconds * 100;
    const qint64 ui = after.program.value(s.pid(), 0) - before.program.value(s.pid(), 0);
    r.uiMs = ui / 1e6 / seconds;
    return r;
}

const Kind kKinds[] = {Kind::Demo, Kind::Bare, Kind::BareDefault};
const char* const kNames[] = {"demo screen", "bare web view, drawn as the program draws",
                              "bare web view, Qt's default drawing"};

void benchIdle(int runs) {
    std::vector<double> program[3], total[3], ui[3];
    for (int i = 0; i < runs; ++i) {
        std::printf("  run %d:", i + 1);
        for (Kind kind : kKinds) {
            const Rest r = measureRest(kind);
            program[int(kind)].push_back(r.program);
            total[int(kind)].push_back(r.total);
            ui[int(kind)].push_back(r.uiMs);
            std::printf("  %s %.3f %% (own process %.3f %%, UI thread %.3f ms/s)",
                        kind == Kind::Demo ? "demo" : "bare", r.total, r.program, r.uiMs);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf(
        "processor time at rest over 30 s, %% of one core, with the web engine's processes "
        "(median of %d runs)\n",
        runs);
    for (Kind kind : kKinds) {
        std::printf("  %-42s %7.3f %%  (own process %.3f %%)%s\n", kNames[int(kind)],
                    median(total[int(kind)]), median(program[int(kind)]),
                    kind == Kind::Demo ? "  (goal: under 0.30 %)" : "");
    }
    const double d = median(total[0]);
    const double b = median(total[1]);
    std::printf("  demo minus the bare web view:              %7.3f %%\n", d - b);
    if (b > 0)
        std::printf("  ratio demo / bare web view:                %7.2f  (goal: at most 3)\n",
                    d / b);
    const double tick = median(ui[0]);
    const double bareUi = median(ui[1]);
    std::printf(
        "user-interface thread, processor time per second (the demo's clock ticks once a "
        "second)\n");
    std::printf(
        "  demo screen: %.3f ms per tick (goal: under 1 ms); bare web view: %.3f ms per "
        "second%s\n",
        tick, bareUi,
        bareUi > 0 ? qPrintable(QStringLiteral("; ratio %1").arg(tick / bareUi, 0, 'f', 1)) : "");
}

// The demo at rest with its own small schedule and with 100 entries more.
void benchSchedule(int runs) {
    std::vector<double> total[2], program[2];
    const int extras[2] = {0, 100};
    for (int i = 0; i < runs; ++i) {
        std::printf("  run %d:", i + 1);
        for (int k = 0; k < 2; ++k) {
            gExtraEntries = extras[k];
            const Rest r = measureRest(Kind::Demo);
            total[k].push_back(r.total);
            program[k].push_back(r.program);
            std::printf("  %d entries %.3f %% (own process %.3f %%)", 2 + extras[k], r.total,
                        r.program);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    gExtraEntries = 0;
    std::printf(
        "processor time at rest over 30 s, %% of one core, with the web engine's "
        "processes (median of %d runs)\n",
        runs);
    for (int k = 0; k < 2; ++k)
        std::printf("  demo, a schedule of %3d entries   %7.3f %%  (own process %.3f %%)\n",
                    2 + extras[k], median(total[k]), median(program[k]));
    std::printf("  difference                        %7.3f %%  (own process %.3f %%)\n",
                median(total[1]) - median(total[0]), median(program[1]) - median(program[0]));
}

void benchFirst(int runs) {
    std::vector<double> ms[3];
    {
        Subject warm(Kind::Bare);  // fills the disk cache
        if (warm.start())
            warm.waitForPage();
    }
    for (int i = 0; i < runs; ++i) {
        std::printf("  run %d:", i + 1);
        for (Kind kind : kKinds) {
            Subject s(kind);
            ms[int(kind)].push_back(s.start() ? s.waitForPage() : -1);
            std::printf("  %.0f ms", ms[int(kind)].back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("first content: process start until the page shows (median of %d runs)\n", runs);
    for (Kind kind : kKinds)
        std::printf("  %-42s %7.0f ms\n", kNames[int(kind)], median(ms[int(kind)]));
    const double d = median(ms[0]);
    const double b = median(ms[1]);
    std::printf("  ratio demo / bare web view:                %7.2f  (goal: at most 1.10)\n",
                b > 0 ? d / b : 0.0);
}

// One clock tick inside the program, on the demo screen with the page shown:
// the user-interface thread's processor time from the tick until its repaint
// has reached the X server, and every widget that was painted for it.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            const QString name =
                QStringLiteral("%1 \"%2\" %3x%4")
                    .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                    .arg(rect.width())
                    .arg(rect.height());
            painted[name] += 1;
        }
        return false;
    }
    QMap<QString, int> painted;
};

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int benchTick(int ticks) {
    const QString examples = QStringLiteral(OVERLAY_EXAMPLES_DIR);
    QFile guidefFile(examples + QStringLiteral("/guidef.xml"));
    if (!guidefFile.open(QIODevice::ReadOnly))
        return 1;
    ScreenFixture f(guidefFile.readAll(), true);
    for (const char* folder : {"/images", "/page"}) {
        if (!copyTree(examples + QLatin1String(folder), f.cwd.path() + QLatin1String(folder))) {
            std::fprintf(stderr, "bench: the demo's files cannot be copied\n");
            return 1;
        }
    }
    GetSetting("url", QStringLiteral("page/index.html"));
    if (!f.load()) {
        std::fprintf(stderr, "bench: the demo screen did not load\n");
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    while (!pageShown() && wait.elapsed() < 60000)
        QTest::qWait(50);
    QTest::qWait(3000);  // start-up settles
    f->TimeDisplay->stop();
    PaintRecorder recorder;
    std::vector<double> cpu, wall;
    for (int i = 0; i < ticks; ++i) {
        // The next second, so that the text changes as it does every tick.
        QTest::qWait(1000);
        qApp->installEventFilter(&recorder);
        QElapsedTimer clock;
        clock.start();
        const double before = threadMs();
        f->TimeDisplayTick();
        // The repaint is posted; it is done once nothing is left to do.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        cpu.push_back(threadMs() - before);
        wall.push_back(clock.nsecsElapsed() / 1e6);
        qApp->removeEventFilter(&recorder);
    }
    std::printf(
        "one clock tick on the demo screen, in the program's user-interface thread "
        "(median of %d ticks)\n",
        ticks);
    std::printf(
        "  processor time %.3f ms (goal: under 1 ms), %.3f ms from the tick to the "
        "repaint sent\n",
        median(cpu), median(wall));
    std::printf("  painted over %d ticks:\n", ticks);
    for (auto it = recorder.painted.begin(); it != recorder.painted.end(); ++it)
        std::printf("    %3d x %s\n", it.value(), qPrintable(it.key()));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("child-bare"))
        return childBare(argc, argv, true);
    if (mode == QLatin1String("child-bare-default"))
        return childBare(argc, argv, false);
    if (mode == QLatin1String("tick")) {
        PreparePlatform(argc, argv, true);
        QApplication app(argc, argv);
        return benchTick(argc > 2 ? std::max(1, atoi(argv[2])) : 20);
    }
    QApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 0;
    if (mode.isEmpty() || mode == QLatin1String("first"))
        benchFirst(runs ? runs : 7);
    if (mode.isEmpty() || mode == QLatin1String("idle"))
        benchIdle(runs ? runs : 3);
    if (mode == QLatin1String("schedule"))
        benchSchedule(runs ? runs : 3);
    return 0;
}
