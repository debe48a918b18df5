#pragma once

#include "XmlNode.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// What the values of settings must look like, and the judgement of the values
// read from settings.xml.

// The port of a port field's text: the whole text must read as a number,
// which is rounded down; 0 when that is not a port from 1 to 65535.
int PortNumber(const QString& text);

// A SHA-256 fingerprint written in hexadecimal, colons and blanks allowed;
// nothing when it is not 32 bytes of hexadecimal.
std::optional<QByteArray> ParseFingerprint(const QString& text);

// An address as it may be shown (status answers, standard error): without
// the user name and password that a URL may carry.
QString WithoutCredentials(const QString& address);

// Judges the values of the settings read from settings.xml; `entries` holds,
// by name, the entry that decided each value. A value that would make the
// program do something else than asked in matters of secrecy (TLS material
// without TLS, a TLS switch that is neither 0 nor 1, operator masks of blanks
// only) ends start-up (DefinitionError at the entry; reported while
// checking). Values that the program passes over (a switch that is neither 0
// nor 1, a port out of range, a file or directory that is not there, a
// fingerprint of the wrong length) are warnings of the checker.
void JudgeSettingValues(const QHash<QString, XmlNode>& entries);
