// The IRC window: its controls, loading, keys and the states it shows.

#include "Control.h"
#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcTestSupport.h"
#include "ScreenFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>

// Qt Test suite that checks the IRC window's layout, how Form_Load fills it from settings, its
// keyboard handling and the control states it shows while connecting, connected, failing or
// refused. init rebuilds process state and a fresh FIrc before every test function and data row,
// and cleanup destroys it, so settings and windows do not carry over between rows. Network tests
// store a LoopbackServer's address and port as the ircserver and ircport settings before
// Form_Load, then follow progress through ircStatus with QTRY_ macros, because the socket only
// advances inside the event loop. The two expect helpers check the disconnected and busy control
// states that most tests end with.
class TestFIrc : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void window();
    void tabOrder();
    void loadsTheDefaults();
    void portField_data();
    void portField();
    void autoConnect_data();
    void autoConnect();
    void linkSettings_data();
    void linkSettings();
    void failureShownOnTheStatusLine();
    void escapeHides_data();
    void escapeHides();
    void closingHides();
    void enterWalksTheChain_data();
    void enterWalksTheChain();
    void enterOnConnectConnects();
    void accessKeys_data();
    void accessKeys();
    void connectAndDisconnectStates();
    void fieldsAreTheConnectionData();
    void refusalPointsAtTheField_data();
    void refusalPointsAtTheField();
    void showWithFocus();

private:
    void expectDisconnectedControls();
    void expectBusyControls();
    // The six editable fields in tab order, shared by the state checks and the password check in
    // linkSettings.
    QList<QLineEdit*> fields() const {
        return {irc->ircServer,  irc->ircPort,    irc->ircNickname,
                irc->ircPerform, irc->ircChannel, irc->ircKey};
    }
    // Looks a control up by objectName and returns null when no child has that name, which
    // controls() guards with QVERIFY2 before using it.
    QWidget* control(const QString& name) const { return irc->findChild<QWidget*>(name); }
    // Shows the window and waits until it has the keyboard.
    bool showActive() {
        irc->show();
        irc->activateWindow();
        // Returns false if the window is not active within the default timeout; callers wrap it in
        // QVERIFY because the key-click tests need keyboard focus.
        return QTest::qWaitForWindowActive(irc.get());
    }

    // Owned by the fixture and replaced for every test, so no window state survives from one row
    // to the next.
    std::unique_ptr<FIrc> irc;
};

// Process state is reset before the window is constructed, so the new FIrc is built against that
// reset state.
void TestFIrc::init() {
    ResetProcessState();
    irc = std::make_unique<FIrc>();
}

void TestFIrc::cleanup() {
    // Destroys the window after each test, including its socket, so no connection outlives its
    // test.
    irc.reset();
}

