#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The words of the action vocabulary (buttons, hotkeys, start actions, the
// schedule and remote commands), in the order the action interpreter
// compares them, and the prefixes of the actions that take a name or an
// address. Whoever adds an action adds its word here; the checker reports
// actions that are none of these.
const QStringList& ActionWords();
inline constexpr QLatin1String kConditionAction("condition:");
inline constexpr QLatin1String kUrlAction("url:");

// An action as written in a definition file, as it is kept and carried out:
// lower case, but for the address of "url:", whose path may need its capitals.
QString NormalizedAction(const QString& written);
