// The remote commands on a real main window, given as channel messages.

#include "Actions.h"
#include "CDisplay.h"
#include "Commands.h"
#include "Errors.h"
#include "IrcLink.h"
#include "IrcTestSupport.h"
#include "MBase.h"
#include "MediaPlayer.h"
#include "MediaSupport.h"
#include "PlaylistController.h"
#include "QtMediaPlayer.h"
#include "Registries.h"
#include "ScreenFixture.h"
#include "Toolbars.h"

#include <QListWidget>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <tuple>

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void messageToCommand_data();
    void messageToCommand();
    void textCommands_data();
    void textCommands();
    void sizeAndAlign_data();
    void sizeAndAlign();
    void conditions_data();
    void conditions();
    void del_data();
    void del();
    void delAllowsNoEntryAbove16Bits();
    void delall_data();
    void delall();
    void addfile_data();
    void addfile();
    void addfiles_data();
    void addfiles();
    void playAndStop();
    void playOnAnEmptyList();
    void refreshAndMark();

    void addChangesOnlyTheAddedLine();
    void textBoxKeepsItsLastLines();
    void restoreAfterOldestLinesWereDropped();
    void restoreAfterALocalEdit();
    void addfilesWithAnInvalidPattern_data();
    void addfilesWithAnInvalidPattern();
    void mediaRoot_data();
    void mediaRoot();
    void mediaRootDoesNotLimitDroppedFiles();
    void mediaRootCheckedWhenPlayed_data();
    void mediaRootCheckedWhenPlayed();
    void statusHidesThePagesCredentials_data();
    void statusHidesThePagesCredentials();
    void statusLineTellsWhatPlays();
    void stopRemovesThePlayMarker();

private:
    // The channel message `text` as the server delivers it.
    void say(const QString& text) {
        link->AnalyzeMessage(QStringLiteral(":x!u@h PRIVMSG #zun :") + text + "\r\n");
    }
    FMain* window() const { return screen->window.get(); }
    QStringList entries() const {
        QStringList result;
        for (int i = 0; i < window()->Playlist->count(); ++i)
            result << window()->Playlist->item(i)->text();
        return result;
    }
    // The condition applied last, told by the window's left edge (pixels).
    int conditionLeft() const { return int(window()->FormLeft() / 15); }
    double fontSize() const { return window()->Textbox->font().pointSizeF(); }

    std::unique_ptr<ScreenFixture> screen;
    std::unique_ptr<IrcLink> link;
    std::unique_ptr<RemoteCommands> commands;
};

void TestCommands::init() {
    screen = std::make_unique<ScreenFixture>(CommandScreenDefinition());
    QVERIFY(screen->cwd.picture("images/play.png", QSize(16, 16), Qt::green));
    QString error;
    QVERIFY2(screen->load(&error), qPrintable(error));
    link = std::make_unique<IrcLink>();
    commands = std::make_unique<RemoteCommands>(link.get());
    link->Nickname = QStringLiteral("DAZira");
    link->Channel = QStringLiteral("#zun");
}

void TestCommands::cleanup() {
    commands.reset();
    link.reset();
    screen.reset();
}

void TestCommands::messageToCommand_data() {
    // What reaches the command interpreter from a received line: "!add"
    // shows the parameter between two bars.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("parameter trimmed, inner blanks kept") << ":x!u PRIVMSG #zun :!add   a  b   "
                                                          << "a  b\n";
    QTest::newRow("command word in capitals") << ":x!u PRIVMSG #zun :!ADD x"
                                              << "x\n";
    QTest::newRow("channel in other case") << ":x!u PRIVMSG #ZUN :!add x"
                                           << "x\n";
    QTest::newRow("tab stays in the parameter") << ":x!u PRIVMSG #zun :!add \tx"
                                                << "\tx\n";
    QTest::newRow("empty parameter") << ":x!u PRIVMSG #zun :!add"
                                     << "\n";
    QTest::newRow("two blanks after the command") << ":x!u PRIVMSG #zun :!add  x"
                                                  << "x\n";
    QTest::newRow("text not beginning with !") << ":x!u PRIVMSG #zun :hello !add x"
                                               << "";
    QTest::newRow("private message") << ":x!u PRIVMSG DAZira :!add x"
                                     << "";
    QTest::newRow("other channel") << ":x!u PRIVMSG #other :!add x"
                                   << "";
    QTest::newRow("no message text") << ":x!u PRIVMSG #zun"
                                     << "";
    QTest::newRow("notice") << ":x!u NOTICE #zun :!add x"
                            << "";
    QTest::newRow("! alone") << ":x!u PRIVMSG #zun :!"
                             << "";
    QTest::newRow("! and blank") << ":x!u PRIVMSG #zun :! add x"
                                 << "";
    QTest::newRow("unknown word") << ":x!u PRIVMSG #zun :!hello x"
                                  << "";
    QTest::newRow("command word with blank inside is none") << ":x!u PRIVMSG #zun :!ad d x"
                                                            << "";
}

