// The Debian package that CPack makes, and the install rules behind it: what
// the package holds, dependencies computed from the program, and the program
// unpacked anywhere runs and finds its own demo with "/TESTING".

#include "ProgramRun.h"

#include <signal.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a program to its end and returns its exit code and output; the default limit of 240000 ms
// (four minutes) is for cpack, and the quicker tools pass shorter limits.
ProgramResult run(const QString& program, const QStringList& arguments, int ms = 240000) {
    RunOptions options;
    options.ms = ms;
    return RunProgram(program, arguments, options);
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

// initTestCase makes the package and unpacks it once; the slots after it read m_deb and m_root,
// except cmakeInstall, which installs into a prefix of its own.
class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void contents();
    void dependenciesAreComputed();
    void unpackedProgramRuns();
    void unpackedTestingFindsItsDemo();
    void cmakeInstall();
    void unitIsValid_data();
    void unitIsValid();

private:
    // Holds the .deb and its unpacked tree, both removed with the test object.
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;  // the package unpacked
};

void TestPackage::initTestCase() {
    QVERIFY(m_dir.isValid());
    const ProgramResult cpack =
        run(QStringLiteral(OVERLAY_CPACK),
            {"--config", OVERLAY_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", m_dir.path()});
    // On failure the message carries both of cpack's output streams.
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(m_dir.path()).entryList({"*.deb"}, QDir::Files);
    // Exactly one .deb must be made, or m_deb could name the wrong one.
    QCOMPARE(debs.size(), 1);
    m_deb = m_dir.filePath(debs.first());
    m_root = m_dir.filePath("root");
    // dpkg -x extracts the files without installing the package, so the tree under m_root mirrors
    // the package's paths, as in m_root + "/usr/bin/overlay".
    const ProgramResult unpacked = run("dpkg", {"-x", m_deb, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
}

void TestPackage::contents() {
    const ProgramResult listing = run("dpkg-deb", {"--contents", m_deb});
    QCOMPARE(listing.exitCode, 0);
    for (const QString& file : kInstalled) {
        // The listing has one entry per line, permissions first and path last, as in "-rwxr-xr-x
        // root/root ... ./usr/bin/overlay"; MultilineOption lets ^ and $ match at each line, group
        // 1 takes the permissions, and escaping keeps the dots of file names literal.
        const QRegularExpression line(
            "^(\\S+)\\s.*\\s\\./usr/" + QRegularExpression::escape(file) + "$",
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(listing.out);
        QVERIFY2(m.hasMatch(), qPrintable(file + " is missing:\n" + listing.out));
        // Only files under bin/ have their mode checked.
        if (file.startsWith("bin/"))
            QVERIFY2(m.captured(1) == "-rwxr-xr-x", qPrintable(m.captured(0)));
    }
}

void TestPackage::dependenciesAreComputed() {
    const ProgramResult depends = run("dpkg-deb", {"--field", m_deb, "Depends"});
    QCOMPARE(depends.exitCode, 0);
    // Versions appear only where dpkg-shlibdeps has put them.
    for (const char* package :
         {"libc6 (>=", "libqt6webenginecore6 (>=", "libqt6widgets6 (>=", "libsystemd0", "libxcb1"})
        QVERIFY2(depends.out.contains(QLatin1String(package)), qPrintable(depends.out));
}

void TestPackage::unpackedProgramRuns() {
    // The whole output is compared, newline included, against the version the build defines.
    const ProgramResult version = run(m_root + "/usr/bin/overlay", {"--version"}, 30000);
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("overlay " OVERLAY_VERSION "\n"));
}

void TestPackage::unpackedTestingFindsItsDemo() {
    ProgramRun p;
    // The offscreen platform lets the program start without a display.
    QVERIFY(p.start({{"QT_QPA_PLATFORM", "offscreen"}}, m_root + "/usr/bin/overlay", {"/TESTING"}));
    const QString demo = QDir(m_root + "/usr/share/overlay/examples").canonicalPath();
    // Waits until the program has either ended or moved into the canonical demo directory,
    // whichever comes first, for at most 60 s.
    const bool moved =
        QTest::qWaitFor([&] { return !p.running() || p.currentDirectory() == demo; }, 60000);
    // Read before stop, so a program that ended on its own fails the check.
    const bool running = p.running();
    // Ended at once: only where it went counts, and the demo's bot must not
    // get as far as connecting.
    p.stop();
    QVERIFY2(moved && running, p.err.constData());
}

void TestPackage::cmakeInstall() {
    // A prefix apart from m_dir, so the install rules are checked without the package.
    QTemporaryDir prefix;
    const ProgramResult install = run(QStringLiteral(OVERLAY_CMAKE),
                                      {"--install", OVERLAY_BUILD_DIR, "--prefix", prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    for (const QString& file : kInstalled)
        QVERIFY2(QFileInfo(prefix.filePath(file)).isFile(), qPrintable(file));
    QVERIFY(QFileInfo(prefix.filePath("bin/overlay")).isExecutable());
}

// systemd's own reading of the unit: every line it would ignore or refuse
// (a misspelt key, a bad value) is a complaint. The broken copy shows that
// complaints are seen. The program is not installed under /usr/bin here, so
// that one complaint is expected.
void TestPackage::unitIsValid_data() {
    // An empty replace means the unit is checked as packaged; otherwise the first text is swapped
    // for the second.
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("with");
    QTest::addColumn<bool>("valid");
    QTest::newRow("packaged") << QString() << QString() << true;
    QTest::newRow("misspelt type") << "Type=notify"
                                   << "Type=notfy" << false;
    QTest::newRow("bad watchdog") << "WatchdogSec=30"
                                  << "WatchdogSec=half a minute" << false;
    QTest::newRow("unknown key") << "RestartSec=2"
                                 << "RestartSecs=2" << false;
}

void TestPackage::unitIsValid() {
    QFETCH(QString, replace);
    QFETCH(QString, with);
    QFETCH(bool, valid);
    QFile packaged(m_root + "/usr/lib/systemd/user/overlay.service");
    QVERIFY(packaged.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(packaged.readAll());
    if (!replace.isEmpty()) {
        // A row whose text is not in the unit fails here, instead of checking the unit unchanged.
        QVERIFY(text.contains(replace));
        text.replace(replace, with);
    }
    // The copy keeps the name overlay.service, the name the one expected complaint begins with.
    QTemporaryDir dir;
    const QString unit = dir.filePath("overlay.service");
    QFile copy(unit);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    copy.close();

    // --man=no leaves out the check of the man pages the unit names.
    const ProgramResult verify = run("systemd-analyze", {"verify", "--man=no", unit}, 60000);
    // Only that systemd-analyze ran is required; its exit status is not used, its output is.
    QVERIFY2(verify.exitCode >= 0, qPrintable(verify.err));
    QStringList complaints;
    // Both streams are read, with empty lines left out.
    for (const QString& line : (verify.out + verify.err).split(u'\n', Qt::SkipEmptyParts)) {
        if (line != "overlay.service: Command overlay is not executable: No such file or directory")
            complaints << line;
    }
    if (valid)
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(u'\n')));
    else
        QVERIFY2(complaints.join(u'\n').contains(unit + ':'), qPrintable(complaints.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
