#include "Checker.h"

#include "ActionWords.h"
#include "Actions.h"
#include "CCondition.h"
#include "CHotkey.h"
#include "CObject.h"
#include "CheckHost.h"
#include "Control.h"
#include "Diagnostics.h"
#include "Errors.h"
#include "LoadObserver.h"
#include "Loader.h"
#include "MBase.h"
#include "Registries.h"
#include "Schedule.h"
#include "Settings.h"
#include "Values.h"
#include "XmlNode.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRectF>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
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

struct Place {
    QString file;
    int line = 0;
    int column = 0;
};

Place placeOf(const XmlNode& e) {
    return Place{e.FileName(), e.Line(), e.Column()};
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + Excerpt(text) + QLatin1Char('"');
}

// The key names that CHotkey::SetKey knows, found by asking it: the checker
// keeps no table of its own.
QStringList knownKeyNames() {
    QStringList probes;
    for (int i = 1; i <= 24; ++i)
        probes << QStringLiteral("F%1").arg(i);
    probes << QStringLiteral("DEL") << QStringLiteral("INS") << QStringLiteral("+")
           << QStringLiteral("-");
    for (const char* name :
         {"ESC",  "ESCAPE",    "ENTER",  "RETURN",   "TAB",   "SPACE", "HOME", "END",
          "PGUP", "PGDN",      "PAGEUP", "PAGEDOWN", "UP",    "DOWN",  "LEFT", "RIGHT",
          "BACK", "BACKSPACE", "DELETE", "INSERT",   "PAUSE", "PRINT"})
        probes << QString::fromLatin1(name);
    QStringList known;
    for (const QString& name : std::as_const(probes)) {
        CHotkey hotkey;
        hotkey.SetKey(name);
        if (hotkey.Key != 0)
            known << name;
    }
    return known;
}

// "F1 to F12, DEL, INS, + and -"
QString keyList(const QStringList& names) {
    QStringList parts;
    int first = 0;
    int last = 0;
    auto flush = [&] {
        if (first)
            parts << (first == last ? QStringLiteral("F%1").arg(first)
                                    : QStringLiteral("F%1 to F%2").arg(first).arg(last));
        first = last = 0;
    };
    for (const QString& name : names) {
        bool ok = false;
        const int n = name.startsWith(u'F') ? name.mid(1).toInt(&ok) : 0;
        if (ok && n > 0 && (first == 0 || n == last + 1)) {
            if (!first)
                first = n;
            last = n;
            continue;
        }
        flush();
        parts << name;
    }
    flush();
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           parts.last();
}

// Judges what the loader built, element by element and, once everything is
// read, the names that refer to each other (conditions, actions, keys).
class Judge : public LoadObserver {
public:
    Judge(DiagnosticSink* sink, QSize screen) : m_sink(sink), m_screen(screen) {}

    void windowSection(const XmlNode& section) override {
        const Place place = placeOf(section);
        m_windows.push_back(place);
        for (const char* attribute : {"defaultcondition", "playcondition"}) {
            const QString name = section.GetAttribute(QString::fromLatin1(attribute));
            if (!name.isEmpty())
                m_references.push_back(
                    Reference{place, name, QString::fromLatin1(attribute), Reference::Window});
        }
        if (!section.GetAttribute(QStringLiteral("defaultcondition")).isEmpty())
            m_lastDefault = place;
    }

    void objectBuilt(const XmlNode& element, const QString& kind, const CObject& object) override {
        const Place place = placeOf(element);
        if (!object.Condition.isEmpty())
            m_references.push_back(Reference{place, object.Condition, kind, Reference::Element});
        static const QStringList fixedKinds = {"clock", "browser", "textbox", "playlist", "wmp"};
        if (fixedKinds.contains(kind)) {
            const auto first = m_fixed.constFind(kind);
            if (first == m_fixed.constEnd()) {
                m_fixed.insert(kind, place);
            } else {
                warn(place, QStringLiteral("a second <elem type=\"%1\"> (the first is on line %2): "
                                           "the window has one %1, and the last of its elements "
                                           "alone decides where and whether it shows")
                                .arg(kind)
                                .arg(first->line));
            }
        }
        judgeGeometry(place, object);
    }

