/*
 * Ties together the process's signals, the reload check, the windows and the systemd notifier.
 * Signals reach onSignal through the SignalNotifier once Start enables it. SIGHUP goes to the
 * Reloader: its accepted signal leads to Replace, and its refused signal is passed to the answers
 * collected meanwhile. ShutDown and Replace both go through endRun, which sets m_ending so that
 * later requests are ignored, and emits finished with the status. Readiness waits for the main
 * window's first expose, and status lines are sent only after it.
 */
#include "Service.h"

#include "FIrc.h"
#include "FMain.h"
#include "MediaPlayer.h"
#include "Registries.h"
#include "Reloader.h"
#include "ScreenEvents.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// Test-only: with this variable naming a FIFO, SIGUSR1 makes the event loop
// block reading it until the test closes its end, as a hang would.
const char kStallVariable[] = "OVERLAY_TEST_STALL_FIFO";

}  // namespace

Service::Service(const QString& checker, QObject* parent)
    : QObject(parent), m_signals({SIGTERM, SIGINT, SIGHUP}) {
    // SIGUSR1 is handled only when the test variable is set; otherwise it is left alone.
    if (!qEnvironmentVariableIsEmpty(kStallVariable))
        m_signals.Add(SIGUSR1);
    connect(&m_signals, &SignalNotifier::received, this, &Service::onSignal);
    m_reloader = new Reloader(checker, this);
    connect(m_reloader, &Reloader::accepted, this, [this] {
        std::fprintf(stderr, "overlay: the definition files are good: reloading\n");
        // A good check refuses nobody, so the waiting answers are dropped unheard.
        m_answers.clear();
        Replace();
    });
    connect(m_reloader, &Reloader::refused, this, [this](const QString& firstError) {
        std::fprintf(stderr, "overlay: not reloading: %s\n", qPrintable(firstError));
        // Moved out first, so an answer that asks for another reload adds to a fresh list instead
        // of the one being walked.
        const auto answers = std::move(m_answers);
        m_answers.clear();
        for (const auto& answer : answers)
            answer(firstError);
    });
    m_notifier.StartWatchdog();
}

Service::~Service() = default;

void Service::Start(FMain* mainWindow, FIrc* ircWindow) {
    m_main = mainWindow;
    AttachIrcWindow(ircWindow);
    connect(ScreenEvents::instance(), &ScreenEvents::conditionApplied, this,
            &Service::updateStatus);
    watchReadiness();
    // Enabled last: signals that arrived during start-up wait in the socket and are acted on only
    // now that the windows are known.
    m_signals.SetEnabled(true);
}

void Service::AttachIrcWindow(FIrc* ircWindow) {
    // A repeated attach would connect statusChanged twice.
    if (!ircWindow || m_irc == ircWindow)
        return;
    m_irc = ircWindow;
    connect(&m_irc->Link(), &IrcLink::statusChanged, this, &Service::updateStatus);
    updateStatus();
}

void Service::onSignal(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
        case SIGINT:
            ShutDown();
            break;
        case SIGHUP:
            RequestReload();
            break;
        case SIGUSR1:
            stallForTests();
            break;
        default:
            break;
    }
}

void Service::RequestReload(std::function<void(const QString&)> answer) {
    if (m_ending)
        return;
    if (answer)
        m_answers.push_back(std::move(answer));
    m_reloader->requestReload();
}

void Service::ShutDown() {
    if (m_ending) {
        // Asked to stop while the run ends for a fresh one: it ends for good.
        if (m_endStatus == kReplaceProcess) {
            // finished has already been emitted with kReplaceProcess; only m_endStatus changes,
            // and systemd hears that the service is stopping.
            m_endStatus = 0;
            m_notifier.NotifyStopping();
        }
        return;
    }
    m_notifier.NotifyStopping();
    endRun(0);
}

void Service::Replace() {
    if (m_ending)
        return;
    m_notifier.NotifyReloading();
    endRun(kReplaceProcess);
}

void Service::endRun(int status) {
    m_ending = true;
    m_endStatus = status;
    // The bot's quit line goes out when it is in its channel.
    if (m_irc)
        m_irc->ircDisconnect_Click();
    if (m_main && m_main->WMP)
        m_main->WMP->Stop();
    emit finished(m_endStatus);
}

QString Service::StatusText(const QString& ircStatus, const QString& condition) {
    // Empty parts read as "-": StatusText("", "rain") gives "IRC: -; condition: rain".
    return QStringLiteral("IRC: %1; condition: %2")
        .arg(ircStatus.isEmpty() ? QStringLiteral("-") : ircStatus,
             condition.isEmpty() ? QStringLiteral("-") : condition);
}

QString Service::currentStatus() const {
    return StatusText(m_irc ? m_irc->Link().Status() : QString(), gCurrentCondition);
}

void Service::updateStatus() {
    if (!m_ready)
        return;  // said with READY=1
    const QString status = currentStatus();
    // Only changes are sent, so repeated condition signals do not flood systemd.
    if (status == m_lastStatus)
        return;
    m_lastStatus = status;
    m_notifier.NotifyStatus(status);
}

void Service::watchReadiness() {
    if (!m_main || !m_main->isVisible() || m_main->size().isEmpty()) {
        // A window that is not on screen gets no expose: ready once the event
        // loop runs, or the manager would wait for ever.
        QTimer::singleShot(0, this, &Service::becomeReady);
        return;
    }
    QWindow* window = m_main->windowHandle();
    if (!window || window->isExposed()) {
        QTimer::singleShot(0, this, &Service::becomeReady);
        return;
    }
    // Otherwise readiness waits for the window's first expose, caught in eventFilter.
    window->installEventFilter(this);
}

bool Service::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose) {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && window->isExposed()) {
            window->removeEventFilter(this);
            // After the expose has been handled: the window is drawn by then.
            QTimer::singleShot(0, this, &Service::becomeReady);
        }
    }
    // Returns false so the expose still reaches the window.
    return false;
}

void Service::becomeReady() {
    if (m_ready)
        return;
    m_ready = true;
    // Recorded as well as sent, so that updateStatus sends no duplicate; the status goes out
    // before READY=1.
    m_lastStatus = currentStatus();
    m_notifier.NotifyStatus(m_lastStatus);
    m_notifier.NotifyReady();
}

void Service::stallForTests() {
    const QByteArray fifo = qgetenv(kStallVariable);
    // Opening a FIFO for reading blocks until the test opens its writing end, and read returns 0
    // only once that end closes, so the event loop stands still all that time.
    const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
}
