/*
 * Reads a window's picture band by band, one band per turn of the event loop, into a single RGB32
 * image that finish reports once before deleting the object.
 */
#include "WindowGrab.h"

#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstring>

WindowGrab::WindowGrab(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

// The first band runs from the event loop, so done is never emitted inside Start.
void WindowGrab::Start() {
    m_row = 0;
    m_image = QImage();
    QTimer::singleShot(0, this, &WindowGrab::nextBand);
}

void WindowGrab::nextBand() {
    QScreen* screen = m_window ? m_window->screen() : nullptr;
    if (!screen || m_window->width() <= 0 || m_window->height() <= 0) {
        finish(QImage());
        return;
    }
    const int width = m_window->width();
    const int height = m_window->height();
    // The last band is shorter: a height of 300 gives bands of 128, 128 and 44 rows.
    const int rows = std::min(kBandRows, height - m_row);
    const QImage band = screen->grabWindow(m_window->winId(), 0, m_row, width, rows)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    // A band of any other size than asked for fails the whole grab with the null image.
    if (band.isNull() || band.width() != width || band.height() != rows) {
        finish(QImage());
        return;
    }
    if (m_image.isNull())
        m_image = QImage(width, height, QImage::Format_RGB32);
    // Copied row by row because scanlines may be padded; RGB32 takes four bytes a pixel.
    for (int y = 0; y < rows; ++y)
        std::memcpy(m_image.scanLine(m_row + y), band.constScanLine(y), size_t(width) * 4);
    m_row += rows;
    if (m_row >= height)
        finish(m_image);
    else
        QTimer::singleShot(0, this, &WindowGrab::nextBand);
}

void WindowGrab::finish(const QImage& image) {
    emit done(image);
    deleteLater();
}
