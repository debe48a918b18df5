// The media cache against a real HTTP server on loopback (tests/media/
// mediaserver.py): downloads, resuming, refusals, retries, playing offline
// after a restart, revalidation and eviction.

#include "MediaServer.h"

#include "MediaCache.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Milliseconds, since every use passes it to a wait or compares it with QElapsedTimer::elapsed;
// this one budget bounds each wait for the cache or the server.
constexpr int kTimeout = 20000;

// Gives deterministic bytes for a seed, so each test knows exactly what the cache must end up
// holding. The same seed gives the same content, and different seeds give files that differ.
QByteArray randomBytes(int size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Only the low 8 bits of each 32-bit draw are kept, one draw per byte; for the file in
    // downloads that is 3145745 draws.
    for (char& c : data)
        c = char(generator.generate() & 0xff);
    return data;
}

// Returns an empty array when the file cannot be opened, so a missing cache file fails the
// comparisons with the non-empty expected data.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when every byte was written. WriteOnly truncates, so writing a source again replaces
// its old content entirely, which the revalidation test relies on.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace

// init() gives each test function and data row a fresh served directory, cache directory and
// server process, so no downloaded file or setting carries over to the next.
class TestMediaCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settings_data();
    void settings();
    void allowed_data();
    void allowed();
    void fileNamesDifferPerAddress();
    void downloads_data();
    void downloads();
    void refusals_data();
    void refusals();
    void retriesAfterServerErrors();
    void playsOfflineAfterRestartAndRevalidates();
    void evictsTheLeastRecentlyPlayed();
    void neverEvictsWhatIsWanted();
    void removesPartsNoLongerWanted();

private:
    // A cache over the server's prefix in the test's cache directory.
    std::unique_ptr<MediaCache> makeCache(qint64 maxBytes = 1 << 30) {
        // The server's prefix is the only allowed one, so anything outside it, such as a redirect
        // to /outside/, is refused. The default of 1 << 30 is 1073741824 bytes, far above every
        // file served here.
        auto cache = std::make_unique<MediaCache>();
        cache->Configure(m_server.prefix(), m_cacheDir->path(), maxBytes);
        return cache;
    }
    // Wants the addresses and waits until each is in place.
    bool fetchAll(MediaCache& cache, const QStringList& addresses) {
        cache.SetWanted(addresses);
        // One clock for the whole list: all addresses share kTimeout rather than each getting its
        // own. The first address still missing when it runs out makes the result false.
        QElapsedTimer clock;
        clock.start();
        for (const QString& a : addresses) {
            // An empty CachedFile means the address is not in place yet. qWait keeps the event
            // loop turning, so the cache's network replies get processed.
            while (cache.CachedFile(a).isEmpty() && clock.elapsed() < kTimeout)
                QTest::qWait(20);
            if (cache.CachedFile(a).isEmpty())
                return false;
        }
        return true;
    }
    // A file placed here is what the server hands out; the addresses below name it after a path
    // segment under the prefix.
    QString source(const QString& name) const { return m_served->filePath(name); }

    // Started in init() and stopped in cleanup(); its destructor also kills the process if a test
    // ends early.
    MediaServer m_server;
    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
};

void TestMediaCache::initTestCase() {
    // Runs once before any test function, so every cache made in this test uses this timing.
    SetMediaTimingForTest({100, 400});
}

void TestMediaCache::init() {
    // Replacing the pointers deletes the previous test's temporary directories together with their
    // contents.
    m_served = std::make_unique<QTemporaryDir>();
    m_cacheDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_served->isValid() && m_cacheDir->isValid());
    // start() first stops any running server, then waits up to ten seconds for the port line. A
    // false return fails this test function before it runs.
    QVERIFY2(m_server.start(m_served->path()), "the media server did not start");
}

void TestMediaCache::cleanup() {
    // Kills the server process; the next init() starts a new one.
    m_server.stop();
}

