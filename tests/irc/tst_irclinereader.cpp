// Cutting received bytes into whole lines: what waits for its line feed, the
// UTF-8/Latin-1 rule, and the limit on a line's length however the network
// cut it.

#include "IrcLineReader.h"

#include <QTest>

// Checks a reader that turns raw arrivals into text holding only complete lines. Each Take call
// returns the lines its bytes finish, keeps the unterminated tail for later calls, and reports
// through an optional count how many overlong lines it dropped; Waiting gives the size of that
// tail. Decoding is checked both through DecodeReceived and through Take, with UTF-8 or Latin-1
// chosen line by line. Clear discards the tail, including the state left by a line that is being
// dropped.
class TestIrcLineReader : public QObject {
    Q_OBJECT
private slots:
    void wholeLinesOnly_data();
    void wholeLinesOnly();
    void decoding_data();
    void decoding();
    void overlongLine_data();
    void overlongLine();
    void clearForgetsTheTail();
};

void TestIrcLineReader::wholeLinesOnly_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("taken");  // what each piece gives
    QTest::addColumn<qsizetype>("waiting");
    QTest::newRow("one line") << QList<QByteArray>{"PING :a\r\n"} << QStringList{"PING :a\r\n"}
                              << qsizetype(0);
    // The first piece ends one line and starts the next. The second ends on a carriage return
    // without a line feed, so it gives nothing. The third piece completes that line.
    QTest::newRow("cut inside a line")
        << QList<QByteArray>{"PING :a\r\nPI", "NG :b\r", "\n"}
        << QStringList{"PING :a\r\n", "", "PING :b\r\n"} << qsizetype(0);
    // Only the bytes up to the last line feed come out; the single trailing byte waits, so Waiting
    // is 1.
    QTest::newRow("tail waits") << QList<QByteArray>{"a\nb\nc"} << QStringList{"a\nb\n"}
                                << qsizetype(1);
    // The first piece stops inside a character, so even the complete bytes before it on that line
    // wait; the whole line is decoded once the second piece arrives.
    QTest::newRow("UTF-8 cut inside a character")
        << QList<QByteArray>{"x \xc3", "\xbc\n"} << QStringList{"", QString::fromUtf8("x ü\n")}
        << qsizetype(0);
    QTest::newRow("empty arrival") << QList<QByteArray>{""} << QStringList{""} << qsizetype(0);
}

void TestIrcLineReader::wholeLinesOnly() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, taken);
    QFETCH(qsizetype, waiting);
    IrcLineReader reader;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Starts at -1, so the comparison below also proves that Take writes the count, and that
        // the count is 0 here.
        int dropped = -1;
        QCOMPARE(reader.Take(pieces.at(i), &dropped), taken.at(i));
        QCOMPARE(dropped, 0);
    }
    QCOMPARE(reader.Waiting(), waiting);
}

void TestIrcLineReader::decoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray(
                                  "Gr\xc3\xbc\xc3\x9f"
                                  "e\n")
                           << QString::fromUtf8("Grüße\n");
    QTest::newRow("Latin-1") << QByteArray(
                                    "Gr\xfc\xdf"
                                    "e\n")
                             << QString::fromUtf8("Grüße\n");
    // Each line is decoded on its own, so a UTF-8 line and a Latin-1 line in one arrival give the
    // same characters.
    QTest::newRow("mixed, line by line")
        << QByteArray("a \xc3\xbc\nb \xfc\n") << QString::fromUtf8("a ü\nb ü\n");
}

void TestIrcLineReader::decoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeReceived(bytes), text);
    IrcLineReader reader;
    QCOMPARE(reader.Take(bytes), text);
}

void TestIrcLineReader::overlongLine_data() {
    // However the overlong line arrives, it is dropped whole, counted once,
    // and the lines around it come through.
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("whole") << 0;
    QTest::newRow("in pieces of 1000 bytes") << 1000;
    QTest::newRow("in pieces of 64 KiB") << int(IrcLineReader::kMaxTail);
}

void TestIrcLineReader::overlongLine() {
    QFETCH(int, pieceSize);
    // The stream holds a line one byte over the limit, then "fit " plus kMaxTail - 4 bytes, which
    // is exactly kMaxTail characters, then a short line.
    const QByteArray stream = "before\n" + QByteArray(IrcLineReader::kMaxTail + 1, 'x') + "\nfit " +
                              QByteArray(IrcLineReader::kMaxTail - 4, 'y') + "\nafter\n";
    IrcLineReader reader;
    QString text;
    int dropped = 0;
    // Zero means one piece; otherwise the stream is cut at fixed offsets, so the overlong line
    // spans many calls.
    const qsizetype step = pieceSize == 0 ? stream.size() : pieceSize;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        int n = 0;
        text += reader.Take(stream.mid(at, step), &n);
        dropped += n;
    }
    // Counted once, however many calls the overlong line was spread over.
    QCOMPARE(dropped, 1);
    const QStringList lines = text.split(u'\n');
    // Three kept lines plus the empty string after the final line feed; the dropped line leaves
    // nothing behind.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("before"));
    // A line of exactly the limit is kept.
    QCOMPARE(lines.at(1).size(), IrcLineReader::kMaxTail);
    QCOMPARE(lines.at(2), QStringLiteral("after"));
    // Nothing waits after the final line feed, not even a piece of the dropped line.
    QCOMPARE(reader.Waiting(), 0);
}

void TestIrcLineReader::clearForgetsTheTail() {
    IrcLineReader reader;
    QCOMPARE(reader.Take("half of a li"), QString());
    reader.Clear();
    QCOMPARE(reader.Take("ne\n"), QStringLiteral("ne\n"));
    // The rest of a dropped line is not skipped on a new connection either.
    QCOMPARE(reader.Take(QByteArray(IrcLineReader::kMaxTail + 1, 'x')), QString());
    // Clear also forgets that an overlong line is in progress, so "fresh" starts a new line
    // instead of ending the dropped one.
    reader.Clear();
    QCOMPARE(reader.Take("fresh\n"), QStringLiteral("fresh\n"));
}

QTEST_GUILESS_MAIN(TestIrcLineReader)
#include "tst_irclinereader.moc"