void TestCommands::messageToCommand() {
    QFETCH(QString, line);
    QFETCH(QString, text);
    link->AnalyzeMessage(line + "\r\n");
    QCOMPARE(window()->Textbox->toPlainText(), text);
}

void TestCommands::textCommands_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("text");
    QTest::newRow("add without line break before")
        << "A" << QStringList{"!add Hello"} << "AHello\n";
    QTest::newRow("second add on a new line")
        << "A" << QStringList{"!add Hello", "!add World"} << "AHello\nWorld\n";
    QTest::newRow("add to an empty box") << "" << QStringList{"!add Hello"} << "Hello\n";
    QTest::newRow("clear") << "A\nB" << QStringList{"!clear"} << "";
    QTest::newRow("clear then restore")
        << "before" << QStringList{"!clear", "!restore"} << "before";
    QTest::newRow("restore undoes the last add only")
        << "A" << QStringList{"!add 1", "!add 2", "!restore"} << "A1\n";
    QTest::newRow("restore twice is the same text")
        << "A" << QStringList{"!add 1", "!restore", "!restore"} << "A";
    QTest::newRow("restore before any add does nothing")
        << "keep" << QStringList{"!restore"} << "keep";
    QTest::newRow("restore of an empty saved text does nothing")
        << "" << QStringList{"!clear", "!add y", "!restore"} << "y\n";
    QTest::newRow("clear parameter ignored") << "A" << QStringList{"!clear now"} << "";
}

void TestCommands::textCommands() {
    QFETCH(QString, initial);
    QFETCH(QStringList, messages);
    QFETCH(QString, text);
    window()->Textbox->setPlainText(initial);
    for (const QString& m : messages)
        say(m);
    QCOMPARE(window()->Textbox->toPlainText(), text);
}

void TestCommands::sizeAndAlign_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("sizeChange");
    QTest::addColumn<int>("alignment");  // 0 left, 1 right, 2 centre
    QTest::newRow("size up") << "!size up" << 5.0 << 0;
    QTest::newRow("size +") << "!size +" << 5.0 << 0;
    QTest::newRow("size UP does nothing") << "!size UP" << 0.0 << 0;
    QTest::newRow("Size down") << "!Size down" << -5.0 << 0;
    QTest::newRow("size -") << "!size -" << -5.0 << 0;
    QTest::newRow("size with two blanks") << "!size  up " << 5.0 << 0;
    QTest::newRow("size without parameter") << "!size" << 0.0 << 0;
    QTest::newRow("align left") << "!align left" << 0.0 << 0;
    QTest::newRow("align Right") << "!align Right" << 0.0 << 1;
    QTest::newRow("align c") << "!align c" << 0.0 << 2;
    QTest::newRow("align middle does nothing") << "!align middle" << 0.0 << 2;
    QTest::newRow("align without parameter does nothing") << "!align" << 0.0 << 2;
}

void TestCommands::sizeAndAlign() {
    QFETCH(QString, message);
    QFETCH(double, sizeChange);
    QFETCH(int, alignment);
    // Centred first, so that doing nothing and "left" tell apart.
    if (message.contains(QLatin1String("middle")) || message == QLatin1String("!align"))
        window()->SetTextboxAlignment(2);
    const double before = fontSize();
    say(message);
    QCOMPARE(fontSize() - before, sizeChange);
    QCOMPARE(window()->TextboxAlignment(), alignment);
}

