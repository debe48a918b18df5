#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The media player control, with the operations the display uses.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The widget that shows video.
    virtual QWidget* widget() = 0;
    // Opens a file and starts playing it.
    virtual void Open(const QString& fileName) = 0;
    // Stops at once.
    virtual void Stop() = 0;

signals:
    // The title has played to its end, or could not be played at all.
    void EndOfStream();
};
