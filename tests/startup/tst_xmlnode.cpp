/*
 * Loads small XML files written into a temporary working directory and checks how XmlNode exposes
 * them. Only element children are counted and indexed, attributes are read by exact name, and
 * every element knows its file, line and column. LoadFile returns false for a file that does not
 * exist, but throws DefinitionError for any file it refuses. That message begins file:line:column:
 * and stays short however large the input is. Further tests probe the limits of depth, attribute
 * count, element count and file size, and check places in files that are not UTF-8.
 */
#include "Errors.h"
#include "TestSupport.h"
#include "XmlNode.h"

#include <QStringEncoder>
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
    void startOfTags_data();
    void startOfTags();
    void limits_data();
    void limits();
    void everyRefusalHasAColumn_data();
    void everyRefusalHasAColumn();
    void messagesQuoteAShortPrefix();
    void notARegularFile();
    void utf16Files_data();
    void utf16Files();
};

void TestXmlNode::walksElementChildrenOnly() {
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml",
                      "<?xml version=\"1.0\"?>\n<root>text<!-- c --><?pi x?>"
                      "<Window a=\"1\"><elem/><elem/></Window>tail<fontdefs/></root>"));
    // A fresh node has no children before anything is loaded.
    XmlNode doc;
    QVERIFY(doc.ChildCount() == 0);
    QVERIFY(doc.LoadFile("d.xml"));
    // The text, the comment, the processing instruction and the tail text are skipped, leaving two
    // element children.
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
    // A missing attribute and an empty one both read as an empty string, so the two cannot be told
    // apart this way.
    QCOMPARE(e.GetAttribute("missing"), QString(""));
    QCOMPARE(e.GetAttribute("x"), QString(""));  // names are matched exactly
}

void TestXmlNode::elementNameWritable() {
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", "<r><GroupButton/></r>"));
    XmlNode doc;
    QVERIFY(doc.LoadFile("d.xml"));
    XmlNode e = doc.ChildAt(0);
    // e is a copy, yet the new name shows through doc, so copies refer to the same underlying
    // element.
    e.SetElementName("groupbutton");
    QCOMPARE(doc.ChildAt(0).ElementName(), QString("groupbutton"));
}

void TestXmlNode::missingFile() {
    TempCwd cwd;
    XmlNode doc;
    // A missing file is reported by the return value, not by an exception, and leaves the node
    // empty.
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
    // Describe renders the start tag with its attributes, even for an element written with />.
    QCOMPARE(b.Describe(), QString("<b k=\"v\">"));
}

namespace {

// The message of the DefinitionError that loading the file throws, or an
// empty text when it loads.
QString loadError(const QString& name) {
    XmlNode doc;
    try {
        doc.LoadFile(name);
    } catch (const DefinitionError& e) {
        return e.message();
    }
    return QString();
}

}  // namespace

void TestXmlNode::startOfTags_data() {
    // Messages point at the "<" of an element, where a reader looks for it,
    // also when the start tag runs over several lines.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // Columns count from 1: four blanks put the < of b at column 5.
    QTest::newRow("one line") << QByteArray("<r>\n  <a/>\n    <b k=\"v\"/>\n</r>") << 3 << 5;
    // The > inside an attribute value does not end the tag, and the place is the line where <b
    // starts, not where the tag ends.
    QTest::newRow("tag over three lines")
        << QByteArray("<r>\n<a/>\n  <b\n     k=\"v\"\n     l=\">\"/>\n</r>") << 3 << 3;
    QTest::newRow("CR LF line ends") << QByteArray("<r>\r\n<a/>\r\n\t<b k='v'/>\r\n</r>") << 3 << 2;
    QTest::newRow("characters beyond ASCII")
        << QByteArray("<r><a/>\xC3\xA9\xF0\x9F\x98\x80<b k='\xC3\xA9'/></r>") << 1 << 11;
    QTest::newRow("after a comment and a DOCTYPE")
        << QByteArray("<!DOCTYPE r [ <!ENTITY e '>'> ]>\n<r><!-- <b/> --><a/><b\n/></r>") << 2
        << 21;
    // The byte order mark takes no column: <r><a/> is 7 characters, so <b/> starts at column 8.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF<r><a/><b/></r>") << 1 << 8;
}

