#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// The media player control, with the operations the display uses.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // How a title ended: the result that EndOfStream carries.
    enum Result { Played = 0, Failed = 1 };

    // The widget that shows video.
    virtual QWidget* widget() = 0;
    // Opens a file and starts playing it.
    virtual void Open(const QString& fileName) = 0;
    // Stops at once.
    virtual void Stop() = 0;
    // The titles expected to follow the current one, in order. A player may
    // make the first of them that it can play ready, so that opening it starts
    // it without a gap; one that plays titles only as they are opened ignores
    // this.
    virtual void Cue(const QStringList& fileNames) { Q_UNUSED(fileNames); }

signals:
    // The title has played to its end (Played), or could not be played at all
    // (Failed).
    void EndOfStream(int Result = Played);
};
