#pragma once

#include "SettingFormats.h"
#include "XmlNode.h"

#include <QHash>
#include <QString>

// What the values of settings must look like, and the judgement of the values
// read from settings.xml.

// Judges the values of the settings read from settings.xml; `entries` holds,
// by name, the entry that decided each value. A value that would make the
// program do something else than asked in matters of secrecy (TLS material
// without TLS, a TLS switch that is neither 0 nor 1, operator masks of blanks
// only) ends start-up (DefinitionError at the entry; reported while
// checking). Values that the program passes over (a switch that is neither 0
// nor 1, a port out of range, a file or directory that is not there, a
// fingerprint of the wrong length) are warnings of the checker.
void JudgeSettingValues(const QHash<QString, XmlNode>& entries);
