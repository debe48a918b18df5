/*
 * Drives the startup code through its globals. MeasureScreen turns screen metrics into work-area
 * sizes in twips. AddDefaultSettings and GetSetting fill and read the settings list. Main runs the
 * whole start from a command line, reading a settings.xml from the working directory when one is
 * there. Each test row begins from ResetStartupState, so globals left by one row cannot leak into
 * the next. The metrics helper builds the screen description that MeasureScreen and Main take, and
 * an empty work area stands for a failed query of the desktop work area.
 */
#include "Errors.h"
#include "MBase.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt runs init before every test function and every data row, so each row starts with reset
    // globals.
    void init() { ResetStartupState(); }

    void workArea_data();
    void workArea();
    void tallScreenDoesNotOverflow();
    void defaultsInOrder();
    void derivedOptions_data();
    void derivedOptions();
    void sequenceLoadsWindowsAfterSettings();
    void testingSwitch_data();
    void testingSwitch();
};

// tx and ty are twips per pixel; passing std::nullopt as area models a failed work-area query.
static ScreenMetrics metrics(double tx, double ty, QRect screen, std::optional<QRect> area) {
    ScreenMetrics m;
    m.twipsPerPixelX = tx;
    m.twipsPerPixelY = ty;
    m.screen = screen;
    m.workArea = area;
    return m;
}

void TestStartup::workArea_data() {
    QTest::addColumn<double>("tx");
    QTest::addColumn<double>("ty");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("queryOk");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("twipsY");

    // Expected sizes are pixels times twips per pixel: 1024 x 15 = 15360 wide and 738 x 15 = 11070
    // high; without a work area the full 768 rows give 11520.
    const QRect screen(0, 0, 1024, 768);
    QTest::newRow("task bar at the bottom")
        << 15.0 << 15.0 << screen << true << QRect(0, 0, 1024, 738) << 15360.0 << 11070 << 15;
    QTest::newRow("query failed: whole screen")
        << 15.0 << 15.0 << screen << false << QRect() << 15360.0 << 11520 << 15;
    QTest::newRow("120 dpi") << 12.0 << 12.0 << screen << true << QRect(0, 0, 1024, 738) << 12288.0
                             << 8856 << 12;
    // tx is 10.5 but the expected width is float(10.5) x 100, so the width comes from the float
    // gTwipsX, while ty 10.5 becomes the integer 10 and the height is 100 x 10 = 1000.
    QTest::newRow("fractional twips: x keeps fraction, y rounds")
        << 1440.0 / 144 * 1.05 << 10.5 << screen << true << QRect(0, 0, 100, 100)
        << double(float(10.5)) * 100 << 1000 << 10;
}

void TestStartup::workArea() {
    QFETCH(double, tx);
    QFETCH(double, ty);
    QFETCH(QRect, screen);
    QFETCH(bool, queryOk);
    QFETCH(QRect, area);
    QFETCH(double, width);
    QFETCH(int, height);
    QFETCH(int, twipsY);
    // When queryOk is false no work area is passed, so MeasureScreen has to fall back to the whole
    // screen rectangle.
    MeasureScreen(metrics(tx, ty, screen, queryOk ? std::optional<QRect>(area) : std::nullopt));
    QCOMPARE(gAreaWidth, width);
    QCOMPARE(gAreaHeight, height);
    QCOMPARE(gTwipsY, twipsY);
    QCOMPARE(gTwipsX, float(tx));
    // Measuring the screen alone must leave gToolbarCounter at zero.
    QCOMPARE(gToolbarCounter, 0);
}

void TestStartup::tallScreenDoesNotOverflow() {
    // A portrait 1600 x 2560 panel at 96 DPI: 38400 twips, beyond 16 bits.
    MeasureScreen(metrics(15, 15, QRect(0, 0, 1600, 2560), QRect(0, 0, 1600, 2560)));
    // 2560 x 15 = 38400 is above 32767, so a 16-bit signed height would wrap; both the work-area
    // path and the whole-screen fallback are checked.
    QCOMPARE(gAreaHeight, 38400);
    MeasureScreen(metrics(15, 15, QRect(0, 0, 1600, 2560), std::nullopt));
    QCOMPARE(gAreaHeight, 38400);
}

void TestStartup::defaultsInOrder() {
    AddDefaultSettings();
    QStringList names;
    for (const CSetting& s : gSettings)
        names << s.Name;
    // The list keeps insertion order and holds exactly these nine names.
    QCOMPARE(names, QStringList({"url", "refreshtime", "flashes", "ircserver", "ircport",
                                 "ircnickname", "ircperform", "ircchannel", "ircchannelkey"}));
    // refreshtime is stored as an int, while ircport stays the string 6667.
    QCOMPARE(GetSetting("refreshtime").typeId(), QMetaType::Int);
    QCOMPARE(GetSetting("refreshtime").toInt(), 5);
    QCOMPARE(GetSetting("flashes").toInt(), 4);
    QCOMPARE(GetSetting("ircport"), QVariant(QString("6667")));
    QCOMPARE(GetSetting("ircnickname"), QVariant(QString("DAZira")));
    QCOMPARE(GetSetting("ircchannel"), QVariant(QString("#zun")));
    QCOMPARE(GetSetting("ircperform"), QVariant(QString("")));
    QVERIFY(!GetSetting("ircserver").toString().isEmpty());
    QVERIFY(GetSetting("url").toString().startsWith("http://localhost"));
}

