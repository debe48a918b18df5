// Without a display the program says so and ends with status 1, instead of
// Qt's abort; which platforms need a display server at all.

#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An X display number with no server on this machine.
QString unusedXDisplay() {
    for (int n = 4242; n < 4342; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return QString();
}

using Variables = QHash<QString, QString>;  // an empty value unsets the variable

const QStringList kVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                "XDG_SESSION_TYPE"};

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

private:
    QHash<QString, QByteArray> m_saved;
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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OVERLAY_EXECUTABLE), arguments);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(err));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.split(u'\n').contains(message), qPrintable(err));
}

void TestDisplay::platformsWithoutServer_data() {
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("needsServer");
    QTest::newRow("offscreen") << QByteArray("offscreen") << false;
    QTest::newRow("minimal") << QByteArray("minimal") << false;
    QTest::newRow("list with offscreen") << QByteArray("wayland;offscreen") << false;
    QTest::newRow("xcb") << QByteArray("xcb") << true;
    QTest::newRow("xcb with options") << QByteArray("xcb:nograb") << true;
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
    QCOMPARE(DisplayProblem(1, argv).isEmpty(), !needsServer);
}

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
