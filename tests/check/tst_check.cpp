// The checker on small definitions: what it reports, where, and its exit
// status. It loads them through the start-up code, on Qt's offscreen platform.

#include "Actions.h"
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

// A screen definition with the condition "a" and a schedule whose entries
// start on line 7.
QByteArray scheduled(const QByteArray& entries) {
    // The window is self-closing and names condition "a", which is defined, so the screen part
    // gives no warning of its own and any problem line comes from the schedule entries.
    return "<gui>\n<window defaultcondition='a'/>\n<conditions>\n"
           "<entry name='a' x='0' y='0' w='800' h='600'/>\n</conditions>\n<schedule>\n" +
           entries + "\n</schedule>\n</gui>\n";
}

// The problem lines of a report (without the summaries).
QStringList problems(const CheckReport& report) {
    QStringList lines;
    for (const QString& line : report.lines) {
        // Summary lines such as "guidef.xml: 1 error, 0 warnings" hold neither marker and are
        // dropped; a problem with no line number, such as "guidef.xml: error: ...", still holds ":
        // error: " and is kept.
        if (line.contains(": error: ") || line.contains(": warning: "))
            lines << line;
    }
    return lines;
}

CheckReport check(const CheckOptions& options = CheckOptions()) {
    CheckOptions o = options;
    // When the caller gives no screen size, 1024 x 768 is used, so the off-screen warnings quote
    // the same size on every machine that runs the tests.
    if (!o.screen)
        o.screen = QSize(1024, 768);
    return CheckDefinitions(o);
}

}  // namespace

// Each pair of slots named foo_data and foo works as one test: QTest runs foo once per row that
// foo_data adds and fetches the columns by name.
class TestCheck : public QObject {
    Q_OBJECT
private slots:
    void errors_data();
    void errors();
    void warnings_data();
    void warnings();
    void goodSettingValues_data();
    void goodSettingValues();
    void settingsLinkThatLeadsNowhere_data();
    void settingsLinkThatLeadsNowhere();
    void scheduleErrors_data();
    void scheduleErrors();
    void scheduleWarnings();
    void everyProblemInFileOrder();
    void everyErrorInFileOrder();
    void exitStatus_data();
    void exitStatus();
    void directoryInPaths();
    void leavesNoState();
    void everyActionOfTheTable();
};

void TestCheck::errors_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("place");  // file:line:column: severity:
    QTest::addColumn<QString>("words");

    // An empty guidef makes errors() write no guidef.xml at all; the error then has no line or
    // column, only the file name.
    QTest::newRow("guidef.xml missing") << QByteArray() << QByteArray() << "guidef.xml: error: "
                                        << "the screen definition is missing";
    QTest::newRow("guidef.xml not well-formed")
        << QByteArray("<gui>\n<window>\n  <elem type='frame'\n</gui>") << QByteArray()
        << "guidef.xml:4:1: error: "
        << "not well-formed XML";
    QTest::newRow("guidef.xml ends early")
        << QByteArray("<gui>\n<window>\n") << QByteArray() << "guidef.xml:3:1: error: "
        << "Premature end of document";
    // Counting <gui>, the 100th <a> is the 101st level; the 99 tags before it take three
    // characters each and fill columns 1 to 297, so the place is column 298, where the tag that
    // goes too deep begins.
    QTest::newRow("nested too deep") << QByteArray("<gui>\n") + QByteArray("<a>").repeated(100) +
                                            QByteArray("</a>").repeated(100) + "</gui>"
                                     << QByteArray() << "guidef.xml:2:298: error: "
                                     << "nested more than 100 levels deep";
    // Only the file and the line are fixed here; the column and the rest of the place are left
    // open.
    QTest::newRow("settings.xml not well-formed")
        << gui("") << QByteArray("<settings>\n  <entry name='url'>\n</settings>\n")
        << "settings.xml:3:"
        << "not well-formed XML";
    // Picture names are looked up under images/, and the two leading blanks put the element at
    // column 3.
    QTest::newRow("picture missing")
        << gui("  <elem type='image' src='none.png'/>") << QByteArray() << "guidef.xml:3:3: error: "
        << "the picture file images/none.png does not exist";
    // images/text.png exists, because errors() writes it with text in it, but it cannot be read as
    // a picture, which is a different error from a missing file.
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
    // 99999999999 is far past 2147483647, the largest 32-bit int, so the size is refused as an
    // error.
    QTest::newRow("size overflows 32 bits")
        << gui("<elem type='frame' x='1' y='1' w='99999999999' h='5'/>") << QByteArray()
        << "guidef.xml:3:1: error: "
        << "does not fit in 32 bits";
    QTest::newRow("font size out of range") << QByteArray(
                                                   "<gui>\n<fontdefs>\n  <entry name='f' "
                                                   "size='40000'/>\n</fontdefs>\n<window/>\n</gui>")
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
    // Button pictures are looked up under images/ like the pictures of elements.
    QTest::newRow("button picture missing")
        << gui("<toolbar x='0' y='0' w='50'>\n <button action='play' image='nope.png'/></toolbar>")
        << QByteArray() << "guidef.xml:4:2: error: "
        << "the picture file images/nope.png does not exist";

    // Setting values that would have the program do something else in
    // matters of secrecy than what was asked for.
    auto settings = [](const QByteArray& entries) {
        return "<settings>\n" + entries + "\n</settings>\n";
    };
    // Unlike the plain switches in warnings_data, where a word only leaves the switch off, a word
    // in ircssl is an error.
    QTest::newRow("ircssl in words") << gui("") << settings("  <entry name='ircssl' value='yes'/>")
                                     << "settings.xml:2:3: error: "
                                     << "ircssl is \"yes\": 1 speaks TLS, 0 plain text";
    // 64 hex digits make a well-formed SHA-256 fingerprint, so the only fault left is that ircssl
    // is not set.
    QTest::newRow("fingerprint without ircssl")
        << gui("")
        << settings("  <entry name='ircfingerprint' value='" + QByteArray(64, 'a') + "'/>")
        << "settings.xml:2:3: error: "
        << "ircfingerprint is set, but ircssl is not 1";
    QTest::newRow("CA file with ircssl 0")
        << gui("")
        << settings("  <entry name='ircssl' value='0'/>\n  <entry name='irccafile' value='p.pem'/>")
        << "settings.xml:3:3: error: "
        << "irccafile is set, but ircssl is not 1";
    // Blanks around the masks are allowed, as goodSettingValues shows with " op!*@* ", but a value
    // of blanks alone is an error.
    QTest::newRow("operators of blanks only")
        << gui("") << settings("  <entry name='ircoperators' value='   '/>")
        << "settings.xml:2:3: error: "
        << "ircoperators holds only blanks";
}

