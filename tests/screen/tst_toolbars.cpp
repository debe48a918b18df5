// Toolbars built from the screen definition: their entries, button styles and
// pressed states, groups, start actions, the shared image list, the host box
// and the faults that end loading.

#include "CObject.h"
#include "Control.h"
#include "Errors.h"
#include "MBase.h"
#include "Registries.h"
#include "ScreenFixture.h"
#include "Toolbars.h"

#include <QActionGroup>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

// A screen with the given window content and two conditions, "day" (the
// default) and "night".
QByteArray screen(const QByteArray& window) {
    // The window content goes between the window tags, so each toolbar built by toolbar() sits
    // inside the window. Condition "night" places the window at 40,30 with size 320 by 200, and
    // startActionsAfterDefaultCondition looks for exactly these numbers, multiplied by 15.
    return "<screen>\n"
           "<window defaultcondition=\"day\">\n" +
           window +
           "</window>\n"
           "<conditions>\n"
           "<entry name=\"day\" x=\"0\" y=\"0\" w=\"800\" h=\"600\"/>\n"
           "<entry name=\"night\" x=\"40\" y=\"30\" w=\"320\" h=\"200\"/>\n"
           "</conditions>\n"
           "</screen>\n";
}

QByteArray toolbar(const QByteArray& entries, const QByteArray& attributes = "x=\"0\" y=\"0\"") {
    // The default attributes give no w, so each toolbar's width comes from the loader's own
    // default. Entries are written one per line, which the line counts in eleventhToolbar and
    // badPicture depend on.
    return "<toolbar " + attributes + ">\n" + entries + "</toolbar>\n";
}

// The button of the n-th entry (separators included) of the n-th toolbar.
QAction* buttonAt(int toolbarIndex, int entryIndex) {
    // The index counts the toolbar's actions in order, with separators included. For example, in
    // findButton the button "x" is entry 1 because a separator is entry 0.
    return gToolbars.at(toolbarIndex)->actions().at(entryIndex);
}

}  // namespace

// Each slot ending in _data fills a table, and QTest then runs the slot of the same name once for
// each row of that table.
class TestToolbars : public QObject {
    Q_OBJECT
private slots:
    void entryStyles_data();
    void entryStyles();
    void entryFields();
    void separatorReadsNothing();
    void hotkeysFromEntries();
    void groups();
    void startActionsAfterDefaultCondition();
    void findButton_data();
    void findButton();
    void hostGeometry_data();
    void hostGeometry();
    void emptyToolbarSwitchedByConditions();
    void pictures();
    void tenToolbars();
    void eleventhToolbar();
    void badPicture_data();
    void badPicture();
};

// Each row gives one entry's XML, the style it should load as, whether it ends up pressed, and
// whether its action is queued as a start action. Pressed is only read for group and toggle
// buttons.
void TestToolbars::entryStyles_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("startAction");

    QTest::newRow("button") << QByteArray("<button action=\"a\" image=\"p.png\"/>")
                            << int(StyleDefault) << false << false;
    QTest::newRow("button pressed is not read")
        << QByteArray("<button action=\"a\" image=\"p.png\" pressed=\"1\"/>") << int(StyleDefault)
        << false << false;
    QTest::newRow("groupbutton") << QByteArray("<groupbutton action=\"a\" image=\"p.png\"/>")
                                 << int(StyleGroup) << false << false;
    QTest::newRow("groupbutton pressed")
        << QByteArray("<groupbutton action=\"a\" image=\"p.png\" pressed=\"1\"/>")
        << int(StyleGroup) << true << true;
    // Mixed-case tag names are accepted. A value with a leading blank such as " 0.5" still counts
    // as pressed.
    QTest::newRow("GroupButton pressed 0.5")
        << QByteArray("<GroupButton action=\"a\" image=\"p.png\" pressed=\" 0.5\"/>")
        << int(StyleGroup) << true << true;
    QTest::newRow("togglebutton") << QByteArray("<togglebutton action=\"a\" image=\"p.png\"/>")
                                  << int(StyleCheck) << false << false;
    QTest::newRow("TOGGLEBUTTON pressed -1")
        << QByteArray("<TOGGLEBUTTON action=\"a\" image=\"p.png\" pressed=\"-1\"/>")
        << int(StyleCheck) << true << true;
    QTest::newRow("togglebutton pressed 0")
        << QByteArray("<togglebutton action=\"a\" image=\"p.png\" pressed=\"0\"/>")
        << int(StyleCheck) << false << false;
    // "yes" is not read as pressed, while "-1" in the row above is. The value must be a nonzero
    // number.
    QTest::newRow("togglebutton pressed yes")
        << QByteArray("<togglebutton action=\"a\" image=\"p.png\" pressed=\"yes\"/>")
        << int(StyleCheck) << false << false;
    // A link loads with the push-button style and also ignores pressed.
    QTest::newRow("link is a push button")
        << QByteArray("<link action=\"a\" image=\"p.png\" pressed=\"1\"/>") << int(StyleDefault)
        << false << false;
}

