#pragma once

#include "FMain.h"
#include "PlayLog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

// Tells the play log what the window shows: the program's start and stop,
// each title when it ends, each condition applied and by whom, and each page
// whose address or result differs from the last one.
class PlayRecorder : public QObject {
    Q_OBJECT
public:
    // Writes the start line; with an empty log path nothing is ever written.
    PlayRecorder(FMain* window, const QString& path, qint64 maxBytes);
    // Writes the title that plays as stopped, and the stop line.
    ~PlayRecorder() override;

    PlayLog& log() { return m_log; }

private:
    void titleStarted(const QString& file);
    void titleEnded(FMain::TitleEnd how);
    void conditionApplied(const QString& name);
    void page(const QString& address, bool loaded);
    void stop();

    PlayLog m_log;
    bool m_stopped = false;
    // The title that plays.
    bool m_playing = false;
    QString m_file;
    QDateTime m_started;
    QElapsedTimer m_clock;
    // The page written last.
    QString m_pageAddress;
    bool m_pageLoaded = false;
    bool m_pageWritten = false;
};

// The play log's settings: the file ("playlog", relative to the screen's
// directory; empty when there is none) and its size before it is renamed
// ("playlogsize", MiB).
QString PlayLogPath();
qint64 PlayLogMaxBytes();
