#pragma once

#include <QtGlobal>

// At most one screenshot in an interval per screen: a request in between is
// answered "busy" once, further ones not at all, so that a flood of requests
// gets one answer.
class ScreenshotGate {
public:
    enum class Verdict { Take, Busy, Quiet };

    static constexpr qint64 kIntervalMs = 10 * 1000;

    // What to do with a request at `nowMs` (a monotonic clock).
    Verdict Ask(qint64 nowMs, qint64 intervalMs = kIntervalMs);

private:
    qint64 m_last = 0;
    bool m_taken = false;
    bool m_busyAnswered = false;
};
