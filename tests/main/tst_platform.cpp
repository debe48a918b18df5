// What is settled before the application object exists: the platform plugin
// in a Wayland session, and the web engine's sandbox when running as root.

#include "Platform.h"

#include <unistd.h>
#include <QTest>

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void platformChoice_data();
    void platformChoice();
    void sandboxAsRoot();

private:
    QHash<QByteArray, QByteArray> m_saved;
};

static const QList<QByteArray> kVariables = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY",
                                             "XDG_SESSION_TYPE", "QTWEBENGINE_DISABLE_SANDBOX"};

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
    m_saved.clear();
}

void TestPlatform::platformChoice_data() {
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("expected");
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
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
             ::geteuid() == 0 ? QByteArray("1") : QByteArray());
    // A choice of the user's stays.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "0");
    PreparePlatform(1, argv, true);
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("0"));
}

QTEST_APPLESS_MAIN(TestPlatform)
#include "tst_platform.moc"
