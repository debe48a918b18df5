/*
 * Keeps the playlist's allowed addresses as files in the cache directory. SetWanted decides what
 * is wanted and starts one MediaFetch per new address on a worker thread that owns the network. It
 * also evicts. The job's done and refused reports return through fetchDone and fetchRefused and
 * are matched by a per-download id. A file counts as cached only once its .meta record exists.
 * That record also holds the server's validators and the last play time that Evict sorts by.
 */
#include "MediaCache.h"

#include "Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kPart = QStringLiteral(".part");
const QString kMeta = QStringLiteral(".meta");

}  // namespace

MediaCache::MediaCache(QObject* parent) : QObject(parent) {
    m_directory = DefaultDirectory();
}

// The jobs and the network live in m_thread, so they are deleted there. The blocking call waits
// for that before the thread is stopped and joined.
MediaCache::~MediaCache() {
    if (!m_network)
        return;
    // The downloads and the network go in their own thread.
    QList<MediaFetch*> jobs;
    for (const Running& r : std::as_const(m_fetches))
        jobs << r.job;
    MediaNetwork* network = m_network;
    QMetaObject::invokeMethod(
        network,
        [jobs, network] {
            qDeleteAll(jobs);
            delete network;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

MediaNetwork* MediaCache::network() {
    // Started with the first download: a screen without addresses has no
    // thread for them.
    if (!m_network) {
        m_network = new MediaNetwork;
        m_thread.setObjectName(QStringLiteral("media downloads"));
        m_network->moveToThread(&m_thread);
        // Started after the move, so the network object's events, including the priority call
        // below, are handled in the new thread.
        m_thread.start();
        // Behind the screen's own thread when both want the processor (Linux
        // gives each thread its nice value; the network's threads inherit it).
        QMetaObject::invokeMethod(m_network, [] { ::setpriority(PRIO_PROCESS, ::gettid(), 5); });
    }
    return m_network;
}

// deleteLater lets the job, which lives in m_thread, be deleted in its own thread. An unknown
// address is ignored.
void MediaCache::endFetch(const QString& address) {
    const auto it = m_fetches.find(address);
    if (it == m_fetches.end())
        return;
    it->job->deleteLater();
    m_fetches.erase(it);
}

QString MediaCache::DefaultDirectory() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/overlay/media");
}

bool MediaCache::IsAddress(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

void MediaCache::Configure(const QString& prefixes, const QString& directory, qint64 maxBytes) {
    m_prefixes = prefixes.split(u' ', Qt::SkipEmptyParts);
    m_directory = directory.isEmpty() ? DefaultDirectory() : QDir::cleanPath(directory);
    m_maxBytes = maxBytes;
}

// An empty setting quietly uses kDefaultSizeMiB. Fractions are allowed, so "1.5" gives 1572864
// bytes. Zero, negative or unparsable text is reported and falls back to the default.
void MediaCache::ConfigureFromSettings() {
    const QString sizeText = GetSetting(QStringLiteral("mediacachesize")).toString().trimmed();
    bool ok = false;
    const double mib = sizeText.toDouble(&ok);
    qint64 bytes = kDefaultSizeMiB * 1024 * 1024;
    if (!sizeText.isEmpty()) {
        if (ok && mib > 0)
            bytes = qint64(mib * 1024 * 1024);
        else
            std::fprintf(stderr,
                         "overlay: the setting \"mediacachesize\" is not a positive number of "
                         "MiB (\"%s\"); %lld MiB are used\n",
                         qPrintable(sizeText), static_cast<long long>(kDefaultSizeMiB));
    }
    Configure(GetSetting(QStringLiteral("mediaurls")).toString(),
              GetSetting(QStringLiteral("mediacache")).toString(), bytes);
}

bool MediaCache::Allowed(const QUrl& url) const {
    return IsAllowed(m_prefixes, url);
}

bool MediaCache::IsAllowed(const QStringList& prefixes, const QUrl& url) {
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    // Compared as the address is sent, so that "/a/../" cannot climb out.
    const QString text = url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const QString& prefix) { return text.startsWith(prefix); });
}

// The name is the hex SHA-256 of the address's UTF-8 bytes, so an address always maps to the same
// file. The extension comes from the URL path alone: ".../clip.mp4?x=1" keeps "mp4", and
// "a.tar.gz" keeps "gz".
QString MediaCache::FileFor(const QString& address) const {
    const QByteArray hash =
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
    QString suffix = QFileInfo(QUrl(address).path()).suffix();
    // An extension tells the media framework what it gets; anything odd in it
    // is left out.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    if (!plain.match(suffix).hasMatch())
        suffix.clear();
    return m_directory + u'/' + QString::fromLatin1(hash) +
           (suffix.isEmpty() ? QString() : u'.' + suffix);
}

QString MediaCache::CachedFile(const QString& address) const {
    const QString file = FileFor(address);
    // The record is written after the file is in place: without it the file
    // may be one that was never finished.
    return QFileInfo(file).isFile() && QFileInfo::exists(file + kMeta) ? file : QString();
}

bool MediaCache::Pending(const QString& address) const {
    return Allowed(QUrl(address)) && !m_refused.contains(address) && CachedFile(address).isEmpty();
}

// A missing or unreadable record, or malformed JSON, gives an empty Record: no validators and
// playedMs 0.
MediaCache::Record MediaCache::readRecord(const QString& file) const {
    Record record;
    QFile in(file + kMeta);
    if (!in.open(QIODevice::ReadOnly))
        return record;
    const QJsonObject o = QJsonDocument::fromJson(in.readAll()).object();
    record.validators.etag = o.value(QLatin1String("etag")).toString().toLatin1();
    record.validators.lastModified = o.value(QLatin1String("lastModified")).toString().toLatin1();
    record.playedMs = qint64(o.value(QLatin1String("played")).toDouble());
    return record;
}

// QSaveFile commits the whole record in one step, so CachedFile never sees half of one. A failure
// is only logged, and any old record stays.
void MediaCache::writeRecord(const QString& file, const Record& record) const {
    QJsonObject o;
    o.insert(QLatin1String("etag"), QString::fromLatin1(record.validators.etag));
    o.insert(QLatin1String("lastModified"), QString::fromLatin1(record.validators.lastModified));
    o.insert(QLatin1String("played"), double(record.playedMs));
    QSaveFile out(file + kMeta);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(o).toJson()) < 0 ||
        !out.commit())
        std::fprintf(stderr, "overlay: cannot write %s: %s\n", qPrintable(file + kMeta),
                     qPrintable(out.errorString()));
}

