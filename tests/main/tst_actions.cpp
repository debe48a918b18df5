// The action interpreter: each word of the vocabulary against its effect on
// the window, the text box, the sticky mode, the conditions and the buttons.
// (The playlist's actions are tested with the playlist.)

#include "Errors.h"
#include "MBase.h"
#include "Registries.h"
#include "ScreenFixture.h"
#include "Toolbars.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <functional>

namespace {

// Five condition entries test lookup by name: "night" appears twice, and "Mixed" and "mixed"
// differ only in case. The toolbar has one button for each condition action as written, plus a
// sticky toggle, an alignment group and "font+". The textbox colours are the ones
// markWhileFlashing inverts and restores.
const QByteArray kScreen = R"(<screen>
<window defaultcondition="day">
<toolbar x="0" y="0" w="400">
<togglebutton action="sticky" image="p.png"/>
<separator/>
<groupbutton action="alignl" image="p.png"/>
<groupbutton action="alignc" image="p.png"/>
<groupbutton action="alignr" image="p.png"/>
<separator/>
<groupbutton action="condition:day" image="p.png"/>
<groupbutton action="condition:night" image="p.png"/>
<groupbutton action="condition:Mixed" image="p.png"/>
<button action="font+" image="p.png"/>
</toolbar>
<elem type="textbox" x="0" y="30" w="300" h="100" color="#101010" bgcolor="#F0F0E6"/>
</window>
<conditions>
<entry name="day" x="0" y="0" w="800" h="600"/>
<entry name="night" x="40" y="30" w="320" h="200" sticky="1"/>
<entry name="Mixed" x="100" y="100" w="300" h="300"/>
<entry name="mixed" x="200" y="200" w="300" h="300"/>
<entry name="night" x="1" y="1" w="10" h="10"/>
</conditions>
</screen>
)";

// A window loaded from kScreen.
struct Loaded {
    // The picture is created before load() because every button names p.png. A failed load leaves
    // no window for the test to work on, so it stops the run instead of failing one check.
    Loaded() : f(kScreen) {
        f.cwd.picture("images/p.png", QSize(16, 16), Qt::red);
        QString error;
        if (!f.load(&error))
            qFatal("loading failed: %s", qPrintable(error));
    }
    ScreenFixture f;
};

// A missing button and a released one both give false, so callers cannot tell them apart through
// this helper.
bool pressed(const char* action) {
    QAction* button = FindButton(QString::fromLatin1(action));
    return button && ButtonPressed(button);
}

// The form's measures are 15 units to a pixel and are truncated to whole pixels. For example, a
// FormWidth of 12000 gives 800.
QRect formRect(const ScreenFixture& f) {
    return QRect(int(f->FormLeft() / 15), int(f->FormTop() / 15), int(f->FormWidth() / 15),
                 int(f->FormHeight() / 15));
}

// Everything an action of this file can change.
struct Snapshot {
    bool sticky;
    QRect form;
    double fontSize;
    int alignment;
    QStringList browserCalls;
    QString url;
    bool refreshPending;
    bool minimized;
    bool marking;
    QList<bool> buttons;
    QString text;

    // Reads the globals gSticky, gUrl, gRefreshPending and gButtons as well as the window's own
    // state, so one snapshot covers both kinds of change.
    explicit Snapshot(const ScreenFixture& f)
        : sticky(gSticky),
          form(formRect(f)),
          fontSize(f->Textbox->font().pointSizeF()),
          alignment(f->TextboxAlignment()),
          browserCalls(f.browser->calls),
          url(gUrl),
          refreshPending(gRefreshPending),
          minimized(f->isMinimized()),
          marking(f->MarkingTimer->isActive()),
          text(f->Textbox->toPlainText()) {
        // Buttons are recorded in gButtons order, so two snapshots compare button by button.
        for (const auto& entry : gButtons)
            buttons << ButtonPressed(entry->Button);
    }
    // The defaulted equality compares every field, so any single change an action makes shows up
    // as inequality in ignored().
    bool operator==(const Snapshot&) const = default;
};

// Answers the next "url" prompt from the event loop: checks nothing itself,
// records what the prompt showed, types the text (when given) and presses OK
// or Cancel.
class UrlAnswer {
public:
    // The zero-delay timer only fires once an event loop runs. That happens inside the modal
    // prompt's own loop, so the object must exist before the action that opens the prompt is
    // executed.
    UrlAnswer(std::optional<QString> typed, bool ok) : m_typed(std::move(typed)), m_ok(ok) {
        QTimer::singleShot(0, &m_context, [this] { poll(); });
    }

