#include "QtMediaPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// Why a path cannot be handed to the framework, or an empty text when it can.
// Only a regular file can: the framework opens what it is given, and opening a
// FIFO waits for a writer, on the thread that asked for it. Looking is a
// stat(), which opens nothing.
QString whyNotPlayable(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder, not a file");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    return {};
}

}  // namespace

QtMediaPlayer::QtMediaPlayer(QWidget* parent) : MediaPlayer(parent), m_host(new QWidget(parent)) {
    // Black until a video shows, like the player's own surface.
    m_host->setAutoFillBackground(true);
    QPalette p = m_host->palette();
    p.setColor(QPalette::Window, Qt::black);
    m_host->setPalette(p);
    auto* layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
}

QWidget* QtMediaPlayer::widget() {
    return m_host;
}

QVideoWidget* QtMediaPlayer::videoWidget() {
    ensurePlayer();
    return m_video;
}

QMediaPlayer* QtMediaPlayer::player() {
    ensurePlayer();
    return m_player;
}

void QtMediaPlayer::ensurePlayer() {
    if (m_player)
        return;
    m_video = new QVideoWidget(m_host);
    m_host->layout()->addWidget(m_video);
    createPlayer();
}

void QtMediaPlayer::createPlayer() {
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(new QAudioOutput(m_player));
    m_player->setVideoOutput(m_video);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia && m_open) {
                    m_reusable = true;
                    endTitle(Played);
                } else if (status == QMediaPlayer::InvalidMedia && m_open) {
                    failTitle(m_player->errorString());
                }
                emit mediaStatusChanged(status);
            });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &QtMediaPlayer::playbackStateChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& errorString) {
                if (error != QMediaPlayer::NoError && m_open)
                    failTitle(errorString);
                emit errorOccurred(error, errorString);
            });
}

void QtMediaPlayer::replacePlayer() {
    QMediaPlayer* old = m_player;
    // Nothing the old player still says belongs to a current title.
    old->disconnect(this);
    old->setVideoOutput(nullptr);
    // Deleting (rather than stopping) also frees a pipeline that failed, which
    // would take a second to stop. Open never runs inside one of the player's
    // signals (end reports are queued), so it can go at once.
    delete old;
    createPlayer();
}

void QtMediaPlayer::failTitle(const QString& why) {
    std::fprintf(stderr, "overlay: the media player cannot play \"%s\": %s\n", qPrintable(m_file),
                 qPrintable(why.isEmpty() ? QStringLiteral("not a playable file") : why));
    m_reusable = false;
    endTitle(Failed);
}

void QtMediaPlayer::endTitle(Result result) {
    m_open = false;
    const quint64 title = m_title;
    QMetaObject::invokeMethod(
        this,
        [this, title, result] {
            if (title == m_title)
                emit EndOfStream(result);
        },
        Qt::QueuedConnection);
}

void QtMediaPlayer::Open(const QString& fileName) {
    ensurePlayer();
    ++m_title;
    if (!m_reusable)
        replacePlayer();
    m_reusable = false;
    m_open = true;
    m_file = fileName;
    QString path = fileName;
    path.replace(u'\\', u'/');
    // A file name is relative to the current directory; the framework wants an
    // absolute address.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString why = whyNotPlayable(absolute);
    if (!why.isEmpty()) {
        failTitle(why);
        return;
    }
    m_player->setSource(QUrl::fromLocalFile(absolute));
    m_player->play();
}

void QtMediaPlayer::Stop() {
    // An end already reported still arrives; the stopped title reports nothing.
    m_open = false;
    if (m_player)
        m_player->stop();
}
