#pragma once

#include "Schedule.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The wall clock that a schedule follows, and a steady clock beside it that
// tells a jump of the wall clock (a step by NTP, a machine that slept) from
// time passing. Tests put in their own.
class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;
    virtual qint64 nowMs() const;        // the wall clock, milliseconds since the epoch
    virtual qint64 monotonicMs() const;  // never jumps
};

// Runs a schedule: fires each entry at its time, one at a time, in firing
// order, through `fire`. One timer wakes the program when the next entry is
// due, and at least every kCoarseCheckMs to notice a jump of the wall clock;
// nothing polls.
//
// Each entry fires at most once a local date, so that a clock set back or a
// daylight-saving overlap never fires it twice. After a jump, what was passed
// over fires once an entry, of the "condition:" entries only the latest.
class ScheduleRunner : public QObject {
    Q_OBJECT
public:
    using Fire = std::function<void(const ScheduleEntry&)>;

    static constexpr int kCoarseCheckMs = 60 * 1000;
    // A difference between the wall clock and the steady clock beyond this is
    // a jump, not a timer that woke late.
    static constexpr qint64 kJumpToleranceMs = 2000;
    // How far back the catch-up looks for the condition in force.
    static constexpr qint64 kCatchUpMs = 7 * 24 * 3600 * 1000LL;

    ScheduleRunner(Schedule schedule, Fire fire, QObject* parent = nullptr,
                   std::shared_ptr<ScheduleClock> clock = nullptr);

    // Applies the latest "condition:" entry due in the past kCatchUpMs, then
    // waits for the next entry.
    void start();
    // Fires what has become due since the last look, and waits for the next.
    void check();

    // The next entry due after now.
    std::optional<Occurrence> next() const;
    const Schedule& schedule() const { return m_schedule; }
    // How long the timer now waits, in milliseconds; -1 when it is not running.
    int waitMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

private:
    void fireAll(const std::vector<Occurrence>& due);
    void arm();

    Schedule m_schedule;
    Fire m_fire;
    std::shared_ptr<ScheduleClock> m_clock;
    QTimer m_timer;
    qint64 m_lastWallMs = 0;
    qint64 m_lastSteadyMs = 0;
    std::vector<QDate> m_firedOn;  // per entry, the local date it last fired on
    bool m_firing = false;
    bool m_checkAgain = false;
};
