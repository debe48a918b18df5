#pragma once

#include "ScreenshotGate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class DisplaySurface;
class IrcLink;
class ScreenshotSender;

// The remote commands: what a "!" message in the channel does to the display.
// Hears the commands of one link (IrcLink::commandReceived) and carries them
// out on the display of the main window; the answers go back through the
// link. The link itself knows nothing of the display.
class RemoteCommands : public QObject {
    Q_OBJECT
public:
    // Without a display of its own, the commands act on the main window's
    // (DisplaySurface::Current()) whenever one comes.
    explicit RemoteCommands(IrcLink* link, QObject* parent = nullptr);
    RemoteCommands(IrcLink* link, DisplaySurface* display, QObject* parent = nullptr);

    // Where remote commands take media files from; empty: anywhere.
    QString MediaRootPath;
    // Where "!screenshot" delivers, before the nickname and ".png"; empty: no
    // screenshots.
    QString ScreenshotUrl;

    // Carries out one remote command; `sChannel` is where it was asked, for
    // the commands that answer.
    void AnalyzeCommand(const QString& sCmd, const QString& sPar,
                        const QString& sChannel = QString());
    // The text that "!restore" would bring back.
    QString SavedText() const;

private:
    void addFiles(const QString& pattern, DisplaySurface* display);
    void addFile(const QString& path, DisplaySurface* display);
    void answerStatus(const QString& channel, DisplaySurface* display);
    void answerScreenshot(const QString& channel, DisplaySurface* display);

    DisplaySurface* display() const;

    IrcLink* m_link;
    DisplaySurface* m_display = nullptr;
    QElapsedTimer m_clock;
    ScreenshotGate m_screenshotGate;
    ScreenshotSender* m_screenshots = nullptr;
};

// The status answer of the display: condition, what plays, loop, page,
// uptime and version, separated by " | ".
QString StatusLine(const DisplaySurface& display);
// "42s", "12m", "3h12m", "2d3h12m".
QString UptimeText(qint64 seconds);