void TestToolbars::entryStyles() {
    QFETCH(QByteArray, entry);
    QFETCH(int, style);
    QFETCH(bool, pressed);
    QFETCH(bool, startAction);

    // The test builds a screen with one toolbar holding just this entry. The picture p.png is
    // searched for under images/ in the fixture's working directory.
    ScreenFixture f(screen(toolbar(entry + "\n")));
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    QCOMPARE(gToolbars.size(), 1);
    QCOMPARE(gToolbars.at(0)->actions().size(), 1);
    QAction* button = buttonAt(0, 0);
    QCOMPARE(int(ButtonStyleOf(button)), style);
    // Only the check and group styles make the action checkable.
    QCOMPARE(button->isCheckable(), style == StyleCheck || style == StyleGroup);
    QCOMPARE(ButtonPressed(button), pressed);
    // A pressed entry queues its action as a start action, once per entry.
    QCOMPARE(gStartActions, startAction ? QStringList{"a"} : QStringList{});
    QCOMPARE(gButtons.size(), size_t(1));
    QCOMPARE(gButtons.front()->Button, button);

    // The entry's name is written back in lower case.
    const XmlNode written = f->GuiDef.ChildAt(0).ChildAt(0).ChildAt(0);
    // The expected name is the tag text between "<" and the first blank, lowered. For example,
    // "<GroupButton action=..." gives "groupbutton". The written node is the first entry of the
    // first toolbar in the window.
    QCOMPARE(written.ElementName(),
             QString::fromLatin1(entry.mid(1, entry.indexOf(' ') - 1)).toLower());
}

void TestToolbars::entryFields() {
    ScreenFixture f(
        screen(toolbar("<groupbutton action=\"Condition:Full\" hint=\"Full Screen\" "
                       "image=\"sub\\pic.png\" key=\"^f3\"/>\n"
                       "<Button action=\"REFRESH\" image=\"pic2.png\"/>\n")));
    f.cwd.picture("images/sub/pic.png", QSize(16, 16), Qt::red);
    f.cwd.picture("images/pic2.png", QSize(16, 16), Qt::green);
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    QCOMPARE(gButtons.size(), size_t(2));
    const CButtonEntry& first = *gButtons.at(0);
    // Actions are stored in lower case: "Condition:Full" becomes "condition:full", and "REFRESH"
    // becomes "refresh".
    QCOMPARE(ButtonAction(first.Button), QStringLiteral("condition:full"));
    QCOMPARE(first.Button->toolTip(), QStringLiteral("Full Screen"));
    // Image keeps the text as written, backslash included, while the file itself was found at
    // images/sub/pic.png.
    QCOMPARE(first.Image, QStringLiteral("sub\\pic.png"));
    QCOMPARE(ButtonAction(gButtons.at(1)->Button), QStringLiteral("refresh"));
    // An entry without a hint gets an empty tooltip.
    QCOMPARE(gButtons.at(1)->Button->toolTip(), QString());

    QCOMPARE(gHotkeys.size(), size_t(1));
    QCOMPARE(gHotkeys.front()->Action, QStringLiteral("condition:full"));
    // "^" gives Shift 2, and the key follows the same scheme as 112 + 4 for F5 in
    // hotkeysFromEntries: F3 gives 112 + 2 = 114.
    QCOMPARE(gHotkeys.front()->Key, 114);
    QCOMPARE(gHotkeys.front()->Shift, 2);
}

