/*
 * Maps each link state to the text the window shows and to whether the connection data are locked.
 * Both are plain switches over IrcState and keep no state of their own.
 */
#include "IrcLinkState.h"

QString IrcStatusText(IrcState state, const QString& refusal, qint64 retrySeconds) {
    switch (state) {
        case IrcState::Idle:
            return {};
        case IrcState::Disconnected:
            return QStringLiteral("Disconnected");
        case IrcState::Refused:
            return refusal;
        case IrcState::Connecting:
            return QStringLiteral("Connecting...");
        case IrcState::Connected:
        // Connected and Registering give the same text, so the window cannot tell whether the
        // registration has been sent.
        case IrcState::Registering:
            return QStringLiteral("Connected");
        case IrcState::Performing:
            return QStringLiteral("Perform...");
        case IrcState::Joining:
            return QStringLiteral("Joining...");
        case IrcState::Joined:
            return QStringLiteral("Joined.");
        case IrcState::Waiting:
            // A countdown of 5 reads "Reconnecting in 5 s"; the caller supplies the seconds, and
            // nothing here computes them.
            return QStringLiteral("Reconnecting in %1 s").arg(retrySeconds);
    }
    return {};
}

bool IrcBusy(IrcState state) {
    switch (state) {
        case IrcState::Idle:
        case IrcState::Disconnected:
        case IrcState::Refused:
            return false;
        case IrcState::Connecting:
        case IrcState::Connected:
        case IrcState::Registering:
        case IrcState::Performing:
        case IrcState::Joining:
        case IrcState::Joined:
        case IrcState::Waiting:
            return true;
    }
    return false;
}
