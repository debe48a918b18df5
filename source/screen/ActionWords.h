#pragma once

#include <QLatin1String>
#include <QString>

// The prefix of the one action that takes a condition's name; buttons with
// such an action are pressed when their condition is applied. The action
// table itself is in source/main/Actions.cpp.
inline constexpr QLatin1String kConditionAction("condition:");
// The prefix of the action that goes to an address at once.
inline constexpr QLatin1String kUrlAction("url:");

// An action as written in a definition file, as it is kept and carried out:
// lower case, but for the address of "url:", whose path may need its capitals.
QString NormalizedAction(const QString& written);
