/*
 * Downloads one address into NAME.part, renaming it to NAME when complete, all within the
 * downloads' thread. request sends a plain, ranged or conditional GET, and headersArrived accepts
 * a 200 or a matching 206 and opens the part. dataArrived streams the body into it. transferEnded
 * ends in done, a retry through m_retry, or giveUp, which emits refused. request resets the
 * per-try state, while m_partValidators and m_delayMs carry across tries.
 */
#include "MediaFetch.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <cstdio>

namespace {

MediaTiming gTiming;

// Gives empty byte arrays for headers the server did not send.
MediaValidators validatorsOf(const QNetworkReply* reply) {
    return {reply->rawHeader("ETag"), reply->rawHeader("Last-Modified")};
}

// The start and the complete length of a "Content-Range: bytes A-B/N"; the
// length -1 when the server leaves it open ("*").
bool parseContentRange(const QByteArray& header, qint64* start, qint64* total) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return false;
    *start = m.captured(1).toLongLong();
    *total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong();
    return true;
}

}  // namespace

const MediaTiming& CurrentMediaTiming() {
    return gTiming;
}

void SetMediaTimingForTest(const MediaTiming& timing) {
    gTiming = timing;
}

void ResetMediaTimingForTest() {
    gTiming = MediaTiming();
}

// Made on the first request, as a child, so deleting the MediaNetwork deletes it too.
QNetworkAccessManager* MediaNetwork::Get() {
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

// A job without validators counts as downloading from the start. One with validators counts only
// once a body is accepted.
MediaFetch::MediaFetch(MediaNetwork* network, const QUrl& url, const QString& file,
                       const MediaValidators& current, qint64 maxBytes,
                       std::function<bool(const QUrl&)> allowed, QObject* parent)
    : QObject(parent),
      m_network(network),
      m_url(url),
      m_file(file),
      m_part(file + QStringLiteral(".part")),
      m_current(current),
      m_maxBytes(maxBytes),
      m_allowed(std::move(allowed)),
      m_out(this),
      m_retry(this),
      m_downloading(current.isEmpty()) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MediaFetch::request);
}

// Disconnects first, so the finished signal that abort emits does not reach a job being destroyed.
MediaFetch::~MediaFetch() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void MediaFetch::Start() {
    // A part left by an earlier run may hold another version: start afresh.
    QFile::remove(m_part);
    request();
}

// Clears the state of one try. With a part on disk it asks for the rest, and If-Range makes a
// changed file come back whole as a 200. Without a part, a complete file with validators is asked
// for conditionally, so an unchanged one gives a 304. Redirects wait for approval in redirected.
void MediaFetch::request() {
    m_receivedNow = 0;
    m_accepted = false;
    m_expected = -1;
    m_rangeSent = false;
    m_failure.clear();

    QNetworkRequest req(m_url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const qint64 have = QFileInfo(m_part).size();
    if (have > 0) {
        // A part of 4096 bytes sends "Range: bytes=4096-".
        req.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
        // Only the same version may continue the part.
        if (!m_partValidators.etag.isEmpty())
            req.setRawHeader("If-Range", m_partValidators.etag);
        else if (!m_partValidators.lastModified.isEmpty())
            req.setRawHeader("If-Range", m_partValidators.lastModified);
        m_rangeSent = true;
    } else if (QFileInfo::exists(m_file) && !m_current.isEmpty()) {
        if (!m_current.etag.isEmpty())
            req.setRawHeader("If-None-Match", m_current.etag);
        if (!m_current.lastModified.isEmpty())
            req.setRawHeader("If-Modified-Since", m_current.lastModified);
    }
    QNetworkReply* reply = m_network->Get()->get(req);
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &MediaFetch::headersArrived);
    connect(reply, &QNetworkReply::readyRead, this, &MediaFetch::dataArrived);
    connect(reply, &QNetworkReply::finished, this, &MediaFetch::transferEnded);
    connect(reply, &QNetworkReply::redirected, this, &MediaFetch::redirected);
}

// Append continues a part, and Truncate starts it over. Unbuffered writes go straight to the file,
// so pos() matches what is on disk.
bool MediaFetch::openPart(bool append) {
    m_out.close();
    m_out.setFileName(m_part);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                     (append ? QIODevice::Append : QIODevice::Truncate);
    if (m_out.open(mode))
        return true;
    m_failure = QStringLiteral("cannot write %1: %2").arg(m_part, m_out.errorString());
    return false;
}

// Decides once per try. A 206 must answer our Range with a Content-Range starting at the part's
// size, for example 4096 for a 4096-byte part. A 200 replaces the part, and its validators are
// kept for a later If-Range. Any other status is left to transferEnded with nothing accepted.
void MediaFetch::headersArrived() {
    if (!m_reply || m_accepted)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        qint64 start = -1;
        qint64 total = -1;
        if (!m_rangeSent ||
            !parseContentRange(m_reply->rawHeader("Content-Range"), &start, &total) ||
            start != QFileInfo(m_part).size()) {
            // Not the rest of what the part holds: the next try starts over.
            QFile::remove(m_part);
            m_failure = QStringLiteral("the server sent another range than asked for");
            return;
        }
        m_expected = total;
        if (!openPart(true))
            return;
    } else if (status == 200) {
        // A full answer, also to a Range request: the file starts over.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_expected = length.isValid() ? length.toLongLong() : -1;
        m_partValidators = validatorsOf(m_reply);
        if (!openPart(false))
            return;
    } else {
        return;
    }
    // An unknown length (-1) passes here, and dataArrived checks the size as it grows.
    if (m_expected > m_maxBytes) {
        giveUp(QStringLiteral("%1 bytes is larger than the cache (%2 bytes)")
                   .arg(m_expected)
                   .arg(m_maxBytes));
        return;
    }
    m_accepted = true;
    m_downloading = true;
}

