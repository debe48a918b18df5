#pragma once

#include "FaultLog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>

class WebBrowser;

// Brings the web page back by itself, whatever the refresh period:
// - when the process that draws the page ends, the page is loaded again at
//   once (and, should it end again before the page is back, after a delay as
//   below, so that a page that kills its renderer is not loaded in a loop);
// - when a load fails, the page is tried again after 10 s, then 20, 40, ...
//   up to 5 minutes between tries, until it loads; a loaded page starts the
//   delays over.
// Each fault is said on standard error, the same fault at most once a minute.
class PageRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstRetryDelay{10'000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{300'000};
    static constexpr std::chrono::milliseconds kReportInterval{60'000};

    explicit PageRecovery(WebBrowser* browser, QObject* parent = nullptr);

    // A retry is waiting, and the delay it waits; the delay the next failure
    // will wait.
    bool RetryPending() const { return m_retry.isActive(); }
    std::chrono::milliseconds RetryDelay() const;
    std::chrono::milliseconds NextDelay() const { return m_delay; }

    // For tests: the first delay, the longest keeping its ratio to it.
    static void SetFirstRetryDelayForTests(std::chrono::milliseconds delay);

signals:
    // A line that went to standard error (without "overlay: ").
    void reported(const QString& line);

private:
    void onLoadStarted(const QString& address);
    void onLoadSucceeded(const QString& address);
    void onLoadFailed(const QString& address, const QString& why);
    void onRenderProcessEnded(const QString& why);
    void scheduleRetry();
    void loadAgain();
    void report(const QString& fault, const QString& line);

    QPointer<WebBrowser> m_browser;
    QTimer m_retry;
    std::chrono::milliseconds m_delay;
    QString m_address;         // the page to load again
    QString m_lastStarted;     // the address of the last load begun
    bool m_faulty = false;     // a fault has been reported and the page is not back yet
    bool m_reloading = false;  // reloaded after its renderer ended; not shown yet
    FaultLog m_log{kReportInterval};
};
