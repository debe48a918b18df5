/*
 * Turns a hotkey description into a virtual-key code and shift state, and maps Qt key presses to
 * the same codes and shift bits, so CHotkey::Check can compare the two directly.
 */
#include "CHotkey.h"

#include <QKeyEvent>

void CHotkey::SetKey(const QString& Desc) {
    QString name = Desc;
    // Only texts longer than two characters are checked for a prefix, so "+" alone stays the
    // keypad plus key and "^F1" becomes Ctrl with F1.
    if (name.size() > 2) {
        const QChar prefix = name.at(0);
        // Only one prefix character is taken: in "^+F1" what remains is "+F1", which names no key.
        int shift = -1;
        if (prefix == u'^')
            shift = ShiftState::Ctrl;
        else if (prefix == u'+')
            shift = ShiftState::Shift;
        else if (prefix == u'%')
            shift = ShiftState::Alt;
        // Without a prefix Shift keeps its earlier value, and an unknown name leaves Key as it
        // was.
        if (shift >= 0) {
            Shift = shift;
            name.remove(0, 1);
        }
    }
    name = name.toUpper();
    // "F" followed by one or two characters; the round-trip through QString::number refuses
    // spellings such as "F01".
    if (name.size() >= 2 && name.size() <= 3 && name.startsWith(u'F')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        // Only the plain spellings F1 to F12 count.
        if (ok && n >= 1 && n <= 12 && QString::number(n) == name.mid(1))
            Key = KeyCode::F1 + n - 1;
    } else if (name == QLatin1String("DEL")) {
        Key = KeyCode::Delete;
    } else if (name == QLatin1String("INS")) {
        Key = KeyCode::Insert;
    } else if (name == QLatin1String("+")) {
        Key = KeyCode::Add;
    } else if (name == QLatin1String("-")) {
        Key = KeyCode::Subtract;
    }
}

// The bits add up: Ctrl with Shift gives 3.
int ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ShiftState::Shift;
    if (modifiers & Qt::ControlModifier)
        state |= ShiftState::Ctrl;
    if (modifiers & Qt::AltModifier)
        state |= ShiftState::Alt;
    return state;
}

int KeyCodeOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 96 + (qtKey - Qt::Key_0) : 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return KeyCode::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return KeyCode::Back;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return KeyCode::Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyCode::Enter;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return KeyCode::Escape;
        case Qt::Key_Space:
            return KeyCode::Space;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Print:
            return 44;
        case Qt::Key_Insert:
            return KeyCode::Insert;
        case Qt::Key_Delete:
            return KeyCode::Delete;
        case Qt::Key_Asterisk:
            // Outside the keypad the asterisk gives 56, the code of the top-row 8.
            return keypad ? 106 : 56;
        case Qt::Key_Plus:
            // Outside the keypad, plus gives 187, the same code as the equals key.
            return keypad ? KeyCode::Add : 187;
        case Qt::Key_Minus:
            return keypad ? KeyCode::Subtract : 189;
        case Qt::Key_Period:
            return keypad ? 110 : 190;
        case Qt::Key_Slash:
            return keypad ? 111 : 191;
        case Qt::Key_NumLock:
            return 144;
        case Qt::Key_ScrollLock:
            return 145;
        case Qt::Key_Semicolon:
            return 186;
        case Qt::Key_Equal:
            return 187;
        case Qt::Key_Comma:
            return 188;
        case Qt::Key_QuoteLeft:
            return 192;
        case Qt::Key_BracketLeft:
            return 219;
        case Qt::Key_Backslash:
            return 220;
        case Qt::Key_BracketRight:
            return 221;
        case Qt::Key_Apostrophe:
            return 222;
        // Every key without a mapping gives 0, which Check never matches.
        default:
            return 0;
    }
}

int KeyCodeOf(const QKeyEvent* event) {
    return KeyCodeOf(event->key(), event->modifiers());
}

int ShiftStateOf(const QKeyEvent* event) {
    return ShiftStateOf(event->modifiers());
}
