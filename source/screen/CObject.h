#pragma once

#include <QString>

class Control;

// One screen object: the control it shows, the condition it belongs to (empty:
// every condition) and its place in twips.
class CObject {
public:
    QString Condition;
    double X = 0;
    qint32 Y = 0;
    QString Fontdef;
    Control* h = nullptr;
    bool IsLine = false;

    // Moves the control out of sight.
    void Hide();
    // Puts the control at X, Y (a line: its start point). Nothing else changes.
    void Show();
    // Font definitions are recorded only; the controls keep their own fonts.
    void ApplyFontdef() {}
};
