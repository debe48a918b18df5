// The string utilities of the IRC link, the port check, the decoding of
// received bytes, and the rules of who may command and what names mean.

#include "Access.h"
#include "Commands.h"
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
    void ircLower_data();
    void ircLower();
    void caseMappings_data();
    void caseMappings();
    void withoutCredentials_data();
    void withoutCredentials();
    void maskMatches_data();
    void maskMatches();
    void operatorMasks_data();
    void operatorMasks();
    void reportLimiter();
    void expandNickname_data();
    void expandNickname();
    void parseFingerprint_data();
    void parseFingerprint();
    void uptimeText_data();
    void uptimeText();
    void printable();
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

void TestIrcUtil::ircLower_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letters") << "Op!User@HOST"
                             << "op!user@host";
    QTest::newRow("brackets and the like") << "[a]\\~"
                                           << "{a}|^";
    QTest::newRow("others kept") << QString::fromUtf8("\xc3\x84-_1")
                                 << QString::fromUtf8("\xc3\x84-_1");
}

void TestIrcUtil::ircLower() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(IrcLower(text), expected);
}

void TestIrcUtil::caseMappings_data() {
    // As the server's 005 CASEMAPPING says; the same name or two names.
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("ascii: letters") << "ascii"
                                    << "OP"
                                    << "op" << true;
    QTest::newRow("ascii: brackets are two names") << "ascii"
                                                   << "op[x]"
                                                   << "op{x}" << false;
    QTest::newRow("ascii: backslash and bar") << "ascii"
                                              << "a\\b"
                                              << "a|b" << false;
    QTest::newRow("rfc1459: brackets") << "rfc1459"
                                       << "op[x]"
                                       << "op{x}" << true;
    QTest::newRow("rfc1459: tilde and caret") << "rfc1459"
                                              << "a~"
                                              << "a^" << true;
    QTest::newRow("strict-rfc1459: brackets") << "strict-rfc1459"
                                              << "op[x]"
                                              << "OP{X}" << true;
    QTest::newRow("strict-rfc1459: tilde and caret are two") << "strict-rfc1459"
                                                             << "a~"
                                                             << "a^" << false;
    QTest::newRow("written in capitals") << "ASCII"
                                         << "op[x]"
                                         << "op{x}" << false;
}

void TestIrcUtil::caseMappings() {
    QFETCH(QString, mapping);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const std::optional<CaseMapping> parsed = ParseCaseMapping(mapping);
    QVERIFY(parsed);
    QCOMPARE(IrcLower(a, *parsed) == IrcLower(b, *parsed), same);
    QCOMPARE(MaskMatches(a + QStringLiteral("!*@*"), b + QStringLiteral("!u@h"), *parsed), same);
    QCOMPARE(OperatorMasks(a + QStringLiteral("!*@*")).Allows(b + QStringLiteral("!u@h"), *parsed),
             same);
    QVERIFY(!ParseCaseMapping(QStringLiteral("rfc7613")));
}

void TestIrcUtil::withoutCredentials_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "http://user:secret@host/page?a=1"
                                       << "http://host/page?a=1";
    QTest::newRow("user only") << "https://user@host:8080/"
                               << "https://host:8080/";
    QTest::newRow("at sign in the password") << "http://u:p@ss@host/x"
                                             << "http://host/x";
    QTest::newRow("at sign in the path only") << "http://host/mail@example"
                                              << "http://host/mail@example";
    QTest::newRow("at sign in the query only") << "http://host?to=a@b"
                                               << "http://host?to=a@b";
    QTest::newRow("no credentials") << "http://host/"
                                    << "http://host/";
    QTest::newRow("local file") << "page/index.html"
                                << "page/index.html";
}

void TestIrcUtil::withoutCredentials() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(WithoutCredentials(address), shown);
}

void TestIrcUtil::maskMatches_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("any user and host") << "op!*@*"
                                       << "op!~tester@localhost" << true;
    QTest::newRow("other nick") << "op!*@*"
                                << "mallory!~tester@localhost" << false;
    QTest::newRow("nick that begins alike") << "op!*@*"
                                            << "opx!u@h" << false;
    QTest::newRow("case of letters") << "OP!*@LocalHost"
                                     << "op!u@localhost" << true;
    QTest::newRow("IRC case of brackets") << "[op]!*@*"
                                          << "{OP}!u@h" << true;
    QTest::newRow("question mark is one character") << "op?!*@*"
                                                    << "op1!u@h" << true;
    QTest::newRow("question mark is not none") << "op?!*@*"
                                               << "op!u@h" << false;
    QTest::newRow("star between") << "*!*@*.example.org"
                                  << "a!b@screens.example.org" << true;
    QTest::newRow("star between, other domain") << "*!*@*.example.org"
                                                << "a!b@example.org.evil" << false;
    QTest::newRow("stars in a row") << "**a**"
                                    << "xxa" << true;
    QTest::newRow("backtracking") << "*ab*ab"
                                  << "xabyabab" << true;
    QTest::newRow("empty mask matches empty text only") << ""
                                                        << "a" << false;
    QTest::newRow("star alone") << "*"
                                << "" << true;
    QTest::newRow("exact") << "op!u@h"
                           << "op!u@h" << true;
}

