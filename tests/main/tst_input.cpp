// Input as the operator gives it: key presses delivered to the main window's
// native window (hotkeys, and the focused control still getting its key) and
// mouse clicks on the toolbar buttons.

#include "Errors.h"
#include "PlaylistController.h"
#include "QtWebBrowser.h"
#include "Registries.h"
#include "ScreenFixture.h"
#include "Toolbars.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

namespace {

QByteArray screen(const QByteArray& toolbars) {
    return "<screen>\n"
           "<window defaultcondition=\"day\">\n" +
           toolbars +
           "<elem type=\"textbox\" x=\"0\" y=\"60\" w=\"300\" h=\"100\"/>\n"
           "<elem type=\"playlist\" x=\"0\" y=\"170\" w=\"300\" h=\"100\"/>\n"
           "</window>\n"
           "<conditions>\n"
           "<entry name=\"day\" x=\"0\" y=\"0\" w=\"640\" h=\"480\"/>\n"
           "<entry name=\"night\" x=\"20\" y=\"10\" w=\"400\" h=\"300\" sticky=\"1\"/>\n"
           "</conditions>\n"
           "</screen>\n";
}

QByteArray button(const QByteArray& kind, const QByteArray& action, const QByteArray& key = {}) {
    QByteArray text =
        "<" + kind + " action=\"" + action + "\" image=\"p.png\" hint=\"" + action + " hint\"";
    if (!key.isEmpty())
        text += " key=\"" + key + "\"";
    return text + "/>\n";
}

double textSize(const ScreenFixture& f) {
    return f->Textbox->font().pointSizeF();
}

// Counts the key presses that reach a widget, from wherever they come: sent by
// the window, travelling up from a child that did not take them, or handed back
// by the web view after the page left them unhandled.
class KeyArrivals : public QObject {
public:
    explicit KeyArrivals(QWidget* widget) { widget->installEventFilter(this); }
    int count(int key) const { return int(m_keys.count(key)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            m_keys << static_cast<QKeyEvent*>(event)->key();
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int> m_keys;
};

}  // namespace

class TestInput : public QObject {
    Q_OBJECT
private slots:
    void hotkeys_data();
    void hotkeys();
    void firstHotkeyOnly();
    void oncePerPressWhereverTheFocusIs_data();
    void oncePerPressWhereverTheFocusIs();
    void keyStillReachesFocusedControl();
    void clicks();
    void clickOnGroupButtons();
    void clickOnToggleButton();

private:
    // Loads the screen, shows it active and gives the text box the focus.
    bool start(ScreenFixture& f);
    void press(ScreenFixture& f, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QToolButton* toolButton(QAction* action);
};

bool TestInput::start(ScreenFixture& f) {
    f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
    QString error;
    if (!f.load(&error)) {
        qWarning("loading failed: %s", qPrintable(error));
        return false;
    }
    f->activateWindow();
    if (!QTest::qWaitForWindowActive(f.window.get()))
        return false;
    f->Textbox->setFocus();
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == f->Textbox; });
}

void TestInput::press(ScreenFixture& f, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Through the native window, as the window system delivers a key: to the
    // window's focus widget, past the application's event filters. The text is
    // the key's own sign, and none for keys without one (function, media and
    // dead keys).
    const QString text = key >= 0x20 && key < 0x7f ? QString(QChar(key)) : QString();
    QTest::sendKeyEvent(QTest::Click, f->windowHandle(), key, text, modifiers);
}

QToolButton* TestInput::toolButton(QAction* action) {
    for (QToolBar* toolbar : std::as_const(gToolbars)) {
        if (toolbar->actions().contains(action))
            return qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
    }
    return nullptr;
}

void TestInput::hotkeys_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("fires");

    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
              alt = Qt::AltModifier, keypad = Qt::KeypadModifier;
    QTest::newRow("^F5, Ctrl+F5") << QByteArray("^F5") << int(Qt::Key_F5) << ctrl << true;
    QTest::newRow("^F5, Ctrl+Shift+F5")
        << QByteArray("^F5") << int(Qt::Key_F5) << (ctrl | shift) << false;
    QTest::newRow("^F5, F5") << QByteArray("^F5") << int(Qt::Key_F5) << none << false;
    QTest::newRow("^F5, Alt+F5") << QByteArray("^F5") << int(Qt::Key_F5) << alt << false;
    QTest::newRow("F5, F5") << QByteArray("F5") << int(Qt::Key_F5) << none << true;
    QTest::newRow("F5, Shift+F5") << QByteArray("F5") << int(Qt::Key_F5) << shift << false;
    QTest::newRow("F5, F6") << QByteArray("F5") << int(Qt::Key_F6) << none << false;
    QTest::newRow("f12, F12") << QByteArray("f12") << int(Qt::Key_F12) << none << true;
    QTest::newRow("+F1, Shift+F1") << QByteArray("+F1") << int(Qt::Key_F1) << shift << true;
    QTest::newRow("%del, Alt+Delete") << QByteArray("%del") << int(Qt::Key_Delete) << alt << true;
    QTest::newRow("%del, Delete") << QByteArray("%del") << int(Qt::Key_Delete) << none << false;
    QTest::newRow("Ins, Insert") << QByteArray("Ins") << int(Qt::Key_Insert) << none << true;
    QTest::newRow("Ins, Ctrl+Insert") << QByteArray("Ins") << int(Qt::Key_Insert) << ctrl << false;
    QTest::newRow("+, keypad plus") << QByteArray("+") << int(Qt::Key_Plus) << keypad << true;
    QTest::newRow("+, plus") << QByteArray("+") << int(Qt::Key_Plus) << none << false;
    QTest::newRow("-, keypad minus") << QByteArray("-") << int(Qt::Key_Minus) << keypad << true;
    QTest::newRow("-, Insert") << QByteArray("-") << int(Qt::Key_Insert) << none << false;
    QTest::newRow("^F13, Ctrl+F13") << QByteArray("^F13") << int(Qt::Key_F13) << ctrl << false;
    QTest::newRow("^+, Ctrl+keypad plus")
        << QByteArray("^+") << int(Qt::Key_Plus) << (ctrl | keypad) << false;
    // A name the program does not know binds no key, not even those that have
    // no key code of their own.
    QTest::newRow("ESC, Windows key") << QByteArray("ESC") << int(Qt::Key_Super_L) << none << false;
    QTest::newRow("ESC, Menu") << QByteArray("ESC") << int(Qt::Key_Menu) << none << false;
    QTest::newRow("ESC, dead circumflex")
        << QByteArray("ESC") << int(Qt::Key_Dead_Circumflex) << none << false;
    QTest::newRow("ESC, volume up") << QByteArray("ESC") << int(Qt::Key_VolumeUp) << none << false;
    QTest::newRow("+ESC, Shift+1") << QByteArray("+ESC") << int(Qt::Key_Exclam) << shift << false;
}

