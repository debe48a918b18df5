// Figures of the definition checker and of the limits of definition files.
//
//   bench_check            everything below
//
// - overlay --check in the process (CheckDefinitions) on generated definitions
//   of 1,000, 5,000 and 20,000 elements, best of three runs, and the time per
//   element, which stays flat when the check is linear;
// - the same as a command (overlay --check DIR), start of the process included;
// - settings.xml of 1,000 to 90,000 entries through LoadSettings;
// - how soon the pathological files are refused: nesting 100,000 levels deep,
//   100,000 attributes on one element, 100,001 elements.

#include "Checker.h"
#include "MBase.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Creates the parent directory first, so a path under a directory that is not there yet still
// works; true only when the file opened and every byte of `data` was written.
bool write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A screen of `elements` elements of every kind, under 50 conditions, with
// ten toolbars of 20 buttons each and 20 font definitions.
QByteArray generated(int elements) {
    // The window's two conditions, c0 and c1, are among the 50 entries written at the end, so the
    // definitions refer only to conditions they define.
    QByteArray xml = "<gui>\n<window defaultcondition='c0' playcondition='c1'>\n";
    for (int t = 0; t < 10; ++t) {
        xml += "<toolbar x='0' y='" + QByteArray::number(t * 28) + "' w='*'>\n";
        for (int b = 0; b < 20; ++b) {
            // Numbers the 200 buttons 0 to 199 across the toolbars. Every third one, where n % 3
            // == 0, is a group button on condition n % 50; the others take turns with refresh and
            // mark. For example, n = 53 gives 53 % 3 = 2, a "mark" button.
            const int n = t * 20 + b;
            xml += n % 3 == 0 ? "<groupbutton action='condition:c" + QByteArray::number(n % 50) +
                                    "' image='b.png' hint='layout'/>\n"
                              : "<button action='" + QByteArray(n % 3 == 1 ? "refresh" : "mark") +
                                    "' image='b.png' hint='x'/>\n";
        }
        xml += "</toolbar>\n";
    }
    static const char* kinds[] = {
        "<elem type='frame' condition='cC' x='X' y='Y' w='20' h='10' color='#FF0000'/>\n",
        "<elem type='line' condition='cC' x='X' y='Y' w='*' h='1' color='#00FF00'/>\n",
        "<elem type='image' src='p.png' condition='cC' x='X' y='Y' w='40' h='40'/>\n",
        "<elem type='frame' x='X' y='Y' w='*' h='-5' color='#F80'/>\n",
        "<elem type='line' condition='cC' x='X' y='Y' w='1' h='-1' color='#123'/>\n",
    };
    // With the 200 buttons already written, this loop adds `elements` - 201 more, taking the five
    // kinds in turn; for 1,000 that is 799.
    for (int i = 0; i < elements - 201; ++i) {
        QByteArray e = kinds[i % 5];
        // The placeholders are filled from `i`. For example, i = 1234 takes kind 1234 % 5 = 4,
        // condition c34, x 234 and y 1234 % 700 = 534. X and Y are replaced with their quotes, so
        // only the attribute values are matched.
        e.replace("cC", "c" + QByteArray::number(i % 50));
        e.replace("'X'", "'" + QByteArray::number(i % 1000) + "'");
        e.replace("'Y'", "'" + QByteArray::number(i % 700) + "'");
        xml += e;
    }
    xml += "</window>\n<fontdefs>\n";
    for (int i = 0; i < 20; ++i)
        xml += "<entry name='f" + QByteArray::number(i) + "' face='Verdana' size='12'/>\n";
    xml += "</fontdefs>\n<conditions>\n";
    for (int i = 0; i < 50; ++i)
        xml += "<entry name='c" + QByteArray::number(i) + "' x='0' y='0' w='*' h='*'/>\n";
    return xml + "</conditions>\n</gui>\n";
}

// Writes the definitions together with both pictures they name, p.png and b.png, under images/,
// and a settings file of one entry.
void makeScreen(const QString& dir, int elements) {
    write(dir + "/guidef.xml", generated(elements));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QDir().mkpath(dir + "/images");
    picture.save(dir + "/images/p.png");
    picture.save(dir + "/images/b.png");
    write(dir + "/settings.xml", "<settings><entry name='url' value='x'/></settings>");
}

// Both figures start at 1e300, so the first run's figures always win the std::min in bestOf.
struct Time {
    double wall = 1e300;  // ms
    double cpu = 1e300;   // ms of this process's processor time
};

