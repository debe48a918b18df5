#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

// The notify protocol of systemd (sd_notify): readiness, a status line, and
// the watchdog's keep-alive. Nothing is sent when no service manager listens
// (NOTIFY_SOCKET unset).
class SystemdNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShortestWatchdogPeriod{100};

    explicit SystemdNotifier(QObject* parent = nullptr);

    // A service manager listens.
    static bool Listening();

    void NotifyReady();
    void NotifyStatus(const QString& status);
    void NotifyReloading();
    void NotifyStopping();

    // When the manager runs a watchdog (sd_watchdog_enabled), sends WATCHDOG=1
    // from a timer of the calling (user-interface) thread at half its
    // interval (at most every kShortestWatchdogPeriod), so that a hung event
    // loop lets the watchdog fire. False when there is no watchdog.
    bool StartWatchdog();
    bool WatchdogRunning() const { return m_watchdog.isActive(); }
    std::chrono::milliseconds WatchdogPeriod() const;

private:
    void notify(const QByteArray& state);

    QTimer m_watchdog;
};
