#pragma once

#include <QString>

// How far the link has come. The status text and whether the connection data
// are locked follow from it; nothing reads them back.
//
//   Idle ──Connect──▶ Connecting ──socket up──▶ Connected ──NICK/USER──▶ Registering
//   Registering ──reply 4──▶ Performing ──▶ Joining ──own JOIN──▶ Joined
//   any ──closed / Disconnect──▶ Disconnected      any ──lost, "Reconnect"──▶ Waiting
//   any ──475, 433, wrong password, TLS refused──▶ Refused (with the reason)
//   Waiting ──time is up──▶ Connecting
// A socket error without "Reconnect" leaves the state as it is: the window
// goes on showing it, and Disconnect is the way back.
enum class IrcState {
    Idle,          // never connected: no status text yet
    Disconnected,  // "Disconnected"
    Refused,       // not connected, and why ("Wrong channel key", ...)
    Connecting,    // "Connecting..."
    Connected,     // "Connected": the registration is still to be sent
    Registering,   // "Connected": registered, waiting for the welcome
    Performing,    // "Perform..."
    Joining,       // "Joining..."
    Joined,        // "Joined."
    Waiting,       // "Reconnecting in N s"
};

// The status text of a state. `refusal` is the text of Refused, `retrySeconds`
// the countdown of Waiting.
QString IrcStatusText(IrcState state, const QString& refusal = QString(), qint64 retrySeconds = 0);
// True from connecting until the link ends: the connection data are locked
// and disconnecting is the way back. Waiting to reconnect is busy too.
bool IrcBusy(IrcState state);