void TestToolbars::separatorReadsNothing() {
    // Its attributes are not read: no entry, no picture, no shortcut, no start
    // action, and it ends nothing but a group.
    ScreenFixture f(
        screen(toolbar("<Separator action=\"sticky\" hint=\"h\" image=\"none.png\" "
                       "key=\"F5\" pressed=\"1\"/>\n"
                       "<SEPARATOR/>\n")));
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    // Both separators stay on the toolbar, so the action count is 2 even though gButtons stays
    // empty.
    QCOMPARE(gToolbars.at(0)->actions().size(), 2);
    for (QAction* button : gToolbars.at(0)->actions()) {
        QVERIFY(button->isSeparator());
        QCOMPARE(int(ButtonStyleOf(button)), int(StyleSeparator));
        QCOMPARE(ButtonAction(button), QString());
    }
    QVERIFY(gButtons.empty());
    QVERIFY(gHotkeys.empty());
    QVERIFY(gStartActions.isEmpty());
    // No picture is loaded, even though image names a file that does not exist.
    QCOMPARE(f->Images()->Count(), 0);
    // The second separator, written as "<SEPARATOR/>", is also written back lowered.
    QCOMPARE(f->GuiDef.ChildAt(0).ChildAt(0).ChildAt(1).ElementName(), QStringLiteral("separator"));
}

void TestToolbars::hotkeysFromEntries() {
    ScreenFixture f(screen(toolbar("<button action=\"one\" image=\"p.png\" key=\"F5\"/>\n"
                                   "<button action=\"two\" image=\"p.png\"/>\n"
                                   "<button image=\"p.png\" key=\"%del\"/>\n") +
                           toolbar("<togglebutton action=\"Three\" image=\"p.png\" key=\"^F13\"/>\n"
                                   "<groupbutton action=\"four\" image=\"p.png\" key=\"F5\"/>\n")));
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    // One per entry with a key, in entry order, toolbar by toolbar; keys that
    // are no key name are registered all the same.
    QCOMPARE(gHotkeys.size(), size_t(4));
    // Each tuple is Key, Shift, Action. "%del" gives Shift 4 and Key 46 with an empty action,
    // since the entry has none. "^F13" is no key name, so it gives Key 0 with Shift 2. "Three" is
    // lowered, and F5 is registered twice, once for each entry that names it.
    const QList<std::tuple<int, int, QString>> expected = {
        {112 + 4, 0, "one"}, {46, 4, ""}, {0, 2, "three"}, {112 + 4, 0, "four"}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(gHotkeys.at(i)->Key, std::get<0>(expected[i]));
        QCOMPARE(gHotkeys.at(i)->Shift, std::get<1>(expected[i]));
        QCOMPARE(gHotkeys.at(i)->Action, std::get<2>(expected[i]));
    }
}