void TestStartup::derivedOptions_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<bool>("numPrefixes");
    QTest::addColumn<double>("flashes");
    // Without settings.xml the defaults hold: prefixes off, four flashes. Only the value 1 turns
    // numprefixes on; 0 and a word leave it off. A flashes value under 2, empty or not a number
    // comes out as 2, and a fraction such as 3.5 is kept.
    QTest::newRow("defaults") << QByteArray() << false << 4.0;
    QTest::newRow("numprefixes 1")
        << QByteArray("<entry name='numprefixes' value='1'/>") << true << 4.0;
    QTest::newRow("numprefixes 0")
        << QByteArray("<entry name='numprefixes' value='0'/>") << false << 4.0;
    QTest::newRow("numprefixes word")
        << QByteArray("<entry name='numprefixes' value='on'/>") << false << 4.0;
    QTest::newRow("flashes 7") << QByteArray("<entry name='flashes' value='7'/>") << false << 7.0;
    QTest::newRow("flashes 1") << QByteArray("<entry name='flashes' value='1'/>") << false << 2.0;
    QTest::newRow("flashes 0") << QByteArray("<entry name='flashes' value='0'/>") << false << 2.0;
    QTest::newRow("flashes empty")
        << QByteArray("<entry name='flashes' value=''/>") << false << 2.0;
    QTest::newRow("flashes word") << QByteArray("<entry name='flashes' value='many'/>") << false
                                  << 2.0;
    QTest::newRow("flashes 3.5") << QByteArray("<entry name='flashes' value='3.5'/>") << false
                                 << 3.5;
}

void TestStartup::derivedOptions() {
    QFETCH(QByteArray, entries);
    QFETCH(bool, numPrefixes);
    QFETCH(double, flashes);
    // TempCwd makes a fresh directory the current one, so Main reads only the settings.xml written
    // here.
    TempCwd cwd;
    if (!entries.isEmpty())
        QVERIFY(cwd.write("settings.xml", "<settings>" + entries + "</settings>"));
    Main("overlay", metrics(15, 15, QRect(0, 0, 800, 600), std::nullopt), {});
    QCOMPARE(gNumPrefixes, numPrefixes);
    QCOMPARE(gFlashes, flashes);
}

void TestStartup::sequenceLoadsWindowsAfterSettings() {
    TempCwd cwd;
    QVERIFY(cwd.write("settings.xml", "<s><entry name='ircport' value='7000'/></s>"));
    QStringList order;
    WindowLoaders loaders;
    // The loader records the setting and the area height it sees: ircport 7000 from the file and
    // 570 x 15 = 8550, proving both are ready before any window loads.
    loaders.loadMain = [&] {
        order << "main:" + GetSetting("ircport").toString() + ":" + QString::number(gAreaHeight);
    };
    loaders.loadIrc = [&] { order << "irc"; };
    Main("overlay", metrics(15, 15, QRect(0, 0, 800, 600), QRect(0, 0, 800, 570)), loaders);
    // The main window also loads before the IRC window.
    QCOMPARE(order, QStringList({"main:7000:8550", "irc"}));
}

void TestStartup::testingSwitch_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("switches");
    // The switch is matched as a case-sensitive substring anywhere in the command line, even
    // inside a word.
    QTest::newRow("plain") << "overlay /TESTING" << true;
    QTest::newRow("inside a word") << "overlay x/TESTINGy" << true;
    QTest::newRow("lower case") << "overlay /testing" << false;
    QTest::newRow("absent") << "overlay" << false;
}

void TestStartup::testingSwitch() {
    QFETCH(QString, commandLine);
    QFETCH(bool, switches);
    TempCwd cwd;
    Main(commandLine, metrics(15, 15, QRect(0, 0, 800, 600), std::nullopt), {});
    const QString now = QDir::currentPath();
    // canonicalPath resolves symbolic links, so a temporary directory reached through a link still
    // compares equal. With the switch Main moves to OVERLAY_EXAMPLES_DIR; otherwise it stays in
    // the temporary directory.
    if (switches)
        QCOMPARE(QDir(now).canonicalPath(), QDir(OVERLAY_EXAMPLES_DIR).canonicalPath());
    else
        QCOMPARE(QDir(now).canonicalPath(), QDir(cwd.path()).canonicalPath());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
