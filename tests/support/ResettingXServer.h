#pragma once

// An X server of the test's own (Xvfb) that resets itself whenever its last
// client leaves, as X servers do unless told otherwise, and meanwhile refuses
// connections for a moment. A reset also clears the root window's properties.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

class ResettingXServer {
public:
    ~ResettingXServer();
    // Xvfb chooses a free display number itself and tells it on its standard
    // output, so tests started side by side each get their own server.
    bool start();
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
