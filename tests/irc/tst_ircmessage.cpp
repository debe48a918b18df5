// Reading one line from the server into prefix, command, parameters and the
// trailing parameter, without a connection: a table of raw lines, many of them
// as the real ngircd sends them, and every line of the recorded transcripts.

#include "IrcMessage.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestIrcMessage : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parameter();
    void recordedTranscripts();
};

void TestIrcMessage::parse_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("prefix");  // "<none>": no prefix
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("trailing");  // "<none>": no trailing parameter

    const QString none = QStringLiteral("<none>");
    // From ngircd.
    QTest::newRow("welcome") << ":irc.record.local 001 DAZira :Welcome to the Internet Relay "
                                "Network DAZira!~zunbot@localhost"
                             << true << "irc.record.local"
                             << "001" << QStringList{"DAZira"}
                             << "Welcome to the Internet Relay Network DAZira!~zunbot@localhost";
    // No word here starts with a colon after a blank, so hasTrailing stays false and all five
    // words land in params.
    QTest::newRow("004 without trailing")
        << ":irc.record.local 004 DAZira irc.record.local ngircd-26.1 abBcCFiIoqrRswx "
           "abehiIklmMnoOPqQrRstvVz"
        << true << "irc.record.local"
        << "004"
        << QStringList{"DAZira", "irc.record.local", "ngircd-26.1", "abBcCFiIoqrRswx",
                       "abehiIklmMnoOPqQrRstvVz"}
        << none;
    // Words such as "CHANLIMIT=#&+:10" hold a colon mid-word; only a colon that starts a parameter
    // opens the trailing part.
    QTest::newRow("005") << ":irc.record.local 005 DAZira RFC2812 CASEMAPPING=ascii "
                            "PREFIX=(qaohv)~&@%+ CHANLIMIT=#&+:10 :are supported on this server"
                         << true << "irc.record.local"
                         << "005"
                         << QStringList{"DAZira", "RFC2812", "CASEMAPPING=ascii",
                                        "PREFIX=(qaohv)~&@%+", "CHANLIMIT=#&+:10"}
                         << "are supported on this server";
    // The channel comes as trailing text, so params is empty here.
    QTest::newRow("own join") << ":DAZira!~zunbot@localhost JOIN :#zun" << true
                              << "DAZira!~zunbot@localhost"
                              << "JOIN" << QStringList() << "#zun";
    QTest::newRow("names") << ":irc.record.local 353 DAZira = #zun :DAZira @op" << true
                           << "irc.record.local"
                           << "353" << QStringList{"DAZira", "=", "#zun"} << "DAZira @op";
    QTest::newRow("command") << ":op!~op@localhost PRIVMSG #zun :!condition night" << true
                             << "op!~op@localhost"
                             << "PRIVMSG" << QStringList{"#zun"} << "!condition night";
    // The trailing part keeps runs of blanks as sent, unlike the middle parameters, where each
    // single blank separates.
    QTest::newRow("blanks inside the text stay")
        << ":op!~op@localhost PRIVMSG #zun :!ADD  spaced   words" << true << "op!~op@localhost"
        << "PRIVMSG" << QStringList{"#zun"} << "!ADD  spaced   words";
    // The line is decoded from UTF-8 before Parse sees it, so the trailing text is compared
    // character by character.
    QTest::newRow("UTF-8 text") << QString::fromUtf8(
                                       ":op!~op@localhost PRIVMSG #zun :!add Grüße, 你好")
                                << true << "op!~op@localhost"
                                << "PRIVMSG" << QStringList{"#zun"}
                                << QString::fromUtf8("!add Grüße, 你好");
    QTest::newRow("mode") << ":op!~op@localhost MODE #zun +o DAZira" << true << "op!~op@localhost"
                          << "MODE" << QStringList{"#zun", "+o", "DAZira"} << none;
    QTest::newRow("kick") << ":op!~op@localhost KICK #zun DAZira :bye" << true << "op!~op@localhost"
                          << "KICK" << QStringList{"#zun", "DAZira"} << "bye";
    // No leading colon: hasPrefix is false and the prefix column is not compared.
    QTest::newRow("ping") << "PING :irc.record.local" << true << none << "PING" << QStringList()
                          << "irc.record.local";
    QTest::newRow("error") << "ERROR :\"Bot shutdown from ZUN\"" << true << none << "ERROR"
                           << QStringList() << "\"Bot shutdown from ZUN\"";
    QTest::newRow("notice before registration")
        << "NOTICE * :*** Looking up your hostname" << true << none << "NOTICE" << QStringList{"*"}
        << "*** Looking up your hostname";
    QTest::newRow("nickname in use")
        << ":irc.record.local 433 * DAZira :Nickname already in use" << true << "irc.record.local"
        << "433" << QStringList{"*", "DAZira"} << "Nickname already in use";

    // Edges: single blanks separate, so two blanks enclose an empty parameter.
    QTest::newRow("two blanks") << ":a!b@c PRIVMSG  #zun :!x" << true << "a!b@c"
                                << "PRIVMSG" << QStringList{"", "#zun"} << "!x";
    // A blank at the end yields one last empty parameter rather than nothing, and ToLine must give
    // the blank back.
    QTest::newRow("blank at the end") << ":srv CMD a " << true << "srv"
                                      << "CMD" << QStringList{"a", ""} << none;
    // A colon with nothing after it sets hasTrailing with an empty trailing, so the round trip
    // keeps the colon.
    QTest::newRow("empty trailing") << ":srv CMD a :" << true << "srv"
                                    << "CMD" << QStringList{"a"} << "";
    // Once the trailing part starts, later blanks and colons are plain text: "c :d".
    QTest::newRow("colon inside a parameter") << ":srv CMD a:b :c :d" << true << "srv"
                                              << "CMD" << QStringList{"a:b"} << "c :d";
    // A colon directly followed by a blank is accepted as a present but empty prefix.
    QTest::newRow("empty prefix") << ": 475 x" << true << ""
                                  << "475" << QStringList{"x"} << none;
    QTest::newRow("prefix and command only") << ":srv CMD" << true << "srv"
                                             << "CMD" << QStringList() << none;
    // A prefix with no command is refused: Parse returns an empty optional.
    QTest::newRow("prefix alone") << ":srv" << false << none << none << QStringList() << none;
    QTest::newRow("colon alone") << ":" << false << none << none << QStringList() << none;
    // Accepted with an empty command; recordedTranscripts requires a non-empty command for every
    // real line.
    QTest::newRow("empty line") << "" << true << none << "" << QStringList() << none;
    // Without any blank the whole line is the command.
    QTest::newRow("command without blank")
        << "PINGX" << true << none << "PINGX" << QStringList() << none;
}

