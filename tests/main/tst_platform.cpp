// What is settled before the application object exists: the platform plugin
// in a Wayland session, and the web engine's sandbox when running as root.

#include "Platform.h"
#include "WebRendering.h"

#include <unistd.h>
#include <QTest>

// Each test function runs without an application object, calling PreparePlatform and
// IsSoftwareRenderer directly and judging only the environment variables they leave behind.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void platformChoice_data();
    void platformChoice();
    void sandboxAsRoot();
    void softwareRenderers_data();
    void softwareRenderers();

private:
    // Values the variables in kVariables held before the current test, keyed by name; a name is
    // present only if that variable was set, so cleanup can tell restoring from unsetting.
    QHash<QByteArray, QByteArray> m_saved;
};

// Every variable these tests set or read back; init clears all of them so that each data row sees
// only the values it puts itself.
static const QList<QByteArray> kVariables = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY",
                                             "XDG_SESSION_TYPE", "QTWEBENGINE_DISABLE_SANDBOX"};

// Saving before unsetting matters: the other order would lose the outer environment, and cleanup
// would leave it unset for the rest of the run.
void TestPlatform::init() {
    for (const QByteArray& name : kVariables) {
        if (qEnvironmentVariableIsSet(name))
            m_saved[name] = qgetenv(name);
        qunsetenv(name);
    }
}

void TestPlatform::cleanup() {
    for (const QByteArray& name : kVariables) {
        if (m_saved.contains(name))
            qputenv(name, m_saved.value(name));
        else
            qunsetenv(name);
    }
    // Emptied so that a value saved for one test cannot be put back after a later test in which
    // that variable was not set beforehand.
    m_saved.clear();
}

void TestPlatform::platformChoice_data() {
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("expected");
    // An empty expected value means QT_QPA_PLATFORM must stay unset, which qgetenv reports as an
    // empty QByteArray. In a Wayland session "xcb" is chosen, but a choice by variable or by the
    // -platform argument is left alone.
    QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << QByteArray()
                                 << QStringList() << QByteArray();
    QTest::newRow("Wayland display") << QByteArray("wayland-0") << QByteArray() << QByteArray()
                                     << QStringList() << QByteArray("xcb");
    QTest::newRow("Wayland session type") << QByteArray() << QByteArray("wayland") << QByteArray()
                                          << QStringList() << QByteArray("xcb");
    QTest::newRow("user chose by variable")
        << QByteArray("wayland-0") << QByteArray() << QByteArray("wayland") << QStringList()
        << QByteArray("wayland");
    QTest::newRow("user chose by argument")
        << QByteArray("wayland-0") << QByteArray() << QByteArray()
        << QStringList({"-platform", "wayland"}) << QByteArray();
}

void TestPlatform::platformChoice() {
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, chosen);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, expected);
    if (!waylandDisplay.isEmpty())
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
    if (!sessionType.isEmpty())
        qputenv("XDG_SESSION_TYPE", sessionType);
    if (!chosen.isEmpty())
        qputenv("QT_QPA_PLATFORM", chosen);
    // storage owns the bytes that argv points into and must outlive the call; for the last row
    // argv is {"overlay", "-platform", "wayland"}, so argc is 3.
    QList<QByteArray> storage = {"overlay"};
    for (const QString& a : args)
        storage << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    PreparePlatform(int(argv.size()), argv.data(), true);
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), expected);
}

void TestPlatform::sandboxAsRoot() {
    char name[] = "overlay";
    char* argv[] = {name};
    PreparePlatform(1, argv, true);
    // "1" is expected only when the effective user id is 0; otherwise the variable stays unset.
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
             ::geteuid() == 0 ? QByteArray("1") : QByteArray());
    // A choice of the user's stays.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "0");
    PreparePlatform(1, argv, true);
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("0"));
}

void TestPlatform::softwareRenderers_data() {
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    // An empty renderer string, as when no OpenGL context is available, counts as software.
    QTest::newRow("no OpenGL") << "" << true;
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("softpipe") << "softpipe" << true;
    QTest::newRow("classic swrast") << "Mesa X11 swrast" << true;
    QTest::newRow("Windows' software rasteriser in WSL")
        << "D3D12 (Microsoft Basic Render Driver)" << true;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    QTest::newRow("AMD") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)"
                         << false;
    QTest::newRow("Raspberry Pi") << "V3D 4.2" << false;
    QTest::newRow("virtual GPU") << "virgl (Intel(R) HD Graphics 530)" << false;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1050/PCIe/SSE2" << false;
}

void TestPlatform::softwareRenderers() {
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(IsSoftwareRenderer(renderer), software);
}

QTEST_APPLESS_MAIN(TestPlatform)
#include "tst_platform.moc"
