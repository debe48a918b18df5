// The screen definition loader, display elements, placement and conditions,
// on a real main window (offscreen).

#include "Control.h"
#include "Elements.h"
#include "ScreenEvents.h"
#include "ScreenFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

namespace {

QByteArray gui(const QByteArray& window, const QByteArray& conditions = QByteArray(),
               const QByteArray& windowAttrs = QByteArray()) {
    return "<gui>\n<window " + windowAttrs + ">\n" + window + "\n</window>\n<conditions>\n" +
           conditions + "\n</conditions>\n</gui>\n";
}

// The Control behind the object at that index, in the order the loader filled gObjects.
Control* controlOf(int index) {
    return gObjects.at(size_t(index))->h;
}

}  // namespace

class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void sectionsInAnyCaseAndOrder();
    void controlNames();
    void placement_data();
    void placement();
    void lineEnds_data();
    void lineEnds();
    void fixedControlsTakeColours();
    void showAndHide();
    void lineOfOtherConditionDisappears();
    void conditionsPlaceWindow_data();
    void conditionsPlaceWindow();
    void conditionReading();
    void sharedControlLastObjectDecides();
    void withoutDefaultConditionNothingIsPlaced();
    void imageSizes();
    void postLoadOrder();
    void demoScreenLoads();
    void brokenDefinitions_data();
    void brokenDefinitions();
    void longAttributesGiveShortMessages_data();
    void longAttributesGiveShortMessages();
    void beyondWhatAWindowCanHave_data();
    void beyondWhatAWindowCanHave();
};

void TestLoader::sectionsInAnyCaseAndOrder() {
    // Conditions before the window, sections in capitals, two window sections.
    ScreenFixture f(
        "<gui><CONDITIONS><entry name='a' x='1' y='2' w='30' h='40'/></CONDITIONS>"
        "<Window defaultcondition='a' playcondition='a'>"
        "<elem type='frame' x='1'/></Window>"
        "<other><elem type='frame'/></other>"
        "<window><ELEM type='frame' x='2'/></window></gui>");
    QVERIFY(f.load());
    // Section and element names match in any case, the other section is skipped, and both window
    // sections add their elements. x 1 and 2 pixels become 15 and 30 twips.
    QCOMPARE(gObjects.size(), size_t(2));
    QCOMPARE(gConditions.size(), size_t(1));
    // The second window section has no attributes: both become empty.
    QCOMPARE(gDefaultCondition, QString());
    QCOMPARE(gPlayCondition, QString());
    QCOMPARE(gObjects[0]->X, 15.0);
    QCOMPARE(gObjects[1]->X, 30.0);
}

void TestLoader::controlNames() {
    ScreenFixture f(
        gui("<elem type='line'/><elem type='line'/><elem type='Line'/>"
            "<elem type='line'/><elem type='image' src='empty.png'/>"
            "<elem type='frame'/><elem type='image' src='p.png'/><junk type='line'/>"));
    // A zero-byte image file does not stop the load, unlike the text file that brokenDefinitions
    // passes off as a picture.
    QVERIFY(f.cwd.write("images/empty.png", QByteArray()));
    QVERIFY(f.cwd.picture("images/p.png", QSize(4, 4), Qt::red));
    QVERIFY(f.load());
    QStringList names;
    for (const auto& o : gObjects)
        names << o->h->objectName();
    // Names run from 1 without gaps in gObjects order, and UniqueElemName hands out the next
    // number.
    QCOMPARE(names, QStringList({"TEMP_ELEM_1", "TEMP_ELEM_2", "TEMP_ELEM_3", "TEMP_ELEM_4",
                                 "TEMP_ELEM_5"}));
    QVERIFY(qobject_cast<LineControl*>(controlOf(2)));
    QVERIFY(qobject_cast<ShapeControl*>(controlOf(3)));
    QVERIFY(qobject_cast<PictureBox*>(controlOf(4)));
    QCOMPARE(UniqueElemName(), QString("TEMP_ELEM_6"));
}

