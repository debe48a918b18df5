// The checker on small definitions: what it reports, where, and its exit
// status. It loads them through the start-up code, on Qt's offscreen platform.

#include "Checker.h"
#include "Diagnostics.h"
#include "MBase.h"
#include "Registries.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTest>

namespace {

// A screen definition with one condition, "a", applied at start: the window
// section's content starts on line 3 and, when that is one line, the
// conditions' on line 6.
QByteArray gui(const QByteArray& window,
               const QByteArray& conditions = "<entry name='a' x='0' y='0' w='800' h='600'/>") {
    return "<gui>\n<window defaultcondition='a'>\n" + window + "\n</window>\n<conditions>\n" +
           conditions + "\n</conditions>\n</gui>\n";
}

// The problem lines of a report (without the summaries).
QStringList problems(const CheckReport& report) {
    QStringList lines;
    for (const QString& line : report.lines) {
        if (line.contains(": error: ") || line.contains(": warning: "))
            lines << line;
    }
    return lines;
}

CheckReport check(const CheckOptions& options = CheckOptions()) {
    CheckOptions o = options;
    if (!o.screen)
        o.screen = QSize(1024, 768);
    return CheckDefinitions(o);
}

}  // namespace

class TestCheck : public QObject {
    Q_OBJECT
private slots:
    void errors_data();
    void errors();
    void everyErrorInFileOrder();
    void exitStatus_data();
    void exitStatus();
    void directoryInPaths();
    void leavesNoState();
};

void TestCheck::errors_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("place");  // file:line:column: severity:
    QTest::addColumn<QString>("words");

    QTest::newRow("guidef.xml missing") << QByteArray() << QByteArray() << "guidef.xml: error: "
                                        << "the screen definition is missing";
    QTest::newRow("guidef.xml not well-formed")
        << QByteArray("<gui>\n<window>\n  <elem type='frame'\n</gui>") << QByteArray()
        << "guidef.xml:4:1: error: "
        << "not well-formed XML";
    QTest::newRow("guidef.xml ends early")
        << QByteArray("<gui>\n<window>\n") << QByteArray() << "guidef.xml:3:1: error: "
        << "Premature end of document";
    QTest::newRow("nested too deep") << QByteArray("<gui>\n") + QByteArray("<a>").repeated(100) +
                                            QByteArray("</a>").repeated(100) + "</gui>"
                                     << QByteArray() << "guidef.xml:2:298: error: "
                                     << "nested more than 100 levels deep";
    QTest::newRow("settings.xml not well-formed")
        << gui("") << QByteArray("<settings>\n  <entry name='url'>\n</settings>\n")
        << "settings.xml:3:"
        << "not well-formed XML";
    QTest::newRow("picture missing")
        << gui("  <elem type='image' src='none.png'/>") << QByteArray() << "guidef.xml:3:3: error: "
        << "the picture file images/none.png does not exist";
    QTest::newRow("not a picture")
        << gui("<elem type='image' src='text.png'/>") << QByteArray() << "guidef.xml:3:1: error: "
        << "images/text.png is not a picture";
    QTest::newRow("condition without x") << gui("", "<entry name='a' y='1' w='9' h='9'/>")
                                         << QByteArray() << "guidef.xml:6:1: error: "
                                         << "the condition has no \"x\"";
    QTest::newRow("condition y not a number")
        << gui("", "<entry name='a' x='1' y='top' w='9' h='9'/>") << QByteArray()
        << "guidef.xml:6:1: error: "
        << "\"y\" is not a number: \"top\"";
    QTest::newRow("size overflows 32 bits")
        << gui("<elem type='frame' x='1' y='1' w='99999999999' h='5'/>") << QByteArray()
        << "guidef.xml:3:1: error: "
        << "does not fit in 32 bits";
    QTest::newRow("font size out of range")
        << QByteArray("<gui>\n<fontdefs>\n  <entry name='f' size='40000'/>\n</fontdefs>\n</gui>")
        << QByteArray() << "guidef.xml:3:3: error: "
        << "the font size 40000 is out of range";
    QTest::newRow("eleventh toolbar")
        << gui(QByteArray("<toolbar x='0' y='0' w='50'/>\n").repeated(10) +
               "<toolbar x='0' y='0' w='50'/>")
        << QByteArray() << "guidef.xml:13:1: error: "
        << "too many toolbars: a screen has at most ten";
    QTest::newRow("button without picture")
        << gui("<toolbar x='0' y='0' w='50'>\n <button action='play'/>\n</toolbar>") << QByteArray()
        << "guidef.xml:4:2: error: "
        << "the button has no \"image\"";
    QTest::newRow("button picture missing")
        << gui("<toolbar x='0' y='0' w='50'>\n <button action='play' image='nope.png'/></toolbar>")
        << QByteArray() << "guidef.xml:4:2: error: "
        << "the picture file images/nope.png does not exist";
}

void TestCheck::errors() {
    QFETCH(QByteArray, guidef);
    QFETCH(QByteArray, settings);
    QFETCH(QString, place);
    QFETCH(QString, words);
    TempCwd cwd;
    if (!guidef.isEmpty())
        QVERIFY(cwd.write("guidef.xml", guidef));
    if (!settings.isEmpty())
        QVERIFY(cwd.write("settings.xml", settings));
    QVERIFY(cwd.write("images/text.png", "this is text"));
    QVERIFY(cwd.picture("images/p.png", QSize(8, 8), Qt::red));

    const CheckReport report = check();
    const QStringList lines = problems(report);
    QVERIFY2(lines.size() == 1, qPrintable(report.lines.join(u'\n')));
    QVERIFY2(lines.first().startsWith(place), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(words), qPrintable(lines.first()));
    QCOMPARE(report.errors, 1);
    QCOMPARE(report.warnings, 0);
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
}