// Expected class, caption and twip geometry of every control; captions keep the & that marks an
// access key, and line edits expect empty text because nothing is loaded yet.
void TestFIrc::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");  // left, top, width, height
    QTest::newRow("Label1") << "Label1"
                            << "QLabel"
                            << "&Server:" << QRect(120, 120, 1455, 255);
    QTest::newRow("ircServer") << "ircServer"
                               << "QLineEdit"
                               << "" << QRect(1680, 120, 2535, 285);
    QTest::newRow("Label2") << "Label2"
                            << "QLabel"
                            << "&Port:" << QRect(120, 480, 1455, 255);
    QTest::newRow("ircPort") << "ircPort"
                             << "QLineEdit"
                             << "" << QRect(1680, 480, 2535, 285);
    QTest::newRow("Label5") << "Label5"
                            << "QLabel"
                            << "&Nickname:" << QRect(120, 840, 1455, 255);
    QTest::newRow("ircNickname") << "ircNickname"
                                 << "QLineEdit"
                                 << "" << QRect(1680, 840, 2535, 285);
    QTest::newRow("Label7") << "Label7"
                            << "QLabel"
                            << "&Perform:" << QRect(120, 1200, 1455, 255);
    QTest::newRow("ircPerform") << "ircPerform"
                                << "QLineEdit"
                                << "" << QRect(1680, 1200, 2535, 285);
    QTest::newRow("Label3") << "Label3"
                            << "QLabel"
                            << "&Channel:" << QRect(120, 1560, 1455, 255);
    QTest::newRow("ircChannel") << "ircChannel"
                                << "QLineEdit"
                                << "" << QRect(1680, 1560, 2535, 285);
    QTest::newRow("Label4") << "Label4"
                            << "QLabel"
                            << "Channel &key:" << QRect(120, 1920, 1455, 255);
    QTest::newRow("ircKey") << "ircKey"
                            << "QLineEdit"
                            << "" << QRect(1680, 1920, 2535, 285);
    QTest::newRow("ircConnect") << "ircConnect"
                                << "QPushButton"
                                << "C&onnect" << QRect(2880, 2400, 1335, 375);
    QTest::newRow("ircDisconnect") << "ircDisconnect"
                                   << "QPushButton"
                                   << "&Disconnect" << QRect(2880, 2880, 1335, 375);
    QTest::newRow("Label6") << "Label6"
                            << "QLabel"
                            << "Status:" << QRect(120, 3000, 735, 255);
    // ircStatus shows "-" until Form_Load sets a real status.
    QTest::newRow("ircStatus") << "ircStatus"
                               << "QLabel"
                               << "-" << QRect(960, 3000, 1815, 255);
}

void TestFIrc::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    QWidget* w = control(name);
    QVERIFY2(w, qPrintable(name));
    // The exact class name is compared, so a subclass of the expected widget would fail this row.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    // Each kind keeps its caption in a different class, so the widget is cast to the matching one;
    // the last branch assumes a QLineEdit, which the class check above has already confirmed.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), caption);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(qobject_cast<QLineEdit*>(w)->text(), caption);
    // 15 twips per pixel on the test screen.
    QCOMPARE(w->geometry(), QRect(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0),
                                  qRound(twips.width() / 15.0), qRound(twips.height() / 15.0)));
    // Every control must use the same font: Verdana at 9.0 points with no bold, italic or
    // underline.
    QCOMPARE(w->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(w->font().pointSizeF(), 9.0);
    QVERIFY(!w->font().bold());
    QVERIFY(!w->font().italic());
    QVERIFY(!w->font().underline());
}

void TestFIrc::window() {
    QCOMPARE(irc->windowTitle(), QStringLiteral("IRC connection"));
    // Both sizes divide evenly: 4320 / 15 = 288 and 3360 / 15 = 224 pixels.
    QCOMPARE(irc->size(), QSize(4320 / 15, 3360 / 15));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(irc->minimumSize(), irc->maximumSize());
    const Qt::WindowFlags flags = irc->windowFlags();
    // Masking with WindowType_Mask isolates the window type from the hint flags, so the type must
    // be exactly Qt::Tool.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Constructing the window does not show it.
    QVERIFY(!irc->isVisible());
    // Each label's access key leads to the field that follows it.
    QCOMPARE(irc->Label1->buddy(), irc->ircServer);
    QCOMPARE(irc->Label2->buddy(), irc->ircPort);
    QCOMPARE(irc->Label5->buddy(), irc->ircNickname);
    QCOMPARE(irc->Label7->buddy(), irc->ircPerform);
    QCOMPARE(irc->Label3->buddy(), irc->ircChannel);
    QCOMPARE(irc->Label4->buddy(), irc->ircKey);
    // "Status:" has no access key, so its label has no buddy.
    QCOMPARE(irc->Label6->buddy(), nullptr);
}