void TestCheck::scheduleErrors_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("words");
    QTest::newRow("no such time") << scheduled("  <entry at='25:00' action='mark'/>")
                                  << "guidef.xml:7:3: error: "
                                  << "\"at\": \"25:00\" is no time";
    // One unknown day in the list is enough for the error; the known day before it does not save
    // the entry.
    QTest::newRow("no such day") << scheduled("<entry at='07:00' days='mon,funday' action='mark'/>")
                                 << "guidef.xml:7:1: error: "
                                 << "unknown day \"funday\"";
    // Both dates exist, so the only fault is their order.
    QTest::newRow("from after until")
        << scheduled("<entry at='07:00' from='2026-12-26' until='2026-12-24' action='mark'/>")
        << "guidef.xml:7:1: error: "
        << "\"from\" 2026-12-26 is after \"until\" 2026-12-24";
    // 2027 is no leap year, so it has no 29 February.
    QTest::newRow("no such date") << scheduled(
                                         "<entry at='07:00' until='2027-02-29' action='mark'/>")
                                  << "guidef.xml:7:1: error: "
                                  << "the date 2027-02-29 does not exist";
    QTest::newRow("no action") << scheduled("<entry at='07:00'/>") << "guidef.xml:7:1: error: "
                               << "the entry has no \"action\"";
    QTest::newRow("no time") << scheduled("<entry action='mark'/>") << "guidef.xml:7:1: error: "
                             << "the entry has no \"at\"";
}

void TestCheck::scheduleErrors() {
    QFETCH(QByteArray, guidef);
    QFETCH(QString, place);
    QFETCH(QString, words);
    TempCwd cwd;
    // A comment after the root element is allowed by XML; with it appended, each row must still
    // give exactly one problem line.
    QVERIFY(cwd.write("guidef.xml", guidef + "<!-- -->"));
    // The entries after a bad one are still judged.
    const CheckReport report = check();
    const QStringList lines = problems(report);
    // Exactly one problem is expected; when there are more, the whole report is printed to show
    // what else was said.
    QVERIFY2(lines.size() == 1, qPrintable(report.lines.join(u'\n')));
    QVERIFY2(lines.first().startsWith(place), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(words), qPrintable(lines.first()));
    // A schedule error alone is enough for CheckFoundErrors.
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
}

void TestCheck::scheduleWarnings() {
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml",
                      scheduled("<entry at='07:00' action='condtion:a'/>\n"
                                "<entry at='07:00' days='mon-fri' action='condition:b'/>\n"
                                "<entry at='07:00' action='url:http://Intranet/Page.html'/>\n"
                                "<entry at='07:00' action='condition:a' until='2020-01-01'/>\n"
                                "<entry at='07:00' action='mark' when='soon'/>\n"
                                "<item at='07:00' action='mark'/>\n"
                                "<entry at='12:00:30' action='CONDITION:A'/>")));
    const CheckReport report = check();
    const QStringList expected = {
        "guidef.xml:7:1: warning: unknown action \"condtion:a\" (did you mean \"condition:a\"?)",
        "guidef.xml:8:1: warning: action \"condition:b\": no condition is named \"b\"",
        "guidef.xml:10:1: warning: \"until\" 2020-01-01 has passed: the entry never fires again",
        "guidef.xml:11:1: warning: ",
        "guidef.xml:12:1: warning: unknown element <item> in <schedule>: only <entry> is read",
    };
    const QStringList lines = problems(report);
    QVERIFY2(lines.size() == expected.size(), qPrintable(report.lines.join(u'\n')));
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));
    QVERIFY2(lines[3].contains("\"when\""), qPrintable(lines[3]));
    // All of these are warnings: an unknown action or a passed date does not make the check fail.
    QCOMPARE(report.errors, 0);
}

