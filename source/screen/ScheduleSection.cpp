/*
 * Reads "schedule" sections. Each <entry> child is parsed and validated into a ScheduleEntry,
 * appended to gSchedule in file order and reported to the observer. Any other child is skipped,
 * with a warning only during a check. Problems stop the entry through FailAt, inside the Checked
 * call made for each entry.
 */
#include "ScheduleSection.h"

#include "ActionWords.h"
#include "Diagnostics.h"
#include "Elements.h"
#include "LoadObserver.h"
#include "Registries.h"
#include "XmlNode.h"

namespace {

ScheduleEntry readEntry(const XmlNode& element) {
    ScheduleEntry entry;
    QString why;
    // "at" is required; ParseScheduleTime also records whether seconds were written.
    const QString at = element.GetAttribute(QStringLiteral("at"));
    if (at.isEmpty())
        FailAt(element, QStringLiteral("the entry has no \"at\" (a time such as 07:00)"));
    const auto time = ParseScheduleTime(at, &entry.hasSeconds, &why);
    if (!time)
        FailAt(element, QStringLiteral("\"at\": ") + why);
    entry.at = *time;

    const QString days = element.GetAttribute(QStringLiteral("days"));
    // Without "days" (or with an empty one) every day.
    if (!days.trimmed().isEmpty()) {
        const auto parsed = ParseScheduleDays(days, &why);
        if (!parsed)
            FailAt(element, QStringLiteral("\"days\": ") + why);
        entry.days = *parsed;
    }
    // Both dates are optional. The conditional writes "from" or "until" according to the name, and
    // an absent one keeps its default value.
    for (const char* name : {"from", "until"}) {
        const QString text = element.GetAttribute(QString::fromLatin1(name));
        if (text.isEmpty())
            continue;
        const auto date = ParseScheduleDate(text, &why);
        if (!date)
            FailAt(element, QStringLiteral("\"%1\": ").arg(QLatin1String(name)) + why);
        (qstrcmp(name, "from") == 0 ? entry.from : entry.until) = *date;
    }
    // The range is tested only when both dates are set. The same day for "from" and "until"
    // passes; a "from" later than "until" is refused.
    if (entry.from.isValid() && entry.until.isValid() && entry.from > entry.until) {
        FailAt(element,
               QStringLiteral("\"from\" %1 is after \"until\" %2: the entry never fires")
                   .arg(entry.from.toString(Qt::ISODate), entry.until.toString(Qt::ISODate)));
    }
    // The emptiness test runs on the normalized text.
    entry.action = NormalizedAction(element.GetAttribute(QStringLiteral("action")));
    if (entry.action.isEmpty())
        FailAt(element, QStringLiteral("the entry has no \"action\""));
    return entry;
}

}  // namespace

void LoadSchedule(const XmlNode& section) {
    const int count = section.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode element = section.ChildAt(i);
        // Entry names match exactly, with case counting, unlike the section names in the loader.
        if (element.ElementName() != QLatin1String("entry")) {
            if (Checking())
                Skip(element, QStringLiteral("unknown element <%1> in <schedule>: only <entry> is "
                                             "read%2")
                                  .arg(Excerpt(element.ElementName()),
                                       DidYouMean(element.ElementName(), {"entry"})));
            continue;
        }
        // Reading, adding and reporting happen together, so an entry that fails before the add is
        // neither stored nor reported.
        Checked(element, [&] {
            const ScheduleEntry entry = readEntry(element);
            gSchedule.add(entry);
            if (gLoadObserver)
                gLoadObserver->scheduleEntryRead(element, entry);
        });
    }
}
