/*
 * Table-driven tests of the number helpers: each _data slot adds rows, and QTest passes them one
 * by one to the slot of the same name through QFETCH. Val reads the number the text starts with
 * and gives 0 when none starts it. RoundHalfEven sends ties to the even neighbour. RoundToInt32
 * throws ValueOverflow outside the int32 range. StrictNumber takes a whole string or nothing.
 */
#include "Errors.h"
#include "Numbers.h"

#include <QTest>

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void val_data();
    void val();
    void roundHalfEven_data();
    void roundHalfEven();
    void roundToInt32Overflows();
    void strict_data();
    void strict();
};

void TestNumbers::val_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("word") << "abc" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("plain") << "42" << 42.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("negative") << "-20" << -20.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    // Blanks are skipped anywhere in the number, not only before it, so " 1 2" reads as 12.
    QTest::newRow("blanks inside") << " 1 2" << 12.0;
    QTest::newRow("tab and line feed") << "\t1\n0 " << 10.0;
    QTest::newRow("exponent") << "3e2" << 300.0;
    QTest::newRow("exponent signed") << "25E-1" << 2.5;
    QTest::newRow("exponent without digits") << "3e" << 3.0;
    QTest::newRow("stops at letter") << "7000abc" << 7000.0;
    QTest::newRow("stops at second point") << "1.2.3" << 1.2;
    // Only the point separates decimals; a comma ends the number and leaves 3.
    QTest::newRow("comma is no decimal point") << "3,5" << 3.0;
    QTest::newRow("hex") << "&HFF" << 255.0;
    QTest::newRow("hex lower case") << "&hff" << 255.0;
    // A hex number stops at the first character that is no hex digit, so &H1G gives 1.
    QTest::newRow("hex stops") << "&H1G" << 1.0;
    QTest::newRow("hex no digits") << "&Hzz" << 0.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O18" << 1.0;
    QTest::newRow("ampersand alone") << "&" << 0.0;
    QTest::newRow("number after word") << "x1" << 0.0;
}

void TestNumbers::val() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Val(text), expected);
}

void TestNumbers::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("12.5") << 12.5 << 12.0;
    QTest::newRow("13.5") << 13.5 << 14.0;
    // Ties go to the even neighbour: 0.5 falls to 0 and 1.5 rises to 2.
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("2.6") << 2.6 << 3.0;
    QTest::newRow("-2.4") << -2.4 << -2.0;
}

void TestNumbers::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(RoundHalfEven(value), expected);
}

void TestNumbers::roundToInt32Overflows() {
    QCOMPARE(RoundToInt32(2147483647.4), 2147483647);
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in int
    // before the minus is applied.
    QCOMPARE(RoundToInt32(-2147483648.0), -2147483647 - 1);
    QVERIFY_THROWS_EXCEPTION(ValueOverflow, RoundToInt32(2147483648.0));
    QVERIFY_THROWS_EXCEPTION(ValueOverflow, RoundToInt32(1e300));
}

void TestNumbers::strict_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "10" << true << 10.0;
    QTest::newRow("blanks around") << "  10 " << true << 10.0;
    QTest::newRow("fraction") << "1.5" << true << 1.5;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "  " << false << 0.0;
    QTest::newRow("word") << "ten" << false << 0.0;
    QTest::newRow("trailing letters") << "10px" << false << 0.0;
}

void TestNumbers::strict() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    double value = 0;
    QCOMPARE(StrictNumber(text, &value), ok);
    // The value is compared only on success; what is left in it after a failure is not checked.
    if (ok)
        QCOMPARE(value, expected);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