// Walks the focus chain once around from ircServer and keeps only widgets that accept Tab focus,
// so labels drop out of the list.
void TestFIrc::tabOrder() {
    QStringList order;
    QWidget* w = irc->ircServer;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != irc->ircServer);
    QCOMPARE(order, (QStringList{"ircServer", "ircPort", "ircNickname", "ircPerform", "ircChannel",
                                 "ircKey", "ircConnect", "ircDisconnect"}));
}

// The state after Form_Load or a disconnect: Connect is enabled and is the default button,
// Disconnect is off and every field can be edited.
void TestFIrc::expectDisconnectedControls() {
    QCOMPARE(irc->ircStatus->text(), QStringLiteral("Disconnected"));
    QVERIFY(irc->ircConnect->isEnabled());
    QVERIFY(irc->ircConnect->isDefault());
    QVERIFY(!irc->ircDisconnect->isEnabled());
    for (QLineEdit* f : fields())
        QVERIFY2(f->isEnabled(), qPrintable(f->objectName()));
}

// The opposite state, held while a connection is being made, is up or is retrying; the status text
// is not checked because it varies.
void TestFIrc::expectBusyControls() {
    QVERIFY(!irc->ircConnect->isEnabled());
    QVERIFY(!irc->ircConnect->isDefault());
    QVERIFY(irc->ircDisconnect->isEnabled());
    for (QLineEdit* f : fields())
        QVERIFY2(!f->isEnabled(), qPrintable(f->objectName()));
}

// The window is shown first to prove that Form_Load hides it again.
void TestFIrc::loadsTheDefaults() {
    irc->show();
    irc->Form_Load();
    QVERIFY(!irc->isVisible());
    // These expected values come from the settings present after init; portField shows that with
    // no settings at all, the fields come out empty.
    QCOMPARE(irc->ircServer->text(), QSysInfo::machineHostName());
    QCOMPARE(irc->ircPort->text(), QStringLiteral("6667"));
    QCOMPARE(irc->ircNickname->text(), QStringLiteral("DAZira"));
    QCOMPARE(irc->ircPerform->text(), QString());
    QCOMPARE(irc->ircChannel->text(), QStringLiteral("#zun"));
    QCOMPARE(irc->ircKey->text(), QString());
    expectDisconnectedControls();
    // Without an ircconnect setting, loading opens no socket.
    QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    // Link and command state start clear after loading.
    QVERIFY(!irc->Link().bJustConnected());
    QCOMPARE(irc->Commands().SavedText(), QString());
}

// How the ircport setting appears in the field: "7000abc" becomes "7000", "abc" and a missing
// setting become "0", "12.5" is kept, and " 66 67" loses its blanks to give "6667".
void TestFIrc::portField_data() {
    QTest::addColumn<QVariant>("setting");  // invalid: no such setting
    QTest::addColumn<QString>("shown");
    QTest::newRow("text of a number") << QVariant("6667") << "6667";
    QTest::newRow("number") << QVariant(7000) << "7000";
    QTest::newRow("trailing letters") << QVariant("7000abc") << "7000";
    QTest::newRow("word") << QVariant("abc") << "0";
    QTest::newRow("fraction") << QVariant("12.5") << "12.5";
    QTest::newRow("blanks inside") << QVariant(" 66 67") << "6667";
    QTest::newRow("missing") << QVariant() << "0";
}

void TestFIrc::portField() {
    QFETCH(QVariant, setting);
    QFETCH(QString, shown);
    // The two-argument GetSetting stores a value for the following Form_Load to read.
    if (setting.isValid()) {
        GetSetting(QStringLiteral("ircport"), setting);
    } else {
        // Clears every setting, not just ircport, which is why the missing row also checks the
        // other fields.
        ClearSettings();
    }
    irc->Form_Load();
    QCOMPARE(irc->ircPort->text(), shown);
    if (!setting.isValid()) {
        // Every missing setting shows as an empty field.
        QCOMPARE(irc->ircServer->text(), QString());
        QCOMPARE(irc->ircNickname->text(), QString());
        QCOMPARE(irc->ircChannel->text(), QString());
    }
}

