// The playlist's rules on a real main window, with a player that records what it
// is asked to do: entry texts, number prefixes, the play marker, the end of a
// title, Enter, double-click, dropped files and the playlist actions.

#include "ScreenFixture.h"

#include "MediaPlayer.h"
#include "MediaSupport.h"
#include "PlaylistController.h"
#include "PlaylistWidget.h"
#include "Toolbars.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// A media player that records the files it is asked to open; the test ends a
// title by calling finish().
class RecordingPlayer : public MediaPlayer {
    Q_OBJECT
public:
    RecordingPlayer() : m_widget(new QWidget) {}
    QWidget* widget() override { return m_widget; }
    void Open(const QString& fileName) override { opened << fileName; }
    void Stop() override { ++stops; }
    void Cue(const QStringList& fileNames) override { cues << fileNames; }
    void finish() { emit EndOfStream(); }
    // The title could not be played.
    void fail() { emit EndOfStream(MediaPlayer::Failed); }
    QStringList opened;
    int stops = 0;
    // Every cue given, the last one last.
    QList<QStringList> cues;
    QStringList cue() const { return cues.isEmpty() ? QStringList() : cues.last(); }

private:
    QWidget* m_widget;
};

// A screen with the playlist, the player and the toolbar buttons "play" and
// "loop", loaded into a fresh main window with a recording player.
class PlaylistFixture {
public:
    explicit PlaylistFixture(bool numPrefixes) {
        ResetProcessState();
        cwd.picture("images/b.png", QSize(16, 16), Qt::red);
        cwd.write("guidef.xml", kPlayerScreen);
        player = new RecordingPlayer;
        window = std::make_unique<FMain>(std::make_unique<RecordingBrowser>(), player);
        window->Form_Load();
        gNumPrefixes = numPrefixes;
    }
    ~PlaylistFixture() {
        window.reset();
        ResetScreenModel();
    }
    FMain* operator->() const { return window.get(); }
    QListWidget* list() const { return window->Playlist; }

    QStringList texts() const {
        QStringList t;
        for (int i = 0; i < list()->count(); ++i)
            t << list()->item(i)->text();
        return t;
    }
    // Entries added the plain way (as remote commands add them), numbered.
    void add(const QStringList& names) { window->Controller->Append(names); }
    bool pressed(const QString& action) const { return ButtonPressed(FindButton(action)); }

    TempCwd cwd;
    RecordingPlayer* player = nullptr;
    std::unique_ptr<FMain> window;
};

// Entry names "f0", "f1", ... up to count - 1.
QStringList numberedNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("f%1").arg(i);
    return names;
}

QMimeData* urlData(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Drags data onto the list and drops it there, as a file manager does; returns
// whether the list took the drag and the drop.
bool dropOnto(QListWidget* list, const QList<QUrl>& urls) {
    std::unique_ptr<QMimeData> data(urlData(urls));
    QWidget* target = list->viewport();
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

QList<QUrl> fileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    return urls;
}

}  // namespace

class TestPlaylist : public QObject {
    Q_OBJECT
private slots:
    void dropsAreNumberedFromTheFirstNewEntry();
    void dropTakesLocalFilesAndFoldersInOrder();
    void dropOfNoLocalFileIsRefused();
    void dropLeavesSelectionAndPlaybackAlone();
    void numbersOffLeaveTextsAlone();

    void delRenumbersAndSelects_data();
    void delRenumbersAndSelects();
    void delKeepsTheMarkerOutsideTheNumber();

    void playerGetsThePathWithoutThePrefix();
    void activeMovesTheMarker();
    void activeOutsideTheListOnlyClearsTheMarker();
    void shortTextBeginningLikeAMarkerIsAName();

    void endOfTitle_data();
    void endOfTitle();
    void endAfterEntriesWereRemoved();
    void cueIsWhatContinuousPlayStartsNext();
    void cueLooksAheadSoFar();
    void failuresInARow_data();
    void failuresInARow();

    void enterStartsTheSelectedEntry();
    void enterWithoutSelectionDoesNothing();
    void doubleClickStartsTheEntryAlone();
    void doubleClickOnThePlayingEntryOpensItAgain();

