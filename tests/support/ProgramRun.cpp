#include "ProgramRun.h"

#include <signal.h>
#include <xcb/xcb.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cstdlib>
#include <cstring>

QString OverlayExecutable() {
    return QStringLiteral(OVERLAY_EXECUTABLE);
}

ProgramRun::ProgramRun() : m_dir(std::in_place) {
    init(m_dir->path());
}

ProgramRun::ProgramRun(const QString& workingDirectory) {
    init(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
}

void ProgramRun::init(const QString& directory) {
    m_path = directory;
    m_process.setWorkingDirectory(m_path);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { collect(); });
    QObject::connect(&m_process, &QProcess::finished, [this] { m_ended = m_clock.elapsed(); });
}

ProgramRun::~ProgramRun() {
    stop();
}

QString ProgramRun::path() const {
    return m_path;
}

QString ProgramRun::filePath(const QString& name) const {
    return QDir(m_path).filePath(name);
}

bool ProgramRun::write(const QString& name, const QByteArray& content) const {
    QFile f(filePath(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

void ProgramRun::mergeChannels() {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

bool ProgramRun::start(const QHash<QString, QString>& variables, const QString& program,
                       const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
        env.remove(QString::fromLatin1(name));
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    m_process.setProcessEnvironment(env);
    m_ended = -1;
    m_clock.start();
    m_process.start(program, arguments);
    return m_process.waitForStarted(10000);
}

// (Never to process id 0, which is the test's own process group.)
bool ProgramRun::signal(int signalNumber) const {
    return pid() > 0 && ::kill(pid_t(pid()), signalNumber) == 0;
}

bool ProgramRun::waitForExit(int ms) {
    const bool ended =
        QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, ms);
    collect();
    return ended;
}

int ProgramRun::exitCode() const {
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
}

qint64 ProgramRun::elapsed() const {
    return m_ended >= 0 ? m_ended : m_clock.elapsed();
}

bool ProgramRun::waitForError(const QByteArray& text, int ms) {
    return QTest::qWaitFor([&] { return err.contains(text); }, ms);
}

QString ProgramRun::currentDirectory() const {
    if (m_process.state() == QProcess::NotRunning)
        return QString();
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid())).canonicalFilePath();
}

void ProgramRun::terminate(int ms) {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(ms))
        stop();
    collect();
}

void ProgramRun::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
    collect();
}

void ProgramRun::collect() {
    out += m_process.readAllStandardOutput();
    err += m_process.readAllStandardError();
}

ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                         const RunOptions& options) {
    ProgramRun run(options.directory);
    ProgramResult r;
    if (!run.start(options.variables, program, arguments)) {
        r.err = QStringLiteral("%1 does not start").arg(program);
        return r;
    }
    const bool ended = run.waitForExit(options.ms);
    r.ms = run.elapsed();
    if (!ended)
        run.stop();
    else
        r.exitCode = run.exitCode();
    r.out = QString::fromUtf8(run.out);
    r.err = QString::fromUtf8(run.err);
    if (!ended)
        r.err += QStringLiteral("\n(did not end within %1 ms)").arg(options.ms);
    return r;
}

bool ViewableWindowOf(qint64 pid, const QByteArray& title) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    bool found = false;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = p && xcb_get_property_value_length(p) == 4 &&
                              *static_cast<uint32_t*>(xcb_get_property_value(p)) == pid;
            std::free(p);
            if (!ours)
                continue;
            xcb_get_property_reply_t* n = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            found = n && QByteArray(static_cast<const char*>(xcb_get_property_value(n)),
                                    xcb_get_property_value_length(n)) == title;
            std::free(n);
        }
        std::free(tree);
    }
    xcb_disconnect(c);
    return found;
}