void TestMediaCache::settings_data() {
    QTest::addColumn<QString>("size");       // "mediacachesize"; empty: not set
    QTest::addColumn<QString>("directory");  // "mediacache"; empty: not set
    // Expected sizes in bytes: 2048 << 20 is 2147483648 (2 GiB), 1 << 20 is 1048576 and 1 << 19 is
    // 524288, half a MiB.
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("expectedDirectory");  // XDG stands for $XDG_CACHE_HOME
    QTest::newRow("defaults") << ""
                              << "" << (qint64(2048) << 20) << "XDG/overlay/media";
    // An explicit directory is taken as it stands and is not placed under XDG_CACHE_HOME.
    QTest::newRow("size in MiB") << "1"
                                 << "/srv/cache" << (qint64(1) << 20) << "/srv/cache";
    QTest::newRow("fraction of a MiB") << "0.5"
                                       << "" << (qint64(1) << 19) << "XDG/overlay/media";
    // Both text that is not a number and a negative size fall back to the 2 GiB default.
    QTest::newRow("not a number: the default") << "lots"
                                               << "" << (qint64(2048) << 20) << "XDG/overlay/media";
    QTest::newRow("negative: the default") << "-5"
                                           << "" << (qint64(2048) << 20) << "XDG/overlay/media";
}

void TestMediaCache::settings() {
    QFETCH(QString, size);
    QFETCH(QString, directory);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, expectedDirectory);
    // Cleared both before and after, so one row's settings never leak into the next row or into
    // other test functions.
    ClearSettings();
    if (!size.isEmpty())
        GetSetting("mediacachesize", size);
    if (!directory.isEmpty())
        GetSetting("mediacache", directory);
    // Two space-separated prefixes; the last two checks prove that the second one, with its path,
    // is honoured.
    GetSetting("mediaurls", QStringLiteral("https://a.example/ https://b.example/x/"));
    const QByteArray oldXdg = qgetenv("XDG_CACHE_HOME");
    // The default directory comes from XDG_CACHE_HOME, so pointing it at the test's cache
    // directory makes the expectation predictable. The variable is restored right after
    // configuring.
    qputenv("XDG_CACHE_HOME", m_cacheDir->path().toUtf8());
    MediaCache cache;
    cache.ConfigureFromSettings();
    // isNull tells an unset variable from one set to an empty string, so the environment is left
    // exactly as it was found.
    if (oldXdg.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", oldXdg);
    ClearSettings();
    QCOMPARE(cache.MaxBytes(), maxBytes);
    // "XDG" is replaced with the path set above; for "defaults" this yields the cache directory
    // followed by /overlay/media.
    QCOMPARE(cache.Directory(), QString(expectedDirectory).replace("XDG", m_cacheDir->path()));
    QVERIFY(cache.Allowed(QUrl("https://b.example/x/clip.mp4")));
    // Same host, but outside the /x/ path of the second prefix, so it is refused.
    QVERIFY(!cache.Allowed(QUrl("https://b.example/clip.mp4")));
}

void TestMediaCache::allowed_data() {
    QTest::addColumn<QString>("prefixes");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    const QString p = QStringLiteral("https://cdn.example.org/signage/");
    QTest::newRow("under") << p << p + "a/clip.mp4" << true;
    // Prefixes are space-separated, and the address only has to lie under one of them.
    QTest::newRow("second prefix") << "http://x.example/ " + p << p + "clip.mp4" << true;
    QTest::newRow("no prefixes") << QString() << p + "clip.mp4" << false;
    // "signagex" shares the prefix's text up to its trailing slash, so a plain test on the text
    // would wrongly accept it.
    QTest::newRow("beside") << p << "https://cdn.example.org/signagex/clip.mp4" << false;
    // The text begins with the prefix, but the path climbs out of it.
    QTest::newRow("climbing out") << p << p + "../secret/clip.mp4" << false;
    // The host only begins with the prefix's host.
    QTest::newRow("other host") << p << "https://cdn.example.org.evil/signage/clip.mp4" << false;
    // Only http and https are accepted, even when an address lies textually under a configured
    // prefix.
    QTest::newRow("ftp") << "ftp://cdn.example.org/signage/"
                         << "ftp://cdn.example.org/signage/clip.mp4" << false;
    QTest::newRow("file") << "file:///srv/"
                          << "file:///srv/clip.mp4" << false;
    QTest::newRow("plain http") << "http://cdn.example.org/signage/"
                                << "http://cdn.example.org/signage/clip.mp4" << true;
}

