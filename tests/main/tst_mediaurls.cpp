// Playlist entries that are addresses, with the real media player under an X
// server and the tests' HTTP server on loopback: the title plays from the
// media cache, continuous play passes over (or waits for) a file still to
// come, and a cached title plays with the server gone after a restart.

#include "ScreenFixture.h"

#include "CDisplay.h"
#include "CHotkey.h"
#include "MediaCache.h"
#include "MediaFetch.h"
#include "MediaServer.h"
#include "MediaSupport.h"
#include "PlaylistController.h"
#include "QtMediaPlayer.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kTimeout = 20000;

// A loaded main window with the real player, its media cache in `cacheDir`
// taking the server's addresses; records the files that play to their end.
class UrlFixture {
public:
    UrlFixture(const QString& prefix, const QString& cacheDir) : screen(kPlayerScreen) {
        screen.cwd.picture("images/b.png", QSize(16, 16), Qt::blue);
        GetSetting("mediaurls", prefix);
        GetSetting("mediacache", cacheDir);
        loaded = screen.load();
        player = qobject_cast<QtMediaPlayer*>(screen->WMP);
        if (player) {
            QObject::connect(player, &QtMediaPlayer::mediaStatusChanged, player,
                             [this](QMediaPlayer::MediaStatus status) {
                                 if (status == QMediaPlayer::EndOfMedia)
                                     played << player->currentFile();
                             });
        }
    }
    void add(const QStringList& entries) { screen->Playlist_OLEDragDrop(entries); }
    MediaCache* cache() const { return screen->Media; }

    ScreenFixture screen;
    bool loaded = false;
    QtMediaPlayer* player = nullptr;
    QStringList played;
};

}  // namespace

class TestMediaUrls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void continuousPlayPassesOverWhatIsStillToCome();
    void continuousPlayWaitsWhenNothingIsThereYet();
    void refusedAddressCountsAsAFailure();
    void cachedTitlePlaysOfflineAfterARestart();

private:
    MediaServer m_server;
    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
};

void TestMediaUrls::initTestCase() {
    // Long enough that a file kept back by the server is still to come while
    // the local title plays.
    SetMediaTimingForTest({1500, 1500});
}

void TestMediaUrls::init() {
    m_served = std::make_unique<QTemporaryDir>();
    m_cacheDir = std::make_unique<QTemporaryDir>();
    QVERIFY(WriteFile(m_served->filePath("tone.wav"), ToneWav(300, 660)));
    QVERIFY2(m_server.start(m_served->path()), "the media server did not start");
    PlaylistController::ResetProcessState();
}

void TestMediaUrls::cleanup() {
    m_server.stop();
    PlaylistController::ResetProcessState();
}

void TestMediaUrls::continuousPlayPassesOverWhatIsStillToCome() {
    UrlFixture f(m_server.prefix(), m_cacheDir->path());
    QVERIFY(f.loaded && f.player);
    // The server answers "busy" twice first: the file comes some seconds later.
    const QString address = m_server.prefix() + "busy/tone.wav";
    const QString local = f.screen.cwd.filePath("a.wav");
    QVERIFY(WriteFile(local, ToneWav(300, 440)));
    f.add({address, local});
    f.screen->Controller->SetLoop(true);
    ExecuteAction("play");
    QTRY_VERIFY_WITH_TIMEOUT(f.played.contains(local), kTimeout);
    QVERIFY(!f.played.contains(f.cache()->FileFor(address)));
    // On a later round the address plays, from the cache.
    QTRY_VERIFY_WITH_TIMEOUT(f.played.contains(f.cache()->FileFor(address)), kTimeout);
    QVERIFY(gPlaying);
    QCOMPARE(CDisplay::Current()->Playing().count, 2);
}

void TestMediaUrls::continuousPlayWaitsWhenNothingIsThereYet() {
    UrlFixture f(m_server.prefix(), m_cacheDir->path());
    QVERIFY(f.loaded && f.player);
    const QString address = m_server.prefix() + "busy/tone.wav";
    f.add({address});
    ExecuteAction("play");
    // Not a failure: continuous play stays on and nothing plays meanwhile.
    QVERIFY(gPlaying);
    QCOMPARE(CDisplay::Current()->Playing().position, -1);
    QTRY_COMPARE_WITH_TIMEOUT(CDisplay::Current()->MediaFetching(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(f.played, QStringList{f.cache()->FileFor(address)}, kTimeout);
    QVERIFY(QFile(f.cache()->FileFor(address)).size() > 0);
}

void TestMediaUrls::refusedAddressCountsAsAFailure() {
    UrlFixture f(m_server.prefix(), m_cacheDir->path());
    QVERIFY(f.loaded && f.player);
    f.add({m_server.prefix() + "missing/tone.wav"});
    f.screen->Controller->SetLoop(true);
    ExecuteAction("play");
    // Refused, it cannot be played: the list of one failing entry stops.
    QTRY_VERIFY_WITH_TIMEOUT(!gPlaying, kTimeout);
    QVERIFY(f.played.isEmpty());
}

void TestMediaUrls::cachedTitlePlaysOfflineAfterARestart() {
    const QString address = m_server.prefix() + "files/tone.wav";
    {
        UrlFixture f(m_server.prefix(), m_cacheDir->path());
        QVERIFY(f.loaded);
        QSignalSpy available(f.cache(), &MediaCache::available);
        f.add({address});
        QVERIFY(available.wait(kTimeout));
    }
    m_server.stop();
    UrlFixture f(m_server.prefix(), m_cacheDir->path());
    QVERIFY(f.loaded && f.player);
    f.add({address});
    f.screen->Playlist->setCurrentRow(0);
    f.screen->Playlist_KeyDown(KeyCode::Enter, 0);
    QCOMPARE(f.player->currentFile(), f.cache()->FileFor(address));
    // The entry shows the address.
    QCOMPARE(CDisplay::Current()->Playing().file, address);
    QTRY_COMPARE_WITH_TIMEOUT(f.played, QStringList{f.cache()->FileFor(address)}, kTimeout);
}

OVERLAY_TEST_MAIN(TestMediaUrls)
#include "tst_mediaurls.moc"