// Before acceptance the body is read and dropped. A write error aborts the reply, and
// transferEnded then tries again.
void MediaFetch::dataArrived() {
    if (!m_reply)
        return;
    if (!m_accepted) {
        m_reply->readAll();
        return;
    }
    // Through one buffer straight to the file: no copy kept per arrival.
    m_buffer.resize(1 << 20);
    for (;;) {
        const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            break;
        if (m_out.write(m_buffer.constData(), n) != n) {
            m_failure = QStringLiteral("cannot write %1: %2").arg(m_part, m_out.errorString());
            m_accepted = false;
            m_reply->abort();
            return;
        }
        m_receivedNow += n;
        // pos() counts the whole part, earlier tries included: 900 bytes kept plus 200 new is
        // refused under a limit of 1000.
        if (m_out.pos() > m_maxBytes) {
            giveUp(QStringLiteral("more than the cache holds (%1 bytes)").arg(m_maxBytes));
            return;
        }
    }
}

// Each hop is checked against the prefixes copied when the fetch began. A target outside them
// refuses the address.
void MediaFetch::redirected(const QUrl& target) {
    if (!m_reply)
        return;
    if (m_allowed(target)) {
        emit m_reply->redirectAllowed();
        return;
    }
    giveUp(QStringLiteral("redirected to %1, which is not under mediaurls")
               .arg(target.toDisplayString()));
}

// Reads what is left, then drops the reply before deciding. A 304 to a conditional request keeps
// the current file. A 416 drops the part and retries. 408, 429 and 5xx retry, while other 4xx
// refuse. Network errors, an answer not accepted and a short transfer (for example 900 of 1000
// bytes) retry.
void MediaFetch::transferEnded() {
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    dataArrived();
    m_reply.clear();
    reply->deleteLater();
    m_out.close();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 304 && !m_rangeSent) {
        m_downloading = false;
        emit done(false, m_current);
        return;
    }
    if (status == 416) {
        // The part does not fit the file on the server (any more).
        QFile::remove(m_part);
        tryAgain(QStringLiteral("HTTP status 416"));
        return;
    }
    if (status >= 400) {
        const QString why = QStringLiteral("HTTP status %1").arg(status);
        if (status < 500 && status != 408 && status != 429)
            giveUp(why);
        else
            tryAgain(why);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        tryAgain(reply->errorString());
        return;
    }
    if (!m_accepted) {
        tryAgain(m_failure.isEmpty()
                     ? QStringLiteral("no file in the answer (HTTP status %1)").arg(status)
                     : m_failure);
        return;
    }
    const qint64 size = QFileInfo(m_part).size();
    if (m_expected >= 0 && size != m_expected) {
        tryAgain(
            QStringLiteral("the transfer ended after %1 of %2 bytes").arg(size).arg(m_expected));
        return;
    }
    // rename(2) replaces the file in one step; a player that has the old one
    // open keeps reading it.
    if (std::rename(QFile::encodeName(m_part).constData(), QFile::encodeName(m_file).constData()) !=
        0) {
        tryAgain(QStringLiteral("cannot rename %1 into place").arg(m_part));
        return;
    }
    m_downloading = false;
    // The new file's validators go to the record. After a 304, m_current is handed back, so
    // fetchDone leaves the record as it is.
    emit done(true, validatorsOf(reply));
}

// Ends the job for good: the reply is dropped without reporting, the part is deleted and any
// pending retry is cancelled.
void MediaFetch::giveUp(const QString& reason) {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply.clear();
    }
    m_out.close();
    QFile::remove(m_part);
    m_retry.stop();
    m_downloading = false;
    emit refused(reason);
}

// Only tries that got no data back off. The first waits retryFirstMs and each next one doubles, up
// to retryMaxMs: 1000 and 8000 give 1, 2, 4, 8, 8 s. Data received resets the delay to zero.
void MediaFetch::tryAgain(const QString& why) {
    if (m_receivedNow > 0) {
        // It came on: carry on at once where it broke off.
        m_delayMs = 0;
        m_retry.start(0);
        return;
    }
    const MediaTiming& timing = CurrentMediaTiming();
    m_delayMs = m_delayMs == 0 ? timing.retryFirstMs : std::min(2 * m_delayMs, timing.retryMaxMs);
    // Rounds up to whole seconds, so 1500 ms shows as 2 s.
    std::fprintf(stderr, "overlay: %s: %s; trying again in %d s\n",
                 qPrintable(m_url.toDisplayString()), qPrintable(why), (m_delayMs + 999) / 1000);
    m_retry.start(m_delayMs);
}