    void conditionRead(const XmlNode& entry, const CCondition& condition) override {
        const Place place = placeOf(entry);
        const QString& name = condition.Name;
        if (name.isEmpty()) {
            warn(place, QStringLiteral("the condition has no name"));
        } else if (const auto first = m_conditions.constFind(name);
                   first != m_conditions.constEnd()) {
            warn(place, QStringLiteral("a condition %1 is defined on line %2 already: this one is "
                                       "never applied")
                            .arg(quoted(name))
                            .arg(first->line));
        } else {
            m_conditions.insert(name, place);
            if (name != name.toLower()) {
                warn(place, QStringLiteral("condition %1 has capital letters: actions and remote "
                                           "commands lower-case the name and cannot reach it")
                                .arg(quoted(name)));
            }
        }
        const QRectF window(condition.X / double(gTwipsX), condition.Y / double(gTwipsY),
                            condition.Width / double(gTwipsX), condition.Height / double(gTwipsY));
        judgeRect(place, QStringLiteral("the window of this condition"), window);
    }

    void buttonRead(const XmlNode& entry, const QString& action, const CHotkey* hotkey) override {
        const Place place = placeOf(entry);
        m_actions.push_back(Action{place, action});
        if (!hotkey)
            return;
        const QString key = entry.GetAttribute(QStringLiteral("key"));
        if (hotkey->Key == 0) {
            warn(place, QStringLiteral("unknown key %1: it never fires (keys: %2; one prefix "
                                       "^ Ctrl, + Shift or %3 Alt)")
                            .arg(quoted(key), keyList(m_keyNames), QStringLiteral("%")));
            return;
        }
        const quint64 code = (quint64(quint32(hotkey->Key)) << 32) | quint32(hotkey->Shift);
        if (const auto first = m_keys.constFind(code); first != m_keys.constEnd()) {
            warn(place, QStringLiteral("key %1 is bound on line %2 already (to %3): this one never "
                                       "fires")
                            .arg(quoted(key))
                            .arg(first->place.line)
                            .arg(quoted(first->action)));
        } else {
            m_keys.insert(code, Action{place, action});
        }
    }

    void scheduleEntryRead(const XmlNode& element, const ScheduleEntry& entry) override {
        const Place place = placeOf(element);
        m_actions.push_back(Action{place, entry.action});
        // From now, as the checking machine sees it.
        m_schedule.add(entry);
        if (!m_schedule.nextOf(int(m_schedule.entries().size()) - 1,
                               QDateTime::currentMSecsSinceEpoch())) {
            warn(place, entry.until.isValid() && entry.until <= QDate::currentDate()
                            ? QStringLiteral("\"until\" %1 has passed: the entry never fires again")
                                  .arg(entry.until.toString(Qt::ISODate))
                            : QStringLiteral("the entry's days never fall between its \"from\" "
                                             "and \"until\": it never fires"));
        }
    }

    // What can only be judged once everything is read.
    void finish() {
        if (m_windows.empty()) {
            m_sink->report(Diagnostic{QStringLiteral("guidef.xml"), 0, 0, Diagnostic::Warning,
                                      QStringLiteral("no <window> section: the screen is empty")});
        } else if (gDefaultCondition.isEmpty() && !gObjects.empty()) {
            // Each window section sets the default condition: the last one has none.
            warn(m_windows.back(),
                 QStringLiteral("no \"defaultcondition\"%1: nothing is placed on the screen "
                                "until a condition is applied")
                     .arg(!m_lastDefault
                              ? QString()
                              : QStringLiteral(" in the last window section, which clears the "
                                               "one of line %1")
                                    .arg(m_lastDefault->line)));
        }
        QStringList names;
        QStringList reachable;  // "condition:" and a name an action can reach
        for (const auto& c : gConditions) {
            names << c->Name;
            if (c->Name == c->Name.toLower())
                reachable << kConditionAction + c->Name;
        }
        for (const Action& a : m_actions)
            judgeAction(a, names, reachable);
        for (const Reference& r : m_references)
            judgeReference(r, names);
    }

private:
    struct Reference {
        Place place;
        QString name;
        QString what;  // the attribute or the element's kind
        enum { Window, Element } kind;
    };
    struct Action {
        Place place;
        QString action;
    };

    void warn(const Place& place, const QString& message) {
        m_sink->report(
            Diagnostic{place.file, place.line, place.column, Diagnostic::Warning, message});
    }