    void playOnEmptyList();
    void playTwice();
    void playStartsTheFirstWhenNothingIsSelected();
    void delOfTheLastAndOfTheOnlyEntry();
    void delWithoutSelectionDoesNothing();
    void delallWhileATitlePlays();
    void currentEntryThatIsNotSelected_data();
    void currentEntryThatIsNotSelected();
    void loopToggles();
};

void TestPlaylist::dropsAreNumberedFromTheFirstNewEntry() {
    PlaylistFixture f(true);
    const QString d = f.cwd.path();
    QVERIFY(dropOnto(f.list(), fileUrls({d + "/a.wav", d + "/b.wav", d + "/c.wav"})));
    QCOMPARE(f.texts(),
             QStringList({"1 " + d + "/a.wav", "2 " + d + "/b.wav", "3 " + d + "/c.wav"}));
    QVERIFY(dropOnto(f.list(), fileUrls({d + "/d e.wav", d + "/f.wav"})));
    QCOMPARE(f.texts(), QStringList({"1 " + d + "/a.wav", "2 " + d + "/b.wav", "3 " + d + "/c.wav",
                                     "4 " + d + "/d e.wav", "5 " + d + "/f.wav"}));
}

void TestPlaylist::dropTakesLocalFilesAndFoldersInOrder() {
    PlaylistFixture f(false);
    const QString d = f.cwd.path();
    QVERIFY(f.cwd.write("music/z.wav", "x"));
    // Not sorted, a folder as a folder (its trailing separator dropped), and an
    // address that is not a local file left out.
    const QList<QUrl> urls = {QUrl::fromLocalFile(d + "/music/z.wav"),
                              QUrl(QStringLiteral("http://example.org/stream.mp3")),
                              QUrl::fromLocalFile(d + "/music/"),
                              QUrl::fromLocalFile(d + "/a.wav")};
    QVERIFY(dropOnto(f.list(), urls));
    QCOMPARE(f.texts(), QStringList({d + "/music/z.wav", d + "/music", d + "/a.wav"}));
}

void TestPlaylist::dropOfNoLocalFileIsRefused() {
    PlaylistFixture f(true);
    QVERIFY(!dropOnto(f.list(), {QUrl(QStringLiteral("https://example.org/a.wav"))}));
    QVERIFY(!dropOnto(f.list(), {}));
    // Text without addresses is refused too.
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.wav"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.list()->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QCOMPARE(f.list()->count(), 0);
}

void TestPlaylist::dropLeavesSelectionAndPlaybackAlone() {
    PlaylistFixture f(true);
    f.add({"a", "b", "c"});
    f->Active(1);
    f.list()->setCurrentRow(2);
    QVERIFY(dropOnto(f.list(), fileUrls({"/m/d.wav"})));
    QCOMPARE(f.texts(), QStringList({"1 a", "[[ 2 b ]]", "3 c", "4 /m/d.wav"}));
    QCOMPARE(f.list()->currentRow(), 2);
    QCOMPARE(f->Controller->Position(), 1);
    QCOMPARE(f.player->opened, QStringList({"b"}));
}

void TestPlaylist::numbersOffLeaveTextsAlone() {
    PlaylistFixture f(false);
    f.add({"a b", "c"});
    QCOMPARE(f.texts(), QStringList({"a b", "c"}));
    f->Active(0);
    QCOMPARE(f.player->opened, QStringList({"a b"}));
}

void TestPlaylist::delRenumbersAndSelects_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("expectedSelection");
    QTest::newRow("second of five") << 5 << 1 << QStringList({"1 f0", "2 f2", "3 f3", "4 f4"}) << 1;
    QTest::newRow("first of three") << 3 << 0 << QStringList({"1 f1", "2 f2"}) << 0;
    QTest::newRow("last of three") << 3 << 2 << QStringList({"1 f0", "2 f1"}) << 1;
    QTest::newRow("only one") << 1 << 0 << QStringList() << -1;
}

void TestPlaylist::delRenumbersAndSelects() {
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(QStringList, expected);
    QFETCH(int, expectedSelection);
    PlaylistFixture f(true);
    f.add(numberedNames(count));
    f.list()->setCurrentRow(selected);
    ExecuteAction("del");
    QCOMPARE(f.texts(), expected);
    QCOMPARE(f.list()->currentRow(), expectedSelection);
    if (expectedSelection >= 0)
        QVERIFY(f.list()->item(expectedSelection)->isSelected());
    QVERIFY(f.list()->selectedItems().size() == (expectedSelection >= 0 ? 1 : 0));
}