void TestCommands::conditions_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("left");  // of the condition applied; 1 is "day", the default
    QTest::newRow("night") << "!condition night" << 3;
    QTest::newRow("Night reaches the lower-case one") << "!condition Night" << 3;
    QTest::newRow("command word in capitals") << "!CONDITION night" << 3;
    QTest::newRow("first of two of one name") << "!condition video" << 4;
    QTest::newRow("unknown name") << "!condition dusk" << 1;
    QTest::newRow("no name") << "!condition" << 1;
}

void TestCommands::conditions() {
    QFETCH(QString, message);
    QFETCH(int, left);
    QCOMPARE(conditionLeft(), 1);
    say(message);
    QCOMPARE(conditionLeft(), left);
}

void TestCommands::del_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"a.mp3", "b.mp3", "c.mp3"};
    QTest::newRow("2") << "!del 2" << QStringList{"a.mp3", "c.mp3"};
    QTest::newRow("1") << "!del 1" << QStringList{"b.mp3", "c.mp3"};
    QTest::newRow("3") << "!del 3" << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("0") << "!del 0" << all;
    QTest::newRow("4") << "!del 4" << all;
    QTest::newRow("-1") << "!del -1" << all;
    QTest::newRow("two") << "!del two" << all;
    QTest::newRow("no number") << "!del" << all;
    QTest::newRow("2.5 rounds to 2") << "!del 2.5" << QStringList{"a.mp3", "c.mp3"};
    QTest::newRow("3.5 rounds to 4") << "!del 3.5" << all;
    QTest::newRow("1.5 rounds to 2") << "!del 1.5" << QStringList{"a.mp3", "c.mp3"};
    QTest::newRow("leading number") << "!del 3rd" << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("too large for 16 bits") << "!del 99999" << all;
}

void TestCommands::del() {
    QFETCH(QString, message);
    QFETCH(QStringList, expected);
    window()->Controller->Append({"a.mp3", "b.mp3", "c.mp3"});
    say(message);
    QCOMPARE(entries(), expected);
}

void TestCommands::delAllowsNoEntryAbove16Bits() {
    // A list longer than 16-bit numbers reach: its entries beyond them cannot
    // be deleted by number, those below can.
    QStringList many;
    for (int i = 0; i < 32770; ++i)
        many << QStringLiteral("e%1").arg(i + 1);
    window()->Controller->Append(many);
    say(QStringLiteral("!del 32768"));
    QCOMPARE(window()->Playlist->count(), 32770);
    say(QStringLiteral("!del 32767"));
    QCOMPARE(window()->Playlist->count(), 32769);
    QCOMPARE(window()->Playlist->item(32766)->text(), QStringLiteral("e32768"));
}

void TestCommands::delall_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("delall") << "!delall";
    QTest::newRow("parameter ignored") << "!delall 2";
}

void TestCommands::delall() {
    QFETCH(QString, message);
    window()->Controller->Append({"a", "b", "c"});
    say(message);
    QCOMPARE(window()->Playlist->count(), 0);
}

