#include "SignalNotifier.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// [0] is written by the handler, [1] read by the notifier.
int gSignalSocket[2] = {-1, -1};

// Set once the process image is about to be replaced: a signal that reaches
// another thread then is sent on to the main thread, which blocks it, so
// that it stays pending across the exec.
volatile sig_atomic_t gHandingOver = 0;
volatile pid_t gMainThread = 0;

extern "C" void writeSignalNumber(int signalNumber) {
    const int savedErrno = errno;
    if (gHandingOver) {
        ::syscall(SYS_tgkill, ::getpid(), gMainThread, signalNumber);
        errno = savedErrno;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: when the socket is full, the signals already in it stand
    // for this one too.
    [[maybe_unused]] const ssize_t written = ::write(gSignalSocket[0], &byte, 1);
    errno = savedErrno;
}

void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signalNumber, &action, nullptr) != 0)
        std::fprintf(stderr, "overlay: cannot handle signal %d: %s\n", signalNumber,
                     std::strerror(errno));
}

sigset_t setOf(std::initializer_list<int> signalNumbers) {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : signalNumbers)
        sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

QList<int> SignalNotifier::s_handled;

void HoldSignals(std::initializer_list<int> signalNumbers) {
    const sigset_t set = setOf(signalNumbers);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ReleaseSignals(std::initializer_list<int> signalNumbers) {
    const sigset_t set = setOf(signalNumbers);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalNotifier::SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    if (gSignalSocket[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gSignalSocket) != 0) {
        std::fprintf(stderr, "overlay: no socket pair for signals: %s\n", std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(gSignalSocket[1], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalNotifier::readSignals);
    for (int signalNumber : signalNumbers)
        Add(signalNumber);
}

SignalNotifier::~SignalNotifier() {
    // Handed over, the handlers stay until the exec: the default action
    // would end the process.
    if (!gHandingOver) {
        for (int signalNumber : m_handled)
            setHandler(signalNumber, SIG_DFL);
    }
    for (int signalNumber : m_handled)
        s_handled.removeOne(signalNumber);
    delete m_notifier;
    for (int& fd : gSignalSocket) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalNotifier::Add(int signalNumber) {
    if (!m_notifier || m_handled.contains(signalNumber))
        return;
    m_handled << signalNumber;
    s_handled << signalNumber;
    setHandler(signalNumber, writeSignalNumber);
    ReleaseSignals({signalNumber});
}

void SignalNotifier::HandOver(std::initializer_list<int> kept) {
    gMainThread = pid_t(::syscall(SYS_gettid));
    HoldSignals(kept);
    gHandingOver = 1;
    for (int signalNumber : std::as_const(s_handled)) {
        if (std::find(kept.begin(), kept.end(), signalNumber) == kept.end())
            setHandler(signalNumber, SIG_IGN);
    }
    // Received, but not told yet: pending again.
    if (gSignalSocket[1] < 0)
        return;
    unsigned char bytes[64];
    ssize_t count;
    while ((count = ::read(gSignalSocket[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (std::find(kept.begin(), kept.end(), int(bytes[i])) != kept.end())
                ::syscall(SYS_tgkill, ::getpid(), gMainThread, int(bytes[i]));
        }
    }
}

void SignalNotifier::SetEnabled(bool enabled) {
    if (m_notifier)
        m_notifier->setEnabled(enabled);
}

void SignalNotifier::readSignals() {
    unsigned char bytes[64];
    ssize_t count;
    QList<int> arrived;
    while ((count = ::read(gSignalSocket[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            arrived << bytes[i];
    }
    // Told after reading them all: a receiver may run an event loop.
    for (int signalNumber : arrived)
        emit received(signalNumber);
}