void TestLoader::placement_data() {
    // Work area 1024 x 738 pixels at 15 twips per pixel.
    QTest::addColumn<QByteArray>("elem");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // Pixels are multiplied by 15, so the work area is 15360 by 11070 twips, and x 10 gives 150. A
    // star runs to the far edge, so w='*' from x 24 is 15360 - 360 = 15000; a negative size ends
    // that many pixels before the edge.
    QTest::newRow("plain frame") << QByteArray("<elem type='frame' x='10' y='20' w='100' h='50'/>")
                                 << 150.0 << 300 << 1500.0 << 750.0;
    // X keeps fractions but Y is whole: y 20.5 is 307.5 twips and comes out as 308.
    QTest::newRow("fraction of x kept")
        << QByteArray("<elem type='frame' x='10.5' y='20.5'/>") << 157.5 << 308 << 0.0 << 0.0;
    QTest::newRow("star from the left edge")
        << QByteArray("<elem type='frame' x='24' y='0' w='*' h='*'/>") << 360.0 << 0 << 15000.0
        << 11070.0;
    QTest::newRow("negative sizes end before the edge")
        << QByteArray("<elem type='textbox' x='10' y='100' w='-10' h='-10'/>") << 150.0 << 1500
        << 15360.0 - 150 - 150 << 11070.0 - 150 - 1500;
    // A negative x leaves a frame left of the origin but puts an image that far from the right
    // edge: 15360 - 750.
    QTest::newRow("frame x -50 is left of the origin")
        << QByteArray("<elem type='frame' x='-50' w='10'/>") << -750.0 << 0 << 150.0 << 0.0;
    QTest::newRow("image x -50 counts from the right edge")
        << QByteArray("<elem type='image' src='p.png' x='-50' y='-20' w='10' h='10'/>")
        << 15360.0 - 750 << 11070 - 300 << 150.0 << 150.0;
    // A star width on an image runs from x to the right edge, 15360 - 1500.
    QTest::newRow("image star width, plain height")
        << QByteArray("<elem type='image' src='p.png' x='100' w='*' h='100'/>") << 1500.0 << 0
        << 15360.0 - 1500 << 1500.0;
    // Without w and h an image takes the picture's 20 by 10 pixels, 300 by 150 twips.
    QTest::newRow("image natural size") << QByteArray("<elem type='image' src='p.png' x='1'/>")
                                        << 15.0 << 0 << 20 * 15.0 << 10 * 15.0;
    QTest::newRow("missing attributes")
        << QByteArray("<elem type='browser'/>") << 0.0 << 0 << 0.0 << 0.0;
}

void TestLoader::placement() {
    QFETCH(QByteArray, elem);
    QFETCH(double, x);
    QFETCH(int, y);
    QFETCH(double, width);
    QFETCH(double, height);
    ScreenFixture f(gui(elem));
    QVERIFY(f.cwd.picture("images/p.png", QSize(20, 10), Qt::red));
    QVERIFY(f.load());
    QCOMPARE(gObjects.size(), size_t(1));
    const CObject& o = *gObjects[0];
    QCOMPARE(o.X, x);
    QCOMPARE(o.Y, y);
    QCOMPARE(o.h->Width(), width);
    QCOMPARE(o.h->Height(), height);
}