    bool seen = false;
    bool modal = false;
    QString title, label, preset;

private:
    // Polls every 10 ms until the active modal widget is an input dialog. A different kind of
    // modal widget is waited past, not answered.
    void poll() {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, &m_context, [this] { poll(); });
            return;
        }
        seen = true;
        modal = dialog->isModal();
        title = dialog->windowTitle();
        label = dialog->labelText();
        preset = dialog->textValue();
        auto* edit = dialog->findChild<QLineEdit*>();
        // With an empty string the field is cleared and nothing is typed, which yields an empty
        // answer. With no value the preset is left as it is.
        if (m_typed && edit) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, *m_typed);
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* button =
            buttons ? buttons->button(m_ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                    : nullptr;
        // Without an OK or Cancel button to click, the dialog is rejected, so the modal loop still
        // ends.
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            dialog->reject();
    }

    std::optional<QString> m_typed;
    bool m_ok;
    QObject m_context;  // ends the polling with this object
};

// Closes any modal dialog that shows up while it lives, so that a prompt
// where none is expected fails the test instead of waiting for an answer.
class NoDialog {
public:
    // Every 20 ms any modal widget is closed and recorded. The timer keeps firing inside a
    // dialog's own event loop, so an unexpected prompt does not block the test.
    NoDialog() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = true;
                modal->close();
            }
        });
        m_timer.start(20);
    }
    bool seen = false;

private:
    QTimer m_timer;
};

}  // namespace

// Each _data slot fills the rows that the slot of the same name without the suffix runs once per
// row.
class TestActions : public QObject {
    Q_OBJECT
private slots:
    void conditions_data();
    void conditions();
    void stickyToggles();
    void stickyWithoutButton();
    void alignment_data();
    void alignment();
    void fontSize_data();
    void fontSize();
    void markWhileFlashing();
    void table_data();
    void table();
    void ignored_data();
    void ignored();
    void refresh();
    void url_data();
    void url();
    void irc();
    void minimize_data();
    void minimize();
};

// The form column is the expected pixel rectangle and the button column is the condition button
// expected to be pressed. Names that do not match exactly, including ones with a stray blank,
// leave the "day" layout in place.
void TestActions::conditions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QRect>("form");  // pixels
    QTest::addColumn<QString>("button");

    const QRect day(0, 0, 800, 600);
    const QRect night(40, 30, 320, 200);
    QTest::newRow("night") << "condition:night" << night << "condition:night";
    QTest::newRow("upper case is lowered") << "CONDITION:Night" << night << "condition:night";
    // "condition:Mixed" is lowered to "condition:mixed", so it reaches the entry at 200,200 rather
    // than the one written "Mixed" at 100,100.
    QTest::newRow("only the lower-case name is reached")
        << "condition:Mixed" << QRect(200, 200, 300, 300) << "condition:mixed";
    QTest::newRow("no such condition") << "condition:evening" << day << "condition:day";
    QTest::newRow("empty name") << "condition:" << day << "condition:day";
    QTest::newRow("leading blank") << " condition:night" << day << "condition:day";
    QTest::newRow("trailing blank") << "condition:night " << day << "condition:day";
    QTest::newRow("no colon") << "condition night" << day << "condition:day";
}

// Every row gets a freshly loaded window, so each starts from the "day" layout with its button
// pressed.
void TestActions::conditions() {
    QFETCH(QString, action);
    QFETCH(QRect, form);
    QFETCH(QString, button);

    Loaded l;
    ScreenFixture& f = l.f;
    QCOMPARE(formRect(f), QRect(0, 0, 800, 600));
    QVERIFY(pressed("condition:day"));

    ExecuteAction(action);
    QCOMPARE(formRect(f), form);
    // The window's geometry must follow the form values, not only the stored numbers.
    QCOMPARE(f->geometry(), form);
    // The pressed button is the applied condition's. Button actions are lower
    // case: the entry written "condition:Mixed" carries "condition:mixed".
    for (const char* b : {"condition:day", "condition:night", "condition:mixed"})
        QCOMPARE(pressed(b), button == QLatin1String(b));
    // No button keeps the mixed-case action string.
    QVERIFY(!FindButton("condition:Mixed"));
    // The first "night" is the one applied, with its sticky mode.
    QCOMPARE(gSticky, form == QRect(40, 30, 320, 200));
}