void TestInput::hotkeys() {
    QFETCH(QByteArray, key);
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(bool, fires);

    ScreenFixture f(screen("<toolbar x=\"0\" y=\"0\" w=\"200\">\n" +
                           button("button", "FONT+", key) + "</toolbar>\n"));
    QVERIFY(start(f));
    const double size = textSize(f);
    press(f, Qt::Key(qtKey), Qt::KeyboardModifiers(modifiers));
    // Once: the key travelling up from the text box to the window runs nothing
    // again.
    QCOMPARE(textSize(f), fires ? size + 5 : size);
}

void TestInput::firstHotkeyOnly() {
    // The same key on two entries: only the earlier one's action runs.
    ScreenFixture f(screen(
        "<toolbar x=\"0\" y=\"0\" w=\"200\">\n" + button("button", "font+", "F7") + "</toolbar>\n" +
        "<toolbar x=\"0\" y=\"30\" w=\"200\">\n" + button("button", "font-", "F7") +
        button("button", "sticky", "F7") + "</toolbar>\n"));
    QVERIFY(start(f));
    const double size = textSize(f);
    press(f, Qt::Key_F7);
    QCOMPARE(textSize(f), size + 5);
    QVERIFY(!gSticky);

    // Also with the focus on the window itself.
    f->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f.window.get());
    press(f, Qt::Key_F7);
    QCOMPARE(textSize(f), size + 10);
    QVERIFY(!gSticky);
}

void TestInput::oncePerPressWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("web page") << "web page";
    QTest::newRow("text box") << "text box";
    QTest::newRow("playlist") << "playlist";
    QTest::newRow("toolbar") << "toolbar";
    QTest::newRow("window") << "window";
}

