#pragma once

// An X server of the test's own (Xvfb) that resets itself whenever its last
// client leaves, as X servers do unless told otherwise, and meanwhile refuses
// connections for a moment. A reset also clears the root window's properties.

#include <QFile>
#include <QProcess>
#include <QTest>

class ResettingXServer {
public:
    ~ResettingXServer() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Xvfb chooses a free display number itself and tells it on its standard
    // output, so tests started side by side each get their own server.
    bool start() {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("640x480x24")});
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        const bool told = QTest::qWaitFor(
            [&] {
                out += m_process.readAllStandardOutput();
                return out.endsWith('\n') || m_process.state() == QProcess::NotRunning;
            },
            10000);
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!told || !ok)
            return false;
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
