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
//
// Both run the real program in a copy of examples/ with the page reload off
// (refreshtime 0) and the IRC link pointed at a closed loopback port. The page
// counts as shown when a pixel inside the web view has the page's background
// colour on the X screen. Run it under an X server (Xvfb will do), on an
// otherwise quiet machine. OVERLAY_PROGRAM names another build of the program
// to measure instead of this one's.

#include "Platform.h"
#include "WebRendering.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <vector>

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

// Run time of every thread of a process and of all its descendants (the web
// engine's processes), in nanoseconds from schedstat: finer than the clock
// ticks of stat.
struct Threads {
    QHash<qint64, qint64> program;  // thread id, run time
    QHash<qint64, qint64> engine;
};

qint64 parentOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The name in brackets may hold blanks; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

void addThreads(qint64 pid, QHash<qint64, qint64>* threads) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + u'/' + tid + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            threads->insert(tid.toLongLong(), f.readAll().split(' ').value(0).toLongLong());
    }
}

Threads treeThreads(qint64 root) {
    Threads t;
    addThreads(root, &t.program);
    std::vector<std::pair<qint64, qint64>> all;  // pid, parent
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok)
            all.emplace_back(pid, parentOf(pid));
    }
    std::vector<qint64> tree{root};
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [pid, parent] : all) {
            if (std::find(tree.begin(), tree.end(), parent) != tree.end() &&
                std::find(tree.begin(), tree.end(), pid) == tree.end()) {
                tree.push_back(pid);
                addThreads(pid, &t.engine);
                grown = true;
            }
        }
    }
    return t;
}

// Run time between two readings; a thread that ended in between is not
// counted, one that started is counted whole.
qint64 ranBetween(const QHash<qint64, qint64>& before, const QHash<qint64, qint64>& after) {
    qint64 ns = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        ns += std::max<qint64>(0, it.value() - before.value(it.key(), 0));
    return ns;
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
    return r;
}

const Kind kKinds[] = {Kind::Demo, Kind::Bare, Kind::BareDefault};
const char* const kNames[] = {"demo screen", "bare web view, drawn as the program draws",
                              "bare web view, Qt's default drawing"};

void benchIdle(int runs) {
    std::vector<double> program[3], total[3];
    for (int i = 0; i < runs; ++i) {
        std::printf("  run %d:", i + 1);
        for (Kind kind : kKinds) {
            const Rest r = measureRest(kind);
            program[int(kind)].push_back(r.program);
            total[int(kind)].push_back(r.total);
            std::printf("  %s %.3f %% (own process %.3f %%)", kind == Kind::Demo ? "demo" : "bare",
                        r.total, r.program);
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
    if (b >= 0.01)
        std::printf("  ratio demo / bare web view:                %7.2f\n", d / b);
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

}  // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("child-bare"))
        return childBare(argc, argv, true);
    if (mode == QLatin1String("child-bare-default"))
        return childBare(argc, argv, false);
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
