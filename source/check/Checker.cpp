#include "Checker.h"

#include "CheckHost.h"
#include "Diagnostics.h"
#include "Errors.h"
#include "Loader.h"
#include "MBase.h"
#include "Registries.h"
#include "Settings.h"
#include "XmlNode.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr QSize kDefaultScreen(1920, 1080);

// The files in the order they are read; problems are listed file by file.
const char* const kFiles[] = {"settings.xml", "guidef.xml"};

class Collector : public DiagnosticSink {
public:
    void report(const Diagnostic& diagnostic) override { items.push_back(diagnostic); }
    std::vector<Diagnostic> items;
};

// Puts back what the check changed of the process.
class ProcessState {
public:
    ProcessState() : m_cwd(QDir::currentPath()) {}
    ~ProcessState() {
        SetDiagnostics(nullptr);
        ResetScreenModel();
        ResetStartupState();
        QDir::setCurrent(m_cwd);
    }

private:
    QString m_cwd;
};

QString plural(int n, const char* word) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? "" : "s");
}

ScreenMetrics metricsFor(const std::optional<QSize>& screen) {
    ScreenMetrics m;
    if (!screen) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        // The offscreen platform's screen is no real one.
        if (primary && QGuiApplication::platformName() != QLatin1String("offscreen"))
            return QueryScreenMetrics();
    }
    const QSize size = screen.value_or(kDefaultScreen);
    m.screen = QRect(QPoint(0, 0), size);
    m.workArea = m.screen;
    return m;
}

}  // namespace

CheckReport CheckDefinitions(const CheckOptions& options) {
    CheckReport report;
    const QString dirName = options.directory.isEmpty() ? QStringLiteral(".") : options.directory;
    const QFileInfo dirInfo(dirName);
    if (!dirInfo.exists() || !dirInfo.isDir() || !dirInfo.isReadable() || !dirInfo.isExecutable()) {
        report.failure = !dirInfo.exists()  ? QStringLiteral("%1: no such directory").arg(dirName)
                         : !dirInfo.isDir() ? QStringLiteral("%1: not a directory").arg(dirName)
                                            : QStringLiteral("%1: cannot be read").arg(dirName);
        report.exitStatus = CheckUnreadableDirectory;
        return report;
    }
    // Paths in the report are as the user named the directory.
    const QString prefix = options.directory.isEmpty()
                               ? QString()
                               : QDir::cleanPath(options.directory) + QLatin1Char('/');

    Collector collector;
    {
        ProcessState restore;
        const ScreenMetrics metrics = metricsFor(options.screen);
        if (!QDir::setCurrent(dirName)) {
            report.failure = QStringLiteral("%1: cannot be entered").arg(dirName);
            report.exitStatus = CheckUnreadableDirectory;
            return report;
        }
        ResetStartupState();
        ResetScreenModel();
        SetDiagnostics(&collector);
        CheckHost host;
        try {
            MeasureScreen(metrics);
            AddDefaultSettings();
            try {
                LoadSettings();
            } catch (const DefinitionError& error) {
                ReportError(error);
            }
            DeriveOptions();
            XmlNode document;
            try {
                LoadGuiDef(document);
            } catch (const DefinitionError& error) {
                ReportError(error);
            }
        } catch (const StartupError& error) {
            collector.report(Diagnostic{QString(), 0, 0, Diagnostic::Error, error.message()});
        } catch (const ValueOverflow& error) {
            collector.report(Diagnostic{QString(), 0, 0, Diagnostic::Error, error.message()});
        }
    }

    // File by file, each in the order of its lines.
    auto fileRank = [](const QString& file) {
        for (int i = 0; i < int(std::size(kFiles)); ++i) {
            if (file == QLatin1String(kFiles[i]))
                return i;
        }
        return int(std::size(kFiles));
    };
    std::stable_sort(collector.items.begin(), collector.items.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) {
                         const int fa = fileRank(a.file);
                         const int fb = fileRank(b.file);
                         if (fa != fb)
                             return fa < fb;
                         if (a.line != b.line)
                             return a.line < b.line;
                         return a.column < b.column;
                     });
    int counts[std::size(kFiles) + 1][2] = {};
    for (const Diagnostic& d : collector.items) {
        QString where = d.file.isEmpty() ? QStringLiteral("overlay") : prefix + d.file;
        if (d.line > 0)
            where += QStringLiteral(":%1:%2").arg(d.line).arg(std::max(d.column, 1));
        const bool error = d.severity == Diagnostic::Error;
        report.lines << QStringLiteral("%1: %2: %3")
                            .arg(where, error ? QStringLiteral("error") : QStringLiteral("warning"),
                                 d.message);
        ++counts[fileRank(d.file)][error ? 0 : 1];
        ++(error ? report.errors : report.warnings);
    }
    // One summary per file read, the screen definition last.
    for (int i = 0; i < int(std::size(kFiles)); ++i) {
        const QString file = QString::fromLatin1(kFiles[i]);
        const bool read = QFileInfo(QDir(dirName).filePath(file)).exists();
        if (!read && file != QLatin1String("guidef.xml"))
            continue;
        report.lines << QStringLiteral("%1%2: %3, %4")
                            .arg(prefix, file, plural(counts[i][0], "error"),
                                 plural(counts[i][1], "warning"));
    }
    const bool failed = report.errors > 0 || (options.strict && report.warnings > 0);
    report.exitStatus = failed ? CheckFoundErrors : CheckClean;
    return report;
}

