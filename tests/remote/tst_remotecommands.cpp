// The remote commands on a display that is not the main window: channel lines
// go through a real link on loopback (reader, parser, operator check) to the
// command table, and the display records what it is told. The program links
// no widgets at all.

#include "ActionOrigin.h"
#include "Commands.h"
#include "DisplaySurface.h"
#include "IrcLink.h"
#include "IrcTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// Stands for the screen: answers from fixed values and notes every operation
// with the origin it was carried out under.
class RecordingDisplay : public DisplaySurface {
public:
    QString Condition() const override { return condition; }
    PlayState Playing() const override { return playing; }
    bool Loop() const override { return loop; }
    QString Page() const override { return page; }
    QString NextScheduled() const override { return QString(); }
    int EntryCount() const override { return entries; }
    bool MediaAddressAllowed(const QString& address) const override {
        return address.startsWith(QLatin1String("https://cdn.example.org/"));
    }
    int MediaFetching() const override { return 0; }
    QString SavedText() const override { return QString(); }

    void Act(const QString& action) override { note("act " + action); }
    void AddText(const QString& text) override { note("add " + text); }
    void ClearText() override { note("clear"); }
    void RestoreText() override { note("restore"); }
    void AddEntries(const QStringList& names, const QString& mediaRoot) override {
        note("entries " + names.join(u',') +
             (mediaRoot.isEmpty() ? QString() : QStringLiteral(" under ") + mediaRoot));
    }
    void DeleteEntry(int index) override { note("delete " + QString::number(index)); }
    void Play() override { note("play"); }
    void Stop() override { note("stop"); }
    void GrabScreen(QObject* context, std::function<void(const QImage&)> done) override {
        note("grab");
        QTimer::singleShot(0, context, [done] {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            done(picture);
        });
    }

    QString condition = QStringLiteral("night");
    PlayState playing{1, 3, QStringLiteral("b.mp3")};
    bool loop = true;
    QString page = QStringLiteral("http://viewer:secret@example.org/board");
    int entries = 3;

    QStringList calls;
    QStringList origins;

private:
    void note(const QString& call) {
        calls << call;
        origins << ActionOriginName(CurrentActionOrigin());
    }
};

// The rows of the README's table of remote commands, by command word: the
// words of its first column, and whether the row says that it answers.
QHash<QString, bool> readmeCommands(QString* error) {
    QFile readme(QStringLiteral(OVERLAY_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) {
        *error = readme.errorString();
        return {};
    }
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    const qsizetype header = lines.indexOf(QStringLiteral("| command | effect |"));
    if (header < 0) {
        *error = QStringLiteral("no table of commands");
        return {};
    }
    static const QRegularExpression word(QStringLiteral("`!([a-z]+)"));
    QHash<QString, bool> commands;
    for (qsizetype i = header + 2; i < lines.size() && lines.at(i).startsWith(u'|'); ++i) {
        const QStringList cells = lines.at(i).split(QStringLiteral(" | "));
        for (auto m = word.globalMatch(cells.first()); m.hasNext();)
            commands.insert(m.next().captured(1), cells.mid(1).join(u' ').contains("answers"));
    }
    return commands;
}

}  // namespace

class TestRemoteCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void addfilesInNameOrder();
    void screenshotDelivered();
    void everyCommandIsInTheReadme();
    void runsWithoutWidgets();

private:
    bool connectAndJoin();
    // One channel line from an operator; true once the link has handled it.
    bool say(const QByteArray& text);
    // What the bot sent in answer to the last line said.
    QByteArray answer() const { return server->beforeSync("said"); }

    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<IrcLink> link;
    std::unique_ptr<RecordingDisplay> display;
    std::unique_ptr<RemoteCommands> remote;
};

void TestRemoteCommands::init() {
    server = std::make_unique<LoopbackServer>();
    QVERIFY(server->listening());
    link = std::make_unique<IrcLink>();
    display = std::make_unique<RecordingDisplay>();
    remote = std::make_unique<RemoteCommands>(link.get(), display.get());
    link->Server = QStringLiteral("127.0.0.1");
    link->Port = QString::number(server->port());
    link->Nickname = QStringLiteral("DAZira");
    link->Channel = QStringLiteral("#zun");
    QVERIFY(connectAndJoin());
}

void TestRemoteCommands::cleanup() {
    remote.reset();
    link.reset();
    display.reset();
    server.reset();
}

