#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Delivers a picture as a PNG to an address: http: and https: by a PUT with
// "Content-Type: image/png", file: into a file written under a temporary name
// and renamed into place. The PNG is made and a file written off the
// user-interface thread, so that the screen does not stand still meanwhile.
// One delivery at a time per sender.
class ScreenshotSender : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotSender(QObject* parent = nullptr);

    // Starts delivering; `finished` follows.
    void Send(const QImage& image, const QUrl& target);

signals:
    // Delivered (`ok`) with the address it went to, or not with the reason.
    void finished(bool ok, const QString& text);

private:
    void put(const QByteArray& png, const QUrl& target);

    QNetworkAccessManager* m_network = nullptr;
};