void TestLoader::lineEnds_data() {
    QTest::addColumn<QByteArray>("elem");
    QTest::addColumn<double>("x2");
    QTest::addColumn<double>("y2");
    // w='1' makes a line vertical, with h giving the end y; h='1' makes it horizontal, with w
    // giving the end x. Both are end coordinates, not lengths. With both equal to 1 it counts as
    // vertical: X2 = 5 x 15 = 75 and Y2 = 15.
    QTest::newRow("vertical w 1 h 1")
        << QByteArray("<elem type='line' x='5' y='7' w='1' h='1'/>") << 75.0 << 15.0;
    QTest::newRow("vertical to the bottom")
        << QByteArray("<elem type='line' x='5' y='7' w='1' h='*'/>") << 75.0 << 11070.0;
    QTest::newRow("horizontal to the right edge")
        << QByteArray("<elem type='line' x='5' y='7' w='*' h='1'/>") << 15360.0 << 105.0;
    QTest::newRow("horizontal ends 10 px before the edge")
        << QByteArray("<elem type='line' x='5' y='7' w='-10' h='1'/>") << 15360.0 - 150 << 105.0;
    // w is the end, so x 10 with w 200 ends at 200 x 15 = 3000, not 3150.
    QTest::newRow("w is an end coordinate")
        << QByteArray("<elem type='line' x='10' w='200' h='1'/>") << 3000.0 << 0.0;
    // With neither w nor h equal to 1 both ends stay 0, yet the line is still shown.
    QTest::newRow("neither w nor h is 1")
        << QByteArray("<elem type='line' x='5' y='7' w='5' h='7'/>") << 0.0 << 0.0;
}

void TestLoader::lineEnds() {
    QFETCH(QByteArray, elem);
    QFETCH(double, x2);
    QFETCH(double, y2);
    ScreenFixture f(gui(elem));
    QVERIFY(f.load());
    auto* line = qobject_cast<LineControl*>(controlOf(0));
    QVERIFY(line);
    QVERIFY(gObjects[0]->IsLine);
    QCOMPARE(line->X2, x2);
    QCOMPARE(line->Y2, y2);
    QVERIFY(line->Visible());
}