// Only values equal to 1 start a connection: "1", 1, "1.0" and " 1 " do, while "2", "0", "yes" and
// "1x" do not. Unlike the port, trailing letters are not dropped here.
void TestFIrc::autoConnect_data() {
    QTest::addColumn<QVariant>("ircconnect");  // invalid: no such setting
    QTest::addColumn<bool>("connects");
    QTest::newRow("text 1") << QVariant("1") << true;
    QTest::newRow("number 1") << QVariant(1) << true;
    QTest::newRow("text 1.0") << QVariant("1.0") << true;
    QTest::newRow("text with blanks") << QVariant(" 1 ") << true;
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("2") << QVariant("2") << false;
    QTest::newRow("0") << QVariant("0") << false;
    QTest::newRow("yes") << QVariant("yes") << false;
    QTest::newRow("1 and letters") << QVariant("1x") << false;
}

void TestFIrc::autoConnect() {
    QFETCH(QVariant, ircconnect);
    QFETCH(bool, connects);
    // A local listener whose port is written to the settings, so the automatic connection has a
    // peer.
    LoopbackServer server;
    QVERIFY(server.listening());
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server.port()));
    if (ircconnect.isValid())
        GetSetting(QStringLiteral("ircconnect"), ircconnect);
    irc->Form_Load();
    // Auto-connect happens with the window still hidden.
    QVERIFY(!irc->isVisible());
    if (connects) {
        // The busy state is set at once, before the event loop has run.
        QCOMPARE(irc->ircStatus->text(), QStringLiteral("Connecting..."));
        expectBusyControls();
        QVERIFY(server.waitForClient());
        // Connected only after the socket completes in the event loop, hence QTRY.
        QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Connected"));
        QVERIFY(!irc->isVisible());
        // On connecting, the client sends nothing; registration waits for the server to speak
        // first.
        QCOMPARE(server.received, QByteArray());
    } else {
        expectDisconnectedControls();
        QCOMPARE(irc->ws->state(), QAbstractSocket::UnconnectedState);
    }
}

void TestFIrc::linkSettings_data() {
    // Settings beyond the fields: off or empty unless settings.xml says so.
    QTest::addColumn<bool>("given");
    QTest::newRow("absent") << false;
    QTest::newRow("given") << true;
}

// Each setting beyond the fields maps to one IrcLink member; mediaroot goes to Commands instead of
// the link.
void TestFIrc::linkSettings() {
    QFETCH(bool, given);
    if (given) {
        GetSetting(QStringLiteral("ircreconnect"), QStringLiteral("1"));
        GetSetting(QStringLiteral("ircssl"), QStringLiteral("1"));
        GetSetting(QStringLiteral("irccafile"), QStringLiteral("/etc/ca.pem"));
        GetSetting(QStringLiteral("ircfingerprint"), QStringLiteral("AB:CD"));
        GetSetting(QStringLiteral("ircpassword"), QStringLiteral("pw"));
        GetSetting(QStringLiteral("ircoperators"), QStringLiteral("op!*@*"));
        GetSetting(QStringLiteral("mediaroot"), QStringLiteral("/srv/media"));
    }
    irc->Form_Load();
    const IrcLink& link = irc->Link();
    // A setting of "1" turns Reconnect and Ssl on; when the setting is absent they stay off.
    QCOMPARE(link.Reconnect, given);
    QCOMPARE(link.Ssl, given);
    QCOMPARE(link.CaFile, given ? QStringLiteral("/etc/ca.pem") : QString());
    QCOMPARE(link.Fingerprint, given ? QStringLiteral("AB:CD") : QString());
    QCOMPARE(link.Password, given ? QStringLiteral("pw") : QString());
    QCOMPARE(link.Operators, given ? QStringLiteral("op!*@*") : QString());
    QCOMPARE(irc->Commands().MediaRootPath, given ? QStringLiteral("/srv/media") : QString());
    // The password has no field and shows nowhere in the window.
    for (QLineEdit* f : fields())
        QVERIFY(f->text() != QLatin1String("pw"));
}