// The order matters. Downloads no longer wanted stop first. Then stray parts go and Evict runs
// with the new set of protected files, and only then are new addresses fetched. Once prefixes are
// cleared, a call with something still wanted still runs, so everything is dropped.
void MediaCache::SetWanted(const QStringList& addresses) {
    // Without prefixes no address is taken, and the directory is not touched.
    if (m_prefixes.isEmpty() && m_wanted.isEmpty())
        return;
    QSet<QString> wanted;
    for (const QString& a : addresses) {
        if (Allowed(QUrl(a)))
            wanted.insert(a);
    }
    // Gone from the list: its download stops; a refusal is forgotten, so
    // that adding it again tries again.
    for (const QString& address : m_fetches.keys()) {
        if (!wanted.contains(address))
            endFetch(address);
    }
    m_refused.intersect(wanted);
    // Only addresses new to the list get a download; one that stays on it gets none.
    const QSet<QString> added = wanted - m_wanted;
    m_wanted = wanted;
    removeStrayParts();
    // A smaller size than before, or files no longer protected.
    Evict();
    if (!added.isEmpty() && !QDir().mkpath(m_directory)) {
        std::fprintf(stderr, "overlay: cannot make the media cache %s\n", qPrintable(m_directory));
        return;
    }
    for (const QString& a : added) {
        if (!m_refused.contains(a))
            fetch(a);
    }
}

// A part belonging to a wanted address is left to its download. Every other *.part file is
// deleted, including leftovers from earlier runs.
void MediaCache::removeStrayParts() {
    QSet<QString> keep;
    for (const QString& a : std::as_const(m_wanted))
        keep.insert(QFileInfo(FileFor(a)).fileName() + kPart);
    const QDir dir(m_directory);
    for (const QString& name : dir.entryList({QStringLiteral("*.part")}, QDir::Files)) {
        if (!keep.contains(name))
            QFile::remove(dir.filePath(name));
    }
}

