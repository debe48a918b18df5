#pragma once

#include "ScreenshotGate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <span>

class DisplaySurface;
class IrcLink;
class ScreenshotSender;

// The remote commands: what a "!" message in the channel does to the display.
// Hears the commands of one link (IrcLink::commandReceived) and carries them
// out on a display (DisplaySurface); the answers go back through the link.
// The link knows nothing of the display, and the commands nothing of windows.
// Each command is one row of one table (Commands.cpp).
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

    // Every command word (without the "!"), in the order of the table,
    // "reload" included, which the link carries out itself.
    static QStringList Words();
    // Whether the command answers in the channel it was asked in.
    static bool Answers(const QString& word);

private:
    // One command as it is carried out.
    struct Call {
        const QString& parameter;
        const QString& channel;
        DisplaySurface& display;
    };
    using Handler = void (RemoteCommands::*)(const Call& call);
    // Whether a command answers in the channel it was asked in.
    enum class Answer { None, InChannel };
    // One row of the table: the command word, what it does (the display
    // action it maps to, or a handler), and whether it answers.
    struct Row {
        const char* word;
        // The action string (the toolbar's vocabulary); one that ends in ":"
        // takes the parameter after it.
        const char* action;
        Handler handler;
        Answer answer;
    };
    static const Row* find(const QString& word);
    static std::span<const Row> table();

    void size(const Call& call);
    void align(const Call& call);
    void addText(const Call& call);
    void clearText(const Call& call);
    void restoreText(const Call& call);
    void addFile(const Call& call);
    void addFiles(const Call& call);
    void play(const Call& call);
    void stop(const Call& call);
    void del(const Call& call);
    void answerStatus(const Call& call);
    void answerScreenshot(const Call& call);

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
