#pragma once

#include <QString>

// Where the action being carried out came from, for the play log. The screen
// sets it for keys, buttons and the schedule, the remote commands for what
// comes from afar; whoever records an action reads it.
enum class ActionOrigin { Start, Schedule, Key, Button, Remote };

// The origin of what is being carried out now: Start outside any
// ActionOriginScope (start-up's own steps).
ActionOrigin CurrentActionOrigin();
// The word the play log writes for an origin: "start", "schedule", ...
QString ActionOriginName(ActionOrigin origin);

// Marks what runs in its lifetime as coming from `origin`; scopes nest.
class ActionOriginScope {
public:
    explicit ActionOriginScope(ActionOrigin origin);
    ~ActionOriginScope();
    ActionOriginScope(const ActionOriginScope&) = delete;
    ActionOriginScope& operator=(const ActionOriginScope&) = delete;

private:
    ActionOrigin m_previous;
};
