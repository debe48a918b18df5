// The playlist's rules without a window or a player: what continuous play
// starts next, loop, deletions while a title plays, failures in a row, files
// still to come, and the cue the player gets for its preroll.

#include "PlaylistController.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// A controller with entries "a", "b", "c", ... that records the titles it asks
// for, by file name.
class Playlist {
public:
    explicit Playlist(int count) {
        QObject::connect(&controller, &PlaylistController::titleRequested, &controller,
                         [this](int row) { started << controller.FileName(row); });
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QString(QChar(u'a' + i));
        controller.Append(names);
    }
    // The file names of the cue.
    QStringList cue() const {
        QStringList files;
        for (const int row : controller.CueRows())
            files << controller.FileName(row);
        return files;
    }
    QString playing() const { return controller.FileName(controller.PlayingRow()); }

    PlaylistController controller;
    QStringList started;
};

// Runs a script of steps on a playlist: "P" a title plays to its end, "F" it
// fails, "dN" deletes row N, "L" toggles loop, "C" clears the list.
void run(Playlist& p, const QString& script) {
    const QStringList steps = script.split(u' ', Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        if (step == u"P")
            p.controller.TitleEnded(true);
        else if (step == u"F")
            p.controller.TitleEnded(false);
        else if (step.startsWith(u'd'))
            p.controller.Remove(step.mid(1).toInt());
        else if (step == u"L")
            p.controller.SetLoop(!gLoop);
        else if (step == u"C")
            p.controller.Clear();
        else
            QTest::qFail(qPrintable("unknown step " + step), __FILE__, __LINE__);
    }
}

}  // namespace

class TestPlaylistController : public QObject {
    Q_OBJECT
private slots:
    void init() { PlaylistController::ResetProcessState(); }

    void entryText_data();
    void entryText();
    void rules_data();
    void rules();
    void clearWhilePlaying();
    void startOutsideTheListOnlyTakesTheMarker();
    void fileStillToCome();
    void cue_data();
    void cue();
};

void TestPlaylistController::entryText_data() {
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << false << false << "/m/with blank.wav";
    QTest::newRow("numbered") << true << false << "10 /m/with blank.wav";
    QTest::newRow("marked") << false << true << "[[ /m/with blank.wav ]]";
    QTest::newRow("numbered inside the marker") << true << true << "[[ 10 /m/with blank.wav ]]";
}

void TestPlaylistController::entryText() {
    QFETCH(bool, numbered);
    QFETCH(bool, marked);
    QFETCH(QString, text);
    QCOMPARE(PlaylistController::EntryText("/m/with blank.wav", 9, numbered, marked), text);
    // The controller's own text follows the entry that plays.
    Playlist p(12);
    p.controller.Start(marked ? 9 : 2);
    QCOMPARE(p.controller.EntryText(9, numbered), QString(text).replace("/m/with blank.wav", "j"));
}

