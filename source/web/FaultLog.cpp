#include "FaultLog.h"

bool FaultLog::shouldReport(const QString& fault, std::chrono::milliseconds now) {
    const auto found = m_reported.constFind(fault);
    if (found != m_reported.constEnd() && now - *found < m_interval)
        return false;
    // Faults not seen for an interval are forgotten, so that a screen whose
    // faults name ever new addresses does not keep them all.
    m_reported.removeIf([&](const auto& entry) { return now - entry.value() >= m_interval; });
    m_reported.insert(fault, now);
    return true;
}

std::chrono::milliseconds FaultLog::now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
