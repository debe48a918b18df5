// overlay --check from outside: exit statuses and output, on a machine
// without any display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM).

#include "ProgramRun.h"
#include "TestSupport.h"

#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Without any display: the variables that would name one are taken out.
Run runProgram(const QString& dir, const QStringList& args) {
    const ProgramResult p = RunProgram(OverlayExecutable(), args,
                                       {.directory = dir,
                                        .variables = {{"DISPLAY", ""},
                                                      {"WAYLAND_DISPLAY", ""},
                                                      {"QT_QPA_PLATFORM", ""},
                                                      {"XDG_SESSION_TYPE", ""}}});
    return {p.exitCode, p.out.split(u'\n', Qt::SkipEmptyParts), p.err};
}

Run run(const QString& dir, const QStringList& args) {
    return runProgram(dir, QStringList{"--check"} + args);
}

}  // namespace

class TestCheckCommand : public QObject {
    Q_OBJECT
private slots:
    void demoIsClean();
    void reportsAndFails();
    void unreadableDirectory();
    void badArguments_data();
    void badArguments();
    void optionsInAnyOrder();
};

void TestCheckCommand::demoIsClean() {
    TempCwd cwd;
    const Run r = run(cwd.path(), {QStringLiteral(OVERLAY_EXAMPLES_DIR), "--strict"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out.join(u'\n') + r.err));
    QCOMPARE(r.out.size(), 2);
    QVERIFY2(r.out.last().endsWith("examples/guidef.xml: 0 errors, 0 warnings"),
             qPrintable(r.out.last()));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

void TestCheckCommand::reportsAndFails() {
    TempCwd cwd;
    QVERIFY(
        cwd.write("guidef.xml",
                  "<gui>\n<window>\n  <elem type='image' src='none.png'/>\n</window>\n</gui>\n"));
    const Run r = run(cwd.path(), {});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out,
             QStringList({"guidef.xml:3:3: error: the picture file images/none.png does not exist",
                          "guidef.xml: 1 error, 0 warnings"}));
}

void TestCheckCommand::unreadableDirectory() {
    TempCwd cwd;
    const Run r = run(cwd.path(), {"missing"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("overlay: missing: no such directory"), qPrintable(r.err));
}

void TestCheckCommand::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no size") << QStringList{"--screen"} << "--screen needs a size";
    QTest::newRow("not a size") << QStringList{"--screen", "big"} << "is no size";
    QTest::newRow("beyond a window") << QStringList{"--screen=40000x10"} << "is no size";
    QTest::newRow("unknown option") << QStringList{"--strikt"} << "unknown option --strikt";
    QTest::newRow("two directories") << QStringList{"a", "b"} << "one directory only";
}

void TestCheckCommand::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TempCwd cwd;
    const Run r = run(cwd.path(), args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains("Usage: overlay --check"));
}

void TestCheckCommand::optionsInAnyOrder() {
    TempCwd cwd;
    QVERIFY(cwd.write("screen/guidef.xml",
                      "<gui>\n<window defaultcondition='a'>\n<junk/>\n</window>\n<conditions>"
                      "<entry name='a' x='0' y='0' w='9' h='9'/></conditions></gui>\n"));
    const Run strict =
        runProgram(cwd.path(), {"--strict", "--screen=800x600", "--check", "screen"});
    QCOMPARE(strict.exitCode, 1);
    QCOMPARE(strict.out,
             QStringList({"screen/guidef.xml:3:1: warning: unknown element <junk> in <window>: it "
                          "is not read",
                          "screen/guidef.xml: 0 errors, 1 warning"}));
    const Run lenient = runProgram(cwd.path(), {"screen", "--check"});
    QCOMPARE(lenient.exitCode, 0);
    QCOMPARE(lenient.out, strict.out);
}

QTEST_GUILESS_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"
