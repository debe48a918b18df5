// The overlay executable from outside: the action "exit" ends the process at
// once with status 0, and a toolbar the screen cannot have or a button picture
// that cannot be used ends start-up with one message and status 1.

#include "ProgramRun.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Runs the executable with no arguments, inside the test's directory, on the offscreen platform,
// so it needs no display server.
ProgramResult run(const TempCwd& cwd) {
    return RunProgram(OverlayExecutable(), {},
                      {.directory = cwd.path(), .variables = {{"QT_QPA_PLATFORM", "offscreen"}}});
}

// The lines on standard error that the program itself wrote about the screen
// definition.
QStringList programMessages(const QString& err) {
    QStringList lines;
    for (const QString& line : err.split(u'\n')) {
        // Only messages about the screen definition count; anything else on stderr, such as Qt's
        // warnings, is ignored.
        if (line.startsWith("overlay: guidef.xml"))
            lines << line;
    }
    return lines;
}

// No page to load and no reloads: the runs touch nothing outside their
// directory.
const QByteArray kSettings =
    "<settings><entry name=\"url\" value=\"\"/><entry name=\"refreshtime\" value=\"0\"/>"
    "</settings>\n";

// Toolbars 20 pixels wide side by side at x = 20·i, each holding the same entries. For example, a
// count of 11 puts the last one at x="200", the start that startupFaults_data looks for.
QByteArray toolbars(int count, const QByteArray& entries) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "<toolbar x=\"" + QByteArray::number(i * 20) + "\" y=\"0\" w=\"20\">\n" + entries +
                "</toolbar>\n";
    return text;
}

}  // namespace

class TestExit : public QObject {
    Q_OBJECT
private slots:
    void exitAction_data();
    void exitAction();
    void startupFaults_data();
    void startupFaults();
};

void TestExit::exitAction_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::newRow("pressed toggle button")
        << QByteArray("<togglebutton action=\"exit\" image=\"p.png\" pressed=\"1\"/>\n");
    // "EXIT" in capitals, with a key and among other pressed buttons, is still expected to end the
    // run with status 0.
    QTest::newRow("after other start actions") << QByteArray(
        "<groupbutton action=\"alignc\" image=\"p.png\" pressed=\"1\"/>\n"
        "<separator/>\n"
        "<togglebutton action=\"EXIT\" image=\"p.png\" pressed=\"1\" key=\"%F12\"/>\n"
        "<togglebutton action=\"sticky\" image=\"p.png\" pressed=\"1\"/>\n");
}

void TestExit::exitAction() {
    QFETCH(QByteArray, entries);
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml", kSettings));
    QVERIFY(cwd.write("guidef.xml",
                      "<screen>\n<window defaultcondition=\"all\">\n" + toolbars(1, entries) +
                          "</window>\n<conditions>\n"
                          "<entry name=\"all\" x=\"0\" y=\"0\" w=\"300\" h=\"200\"/>\n"
                          "</conditions>\n</screen>\n"));
    // The buttons' image="p.png" is looked up under images/.
    QVERIFY(cwd.picture("images/p.png", QSize(16, 16), Qt::red));

    const ProgramResult r = run(cwd);
    QVERIFY2(r.exitCode == 0,
             qPrintable(QStringLiteral("exit code %1, stderr:\n%2").arg(r.exitCode).arg(r.err)));
    QVERIFY2(programMessages(r.err).isEmpty(), qPrintable(r.err));
    // The time is only logged; no limit is checked.
    qInfo("the process ended after %lld ms", r.ms);
}

void TestExit::startupFaults_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QByteArray>("faultyElement");  // its start, as written in guidef
    QTest::addColumn<QString>("problem");

    const QByteArray good = "<button action=\"a\" image=\"p.png\"/>\n";
    QTest::newRow("eleventh toolbar")
        << "<screen>\n<window>\n" + toolbars(11, good) + "</window>\n</screen>\n"
        << QByteArray("<toolbar x=\"200\"") << "ten";
    QTest::newRow("missing button picture")
        << "<screen>\n<window>\n" +
               toolbars(1, good + "<groupbutton action=\"b\" image=\"gone.png\"/>\n") +
               "</window>\n</screen>\n"
        << QByteArray("<groupbutton action=\"b\"") << "images/gone.png";
    // Two good toolbars come first, so the faulty element sits on a later line and the line number
    // in the message is really checked.
    QTest::newRow("button picture that is no picture")
        << "<screen>\n<window>\n" + toolbars(2, good) +
               toolbars(1, "<togglebutton action=\"c\" image=\"text.png\"/>\n") +
               "</window>\n</screen>\n"
        << QByteArray("<togglebutton action=\"c\"") << "images/text.png";
}

void TestExit::startupFaults() {
    QFETCH(QByteArray, guidef);
    QFETCH(QByteArray, faultyElement);
    QFETCH(QString, problem);
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml", kSettings));
    QVERIFY(cwd.write("guidef.xml", guidef));
    QVERIFY(cwd.picture("images/p.png", QSize(16, 16), Qt::red));
    // A file with a picture's name that holds only text.
    QVERIFY(cwd.write("images/text.png", "not a picture\n"));

    const ProgramResult r = run(cwd);
    QCOMPARE(r.exitCode, 1);
    const QStringList messages = programMessages(r.err);
    // Exactly one message: start-up stops at the first fault.
    QVERIFY2(messages.size() == 1, qPrintable(r.err));
    const int line = guidef.left(guidef.indexOf(faultyElement)).count('\n') + 1;
    const QRegularExpression where(
        QStringLiteral("^overlay: guidef\\.xml:%1:\\d+: element <").arg(line));
    QVERIFY2(where.match(messages.first()).hasMatch(), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(problem), qPrintable(messages.first()));
}

QTEST_GUILESS_MAIN(TestExit)
#include "tst_exit.moc"