void TestToolbars::groups() {
    // Group buttons in a row share one group; a separator, a toggle button or
    // a push button ends it, and each toolbar has its own.
    ScreenFixture f(screen(toolbar("<groupbutton action=\"g1\" image=\"p.png\"/>\n"
                                   "<groupbutton action=\"g2\" image=\"p.png\"/>\n"
                                   "<separator/>\n"
                                   "<groupbutton action=\"g3\" image=\"p.png\"/>\n"
                                   "<togglebutton action=\"t\" image=\"p.png\"/>\n"
                                   "<groupbutton action=\"g4\" image=\"p.png\"/>\n"
                                   "<groupbutton action=\"g5\" image=\"p.png\"/>\n"
                                   "<link action=\"l\" image=\"p.png\"/>\n"
                                   "<groupbutton action=\"g6\" image=\"p.png\"/>\n") +
                           toolbar("<groupbutton action=\"h1\" image=\"p.png\"/>\n")));
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    // The lambda stops the whole run when a button is missing, rather than returning null into the
    // checks below.
    auto b = [](const char* action) {
        QAction* button = FindButton(QString::fromLatin1(action));
        if (!button)
            qFatal("no button %s", action);
        return button;
    };
    // Every listed group must exist and be a different group from all the earlier ones. This is
    // how the test proves that a separator, a toggle button or a link splits a run of group
    // buttons.
    const QList<QList<const char*>> expectedGroups = {
        {"g1", "g2"}, {"g3"}, {"g4", "g5"}, {"g6"}, {"h1"}};
    QList<QActionGroup*> seen;
    for (const auto& members : expectedGroups) {
        QActionGroup* group = b(members.first())->actionGroup();
        QVERIFY(group);
        QVERIFY(!seen.contains(group));
        seen << group;
        for (const char* member : members)
            QCOMPARE(b(member)->actionGroup(), group);
    }
    QVERIFY(!b("t")->actionGroup());
    QVERIFY(!b("l")->actionGroup());

    // Pressing one releases the others of its group only.
    for (const char* action : {"g1", "g3", "g4", "g6", "h1", "t"})
        b(action)->trigger();
    b("g2")->trigger();
    b("g5")->trigger();
    QVERIFY(!ButtonPressed(b("g1")));
    QVERIFY(ButtonPressed(b("g2")));
    QVERIFY(ButtonPressed(b("g3")));
    QVERIFY(!ButtonPressed(b("g4")));
    QVERIFY(ButtonPressed(b("g5")));
    QVERIFY(ButtonPressed(b("g6")));
    QVERIFY(ButtonPressed(b("h1")));
    QVERIFY(ButtonPressed(b("t")));
    // A pressed group button stays pressed when clicked again; a toggle does not.
    b("g2")->trigger();
    QVERIFY(ButtonPressed(b("g2")));
    b("t")->trigger();
    QVERIFY(!ButtonPressed(b("t")));

    // Released by the program, a group button leaves its group with none down.
    PressButton("g2", false);
    QVERIFY(!ButtonPressed(b("g1")));
    QVERIFY(!ButtonPressed(b("g2")));
    // Pressing g1 by the program leaves g2 released, so the group still has at most one button
    // down.
    PressButton("g1", true);
    QVERIFY(ButtonPressed(b("g1")));
    QVERIFY(!ButtonPressed(b("g2")));
}

void TestToolbars::startActionsAfterDefaultCondition() {
    // The default condition "day" is not sticky and presses its own button;
    // the start actions run afterwards, in document order: the night button's
    // condition is applied, then "sticky" turns sticky mode on. Run before the
    // default condition, they would be undone by it.
    ScreenFixture f(
        screen(toolbar("<groupbutton action=\"condition:day\" image=\"p.png\"/>\n"
                       "<groupbutton action=\"condition:night\" image=\"p.png\" "
                       "pressed=\"1\"/>\n"
                       "<separator/>\n"
                       "<button action=\"font+\" image=\"p.png\" pressed=\"1\"/>\n") +
               toolbar("<togglebutton action=\"sticky\" image=\"p.png\" pressed=\"1\"/>\n"
                       "<groupbutton action=\"alignr\" image=\"p.png\" pressed=\"1\"/>\n"
                       "<groupbutton action=\"alignc\" image=\"p.png\" "
                       "pressed=\"1\"/>\n")));
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    // The font size is read before loading, so the comparison at the end shows that "font+" never
    // ran.
    const double fontSize = f->Textbox->font().pointSizeF();
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    // Start actions are queued in document order across both toolbars. "font+" is absent because
    // it is a push button, and "condition:day" is absent because it is not marked pressed.
    QCOMPARE(gStartActions, (QStringList{"condition:night", "sticky", "alignr", "alignc"}));
    // Night was applied last: its place, and its button down.
    QCOMPARE(f->FormLeft(), 40 * 15.0);
    QCOMPARE(f->FormTop(), 30 * 15.0);
    QCOMPARE(f->FormWidth(), 320 * 15.0);
    QVERIFY(ButtonPressed(FindButton("condition:night")));
    QVERIFY(!ButtonPressed(FindButton("condition:day")));
    // Applying "day" released the sticky button pressed by the definition;
    // "sticky" then toggled sticky mode on and pressed it again.
    QVERIFY(gSticky);
    QVERIFY(ButtonPressed(FindButton("sticky")));
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The two alignments ran in order; the later one's button is down.
    QCOMPARE(f->TextboxAlignment(), 2);
    QVERIFY(ButtonPressed(FindButton("alignc")));
    QVERIFY(!ButtonPressed(FindButton("alignr")));
    // "pressed" on a push button is not read: font+ did not run.
    QCOMPARE(f->Textbox->font().pointSizeF(), fontSize);
    // The window ends up shown once loading and the start actions are done.
    QVERIFY(f->isVisible());
}

