/*
 * Readies the process environment before Qt starts, and checks that a display server can be
 * reached. PreparePlatform switches off the web engine's sandbox when running as root. It also
 * sends a Wayland session through XWayland unless a platform was named, shares OpenGL contexts and
 * silences the web engine's start-up log. DisplayCheck walks the platforms Qt would try: X is
 * tested by connecting, with retries while the server resets, and Wayland by connecting to its
 * socket. The first X connection that works is kept open until Release, and DisplayProblem returns
 * the reasons gathered.
 */
#include "Platform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Where the -platform argument is among the arguments, or -1.
int platformArgument(int argc, char* argv[]) {
    // The loop starts at 1 to skip the program name. The result is the index of the flag itself;
    // its value follows it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return i;
    }
    return -1;
}

}  // namespace

void PreparePlatform(int argc, char* argv[], bool quiet) {
    // A QTWEBENGINE_DISABLE_SANDBOX value that is already set is left as it stands.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!quiet)
            std::fputs("overlay: running as root: the web engine's sandbox is off\n", stderr);
    }

    const bool platformChosen =
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || platformArgument(argc, argv) >= 0;
    const bool wayland =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    // For example, with WAYLAND_DISPLAY set and no -platform argument or QT_QPA_PLATFORM, Qt is
    // told to use xcb.
    if (wayland && !platformChosen)
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt only honours this attribute when it is set before the application object exists, so this
    // function must run first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The web engine describes its set-up at every start; an unattended screen's
    // log needs none of it.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

namespace {

// The platform Qt will take: the -platform argument, else QT_QPA_PLATFORM;
// empty for Qt's default.
QString chosenPlatform(int argc, char* argv[]) {
    const int i = platformArgument(argc, argv);
    // A trailing "-platform" with no value after it falls back to QT_QPA_PLATFORM.
    if (i >= 0 && i + 1 < argc)
        return QString::fromLocal8Bit(argv[i + 1]);
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

// How long an X server may refuse connections while it resets.
constexpr auto kResetWait = std::chrono::seconds(2);

QString xDisplayProblem(xcb_connection_t** held) {
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                   ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")
                   : QStringLiteral(
                         "DISPLAY is not set (in a Wayland session the program "
                         "runs through XWayland)");
    }
    // The connection is retried every 20 ms until 2 s have passed, which is about 100 tries.
    const auto deadline = std::chrono::steady_clock::now() + kResetWait;
    for (;;) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(connection)) {
            *held = connection;
            return {};
        }
        // xcb_connect returns a connection object even when it fails, and that object must still
        // be freed.
        xcb_disconnect(connection);
        if (std::chrono::steady_clock::now() >= deadline)
            return QStringLiteral("the X display \"%1\" (DISPLAY) cannot be reached").arg(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

QString waylandDisplayProblem() {
    // As the Wayland client library finds its server.
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (!name.startsWith(u'/')) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY cannot be found");
        name = QDir(runtime).filePath(name);
    }
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating zero, so a path that would fill sun_path
    // entirely is reported as unreachable.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return QStringLiteral("the Wayland display \"%1\" cannot be reached").arg(name);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A successful connect counts as reachable; the socket is closed at once either way.
    const bool reached =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!reached)
        return QStringLiteral("the Wayland display \"%1\" (WAYLAND_DISPLAY) cannot be reached")
            .arg(name);
    return {};
}

}  // namespace

DisplayCheck::DisplayCheck(int argc, char* argv[]) {
    // Qt tries the platforms of a list in turn; one that works is enough.
    const QString chosen = chosenPlatform(argc, argv);
    QStringList problems;
    // An empty choice is treated as xcb. A list such as "wayland;xcb" is checked in order, and any
    // options after a colon are ignored.
    for (const QString& entry : chosen.isEmpty() ? QStringList{QStringLiteral("xcb")}
                                                 : chosen.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        QString problem;
        if (name == QLatin1String("xcb"))
            problem = xDisplayProblem(&m_connection);
        else if (name.startsWith(QLatin1String("wayland")))
            problem = waylandDisplayProblem();
        else
            return;  // offscreen, minimal, vnc, eglfs, ...: no display server to reach
        if (problem.isEmpty())
            return;
        problems << problem;
    }
    // When every entry fails, the reasons are joined, for example "no display found: A; B".
    if (!problems.isEmpty())
        m_problem = QStringLiteral("no display found: ") + problems.join(QStringLiteral("; "));
}

DisplayCheck::~DisplayCheck() {
    Release();
}

void DisplayCheck::Release() {
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

QString DisplayProblem(int argc, char* argv[]) {
    // The temporary is destroyed at the end of this statement, so any X connection it opened is
    // closed at once.
    return DisplayCheck(argc, argv).Problem();
}
