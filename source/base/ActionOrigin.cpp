/*
 * Keeps the origin of the running action in one file-level variable: each scope saves what it
 * finds, sets its own and restores the saved value on destruction, so nested scopes unwind in
 * order and Start holds outside them.
 */
#include "ActionOrigin.h"

namespace {
// Everything runs on the one UI thread.
ActionOrigin gOrigin = ActionOrigin::Start;
}  // namespace

ActionOrigin CurrentActionOrigin() {
    return gOrigin;
}

QString ActionOriginName(ActionOrigin origin) {
    switch (origin) {
        case ActionOrigin::Start:
            return QStringLiteral("start");
        case ActionOrigin::Schedule:
            return QStringLiteral("schedule");
        case ActionOrigin::Key:
            return QStringLiteral("key");
        case ActionOrigin::Button:
            return QStringLiteral("button");
        case ActionOrigin::Remote:
            return QStringLiteral("remote");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return QString();
}

ActionOriginScope::ActionOriginScope(ActionOrigin origin) : m_previous(gOrigin) {
    gOrigin = origin;
}

ActionOriginScope::~ActionOriginScope() {
    gOrigin = m_previous;
}
