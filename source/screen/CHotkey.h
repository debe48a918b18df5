#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

// Key codes of key presses: the classic virtual-key codes.
namespace KeyCode {
constexpr int Back = 8, Tab = 9, Enter = 13, Escape = 27, Space = 32;
constexpr int Insert = 45, Delete = 46, A = 65, F1 = 112;
constexpr int Add = 107, Subtract = 109;  // the plus and minus keys of the keypad
}  // namespace KeyCode

// Shift state of key presses: added together.
namespace ShiftState {
constexpr int Shift = 1, Ctrl = 2, Alt = 4;
}

// A keyboard shortcut bound to an action.
//
// Key names: F1 to F12, DEL, INS, and "+" and "-", which stand for the plus
// and minus keys of the numeric keypad (they need no Shift on any layout and
// do not collide with Insert). A modifier prefix "^" (Ctrl), "+" (Shift) or
// "%" (Alt) is read only when the whole text is longer than two characters.
class CHotkey {
public:
    int Key = 0;
    int Shift = 0;
    QString Action;

    void SetKey(const QString& Desc);
    // A hotkey whose name is not known keeps the key code 0, which is also what
    // a press of a key without a code gives (the Windows key, Menu, dead and
    // media keys): it matches no press at all.
    bool Check(int iKey, int iShift) const { return Key != 0 && iKey == Key && iShift == Shift; }
};

// The key code and shift state of a Qt key press, as Check takes them.
int KeyCodeOf(int qtKey, Qt::KeyboardModifiers modifiers);
int ShiftStateOf(Qt::KeyboardModifiers modifiers);
int KeyCodeOf(const QKeyEvent* event);
int ShiftStateOf(const QKeyEvent* event);