// FreeLoopbackPort supplies a port nobody listens on, so the automatic connection fails; with
// ircreconnect set, the window shows a retry countdown instead of going back to Disconnected.
void TestFIrc::failureShownOnTheStatusLine() {
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(FreeLoopbackPort()));
    GetSetting(QStringLiteral("ircreconnect"), QStringLiteral("1"));
    GetSetting(QStringLiteral("ircconnect"), QStringLiteral("1"));
    // The spy is attached before Form_Load so a failure signalled during loading is not missed.
    QSignalSpy failed(&irc->Link(), &IrcLink::failed);
    irc->Form_Load();
    // Waits up to 5000 ms for the failed signal.
    QVERIFY(failed.wait(5000));
    QVERIFY(irc->ircStatus->text().startsWith(QLatin1String("Reconnecting in ")));
    // The tooltip carries the failed signal's first argument, the error text, while the status
    // line shows only the countdown.
    QCOMPARE(irc->ircStatus->toolTip(), failed.at(0).at(0).toString());
    QVERIFY(!irc->ircStatus->toolTip().isEmpty());
    // While a retry is pending, the controls stay busy.
    expectBusyControls();
    // Disconnect cancels the pending retry and restores the disconnected state at once.
    irc->ircDisconnect_Click();
    QCOMPARE(irc->ircStatus->text(), QStringLiteral("Disconnected"));
    expectDisconnectedControls();
}

// Rows cover every control that can take focus while disconnected; Disconnect is disabled then and
// is tested later, once connected.
void TestFIrc::escapeHides_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"ircServer", "ircPort", "ircNickname", "ircPerform", "ircChannel",
                             "ircKey", "ircConnect"})
        QTest::newRow(name) << name;
}

void TestFIrc::escapeHides() {
    QFETCH(QString, name);
    LoopbackServer server;
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server.port()));
    irc->Form_Load();
    irc->show();
    QWidget* w = control(name);
    w->setFocus();
    // Escape from any control hides the window.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!irc->isVisible());
    // Hiding leaves the connection alone; connected, Escape still hides.
    irc->ircConnect_Click();
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Connected"));
    irc->show();
    // Escape from Disconnect while connected also only hides; the status and socket state checked
    // below prove the link was untouched.
    QTest::keyClick(irc->ircDisconnect, Qt::Key_Escape);
    QVERIFY(!irc->isVisible());
    QCOMPARE(irc->ircStatus->text(), QStringLiteral("Connected"));
    QCOMPARE(irc->ws->state(), QAbstractSocket::ConnectedState);
}

void TestFIrc::closingHides() {
    irc->Form_Load();
    irc->show();
    // The guard would become null if closing deleted the window, so it proves the object survives.
    QPointer<FIrc> guard(irc.get());
    // close() returns false because the close is refused and the window is only hidden.
    QVERIFY(!irc->close());
    QVERIFY(guard);
    QVERIFY(!irc->isVisible());
    int cancel = 0;
    // cancel starts at 0, so a 1 afterwards shows that Form_Unload itself asks for the cancel.
    irc->Form_Unload(cancel);
    QCOMPARE(cancel, 1);
}

// Enter moves focus along a fixed path that differs from Tab: Nickname skips Perform and goes to
// Channel, Key goes to Connect, and Enter in Perform leaves focus where it is.
void TestFIrc::enterWalksTheChain_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("server") << "ircServer"
                            << "ircPort";
    QTest::newRow("port") << "ircPort"
                          << "ircNickname";
    QTest::newRow("nickname skips perform") << "ircNickname"
                                            << "ircChannel";
    QTest::newRow("channel") << "ircChannel"
                             << "ircKey";
    QTest::newRow("key") << "ircKey"
                         << "ircConnect";
    QTest::newRow("perform stays") << "ircPerform"
                                   << "ircPerform";
}

