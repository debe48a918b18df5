#pragma once

#include "SignalNotifier.h"
#include "SystemdNotifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class FIrc;
class FMain;
class Reloader;

// Looks after the running display:
// - SIGTERM and SIGINT end it in order: the bot says goodbye when it is in
//   its channel, the player stops, the event loop ends with status 0;
// - SIGHUP reloads it: the definition files are checked, and when they are
//   good the event loop ends with kReplaceProcess, for main() to start the
//   program afresh (ReplaceProcess); when not, it goes on and says why;
// - systemd hears READY=1 once the main window is on screen, STATUS= with the
//   IRC status and the condition shown, and WATCHDOG=1 from the event loop.
class Service : public QObject {
    Q_OBJECT
public:
    // The event loop's status that asks for a fresh run of the program.
    static constexpr int kReplaceProcess = 1000;

    // Handles the signals from now on; they are acted upon once Start has
    // run. The watchdog's keep-alive starts here, before the windows load.
    // The definition files are checked by `checker` (this program, unless a
    // test says otherwise).
    explicit Service(const QString& checker = QStringLiteral("/proc/self/exe"),
                     QObject* parent = nullptr);
    ~Service() override;

    // Takes over the loaded windows. The IRC window may follow later
    // (AttachIrcWindow): it is loaded after the screen's first content.
    void Start(FMain* mainWindow, FIrc* ircWindow = nullptr);
    // Takes over the IRC window once it is loaded: its status goes into the
    // service status, and ending the run says the bot's goodbye.
    void AttachIrcWindow(FIrc* ircWindow);

    // Ends the display in order (SIGTERM, SIGINT).
    void ShutDown();
    // Ends this run for a fresh one: the same steps, then kReplaceProcess.
    void Replace();

    // Reloads as SIGHUP does. A refusal is also told to `answer` (for the
    // remote command, its channel); requests during one check share it.
    void RequestReload(std::function<void(const QString& firstError)> answer = {});
    Reloader* reloader() const { return m_reloader; }
    SystemdNotifier& notifier() { return m_notifier; }

    // The status line for systemd.
    static QString StatusText(const QString& ircStatus, const QString& condition);

signals:
    // The event loop is to end with this status.
    void finished(int status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSignal(int signalNumber);
    void endRun(int status);
    QString currentStatus() const;
    void updateStatus();
    void watchReadiness();
    void becomeReady();
    void stallForTests();

    SignalNotifier m_signals;
    SystemdNotifier m_notifier;
    Reloader* m_reloader = nullptr;
    QPointer<FMain> m_main;
    QPointer<FIrc> m_irc;
    bool m_ready = false;
    bool m_ending = false;
    int m_endStatus = 0;
    QString m_lastStatus;
    std::vector<std::function<void(const QString&)>> m_answers;
};
