#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class FIrc;
class FMain;

// Loads the program's IRC window and shows it for the action "irc".
//
// Loading waits until the screen shows its first content (the web page's first
// load has ended, and a moment for its frame), or at the latest a few seconds,
// so that the first frame does not wait for a window nobody sees yet. The
// action "irc" may run before the IRC window exists: as a start action, or
// while the page is still loading. It is remembered and the window shows as
// soon as it is loaded; once the main window is loaded, it loads the IRC
// window at once.
class IrcWindowLoader : public QObject {
    Q_OBJECT
public:
    // Hears the main window's "irc" requests from now on: made before the main
    // window's Form_Load. `load` makes the IRC window and runs its Form_Load.
    IrcWindowLoader(FMain* mainWindow, std::function<FIrc*()> load, int latestMs = 5000);
    ~IrcWindowLoader() override;

    // The main window is loaded: the IRC window follows its first content.
    void Load();
    // The IRC window once loaded; null before.
    FIrc* Window() const { return m_window; }

signals:
    void loaded();

private:
    void contentShown();
    void loadNow();
    void showRequested();

    std::function<FIrc*()> m_load;
    int m_latestMs;
    QPointer<FIrc> m_window;
    bool m_mainLoaded = false;
    bool m_contentShown = false;
    bool m_loading = false;
    bool m_showWanted = false;
};
