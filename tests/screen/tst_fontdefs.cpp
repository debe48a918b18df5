/*
 * Checks that LoadFontdefs turns the entry children of a fontdefs section into CFontdef objects in
 * the global gFontdefs, and that FontElem builds a QFont from one. Each test writes a guidef.xml
 * into a temporary working directory through loadSection, which wraps the given entries in gui and
 * fontdefs elements. init recreates the registries before every test function and every data row,
 * so each row starts from an empty list. Within one test, sections loaded one after another
 * append.
 */
#include "CFontdef.h"
#include "Errors.h"
#include "Registries.h"
#include "TestSupport.h"
#include "XmlNode.h"

#include <QTest>

class TestFontdefs : public QObject {
    Q_OBJECT
private slots:
    void init() { CreateRegistries(); }
    void reading_data();
    void reading();
    void stopsAtOtherChild();
    void fontElem();
    void sizeOutOfRange();
};

static XmlNode loadSection(TempCwd& cwd, const QByteArray& body) {
    cwd.write("guidef.xml", "<gui><fontdefs>" + body + "</fontdefs></gui>");
    XmlNode doc;
    doc.LoadFile("guidef.xml");
    return doc.ChildAt(0);
}

void TestFontdefs::reading_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::newRow("all") << QByteArray(
                                "<entry name='a' face='Verdana' size='12' bold='1' "
                                "italic='1' underlined='1'/>")
                         << "Verdana" << 12 << true << true << true;
    // Missing attributes leave an empty face, size 0 and all three flags false.
    QTest::newRow("missing all") << QByteArray("<entry/>") << "" << 0 << false << false << false;
    // Sizes are rounded half to even: 12.5 becomes 12 and 13.5 becomes 14.
    QTest::newRow("12.5 -> 12") << QByteArray("<entry size='12.5'/>") << "" << 12 << false << false
                                << false;
    QTest::newRow("13.5 -> 14") << QByteArray("<entry size='13.5'/>") << "" << 14 << false << false
                                << false;
    // Any non-zero number turns a flag on, -1 and 2 included, while the word yes leaves it off.
    // The element name matches in any case, and only the attribute underlined sets Underline.
    QTest::newRow("bold -1") << QByteArray("<entry bold='-1'/>") << "" << 0 << true << false
                             << false;
    QTest::newRow("bold yes") << QByteArray("<entry bold='yes'/>") << "" << 0 << false << false
                              << false;
    QTest::newRow("ENTRY in capitals")
        << QByteArray("<ENTRY italic='2'/>") << "" << 0 << false << true << false;
    QTest::newRow("underline attribute is underlined")
        << QByteArray("<entry underline='1'/>") << "" << 0 << false << false << false;
}

void TestFontdefs::reading() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, face);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    TempCwd cwd;
    LoadFontdefs(loadSection(cwd, entry));
    QCOMPARE(gFontdefs.size(), size_t(1));
    const CFontdef& d = *gFontdefs.front();
    QCOMPARE(d.Face, face);
    QCOMPARE(int(d.Size), size);
    QCOMPARE(d.Bold, bold);
    QCOMPARE(d.Italic, italic);
    QCOMPARE(d.Underline, underline);
}

void TestFontdefs::stopsAtOtherChild() {
    TempCwd cwd;
    LoadFontdefs(loadSection(cwd,
                             "<entry name='a'/><Entry name='b'/><font name='c'/>"
                             "<entry name='d'/>"));
    // Reading stops at the first child that is not an entry in any case, so d after the font
    // element is never read.
    QCOMPARE(gFontdefs.size(), size_t(2));
    QCOMPARE(gFontdefs[0]->Name, QString("a"));
    QCOMPARE(gFontdefs[1]->Name, QString("b"));
    // A second section appends.
    LoadFontdefs(loadSection(cwd, "<entry name='a'/>"));
    QCOMPARE(gFontdefs.size(), size_t(3));
}

void TestFontdefs::fontElem() {
    CFontdef d;
    d.Face = "DejaVu Sans";
    d.Size = 21;
    d.Bold = true;
    d.Italic = true;
    d.Underline = false;
    const QFont f = d.FontElem();
    QCOMPARE(f.family(), QString("DejaVu Sans"));
    QCOMPARE(f.pointSize(), 21);
    QVERIFY(f.bold());
    QVERIFY(f.italic());
    QVERIFY(!f.underline());
}

void TestFontdefs::sizeOutOfRange() {
    TempCwd cwd;
    try {
        // 40000 is refused with a DefinitionError whose message carries the file and line and
        // mentions the font size.
        LoadFontdefs(loadSection(cwd, "<entry name='big' size='40000'/>"));
        QFAIL("no error");
    } catch (const DefinitionError& e) {
        QVERIFY2(e.message().contains("guidef.xml:1:"), e.what());
        QVERIFY2(e.message().contains("font size"), e.what());
    }
}

// QTEST_MAIN rather than the GUI-less form, because FontElem builds a QFont, which needs a GUI
// application.
QTEST_MAIN(TestFontdefs)
#include "tst_fontdefs.moc"
