/*
 * Builds one JSON line for each event and appends it to the log file with a single `write()`.
 * `ensureOpen` checks before each line that the open descriptor is still the file the path names,
 * and reopens it when not. A line that would pass `m_maxBytes` first rotates the file to NAME.1. A
 * partly written line is cut back off. Failures close the file, count the lost lines and report on
 * a steady clock at most once an interval; the first line written again after a failure reports
 * the recovery.
 */
#include "PlayLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

qint64 steadyNow() {
    // Started on first use; the elapsed milliseconds serve only to space the reports.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

PlayLog::PlayLog(const QString& path, qint64 maxBytes)
    : m_path(path),
      m_maxBytes(maxBytes),
      m_report(
          [](const QString& line) { std::fprintf(stderr, "overlay: %s\n", qPrintable(line)); }),
      m_steady(steadyNow) {}

PlayLog::~PlayLog() {
    closeFile();
}

void PlayLog::closeFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    // The descriptor is set to -1 so that closing twice does nothing.
    m_fd = -1;
}

bool PlayLog::ensureOpen() {
    const QByteArray path = QFile::encodeName(m_path);
    if (m_fd >= 0) {
        // The file may have been removed or moved away (its directory with
        // it): lines written to it then would go nowhere anybody looks.
        struct stat named {};
        struct stat open {};
        // The same device and inode mean the path still names the open file; otherwise it is
        // reopened and, with `O_CREAT`, made anew.
        if (::stat(path.constData(), &named) == 0 && ::fstat(m_fd, &open) == 0 &&
            named.st_dev == open.st_dev && named.st_ino == open.st_ino)
            return true;
        closeFile();
    }
    // `O_APPEND` places each `write()` at the file's current end.
    m_fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return false;
    struct stat open {};
    // Taken from the file, so lines written before this run count toward the rotation size.
    m_size = ::fstat(m_fd, &open) == 0 ? qint64(open.st_size) : 0;
    return true;
}

void PlayLog::rotate() {
    closeFile();
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray old = path + ".1";
    // rename() replaces an older NAME.1 in one step.
    if (::rename(path.constData(), old.constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("cannot rename it to %1.1: %2").arg(m_path, errorText(errno)));
}

void PlayLog::write(const QString& event, const QString& fields) {
    if (!enabled())
        return;
    QString text = QStringLiteral("{\"time\":") + quote(timeText(QDateTime::currentDateTime())) +
                   QStringLiteral(",\"event\":") + quote(event);
    if (!fields.isEmpty())
        text += u',' + fields;
    text += QStringLiteral("}\n");
    const QByteArray line = text.toUtf8();

    if (!ensureOpen()) {
        fail(errorText(errno));
        return;
    }
    // With a maximum of 1000 bytes, a size of 950 and a line of 80, the file rotates first. The
    // `m_size > 0` guard lets a line longer than the maximum go into an empty file rather than
    // rotating for every line.
    if (m_size > 0 && m_size + line.size() > m_maxBytes) {
        rotate();
        if (!ensureOpen()) {
            fail(errorText(errno));
            return;
        }
    }
    ssize_t written = 0;
    do {
        // Repeated when a signal interrupts it before anything is written.
        written = ::write(m_fd, line.constData(), size_t(line.size()));
    } while (written < 0 && errno == EINTR);
    if (written != ssize_t(line.size())) {
        // A short write gives no `errno`, so it is reported as a full disk.
        const int error = written < 0 ? errno : ENOSPC;
        // Part of a line would spoil the file for every reader: take it back.
        if (written > 0) [[maybe_unused]]
            const int ignored = ::ftruncate(m_fd, m_size);
        fail(errorText(error));
        return;
    }
    m_size += line.size();
    if (m_failing) {
        m_failing = false;
        const qint64 now = m_steady();
        // Recovery is told at once unless a report went out within the interval.
        if (!m_reported || now - m_lastReportMs >= kReportIntervalMs) {
            m_report(QStringLiteral("the play log %1 is written again (%2 line%3 lost)")
                         .arg(m_path)
                         .arg(m_lost)
                         .arg(m_lost == 1 ? "" : "s"));
            m_reported = true;
            m_lastReportMs = now;
        }
        m_lost = 0;
    }
}

void PlayLog::fail(const QString& why) {
    closeFile();
    m_failing = true;
    // Every failed line counts, including those whose report is held back.
    ++m_lost;
    const qint64 now = m_steady();
    // At most one report per `kReportIntervalMs`; the lost lines keep counting for the recovery
    // message.
    if (m_reported && now - m_lastReportMs < kReportIntervalMs)
        return;
    m_report(QStringLiteral("cannot write the play log %1: %2 (the display goes on; its lines "
                            "are lost until the log can be written)")
                 .arg(m_path, why));
    m_reported = true;
    m_lastReportMs = now;
}

QString PlayLog::quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '"':
                out += QLatin1String("\\\"");
                break;
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    out += u'"';
    return out;
}

QString PlayLog::member(const char* name, const QString& value) {
    return quote(QString::fromLatin1(name)) + u':' + quote(value);
}

QString PlayLog::timeText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    // The local time is turned into a fixed-offset time, so the text ends in its UTC offset.
    QString text = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
    // The offset always written out, also where it is zero ("Z").
    if (text.endsWith(u'Z'))
        text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
    return text;
}
