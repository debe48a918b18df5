#pragma once

#include <QLatin1String>

// The prefix of the one action that takes a condition's name; buttons with
// such an action are pressed when their condition is applied. The action
// table itself is in source/main/Actions.cpp.
inline constexpr QLatin1String kConditionAction("condition:");
