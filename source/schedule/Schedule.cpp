/*
 * Parses the time, weekday and date values of schedule entries and works out when entries are due
 * as instants in the schedule's zone. Every query turns an entry and a local date into an instant
 * through instantOn. That function reads a per-date cache, built by day() on first use, of the
 * zone's offsets and at most one transition. Forward searches walk dates up from the local date of
 * an instant, and backward ones walk down from an end date. Both stop at the entry's bounds or
 * after kDaysToLook dates. Results are ranked by firingOrder: the instant first, then the index in
 * file order.
 */
#include "Schedule.h"

#include <QDateTime>
#include <algorithm>

namespace {

constexpr qint64 kSecsPerDay = 86400;
constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
// An entry with any weekday falls on one within a week; past this many days
// of looking, it falls on none (its dates and weekdays never meet).
constexpr int kDaysToLook = 15;

// Index i is bit i of Weekdays and also QDate::dayOfWeek() minus one, so Monday is 0 and Sunday is
// 6.
const char* const kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// Orders by the earlier instant, and at the same instant by the lower file index, so ties resolve
// the same way in sorting and in the best-of searches.
bool firingOrder(const Occurrence& a, const Occurrence& b) {
    return a.atMs != b.atMs ? a.atMs < b.atMs : a.entry < b.entry;
}

}  // namespace