void TestMediaCache::allowed() {
    QFETCH(QString, prefixes);
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    MediaCache cache;
    // Nothing is downloaded here, so 1000 bytes of room is enough; only the address checks run.
    cache.Configure(prefixes, m_cacheDir->path(), 1000);
    QCOMPARE(cache.Allowed(QUrl(address)), allowed);
    // Every row's address counts as an address, refused ones included, because IsAddress and
    // Allowed answer separate questions.
    QVERIFY(MediaCache::IsAddress(address));
    QVERIFY(!MediaCache::IsAddress(QStringLiteral("C:\\media\\clip.mp4")));
    QVERIFY(!MediaCache::IsAddress(QStringLiteral("/srv/media/clip.mp4")));
}

void TestMediaCache::fileNamesDifferPerAddress() {
    MediaCache cache;
    // No prefixes are needed to derive a file name.
    cache.Configure(QString(), m_cacheDir->path(), 1000);
    const QString a = QStringLiteral("https://cdn.example.org/signage/clip.mp4");
    const QString b = QStringLiteral("https://cdn.example.org/signage/clip.mp4?v=2");
    // The expected name is the hexadecimal SHA-256 of the address's UTF-8 bytes, followed by the
    // suffix.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256).toHex());
    QCOMPARE(cache.FileFor(a), m_cacheDir->path() + "/" + hash + ".mp4");
    // A query makes a different address and therefore a different name. The suffix still comes
    // from ".mp4" in the path, not from the query text.
    QVERIFY(cache.FileFor(b) != cache.FileFor(a));
    QVERIFY(cache.FileFor(b).endsWith(".mp4"));
}

void TestMediaCache::downloads_data() {
    QTest::addColumn<QString>("kind");
    // Whether the transfer breaks off and a request for the rest follows.
    QTest::addColumn<bool>("resumed");
    QTest::newRow("whole") << "files" << false;
    QTest::newRow("cut half-way, resumed") << "cut" << true;
    QTest::newRow("cut, the server starts over") << "cutnorange" << true;
    QTest::newRow("redirect within the prefix") << "in" << false;
}

void TestMediaCache::downloads() {
    QFETCH(QString, kind);
    QFETCH(bool, resumed);
    // 3 MiB plus 17 bytes, so the size is not a round multiple of a buffer and a cut leaves an
    // odd-sized part.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17, 1);
    QVERIFY(writeFile(source("clip.bin"), data));
    auto cache = makeCache();
    // Every row serves the same clip.bin; only the path segment before it, the row's kind,
    // changes.
    const QString address = m_server.prefix() + kind + "/clip.bin";
    QSignalSpy available(cache.get(), &MediaCache::available);
    cache->SetWanted({address});
    // Right after SetWanted returns, the test already expects one fetch to be counted, before any
    // event is processed.
    QCOMPARE(cache->Fetching(), 1);
    QVERIFY(available.wait(kTimeout));
    // The first argument of the first available signal is the address it concerns.
    QCOMPARE(available.first().first().toString(), address);
    QCOMPARE(cache->CachedFile(address), cache->FileFor(address));
    QVERIFY(contentOf(cache->CachedFile(address)) == data);
    QCOMPARE(cache->Fetching(), 0);
    // No "*.part" file may remain once the file is in place.
    QCOMPARE(QDir(m_cacheDir->path()).entryList({"*.part"}, QDir::Files), QStringList());

    // Qt may send a request again by itself when a connection closes; what
    // counts is what was asked for.
    const QList<QJsonObject> log = m_server.requests("/m/" + kind + "/clip.bin");
    QVERIFY(!log.isEmpty());
    // The first request always asks for the whole file.
    QVERIFY(!log.first().contains("Range"));
    // Finds the first request that asked for a range, if any. For resumed rows it is dereferenced
    // only after the check that it exists.
    const auto rest = std::find_if(log.cbegin(), log.cend(),
                                   [](const QJsonObject& e) { return e.contains("Range"); });
    // A whole transfer never asks for a range.
    if (kind == "files")
        QVERIFY(rest == log.cend());
    QVERIFY(rest != log.cend() || !resumed);
    if (resumed) {
        // From where the part ends, and of the same version only.
        QVERIFY(rest->value("Range").toString().startsWith("bytes="));
        // A range from byte 0 would mean the part was thrown away, and If-Range ties the rest to
        // the version already begun.
        QVERIFY(rest->value("Range").toString() != "bytes=0-");
        QVERIFY(rest->contains("If-Range"));
    }
    if (kind == "in")
        QVERIFY(!m_server.requests("/m/files/clip.bin").isEmpty());
}