    void judgeGeometry(const Place& place, const CObject& object) {
        if (!object.h)
            return;
        const double x = object.X / double(gTwipsX);
        const double y = object.Y / double(gTwipsY);
        if (object.IsLine) {
            const auto* line = qobject_cast<const LineControl*>(object.h);
            // A line without an end point has been reported already.
            if (!line || (line->X2 == 0 && line->Y2 == 0))
                return;
            const double x2 = line->X2 / double(gTwipsX);
            const double y2 = line->Y2 / double(gTwipsY);
            const QRectF box(QPointF(std::min(x, x2), std::min(y, y2)),
                             QPointF(std::max(x, x2) + 1, std::max(y, y2) + 1));
            judgeRect(place, QStringLiteral("the line"), box);
            return;
        }
        const QRectF rect(x, y, object.h->Width() / double(gTwipsX),
                          object.h->Height() / double(gTwipsY));
        judgeRect(place, QStringLiteral("the element"), rect);
    }

    void judgeRect(const Place& place, const QString& what, const QRectF& r) {
        auto px = [](double v) { return QString::number(qRound64(v)); };
        if (r.width() < 1 || r.height() < 1) {
            warn(place, QStringLiteral("%1 is %2 x %3 pixels: nothing of it can be seen")
                            .arg(what, px(r.width()), px(r.height())));
        } else if (!r.intersects(QRectF(QPointF(0, 0), QSizeF(m_screen)))) {
            warn(place, QStringLiteral("%1 lies wholly outside the %2x%3 screen (at %4,%5, "
                                       "%6 x %7 pixels)")
                            .arg(what)
                            .arg(m_screen.width())
                            .arg(m_screen.height())
                            .arg(px(r.x()), px(r.y()), px(r.width()), px(r.height())));
        }
    }

    void judgeAction(const Action& a, const QStringList& names, const QStringList& reachable) {
        const QString& action = a.action;
        if (action.isEmpty()) {
            warn(a.place, QStringLiteral("the button has no \"action\": it does nothing"));
            return;
        }
        if (!action.startsWith(kConditionAction)) {
            if (FindAction(action))
                return;
            QStringList candidates = ActionWords() + reachable;
            const qsizetype colon = action.indexOf(u':');
            if (colon >= 0)
                candidates << kConditionAction + action.mid(colon + 1);
            warn(a.place, QStringLiteral("unknown action %1%2")
                              .arg(quoted(action), DidYouMean(action, candidates)));
            return;
        }
        const QString name = action.mid(kConditionAction.size());
        if (FindCondition(name))
            return;
        for (const QString& defined : names) {
            if (defined.compare(name, Qt::CaseInsensitive) == 0) {
                warn(a.place, QStringLiteral("action %1 reaches no condition: %2 has capital "
                                             "letters, and actions lower-case the name")
                                  .arg(quoted(action), quoted(defined)));
                return;
            }
        }
        warn(a.place, QStringLiteral("action %1: no condition is named %2%3")
                          .arg(quoted(action), quoted(name), DidYouMean(action, reachable)));
    }

    void judgeReference(const Reference& r, const QStringList& names) {
        if (FindCondition(r.name))
            return;
        const QString suggestion = DidYouMean(r.name, names);
        if (r.kind == Reference::Window) {
            warn(r.place, QStringLiteral("%1 %2 names no condition%3")
                              .arg(r.what, quoted(r.name), suggestion));
        } else {
            warn(r.place, QStringLiteral("condition %1 is not defined: the element is never "
                                         "shown%2")
                              .arg(quoted(r.name), suggestion));
        }
    }

    DiagnosticSink* m_sink;
    QSize m_screen;
    const QStringList m_keyNames = knownKeyNames();
    std::vector<Place> m_windows;
    std::optional<Place> m_lastDefault;  // the last window section that set one
    std::vector<Reference> m_references;
    std::vector<Action> m_actions;
    QHash<QString, Place> m_fixed;
    QHash<QString, Place> m_conditions;
    QHash<quint64, Action> m_keys;
    Schedule m_schedule;  // the entries read, in this machine's time zone
};

// Puts back what the check changed of the process.
class ProcessState {
public:
    ProcessState() : m_cwd(QDir::currentPath()) {}
    ~ProcessState() {
        SetDiagnostics(nullptr);
        gLoadObserver = nullptr;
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
        Judge judge(&collector, metrics.screen.size());
        gLoadObserver = &judge;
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
                judge.finish();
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            return true;
    }
    return false;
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
    if (!okW || !okH || w < 1 || h < 1 || w > kMaxWindowPixels || h > kMaxWindowPixels)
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
    bool checkSeen = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--check") && !checkSeen) {
            checkSeen = true;
        } else if (arg == QLatin1String("--help")) {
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