void TestLoader::fixedControlsTakeColours() {
    ScreenFixture f(
        gui("<elem type='clock' color='#FF0000' font='big'/>"
            "<elem type='textbox' color='#00FF00' bgcolor='#0000FF'/>"
            "<elem type='playlist' color='#010203' bgcolor='#040506'/>"
            "<elem type='frame' color='#F80'/>"));
    QVERIFY(f.load());
    // Each fixed control takes color as its text colour and bgcolor as its background, while font
    // only names a fontdef on the object.
    QCOMPARE(f->lblTime->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(f->TextboxForeColor(), ParseColor("#00FF00"));
    QCOMPARE(f->TextboxBackColor(), ParseColor("#0000FF"));
    QCOMPARE(f->Playlist->palette().color(QPalette::Base), QColor(4, 5, 6));
    QCOMPARE(gObjects[0]->Fontdef, QString("big"));
    // The short form #F80 is stored as 35071, which is 0x0088FF with red in the low byte.
    QCOMPARE(qobject_cast<ShapeControl*>(controlOf(3))->BorderColor, 35071u);
    // The design-time fonts stay.
    QCOMPARE(f->lblTime->font().pointSize(), 30);
    QVERIFY(f->lblTime->font().bold());
    QCOMPARE(f->Textbox->font().pointSize(), 18);
    QCOMPARE(f->Playlist->font().pointSizeF(), 9.75);
}

void TestLoader::showAndHide() {
    ScreenFixture f(
        gui("<elem type='textbox' x='10' y='20' w='30' h='40'/>"
            "<elem type='line' x='1' y='2' w='1' h='50'/>"));
    QVERIFY(f.load());
    CObject& box = *gObjects[0];
    CObject& line = *gObjects[1];
    // Hiding moves a control to FormWidth() + 9999 on both axes, outside the window. Show puts
    // back the object's own place, both in twips and as widget pixels.
    box.Hide();
    const double off = f->FormWidth() + 9999;
    QCOMPARE(box.h->Left(), off);
    QCOMPARE(box.h->Top(), off);
    QVERIFY(f->Textbox->x() > f->width());
    box.Show();
    QCOMPARE(box.h->Left(), 150.0);
    QCOMPARE(box.h->Top(), 300.0);
    QCOMPARE(f->Textbox->geometry(), QRect(10, 20, 30, 40));

    auto* l = qobject_cast<LineControl*>(line.h);
    // Show rebuilds a line from its object, undoing SetStart: x 1 and y 2 give 15 and 30, and
    // w='1' with h 50 gives the vertical end at 15, 750.
    l->SetStart(999, 999);
    line.Show();
    QCOMPARE(l->X1, 15.0);
    QCOMPARE(l->Y1, 30.0);
    QCOMPARE(l->X2, 15.0);
    QCOMPARE(l->Y2, 750.0);
}

void TestLoader::lineOfOtherConditionDisappears() {
    ScreenFixture f(gui("<elem type='line' condition='a' x='1' y='2' w='100' h='1'/>",
                        "<entry name='a' x='0' y='0' w='200' h='200'/>"
                        "<entry name='b' x='0' y='0' w='200' h='200'/>",
                        "defaultcondition='a'"));
    QVERIFY(f.load());
    auto* line = qobject_cast<LineControl*>(controlOf(0));
    // Under another condition a line is marked OffScreen rather than moved. Returning to its
    // condition restores it at x 1, which is 15 twips.
    QVERIFY(!line->OffScreen);
    ExecuteAction("condition:b");
    QVERIFY(line->OffScreen);
    ExecuteAction("condition:a");
    QVERIFY(!line->OffScreen);
    QCOMPARE(line->X1, 15.0);
}

void TestLoader::conditionsPlaceWindow_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<bool>("sticky");
    // A condition places the window itself in pixels. Stars fill the 1024 by 738 work area, and
    // -20 leaves 20 pixels off, giving 1004. Any non-zero number makes the window sticky, which
    // also sets the stays-on-top flag; the word yes does not.
    QTest::newRow("plain") << QByteArray("<entry name='c' x='10' y='20' w='300' h='200'/>")
                           << QRect(10, 20, 300, 200) << false;
    QTest::newRow("whole work area") << QByteArray("<entry name='c' x='0' y='0' w='*' h='*'/>")
                                     << QRect(0, 0, 1024, 738) << false;
    QTest::newRow("20 px narrower") << QByteArray("<entry name='c' x='0' y='0' w='-20' h='*'/>")
                                    << QRect(0, 0, 1004, 738) << false;
    QTest::newRow("sticky 1") << QByteArray("<entry name='c' x='1' y='1' w='9' h='9' sticky='1'/>")
                              << QRect(1, 1, 9, 9) << true;
    QTest::newRow("sticky -1") << QByteArray(
                                      "<entry name='c' x='1' y='1' w='9' h='9' sticky='-1'/>")
                               << QRect(1, 1, 9, 9) << true;
    QTest::newRow("sticky 0.5") << QByteArray(
                                       "<entry name='c' x='1' y='1' w='9' h='9' sticky='.5'/>")
                                << QRect(1, 1, 9, 9) << true;
    QTest::newRow("sticky yes") << QByteArray(
                                       "<entry name='c' x='1' y='1' w='9' h='9' sticky='yes'/>")
                                << QRect(1, 1, 9, 9) << false;
    QTest::newRow("sticky 0") << QByteArray("<entry name='c' x='1' y='1' w='9' h='9' sticky='0'/>")
                              << QRect(1, 1, 9, 9) << false;
}

void TestLoader::conditionsPlaceWindow() {
    QFETCH(QByteArray, entry);
    QFETCH(QRect, pixels);
    QFETCH(bool, sticky);
    ScreenFixture f(gui("", entry, "defaultcondition='c'"));
    QVERIFY(f.load());
    QCOMPARE(f->geometry(), pixels);
    QCOMPARE(gSticky, sticky);
    QCOMPARE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint), sticky);
    QVERIFY(f->isVisible());
}

