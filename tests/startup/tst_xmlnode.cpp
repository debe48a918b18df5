#include "Errors.h"
#include "TestSupport.h"
#include "XmlNode.h"

#include <QTest>

class TestXmlNode : public QObject {
    Q_OBJECT
private slots:
    void walksElementChildrenOnly();
    void attributes();
    void elementNameWritable();
    void missingFile();
    void malformed();
    void placeOfElements();
};

void TestXmlNode::walksElementChildrenOnly() {
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml",
                      "<?xml version=\"1.0\"?>\n<root>text<!-- c --><?pi x?>"
                      "<Window a=\"1\"><elem/><elem/></Window>tail<fontdefs/></root>"));
    XmlNode doc;
    QVERIFY(doc.ChildCount() == 0);
    QVERIFY(doc.LoadFile("d.xml"));
    QCOMPARE(doc.ChildCount(), 2);
    QCOMPARE(doc.ChildAt(0).ElementName(), QString("Window"));
    QCOMPARE(doc.ChildAt(0).ChildCount(), 2);
    QCOMPARE(doc.ChildAt(1).ElementName(), QString("fontdefs"));
    QCOMPARE(doc.ChildAt(1).ChildCount(), 0);
}

void TestXmlNode::attributes() {
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", "<r><e name=\"N\" empty=\"\" X=\"up\"/></r>"));
    XmlNode doc;
    QVERIFY(doc.LoadFile("d.xml"));
    const XmlNode e = doc.ChildAt(0);
    QCOMPARE(e.GetAttribute("name"), QString("N"));
    QCOMPARE(e.GetAttribute("empty"), QString(""));
    QCOMPARE(e.GetAttribute("missing"), QString(""));
    QCOMPARE(e.GetAttribute("x"), QString(""));  // names are matched exactly
}

void TestXmlNode::elementNameWritable() {
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", "<r><GroupButton/></r>"));
    XmlNode doc;
    QVERIFY(doc.LoadFile("d.xml"));
    XmlNode e = doc.ChildAt(0);
    e.SetElementName("groupbutton");
    QCOMPARE(doc.ChildAt(0).ElementName(), QString("groupbutton"));
}

void TestXmlNode::missingFile() {
    TempCwd cwd;
    XmlNode doc;
    QVERIFY(!doc.LoadFile("nothere.xml"));
    QCOMPARE(doc.ChildCount(), 0);
}

void TestXmlNode::malformed() {
    TempCwd cwd;
    QVERIFY(cwd.write("bad.xml", "<r>\n<a></b>\n</r>"));
    XmlNode doc;
    try {
        doc.LoadFile("bad.xml");
        QFAIL("no error");
    } catch (const DefinitionError& e) {
        QVERIFY2(e.message().startsWith("bad.xml:2:"), e.what());
    }
}

void TestXmlNode::placeOfElements() {
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", "<r>\n  <a/>\n  <b k=\"v\"/>\n</r>"));
    XmlNode doc;
    QVERIFY(doc.LoadFile("d.xml"));
    const XmlNode b = doc.ChildAt(1);
    QCOMPARE(b.FileName(), QString("d.xml"));
    QCOMPARE(b.Line(), 3);
    QVERIFY(b.Column() > 0);
    QCOMPARE(b.Describe(), QString("<b k=\"v\">"));
}

QTEST_GUILESS_MAIN(TestXmlNode)
#include "tst_xmlnode.moc"