// There is at most one download per address. Validators are passed only for a complete cached
// file, so the job revalidates it instead of fetching it again. The job is moved to m_thread and
// started by a queued call. Its reports carry the id, so they can be checked against m_fetches.
void MediaCache::fetch(const QString& address) {
    if (m_fetches.contains(address))
        return;
    const QString file = FileFor(address);
    const MediaValidators current =
        CachedFile(address).isEmpty() ? MediaValidators() : readRecord(file).validators;
    // The redirect check runs in the downloads' thread, on a copy.
    auto allowed = [prefixes = m_prefixes](const QUrl& url) { return IsAllowed(prefixes, url); };
    auto* job = new MediaFetch(network(), QUrl(address), file, current, m_maxBytes, allowed);
    job->moveToThread(&m_thread);
    const quint64 id = ++m_lastId;
    m_fetches.insert(address, {job, id});
    connect(job, &MediaFetch::done, this,
            [this, address, id](bool replaced, const MediaValidators& v) {
                fetchDone(address, id, replaced, v);
            });
    connect(job, &MediaFetch::refused, this,
            [this, address, id](const QString& reason) { fetchRefused(address, id, reason); });
    QMetaObject::invokeMethod(job, &MediaFetch::Start, Qt::QueuedConnection);
}

// The id check decides only whether the entry ends. A record is rewritten when a new file arrived
// or the validators changed, keeping its playedMs. A new file may overfill the cache, so Evict
// runs before available is emitted.
void MediaCache::fetchDone(const QString& address, quint64 id, bool replaced,
                           const MediaValidators& validators) {
    // A file put in place is recorded, also by a download no longer wanted.
    if (m_fetches.value(address).id == id)
        endFetch(address);
    const QString file = FileFor(address);
    Record record = readRecord(file);
    if (replaced || record.validators.etag != validators.etag ||
        record.validators.lastModified != validators.lastModified) {
        record.validators = validators;
        writeRecord(file, record);
    }
    if (replaced) {
        Evict();
        emit available(address);
    }
}

// A report from a job that has already ended or been replaced is dropped. Otherwise the address
// stays refused until it leaves the wanted list.
void MediaCache::fetchRefused(const QString& address, quint64 id, const QString& reason) {
    if (m_fetches.value(address).id != id)
        return;
    endFetch(address);
    m_refused.insert(address);
    std::fprintf(stderr, "overlay: %s is not fetched: %s\n",
                 qPrintable(QUrl(address).toDisplayString()), qPrintable(reason));
    emit refused(address, reason);
}

// Only complete files are stamped. Because m_lastPlayedMs starts at 0 each run, a clock set back
// still gives a later stamp than the last one in this run.
void MediaCache::Played(const QString& address) {
    const QString file = CachedFile(address);
    if (file.isEmpty())
        return;
    Record record = readRecord(file);
    // Strictly in the order of playing, also within one millisecond.
    m_lastPlayedMs = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastPlayedMs + 1);
    record.playedMs = m_lastPlayedMs;
    writeRecord(file, record);
}

// Counts only the jobs whose Downloading() holds.
int MediaCache::Fetching() const {
    return int(std::count_if(m_fetches.cbegin(), m_fetches.cend(),
                             [](const Running& r) { return r.job->Downloading(); }));
}

// Only files with a .meta record count toward the total, so parts and unrecorded files are neither
// counted nor removed. Wanted files count but are never removed, so the total can stay above the
// limit. Take a limit of 100 with unwanted files of 60 (played at 1) and 50 (played at 2) and a
// wanted 30: the total of 140 drops to 80 once the 60 goes.
void MediaCache::Evict() {
    struct Entry {
        QString file;
        qint64 size;
        qint64 playedMs;
    };
    QSet<QString> protectedFiles;
    for (const QString& a : std::as_const(m_wanted))
        protectedFiles.insert(FileFor(a));
    const QDir dir(m_directory);
    std::vector<Entry> candidates;
    qint64 total = 0;
    for (const QFileInfo& meta : dir.entryInfoList({QStringLiteral("*.meta")}, QDir::Files)) {
        // completeBaseName drops only the last suffix, so "HASH.mp4.meta" gives "HASH.mp4", the
        // media file.
        const QString file = meta.absolutePath() + u'/' + meta.completeBaseName();
        const QFileInfo info(file);
        if (!info.isFile())
            continue;
        total += info.size();
        if (!protectedFiles.contains(file)) {
            const Record record = readRecord(file);
            // Never played: as old as its download.
            candidates.push_back(
                {file, info.size(),
                 record.playedMs > 0 ? record.playedMs : info.lastModified().toMSecsSinceEpoch()});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Entry& a, const Entry& b) { return a.playedMs < b.playedMs; });
    for (const Entry& e : candidates) {
        if (total <= m_maxBytes)
            break;
        // The record goes first, so a file that fails to be removed no longer counts as cached.
        QFile::remove(e.file + kMeta);
        QFile::remove(e.file);
        total -= e.size;
    }
}