void TestLoader::conditionReading() {
    ScreenFixture f(gui("",
                        "<entry name='night' x='1' y='2' w='3' h='4'/>"
                        "<entry name='night' x='5' y='6' w='7' h='8'/>"
                        "<Entry name='late' x='0' y='0'/>"
                        "<entry name='later' x='0' y='0'/>",
                        "defaultcondition='night'"));
    QVERIFY(f.load());
    // Four entries give two conditions, and later is not among them.
    QCOMPARE(gConditions.size(), size_t(2));
    // Only the first of two conditions of the same name is ever applied.
    QCOMPARE(f->geometry(), QRect(1, 2, 3, 4));
    QCOMPARE(gCurrentCondition, QStringLiteral("night"));
    QSignalSpy applied(ScreenEvents::instance(), &ScreenEvents::conditionApplied);
    // Applying the current condition again still emits conditionApplied once, with its name, and
    // keeps the first night's place.
    ExecuteAction("condition:night");
    QCOMPARE(f->geometry(), QRect(1, 2, 3, 4));
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied.at(0).at(0).toString(), QStringLiteral("night"));
    // A name that no condition has changes nothing.
    ExecuteAction("condition:nowhere");
    QCOMPARE(applied.size(), 1);
    QCOMPARE(gCurrentCondition, QStringLiteral("night"));
    QVERIFY(!FindCondition("later"));
    const CCondition& c = *gConditions[0];
    // Conditions keep twips: 1, 2, 3 and 4 pixels become 15, 30, 45 and 60.
    QCOMPARE(c.X, 15);
    QCOMPARE(c.Y, 30);
    QCOMPARE(c.Width, 45);
    QCOMPARE(c.Height, 60);
}

void TestLoader::sharedControlLastObjectDecides() {
    ScreenFixture f(
        gui("<elem type='browser' condition='a' x='10' y='10' w='50' h='50'/>"
            "<elem type='browser' condition='b' x='100' y='100' w='60' h='60'/>"
            "<elem type='clock' x='1' y='1' w='5' h='5'/>",
            "<entry name='a' x='0' y='0' w='500' h='500'/>"
            "<entry name='b' x='0' y='0' w='500' h='500'/>",
            "defaultcondition='a'"));
    QVERIFY(f.load());
    QCOMPARE(gObjects.size(), size_t(3));
    // Both browser elements share the window's one browser control, so the order of their objects
    // decides where it ends up.
    QCOMPARE(gObjects[0]->h, gObjects[1]->h);
    // Under "a" the second object hides the shared browser after the first showed it.
    QVERIFY(f->Browser->widget()->x() > f->width());
    ExecuteAction("condition:b");
    QCOMPARE(f->Browser->widget()->pos(), QPoint(100, 100));
    // The size is the last element's, whatever the condition.
    QCOMPARE(f->Browser->widget()->size(), QSize(60, 60));
    // An object of no condition is shown under every one.
    QCOMPARE(f->lblTime->pos(), QPoint(1, 1));
}

void TestLoader::withoutDefaultConditionNothingIsPlaced() {
    ScreenFixture f(
        gui("<elem type='textbox' x='10' y='10' w='50' h='50'/>"
            "<elem type='frame' x='10' y='10' w='50' h='50'/>",
            "<entry name='a' x='0' y='0' w='500' h='500'/>"));
    // Without a defaultcondition no condition is applied, yet the window is still shown.
    QVERIFY(f.load());
    QVERIFY(f->isVisible());
    const double off = f->FormWidth() + 9999;
    QCOMPARE(controlOf(0)->Left(), off);   // the fixed control stays out of sight
    QCOMPARE(controlOf(1)->Left(), 0.0);   // the frame stays where it was made
    QCOMPARE(f->size(), QSize(241, 233));  // the design-time size
}

void TestLoader::imageSizes() {
    // A 4 x 4 picture in a 10 x 6 element is repeated; at natural size it is drawn once.
    ScreenFixture f(
        gui("<elem type='image' src='p.png' x='0' y='0' w='10' h='6'/>"
            "<elem type='image' src='p.png' x='0' y='0'/>"));
    QVERIFY(f.cwd.picture("images/p.png", QSize(4, 4), Qt::green));
    QVERIFY(f.load());
    auto* tiled = qobject_cast<PictureBox*>(controlOf(0));
    auto* natural = qobject_cast<PictureBox*>(controlOf(1));
    // A given size that differs from the picture makes the box tile it, while without w and h the
    // box takes the picture's own 4 by 4.
    QVERIFY(tiled->box()->tiled());
    QCOMPARE(tiled->box()->size(), QSize(10, 6));
    QVERIFY(!natural->box()->tiled());
    QCOMPARE(natural->box()->size(), QSize(4, 4));
    // The box must be visible only when the window itself is.
    QVERIFY(tiled->box()->isVisible() || !f->isVisible());
}

