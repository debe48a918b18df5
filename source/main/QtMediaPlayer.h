#pragma once

#include "MediaPlayer.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

// The real media framework behind the media player control.
class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QWidget* parent);
    QWidget* widget() override;
    void Open(const QString& fileName) override;
    void Stop() override;
    QMediaPlayer* player() const { return m_player; }

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoWidget* m_video;
};
