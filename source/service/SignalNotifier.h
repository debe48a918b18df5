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

    // Also handles this signal from now on.
    void Add(int signalNumber);
    void SetEnabled(bool enabled);

signals:
    void received(int signalNumber);

private:
    void readSignals();

    QList<int> m_handled;
    QSocketNotifier* m_notifier = nullptr;
};