void TestCheck::errors() {
    QFETCH(QByteArray, guidef);
    QFETCH(QByteArray, settings);
    QFETCH(QString, place);
    QFETCH(QString, words);
    TempCwd cwd;
    // Rows with an empty guidef or settings leave that file unwritten, which is how the
    // missing-file row and the rows without settings are made.
    if (!guidef.isEmpty())
        QVERIFY(cwd.write("guidef.xml", guidef));
    if (!settings.isEmpty())
        QVERIFY(cwd.write("settings.xml", settings));
    // Every row gets a file that is no picture and a real 8 x 8 picture, so rows can name either
    // without writing files of their own.
    QVERIFY(cwd.write("images/text.png", "this is text"));
    QVERIFY(cwd.picture("images/p.png", QSize(8, 8), Qt::red));

    const CheckReport report = check();
    const QStringList lines = problems(report);
    QVERIFY2(lines.size() == 1, qPrintable(report.lines.join(u'\n')));
    QVERIFY2(lines.first().startsWith(place), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(words), qPrintable(lines.first()));
    // Exactly one error and no warnings: a row's fault must not bring other problems along, and
    // any single error sets CheckFoundErrors.
    QCOMPARE(report.errors, 1);
    QCOMPARE(report.warnings, 0);
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
}

void TestCheck::warnings_data() {
    // What start-up passes over in silence; each row gives rise to one warning.
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("place");  // file:line:column: severity:
    QTest::addColumn<QString>("words");
    // An empty array means that warnings() writes no settings.xml for that row.
    const QByteArray none;
    // The frame is left open so that rows can add attributes or content before closing it.
    const QByteArray frame = "<elem type='frame' x='1' y='1' w='10' h='10'";
    auto bar = [](const QByteArray& entries) {
        return gui("<toolbar x='0' y='0' w='100'>\n" + entries + "\n</toolbar>");
    };
    auto withConditions = [&](const QByteArray& more) {
        return gui(frame + "/>", "<entry name='a' x='0' y='0' w='800' h='600'/>\n" + more);
    };

    // Names the loader does not know.
    QTest::newRow("unknown section")
        << QByteArray("<gui>\n<window/>\n  <windows/>\n</gui>") << none
        << "guidef.xml:3:3: warning: "
        << "unknown section <windows>: it is not read (did you mean \"window\"?)";
    // The closed frame takes 46 characters, so <junk/> right after it begins at column 47.
    QTest::newRow("unknown element in a window")
        << gui(frame + "/><junk/>") << none << "guidef.xml:3:47: warning: "
        << "unknown element <junk> in <window>: it is not read";
    // <Elem> with no type draws the warning about the missing type, not the one about an unknown
    // element.
    QTest::newRow("element without a type")
        << gui(frame + "/><Elem x='1'/>") << none << "guidef.xml:3:47: warning: "
        << "the element has no \"type\": it is not built";
    // Type names are matched with their case; the suggestion is the known type nearest in
    // spelling.
    QTest::newRow("unknown type") << gui("<elem type='Line' x='1' y='1' w='1' h='9'/>") << none
                                  << "guidef.xml:3:1: warning: "
                                  << "unknown type \"Line\": the element is not built "
                                     "(did you mean \"line\"?)";
    QTest::newRow("unknown attribute")
        << gui(frame + " colour='#fff'/>") << none << "guidef.xml:3:1: warning: "
        << "unknown attribute \"colour\" of <elem type=\"frame\"> (did you mean \"color\"?)";
    // The clock comes first so the warning falls on it; bgcolor is a known attribute, only not one
    // the clock reads.
    QTest::newRow("attribute of another kind")
        << gui("<elem type='clock' x='1' y='1' w='90' h='20' bgcolor='#000'/>" + frame + "/>")
        << none << "guidef.xml:3:1: warning: "
        << "attribute \"bgcolor\" has no effect on <elem type=\"clock\">";
    QTest::newRow("content not read")
        << gui(frame + ">\n  <elem/></elem>") << none << "guidef.xml:4:3: warning: "
        << "<elem> inside <elem type=\"frame\"> is not read";
    // Reading of <fontdefs> ends at the first element that is no entry, so the <entry/> after
    // <font> is lost as well; one warning covers both.
    QTest::newRow("fontdefs stop at a stranger")
        << QByteArray(
               "<gui>\n<window/>\n<fontdefs>\n<entry name='a'/>\n <font/><entry/>\n"
               "</fontdefs>\n</gui>")
        << none << "guidef.xml:5:2: warning: "
        << "<fontdefs> stops reading at <font>: it and the element after it are ignored";
    QTest::newRow("conditions stop at Entry")
        << withConditions("<Entry name='b' x='0' y='0' w='9' h='9'/>") << none
        << "guidef.xml:7:1: warning: "
        << "<conditions> stops reading at <Entry>: it is ignored (did you mean \"entry\"?)";

    // Toolbar entries.
    QTest::newRow("unknown action")
        << bar("<button action='conditon:a' image='p.png'/>") << none << "guidef.xml:4:1: warning: "
        << "unknown action \"conditon:a\" (did you mean "
           "\"condition:a\"?)";
    QTest::newRow("misspelt action")
        << bar("<button action='plya' image='p.png'/>") << none << "guidef.xml:4:1: warning: "
        << "unknown action \"plya\" (did you mean \"play\"?)";
    // Blanks are not trimmed from actions: " play" is unknown, though the nearest name is still
    // found.
    QTest::newRow("action with a blank")
        << bar("<button action=' play' image='p.png'/>") << none << "guidef.xml:4:1: warning: "
        << "unknown action \" play\" (did you mean \"play\"?)";
    QTest::newRow("action names no condition")
        << bar("<button action='condition:b' image='p.png'/>") << none
        << "guidef.xml:4:1: warning: "
        << "action \"condition:b\": no condition is named \"b\"";
    QTest::newRow("no action") << bar("<button image='p.png' hint='nothing'/>") << none
                               << "guidef.xml:4:1: warning: "
                               << "the button has no \"action\": it does nothing";
    // The key is kept but matches no key press, so it is a warning and not an error.
    QTest::newRow("unknown key") << bar("<button action='play' image='p.png' key='ESC'/>") << none
                                 << "guidef.xml:4:1: warning: "
                                 << "unknown key \"ESC\": it never fires (keys: F1 to F12, DEL, "
                                    "INS, + and -; one prefix ^ Ctrl, + Shift or % Alt)";
    QTest::newRow("no key past F12") << bar("<button action='play' image='p.png' key='^F13'/>")
                                     << none << "guidef.xml:4:1: warning: "
                                     << "unknown key \"^F13\"";
    QTest::newRow("key bound twice")
        << bar("<button action='play' image='p.png' key='f9'/>\n"
               "  <button action='loop' image='p.png' key='F9'/>")
        << none << "guidef.xml:5:3: warning: "
        << "key \"F9\" is bound on line 4 already (to \"play\"): this one never fires";
    QTest::newRow("pressed on a push button")
        << bar("<button action='play' image='p.png' pressed='1'/>") << none
        << "guidef.xml:4:1: warning: "
        << "\"pressed\" is read on <groupbutton> and <togglebutton> only";
    QTest::newRow("separator with attributes")
        << bar("<separator action='play'/>") << none << "guidef.xml:4:1: warning: "
        << "a separator's attributes are not read";
    // An unknown toolbar entry is still built, as a push button, so it is a warning rather than a
    // skipped element.
    QTest::newRow("unknown toolbar entry")
        << bar("<toggelbutton action='play' image='p.png'/>") << none << "guidef.xml:4:1: warning: "
        << "unknown toolbar entry <toggelbutton>: it is made a push button "
           "(did you mean \"togglebutton\"?)";

    // Conditions and the names that refer to them.
    QTest::newRow("default condition undefined")
        << QByteArray(
               "<gui>\n<window defaultcondition='b'/>\n<conditions>\n"
               "<entry name='a' x='0' y='0' w='9' h='9'/></conditions></gui>")
        << none << "guidef.xml:2:1: warning: "
        << "defaultcondition \"b\" names no condition";
    // "dya" is near enough to "day" for a suggestion; "b" in the row above gets none.
    QTest::newRow("play condition undefined")
        << QByteArray(
               "<gui>\n<window playcondition='dya'/>\n<conditions>\n"
               "<entry name='day' x='0' y='0' w='9' h='9'/></conditions></gui>")
        << none << "guidef.xml:2:1: warning: "
        << "playcondition \"dya\" names no condition (did you mean \"day\"?)";
    // Condition names are matched with their case: "A" does not name "a".
    QTest::newRow("element's condition undefined")
        << gui(frame + " condition='A'/>") << none << "guidef.xml:3:1: warning: "
        << "condition \"A\" is not defined: the element is never shown (did you mean \"a\"?)";
    QTest::newRow("no default condition")
        << QByteArray("<gui>\n<window>\n" + frame + "/>\n</window>\n</gui>") << none
        << "guidef.xml:2:1: warning: "
        << "no \"defaultcondition\": nothing is placed on the screen until a condition is applied";
    QTest::newRow("default cleared by a later section")
        << QByteArray("<gui>\n<window defaultcondition='a'>\n" + frame +
                      "/>\n</window>\n<window>\n</window>\n<conditions>\n"
                      "<entry name='a' x='0' y='0' w='9' h='9'/>\n</conditions>\n</gui>")
        << none << "guidef.xml:5:1: warning: "
        << "no \"defaultcondition\" in the last window section, which clears the one of line 2: "
           "nothing is placed";
    QTest::newRow("no default in any section")
        << QByteArray("<gui>\n<window>\n" + frame + "/>\n</window>\n<window/>\n</gui>") << none
        << "guidef.xml:5:1: warning: "
        << "no \"defaultcondition\": nothing is placed on the screen until a condition is applied";
    // With no window section there is no line to point at, so the place is the file name alone.
    QTest::newRow("no window section")
        << QByteArray("<gui>\n<fontdefs/>\n</gui>") << none << "guidef.xml: warning: "
        << "no <window> section: the screen is empty";
    QTest::newRow("condition defined twice")
        << withConditions("<entry name='a' x='0' y='0' w='9' h='9'/>") << none
        << "guidef.xml:7:1: warning: "
        << "a condition \"a\" is defined on line 6 already: this one is never applied";
    // Actions and remote commands lower-case condition names, so a name with capitals can be
    // defined but never reached.
    QTest::newRow("condition with capitals")
        << withConditions("<entry name='Night' x='0' y='0' w='9' h='9'/>") << none
        << "guidef.xml:7:1: warning: "
        << "condition \"Night\" has capital letters: actions and remote commands lower-case the "
           "name and cannot reach it";

    // Places and sizes on the screen (1024 x 768 here).
    QTest::newRow("element off the screen")
        << gui("<elem type='frame' x='1100' y='10' w='50' h='50'/>") << none
        << "guidef.xml:3:1: warning: "
        << "the element lies wholly outside the 1024x768 screen (at 1100,10, 50 x 50 pixels)";
    // With no h the height is 0, and the warning gives the size as 100 x 0.
    QTest::newRow("element of no size")
        << gui("<elem type='browser' x='10' y='10' w='100'/>") << none
        << "guidef.xml:3:1: warning: "
        << "the element is 100 x 0 pixels: nothing of it can be seen";
    // w='*' is accepted as a width; the line still lies outside, since with y -30 and height 1 it
    // ends above the top.
    QTest::newRow("line off the screen") << gui("<elem type='line' x='10' y='-30' w='*' h='1'/>")
                                         << none << "guidef.xml:3:1: warning: "
                                         << "the line lies wholly outside the 1024x768 screen";
    // y 800 is below the 768 rows of the screen, so the whole window of the condition is off it.
    QTest::newRow("window off the screen")
        << gui("", "<entry name='a' x='0' y='800' w='100' h='100'/>") << none
        << "guidef.xml:6:1: warning: "
        << "the window of this condition lies wholly outside the 1024x768 screen";
    QTest::newRow("line without an end")
        << gui("<elem type='line' x='10' y='10' w='5' h='7'/>") << none
        << "guidef.xml:3:1: warning: "
        << "neither \"w\" nor \"h\" is 1, so the line has no end point";
    // warnings() writes images/empty.png with no bytes, so this row finds a file that exists but
    // is empty.
    QTest::newRow("empty picture") << gui("<elem type='image' src='empty.png' x='0' y='0'/>")
                                   << none << "guidef.xml:3:1: warning: "
                                   << "the picture file images/empty.png is empty: the element is "
                                      "skipped";
    QTest::newRow("second clock") << gui("<elem type='clock' x='1' y='1' w='90' h='20'/>\n"
                                         "<elem type='clock' x='1' y='30' w='90' h='20'/>")
                                  << none << "guidef.xml:4:1: warning: "
                                  << "a second <elem type=\"clock\"> (the first is on line 3)";

    // Settings.
    QTest::newRow("unknown setting")
        << gui("") << QByteArray("<settings>\n  <entry name='ircchanel' value='#a'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "unknown setting \"ircchanel\" (did you mean \"ircchannel\"?)";
    QTest::newRow("media setting misspelt")
        << gui("")
        << QByteArray("<settings>\n  <entry name='mediaurl' value='https://a/'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "unknown setting \"mediaurl\" (did you mean \"mediaurls\"?)";
    QTest::newRow("screenshot setting misspelt")
        << gui("")
        << QByteArray("<settings>\n  <entry name='screenshotURL' value='x'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "unknown setting \"screenshotURL\" (did you mean \"screenshoturl\"?)";
    // Capitals alone are enough to make a setting unknown: "URL" is not "url".
    QTest::newRow("setting in capitals")
        << gui("") << QByteArray("<settings>\n  <entry name='URL' value='x'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "unknown setting \"URL\" (did you mean \"url\"?)";
    QTest::newRow("setting without a name")
        << gui("") << QByteArray("<settings>\n  <entry value='x'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "the entry has no \"name\"";
    QTest::newRow("setting value misspelt")
        << gui("") << QByteArray("<settings>\n  <entry name='url' valeu='x'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "unknown attribute \"valeu\" of <entry> (did you mean \"value\"?)";
    QTest::newRow("not an entry")
        << gui("") << QByteArray("<settings>\n  <Entry name='url' value='x'/>\n</settings>")
        << "settings.xml:2:3: warning: "
        << "unknown element <Entry>: only <entry> is read (did you mean \"entry\"?)";

    // Setting values that the program passes over.
    auto settings = [](const QByteArray& entries) {
        return "<settings>\n" + entries + "\n</settings>\n";
    };
    const QByteArray tls = "  <entry name='ircssl' value='1'/>\n";
    // Plain switches take anything but 1 as off, so a word here is only a warning, unlike ircssl
    // in errors_data.
    QTest::newRow("switch in words")
        << gui("") << settings("  <entry name='ircreconnect' value='on'/>")
        << "settings.xml:2:3: warning: "
        << "ircreconnect is \"on\": only 1 turns it on, anything else leaves it off";
    QTest::newRow("switch of 2") << gui("") << settings("  <entry name='ircconnect' value='2'/>")
                                 << "settings.xml:2:3: warning: "
                                 << "ircconnect is \"2\": only 1 turns it on";
    // A port must be 1 to 65535; 70000 here and 0 in the next row fall outside.
    QTest::newRow("port out of range")
        << gui("") << settings("  <entry name='ircport' value='70000'/>")
        << "settings.xml:2:3: warning: "
        << "ircport is \"70000\", not a port from 1 to 65535";
    QTest::newRow("port of 0") << gui("") << settings("  <entry name='ircport' value='0'/>")
                               << "settings.xml:2:3: warning: "
                               << "ircport is \"0\", not a port from 1 to 65535";
    QTest::newRow("CA file missing")
        << gui("") << settings(tls + "  <entry name='irccafile' value='none.pem'/>")
        << "settings.xml:3:3: warning: "
        << "irccafile: \"none.pem\" is not a file";
    // A SHA-256 fingerprint is 32 bytes: 64 hex digits, or 95 characters with colons between the
    // pairs; three pairs or 65 digits are neither.
    QTest::newRow("fingerprint too short")
        << gui("") << settings(tls + "  <entry name='ircfingerprint' value='AB:CD:EF'/>")
        << "settings.xml:3:3: warning: "
        << "ircfingerprint is not a SHA-256 fingerprint";
    QTest::newRow("fingerprint one digit too long")
        << gui("")
        << settings(tls + "  <entry name='ircfingerprint' value='" + QByteArray(65, 'a') + "'/>")
        << "settings.xml:3:3: warning: "
        << "ircfingerprint is not a SHA-256 fingerprint";
    // mediaroot is looked up from the current directory, the temporary one, where no "nowhere"
    // exists.
    QTest::newRow("media root missing")
        << gui("") << settings("  <entry name='mediaroot' value='nowhere'/>")
        << "settings.xml:2:3: warning: "
        << "mediaroot: \"nowhere\" is not a directory";
}

void TestCheck::goodSettingValues_data() {
    QTest::addColumn<QByteArray>("entries");
    // toHex(':') turns 32 bytes into 32 pairs of hex digits joined by colons, the colon form of a
    // fingerprint.
    QTest::newRow("TLS with a CA file and a fingerprint") << QByteArray(
        "<entry name='ircssl' value='1'/><entry name='irccafile' value='ca.pem'/>"
        "<entry name='ircfingerprint' value='" +
        QByteArray(32, 'a').toHex(':') + "'/>");
    // An empty numprefixes value and blanks around the ircoperators mask are both taken without a
    // problem.
    QTest::newRow("switches, port, root and masks") << QByteArray(
        "<entry name='ircssl' value='0'/><entry name='ircreconnect' value='1'/>"
        "<entry name='numprefixes' value=''/><entry name='ircport' value='6697'/>"
        "<entry name='mediaroot' value='media'/>"
        "<entry name='ircoperators' value=' op!*@* '/>");
    // The first ircssl alone would be an error; the later entry of the same name replaces it, so
    // the check is clean.
    QTest::newRow("the last entry of a name decides") << QByteArray(
        "<entry name='ircssl' value='yes'/><entry name='ircssl' value='1'/>"
        "<entry name='ircfingerprint' value='" +
        QByteArray(64, 'b') + "'/>");
}

void TestCheck::goodSettingValues() {
    QFETCH(QByteArray, entries);
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", gui("")));
    QVERIFY(cwd.write("settings.xml", "<settings>" + entries + "</settings>"));
    // The CA file only has to exist; the checker never reads what it holds.
    QVERIFY(cwd.write("ca.pem", "not read by the checker"));
    // media is made as a directory so that mediaroot='media' is found.
    QVERIFY(QDir().mkpath(cwd.filePath("media")));
    const CheckReport report = check();
    // No error and no warning at all may be reported for these values.
    QVERIFY2(problems(report).isEmpty(), qPrintable(report.lines.join(u'\n')));
}

void TestCheck::settingsLinkThatLeadsNowhere_data() {
    QTest::addColumn<QString>("target");  // of the link settings.xml
    QTest::addColumn<QString>("words");
    // A dangling link is reported with its target; only the start of the message is matched.
    QTest::newRow("to a missing file") << "gone.xml"
                                       << "a symbolic link to ";
    // A link that points to itself can never be resolved.
    QTest::newRow("in a loop") << "settings.xml"
                               << "a symbolic link in a loop";
}

void TestCheck::settingsLinkThatLeadsNowhere() {
    // Not taken for a missing file: the defaults would hold in silence.
    QFETCH(QString, target);
    QFETCH(QString, words);
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", gui("")));
    // On Unix QFile::link makes a symbolic link, and a relative target is resolved from the link's
    // own directory.
    QVERIFY(QFile::link(target, cwd.filePath("settings.xml")));
    const CheckReport report = check();
    const QStringList lines = problems(report);
    QVERIFY2(lines.size() == 1, qPrintable(report.lines.join(u'\n')));
    // The error carries no line, since the file could not be opened at all.
    QVERIFY2(lines.first().startsWith("settings.xml: error: " + words), qPrintable(lines.first()));
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
}

void TestCheck::warnings() {
    QFETCH(QByteArray, guidef);
    QFETCH(QByteArray, settings);
    QFETCH(QString, place);
    QFETCH(QString, words);
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", guidef));
    if (!settings.isEmpty())
        QVERIFY(cwd.write("settings.xml", settings));
    // Toolbar rows name p.png, which must exist, or a missing picture would add an error to the
    // warning.
    QVERIFY(cwd.picture("images/p.png", QSize(16, 16), Qt::red));
    // An empty file, not a missing one, for the "empty picture" row.
    QVERIFY(cwd.write("images/empty.png", QByteArray()));

    const CheckReport report = check();
    const QStringList lines = problems(report);
    QVERIFY2(lines.size() == 1, qPrintable(report.lines.join(u'\n')));
    // Place and words are joined, so the message must begin right after the place.
    QVERIFY2(lines.first().startsWith(place + words), qPrintable(lines.first()));
    QCOMPARE(report.errors, 0);
    QCOMPARE(report.warnings, 1);
    // Warnings alone leave the exit status clean.
    QCOMPARE(report.exitStatus, int(CheckClean));

    CheckOptions strict;
    strict.strict = true;
    // The same input in strict mode turns the warning into a failing status.
    QCOMPARE(check(strict).exitStatus, int(CheckFoundErrors));
}

void TestCheck::everyProblemInFileOrder() {
    // Errors and warnings together, each where it stands, though some can only
    // be judged once the whole file is read (names of conditions, pictures of
    // buttons).
    TempCwd cwd;
    QVERIFY(cwd.picture("images/p.png", QSize(8, 8), Qt::red));
    QVERIFY(
        cwd.write("guidef.xml",
                  "<gui>\n"
                  "<window defaultcondition='Day'>\n"
                  "  <toolbar x='0' y='0' w='100'>\n"
                  "    <groupbutton action='condition:day' image='p.png' key='F3'/>\n"
                  "    <button action='play' image='gone.png' key='F3'/>\n"
                  "  </toolbar>\n"
                  "  <elem type='frame' condition='Day' x='1' y='1' w='10' h='10' colour='red'/>\n"
                  "  <elem type='image' src='missing.png' x='0' y='0'/>\n"
                  "</window>\n"
                  "<conditions>\n"
                  "  <entry name='Day' x='0' y='0' w='800' h='600'/>\n"
                  "  <entry name='b' x='left' y='0' w='800' h='600'/>\n"
                  "</conditions>\n"
                  "</gui>\n"));
    const CheckReport report = check();
    QCOMPARE(problems(report),
             QStringList({
                 "guidef.xml:4:5: warning: action \"condition:day\" reaches no condition: \"Day\" "
                 "has capital letters, and actions lower-case the name",
                 "guidef.xml:5:5: warning: key \"F3\" is bound on line 4 already (to "
                 "\"condition:day\"): this one never fires",
                 "guidef.xml:5:5: error: the picture file images/gone.png does not exist",
                 "guidef.xml:7:3: warning: unknown attribute \"colour\" of <elem type=\"frame\"> "
                 "(did you mean \"color\"?)",
                 "guidef.xml:8:3: error: the picture file images/missing.png does not exist",
                 "guidef.xml:11:3: warning: condition \"Day\" has capital letters: actions and "
                 "remote commands lower-case the name and cannot reach it",
                 "guidef.xml:12:3: error: \"x\" is not a number: \"left\"",
             }));
    QCOMPARE(report.lines.last(), QString("guidef.xml: 3 errors, 4 warnings"));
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
    // Five errors in all: one in settings.xml and four in guidef.xml.
    QCOMPARE(lines.size(), 5);
    // The problems of settings.xml come before those of guidef.xml in the report.
    QVERIFY2(lines.at(0).startsWith("settings.xml:3:"), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith("guidef.xml:4:5: error: the picture file images/gone.png"),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith("guidef.xml:6:3: error: the picture file images/missing.png"),
             qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).startsWith("guidef.xml:8:3: error: "), qPrintable(lines.at(3)));
    QVERIFY2(lines.at(4).startsWith("guidef.xml:12:3: error: \"x\" is not a number"),
             qPrintable(lines.at(4)));
    // After the five problem lines comes one summary per file, settings.xml first, in the order of
    // the problems.
    QCOMPARE(report.lines.mid(5), QStringList({"settings.xml: 1 error, 0 warnings",
                                               "guidef.xml: 4 errors, 0 warnings"}));
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
}

void TestCheck::exitStatus_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("summary");
    // Each definition gives at most one problem: the frame is in order, <junk/> adds a warning,
    // and a missing picture adds an error.
    const QByteArray clean = gui("<elem type='frame' x='1' y='1' w='10' h='10'/>");
    const QByteArray warning = gui("<elem type='frame' x='1' y='1' w='10' h='10'/><junk/>");
    const QByteArray error = gui("<elem type='image' src='none.png'/>");
    // Strict mode changes nothing when there are no warnings.
    QTest::newRow("clean") << clean << false << 0 << "guidef.xml: 0 errors, 0 warnings";
    QTest::newRow("clean, strict") << clean << true << 0 << "guidef.xml: 0 errors, 0 warnings";
    // The summary says "1 warning" in the singular and "0 warnings" in the plural.
    QTest::newRow("a warning") << warning << false << 0 << "guidef.xml: 0 errors, 1 warning";
    // Only strict mode turns a warning into status 1; an error gives 1 either way.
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
    // The name is used as given, with its slash, so the report's paths read screen/guidef.xml.
    options.directory = QStringLiteral("screen/");
    CheckReport report = check(options);
    QCOMPARE(report.exitStatus, int(CheckFoundErrors));
    QVERIFY2(report.lines.first().startsWith("screen/guidef.xml:3:1: error: "),
             qPrintable(report.lines.first()));
    QCOMPARE(report.lines.last(), QString("screen/guidef.xml: 1 error, 0 warnings"));

    options.directory = QStringLiteral("nowhere");
    report = check(options);
    QCOMPARE(report.exitStatus, int(CheckUnreadableDirectory));
    // A directory that cannot be read gives no report lines at all, only the failure text.
    QVERIFY(report.lines.isEmpty());
    QCOMPARE(report.failure, QString("nowhere: no such directory"));

    // A path that exists but is a file is refused the same way, with a reason of its own.
    options.directory = QStringLiteral("screen/guidef.xml");
    report = check(options);
    QCOMPARE(report.exitStatus, int(CheckUnreadableDirectory));
    QCOMPARE(report.failure, QString("screen/guidef.xml: not a directory"));
}

void TestCheck::leavesNoState() {
    TempCwd cwd;
    QVERIFY(cwd.write("guidef.xml", gui("<elem type='frame' x='1' y='1' w='10' h='10'/>")));
    // The root element here is <s>, not <settings>; the check of this file still ends with status
    // 0.
    QVERIFY(cwd.write("settings.xml", "<s><entry name='ircport' value='7000'/></s>"));
    // Whatever the check loads while it runs must be undone: afterwards the current directory, the
    // settings, the objects and the conditions must be as before, and Checking() false.
    const QString before = QDir::currentPath();
    const CheckReport report = check();
    QCOMPARE(report.exitStatus, 0);
    QCOMPARE(QDir::currentPath(), before);
    QVERIFY(gSettings.isEmpty());
    QVERIFY(gObjects.empty());
    QVERIFY(gConditions.empty());
    QVERIFY(!Checking());
}

// The checker knows the interpreter's actions from its table: a button for
// each row draws no warning.
void TestCheck::everyActionOfTheTable() {
    QByteArray buttons;
    for (const ActionRow& row : ActionTable()) {
        // Rows that take an argument get "a", the one condition that gui() defines, so an action
        // that names a condition finds one.
        const QByteArray action =
            QString(row.word).toUtf8() + (row.takesArgument() ? QByteArray("a") : QByteArray());
        buttons += "<button action='" + action + "' image='p.png'/>\n";
    }
    TempCwd cwd;
    QVERIFY(
        cwd.write("guidef.xml", gui("<toolbar x='0' y='0' w='800'>\n" + buttons + "</toolbar>")));
    QVERIFY(cwd.picture("images/p.png", QSize(16, 16), Qt::red));
    const CheckReport report = check();
    QVERIFY2(problems(report).isEmpty(), qPrintable(report.lines.join(u'\n')));
    QVERIFY(qsizetype(ActionTable().size()) > ActionWords().size());  // rows with an argument
}

// QTEST_MAIN makes a QApplication, which the checker needs, unlike the QTEST_GUILESS_MAIN of the
// numbers test.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
