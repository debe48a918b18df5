#include "QtMediaPlayer.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

QtMediaPlayer::QtMediaPlayer(QWidget* parent)
    : MediaPlayer(parent),
      m_player(new QMediaPlayer(this)),
      m_audio(new QAudioOutput(this)),
      m_video(new QVideoWidget(parent)) {
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    emit EndOfStream();
            });
    // A title that cannot be played ends at once, so continuous play goes on.
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString&) {
                if (error != QMediaPlayer::NoError && !m_player->source().isEmpty())
                    emit EndOfStream();
            });
}

QWidget* QtMediaPlayer::widget() {
    return m_video;
}

void QtMediaPlayer::Open(const QString& fileName) {
    QString path = fileName;
    path.replace(u'\\', u'/');
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    m_player->play();
}

void QtMediaPlayer::Stop() {
    m_player->stop();
}
