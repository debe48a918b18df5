#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <optional>
#include <unordered_map>
#include <vector>

// The weekdays of a schedule entry: bit 0 Monday ... bit 6 Sunday.
using Weekdays = quint8;
inline constexpr Weekdays kEveryDay = 0x7f;

// The values of a schedule entry as written. Each returns nothing and says why
// when the text is not one.
// "HH:MM" or "HH:MM:SS", 24 hours (one-digit hours are taken too).
std::optional<QTime> ParseScheduleTime(const QString& text, bool* hasSeconds, QString* why);
// "mon,wed", "mon-fri", "sat-mon" (a range may wrap round the week's end).
std::optional<Weekdays> ParseScheduleDays(const QString& text, QString* why);
// "YYYY-MM-DD", a date that exists.
std::optional<QDate> ParseScheduleDate(const QString& text, QString* why);

// One entry of a schedule: an action at a local time of day, on some weekdays,
// between two dates (both inclusive, either open).
struct ScheduleEntry {
    QTime at;
    bool hasSeconds = false;
    Weekdays days = kEveryDay;
    QDate from;   // invalid: no first day
    QDate until;  // invalid: no last day
    QString action;

    // Whether the entry is due at some time of this local date.
    bool fallsOn(QDate date) const;
    // A "condition:" action: these alone catch up.
    bool isCondition() const;
    // "07:00", or "07:00:30" when written with seconds.
    QString atText() const;
};

// One time an entry is due: the instant (milliseconds since the epoch), the
// entry's index in file order and the local date it is due on (an entry is
// due at most once a date, which is what keeps it from firing twice).
struct Occurrence {
    qint64 atMs = 0;
    int entry = -1;
    QDate date;
};

// The entries of the "schedule" sections in file order, and the arithmetic of
// when they are due in a time zone. Needs no window and no clock of its own:
// every question names the instants it is about.
//
// A local time that does not exist on a date (a daylight-saving gap) is due at
// the first moment after the gap; one that exists twice (an overlap) is due at
// the first of the two only.
class Schedule {
public:
    explicit Schedule(const QTimeZone& zone = QTimeZone::systemTimeZone());

    void add(const ScheduleEntry& entry);
    void clear();
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<ScheduleEntry>& entries() const { return m_entries; }
    const QTimeZone& zone() const { return m_zone; }
    void setZone(const QTimeZone& zone);

    // The instant the entry is due on a local date (whether or not it falls on it).
    qint64 instantOn(const ScheduleEntry& entry, QDate date) const;
    // The local date of an instant.
    QDate localDate(qint64 ms) const;

    // The next time one entry is due strictly after `afterMs`; nothing when it
    // never is again.
    std::optional<Occurrence> nextOf(int entry, qint64 afterMs) const;
    // The next entry due strictly after `afterMs` (of several at the same
    // instant the first in file order).
    std::optional<Occurrence> nextDue(qint64 afterMs) const;
    // Every time an entry is due in (fromMs, toMs], in firing order: by
    // instant, then file order.
    std::vector<Occurrence> dueBetween(qint64 fromMs, qint64 toMs) const;
    // The last time one entry was due in (fromMs, toMs].
    std::optional<Occurrence> latestOf(int entry, qint64 fromMs, qint64 toMs) const;
    // The latest "condition:" entry due in (fromMs, toMs]: the one in force at
    // `toMs` (of several at one instant the last in file order, as it fires last).
    std::optional<Occurrence> latestCondition(qint64 fromMs, qint64 toMs) const;
    // What a jump of the wall clock from `fromMs` to `toMs` passed over, in
    // firing order: each entry once (its latest time), and of the "condition:"
    // entries only the latest.
    std::vector<Occurrence> passedOver(qint64 fromMs, qint64 toMs) const;

private:
    // A local date's relation to UTC: the offsets before and after it, and the
    // one transition between them when they differ.
    struct Day {
        qint64 midnightSecs = 0;  // the date's 00:00 read as if it were UTC
        int offsetBefore = 0;
        int offsetAfter = 0;
        qint64 transitionSecs = 0;
        bool transition = false;
    };
    const Day& day(QDate date) const;

    QTimeZone m_zone;
    std::vector<ScheduleEntry> m_entries;
    mutable std::unordered_map<qint64, Day> m_days;
};
