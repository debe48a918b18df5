#pragma once

#include <QHash>
#include <QString>
#include <chrono>

// Keeps a fault that comes back again and again from flooding standard error:
// the same fault is reported at most once per interval.
class FaultLog {
public:
    explicit FaultLog(std::chrono::milliseconds interval) : m_interval(interval) {}

    // Whether the fault is to be reported at the moment `now` (of a steady
    // clock); true records it as reported.
    bool shouldReport(const QString& fault, std::chrono::milliseconds now);

    // The steady clock's present moment.
    static std::chrono::milliseconds now();

private:
    std::chrono::milliseconds m_interval;
    QHash<QString, std::chrono::milliseconds> m_reported;
};
