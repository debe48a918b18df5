#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The forms that values of settings take, read where they are used (the IRC
// link, status answers, messages) without the settings store.

// The port of a port field's text: the whole text must read as a number,
// which is rounded down; 0 when that is not a port from 1 to 65535.
int PortNumber(const QString& text);

// A SHA-256 fingerprint written in hexadecimal, colons and blanks allowed;
// nothing when it is not 32 bytes of hexadecimal.
std::optional<QByteArray> ParseFingerprint(const QString& text);

// An address as it may be shown (status answers, standard error): without
// the user name and password that a URL may carry.
QString WithoutCredentials(const QString& address);
