/*
 * Runs the overlay executable as a child process in a temporary directory of its own and lets a
 * test drive it. Files can be written there before start, stderr builds up in err, and the test
 * can send signals, wait for exit or for error text, and read the exit code. The destructor kills
 * a child that is still running. ViewableWindowOf asks the X server directly whether a viewable
 * top-level window carries a given process id and title.
 */
#pragma once

// The overlay program run as a process by the test, in a temporary directory
// of its own, on the test's X server.

#include <signal.h>
#include <xcb/xcb.h>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class ProgramRun {
public:
    ProgramRun() {
        m_process.setWorkingDirectory(m_dir.path());
        // stderr is appended as it arrives, which requires a running event loop. The qWaitFor
        // calls below provide it while they poll.
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { err += m_process.readAllStandardError(); });
    }
    ~ProgramRun() { stop(); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // True only if the file opened and every byte was written.
    bool write(const QString& name, const QByteArray& content) const {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(content) == content.size();
    }

    // Starts the program with these variables added to (or, with an empty
    // value, taken out of) the test's environment.
    bool start(const QHash<QString, QString>& variables = {},
               const QString& program = QStringLiteral(OVERLAY_EXECUTABLE),
               const QStringList& arguments = {}) {
        // The notify and watchdog variables are always dropped, so the child never inherits the
        // ones the test run itself may have. A test adds its own through variables.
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
        m_process.start(program, arguments);
        // False when the child has not started within 10 seconds.
        return m_process.waitForStarted(10000);
    }
    qint64 pid() const { return m_process.processId(); }
    // (Never to process id 0, which is the test's own process group.)
    bool signal(int signalNumber) const {
        return pid() > 0 && ::kill(pid_t(pid()), signalNumber) == 0;
    }
    bool waitForExit(int ms = 30000) {
        // Polling with qWaitFor keeps events flowing, so stderr is still collected while waiting.
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, ms);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // The exit status, or -2 after a crash.
    int exitCode() const {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    bool waitForError(const QByteArray& text, int ms = 30000) {
        return QTest::qWaitFor([&] { return err.contains(text); }, ms);
    }
    // Does nothing once the child has ended. Otherwise it kills the child and waits up to 10
    // seconds for it to finish.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    QByteArray err;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Whether the X server shows a window of the process with this title:
// mapped, viewable, and marked with the process's id.
inline bool ViewableWindowOf(qint64 pid, const QByteArray& title) {
    // Opens a separate connection to the default display, so the query does not depend on Qt's
    // connection.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    // Gives XCB_ATOM_NONE when the server returns no reply.
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    // Only the first screen's root is searched.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    bool found = false;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // Only the root's direct children, the top-level windows, are checked, and the search
        // stops at the first match.
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            // The id must be exactly one 32-bit value, four bytes, equal to the pid.
            const bool ours = p && xcb_get_property_value_length(p) == 4 &&
                              *static_cast<uint32_t*>(xcb_get_property_value(p)) == pid;
            free(p);
            if (!ours)
                continue;
            xcb_get_property_reply_t* n = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            found = n && QByteArray(static_cast<const char*>(xcb_get_property_value(n)),
                                    xcb_get_property_value_length(n)) == title;
            free(n);
        }
        // Each reply is freed on every path, and the connection is closed before returning.
        free(tree);
    }
    xcb_disconnect(c);
    return found;
}