void TestIrcUtil::maskMatches() {
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(MaskMatches(mask, text), matches);
}

void TestIrcUtil::operatorMasks_data() {
    QTest::addColumn<QString>("masks");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no masks: anybody") << ""
                                       << "mallory!m@h" << true;
    QTest::newRow("blanks only: nobody") << " \t "
                                         << "op!o@h" << false;
    QTest::newRow("second mask") << "op!*@*  admin!*@10.0.0.?"
                                 << "admin!a@10.0.0.7" << true;
    QTest::newRow("none of two") << "op!*@* admin!*@10.0.0.?"
                                 << "admin!a@10.0.0.17" << false;
}

void TestIrcUtil::operatorMasks() {
    QFETCH(QString, masks);
    QFETCH(QString, sender);
    QFETCH(bool, allowed);
    const OperatorMasks operators(masks);
    QCOMPARE(operators.Anybody(), masks.isEmpty());
    QCOMPARE(operators.Allows(sender), allowed);
}

void TestIrcUtil::reportLimiter() {
    ReportLimiter limiter(60000, 2);
    QVERIFY(limiter.Allow("a", 0));
    QVERIFY(!limiter.Allow("a", 59999));
    QVERIFY(limiter.Allow("b", 10));
    // Full: a new key is not reported while the others are recent ...
    QVERIFY(!limiter.Allow("c", 20));
    // ... and once they have expired it is.
    QVERIFY(limiter.Allow("a", 60000));
    QVERIFY(limiter.Allow("c", 60010));
    QVERIFY(!limiter.Allow("c", 60011));
}

void TestIrcUtil::expandNickname_data() {
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no %h") << "DAZira"
                           << "Lobby-1"
                           << "DAZira";
    QTest::newRow("lower case") << "scr-%h"
                                << "Lobby-1"
                                << "scr-lobby-1";
    QTest::newRow("characters nicknames cannot hold")
        << "%h" << QString::fromUtf8("caf\xc3\xa9 screen.2") << "caf--screen-2";
    QTest::newRow("specials kept") << "%h"
                                   << "a_b[c]{d}|e^`"
                                   << "a_b[c]{d}|e^`";
    QTest::newRow("cut to 30") << "x%h" << QString(40, u'h') << "x" + QString(30, u'h');
    QTest::newRow("twice") << "%h-%h"
                           << "pc"
                           << "pc-pc";
}

void TestIrcUtil::expandNickname() {
    QFETCH(QString, nickname);
    QFETCH(QString, host);
    QFETCH(QString, expected);
    QCOMPARE(ExpandNickname(nickname, host), expected);
}

void TestIrcUtil::parseFingerprint_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const QString hex =
        QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
    QString colons;
    for (int i = 0; i < hex.size(); i += 2)
        colons += (i ? ":" : "") + hex.mid(i, 2);
    QTest::newRow("plain hex") << hex << true;
    QTest::newRow("with colons") << colons << true;
    QTest::newRow("with blanks around") << "  " + colons + " " << true;
    QTest::newRow("too short") << hex.left(62) << false;
    QTest::newRow("too long") << hex + "00" << false;
    QTest::newRow("not hex") << hex.left(63) + "g" << false;
    QTest::newRow("SHA-1 length") << hex.left(40) << false;
    QTest::newRow("empty") << "" << false;
}

void TestIrcUtil::parseFingerprint() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<QByteArray> bytes = ParseFingerprint(text);
    QCOMPARE(bytes.has_value(), valid);
    if (valid)
        QCOMPARE(bytes->toHex(),
                 QByteArray("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
}

void TestIrcUtil::uptimeText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("seconds") << qint64(42) << "42s";
    QTest::newRow("a minute") << qint64(60) << "1m";
    QTest::newRow("minutes") << qint64(12 * 60 + 59) << "12m";
    QTest::newRow("hours and minutes") << qint64(3 * 3600 + 12 * 60 + 5) << "3h12m";
    QTest::newRow("whole hours") << qint64(2 * 3600) << "2h0m";
    QTest::newRow("days") << qint64(2 * 86400 + 3 * 3600 + 12 * 60) << "2d3h12m";
}

void TestIrcUtil::uptimeText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(UptimeText(seconds), expected);
}

void TestIrcUtil::printable() {
    QCOMPARE(Printable(QStringLiteral("a\x1b[31mb\rc\x7f")), QStringLiteral("a?[31mb?c?"));
    QCOMPARE(Printable(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f")),
             QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"));
}

QTEST_GUILESS_MAIN(TestIrcUtil)
#include "tst_ircutil.moc"
