#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

class QWidget;

// What the display server shows of a window (the web page and the video,
// which draw in windows of their own, included), read a band of rows at a
// time with the event loop served between bands: the screen never stands
// still for the whole picture. Reports once, then goes.
class WindowGrab : public QObject {
    Q_OBJECT
public:
    static constexpr int kBandRows = 128;

    explicit WindowGrab(QWidget* window, QObject* parent = nullptr);
    // Starts reading; `done` follows from the event loop.
    void Start();

signals:
    // The picture, or the null image when the screen cannot be read.
    void done(const QImage& image);

private:
    void nextBand();
    void finish(const QImage& image);

    QPointer<QWidget> m_window;
    QImage m_image;
    int m_row = 0;
};