void TestLoader::postLoadOrder() {
    // A pressed group button's action runs after the default condition: the
    // screen ends in "b", and the clock and the page were ticked once each.
    ScreenFixture f(
        gui("<toolbar x='0' y='0' w='100'>"
            "<groupbutton action='condition:b' image='i.png' pressed='1'/></toolbar>"
            "<elem type='clock' condition='b' x='3' y='4' w='10' h='10'/>",
            "<entry name='a' x='0' y='0' w='100' h='100'/>"
            "<entry name='b' x='5' y='5' w='200' h='200'/>",
            "defaultcondition='a'"));
    QVERIFY(f.cwd.picture("images/i.png", QSize(16, 16), Qt::blue));
    QVERIFY(f.load());
    // The window ends in b's place, and the clock, placed only under b, sits at 3, 4. Its text has
    // left the placeholder, and the browser stub saw one navigate with an empty address and then
    // one refresh.
    QCOMPARE(f->geometry(), QRect(5, 5, 200, 200));
    QCOMPARE(f->lblTime->pos(), QPoint(3, 4));
    QVERIFY(f->lblTime->text() != "xx:xx:xx");
    QCOMPARE(f.browser->calls, QStringList({"navigate:", "refresh"}));
    QVERIFY(f->isVisible());
}

void TestLoader::demoScreenLoads() {
    // The definition that scripts/demo shows: it loads, lands in its default
    // condition and then in the one its schedule has in force (night from
    // 20:00 to 07:00), and every condition and toolbar button works from it.
    ScreenFixture f("<gui/>");
    // The examples directory becomes the working directory, so the loader reads the demo's guidef
    // and images. The time is read before loading so that the expected condition can be derived
    // from it.
    QVERIFY(QDir::setCurrent(QStringLiteral(OVERLAY_EXAMPLES_DIR)));
    const QTime now = QTime::currentTime();
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));
    QCOMPARE(gDefaultCondition, QString("day"));
    QCOMPARE(gConditions.size(), size_t(2));
    // 07:00 up to, but not including, 20:00 counts as day.
    const bool byDay = now >= QTime(7, 0) && now < QTime(20, 0);
    QCOMPARE(gCurrentCondition, byDay ? QString("day") : QString("night"));
    ExecuteAction("condition:day");
    QCOMPARE(f->geometry(), QRect(0, 0, 1024, 738));
    QVERIFY(!gSticky);
    // Under day the browser lies within the window and alignl is pressed; under night the window
    // is sticky and the browser lies beyond its width.
    QCOMPARE(gToolbars.size(), 1);
    QVERIFY(ButtonPressed(FindButton("condition:day")));
    QVERIFY(ButtonPressed(FindButton("alignl")));
    QVERIFY(f->Browser->widget()->x() < f->width());
    ExecuteAction("condition:night");
    QVERIFY(gSticky);
    QVERIFY(ButtonPressed(FindButton("condition:night")));
    QVERIFY(ButtonPressed(FindButton("sticky")));
    QVERIFY(f->Browser->widget()->x() > f->width());
    QCOMPARE(f->Textbox->pos(), QPoint(10, 144));
}

