#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// How long a download waits before it tries again after a failure: the first
// delay, doubled after each further failure up to the longest.
struct MediaTiming {
    int retryFirstMs = 10 * 1000;
    int retryMaxMs = 5 * 60 * 1000;
};

// The timings every download uses.
const MediaTiming& CurrentMediaTiming();
// For tests only: other timings from now on; the program's own figures again
// after ResetMediaTimingForTest.
void SetMediaTimingForTest(const MediaTiming& timing);
void ResetMediaTimingForTest();

// What the server said about a complete file, for revalidating it later.
struct MediaValidators {
    QByteArray etag;
    QByteArray lastModified;  // as the server wrote it
    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
};

// The downloads' network, made in the thread that uses it when it is first
// used there: making one costs the thread that does it some milliseconds.
class MediaNetwork : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QNetworkAccessManager* Get();

private:
    QNetworkAccessManager* m_network = nullptr;
};

// One address brought into one file (in the thread it lives in, network and
// disk included): downloaded into "FILE.part", resumed
// with a Range request after a break, tried again after failures, and renamed
// onto FILE only when complete and of the announced length. With validators
// of a file already there it asks whether that file is still current first.
class MediaFetch : public QObject {
    Q_OBJECT
public:
    // `allowed` says whether a redirect may be followed to an address.
    MediaFetch(MediaNetwork* network, const QUrl& url, const QString& file,
               const MediaValidators& current, qint64 maxBytes,
               std::function<bool(const QUrl&)> allowed, QObject* parent = nullptr);
    ~MediaFetch() override;

    void Start();
    const QUrl& Url() const { return m_url; }
    // Whether the body of a file is coming or still to come (a revalidation
    // that the server answers "not modified" never downloads). May be asked
    // from another thread.
    bool Downloading() const { return m_downloading; }

signals:
    // FILE is current: `replaced` when a new file was put in place, with
    // the validators the server gave it.
    void done(bool replaced, const MediaValidators& validators);
    // Given up for good (a refusal by the server, a redirect elsewhere, a
    // file too large).
    void refused(const QString& reason);

private:
    void request();
    void headersArrived();
    void dataArrived();
    void transferEnded();
    void redirected(const QUrl& target);
    void giveUp(const QString& reason);
    void tryAgain(const QString& why);
    bool openPart(bool append);

    MediaNetwork* m_network;
    QUrl m_url;
    QString m_file;
    QString m_part;
    MediaValidators m_current;
    qint64 m_maxBytes;
    std::function<bool(const QUrl&)> m_allowed;

    QPointer<QNetworkReply> m_reply;
    QFile m_out;
    QByteArray m_buffer;
    QTimer m_retry;
    int m_delayMs = 0;
    // The validators of the version that the part holds, so that a resumed
    // transfer continues the same version (If-Range).
    MediaValidators m_partValidators;
    qint64 m_expected = -1;    // the complete file's length; -1 not announced
    qint64 m_receivedNow = 0;  // bytes of this attempt
    bool m_rangeSent = false;
    bool m_accepted = false;  // this attempt's body goes into the part
    bool m_finished = false;
    std::atomic<bool> m_downloading = false;
    QString m_failure;  // why this attempt is not usable
};