// Setting window flags in Qt hides a widget, so after each toggle the test checks that the window
// is visible again and that its geometry has not moved.
void TestActions::stickyToggles() {
    Loaded l;
    ScreenFixture& f = l.f;
    QVERIFY(!gSticky);
    QVERIFY(!pressed("sticky"));

    ExecuteAction("sticky");
    QVERIFY(gSticky);
    QVERIFY(pressed("sticky"));
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f->isVisible());
    QCOMPARE(f->geometry(), QRect(0, 0, 800, 600));

    ExecuteAction("STICKY");
    QVERIFY(!gSticky);
    QVERIFY(!pressed("sticky"));
    QVERIFY(!f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f->isVisible());
    QCOMPARE(f->geometry(), QRect(0, 0, 800, 600));

    // A sticky condition, then "sticky": off again, button released.
    ExecuteAction("condition:night");
    QVERIFY(gSticky);
    QVERIFY(pressed("sticky"));
    ExecuteAction("sticky");
    QVERIFY(!gSticky);
    QVERIFY(!pressed("sticky"));
}

// A window with no toolbar has no sticky button, yet the action still toggles the mode and the
// stay-on-top flag.
void TestActions::stickyWithoutButton() {
    ScreenFixture f("<screen><window/></screen>");
    QString error;
    QVERIFY2(f.load(&error), qPrintable(error));
    ExecuteAction("sticky");
    QVERIFY(gSticky);
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ExecuteAction("sticky");
    QVERIFY(!gSticky);
}

// The code column holds the numbers TextboxAlignment reports: 0 for left, 1 for right and 2 for
// centre. The before column is always a different alignment, so both the change and the group's
// release of the earlier button show.
void TestActions::alignment_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("qtAlignment");

    QTest::newRow("alignl") << "alignr"
                            << "alignl" << 0 << int(Qt::AlignLeft);
    QTest::newRow("alignc") << "alignl"
                            << "alignc" << 2 << int(Qt::AlignHCenter);
    QTest::newRow("alignr") << "alignc"
                            << "alignr" << 1 << int(Qt::AlignRight);
    QTest::newRow("AlignR") << "alignl"
                            << "AlignR" << 1 << int(Qt::AlignRight);
}

// Two lines of text give two blocks, and each must carry the new alignment.
void TestActions::alignment() {
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(int, code);
    QFETCH(int, qtAlignment);

    Loaded l;
    ScreenFixture& f = l.f;
    f->Textbox->setPlainText("first line\nsecond line");
    ExecuteAction(before);
    QVERIFY(pressed(qPrintable(before)));

    ExecuteAction(action);
    QCOMPARE(f->TextboxAlignment(), code);
    // Only the horizontal bits are compared, so vertical alignment flags do not matter.
    for (QTextBlock block = f->Textbox->document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask), qtAlignment);
    // Its own button is pressed; the group released the one before.
    const QString own = action.toLower();
    for (const char* b : {"alignl", "alignc", "alignr"})
        QCOMPARE(pressed(b), own == QLatin1String(b));
}

void TestActions::fontSize_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<double>("size");

    QTest::newRow("font+") << 18.0 << QStringList{"font+"} << 23.0;
    QTest::newRow("FONT+ twice") << 18.0 << QStringList{"FONT+", "font+"} << 28.0;
    QTest::newRow("font-") << 18.0 << QStringList{"font-"} << 13.0;
    QTest::newRow("down to 3") << 18.0 << QStringList{"font-", "font-", "font-"} << 3.0;
    QTest::newRow("floor of 1 point")
        << 18.0 << QStringList{"font-", "font-", "font-", "font-"} << 1.0;
    QTest::newRow("up again from the floor")
        << 18.0 << QStringList{"font-", "font-", "font-", "font-", "font+"} << 6.0;
    QTest::newRow("at 1 point") << 1.0 << QStringList{"font-"} << 1.0;
    QTest::newRow("fraction kept") << 9.75 << QStringList{"font-"} << 4.75;
    QTest::newRow("fraction to the floor") << 5.5 << QStringList{"font-"} << 1.0;
}

// The family and boldness are compared as well, so the actions may change only the point size.
void TestActions::fontSize() {
    QFETCH(double, start);
    QFETCH(QStringList, actions);
    QFETCH(double, size);

    Loaded l;
    ScreenFixture& f = l.f;
    QFont font = f->Textbox->font();
    font.setPointSizeF(start);
    f->Textbox->setFont(font);
    const QString family = font.family();
    const bool bold = font.bold();

    for (const QString& action : actions)
        ExecuteAction(action);
    QCOMPARE(f->Textbox->font().pointSizeF(), size);
    QCOMPARE(f->Textbox->font().family(), family);
    QCOMPARE(f->Textbox->font().bold(), bold);
}

