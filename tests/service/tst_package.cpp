// The Debian package that CPack makes, and the install rules behind it: what
// the package holds, dependencies computed from the program, and the program
// unpacked anywhere runs and finds its own demo with "/TESTING".

#include <signal.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result run(const QString& program, const QStringList& arguments, int ms = 240000) {
    QProcess p;
    p.start(program, arguments);
    Result r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// What is installed, relative to the prefix.
const QStringList kInstalled = {
    "bin/overlay",
    "lib/systemd/user/overlay.service",
    "share/applications/overlay.desktop",
    "share/man/man1/overlay.1.gz",
    "share/overlay/examples/guidef.xml",
    "share/overlay/examples/settings.xml",
    "share/overlay/examples/page/index.html",
    "share/overlay/examples/images/logo.png",
    "share/overlay/examples/media/chime.wav",
};

}  // namespace

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void contents();
    void dependenciesAreComputed();
    void unpackedProgramRuns();
    void unpackedTestingFindsItsDemo();
    void cmakeInstall();

private:
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;  // the package unpacked
};

void TestPackage::initTestCase() {
    QVERIFY(m_dir.isValid());
    const Result cpack =
        run(QStringLiteral(OVERLAY_CPACK),
            {"--config", OVERLAY_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", m_dir.path()});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(m_dir.path()).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = m_dir.filePath(debs.first());
    m_root = m_dir.filePath("root");
    const Result unpacked = run("dpkg", {"-x", m_deb, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
}

void TestPackage::contents() {
    const Result listing = run("dpkg-deb", {"--contents", m_deb});
    QCOMPARE(listing.exitCode, 0);
    for (const QString& file : kInstalled) {
        const QRegularExpression line(
            "^(\\S+)\\s.*\\s\\./usr/" + QRegularExpression::escape(file) + "$",
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(listing.out);
        QVERIFY2(m.hasMatch(), qPrintable(file + " is missing:\n" + listing.out));
        if (file.startsWith("bin/"))
            QVERIFY2(m.captured(1) == "-rwxr-xr-x", qPrintable(m.captured(0)));
    }
}

void TestPackage::dependenciesAreComputed() {
    const Result depends = run("dpkg-deb", {"--field", m_deb, "Depends"});
    QCOMPARE(depends.exitCode, 0);
    // Versions appear only where dpkg-shlibdeps has put them.
    for (const char* package :
         {"libc6 (>=", "libqt6webenginecore6 (>=", "libqt6widgets6 (>=", "libsystemd0", "libxcb1"})
        QVERIFY2(depends.out.contains(QLatin1String(package)), qPrintable(depends.out));
}

void TestPackage::unpackedProgramRuns() {
    const Result version = run(m_root + "/usr/bin/overlay", {"--version"}, 30000);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("overlay " OVERLAY_VERSION "\n"));
}

void TestPackage::unpackedTestingFindsItsDemo() {
    QTemporaryDir cwd;
    QProcess p;
    p.setWorkingDirectory(cwd.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(m_root + "/usr/bin/overlay", {"/TESTING"});
    QVERIFY(p.waitForStarted());
    const QString demo = QDir(m_root + "/usr/share/overlay/examples").canonicalPath();
    const QString link = QStringLiteral("/proc/%1/cwd").arg(p.processId());
    const bool moved = QTest::qWaitFor(
        [&] {
            return p.state() == QProcess::NotRunning || QFileInfo(link).canonicalFilePath() == demo;
        },
        60000);
    const bool running = p.state() == QProcess::Running;
    // Ended at once: only where it went counts, and the demo's bot must not
    // get as far as connecting.
    p.kill();
    p.waitForFinished();
    QVERIFY2(moved && running, p.readAllStandardError().constData());
}

void TestPackage::cmakeInstall() {
    QTemporaryDir prefix;
    const Result install = run(QStringLiteral(OVERLAY_CMAKE),
                               {"--install", OVERLAY_BUILD_DIR, "--prefix", prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    for (const QString& file : kInstalled)
        QVERIFY2(QFileInfo(prefix.filePath(file)).isFile(), qPrintable(file));
    QVERIFY(QFileInfo(prefix.filePath("bin/overlay")).isExecutable());
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
