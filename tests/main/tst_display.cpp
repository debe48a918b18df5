// Without a display the program says so and ends with status 1, instead of
// Qt's abort; which platforms need a display server at all.

#include "Platform.h"
#include "ProgramRun.h"
#include "ResettingXServer.h"

#include <xcb/xcb.h>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An X display number with no server on this machine.
QString unusedXDisplay() {
    // Tries display numbers 4242 through 4341 and takes the first whose socket file under
    // /tmp/.X11-unix is absent; for example, if X4242 exists and X4243 does not, the result is
    // ":4243".
    for (int n = 4242; n < 4342; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    // An empty string when every one of the hundred numbers has a socket file.
    return QString();
}

using Variables = QHash<QString, QString>;  // an empty value unsets the variable

// The variables the tests change: init saves the ones that are set, and cleanup puts each back or
// unsets it, so one row's environment never reaches the next.
const QStringList kVariables = {"DISPLAY",         "WAYLAND_DISPLAY",  "QT_QPA_PLATFORM",
                                "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "XAUTHORITY"};

// A mark on the X server's root window: a reset of the server clears it.
const char kMark[] = "OVERLAY_TEST_MARK";

// The atom is created if it does not exist yet (only_if_exists is 0); without a reply the result
// is XCB_ATOM_NONE. xcb allocates the reply, and it is freed here.
xcb_atom_t markAtom(xcb_connection_t* c) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(kMark)), kMark), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return atom;
}

// The root window of the first screen listed in the server's setup.
xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A connection to the display of DISPLAY, waiting out a reset of the server.
xcb_connection_t* connectToDisplay() {
    xcb_connection_t* c = nullptr;
    // Retries until a connection succeeds or 10 seconds pass, so a server in the middle of a reset
    // is waited out. A failed connection must still be disconnected to free it before the next
    // try.
    const bool connected = QTest::qWaitFor(
        [&] {
            c = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(c))
                return true;
            xcb_disconnect(c);
            c = nullptr;
            return false;
        },
        10000);
    return connected ? c : nullptr;
}

void setMark(xcb_connection_t* c) {
    const char value[] = "1";
    // Replaces the property with one 8-bit element, the byte "1", as a STRING. The flush sends the
    // request at once because no reply is awaited.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, rootOf(c), markAtom(c), XCB_ATOM_STRING, 8, 1,
                        value);
    xcb_flush(c);
}

// Whether the mark is still there; -1 when the server cannot be reached.
int markPresent() {
    xcb_connection_t* c = connectToDisplay();
    if (!c)
        return -1;
    // Asks for at most one 32-bit unit of the property; the mark counts as present only when
    // exactly the one byte that setMark writes comes back.
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootOf(c), markAtom(c), XCB_ATOM_STRING, 0, 1), nullptr);
    const bool present = p && xcb_get_property_value_length(p) == 1;
    free(p);
    xcb_disconnect(c);
    return present ? 1 : 0;
}

}  // namespace

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noDisplay_data();
    void noDisplay();
    void platformsWithoutServer_data();
    void platformsWithoutServer();
    void checkKeepsTheServerUntilReleased();

private:
    // Value of each listed variable that was set when the test began; a name missing here was
    // unset and is unset again in cleanup.
    QHash<QString, QByteArray> m_saved;
    // Serves as XDG_RUNTIME_DIR, so Wayland socket paths resolve inside a directory that holds no
    // compositor.
    QTemporaryDir m_runtime;
};

void TestDisplay::init() {
    for (const QString& name : kVariables) {
        if (qEnvironmentVariableIsSet(name.toLatin1()))
            m_saved[name] = qgetenv(name.toLatin1());
    }
}

void TestDisplay::cleanup() {
    for (const QString& name : kVariables) {
        if (m_saved.contains(name))
            qputenv(name.toLatin1(), m_saved.value(name));
        else
            qunsetenv(name.toLatin1());
    }
    m_saved.clear();
}

