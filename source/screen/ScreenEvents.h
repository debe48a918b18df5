#pragma once

#include <QObject>
#include <QString>

// Where the action being carried out came from, for the play log.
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

// What the screen model tells the rest of the program about changes of the
// whole screen, for those that report it (the status of the service, the
// remote status answer, the play log).
class ScreenEvents : public QObject {
    Q_OBJECT
public:
    // The one instance of the process.
    static ScreenEvents* instance();

signals:
    // A condition has been applied; its name as written in the definition.
    // CurrentActionOrigin() tells who applied it.
    void conditionApplied(const QString& name);
};