void TestPlaylist::delKeepsTheMarkerOutsideTheNumber() {
    PlaylistFixture f(true);
    f.add({"a", "b", "c", "d"});
    f->Active(2);
    QCOMPARE(f.texts(), QStringList({"1 a", "2 b", "[[ 3 c ]]", "4 d"}));
    f.list()->setCurrentRow(0);
    ExecuteAction("del");
    QCOMPARE(f.texts(), QStringList({"1 b", "[[ 2 c ]]", "3 d"}));
    // The marker still comes off, and the file name is still found.
    f->Active(1);
    QCOMPARE(f.texts(), QStringList({"1 b", "[[ 2 c ]]", "3 d"}));
    f->Active(2);
    QCOMPARE(f.texts(), QStringList({"1 b", "2 c", "[[ 3 d ]]"}));
    QCOMPARE(f.player->opened, QStringList({"c", "c", "d"}));
    // The position is the last one given to Active, not moved by "del".
    f.list()->setCurrentRow(0);
    ExecuteAction("del");
    QCOMPARE(f->Controller->Position(), 2);
    QCOMPARE(f.texts(), QStringList({"1 c", "[[ 2 d ]]"}));
}

void TestPlaylist::playerGetsThePathWithoutThePrefix() {
    PlaylistFixture f(true);
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("/media/with blank %1.wav").arg(i);
    f.add(names);
    QCOMPARE(f.list()->item(9)->text(), "10 /media/with blank 10.wav");
    f->Active(9);
    QCOMPARE(f.player->opened, QStringList({"/media/with blank 10.wav"}));
    QCOMPARE(f.list()->item(9)->text(), "[[ 10 /media/with blank 10.wav ]]");
    QCOMPARE(f.list()->currentRow(), 9);
}

void TestPlaylist::activeMovesTheMarker() {
    PlaylistFixture f(false);
    f.add({"a", "b", "c"});
    f->Active(0);
    f->Active(2);
    QCOMPARE(f.texts(), QStringList({"a", "b", "[[ c ]]"}));
    QCOMPARE(f.list()->currentRow(), 2);
    QCOMPARE(f->Controller->Position(), 2);
    QCOMPARE(f.player->opened, QStringList({"a", "c"}));
}

void TestPlaylist::activeOutsideTheListOnlyClearsTheMarker() {
    PlaylistFixture f(true);
    f.add({"a", "b"});
    f->Active(1);
    f.list()->setCurrentRow(0);
    for (int outside : {-1, 2, 300}) {
        f->Active(outside);
        QCOMPARE(f.texts(), QStringList({"1 a", "2 b"}));
        QCOMPARE(f->Controller->Position(), outside);
        QCOMPARE(f.list()->currentRow(), 0);
    }
    QCOMPARE(f.player->opened, QStringList({"b"}));
}

void TestPlaylist::shortTextBeginningLikeAMarkerIsAName() {
    // Without number prefixes an entry holds the name as it was added; "[[ ab"
    // cannot hold both markers, so Active takes it as a name, not a marker.
    PlaylistFixture f(false);
    f.add({"[[ ab", "[[ ", "x"});
    f->Active(2);
    QCOMPARE(f.texts(), QStringList({"[[ ab", "[[ ", "[[ x ]]"}));
    f->Active(0);
    QCOMPARE(f.texts(), QStringList({"[[ [[ ab ]]", "[[ ", "x"}));
    QCOMPARE(f.player->opened.last(), "[[ ab");
    f->Active(1);
    QCOMPARE(f.texts(), QStringList({"[[ ab", "[[ [[  ]]", "x"}));
    QCOMPARE(f.player->opened.last(), "[[ ");
    f->Active(-1);
    QCOMPARE(f.texts(), QStringList({"[[ ab", "[[ ", "x"}));
}

void TestPlaylist::endOfTitle_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expectedOpen");  // empty: nothing starts
    QTest::addColumn<int>("expectedMarker");    // -1: no marker
    QTest::newRow("continuous, next entry") << true << false << 1 << "c" << 2;
    QTest::newRow("continuous, last entry") << true << false << 3 << "" << -1;
    QTest::newRow("continuous with loop, last entry") << true << true << 3 << "a" << 0;
    QTest::newRow("continuous with loop, middle") << true << true << 0 << "b" << 1;
    QTest::newRow("not continuous") << false << false << 1 << "" << -1;
    QTest::newRow("not continuous, loop on") << false << true << 3 << "" << -1;
}

