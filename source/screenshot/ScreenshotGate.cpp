/*
 * Takes the first request, or one a full interval after the last one taken, and resets the busy
 * answer each time.
 */
#include "ScreenshotGate.h"

ScreenshotGate::Verdict ScreenshotGate::Ask(qint64 nowMs, qint64 intervalMs) {
    if (!m_taken || nowMs - m_last >= intervalMs) {
        m_taken = true;
        m_last = nowMs;
        m_busyAnswered = false;
        return Verdict::Take;
    }
    if (m_busyAnswered)
        return Verdict::Quiet;
    m_busyAnswered = true;
    return Verdict::Busy;
}
