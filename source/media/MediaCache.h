#pragma once

#include "MediaFetch.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <memory>

// Media files by address, kept on disk: the playlist's addresses are fetched
// into the cache directory and play from there, also without the network and
// after a restart. Each address has its own file, named by the SHA-256 of the
// address plus its extension, beside a small record of what the server said
// about it and when it last played ("NAME.meta").
//
// Only http: and https: addresses under one of the allowed prefixes are taken.
// The cache keeps under its size: the files that played least recently go
// first, never one that is wanted (on the playlist).
//
// The downloads run in a thread of their own, network and disk, so that the
// screen never waits for them.
class MediaCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultSizeMiB = 2048;

    explicit MediaCache(QObject* parent = nullptr);
    ~MediaCache() override;

    // The prefixes (blank-separated), the directory (empty: the default) and
    // the size in bytes.
    void Configure(const QString& prefixes, const QString& directory, qint64 maxBytes);
    // The configuration from the settings "mediaurls", "mediacache" and
    // "mediacachesize".
    void ConfigureFromSettings();

    // $XDG_CACHE_HOME/overlay/media, ~/.cache/overlay/media without it.
    static QString DefaultDirectory();
    // Whether a playlist entry's text is an address ("scheme://...") rather
    // than a path.
    static bool IsAddress(const QString& text);

    QString Directory() const { return m_directory; }
    qint64 MaxBytes() const { return m_maxBytes; }
    // Whether an address may be fetched: http: or https:, under a prefix.
    bool Allowed(const QUrl& url) const;
    static bool IsAllowed(const QStringList& prefixes, const QUrl& url);
    // The file an address is kept in (whether it is there or not).
    QString FileFor(const QString& address) const;
    // The complete file of an address; empty when it is not (yet) there.
    QString CachedFile(const QString& address) const;

    // Whether the file of an address is still to come: allowed, not there,
    // and not refused.
    bool Pending(const QString& address) const;

    // The addresses on the playlist. New ones are fetched (those there
    // already are revalidated), parts of those no longer wanted go.
    void SetWanted(const QStringList& addresses);
    // The address has started playing: it is the last to be evicted.
    void Played(const QString& address);
    // Downloads under way.
    int Fetching() const;
    // Makes room: removes the least recently played files that are not wanted
    // until the complete files fit.
    void Evict();

signals:
    // A new file for the address is in place.
    void available(const QString& address);
    // The address will not be fetched (it stays unplayable).
    void refused(const QString& address, const QString& reason);

private:
    struct Record {
        MediaValidators validators;
        qint64 playedMs = 0;  // ms since the epoch; 0 never
    };
    Record readRecord(const QString& file) const;
    void writeRecord(const QString& file, const Record& record) const;
    void fetch(const QString& address);
    void fetchDone(const QString& address, quint64 id, bool replaced,
                   const MediaValidators& validators);
    void fetchRefused(const QString& address, quint64 id, const QString& reason);
    void endFetch(const QString& address);
    MediaNetwork* network();
    void removeStrayParts();

    QThread m_thread;
    MediaNetwork* m_network = nullptr;
    QStringList m_prefixes;
    QString m_directory;
    qint64 m_maxBytes = kDefaultSizeMiB * 1024 * 1024;
    QSet<QString> m_wanted;
    // Addresses refused for good while they stay wanted.
    QSet<QString> m_refused;
    // The downloads under way, each with its number: a report of one that
    // has ended since is told apart from one of a newer download.
    struct Running {
        MediaFetch* job;
        quint64 id;
    };
    QHash<QString, Running> m_fetches;
    quint64 m_lastId = 0;
    qint64 m_lastPlayedMs = 0;
};