bool TestRemoteCommands::connectAndJoin() {
    link->Connect();
    if (!server->waitForClient())
        return false;
    server->send("NOTICE * :*** Looking up your hostname\r\n");
    if (!server->waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"))
        return false;
    server->send(":srv 001 DAZira :Welcome\r\n:srv 004 DAZira srv\r\n:DAZira!u@h JOIN :#zun\r\n");
    if (!server->sync("joined"))
        return false;
    server->received.clear();
    return link->State() == IrcState::Joined;
}

bool TestRemoteCommands::say(const QByteArray& text) {
    server->received.clear();
    server->send(":op!u@h PRIVMSG #zun :" + text + "\r\n");
    // The link handles lines in order: its answer to the PING comes after
    // everything the command did.
    return server->sync("said");
}

void TestRemoteCommands::commands_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("entries");  // on the playlist
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("answer");  // a pattern of what goes back; empty: nothing

    using L = QStringList;
    QTest::newRow("condition") << QByteArray("!condition night") << 3 << L{"act condition:night"}
                               << "";
    QTest::newRow("command word in any case, parameter as given")
        << QByteArray("!CONDITION Day Time") << 3 << L{"act condition:Day Time"} << "";
    QTest::newRow("refresh") << QByteArray("!refresh") << 3 << L{"act refresh"} << "";
    QTest::newRow("size up") << QByteArray("!size up") << 3 << L{"act font+"} << "";
    QTest::newRow("size +") << QByteArray("!size +") << 3 << L{"act font+"} << "";
    QTest::newRow("size down") << QByteArray("!size down") << 3 << L{"act font-"} << "";
    QTest::newRow("size -") << QByteArray("!size -") << 3 << L{"act font-"} << "";
    QTest::newRow("size UP is no size") << QByteArray("!size UP") << 3 << L{} << "";
    QTest::newRow("align by the first letter")
        << QByteArray("!align Rechts") << 3 << L{"act alignr"} << "";
    QTest::newRow("align left") << QByteArray("!align left") << 3 << L{"act alignl"} << "";
    QTest::newRow("align c") << QByteArray("!align c") << 3 << L{"act alignc"} << "";
    QTest::newRow("align middle is no alignment") << QByteArray("!align middle") << 3 << L{} << "";
    QTest::newRow("add keeps inner blanks")
        << QByteArray("!add  Hello  there ") << 3 << L{"add Hello  there"} << "";
    QTest::newRow("clear") << QByteArray("!clear") << 3 << L{"clear"} << "";
    QTest::newRow("restore") << QByteArray("!restore") << 3 << L{"restore"} << "";
    QTest::newRow("mark") << QByteArray("!mark") << 3 << L{"act mark"} << "";
    QTest::newRow("play") << QByteArray("!play") << 3 << L{"play"} << "";
    QTest::newRow("stop") << QByteArray("!stop") << 3 << L{"stop"} << "";
    QTest::newRow("del counts from 1") << QByteArray("!del 2") << 3 << L{"delete 1"} << "";
    QTest::newRow("del rounds halves to even")
        << QByteArray("!del 2.5") << 3 << L{"delete 1"} << "";
    QTest::newRow("del past the end") << QByteArray("!del 3.5") << 3 << L{} << "";
    QTest::newRow("del 0") << QByteArray("!del 0") << 3 << L{} << "";
    QTest::newRow("del of the last 16-bit number")
        << QByteArray("!del 32767") << 40000 << L{"delete 32766"} << "";
    QTest::newRow("del past 16 bits names no entry")
        << QByteArray("!del 32768") << 40000 << L{} << "";
    QTest::newRow("delall") << QByteArray("!delall") << 3 << L{"act delall"} << "";
    QTest::newRow("addfile") << QByteArray("!addfile /media/a b.mp3") << 3
                             << L{"entries /media/a b.mp3"} << "";
    QTest::newRow("addfile of an address under mediaurls")
        << QByteArray("!addfile https://cdn.example.org/a.mp3") << 3
        << L{"entries https://cdn.example.org/a.mp3"} << "";
    QTest::newRow("addfile of another address")
        << QByteArray("!addfile https://elsewhere/a.mp3") << 3 << L{} << "";
    QTest::newRow("status") << QByteArray("!status") << 3 << L{}
                            << "NOTICE #zun :night \\| playing 2/3 b\\.mp3 \\| loop on \\| page "
                               "http://example\\.org/board \\| up \\d+[smhd].* \\| overlay "
                               "\\d+\\.\\d+\\.\\d+\n";
    QTest::newRow("screenshot without an address")
        << QByteArray("!screenshot") << 3 << L{}
        << "NOTICE #zun :screenshot: no screenshoturl set\n";
    QTest::newRow("reload is the link's") << QByteArray("!reload") << 3 << L{} << "";
    QTest::newRow("unknown word") << QByteArray("!hello x") << 3 << L{} << "";
}