void TestToolbars::findButton_data() {
    QTest::addColumn<QString>("text");
    // A toolbarIndex of -1 means FindButton must return null. Otherwise, the entry index counts
    // separators.
    QTest::addColumn<int>("toolbarIndex");  // -1: none
    QTest::addColumn<int>("entryIndex");

    QTest::newRow("on the first toolbar") << "x" << 0 << 1;
    // "shared" appears three times. The search goes toolbar by toolbar and entry by entry, so the
    // group button at entry 2 of the first toolbar wins over the toggle button and over the second
    // toolbar's button.
    QTest::newRow("earlier toolbar wins") << "shared" << 0 << 2;
    QTest::newRow("only on the second") << "y" << 1 << 1;
    // The search compares text exactly against the stored lower-case actions. So "X" finds
    // nothing, while "upper" finds the entry written as "UPPER".
    QTest::newRow("exact case") << "X" << -1 << -1;
    QTest::newRow("no blanks trimmed") << "x " << -1 << -1;
    QTest::newRow("unknown") << "z" << -1 << -1;
    QTest::newRow("stored lower-cased") << "upper" << 1 << 2;
    // Separators are walked too; theirs is the empty action.
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestToolbars::findButton() {
    QFETCH(QString, text);
    QFETCH(int, toolbarIndex);
    QFETCH(int, entryIndex);

    // The second toolbar's last button has no action, yet the empty search stops earlier, at the
    // first toolbar's separator.
    ScreenFixture f(screen(toolbar("<separator/>\n"
                                   "<button action=\"x\" image=\"p.png\"/>\n"
                                   "<groupbutton action=\"shared\" image=\"p.png\"/>\n"
                                   "<togglebutton action=\"shared\" image=\"p.png\"/>\n") +
                           toolbar("<button action=\"shared\" image=\"p.png\"/>\n"
                                   "<button action=\"y\" image=\"p.png\"/>\n"
                                   "<button action=\"UPPER\" image=\"p.png\"/>\n"
                                   "<button image=\"p.png\"/>\n")));
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    QAction* found = FindButton(text);
    if (toolbarIndex < 0)
        QCOMPARE(found, nullptr);
    else
        QCOMPARE(found, buttonAt(toolbarIndex, entryIndex));
}

void TestToolbars::hostGeometry_data() {
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QRect>("host");

    // The host is always 27 pixels high, whatever h says.
    QTest::newRow("w 100") << QByteArray("x=\"10\" y=\"20\" w=\"100\"") << QRect(10, 20, 100, 27);
    QTest::newRow("h is replaced")
        << QByteArray("x=\"10\" y=\"20\" w=\"100\" h=\"60\"") << QRect(10, 20, 100, 27);
    // "*" reaches the right edge of the work area (1024 pixels wide).
    QTest::newRow("w *") << QByteArray("x=\"24\" y=\"0\" w=\"*\"") << QRect(24, 0, 1000, 27);
    // A negative width is measured back from the right edge: 1024 - 0 - 20 = 1004.
    QTest::newRow("w -20") << QByteArray("x=\"0\" y=\"5\" w=\"-20\"") << QRect(0, 5, 1004, 27);
}

void TestToolbars::hostGeometry() {
    QFETCH(QByteArray, attributes);
    QFETCH(QRect, host);

    ScreenFixture f(screen(toolbar("<button action=\"a\" image=\"p.png\"/>\n", attributes)));
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    // The toolbar registers exactly one object, a PictureBox, and its widget hosts the bar inside
    // the window.
    QCOMPARE(gObjects.size(), size_t(1));
    auto* box = qobject_cast<PictureBox*>(gObjects.front()->h);
    QVERIFY(box);
    QWidget* hostWidget = box->widget();
    QCOMPARE(hostWidget->parentWidget(), f.window.get());
    // The object name shows this is the first temporary element the loader created.
    QCOMPARE(hostWidget->objectName(), QStringLiteral("TEMP_ELEM_1"));
    QCOMPARE(hostWidget->geometry(), host);
    QVERIFY(hostWidget->isVisible());
    // Height is in form units: 27 pixels × 15 = 405.
    QCOMPARE(box->Height(), 27 * 15.0);

    QToolBar* bar = gToolbars.at(0);
    QCOMPARE(bar, f->Toolbar[0]);
    QCOMPARE(bar->parentWidget(), hostWidget);
    // The bar sits one pixel down, is 26 pixels high and is one pixel wider than the host. For w
    // 100 that gives QRect(0, 1, 101, 26).
    QCOMPARE(bar->geometry(), QRect(0, 1, host.width() + 1, 26));
    QVERIFY(bar->isVisible());
    // The counter shows how many toolbars were loaded: one here.
    QCOMPARE(gToolbarCounter, 1);
}

void TestToolbars::emptyToolbarSwitchedByConditions() {
    // The toolbar has no entries and belongs only to condition "night", so it needs no pictures.
    ScreenFixture f(screen(toolbar("", "condition=\"night\" x=\"5\" y=\"6\" w=\"50\"")));
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    QCOMPARE(gToolbars.size(), 1);
    QVERIFY(gToolbars.at(0)->actions().isEmpty());
    auto* box = qobject_cast<PictureBox*>(gObjects.front()->h);
    QVERIFY(box);
    // The box already has its 50 by 27 size under the default condition.
    QCOMPARE(box->widget()->size(), QSize(50, 27));
    // Under "day" the box is out of sight, beyond the window's width.
    QVERIFY(box->widget()->x() >= f->width());
    // Applying the toolbar's own condition moves the box to its x and y, while the size stays the
    // same.
    ExecuteAction("condition:night");
    QCOMPARE(box->widget()->pos(), QPoint(5, 6));
    QCOMPARE(box->widget()->size(), QSize(50, 27));
}

void TestToolbars::pictures() {
    // One list for all toolbars, 1-based, one place per entry: a picture
    // named twice takes two places.
    ScreenFixture f(screen(toolbar("<button action=\"a\" image=\"red.png\"/>\n"
                                   "<separator/>\n"
                                   "<button action=\"b\" image=\"green.png\"/>\n"
                                   "<button action=\"c\" image=\"red.png\"/>\n") +
                           toolbar("<togglebutton action=\"d\" image=\"blue.svg\"/>\n")));
    f.cwd.picture("images/red.png", QSize(16, 16), Qt::red);
    f.cwd.picture("images/green.png", QSize(12, 12), Qt::green);
    // An SVG file is accepted as a picture as well as PNG files.
    f.cwd.write("images/blue.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                "<rect width=\"8\" height=\"8\" fill=\"#0000ff\"/></svg>");
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));

    ImageList* images = f->Images();
    QCOMPARE(images->Count(), 4);
    const QList<QPair<QString, QColor>> expected = {
        {"a", Qt::red}, {"b", Qt::green}, {"c", Qt::red}, {"d", Qt::blue}};
    for (int i = 0; i < expected.size(); ++i) {
        QAction* button = FindButton(expected[i].first);
        // Places are counted from 1 in entry order: a=1, b=2, c=3 (red again, but in a new place)
        // and d=4 on the second toolbar. The separator takes no place.
        QCOMPARE(ButtonImage(button), i + 1);
        QCOMPARE(images->At(i + 1).toImage().pixelColor(0, 0), expected[i].second);
        QVERIFY(!button->icon().isNull());
        // The icon is drawn at its picture's own size, and a pixel inside the picture is sampled.
        QCOMPARE(button->icon().pixmap(images->At(i + 1).size()).toImage().pixelColor(1, 1),
                 expected[i].second);
    }
    // Place 0 and the place after the last one both give a null picture.
    QVERIFY(images->At(0).isNull());
    QVERIFY(images->At(5).isNull());
}

