#pragma once

#include "MediaPlayer.h"

#include <QMediaPlayer>

class QVideoWidget;

// The real media framework behind the media player control: a QMediaPlayer with
// its own QAudioOutput, showing video in one QVideoWidget.
//
// The end of a title is reported once: when it has played to its end, or when
// the framework reports an error for it (a file it cannot open must not hold up
// continuous play). The report is delivered from the event loop, never from
// inside the framework's own signal, and it is dropped when another title was
// opened in the meantime. Stop ends a title without a report.
class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QWidget* parent);
    QWidget* widget() override;
    void Open(const QString& fileName) override;
    void Stop() override;

    // The framework's player for the current title. It is replaced when a title
    // is opened after one that failed or was cut short, so keep it no longer.
    QMediaPlayer* player();
    // The widget the video is drawn on, inside widget().
    QVideoWidget* videoWidget();
    // The file name last given to Open.
    QString currentFile() const { return m_file; }

signals:
    // The current player's reports, whichever player that is.
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void errorOccurred(QMediaPlayer::Error error, const QString& errorString);

private:
    // The framework is set up when it is first needed, not while the screen
    // starts: creating its video output alone costs tens of milliseconds.
    void ensurePlayer();
    void createPlayer();
    void replacePlayer();
    void failTitle(const QString& why);
    void endTitle(Result result);

    QWidget* m_host;
    QVideoWidget* m_video = nullptr;
    QMediaPlayer* m_player = nullptr;
    QString m_file;
    // Counts the titles opened; an end report carries the title it belongs to.
    quint64 m_title = 0;
    // The current title is open: it has neither ended nor been stopped.
    bool m_open = false;
    // The player's last title played to its end, so it can take the next one.
    // After an error the framework's pipeline keeps failing (and reports the old
    // title's errors for the new one), and a title cut short may still report;
    // a new player is made instead.
    bool m_reusable = true;
};