void TestFIrc::enterWalksTheChain() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    irc->Form_Load();
    // Key clicks only reach the focus widget once the window is active.
    QVERIFY(showActive());
    control(from)->setFocus();
    // Confirms the starting focus took hold before the key is sent.
    QCOMPARE(irc->focusWidget(), control(from));
    QTest::keyClick(control(from), Qt::Key_Return);
    QCOMPARE(irc->focusWidget()->objectName(), to);
    // Enter in a field never presses Connect.
    QCOMPARE(irc->ircStatus->text(), QStringLiteral("Disconnected"));
    QVERIFY(irc->isVisible());
}

// Two presses: Enter in ircKey moves focus to Connect, then Enter on Connect presses it.
void TestFIrc::enterOnConnectConnects() {
    LoopbackServer server;
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server.port()));
    irc->Form_Load();
    QVERIFY(showActive());
    irc->ircKey->setFocus();
    QTest::keyClick(irc->ircKey, Qt::Key_Return);
    QCOMPARE(irc->focusWidget(), irc->ircConnect);
    QTest::keyClick(irc->ircConnect, Qt::Key_Return);
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Connected"));
}

// Alt plus the letter after & in a label's caption moves focus to that label's buddy field.
void TestFIrc::accessKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Alt+S") << int(Qt::Key_S) << "ircServer";
    QTest::newRow("Alt+N") << int(Qt::Key_N) << "ircNickname";
    QTest::newRow("Alt+C") << int(Qt::Key_C) << "ircChannel";
    QTest::newRow("Alt+K") << int(Qt::Key_K) << "ircKey";
}

void TestFIrc::accessKeys() {
    QFETCH(int, key);
    QFETCH(QString, focus);
    irc->Form_Load();
    QVERIFY(showActive());
    irc->ircDisconnect->setEnabled(true);  // a place to start from
    // Perform is the target of none of these keys, so any focus change shows that the key worked.
    irc->ircPerform->setFocus();
    QTest::keyClick(irc.get(), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(irc->focusWidget()->objectName(), focus);
}

void TestFIrc::connectAndDisconnectStates() {
    LoopbackServer server;
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server.port()));
    irc->Form_Load();
    QVERIFY(showActive());
    // The button's access key (which presses it a moment later, animated).
    QTest::keyClick(irc.get(), Qt::Key_O, Qt::AltModifier);
    // The animated press lands after a delay, so the check polls.
    QTRY_VERIFY(!irc->ircConnect->isEnabled());
    expectBusyControls();
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Connected"));
    // The server speaks first, and the client answers with registration lines ending in this USER
    // line; client lines end in "\n" only, while the server sends "\r\n".
    server.send(":srv NOTICE * :hi\r\n");
    QVERIFY(server.waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    // A 004 reply completes registration, and the client then sends JOIN for the channel field;
    // the line must match byte for byte, trailing blank included.
    server.send(":srv 004 DAZira x\r\n");
    QVERIFY(server.waitForEnd("JOIN #zun \n"));
    QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Joining..."));
    // The server echoes the join for the bot's own nickname, which moves the status from
    // "Joining..." to "Joined.".
    server.send(":DAZira!u@h JOIN :#zun\r\n");
    QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Joined."));
    expectBusyControls();
    // A real button click, so the click handler runs; the client sends QUIT as its last line and
    // closes the socket.
    irc->ircDisconnect->click();
    QVERIFY(server.waitForClose());
    QVERIFY(server.received.endsWith("QUIT :Bot shutdown from ZUN\n"));
    expectDisconnectedControls();
}