void TestInput::oncePerPressWhereverTheFocusIs() {
    QFETCH(QString, focus);
    ScreenFixture f(
        "<screen>\n"
        "<window defaultcondition=\"day\">\n"
        "<toolbar x=\"0\" y=\"0\" w=\"200\">\n" +
            button("togglebutton", "loop", "F10") + button("button", "font+", "F9") +
            "</toolbar>\n"
            "<elem type=\"textbox\" x=\"0\" y=\"60\" w=\"300\" h=\"100\"/>\n"
            "<elem type=\"playlist\" x=\"0\" y=\"170\" w=\"300\" h=\"100\"/>\n"
            "<elem type=\"browser\" x=\"310\" y=\"60\" w=\"300\" h=\"300\"/>\n"
            "</window>\n"
            "<conditions><entry name=\"day\" x=\"0\" y=\"0\" w=\"640\" "
            "h=\"480\"/></conditions>\n"
            "</screen>\n",
        true);
    QVERIFY(f.cwd.write("page.html",
                        "<html><body><p>A page that takes no keys.</p>"
                        "<input id='field'></body></html>"));
    GetSetting("url", QUrl::fromLocalFile(f.cwd.filePath("page.html")).toString());
    auto* browser = dynamic_cast<QtWebBrowser*>(f->Browser);
    QVERIFY(browser);
    QSignalSpy loaded(browser->view(), &QWebEngineView::loadFinished);
    QVERIFY(start(f));
    QVERIFY(loaded.count() > 0 || loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());

    QWidget* target = nullptr;
    if (focus == QLatin1String("web page")) {
        // A click into the page, as an operator's first touch of the screen.
        const QPoint inPage = browser->view()->mapTo(f.window.get(), QPoint(150, 200));
        QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, inPage);
        QTRY_VERIFY(browser->view()->isAncestorOf(QApplication::focusWidget()));
    } else {
        if (focus == QLatin1String("text box"))
            target = f->Textbox;
        else if (focus == QLatin1String("playlist"))
            target = f->Playlist;
        else if (focus == QLatin1String("toolbar"))
            target = toolButton(FindButton("font+"));
        else
            target = f.window.get();
        QVERIFY(target);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
    }

    // The window sees every key that nothing below it took, by whichever way it
    // comes; once it has seen the press, all its handling is done.
    KeyArrivals arrivals(f.window.get());
    const double size = textSize(f);
    press(f, Qt::Key_F10);
    QTRY_COMPARE(arrivals.count(Qt::Key_F10), 1);
    QVERIFY(gLoop);
    QVERIFY(ButtonPressed(FindButton("loop")));
    press(f, Qt::Key_F9);
    QTRY_COMPARE(arrivals.count(Qt::Key_F9), 1);
    QCOMPARE(textSize(f), size + 5);
    press(f, Qt::Key_F10);
    QTRY_COMPARE(arrivals.count(Qt::Key_F10), 2);
    QVERIFY(!gLoop);
    QVERIFY(!ButtonPressed(FindButton("loop")));
}

void TestInput::keyStillReachesFocusedControl() {
    ScreenFixture f(screen("<toolbar x=\"0\" y=\"0\" w=\"200\">\n" +
                           button("button", "font+", "DEL") + button("button", "alignr", "+") +
                           "</toolbar>\n"));
    QVERIFY(start(f));
    const double size = textSize(f);
    f->Textbox->setPlainText("abc");
    QTextCursor cursor = f->Textbox->textCursor();
    cursor.setPosition(0);
    f->Textbox->setTextCursor(cursor);

    press(f, Qt::Key_Delete);
    QCOMPARE(textSize(f), size + 5);
    QCOMPARE(f->Textbox->toPlainText(), QStringLiteral("bc"));

    press(f, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(f->TextboxAlignment(), 1);
    QCOMPARE(f->Textbox->toPlainText(), QStringLiteral("+bc"));

    // Another control with the focus gets its key the same way.
    f->Controller->Append({"one", "two", "three"});
    f->Playlist->setCurrentRow(0);
    f->Playlist->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f->Playlist);
    press(f, Qt::Key_Delete);
    QCOMPARE(textSize(f), size + 10);
    QCOMPARE(f->Playlist->count(), 3);
    press(f, Qt::Key_Down);
    QCOMPARE(f->Playlist->currentRow(), 1);
    QCOMPARE(textSize(f), size + 10);
}

