/*
 * Checks the value parsers against the globals set in init: colours read from hex text, dimension
 * text turned into twips for the horizontal (1) or vertical (2) axis, the same with the window
 * limit and its error message, and twips turned back into pixels clamped to the int range. Each
 * test function reads its rows from its _data twin, and QTest fetches them one row at a time.
 */
#include "Control.h"
#include "Errors.h"
#include "MBase.h"
#include "Values.h"

#include <QTest>
#include <climits>
#include <limits>

class TestValues : public QObject {
    Q_OBJECT
private slots:
    void init();
    void parseColor_data();
    void parseColor();
    void qcolorRoundTrip();
    void dimension_data();
    void dimension();
    void dimensionOverflow();
    void windowDimension_data();
    void windowDimension();
    void twipsToPixelsStaysInRange_data();
    void twipsToPixelsStaysInRange();
};

void TestValues::init() {
    // 1024 x 738 work area at 15 twips per pixel.
    ResetStartupState();
    // QTest runs init before every test function, so each data row starts from the same 15-twip
    // scale and work area, whatever an earlier row changed.
    gTwipsX = 15;
    gTwipsY = 15;
    gAreaWidth = 15360;
    gAreaHeight = 11070;
}

void TestValues::parseColor_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("value");
    // Red lands in the low byte and blue in the high one: "#FF8000" gives 0x0080FF, which is
    // 33023.
    QTest::newRow("#FF8000") << "#FF8000" << 33023u;
    // Each of the three digits is doubled: F, 8, 0 become 0xFF, 0x88, 0x00, and 0x0088FF is 35071.
    QTest::newRow("#F80") << "#F80" << 35071u;
    QTest::newRow("FFF without #") << "FFF" << 16777215u;
    QTest::newRow("#ffffff") << "#ffffff" << 16777215u;
    QTest::newRow("red") << "#FF0000" << 255u;
    QTest::newRow("green") << "#00FF00" << 65280u;
    QTest::newRow("blue") << "#0000FF" << 16711680u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("#F") << "#F" << 0u;
    QTest::newRow("#AB") << "#AB" << 11206827u;
    QTest::newRow("a colour name") << "red" << 14544384u;
    // Only the first six digits count: red 0x12, green 0x34, blue 0x56 give 0x563412, which is
    // 7877650.
    QTest::newRow("eight digits") << "#12345678" << 7877650u;
    QTest::newRow("not hex") << "#GGGGGG" << 0u;
    // Red is read from "F " (the blank is skipped), green from "F0".
    QTest::newRow("blank inside a channel") << "#F F0000" << 61455u;
}

void TestValues::parseColor() {
    QFETCH(QString, text);
    QFETCH(uint, value);
    QCOMPARE(ParseColor(text), value);
}

void TestValues::qcolorRoundTrip() {
    const QColor c = ToQColor(ParseColor("#102030"));
    QCOMPARE(c, QColor(0x10, 0x20, 0x30));
    QCOMPARE(FromQColor(c), ParseColor("#102030"));
}

void TestValues::dimension_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("twips");
    // A star takes the work area's size on that axis less the origin. From 360 twips (24 px) that
    // is 15360 - 360 = 15000.
    QTest::newRow("star h") << "*" << 1 << 0 << 15360;
    QTest::newRow("star h from 24 px") << "*" << 1 << 360 << 15000;
    QTest::newRow("star v") << "*" << 2 << 0 << 11070;
    QTest::newRow("star v from 10 px") << "*" << 2 << 150 << 10920;
    // A negative number counts back from the far edge: -20 px is 300 twips, so 15360 - 300, less
    // any origin.
    QTest::newRow("negative h") << "-20" << 1 << 0 << 15360 - 300;
    QTest::newRow("negative h with origin") << "-10" << 1 << 150 << 15360 - 150 - 150;
    QTest::newRow("negative v") << "-20" << 2 << 0 << 11070 - 300;
    // A plain number is pixels times 15 and ignores the origin: 100 gives 1500.
    QTest::newRow("plain h") << "100" << 1 << 999 << 1500;
    QTest::newRow("plain v ignores origin") << "100" << 2 << 999 << 1500;
    // Halves round to the even pixel: 12.5 becomes 12, which is 180 twips, and 13.5 becomes 14,
    // which is 210.
    QTest::newRow("12.5 ties to even") << "12.5" << 1 << 0 << 180;
    QTest::newRow("13.5 ties to even") << "13.5" << 2 << 0 << 210;
    // Text that is not a number, empty text and an axis other than 1 or 2 all give 0, not an
    // exception.
    QTest::newRow("word") << "wide" << 1 << 0 << 0;
    QTest::newRow("missing") << "" << 2 << 0 << 0;
    QTest::newRow("other axis") << "100" << 3 << 0 << 0;
    QTest::newRow("star with blank is a number") << " *" << 1 << 0 << 0;
}

