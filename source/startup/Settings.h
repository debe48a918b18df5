#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One named setting. The value is text, a number, or the empty value (an
// invalid QVariant), and keeps the kind it was given: values read from
// settings.xml are text, numbers included.
class CSetting {
public:
    QString Name;
    QVariant Value;
};

// The settings in insertion order. Names are not unique; a lookup takes the
// first setting of the name (through an index: the cost does not grow with
// the number of settings).
extern QList<CSetting> gSettings;

// Returns the value of the first setting named exactly `name`, or the empty
// value when there is none.
QVariant GetSetting(const QString& name);
// Replaces the value of the first setting named `name`, or appends a new
// setting when there is none; returns `value`.
QVariant GetSetting(const QString& name, const QVariant& value);
// Appends a setting without looking for an existing one of that name.
void AddSetting(const QString& name, const QVariant& value);
// Reads "settings.xml" from the current directory. A missing file is normal
// and changes nothing; a file that is not well-formed throws DefinitionError.
void LoadSettings();

// The names of the settings that the program reads, for the checker's
// "unknown setting" warning. A new setting is added here.
const QStringList& KnownSettings();

// Empties the store, so that a test starts from a fresh one.
void ClearSettings();

// Conversions that readers of settings share.
// True when the value is numerically equal to 1 (the text "1" counts, the
// empty value and words do not).
bool SettingIsOne(const QVariant& value);