// The best of several runs, by the clock on the wall and by processor time:
// on a machine that others share, the processor time tells what the check
// itself costs.
Time bestOf(int runs, const std::function<void()>& f) {
    Time best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        // std::clock counts this process's processor time. It is converted to milliseconds: for
        // example, 250,000 clocks at 1,000,000 per second are 250 ms.
        const std::clock_t cpu = std::clock();
        clock.start();
        f();
        // nsecsElapsed is in nanoseconds, so dividing by 1e6 gives milliseconds.
        best.wall = std::min(best.wall, clock.nsecsElapsed() / 1e6);
        best.cpu = std::min(best.cpu, (std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
    }
    return best;
}

void benchCheck() {
    std::printf("overlay --check in the process (best of 3)\n");
    for (int n : {1000, 5000, 20000}) {
        QTemporaryDir dir;
        makeScreen(dir.path(), n);
        CheckOptions options;
        options.directory = dir.path();
        options.strict = true;
        options.screen = QSize(1920, 1080);
        int problems = -1;
        // The lambda captures by reference, so `problems` holds the count from the last of the
        // three runs.
        const Time t = bestOf(3, [&] {
            const CheckReport report = CheckDefinitions(options);
            problems = report.errors + report.warnings;
        });
        // The time per element is the processor time in microseconds over n. For example, 40 ms
        // for 20,000 elements is 2.0 us.
        std::printf(
            "  %6d elements: %8.1f ms, processor %8.1f ms  (%.1f us per element, %d "
            "problems)\n",
            n, t.wall, t.cpu, t.cpu * 1000 / n, problems);
    }
}

void benchCommand(const QString& program) {
    std::printf("overlay --check DIR as a command, start of the process included (best of 3)\n");
    for (int n : {1000, 20000}) {
        QTemporaryDir dir;
        makeScreen(dir.path(), n);
        int status = -1;
        const Time t = bestOf(3, [&] {
            QProcess p;
            // The command runs without this environment's display variables. QT_QPA_PLATFORM, set
            // to offscreen in main, is removed as well, so it does not pass on to the child.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            p.setProcessEnvironment(env);
            p.start(program, {QStringLiteral("--check"), dir.path(), QStringLiteral("--screen"),
                              QStringLiteral("1920x1080")});
            // A wait of -1 has no time limit. The exit status kept is the one from the last run.
            p.waitForFinished(-1);
            status = p.exitCode();
        });
        std::printf("  %6d elements: %8.1f ms  (exit status %d)\n", n, t.wall, status);
    }
}

void benchSettings() {
    std::printf("LoadSettings on settings.xml of many entries (best of 3)\n");
    for (int n : {1000, 10000, 30000, 90000}) {
        QTemporaryDir dir;
        QByteArray xml = "<settings>\n";
        for (int i = 0; i < n; ++i)
            xml += "<entry name='s" + QByteArray::number(i) + "' value='v'/>\n";
        write(dir.filePath("settings.xml"), xml + "</settings>\n");
        // The current directory is switched to the one holding the written settings.xml, then put
        // back after the timing.
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const Time t = bestOf(3, [] {
            // Each run starts from cleared settings plus the defaults, so every run loads the same
            // file into the same state instead of adding to what the last run left.
            ClearSettings();
            AddDefaultSettings();
            LoadSettings();
        });
        QDir::setCurrent(old);
        std::printf("  %6d entries: %8.1f ms, processor %8.1f ms  (%.1f us per entry)\n", n, t.wall,
                    t.cpu, t.cpu * 1000 / n);
    }
    // Leaves no entries from the largest file behind for what runs next.
    ClearSettings();
}

void benchRefusals() {
    std::printf("how soon a pathological guidef.xml is refused\n");
    QByteArray many;
    // Builds " a0='1' a1='1' …": 100,000 attributes with distinct names.
    for (int i = 0; i < 100000; ++i)
        many += " a" + QByteArray::number(i) + "='1'";
    // The third file holds 100,000 empty elements inside the root, which makes 100,001 elements in
    // all.
    const std::pair<const char*, QByteArray> files[] = {
        {"nested 100,000 levels deep",
         QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000)},
        {"100,000 attributes on one element", "<r><e" + many + "/></r>"},
        {"100,001 elements", "<r>" + QByteArray("<e/>").repeated(100000) + "</r>"},
    };
    for (const auto& [what, data] : files) {
        QTemporaryDir dir;
        write(dir.filePath("guidef.xml"), data);
        CheckOptions options;
        options.directory = dir.path();
        options.screen = QSize(1920, 1080);
        QString line;
        // Only the first line of the report is kept. The printout shows it from "error:" on.
        const Time t = bestOf(3, [&] { line = CheckDefinitions(options).lines.value(0); });
        std::printf("  %-34s %8.1f ms  %s\n", what, t.wall,
                    qPrintable(line.mid(line.indexOf(QStringLiteral("error:")))));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Set before the QApplication is made, so the bench needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchCheck();
    benchCommand(QStringLiteral(OVERLAY_EXECUTABLE));
    benchSettings();
    benchRefusals();
    std::printf(
        "(processor time is this process's; the clock on the wall includes waiting for a\n"
        "shared processor)\n");
    return 0;
}
