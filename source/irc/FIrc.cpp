/*
 * Builds the IRC connection window and keeps its fields in step with the IrcLink it owns. Each
 * field edit is written straight into the link, and the link's signals drive the status line, the
 * enabled state of the controls and the focus. Form_Load fills the fields from the settings, which
 * updates the link through those same connections, and may then connect. An event filter on every
 * control sees each key press first: Escape hides the window from anywhere, and Enter walks the
 * fields or presses the focused button. Closing the window only hides it.
 */
#include "FIrc.h"

#include "CHotkey.h"
#include "Control.h"
#include "Numbers.h"
#include "Settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSslSocket>
#include <cmath>

namespace {

// These are compared with the codes KeyCodeOf returns.
constexpr int kEnter = 13;
constexpr int kEscape = 27;

// Design-time client area, twips.
constexpr double kClientWidth = 4320;
constexpr double kClientHeight = 3360;

QFont verdana9() {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(9);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

// Places a control by its design-time twips.
template <typename T>
T* place(T* control, const char* name, double left, double top, double width, double height) {
    // Each control is named after its design-time name and given the same font explicitly.
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(verdana9());
    control->setGeometry(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width),
                         TwipsToPixelsY(height));
    return control;
}

// The plain decimal text of a number: "6667", "0", "12.5".
QString plainNumberText(double value) {
    // A whole number below 1e15 in magnitude prints without a point or exponent: 6667.0 gives
    // "6667". The bound keeps the qint64 conversion in range. Other values use up to 15
    // significant digits: 12.5 gives "12.5". Infinity fails the bound and NaN fails the equality,
    // so both take the second path.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

}  // namespace

// This makes a tool window with only a title and a close button, whose size is fixed.
FIrc::FIrc(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FIrc"));
    setWindowTitle(QStringLiteral("IRC connection"));
    setFont(verdana9());
    setFixedSize(TwipsToPixelsX(kClientWidth), TwipsToPixelsY(kClientHeight));

    // Created in tab order.
    Label1 = place(new QLabel(QStringLiteral("&Server:"), this), "Label1", 120, 120, 1455, 255);
    ircServer = place(new QLineEdit(this), "ircServer", 1680, 120, 2535, 285);
    Label2 = place(new QLabel(QStringLiteral("&Port:"), this), "Label2", 120, 480, 1455, 255);
    ircPort = place(new QLineEdit(this), "ircPort", 1680, 480, 2535, 285);
    Label5 = place(new QLabel(QStringLiteral("&Nickname:"), this), "Label5", 120, 840, 1455, 255);
    ircNickname = place(new QLineEdit(this), "ircNickname", 1680, 840, 2535, 285);
    Label7 = place(new QLabel(QStringLiteral("&Perform:"), this), "Label7", 120, 1200, 1455, 255);
    ircPerform = place(new QLineEdit(this), "ircPerform", 1680, 1200, 2535, 285);
    Label3 = place(new QLabel(QStringLiteral("&Channel:"), this), "Label3", 120, 1560, 1455, 255);
    ircChannel = place(new QLineEdit(this), "ircChannel", 1680, 1560, 2535, 285);
    Label4 =
        place(new QLabel(QStringLiteral("Channel &key:"), this), "Label4", 120, 1920, 1455, 255);
    ircKey = place(new QLineEdit(this), "ircKey", 1680, 1920, 2535, 285);
    ircConnect = place(new QPushButton(QStringLiteral("C&onnect"), this), "ircConnect", 2880, 2400,
                       1335, 375);
    ircDisconnect = place(new QPushButton(QStringLiteral("&Disconnect"), this), "ircDisconnect",
                          2880, 2880, 1335, 375);
    Label6 = place(new QLabel(QStringLiteral("Status:"), this), "Label6", 120, 3000, 735, 255);
    ircStatus = place(new QLabel(QStringLiteral("-"), this), "ircStatus", 960, 3000, 1815, 255);

    // A label's access key moves the focus to the field that follows it.
    Label1->setBuddy(ircServer);
    Label2->setBuddy(ircPort);
    Label5->setBuddy(ircNickname);
    Label7->setBuddy(ircPerform);
    Label3->setBuddy(ircChannel);
    Label4->setBuddy(ircKey);

    // The tab order is set explicitly from server down to Disconnect; the labels take no focus.
    setTabOrder(ircServer, ircPort);
    setTabOrder(ircPort, ircNickname);
    setTabOrder(ircNickname, ircPerform);
    setTabOrder(ircPerform, ircChannel);
    setTabOrder(ircChannel, ircKey);
    setTabOrder(ircKey, ircConnect);
    setTabOrder(ircConnect, ircDisconnect);

    // The default role stays with Connect whichever control has the focus;
    // Enter on a button is handled with the other keys below.
    ircConnect->setAutoDefault(false);
    ircDisconnect->setAutoDefault(false);
    connect(ircConnect, &QPushButton::clicked, this, &FIrc::ircConnect_Click);
    connect(ircDisconnect, &QPushButton::clicked, this, &FIrc::ircDisconnect_Click);

    // Key preview: the window sees each key press before the control does.
    const QList<QWidget*> controls = {ircServer,  ircPort, ircNickname, ircPerform,
                                      ircChannel, ircKey,  ircConnect,  ircDisconnect};
    // eventFilter returns true when it handles a key itself, and that key then never reaches the
    // control.
    for (QWidget* control : controls)
        control->installEventFilter(this);

    // The fields are the link's working connection data.
    ws = m_link.ws;
    // QLineEdit::textChanged also fires on setText, so Form_Load's filling reaches the link too.
    connect(ircServer, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_link.Server = t; });
    connect(ircPort, &QLineEdit::textChanged, this, [this](const QString& t) { m_link.Port = t; });
    connect(ircNickname, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_link.Nickname = t; });
    connect(ircPerform, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_link.Perform = t; });
    connect(ircChannel, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_link.Channel = t; });
    connect(ircKey, &QLineEdit::textChanged, this, [this](const QString& t) { m_link.Key = t; });
    connect(&m_link, &IrcLink::statusChanged, ircStatus, &QLabel::setText);
    connect(&m_link, &IrcLink::busyChanged, this, &FIrc::showBusy);
    connect(&m_link, &IrcLink::focusRequested, this, &FIrc::focusField);
    // While the link waits to connect again, the status line says when; why
    // the last attempt failed stays at hand.
    connect(&m_link, &IrcLink::failed, ircStatus, &QLabel::setToolTip);
}

