// The main window's own procedures: loading, timers, marking, text box keys.

#include "Control.h"
#include "PlaylistController.h"
#include "ScreenFixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {
// One text box with known fore and back colours, inside a 200 by 100 condition named a.
const QByteArray kTextScreen =
    "<gui><window defaultcondition='a'>"
    "<elem type='textbox' x='0' y='0' w='100' h='50' color='#102030' bgcolor='#F0E0D0'/>"
    "</window><conditions><entry name='a' x='0' y='0' w='200' h='100'/></conditions></gui>";
}

class TestFMain : public QObject {
    Q_OBJECT
private slots:
    void designTime();
    void addresses_data();
    void addresses();
    void formLoadOrder();
    void refreshPeriod_data();
    void refreshPeriod();
    void refreshTick();
    void clockShowsTime();
    void marking_data();
    void marking();
    void markWhileFlashing();
    void ctrlA_data();
    void ctrlA();
};

void TestFMain::designTime() {
    // Not loaded: these are the window's values as constructed, before any definition is applied.
    ScreenFixture f(kTextScreen);
    QCOMPARE(f->windowTitle(), QString("ZUN"));
    QVERIFY(f->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(f->size(), QSize(241, 233));  // 3615 x 3495 twips
    QCOMPARE(f->lblTime->text(), QString("xx:xx:xx"));
    QCOMPARE(f->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(f->TimeDisplay->isActive());
    QCOMPARE(f->TimeDisplay->interval(), 1000);
    QVERIFY(!f->RefreshTimer->isActive());
    QVERIFY(!f->MarkingTimer->isActive());
    QCOMPARE(f->MarkingTimer->interval(), 100);
    QCOMPARE(f->MarkingTag, QString("0"));
    // Toolbars 0 to 9 exist; index 10 gives none.
    for (int i = 0; i < 10; ++i)
        QVERIFY(f->ToolbarAt(i));
    QVERIFY(!f->ToolbarAt(10));
}

void TestFMain::addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");  // "FILE:" + a path in the current directory
    QTest::newRow("absolute http") << "http://127.0.0.1:8080/x"
                                   << "http://127.0.0.1:8080/x";
    QTest::newRow("local file") << "page/index.html"
                                << "FILE:page/index.html";
    QTest::newRow("local file with blanks around") << " page/index.html "
                                                   << "FILE:page/index.html";
    QTest::newRow("host name without scheme") << "example.org"
                                              << "http://example.org";
    QTest::newRow("empty") << ""
                           << "about:blank";
}

void TestFMain::addresses() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    TempCwd cwd;
    QVERIFY(cwd.write("page/index.html", "<html/>"));
    const QUrl url = AddressToUrl(address);
    // mid(5) drops the "FILE:" prefix.
    if (expected.startsWith("FILE:"))
        QCOMPARE(url, QUrl::fromLocalFile(QDir(cwd.path()).absoluteFilePath(expected.mid(5))));
    else
        QCOMPARE(url.toString(), expected);
}

void TestFMain::formLoadOrder() {
    // Without a definition that places them, every fixed control ends out of
    // sight, and the page was asked for before the screen was built.
    ScreenFixture f("<gui/>");
    // The url setting is given before loading, and the load reads it into gUrl.
    GetSetting("url", QString("page.html"));
    QVERIFY(f.load());
    QCOMPARE(gUrl, QString("page.html"));
    // The browser records its calls in order: navigate first, then refresh.
    QCOMPARE(f.browser->calls, QStringList({"navigate:page.html", "refresh"}));
    // Out of sight is 9999 beyond the form's width, used for both Left and Top.
    const double off = f->FormWidth() + 9999;
    for (auto which : {ScreenHost::LblTime, ScreenHost::Browser, ScreenHost::Textbox,
                       ScreenHost::Playlist, ScreenHost::Wmp, ScreenHost::Container}) {
        QCOMPARE(f->FixedControl(which)->Left(), off);
        QCOMPARE(f->FixedControl(which)->Top(), off);
    }
    QCOMPARE(f->Controller->Position(), 0);
    QVERIFY(f->isVisible());
}

void TestFMain::refreshPeriod_data() {
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("interval");
    // The setting is in seconds and the interval in milliseconds. 0.0125 s gives 12.5 ms, expected
    // as 12; a leading number followed by a word is taken ("2 s" gives 2000); zero, negative or no
    // number leaves the timer off.
    QTest::newRow("default number 5") << QVariant(5) << true << 5000;
    QTest::newRow("text 30") << QVariant(QString("30")) << true << 30000;
    QTest::newRow("text 0") << QVariant(QString("0")) << false << 0;
    QTest::newRow("fraction rounds to ms") << QVariant(QString("0.0125")) << true << 12;
    QTest::newRow("negative") << QVariant(QString("-3")) << false << 0;
    QTest::newRow("word") << QVariant(QString("soon")) << false << 0;
    QTest::newRow("number then word") << QVariant(QString("2 s")) << true << 2000;
}

void TestFMain::refreshPeriod() {
    QFETCH(QVariant, setting);
    QFETCH(bool, active);
    QFETCH(int, interval);
    ScreenFixture f("<gui/>");
    GetSetting("refreshtime", setting);
    QVERIFY(f.load());
    QCOMPARE(f->RefreshTimer->isActive(), active);
    if (active)
        QCOMPARE(f->RefreshTimer->interval(), interval);
}

