// The remote commands: what a "!" message in the channel does to the display.

#include "Commands.h"

#include "ActionOrigin.h"
#include "DisplaySurface.h"
#include "IrcLink.h"
#include "MBase.h"
#include "MDeclarations.h"
#include "MediaCache.h"
#include "MediaRoot.h"
#include "Numbers.h"
#include "Screenshot.h"
#include "SettingFormats.h"

#include <QDir>
#include <QRegularExpression>
#include <limits>

namespace {

// The files of a directory listing for `filter` in `directory`: normal files
// only (no directories, no hidden files), in the order of their names,
// compared without regard to case.
QStringList listFiles(const QString& directory, const QString& filter) {
    // An empty directory part lists the working directory.
    const QDir dir(directory.isEmpty() ? QStringLiteral(".") : directory);
    return dir.entryList({filter}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

}  // namespace

QString UptimeText(qint64 seconds) {
    // Below one minute the seconds are shown, and a negative count shows as "0s".
    if (seconds < 60)
        return QStringLiteral("%1s").arg(std::max<qint64>(0, seconds));
    // From one minute on the seconds are dropped: 93784 s gives 1 day, 2 hours and 3 minutes,
    // "1d2h3m".
    const qint64 minutes = seconds / 60 % 60;
    const qint64 hours = seconds / 3600 % 24;
    const qint64 days = seconds / 86400;
    if (days > 0)
        return QStringLiteral("%1d%2h%3m").arg(days).arg(hours).arg(minutes);
    if (hours > 0)
        return QStringLiteral("%1h%2m").arg(hours).arg(minutes);
    return QStringLiteral("%1m").arg(minutes);
}

QString StatusLine(const DisplaySurface& display) {
    QStringList parts;
    const QString condition = display.Condition();
    // A "-" keeps the first field present when no condition is set.
    parts << (condition.isEmpty() ? QStringLiteral("-") : condition);
    const PlayState play = display.Playing();
    // The position is counted from 0 and shown from 1, as in "playing 3/7 name".
    if (play.position >= 0)
        parts << QStringLiteral("playing %1/%2 %3")
                     .arg(play.position + 1)
                     .arg(play.count)
                     .arg(play.file);
    else
        parts << QStringLiteral("stopped 0/%1").arg(play.count);
    parts << (display.Loop() ? QStringLiteral("loop on") : QStringLiteral("loop off"));
    parts << QStringLiteral("page ") + WithoutCredentials(display.Page());
    if (const QString next = display.NextScheduled(); !next.isEmpty())
        parts << QStringLiteral("next ") + next;
    if (const int fetching = display.MediaFetching(); fetching > 0)
        parts << QStringLiteral("fetching %1").arg(fetching);
    parts << QStringLiteral("up ") + UptimeText(DisplaySurface::UptimeSeconds());
    parts << QStringLiteral("overlay ") + ProgramVersion();
    // The fields go out as one line, separated by " | ".
    return parts.join(QLatin1String(" | "));
}

std::span<const RemoteCommands::Row> RemoteCommands::table() {
    // A new command is one row here (and one in the README's table).
    static const Row kRows[] = {
        // word, the action it maps to or the handler that does it, whether it answers
        {"condition", "condition:", nullptr, Answer::None},
        {"refresh", "refresh", nullptr, Answer::None},
        {"size", nullptr, &RemoteCommands::size, Answer::None},
        {"align", nullptr, &RemoteCommands::align, Answer::None},
        {"add", nullptr, &RemoteCommands::addText, Answer::None},
        {"addfile", nullptr, &RemoteCommands::addFile, Answer::None},
        {"addfiles", nullptr, &RemoteCommands::addFiles, Answer::None},
        {"clear", nullptr, &RemoteCommands::clearText, Answer::None},
        {"mark", "mark", nullptr, Answer::None},
        {"restore", nullptr, &RemoteCommands::restoreText, Answer::None},
        {"play", nullptr, &RemoteCommands::play, Answer::None},
        {"stop", nullptr, &RemoteCommands::stop, Answer::None},
        {"del", nullptr, &RemoteCommands::del, Answer::None},
        {"delall", "delall", nullptr, Answer::None},
        {"status", nullptr, &RemoteCommands::answerStatus, Answer::InChannel},
        {"screenshot", nullptr, &RemoteCommands::answerScreenshot, Answer::InChannel},
        // The link's own (IrcLink::reloadRequested): it never comes here.
        {"reload", nullptr, nullptr, Answer::InChannel},
    };
    // The array is static, so the span and the pointers `find` returns stay valid for the whole
    // run.
    return kRows;
}

const RemoteCommands::Row* RemoteCommands::find(const QString& word) {
    for (const Row& row : table()) {
        // An exact match; callers lower-case and trim the word first.
        if (word == QLatin1String(row.word))
            return &row;
    }
    return nullptr;
}

QStringList RemoteCommands::Words() {
    QStringList words;
    for (const Row& row : table())
        words << QString::fromLatin1(row.word);
    return words;
}

bool RemoteCommands::Answers(const QString& word) {
    const Row* row = find(word);
    // Unknown words do not answer.
    return row && row->answer == Answer::InChannel;
}

RemoteCommands::RemoteCommands(IrcLink* link, QObject* parent)
    : RemoteCommands(link, nullptr, parent) {}

RemoteCommands::RemoteCommands(IrcLink* link, DisplaySurface* display, QObject* parent)
    : QObject(parent), m_link(link), m_display(display) {
    // The clock is started here and feeds the screenshot gate its elapsed times.
    m_clock.start();
    connect(link, &IrcLink::commandReceived, this, &RemoteCommands::AnalyzeCommand);
}

DisplaySurface* RemoteCommands::display() const {
    return m_display ? m_display : DisplaySurface::Current();
}

QString RemoteCommands::SavedText() const {
    const DisplaySurface* display = this->display();
    return display ? display->SavedText() : QString();
}

void RemoteCommands::AnalyzeCommand(const QString& sCmd, const QString& sPar,
                                    const QString& sChannel) {
    // Only the word is lower-cased and trimmed; the parameter goes on as it came.
    const Row* row = find(TrimSpaces(sCmd.toLower()));
    DisplaySurface* display = this->display();
    if (!row || !display)
        return;
    // An answer needs a channel to go to.
    if (row->answer == Answer::InChannel && sChannel.isEmpty())
        return;
    // The scope lasts through the handler or action, so everything done below counts as remote.
    const ActionOriginScope origin(ActionOrigin::Remote);
    // A handler takes precedence over an action; a row with neither, like `reload`, does nothing
    // here.
    if (row->handler) {
        (this->*row->handler)(Call{sPar, sChannel, *display});
    } else if (row->action) {
        const QString action = QString::fromLatin1(row->action);
        // An action ending in ":" takes the parameter after it: "condition:" and "rain" give
        // "condition:rain".
        display->Act(action.endsWith(u':') ? action + sPar : action);
    }
}

void RemoteCommands::size(const Call& call) {
    // Any other parameter changes nothing.
    if (call.parameter == QLatin1String("up") || call.parameter == QLatin1String("+"))
        call.display.Act(QStringLiteral("font+"));
    else if (call.parameter == QLatin1String("down") || call.parameter == QLatin1String("-"))
        call.display.Act(QStringLiteral("font-"));
}

void RemoteCommands::align(const Call& call) {
    // The first letter counts: "left", "L", "Links" alike.
    const QString first = TrimSpaces(call.parameter).left(1).toUpper();
    if (first == QLatin1String("L"))
        call.display.Act(QStringLiteral("alignl"));
    else if (first == QLatin1String("R"))
        call.display.Act(QStringLiteral("alignr"));
    else if (first == QLatin1String("C"))
        call.display.Act(QStringLiteral("alignc"));
}

void RemoteCommands::addText(const Call& call) {
    call.display.AddText(call.parameter);
}

void RemoteCommands::clearText(const Call& call) {
    call.display.ClearText();
}

void RemoteCommands::restoreText(const Call& call) {
    call.display.RestoreText();
}

void RemoteCommands::play(const Call& call) {
    // Always starts playing, where the toolbar's "play" toggles.
    call.display.Play();
}

void RemoteCommands::stop(const Call& call) {
    call.display.Stop();
}

void RemoteCommands::del(const Call& call) {
    // Entry numbers are 16-bit: a larger number names no entry, whatever the
    // length of the list.
    const double number = RoundHalfEven(Val(call.parameter));
    if (number > std::numeric_limits<qint16>::max())
        return;
    // Entry numbers count from 1: "3" deletes row 2, and 0 or a number beyond the list does
    // nothing.
    if (number >= 1 && number <= call.display.EntryCount())
        call.display.DeleteEntry(int(number) - 1);
}

void RemoteCommands::answerStatus(const Call& call) {
    // A flood of requests gets one answer.
    if (m_link->StatusAnswerDue(call.channel))
        m_link->SendNotice(call.channel, StatusLine(call.display));
}

void RemoteCommands::answerScreenshot(const Call& call) {
    // Copied, since the answer lambda runs after this call has returned.
    const QString channel = call.channel;
    switch (m_screenshotGate.Ask(m_clock.elapsed(), CurrentIrcTiming().screenshotIntervalMs)) {
        case ScreenshotGate::Verdict::Quiet:
            return;
        case ScreenshotGate::Verdict::Busy:
            m_link->SendNotice(channel, QStringLiteral("screenshot: busy"));
            return;
        case ScreenshotGate::Verdict::Take:
            break;
    }
    if (ScreenshotUrl.isEmpty()) {
        m_link->SendNotice(channel, QStringLiteral("screenshot: no screenshoturl set"));
        return;
    }
    // One sender, made on first use and owned by this object, serves every request.
    if (!m_screenshots)
        m_screenshots = new ScreenshotSender(this);
    // The address is `ScreenshotUrl` followed by the link's nickname and ".png".
    const QUrl target(ScreenshotUrl + m_link->EffectiveNickname() + QStringLiteral(".png"));
    // The answer goes where the request came from, whenever the delivery ends.
    auto* answer = new QObject(this);
    connect(m_screenshots, &ScreenshotSender::finished, answer,
            [this, channel, answer](bool ok, const QString& text) {
                answer->deleteLater();
                m_link->SendNotice(channel, ok ? QStringLiteral("screenshot ") + text
                                               : QStringLiteral("screenshot failed: ") + text);
            });
    // The sender is passed as the context of the grab; the image handed back is sent on to
    // `target`.
    call.display.GrabScreen(
        m_screenshots, [this, target](const QImage& image) { m_screenshots->Send(image, target); });
}

void RemoteCommands::addFile(const Call& call) {
    const QString& path = call.parameter;
    // An address is fetched into the media cache; only those under
    // "mediaurls" are, so that nothing comes from where it should not.
    if (MediaCache::IsAddress(path)) {
        // The refusal goes to `IrcLink::Report`, not to the channel.
        if (!call.display.MediaAddressAllowed(path)) {
            IrcLink::Report(
                QStringLiteral("\"!addfile %1\" refused: not an http: or https: address "
                               "under mediaurls")
                    .arg(Printable(path)));
            return;
        }
        call.display.AddEntries({path});
        return;
    }
    const MediaRoot root(MediaRootPath);
    QString why;
    const std::optional<QString> resolved = root.Resolve(path, &why);
    if (!resolved) {
        IrcLink::Report(
            QStringLiteral("\"!addfile %1\" refused: %2").arg(Printable(path), Printable(why)));
        return;
    }
    // The media root is recorded with the entry only when the root restricts paths.
    call.display.AddEntries({*resolved}, root.Restricted() ? MediaRootPath : QString());
}

void RemoteCommands::addFiles(const Call& call) {
    const QString& pattern = call.parameter;
    const qsizetype cut = std::max(pattern.lastIndexOf(u'\\'), pattern.lastIndexOf(u'/'));
    const QString directoryPart = pattern.left(cut + 1);
    const QString filter = pattern.mid(cut + 1);
    // A pattern that ends in a separator names no files.
    if (filter.isEmpty())
        return;
    // The listing would try a pattern it cannot read against every entry.
    if (!QRegularExpression::fromWildcard(filter).isValid()) {
        IrcLink::Report(QStringLiteral("\"!addfiles %1\": \"%2\" is not a valid file name pattern")
                            .arg(Printable(pattern), Printable(filter)));
        return;
    }
    const MediaRoot root(MediaRootPath);
    if (!root.Restricted()) {
        QString directory = directoryPart;
        // Only the listing uses forward slashes; the added names keep the directory part as it was
        // typed.
        directory.replace(u'\\', u'/');
        QStringList names;
        for (const QString& name : listFiles(directory, filter))
            names << directoryPart + name;
        call.display.AddEntries(names);
        return;
    }
    QString why;
    const std::optional<QString> directory =
        root.Resolve(directoryPart.isEmpty() ? QStringLiteral(".") : directoryPart, &why);
    if (!directory) {
        IrcLink::Report(
            QStringLiteral("\"!addfiles %1\" refused: %2").arg(Printable(pattern), Printable(why)));
        return;
    }
    QStringList names;
    for (const QString& name : listFiles(*directory, filter)) {
        // Each listed file is resolved on its own: refused ones are reported and skipped, and the
        // rest are added.
        const std::optional<QString> file = root.Resolve(*directory + u'/' + name, &why);
        if (file)
            names << *file;
        else
            IrcLink::Report(QStringLiteral("\"!addfiles %1\": %2 refused: %3")
                                .arg(Printable(pattern), Printable(name), Printable(why)));
    }
    call.display.AddEntries(names, MediaRootPath);
}