bool IsCheckCommand(int argc, char* argv[]) {
    return argc > 1 && std::strcmp(argv[1], "--check") == 0;
}

namespace {

const char kCheckUsage[] =
    "Usage: overlay --check [DIR] [--strict] [--screen WxH]\n"
    "\n"
    "Checks settings.xml, guidef.xml and the pictures of DIR (default: the\n"
    "current directory) and reports every problem, one line each. Exit status:\n"
    "0 no errors, 1 errors (with --strict also warnings), 2 DIR cannot be read.\n"
    "\n"
    "  --strict        count warnings as errors\n"
    "  --screen WxH    the screen that objects must lie on (default: the primary\n"
    "                  screen if there is one, else 1920x1080)\n";

int usageError(const QString& problem) {
    std::fprintf(stderr, "overlay: %s\n%s", qPrintable(problem), kCheckUsage);
    return CheckUnreadableDirectory;
}

std::optional<QSize> parseScreen(const QString& text) {
    const QStringList parts = text.split(u'x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts.at(0).toInt(&okW);
    const int h = parts.at(1).toInt(&okH);
    if (!okW || !okH || w < 1 || h < 1 || w > 32767 || h > 32767)
        return std::nullopt;
    return QSize(w, h);
}

// The platforms to try in turn: the desktop's, for the size of its screen,
// and Qt's offscreen platform when there is no display or it cannot be reached.
void choosePlatform() {
    QStringList platforms;
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!chosen.isEmpty())
        platforms << chosen;
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms << QStringLiteral("xcb");
    platforms << QStringLiteral("offscreen");
    qputenv("QT_QPA_PLATFORM", platforms.join(u';').toLocal8Bit());
}

// The report is the checker's output. What Qt says about the machine (a
// display it cannot reach, no runtime directory) is no finding about the
// definitions, and a script reading standard error should not see it.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "overlay: %s\n", qPrintable(message));
}

}  // namespace

int RunCheckCommand(int argc, char* argv[]) {
    CheckOptions options;
    bool haveDir = false;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--help")) {
            std::fputs(kCheckUsage, stdout);
            return CheckClean;
        } else if (arg == QLatin1String("--strict")) {
            options.strict = true;
        } else if (arg == QLatin1String("--screen") || arg.startsWith(QLatin1String("--screen="))) {
            QString value = arg.mid(9);
            if (arg == QLatin1String("--screen")) {
                if (++i >= argc)
                    return usageError(QStringLiteral("--screen needs a size, e.g. 1920x1080"));
                value = QString::fromLocal8Bit(argv[i]);
            }
            options.screen = parseScreen(value);
            if (!options.screen)
                return usageError(
                    QStringLiteral("--screen: \"%1\" is no size such as 1920x1080").arg(value));
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else if (!haveDir) {
            options.directory = arg;
            haveDir = true;
        } else {
            return usageError(QStringLiteral("one directory only: %1").arg(arg));
        }
    }

    choosePlatform();
    qInstallMessageHandler(quietQt);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const CheckReport report = CheckDefinitions(options);
    if (!report.failure.isEmpty())
        std::fprintf(stderr, "overlay: %s\n", qPrintable(report.failure));
    for (const QString& line : report.lines)
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    return report.exitStatus;
}