void TestCommands::addfile_data() {
    QTest::addColumn<bool>("prefixes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << false
                           << QStringList{"old.mp3", "C:\\music\\x y.mp3", "/no/such/file.ogg"};
    QTest::newRow("numbered") << true
                              << QStringList{"1 old.mp3", "2 C:\\music\\x y.mp3",
                                             "3 /no/such/file.ogg"};
}

void TestCommands::addfile() {
    QFETCH(bool, prefixes);
    QFETCH(QStringList, expected);
    gNumPrefixes = prefixes;
    window()->Controller->Append({QStringLiteral("old.mp3")});
    say(QStringLiteral("!addfile C:\\music\\x y.mp3"));
    say(QStringLiteral("!addfile /no/such/file.ogg"));
    QCOMPARE(entries(), expected);
}

void TestCommands::addfiles_data() {
    QTest::addColumn<QString>("pattern");  // DIR is the temporary directory
    QTest::addColumn<bool>("prefixes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("backslash, numbered")
        << "DIR\\*.mp3" << true
        << QStringList{"1 old.mp3", "2 DIR\\a.mp3", "3 DIR\\B.mp3", "4 DIR\\c d.mp3"};
    QTest::newRow("slash, not numbered")
        << "DIR/*.mp3" << false << QStringList{"old.mp3", "DIR/a.mp3", "DIR/B.mp3", "DIR/c d.mp3"};
    QTest::newRow("question mark")
        << "DIR/?.mp3" << false << QStringList{"old.mp3", "DIR/a.mp3", "DIR/B.mp3"};
    QTest::newRow("relative to the current directory")
        << "music\\*.ogg" << true << QStringList{"1 old.mp3", "2 music\\x.ogg"};
    QTest::newRow("current directory, no directory part")
        << "*.wav" << true << QStringList{"1 old.mp3", "2 top.wav"};
    QTest::newRow("one file by name")
        << "DIR\\a.mp3" << true << QStringList{"1 old.mp3", "2 DIR\\a.mp3"};
    QTest::newRow("nothing matches") << "DIR\\*.flac" << true << QStringList{"1 old.mp3"};
    QTest::newRow("no such directory") << "DIR\\none\\*.mp3" << true << QStringList{"1 old.mp3"};
    QTest::newRow("directory part only") << "DIR\\" << true << QStringList{"1 old.mp3"};
    QTest::newRow("empty pattern") << "" << true << QStringList{"1 old.mp3"};
}

void TestCommands::addfiles() {
    QFETCH(QString, pattern);
    QFETCH(bool, prefixes);
    QFETCH(QStringList, expected);
    const QString dir = screen->cwd.filePath(QStringLiteral("music"));
    for (const char* name : {"music/a.mp3", "music/B.mp3", "music/c d.mp3", "music/x.ogg",
                             "music/.hidden.mp3", "music/notes.txt", "top.wav"})
        QVERIFY(screen->cwd.write(QString::fromLatin1(name), "x"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/folder.mp3")));  // directories do not count
    gNumPrefixes = prefixes;
    window()->Controller->Append({QStringLiteral("old.mp3")});
    // The directory part is given as typed: with backslashes or slashes.
    QString dirAsTyped = dir;
    if (pattern.startsWith(QLatin1String("DIR\\")))
        dirAsTyped.replace(u'/', u'\\');
    say(QStringLiteral("!addfiles ") + QString(pattern).replace(QLatin1String("DIR"), dirAsTyped));
    QStringList want;
    for (const QString& e : expected)
        want << QString(e).replace(QLatin1String("DIR"), dirAsTyped);
    QCOMPARE(entries(), want);
}

void TestCommands::playAndStop() {
    // A media file the player can open (a short silent WAV).
    const QByteArray wav = ToneWav(1000);
    QVERIFY(screen->cwd.write("one.wav", wav));
    QVERIFY(screen->cwd.write("two.wav", wav));
    gNumPrefixes = true;
    say(QStringLiteral("!addfile one.wav"));
    say(QStringLiteral("!addfile two.wav"));
    window()->Playlist->setCurrentRow(1);
    QAction* play = FindButton(QStringLiteral("play"));
    QVERIFY(play);
    auto* media = dynamic_cast<QtMediaPlayer*>(window()->WMP);
    QVERIFY(media);

    // "play" starts the selected entry and applies the play condition (the
    // first "video").
    QCOMPARE(conditionLeft(), 1);
    say(QStringLiteral("!play"));
    QVERIFY(gPlaying);
    QVERIFY(ButtonPressed(play));
    QCOMPARE(conditionLeft(), 4);
    QCOMPARE(entries(), (QStringList{"1 one.wav", "[[ 2 two.wav ]]"}));
    QCOMPARE(media->player()->source().fileName(), QStringLiteral("two.wav"));
    QVERIFY(window()->WMP->widget()->isVisible());

    // Again while playing: still playing (the toolbar's "play" would toggle),
    // from the selected entry, with the play condition applied again.
    say(QStringLiteral("!condition day"));
    window()->Playlist->setCurrentRow(0);
    say(QStringLiteral("!play"));
    QVERIFY(gPlaying);
    QCOMPARE(conditionLeft(), 4);
    QCOMPARE(entries(), (QStringList{"[[ 1 one.wav ]]", "2 two.wav"}));
    QCOMPARE(media->player()->source().fileName(), QStringLiteral("one.wav"));

    // "stop" ends continuous play, releases the button, stops the title at
    // once and applies no condition.
    say(QStringLiteral("!stop"));
    QVERIFY(!gPlaying);
    QVERIFY(!ButtonPressed(play));
    QCOMPARE(media->player()->playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(conditionLeft(), 4);
}

void TestCommands::playOnAnEmptyList() {
    say(QStringLiteral("!play"));
    QVERIFY(!gPlaying);
    QCOMPARE(conditionLeft(), 4);  // the play condition is applied all the same
}

void TestCommands::refreshAndMark() {
    screen->browser->calls.clear();
    gUrl = QStringLiteral("http://127.0.0.1:1/page.html");
    say(QStringLiteral("!refresh"));
    QCOMPARE(screen->browser->calls, QStringList{"navigate:http://127.0.0.1:1/page.html"});
    QVERIFY(!window()->MarkingTimer->isActive());
    say(QStringLiteral("!mark"));
    QVERIFY(window()->MarkingTimer->isActive());
}

void TestCommands::addChangesOnlyTheAddedLine() {
    // What an add costs follows what it changes in the text box: only the
    // added line, whatever the box holds already.
    for (int i = 0; i < 200; ++i)
        say(QStringLiteral("!add line %1").arg(i));
    QTextDocument* doc = window()->Textbox->document();
    const int before = doc->characterCount();
    QList<std::tuple<int, int, int>> changes;
    connect(doc, &QTextDocument::contentsChange, [&](int from, int removed, int added) {
        changes << std::make_tuple(from, removed, added);
    });
    say(QStringLiteral("!add the new one"));
    QCOMPARE(changes.size(), 1);
    const auto [from, removed, added] = changes.first();
    QCOMPARE(removed, 0);
    QCOMPARE(added, int(QStringLiteral("the new one\n").size()));
    QCOMPARE(from, before - 1);
    QVERIFY(window()->Textbox->toPlainText().endsWith("line 199\nthe new one\n"));
}

void TestCommands::textBoxKeepsItsLastLines() {
    const int limit = CDisplay::kMaxTextLines;
    const int together = CDisplay::kDroppedTogether;
    auto lines = [this] {
        QStringList all = window()->Textbox->toPlainText().split(u'\n');
        // The last line break ends the text.
        if (all.last().isEmpty())
            all.removeLast();
        return all;
    };
    for (int i = 1; i <= limit; ++i)
        say(QStringLiteral("!add line %1").arg(i));
    QCOMPARE(lines().size(), limit);
    QCOMPARE(lines().first(), QStringLiteral("line 1"));
    // One more: the oldest go, a number of them at once.
    say(QStringLiteral("!add line %1").arg(limit + 1));
    QCOMPARE(lines().size(), limit - together);
    QCOMPARE(lines().first(), QStringLiteral("line %1").arg(together + 2));
    QCOMPARE(lines().last(), QStringLiteral("line %1").arg(limit + 1));
    // However many come, the box never holds more.
    for (int i = limit + 2; i <= 3 * limit; ++i) {
        say(QStringLiteral("!add line %1").arg(i));
        QVERIFY(window()->Textbox->document()->blockCount() <= limit + 1);
    }
    QCOMPARE(lines().last(), QStringLiteral("line %1").arg(3 * limit));
    QVERIFY(lines().size() > limit - together);
}

void TestCommands::restoreAfterOldestLinesWereDropped() {
    const int limit = CDisplay::kMaxTextLines;
    window()->Textbox->setPlainText(QStringLiteral("first"));
    for (int i = 1; i < limit; ++i)
        say(QStringLiteral("!add %1").arg(i));
    const QString full = window()->Textbox->toPlainText();
    QCOMPARE(full.count(u'\n'), limit - 1);
    // This add drops nothing; the next one drops the oldest lines.
    say(QStringLiteral("!add last"));
    const QString before = window()->Textbox->toPlainText();
    QVERIFY(before.startsWith("first1\n"));
    say(QStringLiteral("!add over"));
    QVERIFY(window()->Textbox->toPlainText().startsWith(
        QString::number(CDisplay::kDroppedTogether + 2) + u'\n'));
    say(QStringLiteral("!restore"));
    QCOMPARE(window()->Textbox->toPlainText(), before);
    // Restoring again gives the same text; an add after it undoes as usual.
    say(QStringLiteral("!restore"));
    QCOMPARE(window()->Textbox->toPlainText(), before);
    say(QStringLiteral("!add again"));
    say(QStringLiteral("!restore"));
    QCOMPARE(window()->Textbox->toPlainText(), before);
}

void TestCommands::restoreAfterALocalEdit() {
    // Someone types into the box between the add and the restore: the text
    // from before the add comes back all the same.
    say(QStringLiteral("!add one"));
    say(QStringLiteral("!add two"));
    QTextCursor cursor(window()->Textbox->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("typed"));
    QCOMPARE(window()->Textbox->toPlainText(), QStringLiteral("one\ntwo\ntyped"));
    say(QStringLiteral("!restore"));
    QCOMPARE(window()->Textbox->toPlainText(), QStringLiteral("one\n"));
    // The next add goes on from the text as it is.
    window()->Textbox->setPlainText(QStringLiteral("A"));
    say(QStringLiteral("!add B"));
    QCOMPARE(window()->Textbox->toPlainText(), QStringLiteral("AB\n"));
    say(QStringLiteral("!restore"));
    QCOMPARE(window()->Textbox->toPlainText(), QStringLiteral("A"));
}

void TestCommands::addfilesWithAnInvalidPattern_data() {
    QTest::addColumn<QString>("pattern");  // DIR is the temporary directory
    QTest::newRow("open bracket") << "DIR/[";
    QTest::newRow("open bracket after a name") << "DIR\\a[.mp3";
}

void TestCommands::addfilesWithAnInvalidPattern() {
    QFETCH(QString, pattern);
    for (int i = 0; i < 20; ++i)
        QVERIFY(screen->cwd.write(QStringLiteral("music/%1.mp3").arg(i), "x"));
    const QString dir = screen->cwd.filePath(QStringLiteral("music"));
    // Not one warning per directory entry, nor any other.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    StderrCapture err;
    say(QStringLiteral("!addfiles ") + QString(pattern).replace(QLatin1String("DIR"), dir));
    err.restore();
    QCOMPARE(window()->Playlist->count(), 0);
    const QByteArray printed = err.text();
    QCOMPARE(printed.count('\n'), 1);
    QVERIFY2(printed.contains("not a valid file name pattern"), printed.constData());
}

void TestCommands::mediaRoot_data() {
    // ROOT is the media root; OUT a directory beside it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");  // ROOT stands for its resolved path
    QTest::addColumn<bool>("refused");
    QTest::newRow("relative path inside")
        << "!addfile chime.wav" << QStringList{"ROOT/chime.wav"} << false;
    QTest::newRow("relative path with backslash")
        << "!addfile sub\\deep.wav" << QStringList{"ROOT/sub/deep.wav"} << false;
    QTest::newRow("absolute path inside")
        << "!addfile ROOT/chime.wav" << QStringList{"ROOT/chime.wav"} << false;
    QTest::newRow("dot dot that stays inside")
        << "!addfile sub/../chime.wav" << QStringList{"ROOT/chime.wav"} << false;
    QTest::newRow("file that does not exist yet, inside")
        << "!addfile later.wav" << QStringList{"ROOT/later.wav"} << false;
    QTest::newRow("dot dot to /etc/passwd") << "!addfile ../../etc/passwd" << QStringList{} << true;
    QTest::newRow("dot dots past the root")
        << "!addfile ../out/secret.wav" << QStringList{} << true;
    QTest::newRow("absolute path outside") << "!addfile /etc/passwd" << QStringList{} << true;
    QTest::newRow("link inside to outside") << "!addfile escape.wav" << QStringList{} << true;
    QTest::newRow("directory link inside to outside")
        << "!addfile outdir/secret.wav" << QStringList{} << true;
    QTest::newRow("link to nowhere") << "!addfile dangling.wav" << QStringList{} << true;
    QTest::newRow("dot dot through a missing directory")
        << "!addfile none/../../out/secret.wav" << QStringList{} << true;
    QTest::newRow("listing inside")
        << "!addfiles *.wav" << QStringList{"ROOT/chime.wav", "ROOT/tone.wav"} << true;
    QTest::newRow("listing of a directory outside") << "!addfiles /etc/*" << QStringList{} << true;
    QTest::newRow("listing through a link outside")
        << "!addfiles outdir\\*.wav" << QStringList{} << true;
}

void TestCommands::mediaRoot() {
    QFETCH(QString, command);
    QFETCH(QStringList, expected);
    QFETCH(bool, refused);
    QVERIFY(screen->cwd.write("media/chime.wav", "x"));
    QVERIFY(screen->cwd.write("media/tone.wav", "x"));
    QVERIFY(screen->cwd.write("media/sub/deep.wav", "x"));
    QVERIFY(screen->cwd.write("out/secret.wav", "x"));
    const QString root = screen->cwd.filePath(QStringLiteral("media"));
    QVERIFY(QFile::link(screen->cwd.filePath("out/secret.wav"), root + "/escape.wav"));
    QVERIFY(QFile::link(screen->cwd.filePath("out"), root + "/outdir"));
    QVERIFY(QFile::link(screen->cwd.filePath("out/none.wav"), root + "/dangling.wav"));
    const QString resolvedRoot = QFileInfo(root).canonicalFilePath();
    commands->MediaRootPath = root;
    StderrCapture err;
    say(QString(command).replace(QLatin1String("ROOT"), root));
    err.restore();
    QStringList want;
    for (const QString& e : expected)
        want << QString(e).replace(QLatin1String("ROOT"), resolvedRoot);
    QCOMPARE(entries(), want);
    // One line for each path refused (the listing inside refuses its links).
    QCOMPARE(err.text().contains("refused"), refused);
}

void TestCommands::mediaRootDoesNotLimitDroppedFiles() {
    QVERIFY(screen->cwd.write("media/a.wav", "x"));
    commands->MediaRootPath = screen->cwd.filePath(QStringLiteral("media"));
    window()->Playlist_OLEDragDrop({QStringLiteral("/etc/passwd")});
    QCOMPARE(entries(), QStringList{"/etc/passwd"});
    // Without a media root, remote paths are taken as given.
    commands->MediaRootPath.clear();
    say(QStringLiteral("!addfile ../../etc/passwd"));
    QCOMPARE(entries(), (QStringList{"/etc/passwd", "../../etc/passwd"}));
}

void TestCommands::statusLineTellsWhatPlays() {
    CDisplay* display = CDisplay::Current();
    QVERIFY(display);
    gNumPrefixes = true;
    QVERIFY(screen->cwd.write("media/chime.wav", ToneWav(3000)));
    say(QStringLiteral("!addfile media\\a.wav"));
    say(QStringLiteral("!addfile media\\chime.wav"));
    say(QStringLiteral("!condition night"));
    QVERIFY(StatusLine(*display).startsWith("night | stopped 0/2 | loop off | page "));
    window()->Active(1);
    say(QStringLiteral("!loop"));  // no such command: nothing changes
    ExecuteAction(QStringLiteral("loop"));
    const QString status = StatusLine(*display);
    QVERIFY2(status.startsWith(
                 "night | playing 2/2 media\\chime.wav | loop on | page about:blank | up "),
             qPrintable(status));
    QVERIFY(
        QRegularExpression(QStringLiteral(" \\| up (\\d+s|\\d+m|\\d+h\\d+m|\\d+d\\d+h\\d+m) \\| "))
            .match(status)
            .hasMatch());
    QVERIFY(status.endsWith(" | overlay " + ProgramVersion()));
}

void TestCommands::stopRemovesThePlayMarker() {
    QVERIFY(screen->cwd.write("one.wav", ToneWav(3000)));
    say(QStringLiteral("!addfile one.wav"));
    say(QStringLiteral("!play"));
    QCOMPARE(entries(), QStringList{"[[ one.wav ]]"});
    QCOMPARE(CDisplay::Current()->Playing().position, 0);
    say(QStringLiteral("!stop"));
    QCOMPARE(entries(), QStringList{"one.wav"});
    QCOMPARE(CDisplay::Current()->Playing().position, -1);
}

void TestCommands::mediaRootCheckedWhenPlayed_data() {
    // After "!addfile swap.wav" (or "!addfile box/swap.wav") the file or its
    // folder is swapped for a link; "!play" must not open what lies outside.
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("swapped");  // what becomes a link
    QTest::addColumn<QString>("target");   // where to, relative to the temporary directory
    QTest::addColumn<bool>("plays");       // the file inside the root
    QTest::newRow("file left alone") << "swap.wav"
                                     << ""
                                     << "" << true;
    QTest::newRow("file swapped for a link out") << "swap.wav"
                                                 << "swap.wav"
                                                 << "out/secret.wav" << false;
    QTest::newRow("folder swapped for a link out") << "box/swap.wav"
                                                   << "box"
                                                   << "out" << false;
    QTest::newRow("file swapped for a link inside") << "swap.wav"
                                                    << "swap.wav"
                                                    << "media/other.wav" << true;
}

void TestCommands::mediaRootCheckedWhenPlayed() {
    QFETCH(QString, added);
    QFETCH(QString, swapped);
    QFETCH(QString, target);
    QFETCH(bool, plays);
    const QByteArray wav = ToneWav(3000);
    QVERIFY(screen->cwd.write("media/swap.wav", wav));
    QVERIFY(screen->cwd.write("media/box/swap.wav", wav));
    QVERIFY(screen->cwd.write("media/other.wav", wav));
    QVERIFY(screen->cwd.write("out/secret.wav", wav));
    QVERIFY(screen->cwd.write("out/swap.wav", wav));
    const QString root = screen->cwd.filePath(QStringLiteral("media"));
    commands->MediaRootPath = root;
    say(QStringLiteral("!addfile ") + added);
    say(QStringLiteral("!addfile other.wav"));
    QCOMPARE(window()->Playlist->count(), 2);
    window()->Playlist->setCurrentRow(0);
    if (!swapped.isEmpty()) {
        const QString path = root + u'/' + swapped;
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        QVERIFY(QFile::link(screen->cwd.filePath(target), path));
    }
    auto* media = dynamic_cast<QtMediaPlayer*>(window()->WMP);
    QVERIFY(media);
    StderrCapture err;
    say(QStringLiteral("!play"));
    err.restore();
    const QString opened = media->player()->source().toLocalFile();
    const QString outside =
        QFileInfo(screen->cwd.filePath(QStringLiteral("out"))).canonicalFilePath();
    QVERIFY2(!opened.startsWith(outside), qPrintable(opened));
    if (plays) {
        // The path as resolved now: the file that was checked.
        QCOMPARE(opened, QFileInfo(root + u'/' + added).canonicalFilePath());
        QVERIFY(!err.text().contains("not playing"));
    } else {
        QVERIFY2(err.text().contains("is outside the media root"), err.text().constData());
        // Passed over like a file the player cannot play: the next one plays.
        QTRY_COMPARE(media->player()->source().toLocalFile(),
                     QFileInfo(root + QStringLiteral("/other.wav")).canonicalFilePath());
        QVERIFY(gPlaying);
        QCOMPARE(CDisplay::Current()->Playing().position, 1);
    }
}

void TestCommands::statusHidesThePagesCredentials_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "http://user:secret@10.1.2.3/board?x=1"
                                       << "page http://10.1.2.3/board?x=1 | ";
    QTest::newRow("none") << "http://10.1.2.3/board"
                          << "page http://10.1.2.3/board | ";
}

void TestCommands::statusHidesThePagesCredentials() {
    QFETCH(QString, page);
    QFETCH(QString, shown);
    screen->browser->Navigate(page);
    const QString status = StatusLine(*CDisplay::Current());
    QVERIFY2(status.contains(shown), qPrintable(status));
    QVERIFY(!status.contains(QLatin1String("secret")));
}

OVERLAY_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