void TestPlaylist::endOfTitle() {
    QFETCH(bool, playing);
    QFETCH(bool, loop);
    QFETCH(int, position);
    QFETCH(QString, expectedOpen);
    QFETCH(int, expectedMarker);
    PlaylistFixture f(true);
    f.add({"a", "b", "c", "d"});
    if (loop)
        ExecuteAction("loop");
    f.list()->setCurrentRow(position);
    if (playing) {
        ExecuteAction("play");
    } else {
        f->Playlist_DblClick();
    }
    QCOMPARE(f.player->opened.size(), 1);
    f.player->finish();
    QCOMPARE(f.player->opened.size(), expectedOpen.isEmpty() ? 1 : 2);
    if (!expectedOpen.isEmpty())
        QCOMPARE(f.player->opened.last(), expectedOpen);
    for (int i = 0; i < f.list()->count(); ++i)
        QCOMPARE(f.list()->item(i)->text().startsWith("[[ "), i == expectedMarker);
    // The end of the list leaves continuous play on, with its button pressed.
    QCOMPARE(gPlaying, playing);
    QCOMPARE(f.pressed("play"), playing);
}

void TestPlaylist::endAfterEntriesWereRemoved() {
    PlaylistFixture f(false);
    f.add({"a", "b", "c", "d"});
    f.list()->setCurrentRow(2);
    ExecuteAction("play");
    // Two entries go while "c" plays: its position is now beyond the last.
    f.list()->setCurrentRow(0);
    ExecuteAction("del");
    ExecuteAction("del");
    QCOMPARE(f.texts(), QStringList({"[[ c ]]", "d"}));
    f.player->finish();
    QCOMPARE(f.player->opened, QStringList({"c"}));
    QCOMPARE(f.texts(), QStringList({"c", "d"}));
    // With loop the first starts instead.
    f.list()->setCurrentRow(1);
    f->Playlist_DblClick();
    f.list()->setCurrentRow(0);
    ExecuteAction("del");
    ExecuteAction("loop");
    f.player->finish();
    QCOMPARE(f.player->opened, QStringList({"c", "d", "d"}));
    QCOMPARE(f.texts(), QStringList({"[[ d ]]"}));
}

void TestPlaylist::cueIsWhatContinuousPlayStartsNext() {
    // The player is told the files that continuous play will start after the
    // one that plays, in order, whatever changes that.
    PlaylistFixture f(true);
    f.add({"a", "b", "c", "d"});
    f.list()->setCurrentRow(1);
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cue(), QStringList({"c", "d"}));
    ExecuteAction("loop");
    QTRY_COMPARE(f.player->cue(), QStringList({"c", "d", "a", "b"}));
    // "c" goes while "b" plays; "e" comes at the end.
    f.list()->setCurrentRow(2);
    ExecuteAction("del");
    QTRY_COMPARE(f.player->cue(), QStringList({"d", "a", "b"}));
    f.add({"e"});
    QTRY_COMPARE(f.player->cue(), QStringList({"d", "e", "a", "b"}));
    // "b" ends: "d" plays, and what follows it is told.
    f.player->finish();
    QCOMPARE(f.player->opened, QStringList({"b", "d"}));
    QTRY_COMPARE(f.player->cue(), QStringList({"e", "a", "b", "d"}));
    ExecuteAction("loop");
    QTRY_COMPARE(f.player->cue(), QStringList({"e"}));
    f.player->finish();
    QCOMPARE(f.player->opened.last(), "e");
    QTRY_COMPARE(f.player->cue(), QStringList());
    // Continuous play is still on: an entry started by hand is followed by the
    // rest of the list.
    f.list()->setCurrentRow(0);
    f->Playlist_DblClick();
    QTRY_COMPARE(f.player->cue(), QStringList({"b", "d", "e"}));
    // Turned off, nothing follows, also after an entry started by hand.
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cue(), QStringList());
    const qsizetype cues = f.player->cues.size();
    f.list()->setCurrentRow(1);
    f->Playlist_DblClick();
    QTRY_VERIFY(f.player->cues.size() > cues);
    QCOMPARE(f.player->cue(), QStringList());
    QCOMPARE(f.player->opened, QStringList({"b", "d", "e", "a", "b"}));
    // Nor after "delall".
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cue(), QStringList({"d", "e"}));
    ExecuteAction("delall");
    QTRY_COMPARE(f.player->cue(), QStringList());
}

