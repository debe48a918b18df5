// The string utilities of the IRC link, the port check and the decoding of
// received bytes.

#include "IrcLink.h"
#include "MDeclarations.h"

#include <QTest>

class TestIrcUtil : public QObject {
    Q_OBJECT
private slots:
    void splitAt_data();
    void splitAt();
    void partAt_data();
    void partAt();
    void replaceChar_data();
    void replaceChar();
    void trimSpaces_data();
    void trimSpaces();
    void portNumber_data();
    void portNumber();
    void decodeReceived_data();
    void decodeReceived();
};

void TestIrcUtil::splitAt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("expected");  // empty: no list
    QTest::newRow("two items") << "a b"
                               << " " << QStringList{"a", "b"};
    QTest::newRow("two separators side by side") << "a  b"
                                                 << " " << QStringList{"a", "", "b"};
    QTest::newRow("separator at the end") << "abc|"
                                          << "|" << QStringList{"abc", ""};
    QTest::newRow("separator at the start") << "|abc"
                                            << "|" << QStringList{"", "abc"};
    QTest::newRow("no separator") << "abc"
                                  << "|" << QStringList{"abc"};
    QTest::newRow("two characters") << "ab"
                                    << " " << QStringList{};
    QTest::newRow("two characters with separator") << "a "
                                                   << " " << QStringList{};
    QTest::newRow("empty text") << ""
                                << " " << QStringList{};
    QTest::newRow("three separators only") << "|||"
                                           << "|" << QStringList{"", "", "", ""};
    QTest::newRow("separator of two characters") << "a, b"
                                                 << ", " << QStringList{};
    QTest::newRow("empty separator") << "abc"
                                     << "" << QStringList{};
    QTest::newRow("IRC line") << ":x!u PRIVMSG #zun :!add hi"
                              << " " << QStringList{":x!u", "PRIVMSG", "#zun", ":!add", "hi"};
    QTest::newRow("perform lines") << "MODE DAZira +i|PRIVMSG x :hi"
                                   << "|" << QStringList{"MODE DAZira +i", "PRIVMSG x :hi"};
}

void TestIrcUtil::splitAt() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitAt(text, separator), expected);
}

void TestIrcUtil::partAt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("part");
    QTest::addColumn<QString>("expected");
    QTest::newRow("part 1") << "key=value"
                            << "=" << 1 << "key";
    QTest::newRow("part 2") << "key=value"
                            << "=" << 2 << "value";
    QTest::newRow("first occurrence decides") << "a=b=c"
                                              << "=" << 2 << "b=c";
    QTest::newRow("separator first") << "=abc"
                                     << "=" << 1 << "";
    QTest::newRow("separator last") << "abc="
                                    << "=" << 2 << "";
    QTest::newRow("part 0") << "a=b"
                            << "=" << 0 << "";
    QTest::newRow("part 3") << "a=b"
                            << "=" << 3 << "";
    QTest::newRow("short text") << "a="
                                << "=" << 1 << "";
    QTest::newRow("long separator") << "a==b"
                                    << "==" << 1 << "";
    QTest::newRow("separator missing") << "abc"
                                       << "=" << 1 << "";
}

void TestIrcUtil::partAt() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, part);
    QFETCH(QString, expected);
    QCOMPARE(PartAt(text, separator, part), expected);
}

void TestIrcUtil::replaceChar_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("carriage returns apart") << "a\rb\rc"
                                            << "\r"
                                            << ""
                                            << "abc";
    QTest::newRow("carriage returns side by side") << "a\r\rb"
                                                   << "\r"
                                                   << ""
                                                   << "ab";
    QTest::newRow("many side by side") << "\r\r\r\rx\r\r"
                                       << "\r"
                                       << ""
                                       << "x";
    QTest::newRow("short text") << "a\r"
                                << "\r"
                                << ""
                                << "a";
    QTest::newRow("line ends") << "PING :a\r\nPING :b\r\n"
                               << "\r"
                               << ""
                               << "PING :a\nPING :b\n";
    QTest::newRow("longer replacement") << "a-b-c"
                                        << "-"
                                        << "--"
                                        << "a--b--c";
    QTest::newRow("replacement holds the character") << "a.b"
                                                     << "."
                                                     << ".."
                                                     << "a..b";
    QTest::newRow("absent") << "abc"
                            << "x"
                            << "y"
                            << "abc";
    QTest::newRow("empty text") << ""
                                << "x"
                                << "y"
                                << "";
    QTest::newRow("character of two") << "abab"
                                      << "ab"
                                      << ""
                                      << "abab";
    QTest::newRow("no character") << "abc"
                                  << ""
                                  << "x"
                                  << "abc";
}

void TestIrcUtil::replaceChar() {
    QFETCH(QString, text);
    QFETCH(QString, character);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceChar(text, character, replacement), expected);
}

void TestIrcUtil::trimSpaces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both ends") << "  up  "
                               << "up";
    QTest::newRow("inside kept") << " a  b "
                                 << "a  b";
    QTest::newRow("tabs stay") << "\tx \t"
                               << "\tx \t";
    QTest::newRow("only spaces") << "   "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line feed stays") << " a\n "
                                     << "a\n";
}

void TestIrcUtil::trimSpaces() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimSpaces(text), expected);
}

void TestIrcUtil::portNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << "6667" << 6667;
    QTest::newRow("blanks around") << " 6667 " << 6667;
    QTest::newRow("fraction rounds down") << "6667.9" << 6667;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("below one") << "0.5" << 0;
    QTest::newRow("too large") << "65536" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("trailing letters") << "7000abc" << 0;
    QTest::newRow("word") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestIrcUtil::portNumber() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(PortNumber(text), expected);
}

void TestIrcUtil::decodeReceived_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray("PING :a\r\n") << QString("PING :a\r\n");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac\n")
                           << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac\n");
    QTest::newRow("latin-1") << QByteArray("caf\xe9\n") << QString::fromUtf8("caf\xc3\xa9\n");
    QTest::newRow("mixed lines, each read its own way") << QByteArray(
                                                               "gr\xc3\xbc\xc3\x9f"
                                                               "e\nGr\xfc\xdf"
                                                               "e\nx\n")
                                                        << QString::fromUtf8(
                                                               "gr\xc3\xbc\xc3\x9f"
                                                               "e\nGr\xc3\xbc\xc3\x9f"
                                                               "e\nx\n");
    QTest::newRow("bytes after the last line feed")
        << QByteArray("\xe9\nab") << QString::fromUtf8("\xc3\xa9\nab");
    QTest::newRow("byte order mark kept")
        << QByteArray("\xef\xbb\xbfx\n") << QString(QChar(0xFEFF)) + QStringLiteral("x\n");
}

void TestIrcUtil::decodeReceived() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(DecodeReceived(bytes), expected);
}

QTEST_GUILESS_MAIN(TestIrcUtil)
#include "tst_ircutil.moc"
