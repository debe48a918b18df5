#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The record of what the screen showed: one JSON object a line, appended to a
// file with one write() each, so that the file holds whole lines whenever the
// program is killed. Past `maxBytes` the file becomes NAME.1 (replacing an
// older one) and a new one is begun.
//
// A log that cannot be written never stops the display: the line is lost, one
// line on standard error says so at most once a minute, and the next line
// tries again (the file is opened anew, in a directory that may be back).
class PlayLog {
public:
    static constexpr qint64 kReportIntervalMs = 60 * 1000;

    // An empty path writes nothing.
    explicit PlayLog(const QString& path, qint64 maxBytes);
    ~PlayLog();
    PlayLog(const PlayLog&) = delete;
    PlayLog& operator=(const PlayLog&) = delete;

    bool enabled() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }

    // Appends one line: {"time":..., "event":..., then `fields`}. `fields`
    // is JSON text of members (`"name":"night","by":"key"`), or empty.
    void write(const QString& event, const QString& fields = QString());

    // Where problems are told (standard error by default) and the steady
    // clock that spaces them, for tests.
    void setReporter(std::function<void(const QString&)> report) { m_report = std::move(report); }
    void setSteadyClock(std::function<qint64()> clock) { m_steady = std::move(clock); }

    // Text for the fields: a JSON string, a member `"name":"value"`, a time
    // as ISO 8601 with milliseconds and the UTC offset.
    static QString quote(const QString& text);
    static QString member(const char* name, const QString& value);
    static QString timeText(const QDateTime& time);

private:
    bool ensureOpen();
    void rotate();
    void fail(const QString& why);
    void closeFile();

    QString m_path;
    qint64 m_maxBytes;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_failing = false;
    qint64 m_lastReportMs = 0;
    bool m_reported = false;
    int m_lost = 0;
    std::function<void(const QString&)> m_report;
    std::function<qint64()> m_steady;
};