void TestFMain::refreshTick() {
    ScreenFixture f("<gui/>");
    GetSetting("url", QString("first"));
    QVERIFY(f.load());
    f.browser->calls.clear();
    gUrl = "second";
    // Without gRefreshPending, a tick only refreshes, even though gUrl has changed.
    f->RefreshTimer_Timer();
    QCOMPARE(f.browser->calls, QStringList({"refresh"}));
    gRefreshPending = true;
    // With gRefreshPending set, a tick refreshes, then navigates to the current gUrl and clears
    // the flag.
    f->RefreshTimer_Timer();
    QVERIFY(!gRefreshPending);
    QCOMPARE(f.browser->calls, QStringList({"refresh", "navigate:second"}));
}

void TestFMain::clockShowsTime() {
    ScreenFixture f(kTextScreen);
    QSignalSpy tick(f->TimeDisplay, &QTimer::timeout);
    // Waits up to 3 seconds for a tick of the 1000 ms timer; the label then shows H:MM:SS or
    // HH:MM:SS, optionally with AM or PM.
    QVERIFY(tick.wait(3000));
    const QString text = f->lblTime->text();
    QVERIFY2(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d( [AP]M)?$").match(text).hasMatch(),
             qPrintable(text));
}

void TestFMain::marking_data() {
    QTest::addColumn<QString>("flashes");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("inverted");
    // Each tick inverts both colours, so an even count restores them and an odd one leaves them
    // inverted. A fraction such as 2.5 still ends after 3 ticks.
    QTest::newRow("4 flashes restore the colours") << "4" << 4 << false;
    QTest::newRow("3 flashes leave them inverted") << "3" << 3 << true;
    QTest::newRow("2.5 flashes end after 3") << "2.5" << 3 << true;
}

void TestFMain::marking() {
    QFETCH(QString, flashes);
    QFETCH(int, ticks);
    QFETCH(bool, inverted);
    ScreenFixture f(kTextScreen);
    GetSetting("flashes", flashes);
    // Called after the flashes setting is given and before the load.
    DeriveOptions();
    QVERIFY(f.load());
    const ColorValue fore = f->TextboxForeColor();
    const ColorValue back = f->TextboxBackColor();
    QCOMPARE(fore, ParseColor("#102030"));
    QSignalSpy spy(f->MarkingTimer, &QTimer::timeout);
    ExecuteAction("mark");
    QVERIFY(f->MarkingTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!f->MarkingTimer->isActive(), 5000);
    QCOMPARE(spy.count(), ticks);
    QCOMPARE(f->MarkingTag, QString("0"));
    // XOR with 0xFFFFFF inverts each RGB byte; for example, #102030 becomes #EFDFCF.
    QCOMPARE(f->TextboxForeColor(), inverted ? fore ^ 0xFFFFFFu : fore);
    QCOMPARE(f->TextboxBackColor(), inverted ? back ^ 0xFFFFFFu : back);
}

void TestFMain::markWhileFlashing() {
    ScreenFixture f(kTextScreen);
    QVERIFY(f.load());
    QSignalSpy spy(f->MarkingTimer, &QTimer::timeout);
    ExecuteAction("mark");
    QVERIFY(spy.wait(2000));
    QCOMPARE(f->MarkingTag, QString("1"));
    // With the default flashes, the run still ends after 4 ticks with the colours restored.
    ExecuteAction("mark");  // only beeps; the count goes on
    QCOMPARE(f->MarkingTag, QString("1"));
    QTRY_VERIFY_WITH_TIMEOUT(!f->MarkingTimer->isActive(), 5000);
    QCOMPARE(spy.count(), 4);
    QCOMPARE(f->TextboxForeColor(), ParseColor("#102030"));
}

void TestFMain::ctrlA_data() {
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("selectsAll");
    // shift is a bit mask, read from the row names: 1 is Shift, 2 is Ctrl, 4 is Alt. Only Ctrl
    // alone (2) selects all; 3, 6 and 0 do not.
    QTest::newRow("Ctrl+A") << 2 << true;
    QTest::newRow("Ctrl+Shift+A") << 3 << false;
    QTest::newRow("Ctrl+Alt+A") << 6 << false;
    QTest::newRow("A") << 0 << false;
}

void TestFMain::ctrlA() {
    QFETCH(int, shift);
    QFETCH(bool, selectsAll);
    ScreenFixture f(kTextScreen);
    QVERIFY(f.load());
    f->Textbox->setPlainText("first line\nsecond");
    // The cursor starts at the end with no selection, so any selection comes from the key.
    f->Textbox->moveCursor(QTextCursor::End);
    // 65 is the key code of the letter A.
    f->Textbox_KeyDown(65, shift);
    const QTextCursor c = f->Textbox->textCursor();
    QCOMPARE(c.hasSelection(), selectsAll);
    if (selectsAll) {
        QCOMPARE(c.selectionStart(), 0);
        // Selected text has the same length as the plain text, so the selection covers the whole
        // text, across the line break.
        QCOMPARE(c.selectedText().size(), f->Textbox->toPlainText().size());
    }
}

OVERLAY_TEST_MAIN(TestFMain)
#include "tst_fmain.moc"
