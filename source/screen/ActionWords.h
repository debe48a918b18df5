#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The words of the action vocabulary (buttons, hotkeys, start actions and
// remote commands), in the order the action interpreter compares them, and
// the prefix of the one action that takes a name. Whoever adds an action adds
// its word here; the checker reports actions that are none of these.
const QStringList& ActionWords();
inline constexpr QLatin1String kConditionAction("condition:");
