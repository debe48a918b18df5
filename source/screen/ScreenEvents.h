#pragma once

#include "ActionOrigin.h"

#include <QObject>
#include <QString>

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