void TestLoader::brokenDefinitions_data() {
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("problem");
    // The empty guidef of this row has its file deleted below, so the loader finds no file at all.
    QTest::newRow("missing file") << QByteArray() << "guidef.xml:"
                                  << "missing";
    QTest::newRow("not well-formed") << QByteArray("<gui>\n<window>\n</gui>") << "guidef.xml:3:"
                                     << "not well-formed";
    QTest::newRow("image file missing")
        << gui("<elem type='image' src='none.png'/>") << "guidef.xml:3:"
        << "images/none.png does not exist";
    QTest::newRow("image not a picture")
        << gui("<elem type='image' src='text.png'/>") << "guidef.xml:3:"
        << "is not a picture";
    QTest::newRow("condition without x") << gui("", "<entry name='a' y='1'/>") << "guidef.xml:6:"
                                         << "no \"x\"";
    QTest::newRow("condition y not a number")
        << gui("", "<entry name='a' x='1' y='top'/>") << "guidef.xml:6:"
        << "\"y\" is not a number";
    QTest::newRow("dimension overflows")
        << gui("<elem type='frame' w='99999999999'/>") << "guidef.xml:3:"
        << "32 bits";
    QTest::newRow("schedule time out of range")
        << QByteArray(
               "<gui>\n<window/>\n<schedule>\n  <entry at='07:00' action='mark'/>\n"
               "  <entry at='25:00' action='mark'/>\n</schedule>\n</gui>\n")
        << "guidef.xml:5:3: element <entry "
        << "\"25:00\" is no time of day";
    QTest::newRow("condition size overflows")
        << gui("", "<entry name='a' x='1' y='1' h='999999999'/>") << "guidef.xml:6:"
        << "32 bits";
}

void TestLoader::brokenDefinitions() {
    QFETCH(QByteArray, guidef);
    QFETCH(QString, place);
    QFETCH(QString, problem);
    ScreenFixture f(guidef);
    if (guidef.isEmpty())
        QVERIFY(QFile::remove(f.cwd.filePath("guidef.xml")));
    // Every row also gets images/text.png, a text file with a picture's name.
    QVERIFY(f.cwd.write("images/text.png", "this is text"));
    QString error;
    QVERIFY(!f.load(&error));
    QVERIFY2(error.startsWith(place), qPrintable(error));
    QVERIFY2(error.contains(problem), qPrintable(error));
}

void TestLoader::longAttributesGiveShortMessages_data() {
    // A message quotes the start of the element and of the value only, and
    // always gives line and column.
    const QByteArray huge(100000, 'q');
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("place");
    QTest::newRow("picture name") << gui("  <elem type='image' src='" + huge + "'/>")
                                  << "guidef.xml:3:3: element <elem ";
    QTest::newRow("condition coordinate")
        << gui("", "<entry name='a' x='1' y='" + huge + "'/>") << "guidef.xml:6:1: element <entry ";
    QTest::newRow("button picture")
        << gui("<toolbar>\n  <button action='x' image='" + huge + "'/></toolbar>")
        << "guidef.xml:4:3: element <button ";
    QTest::newRow("eleventh toolbar")
        << gui(QByteArray("<toolbar/>").repeated(10) + "\n <toolbar hint='" + huge + "'/>")
        << "guidef.xml:4:2: element <toolbar ";
}

void TestLoader::longAttributesGiveShortMessages() {
    QFETCH(QByteArray, guidef);
    QFETCH(QString, place);
    ScreenFixture f(guidef);
    QString error;
    QVERIFY(!f.load(&error));
    // The message is cut to 300 or 400 characters for printing, so a failure does not dump the
    // long value.
    QVERIFY2(error.startsWith(place), qPrintable(error.left(300)));
    QVERIFY2(error.size() < 300, qPrintable(error.left(400)));
}