void TestToolbars::tenToolbars() {
    QByteArray bars;
    // Ten empty toolbars side by side, each 10 pixels wide, with no pictures needed.
    for (int i = 0; i < 10; ++i)
        bars += toolbar("", "x=\"" + QByteArray::number(i * 10) + "\" y=\"0\" w=\"10\"");
    ScreenFixture f(screen(bars));
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));
    QCOMPARE(gToolbars.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(gToolbars.at(i), f->Toolbar[i]);
    QCOMPARE(gToolbarCounter, 10);
}

void TestToolbars::eleventhToolbar() {
    QByteArray bars;
    for (int i = 0; i < 11; ++i)
        bars += toolbar("", "x=\"" + QByteArray::number(i * 10) + "\" y=\"0\" w=\"10\"");
    const QByteArray guidef = screen(bars);
    ScreenFixture f(guidef);
    QString error;
    // Loading stops at the eleventh toolbar and reports a fault.
    QVERIFY(!f.load(&error));

    // The eleventh toolbar element stands on line 23 (after <screen>, <window>
    // and ten toolbars of two lines each).
    const int line = guidef.left(guidef.indexOf("x=\"100\"")).count('\n') + 1;
    QCOMPARE(line, 23);
    const QRegularExpression where(
        QStringLiteral("^guidef\\.xml:(\\d+):(\\d+): element <toolbar [^>]*x=\"100\"[^>]*>: "));
    const QRegularExpressionMatch m = where.match(error);
    QVERIFY2(m.hasMatch(), qPrintable(error));
    QCOMPARE(m.captured(1).toInt(), line);
    QVERIFY(m.captured(2).toInt() > 0);
    // The message must mention the limit of ten toolbars.
    QVERIFY2(error.contains(QLatin1String("ten")), qPrintable(error));
    // The ten toolbars loaded before the fault stay registered.
    QCOMPARE(gToolbars.size(), 10);
}