namespace {

// The number of `n` digits at `at`, or -1. By hand: a schedule of thousands
// of entries is read at every start, and a regular expression a value costs
// more than all the rest.
int digits(QStringView text, qsizetype at, int n) {
    // Callers test the length and separator positions first, so every index from at to at + n - 1
    // lies inside the text; "07" gives 0, then 7.
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The index of a day's three letters (any case), or -1.
int dayOf(QStringView name) {
    // Only exactly three letters can match, so "monday" or "mo" give -1.
    if (name.size() != 3)
        return -1;
    for (int i = 0; i < 7; ++i) {
        if (name.compare(QLatin1String(kDayNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

}  // namespace

std::optional<QTime> ParseScheduleTime(const QString& text, bool* hasSeconds, QString* why) {
    const QStringView t(text);
    // H:MM, HH:MM, H:MM:SS or HH:MM:SS.
    const qsizetype colon = t.indexOf(u':');
    // rest counts the colon and everything after it: "7:05" has colon 1 and rest 3, and "07:00:30"
    // has colon 2 and rest 6. With no colon, colon is -1, no shape test passes, h stays -1 and the
    // text is rejected.
    const qsizetype rest = t.size() - colon;
    int h = -1;
    int min = -1;
    int s = 0;
    const bool seconds = rest == 6;
    if ((colon == 1 || colon == 2) && (rest == 3 || (seconds && t[colon + 3] == u':'))) {
        h = digits(t, 0, int(colon));
        min = digits(t, colon + 1, 2);
        if (seconds)
            s = digits(t, colon + 4, 2);
    }
    // A digit read that met a non-digit returned -1; s starts at 0, so a time without seconds
    // passes this test.
    if (h < 0 || min < 0 || s < 0) {
        *why = QStringLiteral("\"%1\" is not a time of day such as 07:00 or 07:00:30").arg(text);
        return std::nullopt;
    }
    // Shape is checked before range, so "24:00" gets this second message, which names the valid
    // span.
    if (h > 23 || min > 59 || s > 59) {
        *why = QStringLiteral("\"%1\" is no time of day (00:00 to 23:59:59)").arg(text);
        return std::nullopt;
    }
    // hasSeconds may be null for callers that don't need it, while why is written on every
    // failure.
    if (hasSeconds)
        *hasSeconds = seconds;
    return QTime(h, min, s);
}

std::optional<Weekdays> ParseScheduleDays(const QString& text, QString* why) {
    Weekdays days = 0;
    // Each comma-separated part is one day or a first-last range, and the bits of all parts are
    // ORed, so overlaps such as mon-wed,tue just set bits again.
    for (const QStringView raw : QStringView(text).split(u',')) {
        const QStringView part = raw.trimmed();
        const qsizetype dash = part.indexOf(u'-');
        const QStringView firstName = dash < 0 ? part : part.left(dash).trimmed();
        const QStringView lastName = dash < 0 ? part : part.mid(dash + 1).trimmed();
        // An empty part (from "mon,,tue", a trailing comma or empty text) is rejected, and so is a
        // second dash, as in "mon-tue-wed".
        if (part.isEmpty() || lastName.contains(u'-')) {
            *why =
                QStringLiteral("\"%1\" is not a list of days such as mon-fri or sat,sun").arg(text);
            return std::nullopt;
        }
        const int first = dayOf(firstName);
        const int last = dayOf(lastName);
        if (first < 0 || last < 0) {
            *why = QStringLiteral("unknown day \"%1\" (days: mon tue wed thu fri sat sun)")
                       .arg((first < 0 ? firstName : lastName).toString());
            return std::nullopt;
        }
        // A range may go round the end of the week: sat-mon.
        for (int d = first;; d = (d + 1) % 7) {
            days |= Weekdays(1u << d);
            if (d == last)
                break;
        }
    }
    return days;
}

std::optional<QDate> ParseScheduleDate(const QString& text, QString* why) {
    const QStringView t(text);
    int y = -1;
    int m = -1;
    int d = -1;
    // Only the exact ten-character form with dashes at positions 4 and 7 is read, so "2026-1-5"
    // fails the shape test.
    if (t.size() == 10 && t[4] == u'-' && t[7] == u'-') {
        y = digits(t, 0, 4);
        m = digits(t, 5, 2);
        d = digits(t, 8, 2);
    }
    if (y < 0 || m < 0 || d < 0) {
        *why = QStringLiteral("\"%1\" is not a date such as 2026-12-24").arg(text);
        return std::nullopt;
    }
    // QDate rejects dates such as 2026-02-30, which the digit test alone lets through.
    const QDate date(y, m, d);
    if (!date.isValid()) {
        *why = QStringLiteral("the date %1 does not exist").arg(text);
        return std::nullopt;
    }
    return date;
}

bool ScheduleEntry::fallsOn(QDate date) const {
    // Both bounds are inclusive, and an invalid bound leaves that side open.
    if (from.isValid() && date < from)
        return false;
    if (until.isValid() && date > until)
        return false;
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday), so subtracting one gives the Weekdays bit; a
    // Sunday tests bit 6.
    return (days >> (date.dayOfWeek() - 1)) & 1;
}

bool ScheduleEntry::isCondition() const {
    // The prefix test ignores case, so "Condition:" counts too.
    return action.startsWith(QLatin1String("condition:"), Qt::CaseInsensitive);
}

QString ScheduleEntry::atText() const {
    return at.toString(hasSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

Schedule::Schedule(const QTimeZone& zone) : m_zone(zone) {}

void Schedule::add(const ScheduleEntry& entry) {
    m_entries.push_back(entry);
}

void Schedule::clear() {
    m_entries.clear();
}

void Schedule::setZone(const QTimeZone& zone) {
    m_zone = zone;
    // The cached Day offsets belong to the old zone, so they are dropped and rebuilt on demand.
    m_days.clear();
}

const Schedule::Day& Schedule::day(QDate date) const {
    // The cache is keyed by Julian day. std::unordered_map keeps references to its elements valid
    // across inserts, so the returned reference stays usable until the cache is cleared.
    const qint64 jd = date.toJulianDay();
    if (const auto found = m_days.find(jd); found != m_days.end())
        return found->second;
    Day d;
    // Gives the epoch seconds of the date's midnight as if it were UTC: 1970-01-02 has Julian day
    // 2440589 and gives 86400.
    d.midnightSecs = (jd - kEpochJulianDay) * kSecsPerDay;
    // A day before and two after the date's midnight read as UTC lie outside
    // the local date in every zone (offsets stay within a day).
    const QDateTime before = QDateTime::fromSecsSinceEpoch(d.midnightSecs - kSecsPerDay, Qt::UTC);
    const QDateTime after =
        QDateTime::fromSecsSinceEpoch(d.midnightSecs + 2 * kSecsPerDay, Qt::UTC);
    d.offsetBefore = m_zone.offsetFromUtc(before);
    d.offsetAfter = m_zone.offsetFromUtc(after);
    // Differing offsets mean a transition lies between the two samples, and it is taken as the
    // first one after the earlier sample. When the zone reports none, the day keeps the earlier
    // offset throughout.
    if (d.offsetBefore != d.offsetAfter) {
        const QTimeZone::OffsetData next = m_zone.nextTransition(before);
        if (next.atUtc.isValid()) {
            d.transition = true;
            d.transitionSecs = next.atUtc.toSecsSinceEpoch();
        }
    }
    // Bounded: a running screen asks about a handful of dates a day.
    if (m_days.size() > 4096)
        m_days.clear();
    return m_days.emplace(jd, d).first->second;
}

qint64 Schedule::instantOn(const ScheduleEntry& entry, QDate date) const {
    const Day& d = day(date);
    // Milliseconds are dropped, and local is the wall-clock time read as if it were UTC.
    // Subtracting an offset turns it into a real instant: one hour ahead of UTC, 07:00 gives
    // midnightSecs + 25200 - 3600, which is 06:00 UTC.
    const qint64 local = d.midnightSecs + entry.at.msecsSinceStartOfDay() / 1000;
    const qint64 before = local - d.offsetBefore;
    if (!d.transition)
        return before * 1000;
    const qint64 after = local - d.offsetAfter;
    // Each reading exists if it lies on its own offset's side of the transition. Take a
    // spring-forward from +1h to +2h at 01:00 UTC: 02:30 reads 01:30 UTC before and 00:30 UTC
    // after. Neither exists, so transitionSecs (03:00 local) is used. In a fall-back from +2h to
    // +1h at 01:00 UTC, 02:30 reads 00:30 and 01:30 UTC, both exist, and the earlier is used.
    const bool beforeExists = before < d.transitionSecs;
    const bool afterExists = after >= d.transitionSecs;
    qint64 secs = 0;
    if (beforeExists && afterExists)
        secs = std::min(before, after);  // an overlap: the first of the two
    else if (beforeExists)
        secs = before;
    else if (afterExists)
        secs = after;
    else
        secs = d.transitionSecs;  // a gap: the first moment after it
    return secs * 1000;
}

QDate Schedule::localDate(qint64 ms) const {
    // Uses the schedule's zone, so one instant can fall on different local dates in different
    // zones.
    return QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
}

namespace {

// The first date on or after `start` that the entry falls on at an instant
// after `afterMs`.
template <typename InstantOn>
std::optional<Occurrence> nextFrom(const ScheduleEntry& e, int index, qint64 afterMs, QDate start,
                                   InstantOn instantOn) {
    QDate d = start;
    // Jumping to the entry's first date skips the dates before it, instead of spending the
    // kDaysToLook budget on them.
    if (e.from.isValid() && d < e.from)
        d = e.from;
    for (int k = 0; k < kDaysToLook; ++k, d = d.addDays(1)) {
        if (e.until.isValid() && d > e.until)
            return std::nullopt;
        if (!e.fallsOn(d))
            continue;
        const qint64 at = instantOn(e, d);
        // The test is strictly after afterMs, so an instant equal to it counts as past and the
        // search moves on to the next date.
        if (at > afterMs)
            return Occurrence{at, index, d};
    }
    return std::nullopt;
}

template <typename InstantOn>
std::optional<Occurrence> latestFrom(const ScheduleEntry& e, int index, qint64 fromMs, qint64 toMs,
                                     QDate end, InstantOn instantOn) {
    QDate d = end;
    if (e.until.isValid() && d > e.until)
        d = e.until;
    for (int k = 0; k < kDaysToLook; ++k, d = d.addDays(-1)) {
        if (e.from.isValid() && d < e.from)
            return std::nullopt;
        if (!e.fallsOn(d))
            continue;
        const qint64 at = instantOn(e, d);
        // Earlier dates only give earlier instants, so once one is at or before fromMs, none
        // inside the interval remains.
        if (at <= fromMs)
            return std::nullopt;
        // An instant later than toMs, such as one on the end date after toMs's time of day, sends
        // the search one date back.
        if (at <= toMs)
            return Occurrence{at, index, d};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Occurrence> Schedule::nextOf(int entry, qint64 afterMs) const {
    // An index outside the entries gives nothing.
    if (entry < 0 || entry >= int(m_entries.size()))
        return std::nullopt;
    // The search starts on afterMs's own local date, where the entry may still be due later that
    // day.
    return nextFrom(m_entries[size_t(entry)], entry, afterMs, localDate(afterMs),
                    [this](const ScheduleEntry& e, QDate d) { return instantOn(e, d); });
}

std::optional<Occurrence> Schedule::nextDue(qint64 afterMs) const {
    const QDate start = localDate(afterMs);
    std::optional<Occurrence> best;
    const auto on = [this](const ScheduleEntry& e, QDate d) { return instantOn(e, d); };
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const auto next = nextFrom(m_entries[size_t(i)], i, afterMs, start, on);
        // Only a strictly earlier occurrence replaces best, so at an equal instant the lower
        // index, found first, stays.
        if (next && (!best || firingOrder(*next, *best)))
            best = next;
    }
    return best;
}

std::vector<Occurrence> Schedule::dueBetween(qint64 fromMs, qint64 toMs) const {
    std::vector<Occurrence> due;
    // An empty or reversed interval gives no occurrences.
    if (toMs <= fromMs)
        return due;
    const QDate last = localDate(toMs);
    // Tries every entry on every local date the interval touches. The first and last dates lie
    // partly outside the interval, so the instant test keeps only those in (fromMs, toMs].
    for (QDate d = localDate(fromMs); d <= last; d = d.addDays(1)) {
        for (int i = 0; i < int(m_entries.size()); ++i) {
            const ScheduleEntry& e = m_entries[size_t(i)];
            if (!e.fallsOn(d))
                continue;
            const qint64 at = instantOn(e, d);
            if (at > fromMs && at <= toMs)
                due.push_back(Occurrence{at, i, d});
        }
    }
    // Occurrences were gathered date by date, and sorting puts them into firing order.
    std::sort(due.begin(), due.end(), firingOrder);
    return due;
}

std::optional<Occurrence> Schedule::latestOf(int entry, qint64 fromMs, qint64 toMs) const {
    // A bad index or an empty interval gives nothing.
    if (entry < 0 || entry >= int(m_entries.size()) || toMs <= fromMs)
        return std::nullopt;
    return latestFrom(m_entries[size_t(entry)], entry, fromMs, toMs, localDate(toMs),
                      [this](const ScheduleEntry& e, QDate d) { return instantOn(e, d); });
}

std::optional<Occurrence> Schedule::latestCondition(qint64 fromMs, qint64 toMs) const {
    std::optional<Occurrence> best;
    if (toMs <= fromMs)
        return best;
    const QDate end = localDate(toMs);
    const auto on = [this](const ScheduleEntry& e, QDate d) { return instantOn(e, d); };
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const ScheduleEntry& e = m_entries[size_t(i)];
        if (!e.isCondition())
            continue;
        const auto latest = latestFrom(e, i, fromMs, toMs, end, on);
        // Of several at one instant the last in file order is the one in force.
        if (latest && (!best || !firingOrder(*latest, *best)))
            best = latest;
    }
    return best;
}

std::vector<Occurrence> Schedule::passedOver(qint64 fromMs, qint64 toMs) const {
    std::vector<Occurrence> passed;
    if (toMs <= fromMs)
        return passed;
    const QDate end = localDate(toMs);
    const auto on = [this](const ScheduleEntry& e, QDate d) { return instantOn(e, d); };
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const ScheduleEntry& e = m_entries[size_t(i)];
        // Condition entries are skipped here; only the latest of them is added after the loop,
        // through latestCondition.
        if (e.isCondition())
            continue;
        // Each other entry contributes only its latest instant in the interval, however many dates
        // the jump spanned.
        if (const auto latest = latestFrom(e, i, fromMs, toMs, end, on))
            passed.push_back(*latest);
    }
    if (const auto condition = latestCondition(fromMs, toMs))
        passed.push_back(*condition);
    // The condition was appended after the loop, so sorting puts it back into firing order among
    // the rest.
    std::sort(passed.begin(), passed.end(), firingOrder);
    return passed;
}