void TestPlaylist::cueLooksAheadSoFar() {
    // Far enough to pass over a few entries that cannot be played, round the
    // loop at most once.
    PlaylistFixture f(false);
    f.add(numberedNames(20));
    ExecuteAction("loop");
    f.list()->setCurrentRow(17);
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cue(), QStringList({"f18", "f19", "f0", "f1", "f2", "f3", "f4", "f5"}));
    // Fifteen entries go from the front while "f17" plays: its position is now
    // beyond the last, so the first entry follows, as at the end of the title.
    f.list()->setCurrentRow(0);
    for (int i = 0; i < 15; ++i)
        ExecuteAction("del");
    QCOMPARE(f.texts(), QStringList({"f15", "f16", "[[ f17 ]]", "f18", "f19"}));
    QTRY_COMPARE(f.player->cue(), QStringList({"f15", "f16", "f17", "f18", "f19"}));
    // Three entries: round the loop to the one that plays.
    ExecuteAction("delall");
    f.add({"a", "b", "c"});
    f.list()->setCurrentRow(1);
    ExecuteAction("play");
    QTRY_COMPARE(f.player->cue(), QStringList({"c", "a", "b"}));
}

void TestPlaylist::failuresInARow_data() {
    // Continuous play from the first entry; each title then fails (F) or plays
    // to its end (P). When every entry has failed in a row, continuous play
    // stops; otherwise it goes on as ever.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("both of two fail, loop")
        << 2 << true << "FF" << false << QStringList({"f0", "f1"});
    QTest::newRow("both of two fail, no loop")
        << 2 << false << "FF" << false << QStringList({"f0", "f1"});
    QTest::newRow("the only entry fails, loop") << 1 << true << "F" << false << QStringList({"f0"});
    QTest::newRow("one of three plays, loop")
        << 3 << true << "FPFFPFF" << true
        << QStringList({"f0", "f1", "f2", "f0", "f1", "f2", "f0", "f1"});
    QTest::newRow("three in a row after one played, loop")
        << 3 << true << "PFFF" << false << QStringList({"f0", "f1", "f2", "f0"});
    QTest::newRow("two of three fail, loop")
        << 3 << true << "FF" << true << QStringList({"f0", "f1", "f2"});
}

void TestPlaylist::failuresInARow() {
    QFETCH(int, count);
    QFETCH(bool, loop);
    QFETCH(QString, ends);
    QFETCH(bool, playing);
    QFETCH(QStringList, opened);
    PlaylistFixture f(false);
    f.add(numberedNames(count));
    if (loop)
        ExecuteAction("loop");
    f.list()->setCurrentRow(0);
    ExecuteAction("play");
    for (const QChar end : ends) {
        if (end == u'F')
            f.player->fail();
        else
            f.player->finish();
    }
    QCOMPARE(f.player->opened, opened);
    QCOMPARE(gPlaying, playing);
    QCOMPARE(f.pressed("play"), playing);
    if (!playing) {
        QVERIFY(!f.texts().join("").contains("[["));
        // Turned on again, it starts anew: each entry gets its chance again.
        ExecuteAction("play");
        QVERIFY(gPlaying);
        QCOMPARE(f.player->opened.size(), opened.size() + 1);
        f.player->fail();
        QCOMPARE(gPlaying, count > 1);
    }
}

