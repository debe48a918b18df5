#pragma once

#include <QObject>
#include <QString>

// What the screen model tells the rest of the program about changes of the
// whole screen, for those that report it (the status of the service, the
// remote status answer).
class ScreenEvents : public QObject {
    Q_OBJECT
public:
    // The one instance of the process.
    static ScreenEvents* instance();

signals:
    // A condition has been applied; its name as written in the definition.
    void conditionApplied(const QString& name);
};