// Every accepted row also ends in a round trip through ToLine, so edge rows such as the blank at
// the end test the rebuilding too.
void TestIrcMessage::parse() {
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(QString, prefix);
    QFETCH(QString, command);
    QFETCH(QStringList, params);
    QFETCH(QString, trailing);
    const std::optional<IrcMessage> message = IrcMessage::Parse(line);
    QCOMPARE(message.has_value(), valid);
    // Rejected rows stop here; their other columns are placeholders.
    if (!valid)
        return;
    QCOMPARE(message->hasPrefix, prefix != QLatin1String("<none>"));
    if (message->hasPrefix)
        QCOMPARE(message->prefix, prefix);
    QCOMPARE(message->command, command);
    QCOMPARE(message->params, params);
    QCOMPARE(message->hasTrailing, trailing != QLatin1String("<none>"));
    if (message->hasTrailing)
        QCOMPARE(message->trailing, trailing);
    // ToLine must rebuild the input exactly, blanks and colons included.
    QCOMPARE(message->ToLine(), line);
}

// Parameter counts the middle parameters first and then the trailing one: KICK has two, so index 2
// is "bye". Indices past the end or below zero give a null QString instead of failing.
void TestIrcMessage::parameter() {
    const auto kick = IrcMessage::Parse(QStringLiteral(":op!o@h KICK #zun DAZira :bye"));
    QVERIFY(kick);
    QCOMPARE(kick->Parameter(0), QStringLiteral("#zun"));
    QCOMPARE(kick->Parameter(1), QStringLiteral("DAZira"));
    QCOMPARE(kick->Parameter(2), QStringLiteral("bye"));
    QCOMPARE(kick->Parameter(3), QString());
    QCOMPARE(kick->Parameter(-1), QString());
    const auto mode = IrcMessage::Parse(QStringLiteral(":op!o@h MODE #zun +o"));
    QVERIFY(mode);
    QCOMPARE(mode->Parameter(1), QStringLiteral("+o"));
    // MODE here has no trailing part, so the index just past its two parameters is empty.
    QCOMPARE(mode->Parameter(2), QString());
}

void TestIrcMessage::recordedTranscripts() {
    // What ngircd sent the bot (fuzz/record-irc-transcripts): each line reads,
    // and gives back the line it was read from.
    const QDir dir(QStringLiteral(OVERLAY_IRC_CORPUS));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    int lines = 0;
    int privmsgs = 0;
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first byte tells the fuzz target where to cut.
        const QString text = QString::fromUtf8(file.readAll().mid(1));
        // Splitting on '\n' and dropping '\r' reads CRLF lines. Empty pieces, such as the one
        // after the last newline, are skipped, since Parse accepts them with an empty command.
        for (QString line : text.split(u'\n')) {
            line.remove(u'\r');
            if (line.isEmpty())
                continue;
            const std::optional<IrcMessage> message = IrcMessage::Parse(line);
            QVERIFY2(message, qPrintable(line));
            QVERIFY2(!message->command.isEmpty(), qPrintable(line));
            QCOMPARE(message->ToLine(), line);
            // A recorded PRIVMSG always has one middle parameter, the target, and the text as
            // trailing.
            if (message->command == QLatin1String("PRIVMSG")) {
                ++privmsgs;
                QCOMPARE(message->params.size(), 1);
                QVERIFY(message->hasTrailing);
            }
            ++lines;
        }
    }
    // The lower bounds stop an empty or cut-short corpus from passing, since the loops assert
    // nothing without lines.
    QVERIFY2(lines > 50 && privmsgs > 10,
             qPrintable(QStringLiteral("%1 lines, %2 PRIVMSG").arg(lines).arg(privmsgs)));
}

// Parsing needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestIrcMessage)
#include "tst_ircmessage.moc"
