#pragma once

#include "IrcTiming.h"

#include <QtGlobal>
#include <optional>

// When to try again after a lost link. Times are milliseconds on one clock
// that the caller reads; the object keeps no timer.
//
// The first wait is retryFirstMs, doubled after each failure up to
// retryMaxMs, each varied by up to retryJitter either way. A link that stayed
// joined for stableJoinedMs starts at the first wait again.
class IrcBackoff {
public:
    explicit IrcBackoff(const IrcTiming& timing = IrcTiming()) : m_timing(timing) {}
    void SetTiming(const IrcTiming& timing) { m_timing = timing; }

    // The link has failed at `nowMs`: the wait before the next attempt.
    // `random` (from 0 to 1) chooses where in the jitter it falls.
    int Failed(qint64 nowMs, double random);
    // The bot has joined at `nowMs` (again, after a kick: the time counts
    // from the last join).
    void Joined(qint64 nowMs);
    // A connection asked for anew (or ended on purpose): no failures so far.
    void Reset();

    // Failures in a row that count for the next wait.
    int Failures() const { return m_failures; }
    // The wait chosen last, and when it ends.
    int DelayMs() const { return m_delayMs; }
    qint64 NextAttemptAt() const { return m_nextAttemptAt; }
    // The seconds until then, to the nearest, at least 1: the countdown shown.
    qint64 SecondsLeft(qint64 nowMs) const;

private:
    void forgetFailuresIfStable(qint64 nowMs);

    IrcTiming m_timing;
    int m_failures = 0;
    int m_delayMs = 0;
    qint64 m_nextAttemptAt = 0;
    std::optional<qint64> m_joinedAt;
};

// Whether a quiet connection is still alive: after keepaliveIdleMs without
// anything received, a PING is due; when nothing at all arrives within
// keepaliveAnswerMs after it, the link is given up.
class IrcKeepalive {
public:
    enum class Step { Wait, Ping, GiveUp };

    explicit IrcKeepalive(const IrcTiming& timing = IrcTiming()) : m_timing(timing) {}
    void SetTiming(const IrcTiming& timing) { m_timing = timing; }

    // Something arrived (or the connection is new) at `nowMs`.
    void Arrived(qint64 nowMs);
    // No connection to watch.
    void Stop() { m_dueAt.reset(); }
    bool Active() const { return m_dueAt.has_value(); }
    // When Check is next due; only while active.
    qint64 DueAt() const { return m_dueAt.value_or(0); }
    // What to do at `nowMs`: Wait before the due time, else Ping (and the
    // answer time starts) or, after a PING unanswered, GiveUp (and the watch
    // stops).
    Step Check(qint64 nowMs);

private:
    IrcTiming m_timing;
    std::optional<qint64> m_dueAt;
    bool m_pingSent = false;
};
