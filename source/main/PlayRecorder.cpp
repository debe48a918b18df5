/*
 * Reads the play log's settings and turns the window's signals into log lines through PlayLog. The
 * constructor writes the start line and, only when the log is enabled, connects the window's
 * title, exit and page signals and the screen events' condition signal. A title's start only
 * records its file, start time and a running clock; the line is written when the title ends, or by
 * stop when the program exits while it plays. The stop line is written once, whether stop is
 * reached through the window's exit signal or the destructor.
 */
#include "PlayRecorder.h"

#include "MBase.h"
#include "Numbers.h"
#include "ScreenEvents.h"
#include "Settings.h"
#include "WebBrowser.h"

#include <QDir>

namespace {

// The size taken when "playlogsize" is unset, blank or not a positive number.
constexpr double kDefaultMiB = 10;

// The word written as a title's "result"; a value outside these four gives an empty word.
QString endWord(FMain::TitleEnd how) {
    switch (how) {
        case FMain::TitleEnd::Ended:
            return QStringLiteral("ended");
        case FMain::TitleEnd::Stopped:
            return QStringLiteral("stopped");
        case FMain::TitleEnd::Failed:
            return QStringLiteral("failed");
        case FMain::TitleEnd::Skipped:
            return QStringLiteral("skipped");
    }
    return QString();
}

}  // namespace

QString PlayLogPath() {
    const QString name = GetSetting(QStringLiteral("playlog")).toString().trimmed();
    // Taken now: the directory of the screen, whatever the current one is later.
    return name.isEmpty() ? QString() : QDir::current().absoluteFilePath(name);
}

// Example: "2.5" gives 2.5 * 1024 * 1024 = 2621440 bytes; "0", "-3" or "abc" give a warning and 10
// MiB, 10485760 bytes.
qint64 PlayLogMaxBytes() {
    const QVariant setting = GetSetting(QStringLiteral("playlogsize"));
    double mib = kDefaultMiB;
    if (setting.isValid() && !setting.toString().trimmed().isEmpty()) {
        double value = 0;
        if (StrictNumber(setting.toString(), &value) && value > 0)
            mib = value;
        else
            std::fprintf(stderr,
                         "overlay: the setting \"playlogsize\" is not a size in MiB (\"%s\"); "
                         "%g is taken\n",
                         qPrintable(setting.toString()), kDefaultMiB);
    }
    return qint64(mib * 1024 * 1024);
}

PlayRecorder::PlayRecorder(FMain* window, const QString& path, qint64 maxBytes)
    : QObject(window), m_log(path, maxBytes) {
    // A disabled log gets no connections, so none of the handlers below ever runs.
    if (!m_log.enabled())
        return;
    m_log.write(QStringLiteral("start"), PlayLog::member("version", ProgramVersion()));
    connect(window, &FMain::titleStarted, this, &PlayRecorder::titleStarted);
    connect(window, &FMain::titleEnded, this, &PlayRecorder::titleEnded);
    connect(window, &FMain::aboutToExit, this, &PlayRecorder::stop);
    connect(ScreenEvents::instance(), &ScreenEvents::conditionApplied, this,
            &PlayRecorder::conditionApplied);
    connect(window->Browser, &WebBrowser::loadSucceeded, this,
            [this](const QString& address) { page(address, true); });
    connect(window->Browser, &WebBrowser::loadFailed, this,
            [this](const QString& address, const QString&) { page(address, false); });
}

PlayRecorder::~PlayRecorder() {
    stop();
}

// Reached both by the window's exit signal and by the destructor; m_stopped keeps the second call
// from writing again.
void PlayRecorder::stop() {
    if (m_stopped || !m_log.enabled())
        return;
    m_stopped = true;
    // A title still playing gets its line, as stopped, before the stop line.
    if (m_playing)
        titleEnded(FMain::TitleEnd::Stopped);
    m_log.write(QStringLiteral("stop"));
}

void PlayRecorder::titleStarted(const QString& file) {
    m_playing = true;
    m_file = file;
    m_started = QDateTime::currentDateTime();
    m_clock.start();
}

void PlayRecorder::titleEnded(FMain::TitleEnd how) {
    // An end with no title playing, such as a second end, writes nothing.
    if (!m_playing)
        return;
    m_playing = false;
    // Example: 83456 ms on the clock is written as "seconds":83.46.
    const double seconds = m_clock.elapsed() / 1000.0;
    m_log.write(QStringLiteral("title"),
                PlayLog::member("file", m_file) + u',' +
                    PlayLog::member("started", PlayLog::timeText(m_started)) +
                    QStringLiteral(",\"seconds\":%1,").arg(seconds, 0, 'f', 2) +
                    PlayLog::member("result", endWord(how)));
}

// "by" names the origin of the action under way when the condition was applied.
void PlayRecorder::conditionApplied(const QString& name) {
    m_log.write(QStringLiteral("condition"),
                PlayLog::member("name", name) + u',' +
                    PlayLog::member("by", ActionOriginName(CurrentActionOrigin())));
}

void PlayRecorder::page(const QString& address, bool loaded) {
    // A page reloaded as it was adds nothing to the record, and a refresh
    // every few seconds would fill the log with it.
    if (m_pageWritten && address == m_pageAddress && loaded == m_pageLoaded)
        return;
    // Example: "a" loaded, "a" loaded again (skipped), "a" failed (written), "a" loaded (written).
    m_pageWritten = true;
    m_pageAddress = address;
    m_pageLoaded = loaded;
    m_log.write(QStringLiteral("page"),
                PlayLog::member("url", address) + u',' +
                    PlayLog::member("result",
                                    loaded ? QStringLiteral("loaded") : QStringLiteral("failed")));
}
