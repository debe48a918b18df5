#include "ResettingXServer.h"

#include <QTest>

ResettingXServer::~ResettingXServer() {
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool ResettingXServer::start() {
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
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