FIrc::~FIrc() = default;

// Any open connection is closed first. The settings then arrive through the fields and their
// textChanged connections.
void FIrc::Form_Load() {
    hide();
    ws_Close();
    ircServer->setText(GetSetting(QStringLiteral("ircserver")).toString());
    // The port is normalised through Val and plainNumberText, so a stored "6667.0" shows as
    // "6667".
    ircPort->setText(plainNumberText(Val(GetSetting(QStringLiteral("ircport")).toString())));
    ircNickname->setText(GetSetting(QStringLiteral("ircnickname")).toString());
    ircPerform->setText(GetSetting(QStringLiteral("ircperform")).toString());
    ircChannel->setText(GetSetting(QStringLiteral("ircchannel")).toString());
    ircKey->setText(GetSetting(QStringLiteral("ircchannelkey")).toString());
    // Settings that have no field of their own; all are off or empty unless
    // settings.xml says otherwise.
    auto text = [](const char* name) { return GetSetting(QString::fromLatin1(name)).toString(); };
    m_link.Reconnect = SettingIsOne(GetSetting(QStringLiteral("ircreconnect")));
    m_link.Ssl = SettingIsOne(GetSetting(QStringLiteral("ircssl")));
    m_link.CaFile = text("irccafile");
    m_link.Fingerprint = text("ircfingerprint");
    m_link.Password = text("ircpassword");
    m_link.Operators = text("ircoperators");
    m_commands.MediaRootPath = text("mediaroot");
    m_commands.ScreenshotUrl = text("screenshoturl");
    // Pending events are delivered before a possible automatic connect starts.
    QCoreApplication::processEvents();
    if (SettingIsOne(GetSetting(QStringLiteral("ircconnect"))))
        ircConnect_Click();
}

