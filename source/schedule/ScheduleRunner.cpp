#include "ScheduleRunner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <algorithm>

qint64 ScheduleClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 ScheduleClock::monotonicMs() const {
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

ScheduleRunner::ScheduleRunner(Schedule schedule, Fire fire, QObject* parent,
                               std::shared_ptr<ScheduleClock> clock)
    : QObject(parent),
      m_schedule(std::move(schedule)),
      m_fire(std::move(fire)),
      m_clock(clock ? std::move(clock) : std::make_shared<ScheduleClock>()),
      m_firedOn(m_schedule.entries().size()) {
    m_timer.setSingleShot(true);
    // A coarse timer may be late by a twentieth of its interval: minutes, for
    // an entry an hour ahead.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ScheduleRunner::check);
}

void ScheduleRunner::start() {
    m_lastWallMs = m_clock->nowMs();
    m_lastSteadyMs = m_clock->monotonicMs();
    if (const auto condition = m_schedule.latestCondition(m_lastWallMs - kCatchUpMs, m_lastWallMs))
        fireAll({*condition});
    arm();
}

void ScheduleRunner::check() {
    // An action that waits for an answer (the "url" prompt) lets the timer run
    // again inside it; that look is taken once the action is done.
    if (m_firing) {
        m_checkAgain = true;
        return;
    }
    do {
        m_checkAgain = false;
        const qint64 now = m_clock->nowMs();
        const qint64 steady = m_clock->monotonicMs();
        const qint64 expected = m_lastWallMs + (steady - m_lastSteadyMs);
        const bool jumped = std::abs(now - expected) > kJumpToleranceMs;
        const qint64 since = m_lastWallMs;
        // A clock set back looks again from the earlier time; the dates each
        // entry fired on keep it from firing twice.
        m_lastWallMs = now;
        m_lastSteadyMs = steady;
        if (now > since)
            fireAll(jumped ? m_schedule.passedOver(since, now) : m_schedule.dueBetween(since, now));
    } while (m_checkAgain);
    arm();
}

void ScheduleRunner::fireAll(const std::vector<Occurrence>& due) {
    const QScopedValueRollback<bool> firing(m_firing, true);
    for (const Occurrence& o : due) {
        QDate& fired = m_firedOn[size_t(o.entry)];
        if (fired.isValid() && o.date <= fired)
            continue;
        fired = o.date;
        m_fire(m_schedule.entries()[size_t(o.entry)]);
    }
}

std::optional<Occurrence> ScheduleRunner::next() const {
    return m_schedule.nextDue(m_clock->nowMs());
}

void ScheduleRunner::arm() {
    if (m_schedule.isEmpty()) {
        m_timer.stop();
        return;
    }
    qint64 wait = kCoarseCheckMs;
    if (const auto due = m_schedule.nextDue(m_lastWallMs))
        wait = std::clamp<qint64>(due->atMs - m_lastWallMs, 0, kCoarseCheckMs);
    m_timer.start(int(wait));
}