void TestToolbars::badPicture_data() {
    QTest::addColumn<QByteArray>("entry");
    // problem is a piece of text the fault must contain: either the picture's path under images/
    // or, when no image is given, the quoted attribute name.
    QTest::addColumn<QString>("problem");

    QTest::newRow("missing file") << QByteArray("<button action=\"a\" image=\"gone.png\"/>")
                                  << "images/gone.png";
    QTest::newRow("not a picture")
        << QByteArray("<groupbutton action=\"a\" image=\"text.png\"/>") << "images/text.png";
    QTest::newRow("empty file") << QByteArray("<groupbutton action=\"a\" image=\"empty.png\"/>")
                                << "images/empty.png";
    QTest::newRow("no image") << QByteArray("<togglebutton action=\"a\"/>") << "\"image\"";
    // A directory is rejected even though it exists and holds a picture.
    QTest::newRow("a directory") << QByteArray("<button action=\"a\" image=\"sub\"/>")
                                 << "images/sub";
}

void TestToolbars::badPicture() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, problem);

    const QByteArray guidef =
        screen(toolbar("<button action=\"ok\" image=\"p.png\"/>\n" + entry + "\n"));
    ScreenFixture f(guidef);
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    f.cwd.write("images/text.png", "this is no picture\n");
    f.cwd.write("images/empty.png", "");
    // This picture is only there to make images/sub a real directory for the "a directory" row.
    f.cwd.picture("images/sub/x.png", QSize(4, 4), Qt::red);
    QString error;
    QVERIFY(!f.load(&error));

    const int line = guidef.left(guidef.indexOf(entry)).count('\n') + 1;
    const QRegularExpression where(QStringLiteral("^guidef\\.xml:(\\d+):(\\d+): element <"));
    const QRegularExpressionMatch m = where.match(error);
    QVERIFY2(m.hasMatch(), qPrintable(error));
    QCOMPARE(m.captured(1).toInt(), line);
    QVERIFY2(error.contains(problem), qPrintable(error));
    // The fault fits on a single line.
    QVERIFY2(!error.contains(u'\n'), qPrintable(error));
}

OVERLAY_TEST_MAIN(TestToolbars)
#include "tst_toolbars.moc"