void TestPlaylist::enterStartsTheSelectedEntry() {
    PlaylistFixture f(true);
    f.add({"a", "b", "c"});
    f.list()->setFocus();
    f.list()->setCurrentRow(1);
    QTest::keyClick(f.list(), Qt::Key_Return);
    QCOMPARE(f.player->opened, QStringList({"b"}));
    QTest::keyClick(f.list(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.player->opened, QStringList({"b", "b"}));
    // The shift state does not matter.
    QTest::keyClick(f.list(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.player->opened, QStringList({"b", "b", "b"}));
    f->Playlist_KeyDown(13, 1 + 2 + 4);
    QCOMPARE(f.player->opened, QStringList({"b", "b", "b", "b"}));
    QCOMPARE(f.texts(), QStringList({"1 a", "[[ 2 b ]]", "3 c"}));
    // Another key is the list's own: the selection moves, nothing starts.
    QTest::keyClick(f.list(), Qt::Key_Down);
    QCOMPARE(f.list()->currentRow(), 2);
    QCOMPARE(f.player->opened.size(), 4);
    QVERIFY(!gPlaying);
}

void TestPlaylist::enterWithoutSelectionDoesNothing() {
    PlaylistFixture f(false);
    f.add({"a"});
    f.list()->setCurrentRow(-1);
    f->Playlist_KeyDown(13, 0);
    f->Playlist_DblClick();
    QVERIFY(f.player->opened.isEmpty());
    QCOMPARE(f.texts(), QStringList({"a"}));
}

void TestPlaylist::doubleClickStartsTheEntryAlone() {
    PlaylistFixture f(true);
    f.add({"a", "b", "c"});
    const QRect rect = f.list()->visualItemRect(f.list()->item(2));
    QVERIFY(rect.isValid());
    QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.player->opened, QStringList({"c"}));
    QCOMPARE(f.texts(), QStringList({"1 a", "2 b", "[[ 3 c ]]"}));
    QCOMPARE(f.list()->currentRow(), 2);
    f.player->finish();
    QCOMPARE(f.player->opened, QStringList({"c"}));
    QCOMPARE(f.texts(), QStringList({"1 a", "2 b", "3 c"}));
    QVERIFY(!gPlaying);
}

void TestPlaylist::doubleClickOnThePlayingEntryOpensItAgain() {
    PlaylistFixture f(true);
    f.add({"a", "b"});
    f.list()->setCurrentRow(1);
    f->Playlist_DblClick();
    const QRect rect = f.list()->visualItemRect(f.list()->item(1));
    QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.player->opened, QStringList({"b", "b"}));
    QCOMPARE(f.texts(), QStringList({"1 a", "[[ 2 b ]]"}));
}

void TestPlaylist::playOnEmptyList() {
    PlaylistFixture f(false);
    f->Controller->SetContinuousPlay(true);
    SetButtonPressed(FindButton("play"), true);
    ExecuteAction("play");
    QVERIFY(!gPlaying);
    QVERIFY(!f.pressed("play"));
    ExecuteAction("play");
    QVERIFY(!gPlaying);
    QVERIFY(f.player->opened.isEmpty());
}

void TestPlaylist::playTwice() {
    PlaylistFixture f(true);
    f.add({"a", "b", "c"});
    f.list()->setCurrentRow(1);
    ExecuteAction("PLAY");
    QVERIFY(gPlaying);
    QVERIFY(f.pressed("play"));
    QCOMPARE(f.player->opened, QStringList({"b"}));
    ExecuteAction("Play");
    QVERIFY(!gPlaying);
    QVERIFY(!f.pressed("play"));
    // The title plays on: nothing is stopped and the marker stays until its end.
    QCOMPARE(f.player->stops, 0);
    QCOMPARE(f.player->opened, QStringList({"b"}));
    QCOMPARE(f.texts(), QStringList({"1 a", "[[ 2 b ]]", "3 c"}));
    f.player->finish();
    QCOMPARE(f.texts(), QStringList({"1 a", "2 b", "3 c"}));
    QCOMPARE(f.player->opened, QStringList({"b"}));
    // " play" is not an action.
    ExecuteAction(" play");
    QVERIFY(!gPlaying);
}

void TestPlaylist::playStartsTheFirstWhenNothingIsSelected() {
    PlaylistFixture f(false);
    f.add({"a", "b"});
    f.list()->setCurrentRow(-1);
    ExecuteAction("play");
    QCOMPARE(f.player->opened, QStringList({"a"}));
    QCOMPARE(f.list()->currentRow(), 0);
}