void TestDisplay::noDisplay_data() {
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The empty values unset these three variables for the program's run.
    const Variables none = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    QTest::newRow("nothing set") << none << QStringList()
                                 << "overlay: no display found: neither DISPLAY nor "
                                    "WAYLAND_DISPLAY is set";
    QTest::newRow("X chosen by argument") << none << QStringList{"-platform", "xcb"}
                                          << "overlay: no display found: neither DISPLAY nor "
                                             "WAYLAND_DISPLAY is set";
    const QString x = unusedXDisplay();
    Variables unreachable = none;
    unreachable["DISPLAY"] = x;
    QTest::newRow("X display unreachable")
        << unreachable << QStringList()
        << "overlay: no display found: the X display \"" + x + "\" (DISPLAY) cannot be reached";
    Variables wayland = none;
    wayland["QT_QPA_PLATFORM"] = "wayland";
    wayland["WAYLAND_DISPLAY"] = "no-compositor-here";
    // The expected message gives the socket path the program tried: XDG_RUNTIME_DIR joined with
    // WAYLAND_DISPLAY.
    wayland["XDG_RUNTIME_DIR"] = m_runtime.path();
    QTest::newRow("Wayland chosen, unreachable")
        << wayland << QStringList()
        << "overlay: no display found: the Wayland display \"" + m_runtime.path() +
               "/no-compositor-here\" (WAYLAND_DISPLAY) cannot be reached";
}

void TestDisplay::noDisplay() {
    QFETCH(Variables, variables);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    ProgramRun p;
    QVERIFY(p.start(variables, OverlayExecutable(), arguments));
    QVERIFY(p.waitForExit(60000));
    const QString err = QString::fromUtf8(p.err);
    // An exit code of -2 is read as a crash. The message must then appear as one whole line of
    // stderr, not as part of a longer line.
    QVERIFY2(p.exitCode() != -2, qPrintable(err));  // not crashed
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.split(u'\n').contains(message), qPrintable(err));
}

void TestDisplay::platformsWithoutServer_data() {
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("needsServer");
    QTest::newRow("offscreen") << QByteArray("offscreen") << false;
    QTest::newRow("minimal") << QByteArray("minimal") << false;
    // A platform list that includes offscreen is expected to need no server.
    QTest::newRow("list with offscreen") << QByteArray("wayland;offscreen") << false;
    QTest::newRow("xcb") << QByteArray("xcb") << true;
    QTest::newRow("xcb with options") << QByteArray("xcb:nograb") << true;
    // With QT_QPA_PLATFORM unset, the default platform is expected to need a server.
    QTest::newRow("default") << QByteArray() << true;
}

void TestDisplay::platformsWithoutServer() {
    QFETCH(QByteArray, platform);
    QFETCH(bool, needsServer);
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    if (platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);
    char name[] = "overlay";
    char* argv[] = {name};
    // With neither DISPLAY nor WAYLAND_DISPLAY set, an empty problem text is expected for exactly
    // the platforms that need no server.
    QCOMPARE(DisplayProblem(1, argv).isEmpty(), !needsServer);
}

void TestDisplay::checkKeepsTheServerUntilReleased() {
    // Qt connects right after the check: had the check left an X server
    // without clients, the server would be resetting then, and Qt would abort.
    ResettingXServer x;
    QVERIFY(x.start());
    qputenv("DISPLAY", x.display().toLocal8Bit());
    qunsetenv("XAUTHORITY");
    qunsetenv("QT_QPA_PLATFORM");
    // This first client keeps the server alive while the mark is set and while the check connects.
    xcb_connection_t* first = connectToDisplay();
    QVERIFY(first);
    setMark(first);
    char name[] = "overlay";
    char* argv[] = {name};
    DisplayCheck check(1, argv);
    QCOMPARE(check.Problem(), QString());
    // The check is now the server's only client.
    xcb_disconnect(first);
    // markPresent's own connection comes and goes, but the check's connection keeps the server
    // from resetting, so the mark survives.
    QCOMPARE(markPresent(), 1);
    // After Release no client is left. markPresent then waits out the reset in connectToDisplay
    // and finds the mark gone.
    check.Release();
    // Without clients the server resets (which the mark shows).
    QCOMPARE(markPresent(), 0);
}

// Without a Qt GUI application, Qt itself makes no connection to a display, so only the program's
// check is tested.
QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