// With gFlashes at 4 the timer ticks every 100 ms. Tag "1" means the colours are inverted; xor
// with 0xFFFFFF flips all three colour bytes.
void TestActions::markWhileFlashing() {
    Loaded l;
    ScreenFixture& f = l.f;
    gFlashes = 4;
    const ColorValue fore = f->TextboxForeColor();
    const ColorValue back = f->TextboxBackColor();
    QSignalSpy ticks(f->MarkingTimer, &QTimer::timeout);

    ExecuteAction("mark");
    QVERIFY(f->MarkingTimer->isActive());
    QCOMPARE(f->MarkingTimer->interval(), 100);
    QTRY_COMPARE_WITH_TIMEOUT(f->MarkingTag, QStringLiteral("1"), 5000);
    QCOMPARE(f->TextboxForeColor(), fore ^ 0xFFFFFFu);
    QCOMPARE(f->TextboxBackColor(), back ^ 0xFFFFFFu);

    // Marking again restarts nothing: the count goes on.
    ExecuteAction("MARK");
    // A second "mark" while flashing neither resets the tag nor restarts the count.
    QCOMPARE(f->MarkingTag, QStringLiteral("1"));
    QVERIFY(f->MarkingTimer->isActive());

    QTRY_VERIFY_WITH_TIMEOUT(!f->MarkingTimer->isActive(), 5000);
    // After exactly four ticks the timer stops with tag "0" and the original colours.
    QCOMPARE(ticks.count(), 4);
    QCOMPARE(f->MarkingTag, QStringLiteral("0"));
    QCOMPARE(f->TextboxForeColor(), fore);
    QCOMPARE(f->TextboxBackColor(), back);
}

// The row an action string finds in the table: whole words, and the one
// word with an argument by its prefix.
void TestActions::table_data() {
    // An empty row value means FindAction finds nothing. FindAction does no lowering of its own,
    // so "Sticky" finds nothing, and "play" takes no argument, so "play:1" finds nothing either.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("row");  // empty: none
    QTest::newRow("word") << "sticky"
                          << "sticky";
    QTest::newRow("del is not delall") << "del"
                                       << "del";
    QTest::newRow("delall") << "delall"
                            << "delall";
    QTest::newRow("with argument") << "condition:night"
                                   << "condition:";
    QTest::newRow("empty argument") << "condition:"
                                    << "condition:";
    QTest::newRow("upper case (the interpreter lowers it first)") << "Sticky"
                                                                  << "";
    QTest::newRow("longer word") << "stickyx"
                                 << "";
    QTest::newRow("argument where none is taken") << "play:1"
                                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

// The prefix row "condition:" is never listed among ActionWords. removeDuplicates returns the
// number it removed, so a result of 0 means no word is listed twice.
void TestActions::table() {
    QFETCH(QString, action);
    QFETCH(QString, row);
    const ActionRow* found = FindAction(action);
    QCOMPARE(found ? QString(found->word) : QString(), row);
    QVERIFY(!ActionWords().contains(QStringLiteral("condition:")));
    QCOMPARE(ActionWords().removeDuplicates(), 0);
}

// Each string is a near miss of a real action: blanks added, spacing inside the word, spellings
// that differ, or a condition with no usable name. The quotes give "" and " " readable, distinct
// row names.
void TestActions::ignored_data() {
    QTest::addColumn<QString>("action");
    for (const char* text :
         {"",         " ",         "sticky ",    " sticky",         "font +", "font+ ",
          "\tfont-",  "align",     "alignleft",  "nonsense",        "url ",   " url",
          "minimise", " minimize", "exit ",      " exit",           "irc ",   "mark ",
          "refresh ", "condition", "condition:", "condition: night"})
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(text))) << QString::fromLatin1(text);
}

// A non-default address, text and centred alignment are set first, so any reset or reload caused
// by the action would change the snapshot.
void TestActions::ignored() {
    QFETCH(QString, action);

    Loaded l;
    ScreenFixture& f = l.f;
    gUrl = QStringLiteral("http://127.0.0.1:9/");
    f->Textbox->setPlainText("text");
    ExecuteAction("alignc");
    QSignalSpy irc(f.window.get(), &FMain::ircRequested);
    const Snapshot before(f);

    // A near miss of "url" that opened the prompt would set seen instead of blocking on an answer.
    NoDialog noDialog;
    ExecuteAction(action);
    QVERIFY(!noDialog.seen);
    const Snapshot after(f);
    QVERIFY(after == before);
    QCOMPARE(irc.count(), 0);
}