// The link reads the fields directly: setting their text is enough, with no other call, for the
// link to see the new values.
void TestFIrc::fieldsAreTheConnectionData() {
    irc->Form_Load();
    irc->ircServer->setText(QStringLiteral("irc.example"));
    irc->ircPort->setText(QStringLiteral("7000"));
    irc->ircNickname->setText(QStringLiteral("Bot"));
    irc->ircPerform->setText(QStringLiteral("A|B"));
    irc->ircChannel->setText(QStringLiteral("#c"));
    irc->ircKey->setText(QStringLiteral("k"));
    const IrcLink& link = irc->Link();
    QCOMPARE(link.Server, QStringLiteral("irc.example"));
    QCOMPARE(link.Port, QStringLiteral("7000"));
    QCOMPARE(link.Nickname, QStringLiteral("Bot"));
    QCOMPARE(link.Perform, QStringLiteral("A|B"));
    QCOMPARE(link.Channel, QStringLiteral("#c"));
    QCOMPARE(link.Key, QStringLiteral("k"));
    // Never written back to the settings.
    QCOMPARE(GetSetting(QStringLiteral("ircnickname")).toString(), QStringLiteral("DAZira"));
}

// Server refusals: 475 for a wrong channel key and 433 for a nickname in use, each tested with the
// window shown and with it hidden.
void TestFIrc::refusalPointsAtTheField_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("field");
    QTest::newRow("475 shown") << QByteArray(":srv 475 DAZira #zun :key") << true
                               << "Wrong channel key"
                               << "ircKey";
    QTest::newRow("433 shown") << QByteArray(":srv 433 * DAZira :in use") << true
                               << "Nickname was in use"
                               << "ircNickname";
    QTest::newRow("475 hidden") << QByteArray(":srv 475 DAZira #zun :key") << false
                                << "Wrong channel key"
                                << "ircKey";
    QTest::newRow("433 hidden") << QByteArray(":srv 433 * DAZira :in use") << false
                                << "Nickname was in use"
                                << "ircNickname";
}

// After registration, the refusal line makes the client close the connection, which the server
// sees before the checks run.
void TestFIrc::refusalPointsAtTheField() {
    QFETCH(QByteArray, line);
    QFETCH(bool, shown);
    QFETCH(QString, status);
    QFETCH(QString, field);
    LoopbackServer server;
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server.port()));
    irc->Form_Load();
    if (shown)
        QVERIFY(showActive());
    irc->ircConnect_Click();
    QVERIFY(server.waitForClient());
    QTRY_COMPARE(irc->ircStatus->text(), QStringLiteral("Connected"));
    server.send(":srv NOTICE * :hi\r\n");
    QVERIFY(server.waitForEnd("USER zunbot 0 0 :ZUN Service Bot\n"));
    server.send(line + "\r\n");
    QVERIFY(server.waitForClose());
    QCOMPARE(irc->ircStatus->text(), status);
    // A refusal never shows a hidden window by itself.
    QCOMPARE(irc->isVisible(), shown);
    // The field to correct has the focus when the window is shown; a hidden
    // window is left as it is.
    const QString focus = irc->focusWidget() ? irc->focusWidget()->objectName() : QString();
    if (shown)
        QCOMPARE(focus, field);
    else
        QVERIFY(focus != field);
    // The controls return to the disconnected layout, checked one by one because
    // expectDisconnectedControls would also require the status to read "Disconnected", while here
    // it shows the refusal text.
    QVERIFY(irc->ircConnect->isEnabled());
    QVERIFY(irc->ircConnect->isDefault());
    QVERIFY(!irc->ircDisconnect->isEnabled());
}

void TestFIrc::showWithFocus() {
    irc->Form_Load();
    // Unlike a plain show(), ShowWithFocus also makes the window active.
    irc->ShowWithFocus();
    QVERIFY(irc->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(irc.get()));
}

OVERLAY_TEST_MAIN(TestFIrc)
#include "tst_firc.moc"
