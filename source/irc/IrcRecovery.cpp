/*
 * Computes reconnect waits and keepalive steps from millisecond times the caller gives, with no
 * timers of its own. IrcBackoff counts failures and clears them once the last join lasted
 * stableJoinedMs. IrcKeepalive alternates between an idle wait and one answer wait.
 */
#include "IrcRecovery.h"

#include <algorithm>
#include <cmath>

int IrcBackoff::Failed(qint64 nowMs, double random) {
    forgetFailuresIfStable(nowMs);
    m_joinedAt.reset();
    const double base =
        std::min(double(m_timing.retryMaxMs), m_timing.retryFirstMs * std::pow(2.0, m_failures));
    m_failures = std::min(m_failures + 1, 30);
    // With jitter 0.2, a random of 0 gives 0.8 times the base, 0.5 gives 1.0 and 1 gives 1.2.
    const double jitter = 1 + m_timing.retryJitter * (2 * std::clamp(random, 0.0, 1.0) - 1);
    m_delayMs = std::max(1, int(std::lround(base * jitter)));
    m_nextAttemptAt = nowMs + m_delayMs;
    return m_delayMs;
}

void IrcBackoff::Joined(qint64 nowMs) {
    forgetFailuresIfStable(nowMs);
    m_joinedAt = nowMs;
}

void IrcBackoff::forgetFailuresIfStable(qint64 nowMs) {
    if (m_joinedAt && nowMs - *m_joinedAt >= m_timing.stableJoinedMs)
        m_failures = 0;
}

void IrcBackoff::Reset() {
    m_failures = 0;
    m_joinedAt.reset();
}

qint64 IrcBackoff::SecondsLeft(qint64 nowMs) const {
    const qint64 left = std::max<qint64>(0, m_nextAttemptAt - nowMs);
    // To the nearest second: the first delay, 1 s give or take a fifth, reads 1.
    return std::max<qint64>(1, (left + 500) / 1000);
}

void IrcKeepalive::Arrived(qint64 nowMs) {
    m_pingSent = false;
    m_dueAt = nowMs + m_timing.keepaliveIdleMs;
}

IrcKeepalive::Step IrcKeepalive::Check(qint64 nowMs) {
    if (!m_dueAt || nowMs < *m_dueAt)
        return Step::Wait;
    if (!m_pingSent) {
        m_pingSent = true;
        m_dueAt = nowMs + m_timing.keepaliveAnswerMs;
        return Step::Ping;
    }
    m_dueAt.reset();
    return Step::GiveUp;
}