void TestPlaylistController::rules_data() {
    // Five entries a-e; `first` is started with continuous play as given, then
    // the script runs (see run()). What was started, what plays at the end
    // and where continuous play stands.
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QString>("playing");  // empty: none
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("playingAfter");

    QTest::newRow("continuous play to the next entry")
        << true << false << 1 << "P" << QStringList{"b", "c"} << "c" << 2 << true;
    QTest::newRow("continuous play to the end of the list")
        << true << false << 3 << "P P" << QStringList{"d", "e"} << "" << -1 << true;
    QTest::newRow("loop at the end")
        << true << true << 4 << "P P" << QStringList{"e", "a", "b"} << "b" << 1 << true;
    QTest::newRow("not continuous: the title plays alone")
        << false << true << 1 << "P" << QStringList{"b"} << "" << -1 << false;
    QTest::newRow("loop turned on while the last plays")
        << true << false << 4 << "L P" << QStringList{"e", "a"} << "a" << 0 << true;

    // Deletions while "b" plays: the marker goes with its entry, continuous
    // play goes on from the position it was started at.
    QTest::newRow("deleting the playing entry")
        << true << false << 1 << "d1" << QStringList{"b"} << "" << 1 << true;
    QTest::newRow("deleting the playing entry, then its end")
        << true << false << 1 << "d1 P" << QStringList{"b", "d"} << "d" << 2 << true;
    QTest::newRow("deleting one before it")
        << true << false << 1 << "d0" << QStringList{"b"} << "b" << 1 << true;
    QTest::newRow("deleting one before it, then its end")
        << true << false << 1 << "d0 P" << QStringList{"b", "d"} << "d" << 2 << true;
    QTest::newRow("deleting one after it")
        << true << false << 1 << "d3" << QStringList{"b"} << "b" << 1 << true;
    QTest::newRow("deleting one after it, then its end")
        << true << false << 1 << "d2 P" << QStringList{"b", "d"} << "d" << 2 << true;
    QTest::newRow("position beyond the last after deletions, no loop")
        << true << false << 4 << "d0 d0 d0 P" << QStringList{"e"} << "" << -1 << true;
    QTest::newRow("position beyond the last after deletions, loop")
        << true << true << 4 << "d0 d0 d0 P" << QStringList{"e", "d"} << "d" << 0 << true;
    QTest::newRow("deleting every entry ends continuous play")
        << true << true << 0 << "d0 d0 d0 d0 d0 P" << QStringList{"a"} << "" << -1 << false;

    QTest::newRow("delall while playing ends continuous play")
        << true << true << 1 << "C" << QStringList{"b"} << "" << 1 << false;
    QTest::newRow("delall while playing, then the title's end")
        << true << true << 1 << "C P" << QStringList{"b"} << "" << -1 << false;

    // Failures in a row: when every entry has failed one after the other,
    // continuous play stops; a title played to its end starts the count anew.
    QTest::newRow("every entry fails") << true << true << 0 << "F F F F F"
                                       << QStringList{"a", "b", "c", "d", "e"} << "" << -1 << false;
    QTest::newRow("four of five fail") << true << true << 0 << "F F F F"
                                       << QStringList{"a", "b", "c", "d", "e"} << "e" << 4 << true;
    QTest::newRow("one plays between failures")
        << true << true << 0 << "F F P F F F F"
        << QStringList{"a", "b", "c", "d", "e", "a", "b", "c"} << "c" << 2 << true;
    QTest::newRow("failures count from a title started by hand")
        << true << true << 3 << "F F F F F" << QStringList{"d", "e", "a", "b", "c"} << "" << -1
        << false;
    QTest::newRow("failures without continuous play stop nothing")
        << false << false << 0 << "F" << QStringList{"a"} << "" << -1 << false;
}

void TestPlaylistController::rules() {
    QFETCH(bool, continuous);
    QFETCH(bool, loop);
    QFETCH(int, first);
    QFETCH(QString, script);
    QFETCH(QStringList, started);
    QFETCH(QString, playing);
    QFETCH(int, position);
    QFETCH(bool, playingAfter);
    Playlist p(5);
    p.controller.SetLoop(loop);
    p.controller.SetContinuousPlay(continuous);
    QSignalSpy changes(&p.controller, &PlaylistController::continuousPlayChanged);
    p.controller.Start(first);
    run(p, script);
    QCOMPARE(p.started, started);
    QCOMPARE(p.playing(), playing);
    QCOMPARE(p.controller.Position(), position);
    QCOMPARE(gPlaying, playingAfter);
    // Continuous play that ended by itself said so once.
    QCOMPARE(changes.size(), continuous && !playingAfter ? 1 : 0);
}

void TestPlaylistController::clearWhilePlaying() {
    Playlist p(3);
    p.controller.SetLoop(true);
    p.controller.SetContinuousPlay(true);
    p.controller.Start(1);
    QSignalSpy cleared(&p.controller, &PlaylistController::entriesCleared);
    QSignalSpy marker(&p.controller, &PlaylistController::playingRowChanged);
    p.controller.Clear();
    QCOMPARE(cleared.size(), 1);
    QVERIFY(!gPlaying);
    QCOMPARE(p.controller.PlayingRow(), -1);
    QCOMPARE(marker.size(), 0);  // the rows went, and with them the marker
    // Where continuous play was started stays; the title that played ends and
    // nothing follows, also when entries have come meanwhile.
    QCOMPARE(p.controller.Position(), 1);
    p.controller.Append({"x", "y", "z"});
    p.controller.TitleEnded(true);
    QCOMPARE(p.started, QStringList{"b"});
    QCOMPARE(p.controller.EntryText(0, true), "1 x");
}

void TestPlaylistController::startOutsideTheListOnlyTakesTheMarker() {
    Playlist p(2);
    p.controller.Start(1);
    QSignalSpy marker(&p.controller, &PlaylistController::playingRowChanged);
    for (const int outside : {-1, 2, 300}) {
        p.controller.Start(outside);
        QCOMPARE(p.controller.PlayingRow(), -1);
        QCOMPARE(p.controller.Position(), outside);
    }
    QCOMPARE(p.started, QStringList{"b"});
    QCOMPARE(marker.first(), (QVariantList{1, -1}));
}