// "refresh" navigates to the current address even when it is empty, which records "navigate:" with
// nothing after it.
void TestActions::refresh() {
    Loaded l;
    ScreenFixture& f = l.f;
    gUrl = QStringLiteral("http://127.0.0.1:9/page");
    f.browser->calls.clear();
    ExecuteAction("refresh");
    QCOMPARE(f.browser->calls, QStringList{"navigate:http://127.0.0.1:9/page"});
    // An empty address is navigated to as well.
    gUrl.clear();
    ExecuteAction("Refresh");
    QCOMPARE(f.browser->calls, (QStringList{"navigate:http://127.0.0.1:9/page", "navigate:"}));
}

// With no typed text the preset old address is accepted. An empty answer confirmed with OK empties
// the address and navigates nowhere, and Cancel keeps the old address.
void TestActions::url_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("calls");

    const QString old = QStringLiteral("http://127.0.0.1:9/old");
    const QString fresh = QStringLiteral("http://127.0.0.1:9/new");
    QTest::newRow("OK with a new address") << "url" << std::optional<QString>(fresh) << true
                                           << fresh << QStringList{"navigate:" + fresh};
    QTest::newRow("OK with the preset")
        << "URL" << std::optional<QString>() << true << old << QStringList{"navigate:" + old};
    QTest::newRow("OK with nothing")
        << "url" << std::optional<QString>(QString()) << true << QString() << QStringList{};
    QTest::newRow("Cancel") << "url" << std::optional<QString>(fresh) << false << old
                            << QStringList{};
}

void TestActions::url() {
    QFETCH(QString, action);
    QFETCH(std::optional<QString>, typed);
    QFETCH(bool, ok);
    QFETCH(QString, url);
    QFETCH(QStringList, calls);

    Loaded l;
    ScreenFixture& f = l.f;
    gUrl = QStringLiteral("http://127.0.0.1:9/old");
    f.browser->calls.clear();
    {
        UrlAnswer answer(typed, ok);
        ExecuteAction(action);
        QVERIFY(answer.seen);
        QVERIFY(answer.modal);
        QCOMPARE(answer.title, QStringLiteral("URL of website to display"));
        QCOMPARE(answer.label, QStringLiteral("URL?"));
        QCOMPARE(answer.preset, QStringLiteral("http://127.0.0.1:9/old"));
    }
    QCOMPARE(gUrl, url);
    QCOMPARE(f.browser->calls, calls);
    QVERIFY(!gRefreshPending);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // The page's refresh goes on: with an address shown, a tick reloads it.
    f.browser->calls.clear();
    // Calling the refresh timer's slot directly stands in for one tick. Each row expects exactly
    // one "refresh" afterwards.
    f->RefreshTimer_Timer();
    QCOMPARE(f.browser->calls, QStringList{"refresh"});
}

// "condition:night" makes the window sticky first, so the test can see the IRC action undo it.
void TestActions::irc() {
    Loaded l;
    ScreenFixture& f = l.f;
    ExecuteAction("condition:night");
    QVERIFY(gSticky);
    QVERIFY(pressed("sticky"));

    // When the IRC window is asked for, the main window has left the top layer.
    bool stickyAtRequest = true;
    bool buttonAtRequest = true;
    bool onTopAtRequest = true;
    // This is connected before the spy, so it records the state at the moment the signal is
    // emitted, not afterwards.
    connect(f.window.get(), &FMain::ircRequested, f.window.get(), [&] {
        stickyAtRequest = gSticky;
        buttonAtRequest = pressed("sticky");
        onTopAtRequest = f->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    QSignalSpy requests(f.window.get(), &FMain::ircRequested);
    ExecuteAction("IRC");
    QCOMPARE(requests.count(), 1);
    QVERIFY(!stickyAtRequest);
    QVERIFY(!buttonAtRequest);
    QVERIFY(!onTopAtRequest);
    QVERIFY(!gSticky);
    // The layout stays night's.
    QCOMPARE(formRect(f), QRect(40, 30, 320, 200));
}

void TestActions::minimize_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("minimize") << "minimize";
    QTest::newRow("Minimize") << "Minimize";
}

// QTRY_VERIFY waits because the window system may apply minimizing after the action returns.
void TestActions::minimize() {
    QFETCH(QString, action);
    Loaded l;
    ScreenFixture& f = l.f;
    QVERIFY(f->isVisible());
    QVERIFY(!f->isMinimized());
    ExecuteAction(action);
    QTRY_VERIFY(f->isMinimized());
    QVERIFY(f->windowState().testFlag(Qt::WindowMinimized));
    // Nothing else changes.
    QVERIFY(!gSticky);
    QCOMPARE(formRect(f), QRect(0, 0, 800, 600));
}

OVERLAY_TEST_MAIN(TestActions)
#include "tst_actions.moc"