void TestInput::clicks() {
    // A push button runs its action on each click; the same action on another
    // toolbar's button runs the same way.
    ScreenFixture f(screen("<toolbar x=\"0\" y=\"0\" w=\"200\">\n" + button("button", "font+") +
                           button("separator", "") + button("link", "condition:night") +
                           "</toolbar>\n" + "<toolbar x=\"0\" y=\"30\" w=\"200\">\n" +
                           button("button", "Font+") + "</toolbar>\n"));
    QVERIFY(start(f));
    const double size = textSize(f);

    QToolButton* first = toolButton(FindButton("font+"));
    QVERIFY(first);
    QCOMPARE(first->toolTip(), QStringLiteral("font+ hint"));
    QVERIFY(!first->icon().isNull());
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(textSize(f), size + 5);
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(textSize(f), size + 10);
    QVERIFY(!ButtonPressed(FindButton("font+")));

    QAction* second = gToolbars.at(1)->actions().at(0);
    QCOMPARE(ButtonAction(second), QStringLiteral("font+"));
    QTest::mouseClick(toolButton(second), Qt::LeftButton);
    QCOMPARE(textSize(f), size + 15);

    QTest::mouseClick(toolButton(FindButton("condition:night")), Qt::LeftButton);
    QCOMPARE(f->geometry(), QRect(20, 10, 400, 300));
    QVERIFY(gSticky);
}

void TestInput::clickOnGroupButtons() {
    ScreenFixture f(screen("<toolbar x=\"0\" y=\"0\" w=\"200\">\n" +
                           button("groupbutton", "alignl") + button("groupbutton", "alignc") +
                           button("groupbutton", "alignr") + "</toolbar>\n"));
    QVERIFY(start(f));
    auto b = [](const char* action) { return FindButton(QString::fromLatin1(action)); };

    QTest::mouseClick(toolButton(b("alignc")), Qt::LeftButton);
    QCOMPARE(f->TextboxAlignment(), 2);
    QVERIFY(ButtonPressed(b("alignc")));
    QVERIFY(toolButton(b("alignc"))->isChecked());

    QTest::mouseClick(toolButton(b("alignr")), Qt::LeftButton);
    QCOMPARE(f->TextboxAlignment(), 1);
    QVERIFY(ButtonPressed(b("alignr")));
    QVERIFY(!ButtonPressed(b("alignc")));
    QVERIFY(!toolButton(b("alignc"))->isChecked());

    // A click on the pressed one keeps it down and runs its action again.
    f->SetTextboxAlignment(0);
    QTest::mouseClick(toolButton(b("alignr")), Qt::LeftButton);
    QCOMPARE(f->TextboxAlignment(), 1);
    QVERIFY(ButtonPressed(b("alignr")));

    // A key pressing a button by its action moves the group the same way.
    ExecuteAction("alignl");
    QVERIFY(toolButton(b("alignl"))->isChecked());
    QVERIFY(!toolButton(b("alignr"))->isChecked());
}

void TestInput::clickOnToggleButton() {
    ScreenFixture f(screen("<toolbar x=\"0\" y=\"0\" w=\"200\">\n" +
                           button("togglebutton", "sticky", "F8") + "</toolbar>\n"));
    QVERIFY(start(f));
    QToolButton* sticky = toolButton(FindButton("sticky"));
    QVERIFY(sticky);
    QVERIFY(!sticky->isChecked());

    QTest::mouseClick(sticky, Qt::LeftButton);
    QVERIFY(gSticky);
    QVERIFY(sticky->isChecked());
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The hotkey of the same entry toggles it back, and the button follows.
    QTRY_VERIFY(f->isVisible());
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    press(f, Qt::Key_F8);
    QVERIFY(!gSticky);
    QVERIFY(!sticky->isChecked());

    QTest::mouseClick(sticky, Qt::LeftButton);
    QVERIFY(gSticky);
    QTest::mouseClick(sticky, Qt::LeftButton);
    QVERIFY(!gSticky);
    QVERIFY(!sticky->isChecked());
}

OVERLAY_TEST_MAIN(TestInput)
#include "tst_input.moc"