void TestValues::dimension() {
    QFETCH(QString, text);
    QFETCH(int, axis);
    QFETCH(int, origin);
    QFETCH(int, twips);
    QCOMPARE(GetDimension(text, axis, origin), twips);
}

void TestValues::dimensionOverflow() {
    QVERIFY_THROWS_EXCEPTION(ValueOverflow, GetDimension("200000000", Horizontal));
    QVERIFY_THROWS_EXCEPTION(ValueOverflow, GetDimension("200000000", Vertical));
    QVERIFY_THROWS_EXCEPTION(ValueOverflow, GetDimension("1e30", Vertical));
    // 143165576 × 15 = 2147483640 still fits under INT_MAX (2147483647). 200000000 × 15 = 3e9 does
    // not, so it throws.
    QCOMPARE(GetDimension("143165576", Vertical), 143165576 * 15);
}

void TestValues::windowDimension_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("twips");  // -1: refused
    // The limit is in pixels, not in twips: 32767 px is 491505 twips and is accepted, while 32768
    // is refused.
    QTest::newRow("32767 pixels") << "32767" << int(Horizontal) << 0 << 32767 * 15;
    QTest::newRow("32768 pixels") << "32768" << int(Horizontal) << 0 << -1;
    // The limit is on the size, not the sign: 11070 - 491505 = -480435 twips is accepted.
    QTest::newRow("-32767 counts back from the edge")
        << "-32767" << int(Vertical) << 0 << 11070 - 32767 * 15;
    // The star measures from a far negative origin: 11070 + 481500 = 492570 twips, which is 32838
    // px and over the limit.
    QTest::newRow("star from far above") << "*" << int(Vertical) << -32100 * 15 << -1;
    QTest::newRow("star from the window's edge") << "*" << int(Horizontal) << 360 << 15000;
    // 99999999 × 15 = 1499999985 fits in an int but is far past 32767 px, so only the window check
    // refuses it.
    QTest::newRow("99999999 fits 32 bits, not a window") << "99999999" << int(Vertical) << 0 << -1;
}

void TestValues::windowDimension() {
    QFETCH(QString, text);
    QFETCH(int, axis);
    QFETCH(int, origin);
    QFETCH(int, twips);
    // A refused row must throw ValueOverflow. Reaching QFAIL means the value was taken, and the
    // message must start with the quoted name "w" passed in.
    if (twips == -1) {
        try {
            WindowDimension("w", text, axis, origin);
            QFAIL("accepted");
        } catch (const ValueOverflow& e) {
            QVERIFY2(e.message().startsWith("\"w\" is "), e.what());
            QVERIFY2(e.message().endsWith("a window has at most 32767 pixels a side"), e.what());
        }
    } else {
        QCOMPARE(WindowDimension("w", text, axis, origin), twips);
    }
}

void TestValues::twipsToPixelsStaysInRange_data() {
    // What reaches a widget never overflows an int, whatever a caller hands in.
    QTest::addColumn<double>("twips");
    QTest::addColumn<int>("pixels");
    // 150 twips at 15 per pixel is 10 px on either axis. Values past the int range clamp to
    // INT_MAX or INT_MIN, and NaN gives 0.
    QTest::newRow("150") << 150.0 << 10;
    QTest::newRow("-150") << -150.0 << -10;
    QTest::newRow("1e30") << 1e30 << INT_MAX;
    QTest::newRow("-1e30") << -1e30 << INT_MIN;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << INT_MAX;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestValues::twipsToPixelsStaysInRange() {
    QFETCH(double, twips);
    QFETCH(int, pixels);
    QCOMPARE(TwipsToPixelsX(twips), pixels);
    QCOMPARE(TwipsToPixelsY(twips), pixels);
}

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