void TestCheck::everyErrorInFileOrder() {
    // Start-up ends at the first of these; the checker reports them all, in
    // the order of the file, though pictures of buttons are read last.
    TempCwd cwd;
    QVERIFY(cwd.picture("images/p.png", QSize(8, 8), Qt::red));
    QVERIFY(cwd.write("guidef.xml",
                      "<gui>\n"
                      "<window defaultcondition='a'>\n"
                      "  <toolbar x='0' y='0' w='100'>\n"
                      "    <button action='play' image='gone.png'/>\n"
                      "  </toolbar>\n"
                      "  <elem type='image' src='missing.png' x='0' y='0'/>\n"
                      "  <elem type='frame' x='1' y='1' w='10' h='10'/>\n"
                      "  <elem type='image' src='p.png' x='0' y='0' w='99999999999'/>\n"
                      "</window>\n"
                      "<conditions>\n"
                      "  <entry name='a' x='0' y='0' w='800' h='600'/>\n"
                      "  <entry name='b' x='left' y='0' w='800' h='600'/>\n"
                      "</conditions>\n"
                      "</gui>\n"));
    QVERIFY(cwd.write("settings.xml", "<settings>\n<entry name='url' value='x'>\n</settings>"));
    const CheckReport report = check();
    const QStringList lines = problems(report);
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines.at(0).startsWith("settings.xml:3:"), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith("guidef.xml:4:5: error: the picture file images/gone.png"),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith("guidef.xml:6:3: error: the picture file images/missing.png"),
             qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).startsWith("guidef.xml:8:3: error: "), qPrintable(lines.at(3)));
    QVERIFY2(lines.at(4).startsWith("guidef.xml:12:3: error: \"x\" is not a number"),
             qPrintable(lines.at(4)));
    QCOMPARE(report.lines.mid(5), QStringList({"settings.xml: 1 error, 0 warnings",
                                               "guidef.xml: 4 errors, 0 warnings"}));
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
}

void TestCheck::exitStatus_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("summary");
    const QByteArray clean = gui("<elem type='frame' x='1' y='1' w='10' h='10'/>");
    const QByteArray warning = gui("<elem type='frame' x='1' y='1' w='10' h='10'/><junk/>");
    const QByteArray error = gui("<elem type='image' src='none.png'/>");
    QTest::newRow("clean") << clean << false << 0 << "guidef.xml: 0 errors, 0 warnings";
    QTest::newRow("clean, strict") << clean << true << 0 << "guidef.xml: 0 errors, 0 warnings";
    QTest::newRow("a warning") << warning << false << 0 << "guidef.xml: 0 errors, 1 warning";
    QTest::newRow("a warning, strict") << warning << true << 1 << "guidef.xml: 0 errors, 1 warning";
    QTest::newRow("an error") << error << false << 1 << "guidef.xml: 1 error, 0 warnings";
}

void TestCheck::exitStatus() {
    QFETCH(QByteArray, guidef);
    QFETCH(bool, strict);
    QFETCH(int, status);
    QFETCH(QString, summary);
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", guidef));
    CheckOptions options;
    options.strict = strict;
    const CheckReport report = check(options);
    QCOMPARE(report.exitStatus, status);
    QCOMPARE(report.lines.last(), summary);
}

void TestCheck::directoryInPaths() {
    // Paths are written as the directory was named; a directory that cannot
    // be read ends the check with status 2 and says why.
    TempCwd cwd;
    QVERIFY(cwd.write("screen/guidef.xml", gui("<elem type='image' src='none.png'/>")));
    CheckOptions options;
    options.directory = QStringLiteral("screen/");
    CheckReport report = check(options);
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
    QVERIFY2(report.lines.first().startsWith("screen/guidef.xml:3:1: error: "),
             qPrintable(report.lines.first()));
    QCOMPARE(report.lines.last(), QString("screen/guidef.xml: 1 error, 0 warnings"));

    options.directory = QStringLiteral("nowhere");
    report = check(options);
    QCOMPARE(report.exitStatus, int(CheckUnreadableDirectory));
    QVERIFY(report.lines.isEmpty());
    QCOMPARE(report.failure, QString("nowhere: no such directory"));

    options.directory = QStringLiteral("screen/guidef.xml");
    report = check(options);
    QCOMPARE(report.exitStatus, int(CheckUnreadableDirectory));
    QCOMPARE(report.failure, QString("screen/guidef.xml: not a directory"));
}

void TestCheck::leavesNoState() {
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", gui("<elem type='frame' x='1' y='1' w='10' h='10'/>")));
    QVERIFY(cwd.write("settings.xml", "<s><entry name='ircport' value='7000'/></s>"));
    const QString before = QDir::currentPath();
    const CheckReport report = check();
    QCOMPARE(report.exitStatus, 0);
    QCOMPARE(QDir::currentPath(), before);
    QVERIFY(gSettings.isEmpty());
    QVERIFY(gObjects.empty());
    QVERIFY(gConditions.empty());
    QVERIFY(!Checking());
}

QTEST_MAIN(TestCheck)
#include "tst_check.moc"