void TestLoader::beyondWhatAWindowCanHave_data() {
    // X11 keeps the places and sizes of windows in 16 bits: a value beyond
    // 32767 pixels cannot be shown and is refused where it is read, naming the
    // element and the attribute.
    QTest::addColumn<QByteArray>("guidef");
    QTest::addColumn<QString>("problem");  // empty: it loads
    // The limit applies to the value in pixels after it is resolved. From y -32760, a star height
    // to the 738-pixel bottom is 738 + 32760 = 33498, and an image x of -40000 from the right edge
    // is 1024 - 40000 = -38976.
    const QString limit = QStringLiteral("a window has at most 32767 pixels a side");
    auto line = [](const QByteArray& x) {
        return gui("<elem type='line' x='" + x + "' y='7' w='*' h='1'/>");
    };
    auto condition = [](const QByteArray& attrs) {
        return gui("", "<entry name='a' " + attrs + "/>", "defaultcondition='a'");
    };
    // Huge numbers print in exponent form, and 1e999 exceeds a double and prints as inf. 32767 and
    // -32767 load, but 32768 does not.
    QTest::newRow("line x 1e18") << line("1e18") << "\"x\" is 1e+18 pixels: " + limit;
    QTest::newRow("line x 2147483648") << line("2147483648") << "\"x\" is 2147483648 pixels";
    QTest::newRow("line x 1e308") << line("1e308") << "\"x\" is 1e+308 pixels";
    QTest::newRow("line x -1e308") << line("-1e308") << "\"x\" is -1e+308 pixels";
    QTest::newRow("line x beyond a double") << line("1e999") << "\"x\" is inf pixels";
    QTest::newRow("line x 32767") << line("32767") << QString();
    QTest::newRow("line x -32767") << line("-32767") << QString();
    QTest::newRow("line x 32768") << line("32768") << "\"x\" is 32768 pixels";
    // For a vertical line h is the end y, so 40000 is checked as a place.
    QTest::newRow("vertical line ends too low")
        << gui("<elem type='line' x='1' y='7' w='1' h='40000'/>") << "\"h\" is 40000 pixels";
    QTest::newRow("frame x") << gui("<elem type='frame' x='40000' y='1' w='5' h='5'/>")
                             << "\"x\" is 40000 pixels";
    QTest::newRow("frame w") << gui("<elem type='frame' x='1' y='1' w='99999999' h='5'/>")
                             << "\"w\" is 99999999 pixels";
    QTest::newRow("frame h to the edge from far above")
        << gui("<elem type='frame' x='1' y='-32760' w='5' h='*'/>") << "\"h\" is 33498 pixels";
    QTest::newRow("textbox y") << gui("<elem type='textbox' x='1' y='-40000' w='5' h='5'/>")
                               << "\"y\" is -40000 pixels";
    QTest::newRow("image y") << gui("<elem type='image' src='p.png' x='1' y='33000'/>")
                             << "\"y\" is 33000 pixels";
    QTest::newRow("image x from the right edge")
        << gui("<elem type='image' src='p.png' x='-40000' y='1'/>") << "\"x\" is -38976 pixels";
    QTest::newRow("toolbar w") << gui("<toolbar x='0' y='0' w='50000'/>")
                               << "\"w\" is 50000 pixels";
    QTest::newRow("condition w 99999999")
        << condition("x='0' y='0' w='99999999' h='5'") << "\"w\" is 99999999 pixels";
    QTest::newRow("condition h 99999999")
        << condition("x='0' y='0' w='5' h='99999999'") << "\"h\" is 99999999 pixels";
    QTest::newRow("condition x") << condition("x='-40000' y='0' w='5' h='5'")
                                 << "\"x\" is -40000 pixels";
    // Condition values of exactly -32767 and 32767 load.
    QTest::newRow("condition at the limit")
        << condition("x='-32767' y='32767' w='32767' h='32767'") << QString();
}

void TestLoader::beyondWhatAWindowCanHave() {
    QFETCH(QByteArray, guidef);
    QFETCH(QString, problem);
    ScreenFixture f(guidef);
    QVERIFY(f.cwd.picture("images/p.png", QSize(4, 4), Qt::red));
    QString error;
    const bool loaded = f.load(&error);
    if (problem.isEmpty()) {
        QVERIFY2(loaded, qPrintable(error));
        return;
    }
    QVERIFY2(!loaded, "loaded");
    // A refusal names the file, then line and column, then the element, in the form
    // guidef.xml:line:column: element <name.
    QVERIFY2(error.startsWith("guidef.xml:") && error.contains(": element <"), qPrintable(error));
    QVERIFY2(error.contains(problem), qPrintable(error));
}

OVERLAY_TEST_MAIN(TestLoader)
#include "tst_loader.moc"
