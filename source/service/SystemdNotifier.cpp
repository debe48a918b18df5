#include "SystemdNotifier.h"

#include <systemd/sd-daemon.h>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>

SystemdNotifier::SystemdNotifier(QObject* parent) : QObject(parent) {
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { notify("WATCHDOG=1"); });
}

bool SystemdNotifier::Listening() {
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

void SystemdNotifier::NotifyReady() {
    notify("READY=1");
}

void SystemdNotifier::NotifyStatus(const QString& status) {
    // One line: the protocol separates its assignments by line feeds.
    QString line = status;
    line.replace(u'\n', u' ');
    notify("STATUS=" + line.toUtf8());
}

void SystemdNotifier::NotifyReloading() {
    notify("RELOADING=1");
}

void SystemdNotifier::NotifyStopping() {
    notify("STOPPING=1");
}

bool SystemdNotifier::StartWatchdog() {
    if (!Listening())
        return false;
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return false;
    // Half the interval, but not more often than the shortest period: a
    // watchdog of a few microseconds would otherwise keep the loop busy.
    const qint64 ms = std::max<qint64>(kShortestWatchdogPeriod.count(), qint64(usec / 2000));
    m_watchdog.start(std::chrono::milliseconds(ms));
    notify("WATCHDOG=1");
    return true;
}

std::chrono::milliseconds SystemdNotifier::WatchdogPeriod() const {
    return std::chrono::milliseconds(m_watchdog.interval());
}

void SystemdNotifier::notify(const QByteArray& state) {
    if (!Listening())
        return;
    const int result = sd_notify(0, state.constData());
    if (result < 0) {
        // Said once: the manager is gone or the socket is wrong, and every
        // later message would fail the same way.
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr, "overlay: cannot notify the service manager: %s\n",
                         std::strerror(-result));
        }
    }
}