void FIrc::Form_Unload(int& Cancel) {
    hide();
    // Cancel is always set, so closeEvent always ignores the close.
    Cancel = 1;
}

void FIrc::Form_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == kEscape)
        hide();
}

void FIrc::ircServer_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == kEnter)
        ircPort->setFocus();
}

void FIrc::ircPort_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == kEnter)
        ircNickname->setFocus();
}

// Enter from the nickname skips the perform field and goes to the channel.
void FIrc::ircNickname_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == kEnter)
        ircChannel->setFocus();
}

void FIrc::ircChannel_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == kEnter)
        ircKey->setFocus();
}

void FIrc::ircKey_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == kEnter)
        ircConnect->setFocus();
}

void FIrc::ircConnect_Click() {
    m_link.Connect();
}

void FIrc::ircDisconnect_Click() {
    m_link.Disconnect();
}

void FIrc::ShowWithFocus() {
    show();
    raise();
    // raise and activateWindow bring the window to the front and give it the keyboard focus even
    // when it was only hidden.
    activateWindow();
}

void FIrc::showBusy(bool busy) {
    // While busy, only Disconnect can be used and the fields are locked. Connect is the default
    // button only while idle.
    ircConnect->setEnabled(!busy);
    ircConnect->setDefault(!busy);
    ircDisconnect->setEnabled(busy);
    for (QLineEdit* field : {ircServer, ircPort, ircNickname, ircPerform, ircChannel, ircKey})
        field->setEnabled(!busy);
}

void FIrc::focusField(IrcField field) {
    // A hidden window stays hidden; the field has the focus once it is shown.
    if (!isVisible())
        return;
    // Any other field value changes nothing.
    if (field == IrcField::Key)
        ircKey->setFocus();
    else if (field == IrcField::Nickname)
        ircNickname->setFocus();
}

// Form_KeyDown runs first for every control, so Escape hides the window from any of them. Escape
// is still not consumed and reaches the control. The return value tells eventFilter whether to
// swallow the key.
bool FIrc::keyDown(QWidget* control, int KeyCode, int Shift) {
    Form_KeyDown(KeyCode, Shift);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // Enter on a button that has the focus presses it.
        if (KeyCode != kEnter || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
    if (control == ircServer)
        ircServer_KeyDown(KeyCode, Shift);
    else if (control == ircPort)
        ircPort_KeyDown(KeyCode, Shift);
    else if (control == ircNickname)
        ircNickname_KeyDown(KeyCode, Shift);
    else if (control == ircChannel)
        ircChannel_KeyDown(KeyCode, Shift);
    else if (control == ircKey)
        ircKey_KeyDown(KeyCode, Shift);
    else
        return false;  // the perform field has no handler of its own
    // Enter in a field of the chain has done its work: it presses no button.
    return KeyCode == kEnter;
}

bool FIrc::eventFilter(QObject* watched, QEvent* event) {
    // Other events, and objects that are not widgets, pass through untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return keyDown(static_cast<QWidget*>(watched), KeyCodeOf(key), ShiftStateOf(key));
}

void FIrc::keyPressEvent(QKeyEvent* event) {
    // Key presses that a control let through were seen already; this is for
    // the window itself having the focus.
    if (!focusWidget() || focusWidget() == this)
        Form_KeyDown(KeyCodeOf(event), ShiftStateOf(event));
    // The base class still gets every key, whether or not Form_KeyDown saw it here.
    QWidget::keyPressEvent(event);
}

void FIrc::closeEvent(QCloseEvent* event) {
    int cancel = 0;
    // Form_Unload hides the window and sets cancel, so the close is ignored and the link keeps
    // running.
    Form_Unload(cancel);
    if (cancel)
        event->ignore();
}