void TestPlaylistController::fileStillToCome() {
    // "b" and "d" are still to come.
    Playlist p(4);
    QSet<QString> missing{"b", "d"};
    p.controller.SetAvailability([&](const QString& file) { return !missing.contains(file); });
    // Started by hand without continuous play: nothing starts, nothing changes.
    p.controller.Start(1);
    QVERIFY(p.started.isEmpty());
    QCOMPARE(p.controller.Position(), 0);
    // Continuous play passes over it, and over it again when it comes round.
    p.controller.SetContinuousPlay(true);
    p.controller.Start(1);
    QCOMPARE(p.started, QStringList{"c"});
    QCOMPARE(p.cue(), QStringList{"d"});
    p.controller.TitleEnded(true);
    QCOMPARE(p.started, (QStringList{"c"}));
    QVERIFY(!p.controller.WaitingForFile());
    // The end of the list without loop: nothing plays. With loop the one entry
    // that can be played fails, and with only files to come continuous play
    // waits rather than stopping.
    p.controller.SetLoop(true);
    p.controller.Start(2);
    p.controller.TitleEnded(false);
    QCOMPARE(p.started, (QStringList{"c", "c", "a"}));
    QSignalSpy stops(&p.controller, &PlaylistController::stopRequested);
    p.controller.TitleEnded(false);
    QVERIFY(gPlaying);
    QVERIFY(p.controller.WaitingForFile());
    QCOMPARE(p.controller.PlayingRow(), -1);
    // A file comes: its entry starts.
    missing.remove("d");
    p.controller.FileArrived("d");
    QCOMPARE(p.started.last(), "d");
    QVERIFY(!p.controller.WaitingForFile());
    QCOMPARE(stops.size(), 0);
    // Nothing at all there: started, continuous play waits and the player stops.
    missing = {"a", "b", "c", "d"};
    p.controller.Start(0);
    QCOMPARE(stops.size(), 1);
    QVERIFY(p.controller.WaitingForFile());
    QCOMPARE(p.started.size(), 4);
}

void TestPlaylistController::cue_data() {
    // Five entries a-e; `first` started with continuous play, then the script.
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("cue");
    QTest::newRow("the rest of the list") << true << false << 1 << "" << QStringList{"c", "d", "e"};
    QTest::newRow("round the loop to the one that plays")
        << true << true << 1 << "" << QStringList{"c", "d", "e", "a", "b"};
    QTest::newRow("loop turned off") << true << true << 3 << "L" << QStringList{"e"};
    QTest::newRow("the last entry without loop") << true << false << 4 << "" << QStringList{};
    QTest::newRow("continuous play off") << false << true << 1 << "" << QStringList{};
    QTest::newRow("an entry after it deleted")
        << true << false << 1 << "d2" << QStringList{"d", "e"};
    QTest::newRow("an entry before it deleted: from the unchanged position")
        << true << false << 1 << "d0" << QStringList{"d", "e"};
    QTest::newRow("the playing entry deleted, loop")
        << true << true << 1 << "d1" << QStringList{"d", "e", "a", "c"};
    QTest::newRow("position beyond the last, loop")
        << true << true << 4 << "d0 d0 d0" << QStringList{"d", "e"};
    QTest::newRow("after the next title started")
        << true << true << 1 << "P" << QStringList{"d", "e", "a", "b", "c"};
    QTest::newRow("cleared") << true << true << 1 << "C" << QStringList{};
}

void TestPlaylistController::cue() {
    QFETCH(bool, continuous);
    QFETCH(bool, loop);
    QFETCH(int, first);
    QFETCH(QString, script);
    QFETCH(QStringList, cue);
    Playlist p(5);
    p.controller.SetLoop(loop);
    p.controller.SetContinuousPlay(continuous);
    p.controller.Start(first);
    QSignalSpy changed(&p.controller, &PlaylistController::cueChanged);
    run(p, script);
    QCOMPARE(p.cue(), cue);
    // Every change that can change the cue says so.
    QCOMPARE(changed.isEmpty(), script.isEmpty());
}

QTEST_GUILESS_MAIN(TestPlaylistController)
#include "tst_playlistcontroller.moc"