void TestPlaylist::delOfTheLastAndOfTheOnlyEntry() {
    PlaylistFixture f(true);
    f.add({"a", "b"});
    f.list()->setCurrentRow(0);
    ExecuteAction("play");
    QVERIFY(gPlaying);
    f.list()->setCurrentRow(1);
    ExecuteAction("del");
    QCOMPARE(f.texts(), QStringList({"[[ 1 a ]]"}));
    QCOMPARE(f.list()->currentRow(), 0);
    QVERIFY(gPlaying);
    ExecuteAction("del");
    QCOMPARE(f.list()->count(), 0);
    QCOMPARE(f.list()->currentRow(), -1);
    QVERIFY(!gPlaying);
    QVERIFY(!f.pressed("play"));
    QCOMPARE(f.player->stops, 0);
    // The title that played ends: nothing more can start.
    f.player->finish();
    QCOMPARE(f.player->opened, QStringList({"a"}));
}

void TestPlaylist::delWithoutSelectionDoesNothing() {
    PlaylistFixture f(true);
    f.add({"a", "b"});
    f.list()->setCurrentRow(-1);
    ExecuteAction("del");
    QCOMPARE(f.texts(), QStringList({"1 a", "2 b"}));
}

void TestPlaylist::delallWhileATitlePlays() {
    PlaylistFixture f(true);
    f.add({"a", "b", "c"});
    ExecuteAction("loop");
    f.list()->setCurrentRow(1);
    ExecuteAction("play");
    ExecuteAction("delall");
    QCOMPARE(f.list()->count(), 0);
    QVERIFY(!gPlaying);
    QVERIFY(!f.pressed("play"));
    QCOMPARE(f.player->stops, 0);
    QCOMPARE(f->Controller->Position(), 1);
    f.player->finish();
    QCOMPARE(f.player->opened, QStringList({"b"}));
    QCOMPARE(f.list()->count(), 0);
    // Entries added later are numbered from 1 and wait to be started.
    f.add({"d"});
    QCOMPARE(f.texts(), QStringList({"1 d"}));
}

void TestPlaylist::currentEntryThatIsNotSelected_data() {
    // How the list comes to have a current entry that nobody selected, and what
    // is done then. "del" and Enter do nothing; "play" starts the first entry.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QStringList>("texts");
    const QStringList all = {"a", "b", "c"};
    for (const char* how : {"keyboard focus", "ctrl+click", "selection cleared"}) {
        QTest::addRow("%s, del", how) << how << "del" << QStringList() << all;
        QTest::addRow("%s, Enter", how) << how << "Enter" << QStringList() << all;
        // Focus makes the first entry current, which "play" starts anyway.
        if (QByteArray(how) != "keyboard focus")
            QTest::addRow("%s, play", how)
                << how << "play" << QStringList({"a"}) << QStringList({"[[ a ]]", "b", "c"});
    }
}

void TestPlaylist::currentEntryThatIsNotSelected() {
    QFETCH(QString, how);
    QFETCH(QString, what);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, texts);
    PlaylistFixture f(false);
    f.add({"a", "b", "c"});
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    if (how == QLatin1String("keyboard focus")) {
        // The list gets the focus by the keyboard: its first entry becomes
        // current, without being selected.
        f->setFocus();
        f.list()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), f.list());
        QCOMPARE(f.list()->currentRow(), 0);
    } else if (how == QLatin1String("ctrl+click")) {
        // A click selects the third entry, a Ctrl+click on it takes the
        // selection away and leaves it current.
        const QPoint at = f.list()->visualItemRect(f.list()->item(2)).center();
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(f.list()->item(2)->isSelected());
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QCOMPARE(f.list()->currentRow(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), f.list());
    } else {
        f.list()->setCurrentRow(1);
        f.list()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), f.list());
        f.list()->clearSelection();
        QCOMPARE(f.list()->currentRow(), 1);
    }
    QVERIFY(f.list()->selectedItems().isEmpty());

    if (what == QLatin1String("Enter"))
        QTest::keyClick(f.list(), Qt::Key_Return);
    else
        ExecuteAction(what);
    QCOMPARE(f.player->opened, opened);
    QCOMPARE(f.texts(), texts);
}

void TestPlaylist::loopToggles() {
    PlaylistFixture f(false);
    ExecuteAction("loop");
    QVERIFY(gLoop);
    QVERIFY(f.pressed("loop"));
    ExecuteAction("LOOP");
    QVERIFY(!gLoop);
    QVERIFY(!f.pressed("loop"));
}

OVERLAY_TEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
