// The switch "/TESTING" is looked for in the program's arguments only: a copy
// of the program under a directory named TESTING stays where it was started.

#include "ProgramRun.h"
#include "TestSupport.h"

#include <QTest>

namespace {

// Ends at once: its only toolbar button, "exit", is pressed at start.
const QByteArray kExitAtOnce =
    "<screen>\n<window defaultcondition='all'>\n<toolbar x='0' y='0' w='20'>\n"
    "<togglebutton action='exit' image='p.png' pressed='1'/>\n</toolbar>\n</window>\n"
    "<conditions>\n<entry name='all' x='0' y='0' w='300' h='200'/>\n</conditions>\n"
    "</screen>\n";

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void testingSwitch_data();
    void testingSwitch();
};

void TestCommandLine::testingSwitch_data() {
    QTest::addColumn<QString>("programDir");  // under the temporary directory
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("switches");
    QTest::newRow("program under TESTING") << "TESTING" << QStringList() << false;
    QTest::newRow("program under /x/TESTING/y") << "x/TESTING/y" << QStringList() << false;
    QTest::newRow("argument") << "bin" << QStringList{"/TESTING"} << true;
    QTest::newRow("argument inside a word") << "bin" << QStringList{"x/TESTINGy"} << true;
    QTest::newRow("argument in lower case") << "bin" << QStringList{"/testing"} << false;
}

void TestCommandLine::testingSwitch() {
    QFETCH(QString, programDir);
    QFETCH(QStringList, arguments);
    QFETCH(bool, switches);
    TempCwd programs;
    QVERIFY(QDir().mkpath(programs.filePath(programDir)));
    const QString program = programs.filePath(programDir + "/overlay");
    QVERIFY(QFile::copy(QStringLiteral(OVERLAY_EXECUTABLE), program));
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml",
                      "<settings><entry name='url' value=''/>"
                      "<entry name='refreshtime' value='0'/></settings>"));
    QVERIFY(cwd.write("guidef.xml", kExitAtOnce));
    QVERIFY(cwd.picture("images/p.png", QSize(16, 16), Qt::red));
    const QString started = QDir(cwd.path()).canonicalPath();

    ProgramRun p(cwd.path());
    QVERIFY(p.start({{"QT_QPA_PLATFORM", "offscreen"}}, program, arguments));
    // Until it ends, or it has left the directory it was started in.
    QString now = started;
    const bool settled = QTest::qWaitFor(
        [&] {
            if (!p.running())
                return true;
            const QString dir = p.currentDirectory();
            if (!dir.isEmpty())
                now = dir;
            return now != started;
        },
        60000);
    QVERIFY2(settled, "the program neither ended nor left its directory");
    const bool ended = !p.running();
    if (!ended) {
        // At once: the demo's bot must not get as far as connecting.
        p.stop();
        QVERIFY(!p.running());
    }
    if (switches) {
        QCOMPARE(now, QDir(QStringLiteral(OVERLAY_EXAMPLES_DIR)).canonicalPath());
    } else {
        QCOMPARE(now, started);
        QVERIFY(ended);
        QCOMPARE(p.exitCode(), 0);  // -2 after a crash
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
