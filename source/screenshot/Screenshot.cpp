/*
 * Encodes a picture as a PNG on a single low-priority worker thread, then delivers it. A local
 * file is written by the worker; an upload is sent by an HTTP PUT from the sender's thread. Send
 * checks the address and the picture, then starts encode in the shared pool. A QFutureWatcher
 * brings the Encoded result back to the sender's thread, where put takes over for uploads. Each
 * path ends in one finished signal.
 */
#include "Screenshot.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QtConcurrent>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// What the worker thread did: the PNG for an upload, or the file written.
struct Encoded {
    // Filled for both kinds of delivery; an empty error means success.
    QByteArray png;
    QString error;
};

// The thread that makes the PNGs: one, behind the screen's own thread when
// both want the processor (a higher nice value, which Linux gives a thread of
// its own).
QThreadPool* encoderPool() {
    // Created once and never deleted here, so the worker thread outlives any sender.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

Encoded encode(const QImage& image, const QString& file) {
    // Lowers the worker's own thread on its first job; thread_local keeps later jobs from
    // repeating the call, and a failure is ignored.
    static thread_local const bool niced = ::setpriority(PRIO_PROCESS, ::gettid(), 10) == 0;
    Q_UNUSED(niced);
    Encoded result;
    QBuffer buffer(&result.png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        result.error = QStringLiteral("cannot make the PNG: ") + writer.errorString();
        return result;
    }
    // An upload gets the bytes back; only a file delivery writes here.
    if (file.isEmpty())
        return result;
    // Under a temporary name, renamed into place when whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(result.png) != result.png.size() ||
        !out.commit())
        result.error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
    return result;
}

}  // namespace

ScreenshotSender::ScreenshotSender(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

void ScreenshotSender::Send(const QImage& image, const QUrl& target) {
    const QString scheme = target.scheme();
    const bool upload = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!upload && scheme != QLatin1String("file")) {
        emit finished(false, QStringLiteral("not an http:, https: or file: address"));
        return;
    }
    if (image.isNull()) {
        emit finished(false, QStringLiteral("the screen cannot be read"));
        return;
    }
    // Left empty for an upload, which tells encode to skip the file.
    const QString file = upload ? QString() : target.toLocalFile();
    auto* watcher = new QFutureWatcher<Encoded>(this);
    // Runs on the sender's thread after Send has returned, so target and upload are captured by
    // value.
    connect(watcher, &QFutureWatcher<Encoded>::finished, this, [this, watcher, target, upload] {
        const Encoded result = watcher->result();
        watcher->deleteLater();
        if (!result.error.isEmpty())
            emit finished(false, result.error);
        else if (upload)
            put(result.png, target);
        else
            emit finished(true, target.toString());
    });
    // QtConcurrent::run keeps its own copies of image and file for the worker.
    watcher->setFuture(QtConcurrent::run(encoderPool(), encode, image, file));
}

void ScreenshotSender::put(const QByteArray& png, const QUrl& target) {
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
    QNetworkReply* reply = m_network->put(request, png);
    connect(reply, &QNetworkReply::finished, this, [this, reply, target] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply without an HTTP status reads 0 here, so a network failure falls through to the
        // reply's own error text.
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            emit finished(true, target.toString());
        else if (status >= 300)
            emit finished(false, QStringLiteral("HTTP status %1").arg(status));
        else
            emit finished(false, reply->errorString());
    });
}
