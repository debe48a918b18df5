#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

// Turns Unix signals into a Qt signal on the user-interface thread. The
// handler does the one thing that is safe there: it writes the signal's
// number into one end of a socket pair; a QSocketNotifier on the other end
// reads it in the event loop. One instance per process.
//
// Signals that arrive while the notifier is disabled (during start-up) wait
// in the socket and are told once it is enabled.
class SignalNotifier : public QObject {
    Q_OBJECT
public:
    explicit SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // Gives the signals their default handling back.
    ~SignalNotifier() override;

    // Also handles this signal from now on, and lets it through to the
    // calling thread (see HoldSignals).
    void Add(int signalNumber);
    void SetEnabled(bool enabled);

    // Before the process image is replaced by a fresh run (execv): the
    // signals in `kept` are blocked from now on and stay pending across the
    // exec, where the fresh run handles them once it can; those already
    // received and not yet told are made pending again. The other handled
    // signals (a reload asked for again) are ignored from now on: the fresh
    // run reads the definitions anew anyway. Not undone: the run ends.
    static void HandOver(std::initializer_list<int> kept);

signals:
    void received(int signalNumber);

private:
    void readSignals();

    QList<int> m_handled;
    static QList<int> s_handled;
    QSocketNotifier* m_notifier = nullptr;
};

// Blocks the signals for the calling thread, and for the threads it starts
// from now on. Called before main() runs: a signal that comes during
// start-up waits until a SignalNotifier handles it (and lets it through to
// the main thread alone), rather than ending the process by its default
// action. Signals that were blocked when the process image was replaced
// (SignalNotifier::HandOver) arrive here the same way.
void HoldSignals(std::initializer_list<int> signalNumbers);
// Lets them through again (a run that does not handle them).
void ReleaseSignals(std::initializer_list<int> signalNumbers);