void TestMediaCache::refusals_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("reason");
    // Each row is refused for a different reason, and reason must occur within the text that the
    // refused signal carries.
    QTest::newRow("404") << "missing/clip.bin" << qint64(1 << 30) << "HTTP status 404";
    QTest::newRow("redirect out of the prefix")
        << "out/clip.bin" << qint64(1 << 30) << "not under mediaurls";
    QTest::newRow("larger than the cache")
        << "files/clip.bin" << qint64(1000) << "larger than the cache";
}

void TestMediaCache::refusals() {
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, reason);
    QVERIFY(writeFile(source("clip.bin"), randomBytes(4096, 2)));
    auto cache = makeCache(maxBytes);
    const QString address = m_server.prefix() + path;
    QSignalSpy refused(cache.get(), &MediaCache::refused);
    cache->SetWanted({address});
    QVERIFY(refused.wait(kTimeout));
    // The reason is the signal's second argument; on failure, the message prints it in full.
    QVERIFY2(refused.first().at(1).toString().contains(reason),
             qPrintable(refused.first().at(1).toString()));
    // Final: nothing kept, nothing more to come.
    QCOMPARE(cache->Fetching(), 0);
    // A refused address is neither pending nor cached.
    QVERIFY(!cache->Pending(address));
    QVERIFY(cache->CachedFile(address).isEmpty());
    // Every file in the directory is checked, not only "*.part", so not even a part may remain.
    QCOMPARE(QDir(m_cacheDir->path()).entryList(QDir::Files), QStringList());
    // Exactly one request: these refusals bring no retry, and the redirect out of the prefix is
    // never followed to /outside/.
    QCOMPARE(m_server.requests("/m/" + path).size(), 1);
    QCOMPARE(m_server.requests("/outside/clip.bin").size(), 0);
    // Wanted again later, it is tried again.
    cache->SetWanted({});
    // Dropping the address from the wanted list forgets the refusal, so it counts as pending
    // again.
    QVERIFY(cache->Pending(address));
}

void TestMediaCache::retriesAfterServerErrors() {
    const QByteArray data = randomBytes(10000, 3);
    QVERIFY(writeFile(source("clip.bin"), data));
    auto cache = makeCache();
    const QString address = m_server.prefix() + "busy/clip.bin";
    QSignalSpy available(cache.get(), &MediaCache::available);
    cache->SetWanted({address});
    QVERIFY(available.wait(kTimeout));
    QVERIFY(contentOf(cache->CachedFile(address)) == data);
    // The content arrives, and exactly three requests have reached the busy/ path by then.
    QCOMPARE(m_server.requests("/m/busy/clip.bin").size(), 3);
}