void TestXmlNode::startOfTags() {
    QFETCH(QByteArray, xml);
    QFETCH(int, line);
    QFETCH(int, column);
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", xml));
    XmlNode doc;
    QVERIFY(doc.LoadFile("d.xml"));
    QCOMPARE(doc.ChildCount(), 2);
    const XmlNode b = doc.ChildAt(1);
    QCOMPARE(b.ElementName(), QString("b"));
    QCOMPARE(b.Line(), line);
    QCOMPARE(b.Column(), column);
}

void TestXmlNode::limits_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");  // the start of the message; empty: the file loads

    // One level per line: the 101st start tag is on line 101.
    QTest::newRow("100 levels") << QByteArray("<a>\n").repeated(100) +
                                       QByteArray("</a>").repeated(100)
                                << QString();
    QTest::newRow("101 levels") << QByteArray("<a>\n").repeated(101) +
                                       QByteArray("</a>").repeated(101)
                                << "d.xml:101:1: elements nested more than 100 levels deep";
    // All on one line, the 101st <a> follows 100 tags of 3 characters and starts at column 301, so
    // loading stops at the limit instead of walking all 100,000 levels.
    QTest::newRow("100,000 levels")
        << QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000)
        << "d.xml:1:301: elements nested more than 100 levels deep";
    // Every value is >, so a scan that ended the tag at the first > would go wrong here.
    QByteArray attrs;
    for (int i = 0; i < 100; ++i)
        attrs += " a" + QByteArray::number(i) + "='>'";
    QTest::newRow("100 attributes") << "<r>\n  <e" + attrs + "/></r>" << QString();
    QTest::newRow("101 attributes") << "<r>\n  <e" + attrs + " z=\"1\"/></r>"
                                    << "d.xml:2:3: more than 100 attributes on one element";
    QByteArray many;
    for (int i = 0; i < 100000; ++i)
        many += " a" + QByteArray::number(i) + "='1'";
    // <r><e puts the < of e at column 4.
    QTest::newRow("100,000 attributes") << "<r><e" + many + "/></r>"
                                        << "d.xml:1:4: more than 100 attributes on one element";
    // The root counts too: <r> plus 99,999 <e/> is exactly 100,000 elements.
    QTest::newRow("100,000 elements")
        << "<r>\n" + QByteArray("<e/>\n").repeated(99999) + "</r>" << QString();
    QTest::newRow("100,001 elements") << "<r>\n" + QByteArray("<e/>\n").repeated(100000) + "</r>"
                                      << "d.xml:100001:1: more than 100000 elements";
    // The 7 bytes of <r><!--, the 7 of --></r> and the filler make exactly 8 MiB, 8388608 bytes;
    // one byte more is refused before parsing, so that message carries no line or column.
    QTest::newRow("8 MiB") << "<r><!--" + QByteArray(8 * 1024 * 1024 - 14, 'x') + "--></r>"
                           << QString();
    QTest::newRow("8 MiB and a byte")
        << "<r><!--" + QByteArray(8 * 1024 * 1024 - 13, 'x') + "--></r>"
        << "d.xml: the file has 8388609 bytes; a definition file may have at most 8388608";
}

void TestXmlNode::limits() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", xml));
    const QString message = loadError("d.xml");
    // An empty expected error means the file must load without an exception.
    if (error.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
    } else {
        QVERIFY2(message.startsWith(error), qPrintable(message.left(300)));
        // Messages stay below 200 characters even when the input is huge.
        QVERIFY(message.size() < 200);
    }
}

void TestXmlNode::everyRefusalHasAColumn_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("place");
    // The parser gives no column when the file ends too early: the place is
    // just past its last character.
    QTest::newRow("empty file") << QByteArray() << "d.xml:1:1: ";
    QTest::newRow("blanks only") << QByteArray("  \n ") << "d.xml:2:1: ";
    QTest::newRow("root not closed") << QByteArray("<r>") << "d.xml:1:4: ";
    QTest::newRow("root not closed, new line") << QByteArray("<r>\n<a/>\n") << "d.xml:3:1: ";
    QTest::newRow("declaration only") << QByteArray("<?xml version='1.0'?>") << "d.xml:1:21: ";
    QTest::newRow("tag cut off") << QByteArray("<r>\n  <a x='1") << "d.xml:2:";
    QTest::newRow("mismatched tag") << QByteArray("<r>\n<a></b>\n</r>") << "d.xml:2:7: ";
}

