// The overlay executable from outside: its arguments, and how start-up ends
// when a definition file cannot be used.

#include "ProgramRun.h"
#include "TestSupport.h"

#include <QTest>

namespace {

// Starts the overlay executable in the given directory with the offscreen Qt platform, so no
// display is needed, and returns its exit code and both output streams for the caller to inspect.
ProgramResult run(const QString& dir, const QStringList& args) {
    return RunProgram(OverlayExecutable(), args,
                      {.directory = dir, .variables = {{"QT_QPA_PLATFORM", "offscreen"}}});
}

// The last line on standard error that the program itself wrote.
QString programMessage(const QString& err) {
    // Each matching line overwrites the previous one, so the result is the last match, or an empty
    // string if none matches. Lines holding "sandbox" are passed over even when they start with
    // the prefix. Example: "overlay: a\nsome warning\noverlay: b" gives "overlay: b".
    QString last;
    for (const QString& line : err.split(u'\n')) {
        if (line.startsWith("overlay: ") && !line.contains("sandbox"))
            last = line;
    }
    return last;
}

}  // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void helpAndVersion();
    void startupFailures_data();
    void startupFailures();
    void settingsLinkThatLeadsNowhere_data();
    void settingsLinkThatLeadsNowhere();
};

// Both switches must exit with 0. The help text must mention the /TESTING switch, and the version
// line must begin with the program's name and a space.
void TestProgram::helpAndVersion() {
    TempCwd cwd;
    const ProgramResult help = run(cwd.path(), {"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("/TESTING"));
    const ProgramResult version = run(cwd.path(), {"--version"});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith("overlay "));
}

void TestProgram::startupFailures_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("message");
    QTest::newRow("settings.xml not well-formed")
        << QByteArray("<settings>\n<entry name='url'>\n</settings>\n") << QByteArray("<gui/>")
        << "overlay: settings.xml:3:";
    QTest::newRow("guidef.xml missing")
        << QByteArray() << QByteArray() << "overlay: guidef.xml: the screen definition is missing";
    QTest::newRow("guidef.xml not well-formed")
        << QByteArray() << QByteArray("<gui>\n  <window>\n    <elem type='frame'\n</gui>")
        << "overlay: guidef.xml:4:";
    QTest::newRow("picture missing") << QByteArray()
                                     << QByteArray(
                                            "<gui>\n<window>\n  <elem type='image' src='x.png'/>\n"
                                            "</window></gui>")
                                     << "overlay: guidef.xml:3:";
    QTest::newRow("condition without y") << QByteArray()
                                         << QByteArray(
                                                "<gui><conditions>\n<entry name='a' x='1'/>"
                                                "</conditions></gui>")
                                         << "overlay: guidef.xml:2:";
}

// Expects status 1 and looks only at the program's own last message, so other text on standard
// error does not matter. The whole of standard error is printed when the check fails.
void TestProgram::startupFailures() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, guidef);
    QFETCH(QString, message);
    TempCwd cwd;
    if (!settings.isEmpty())
        QVERIFY(cwd.write("settings.xml", settings));
    if (!guidef.isEmpty())
        QVERIFY(cwd.write("guidef.xml", guidef));
    const ProgramResult r = run(cwd.path(), {});
    QCOMPARE(r.exitCode, 1);
    const QString line = programMessage(r.err);
    QVERIFY2(line.startsWith(message), qPrintable(r.err));
}

void TestProgram::settingsLinkThatLeadsNowhere_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("to a missing file") << "gone.xml"
                                       << "overlay: settings.xml: a symbolic link to ";
    QTest::newRow("in a loop") << "settings.xml"
                               << "overlay: settings.xml: a symbolic link in a loop";
}

// "gone.xml" names no file in the fresh directory, so the link dangles. "settings.xml" makes the
// link point at itself, so following it can never end.
void TestProgram::settingsLinkThatLeadsNowhere() {
    // An error naming it, not the defaults in silence.
    QFETCH(QString, target);
    QFETCH(QString, message);
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", "<gui/>"));
    QVERIFY(QFile::link(target, cwd.filePath("settings.xml")));
    const ProgramResult r = run(cwd.path(), {});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(programMessage(r.err).startsWith(message), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