void TestRemoteCommands::commands() {
    QFETCH(QByteArray, message);
    QFETCH(int, entries);
    QFETCH(QStringList, calls);
    QFETCH(QString, answer);
    display->entries = entries;
    QSignalSpy reloads(link.get(), &IrcLink::reloadRequested);
    StderrCapture stderrLines;
    QVERIFY(say(message));
    QCOMPARE(display->calls, calls);
    // Whatever a remote command does is recorded as coming from afar, and
    // only while it runs.
    QCOMPARE(display->origins, QStringList(calls.size(), QStringLiteral("remote")));
    QCOMPARE(CurrentActionOrigin(), ActionOrigin::Start);
    if (answer.isEmpty())
        QCOMPARE(this->answer(), QByteArray());
    else
        QVERIFY2(QRegularExpression(u'^' + answer + u'$')
                     .match(QString::fromUtf8(this->answer()))
                     .hasMatch(),
                 this->answer().constData());
    QCOMPARE(reloads.count(), message == "!reload" ? 1 : 0);
    // A refused address is told on standard error, once.
    const QByteArray said = stderrLines.text();
    QCOMPARE(said.count("refused: not an http: or https: address under mediaurls"),
             message.contains("elsewhere") ? 1 : 0);
}

void TestRemoteCommands::addfilesInNameOrder() {
    QTemporaryDir media;
    QVERIFY(media.isValid());
    for (const char* name : {"b.mp3", "A.mp3", "c.wav", "d.MP3"}) {
        QFile file(media.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(media.path()).mkdir("e.mp3"));
    const QString dir = media.path() + u'/';
    QVERIFY(say("!addfiles " + dir.toUtf8() + "*.mp3"));
    QCOMPARE(display->calls,
             QStringList{"entries " + dir + "A.mp3," + dir + "b.mp3," + dir + "d.MP3"});

    // Under a media root the entries are resolved and marked with it.
    display->calls.clear();
    remote->MediaRootPath = media.path();
    QVERIFY(say("!addfiles *.wav"));
    const QString real = QFileInfo(media.path()).canonicalFilePath();
    QCOMPARE(display->calls, QStringList{"entries " + real + "/c.wav under " + media.path()});

    // A pattern that cannot be read adds nothing and says so.
    display->calls.clear();
    StderrCapture stderrLines;
    QVERIFY(say("!addfiles " + dir.toUtf8() + "["));
    QCOMPARE(display->calls, QStringList());
    QVERIFY(stderrLines.text().contains("\"[\" is not a valid file name pattern"));
}

void TestRemoteCommands::screenshotDelivered() {
    QTemporaryDir shots;
    QVERIFY(shots.isValid());
    remote->ScreenshotUrl = QUrl::fromLocalFile(shots.path()).toString() + u'/';
    QVERIFY(say("!screenshot"));
    QCOMPARE(display->calls, QStringList{"grab"});
    const QString file = shots.filePath("DAZira.png");
    // Delivered off the event loop: the answer follows whenever it is done.
    const QByteArray delivered =
        "NOTICE #zun :screenshot " + QUrl::fromLocalFile(file).toString().toUtf8() + "\n";
    QTRY_VERIFY_WITH_TIMEOUT(server->received.contains(delivered), 10000);
    QCOMPARE(QImage(file, "PNG").size(), QSize(64, 48));
    // A second request within the interval is told that one is under way.
    QVERIFY(say("!screenshot"));
    QCOMPARE(answer(), QByteArray("NOTICE #zun :screenshot: busy\n"));
}

void TestRemoteCommands::everyCommandIsInTheReadme() {
    QString error;
    const QHash<QString, bool> readme = readmeCommands(&error);
    QVERIFY2(!readme.isEmpty(), qPrintable(error));
    QStringList documented = readme.keys();
    documented.sort();
    QStringList words = RemoteCommands::Words();
    words.sort();
    QCOMPARE(documented, words);
    for (const QString& word : words)
        QVERIFY2(readme.value(word) == RemoteCommands::Answers(word), qPrintable(word));
    QVERIFY(RemoteCommands::Answers("status"));
    QVERIFY(!RemoteCommands::Answers("add"));
}

void TestRemoteCommands::runsWithoutWidgets() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt6Network"));
    for (const char* library : {"libQt6Widgets", "libQt6WebEngine", "libQt6Multimedia"})
        QVERIFY2(!mapped.contains(library), library);
}

QTEST_GUILESS_MAIN(TestRemoteCommands)
#include "tst_remotecommands.moc"