void TestXmlNode::everyRefusalHasAColumn() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, place);
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", xml));
    const QString message = loadError("d.xml");
    QVERIFY2(message.startsWith(place), qPrintable(message));
    // file:line:column: and then the problem
    const QStringList parts = message.split(u':');
    // Split on colons, the message must give file, line, column and the rest, and both numbers
    // must be positive.
    QVERIFY2(parts.size() >= 4, qPrintable(message));
    QVERIFY2(parts.at(1).toInt() > 0 && parts.at(2).toInt() > 0, qPrintable(message));
    // Every refusal in these rows carries the same phrase.
    QVERIFY(message.contains("not well-formed XML"));
}

void TestXmlNode::messagesQuoteAShortPrefix() {
    TempCwd cwd;
    // Names and values of 100,000 characters check that messages and descriptions quote only a
    // prefix.
    const QByteArray huge(100000, 'v');
    // The parser's own reason quotes the attribute's name.
    QVERIFY(cwd.write("d.xml", "<r>\n<a " + huge + "='1' " + huge + "='2'/></r>"));
    const QString parse = loadError("d.xml");
    QVERIFY2(parse.startsWith("d.xml:2:"), qPrintable(parse.left(200)));
    QVERIFY2(parse.size() < 300, qPrintable(parse.left(400)));

    QVERIFY(cwd.write("e.xml", "<r>\n<elem type='image' src='" + huge + "'/></r>"));
    XmlNode doc;
    QVERIFY(doc.LoadFile("e.xml"));
    const QString tag = doc.ChildAt(0).Describe();
    QVERIFY2(tag.startsWith("<elem "), qPrintable(tag));
    // The long src is cut so that the whole tag stays within 70 characters and ends with ...>.
    QVERIFY2(tag.size() <= 70, qPrintable(tag));
    QVERIFY(tag.endsWith("...>"));
    // Excerpt shortens a long text to 63 characters and returns a short one unchanged.
    QCOMPARE(Excerpt(QString(huge)).size(), 63);
    QCOMPARE(Excerpt("short"), QString("short"));
}

void TestXmlNode::notARegularFile() {
    // A directory (or a FIFO) where the file should be is refused at once.
    TempCwd cwd;
    // A directory named d.xml stands where the file should be.
    QVERIFY(QDir().mkdir("d.xml"));
    const QString message = loadError("d.xml");
    QVERIFY2(message.startsWith("d.xml: not a regular file"), qPrintable(message));
}

void TestXmlNode::utf16Files_data() {
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::newRow("UTF-16LE with BOM") << QByteArray("UTF-16LE") << true;
    QTest::newRow("UTF-16BE with BOM") << QByteArray("UTF-16BE") << true;
    QTest::newRow("UTF-16LE without BOM") << QByteArray("UTF-16LE") << false;
    // Besides the UTF-16 rows, a UTF-32 file is checked as well.
    QTest::newRow("UTF-32LE with BOM") << QByteArray("UTF-32LE") << true;
}

void TestXmlNode::utf16Files() {
    // As Windows editors save them: more elements than the limit of depth,
    // each closed, read with their places.
    QFETCH(QByteArray, encoding);
    QFETCH(bool, byteOrderMark);
    QString text = "<r>\n";
    // 150 sibling elements exceed the depth limit only in count; they all sit on one level, so the
    // file must load.
    for (int i = 0; i < 150; ++i)
        text += "  <e n=\"\u00e9\"/>\n";
    text += "  <last\n    k='v'/>\n</r>\n";
    QStringEncoder encode(encoding.constData(), byteOrderMark ? QStringConverter::Flag::WriteBom
                                                              : QStringConverter::Flag::Default);
    QVERIFY(encode.isValid());
    TempCwd cwd;
    QVERIFY(cwd.write("d.xml", QByteArray(encode(text))));
    XmlNode doc;
    // A refusal becomes a test failure that shows its message, instead of an uncaught exception.
    try {
        QVERIFY(doc.LoadFile("d.xml"));
    } catch (const DefinitionError& e) {
        QFAIL(e.what());
    }
    QCOMPARE(doc.ChildCount(), 151);
    // The attribute value must be decoded from the file's encoding, not read as raw bytes.
    QCOMPARE(doc.ChildAt(0).GetAttribute("n"), QString("\u00e9"));
    const XmlNode last = doc.ChildAt(150);
    // Places count characters, not encoded bytes, and the byte order mark does not shift them.
    QCOMPARE(last.Line(), 152);
    QCOMPARE(last.Column(), 3);
}

QTEST_GUILESS_MAIN(TestXmlNode)
#include "tst_xmlnode.moc"