void TestMediaCache::playsOfflineAfterRestartAndRevalidates() {
    const QByteArray first = randomBytes(50000, 4);
    QVERIFY(writeFile(source("clip.bin"), first));
    const QString address = m_server.prefix() + "files/clip.bin";
    {
        // The first cache lives only in this block; its destruction stands for the program
        // quitting.
        auto cache = makeCache();
        QVERIFY(fetchAll(*cache, {address}));
    }
    // The server gone and the program started again: the file is there.
    const quint16 port = m_server.port();
    m_server.stop();
    auto cache = makeCache();
    // A new cache finds the file on disk while the server is down.
    QVERIFY(contentOf(cache->CachedFile(address)) == first);
    cache->SetWanted({address});
    // With the server gone, the wanted address counts as in place, so nothing is pending.
    QVERIFY(!cache->Pending(address));
    QVERIFY(contentOf(cache->CachedFile(address)) == first);

    // The server back: asked whether the file is current, it says so.
    QVERIFY(m_server.start(m_served->path(), port));
    // Emptying and then refilling the wanted list makes the address newly wanted, which starts a
    // check with the server.
    cache->SetWanted({});
    cache->SetWanted({address});
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests("/m/files/clip.bin").isEmpty(), kTimeout);
    const QJsonObject revalidation = m_server.requests("/m/files/clip.bin").first();
    QVERIFY(revalidation.contains("If-None-Match"));
    QVERIFY(revalidation.contains("If-Modified-Since"));
    // A "current" answer ends the fetch without replacing the file.
    QTRY_COMPARE_WITH_TIMEOUT(cache->Fetching(), 0, kTimeout);

    // A changed file replaces the cached one; a reader of the old one (the
    // title that plays) keeps reading the old one.
    QFile playing(cache->CachedFile(address));
    // Opened before the change, this handle stands for the title that is playing the old file.
    QVERIFY(playing.open(QIODevice::ReadOnly));
    // 60000 bytes rather than 50000, so the new content cannot be mistaken for the old.
    const QByteArray second = randomBytes(60000, 5);
    QVERIFY(writeFile(source("clip.bin"), second));
    QSignalSpy available(cache.get(), &MediaCache::available);
    cache->SetWanted({});
    cache->SetWanted({address});
    QVERIFY(available.wait(kTimeout));
    QVERIFY(contentOf(cache->CachedFile(address)) == second);
    // The old bytes stay readable through the handle opened earlier, so the new file did not
    // overwrite the open one.
    QVERIFY(playing.readAll() == first);
}

void TestMediaCache::evictsTheLeastRecentlyPlayed() {
    QStringList addresses;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        // Each file is 1000 bytes, seeded with the name's first character so the three contents
        // differ.
        QVERIFY(writeFile(source(name), randomBytes(1000, quint32(name[0]))));
        addresses << m_server.prefix() + "files/" + name;
    }
    // 2500 bytes hold two of the 1000-byte files but not three.
    auto cache = makeCache(2500);
    QVERIFY(fetchAll(*cache, addresses.mid(0, 2)));
    // b is played before a, so b is the least recently played.
    cache->Played(addresses.at(1));
    cache->Played(addresses.at(0));
    // a and b leave the list; c comes and one of them must go: b played
    // before a.
    QVERIFY(fetchAll(*cache, {addresses.at(2)}));
    QVERIFY(!cache->CachedFile(addresses.at(0)).isEmpty());
    QVERIFY(cache->CachedFile(addresses.at(1)).isEmpty());
    // The evicted file is deleted from disk, not only forgotten.
    QVERIFY(!QFile::exists(cache->FileFor(addresses.at(1))));
    QVERIFY(!cache->CachedFile(addresses.at(2)).isEmpty());
}

void TestMediaCache::neverEvictsWhatIsWanted() {
    QStringList addresses;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        QVERIFY(writeFile(source(name), randomBytes(1000, quint32(name[0]))));
        addresses << m_server.prefix() + "files/" + name;
    }
    // 1500 bytes hold only one file, yet all three are kept while wanted: wanted files may exceed
    // the limit.
    auto cache = makeCache(1500);
    QVERIFY(fetchAll(*cache, addresses));
    for (const QString& a : addresses)
        QVERIFY(!cache->CachedFile(a).isEmpty());
    cache->SetWanted({addresses.at(2)});
    // Eviction is run on demand here, and only the entry still wanted survives it.
    cache->Evict();
    QVERIFY(cache->CachedFile(addresses.at(0)).isEmpty());
    QVERIFY(cache->CachedFile(addresses.at(1)).isEmpty());
    QVERIFY(!cache->CachedFile(addresses.at(2)).isEmpty());
}

void TestMediaCache::removesPartsNoLongerWanted() {
    auto cache = makeCache();
    const QString gone = m_server.prefix() + "files/gone.bin";
    // A part named after an address, that is FileFor plus ".part".
    QVERIFY(writeFile(cache->FileFor(gone) + ".part", "half"));
    // A part that belongs to no address at all.
    QVERIFY(writeFile(m_cacheDir->filePath("stray.part"), "half"));
    // An empty wanted list removes both parts.
    cache->SetWanted({});
    QCOMPARE(QDir(m_cacheDir->path()).entryList({"*.part"}, QDir::Files), QStringList());
}

// Runs the tests under a QCoreApplication, whose event loop the network replies and signal waits
// need.
QTEST_GUILESS_MAIN(TestMediaCache)
#include "tst_mediacache.moc"
