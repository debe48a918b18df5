/*
 * Checks CHotkey's parsing of hotkey texts into a key code and a shift state, its matching of a
 * press against them, and the translation of Qt key events into the same codes by KeyCodeOf and
 * ShiftStateOf. As the translation rows show, the shift state has 1 for Shift, 2 for Ctrl and 4
 * for Alt, and the keypad flag adds nothing to it. The last test joins the parts by checking a
 * hotkey against the codes the translation gives.
 */
#include "CHotkey.h"

#include <QKeyEvent>
#include <QTest>

class TestHotkeys : public QObject {
    Q_OBJECT
private slots:
    void setKey_data();
    void setKey();
    void check_data();
    void check();
    void translation_data();
    void translation();
};

void TestHotkeys::setKey_data() {
    QTest::addColumn<QString>("desc");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shift");
    // F1 to F12 give 112 to 123 in order, and any other number gives 0. Names are read in any
    // case.
    QTest::newRow("F1") << "F1" << 112 << 0;
    QTest::newRow("f5 lower case") << "f5" << 116 << 0;
    QTest::newRow("F12") << "F12" << 123 << 0;
    QTest::newRow("F13 unknown") << "F13" << 0 << 0;
    QTest::newRow("F0 unknown") << "F0" << 0 << 0;
    // One leading ^, + or % sets shift 2, 1 or 4 when the text is longer than two characters. The
    // prefix is read even when the rest names no key, as ^F13 shows.
    QTest::newRow("^F5") << "^F5" << 116 << 2;
    QTest::newRow("+F5") << "+F5" << 116 << 1;
    QTest::newRow("%del") << "%del" << 46 << 4;
    QTest::newRow("Ins") << "Ins" << 45 << 0;
    QTest::newRow("DEL") << "DEL" << 46 << 0;
    QTest::newRow("^F13 sets shift only") << "^F13" << 0 << 2;
    // A text of two characters or fewer is read whole as a name, so ^+ and ^F are unknown while +
    // alone is the keypad plus.
    QTest::newRow("^+ two characters: no prefix") << "^+" << 0 << 0;
    QTest::newRow("+ keypad plus") << "+" << 107 << 0;
    QTest::newRow("- keypad minus") << "-" << 109 << 0;
    QTest::newRow("^F only two characters") << "^F" << 0 << 0;
    // Only one prefix is removed. The remaining %F1 names no key, so shift keeps Ctrl's 2 and the
    // key stays 0.
    QTest::newRow("only one prefix") << "^%F1" << 0 << 2;
    QTest::newRow("unknown name") << "A" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestHotkeys::setKey() {
    QFETCH(QString, desc);
    QFETCH(int, key);
    QFETCH(int, shift);
    CHotkey h;
    h.SetKey(desc);
    QCOMPARE(h.Key, key);
    QCOMPARE(h.Shift, shift);
}

void TestHotkeys::check_data() {
    QTest::addColumn<QString>("desc");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("match");
    // The shift state must match exactly: an extra Shift or a missing Ctrl refuses the press.
    QTest::newRow("^F5 on Ctrl+F5") << "^F5" << 116 << 2 << true;
    QTest::newRow("^F5 on Ctrl+Shift+F5") << "^F5" << 116 << 3 << false;
    QTest::newRow("^F5 on F5") << "^F5" << 116 << 0 << false;
    QTest::newRow("F5 on F5") << "F5" << 116 << 0 << true;
    QTest::newRow("F5 on Shift+F5") << "F5" << 116 << 1 << false;
    QTest::newRow("%del on Alt+Delete") << "%del" << 46 << 4 << true;
    QTest::newRow("Ins on Insert") << "Ins" << 45 << 0 << true;
    // Key code 0 is what a press of a key without a code gives (the Windows
    // key, Menu, AltGr, dead keys, media keys): an unknown name never matches
    // one, with or without a modifier.
    QTest::newRow("F13 on a key without a code") << "F13" << 0 << 0 << false;
    QTest::newRow("ESC on a key without a code") << "ESC" << 0 << 0 << false;
    QTest::newRow("+ESC on Shift and a key without a code") << "+ESC" << 0 << 1 << false;
    QTest::newRow("^F13 on Ctrl and a key without a code") << "^F13" << 0 << 2 << false;
    QTest::newRow("empty on a key without a code") << "" << 0 << 0 << false;
}

void TestHotkeys::check() {
    QFETCH(QString, desc);
    QFETCH(int, key);
    QFETCH(int, shift);
    QFETCH(bool, match);
    CHotkey h;
    h.SetKey(desc);
    QCOMPARE(h.Check(key, shift), match);
}

void TestHotkeys::translation_data() {
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("shift");
    // Letters and digits keep their ASCII codes, Return and keypad Enter share 13, and keypad
    // minus and main minus differ (109 and 189). A key with no mapping gives 0.
    QTest::newRow("A") << int(Qt::Key_A) << 0 << 65 << 0;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << 65 << 2;
    QTest::newRow("Ctrl+Shift+F5")
        << int(Qt::Key_F5) << int(Qt::ControlModifier | Qt::ShiftModifier) << 116 << 3;
    QTest::newRow("Alt+Delete") << int(Qt::Key_Delete) << int(Qt::AltModifier) << 46 << 4;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 13 << 0;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 13 << 0;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 27 << 0;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << 0 << 45 << 0;
    QTest::newRow("F12") << int(Qt::Key_F12) << 0 << 123 << 0;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 107 << 0;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 109 << 0;
    QTest::newRow("main minus") << int(Qt::Key_Minus) << 0 << 189 << 0;
    QTest::newRow("digit 1") << int(Qt::Key_1) << 0 << 49 << 0;
    QTest::newRow("unmapped") << int(Qt::Key_VolumeUp) << 0 << 0 << 0;
}

void TestHotkeys::translation() {
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    QFETCH(int, shift);
    const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(KeyCodeOf(&event), code);
    QCOMPARE(ShiftStateOf(&event), shift);

    // A hotkey written for that key matches the translated press.
    CHotkey plus;
    // Only the keypad plus row has Key_Plus, and it is also the only row translating to 107, so
    // the hotkey + matches that row and no other.
    plus.SetKey("+");
    QCOMPARE(plus.Check(KeyCodeOf(&event), ShiftStateOf(&event)), qtKey == Qt::Key_Plus);
}

QTEST_GUILESS_MAIN(TestHotkeys)
#include "tst_hotkeys.moc"
