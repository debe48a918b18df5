// A schedule of 10,000 entries: reading its section from guidef.xml (the
// loader's own code, from the parsed file), and its next due entry from now,
// in this machine's time zone. Median and worst of 21 runs.
//
//   bench_schedule [ENTRIES]    default 10000

#include "Registries.h"
#include "ScheduleSection.h"
#include "XmlNode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// Builds guidef.xml text with one schedule section of `entries` entries, varied by i: days on
// entries with i%3 != 0 (one of five patterns by i%5), a date range on every fourth, and one of
// three action kinds by i%3.
QByteArray scheduleFile(int entries) {
    static const char* const days[] = {"mon-fri", "sat,sun", "mon,wed,fri", "tue-thu", "sun"};
    QByteArray xml = "<screen>\n<schedule>\n";
    for (int i = 0; i < entries; ++i) {
        // Spreads times over the day: i=1 gives 7919 s, written 02:11:59, and i=11 gives 87109 %
        // 86400 = 709 s, written 00:11:49.
        const int secondOfDay = (i * 7919) % 86400;
        QByteArray entry = "  <entry at='" +
                           QTime(0, 0).addSecs(secondOfDay).toString("HH:mm:ss").toLatin1() + "'";
        if (i % 3 != 0)
            entry += QByteArray(" days='") + days[i % 5] + "'";
        if (i % 4 == 0)
            entry += " from='2026-01-01' until='2036-12-31'";
        // Same i%3 as the days test, so entries without days always get a condition action naming
        // one of 20 layouts.
        switch (i % 3) {
            case 0:
                entry += " action='condition:layout" + QByteArray::number(i % 20) + "'";
                break;
            case 1:
                entry +=
                    " action='url:http://intranet.example/page" + QByteArray::number(i) + ".html'";
                break;
            default:
                entry += " action='mark'";
        }
        xml += entry + "/>\n";
    }
    return xml + "</schedule>\n</screen>\n";
}

// Takes the vector by value so sorting leaves the caller's series in run order; with 21 values it
// returns the 11th smallest, index 10.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A count below 1, or text atoi cannot read (giving 0), becomes 1 entry.
    const int entries = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir dir;
    QFile file(dir.filePath("guidef.xml"));
    // A file that cannot be opened or written ends the program with status 1 before any timing.
    if (!file.open(QIODevice::WriteOnly) || file.write(scheduleFile(entries)) < 0)
        return 1;
    file.close();
    // LoadFile below opens guidef.xml by relative name, so the temporary directory becomes the
    // working directory.
    QDir::setCurrent(dir.path());

    // Each run: the file parsed by the XML component; the schedule section
    // read by the loader (LoadSchedule); and, apart, what of that is the XML
    // component's attribute access and what the schedule's own reading of
    // the values; then the next due entry.
    std::vector<double> parse, section, attributes, values, next;
    // Entry index found by the last run's nextDue, or -1 when none was due.
    int due = -1;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        XmlNode doc;
        doc.LoadFile(QStringLiteral("guidef.xml"));
        parse.push_back(t.nsecsElapsed() / 1e6);
        // The schedule element is the document's first child, as scheduleFile writes it.
        const XmlNode sectionNode = doc.ChildAt(0);
        const int count = sectionNode.ChildCount();
        // Resets the global schedule to an empty one in the system time zone before each run's
        // LoadSchedule.
        gSchedule = Schedule(QTimeZone::systemTimeZone());

        t.restart();
        LoadSchedule(sectionNode);
        section.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // Five texts per entry, in the order at, days, from, until, action; empty ones are skipped
        // when the values are read.
        std::vector<std::array<QString, 5>> texts;
        texts.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            const XmlNode e = sectionNode.ChildAt(i);
            int k = 0;
            for (const char* name : {"at", "days", "from", "until", "action"})
                texts[size_t(i)][size_t(k++)] = e.GetAttribute(QString::fromLatin1(name));
        }
        attributes.push_back(t.nsecsElapsed() / 1e6);

        // Repeats the conversion into a local schedule, apart from attribute access, so the two
        // costs can be told apart.
        t.restart();
        Schedule own(QTimeZone::systemTimeZone());
        QString why;
        for (const auto& text : texts) {
            ScheduleEntry entry;
            // Parse results are dereferenced directly, relying on every generated value being
            // accepted.
            entry.at = *ParseScheduleTime(text[0], &entry.hasSeconds, &why);
            if (!text[1].isEmpty())
                entry.days = *ParseScheduleDays(text[1], &why);
            if (!text[2].isEmpty())
                entry.from = *ParseScheduleDate(text[2], &why);
            if (!text[3].isEmpty())
                entry.until = *ParseScheduleDate(text[3], &why);
            entry.action = text[4].toLower();
            own.add(entry);
        }
        values.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // A fresh schedule, as the runner has at start: no dates known yet.
        const Schedule fresh = gSchedule;
        t.restart();
        // Measured from the current wall-clock time, so the entry found can differ between runs.
        const auto found = fresh.nextDue(QDateTime::currentMSecsSinceEpoch());
        next.push_back(t.nsecsElapsed() / 1e6);
        due = found ? found->entry : -1;
    }
    auto row = [](const char* what, const std::vector<double>& v) {
        std::printf("  %-44s %7.2f ms (%7.2f)\n", what, median(v),
                    *std::max_element(v.begin(), v.end()));
    };
    std::printf(
        "a schedule of %d entries (%lld bytes of guidef.xml), time zone %s, "
        "median (worst) of 21 runs:\n",
        entries, qint64(QFileInfo(file).size()), QTimeZone::systemTimeZone().id().constData());
    row("parsing the file (the XML component)", parse);
    row("reading the schedule section (LoadSchedule)", section);
    row("  of it: the XML component's attributes", attributes);
    row("  of it: the values read, entries made", values);
    row("the next due entry", next);
    // Combined lines add the medians of each step, not the median of per-run sums.
    std::printf("  %-44s %7.2f ms  (goal: under 10 ms)\n",
                "the schedule's own: values and next due", median(values) + median(next));
    std::printf("  %-44s %7.2f ms\n", "section read and next due", median(section) + median(next));
    std::printf("  next due: entry %d\n", due);
    return 0;
}
