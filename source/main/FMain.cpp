#include "FMain.h"

#include "Actions.h"
#include "CDisplay.h"
#include "CHotkey.h"
#include "ClockLabel.h"
#include "Control.h"
#include "Elements.h"
#include "Loader.h"
#include "MBase.h"
#include "MediaCache.h"
#include "MediaPlayer.h"
#include "MediaPlayerChoice.h"
#include "Numbers.h"
#include "PageRecovery.h"
#include "PlayRecorder.h"
#include "PlaylistController.h"
#include "PlaylistWidget.h"
#include "QtWebBrowser.h"
#include "Registries.h"
#include "ScheduleRunner.h"
#include "ScreenEvents.h"
#include "Settings.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <climits>
#include <cstdio>

namespace {

FMain* gMainWindow = nullptr;

// The design-time client area, twips.
constexpr double kDesignWidth = 3615;
constexpr double kDesignHeight = 3495;

QFont verdana(double points, bool bold) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The clock text: hours, minutes and seconds in the system's time format,
// 12 or 24 hours as the system's locale writes times.
QString clockText(const QTime& time) {
    const QLocale locale = QLocale::system();
    const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    const bool twelveHours = shortFormat.contains(u'a', Qt::CaseInsensitive);
    return locale.toString(time,
                           twelveHours ? QStringLiteral("h:mm:ss AP") : QStringLiteral("HH:mm:ss"));
}

// The refresh period of a "refreshtime" setting, in milliseconds.
int refreshPeriod(const QVariant& setting) {
    double seconds = 0;
    if (setting.typeId() == QMetaType::QString) {
        const QString text = setting.toString();
        if (!StrictNumber(text, &seconds)) {
            seconds = Val(text);
            std::fprintf(stderr,
                         "overlay: the setting \"refreshtime\" is not a number (\"%s\"); "
                         "read as %g\n",
                         qPrintable(text), seconds);
        }
    } else {
        seconds = setting.toDouble();
    }
    const double ms = RoundHalfEven(seconds * 1000);
    if (!(ms > 0))
        return 0;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

}  // namespace

FMain* MainWindow() {
    return gMainWindow;
}

FMain::FMain(std::unique_ptr<WebBrowser> browser, MediaPlayer* player)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_browser(std::move(browser)) {
    gMainWindow = this;
    gScreenHost = this;
    DisplaySurface::SetLocator([]() -> DisplaySurface* { return CDisplay::Current(); });
    setWindowTitle(QStringLiteral("ZUN"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);

    lblTime = new ClockLabel(QStringLiteral("xx:xx:xx"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setFont(verdana(30, true));

    Textbox = new QTextEdit(this);
    Textbox->setObjectName(QStringLiteral("Textbox"));
    Textbox->setAcceptRichText(false);
    Textbox->setFont(verdana(18, true));

    Controller = new PlaylistController(this);
    auto* playlist = new PlaylistWidget(this);
    playlist->setController(Controller);
    connect(playlist, &PlaylistWidget::filesDropped, this, &FMain::Playlist_OLEDragDrop);
    connect(playlist, &PlaylistWidget::dblClick, this, &FMain::Playlist_DblClick);
    Playlist = playlist;
    Playlist->setObjectName(QStringLiteral("Playlist"));
    Playlist->setFont(verdana(9.75, false));

    if (!m_browser)
        m_browser = std::make_unique<QtWebBrowser>(this);
    Browser = m_browser.get();
    Browser->widget()->setParent(this);
    Browser->widget()->setObjectName(QStringLiteral("Browser"));
    new PageRecovery(Browser, this);

    WMP = player ? player : CreateMediaPlayer(this);
    WMP->setParent(this);
    WMP->widget()->setParent(this);
    WMP->widget()->setObjectName(QStringLiteral("WMP"));
    connect(WMP, &MediaPlayer::EndOfStream, this, &FMain::WMP_EndOfStream);
    m_cueTimer = new QTimer(this);
    m_cueTimer->setSingleShot(true);
    m_cueTimer->setInterval(0);
    connect(m_cueTimer, &QTimer::timeout, this, &FMain::sendCue);
    // The addresses on the list are what the media cache fetches and keeps.
    Media = new MediaCache(this);
    connect(Media, &MediaCache::available, this, &FMain::mediaArrived);
    // A refused address is a file that cannot be played: one that waits for
    // it tries it and finds that out.
    connect(Media, &MediaCache::refused, this, &FMain::mediaArrived);
    m_wantTimer = new QTimer(this);
    m_wantTimer->setSingleShot(true);
    m_wantTimer->setInterval(0);
    connect(m_wantTimer, &QTimer::timeout, this, &FMain::sendWanted);

    // What the controller decides reaches the player, the play button and
    // the media cache.
    Controller->SetAvailability(
        [this](const QString& fileName) { return playableFile(fileName).has_value(); });
    connect(Controller, &PlaylistController::titleRequested, this, &FMain::openEntry);
    connect(Controller, &PlaylistController::stopRequested, WMP, &MediaPlayer::Stop);
    connect(Controller, &PlaylistController::continuousPlayChanged, this,
            [](bool on) { PressButton(QStringLiteral("play"), on); });
    connect(Controller, &PlaylistController::cueChanged, this, &FMain::cueNext);
    auto wantSoon = [timer = m_wantTimer] { timer->start(); };
    connect(Controller, &PlaylistController::entriesAppended, m_wantTimer, wantSoon);
    connect(Controller, &PlaylistController::entryRemoved, m_wantTimer, wantSoon);
    connect(Controller, &PlaylistController::entriesCleared, m_wantTimer, wantSoon);

    Container = new QWidget(this);
    Container->setObjectName(QStringLiteral("Container"));
    for (int i = 0; i < int(Toolbar.size()); ++i) {
        auto* toolbar = new QToolBar(Container);
        toolbar->setObjectName(QStringLiteral("Toolbar%1").arg(i));
        toolbar->setIconSize(QSize(16, 16));
        connect(toolbar, &QToolBar::actionTriggered, this, &FMain::Toolbar_ButtonClick);
        Toolbar[i] = toolbar;
    }

    // In the order of ScreenHost::Fixed.
    const QList<QWidget*> fixedWidgets = {lblTime,  Browser->widget(), Textbox,
                                          Playlist, WMP->widget(),     Container};
    for (int i = 0; i < fixedWidgets.size(); ++i) {
        m_fixed[i] =
            std::make_unique<WidgetControl>(fixedWidgets[i]->objectName(), fixedWidgets[i]);
        fixedWidgets[i]->show();
    }

    TimeDisplay = new QTimer(this);
    TimeDisplay->setInterval(1000);
    connect(TimeDisplay, &QTimer::timeout, this, &FMain::TimeDisplay_Timer);
    TimeDisplay->start();
    RefreshTimer = new QTimer(this);
    connect(RefreshTimer, &QTimer::timeout, this, &FMain::RefreshTimer_Timer);
    MarkingTimer = new QTimer(this);
    MarkingTimer->setInterval(100);
    connect(MarkingTimer, &QTimer::timeout, this, &FMain::MarkingTimer_Timer);

    // Key preview: every key press of this window is offered to Form_KeyDown
    // before the control with the focus gets it.
    qApp->installEventFilter(this);

    m_width = kDesignWidth;
    m_height = kDesignHeight;
    applyFormGeometry();
}

FMain::~FMain() {
    qApp->removeEventFilter(this);
    // The window's children go after this destructor, when the window is no
    // longer whole: the player may still report then, and must not reach the
    // window's handlers.
    Controller->disconnect(this);
    WMP->disconnect(this);
    Media->disconnect(this);
    if (gMainWindow == this) {
        gMainWindow = nullptr;
        DisplaySurface::SetLocator(nullptr);
    }
    if (gScreenHost == this)
        gScreenHost = nullptr;
}

void FMain::Form_Load() {
    hide();
    gUrl = GetSetting(QStringLiteral("url")).toString();
    const int period = refreshPeriod(GetSetting(QStringLiteral("refreshtime")));
    RefreshTimer->setInterval(period);
    if (period > 0)
        RefreshTimer->start();
    Browser->Navigate(gUrl);
    Media->ConfigureFromSettings();
    // Leftovers of an earlier run that the list does not want go now.
    m_wantTimer->start();
    for (Fixed which : {ScreenHost::LblTime, ScreenHost::Textbox, ScreenHost::Playlist,
                        ScreenHost::Browser, ScreenHost::Wmp, ScreenHost::Container})
        MoveOffScreen(FixedControl(which));
    // The log begins before the screen is built, so that it records the
    // default condition and the first page.
    if (!m_recorder)
        m_recorder = new PlayRecorder(this, PlayLogPath(), PlayLogMaxBytes());
    LoadGuiDef(GuiDef);
    startSchedule();
}

void FMain::startSchedule() {
    delete m_scheduler;
    m_scheduler = nullptr;
    if (gSchedule.isEmpty())
        return;
    Schedule schedule = gSchedule;
    schedule.setZone(QTimeZone::systemTimeZone());
    m_scheduler = new ScheduleRunner(
        std::move(schedule),
        [](const ScheduleEntry& entry) {
            const ActionOriginScope origin(ActionOrigin::Schedule);
            ExecuteAction(entry.action);
        },
        this);
    // After the default condition and the start actions: the condition the
    // schedule has in force now.
    m_scheduler->start();
}

void FMain::Form_KeyDown(int KeyCode, int Shift) {
    for (const auto& hotkey : gHotkeys) {
        if (hotkey->Check(KeyCode, Shift)) {
            const ActionOriginScope origin(ActionOrigin::Key);
            ExecuteAction(hotkey->Action);
            return;
        }
    }
}

void FMain::Textbox_KeyDown(int KeyCode, int Shift) {
    if (KeyCode == KeyCode::A && Shift == ShiftState::Ctrl) {
        Textbox->selectAll();
        Textbox->setFocus();
    }
}

void FMain::Toolbar_ButtonClick(QAction* button) {
    if (button) {
        const ActionOriginScope origin(ActionOrigin::Button);
        ExecuteAction(ButtonAction(button));
    }
}

void FMain::TimeDisplay_Timer() {
    static_cast<ClockLabel*>(lblTime)->setTime(clockText(QTime::currentTime()));
}

void FMain::RefreshTimer_Timer() {
    if (gRefreshPending) {
        Browser->Navigate(gUrl);
        gRefreshPending = false;
    } else if (!Browser->LocationURL().isEmpty()) {
        Browser->Refresh();
    }
}

void FMain::MarkingTimer_Timer() {
    QPalette p = Textbox->palette();
    p.setColor(QPalette::Text, ToQColor(TextboxForeColor() ^ 0xFFFFFFu));
    p.setColor(QPalette::Base, ToQColor(TextboxBackColor() ^ 0xFFFFFFu));
    Textbox->setPalette(p);
    const double count = Val(MarkingTag) + 1;
    MarkingTag = QString::number(count);
    // A count that has reached the number of flashes ends the marking, also
    // when "flashes" is not a whole number and the two are never equal.
    if (count >= gFlashes) {
        MarkingTimer->stop();
        MarkingTag = QStringLiteral("0");
    }
}

void FMain::SetTextboxAlignment(int code) {
    Qt::Alignment alignment = Qt::AlignLeft;
    if (code == 1)
        alignment = Qt::AlignRight;
    else if (code == 2)
        alignment = Qt::AlignHCenter;
    QTextOption option = Textbox->document()->defaultTextOption();
    option.setAlignment(alignment);
    Textbox->document()->setDefaultTextOption(option);
    // Paragraphs already written take the alignment too.
    QTextCursor cursor(Textbox->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
}

int FMain::TextboxAlignment() const {
    const Qt::Alignment a = Textbox->document()->defaultTextOption().alignment();
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    return 0;
}

ColorValue FMain::TextboxForeColor() const {
    return FromQColor(Textbox->palette().color(QPalette::Text));
}

ColorValue FMain::TextboxBackColor() const {
    return FromQColor(Textbox->palette().color(QPalette::Base));
}

Control* FMain::FixedControl(Fixed which) {
    return m_fixed[which].get();
}

LineControl* FMain::AddLine(const QString& name) {
    auto line = std::make_unique<LineControl>(name);
    connect(line.get(), &Control::changed, this, qOverload<>(&QWidget::update));
    m_lines.push_back(line.get());
    m_created.push_back(std::move(line));
    return m_lines.back();
}

ShapeControl* FMain::AddShape(const QString& name) {
    auto shape = std::make_unique<ShapeControl>(name);
    connect(shape.get(), &Control::changed, this, qOverload<>(&QWidget::update));
    m_shapes.push_back(shape.get());
    m_created.push_back(std::move(shape));
    return m_shapes.back();
}

PictureBox* FMain::AddPictureBox(const QString& name) {
    auto* widget = new PictureBoxWidget(this);
    widget->setObjectName(name);
    widget->hide();
    auto box = std::make_unique<PictureBox>(name, widget);
    PictureBox* result = box.get();
    m_created.push_back(std::move(box));
    return result;
}

QToolBar* FMain::ToolbarAt(int index) {
    if (index < 0 || index >= int(Toolbar.size()))
        return nullptr;
    return Toolbar[index];
}

void FMain::SetFormPlace(double left, double top, double width, double height) {
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    applyFormGeometry();
}

void FMain::applyFormGeometry() {
    setGeometry(TwipsToPixelsX(m_left), TwipsToPixelsY(m_top), std::max(0, TwipsToPixelsX(m_width)),
                std::max(0, TwipsToPixelsY(m_height)));
}

void FMain::SetTopmost(bool topmost) {
    const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, topmost);
    if (flags != windowFlags()) {
        if (QWindow* window = windowHandle()) {
            // The window changes its layer in place. QWidget::setWindowFlags
            // would destroy it and make a new one, which comes up without the
            // keyboard focus the old one had.
            overrideWindowFlags(flags);
            window->setFlags(flags);
        } else {
            setWindowFlags(flags);  // taken when the window is made
        }
    }
    applyFormGeometry();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (isMinimized())
        showNormal();
    else
        show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void FMain::ExecuteStartAction(const QString& action) {
    ExecuteAction(action);
}

void FMain::ShowForm() {
    show();
}

bool FMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The hotkeys see the press where the window system delivers it: at the
    // window, once per press, before the window hands it to the focused
    // control. Further down the same press may travel up to parent widgets, or
    // come back from the web view as a new event once the page has left it
    // unhandled; neither is a new press.
    if (watched->isWindowType()) {
        if (watched == static_cast<QObject*>(windowHandle()))
            Form_KeyDown(KeyCodeOf(key), ShiftStateOf(key));
        return false;
    }
    // The control's own key handlers, after the window's, when the control is
    // the press's first receiver.
    if (watched == Textbox)
        Textbox_KeyDown(KeyCodeOf(key), ShiftStateOf(key));
    else if (watched == Playlist)
        Playlist_KeyDown(KeyCodeOf(key), ShiftStateOf(key));
    return false;  // the key still reaches the control
}

void FMain::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    for (const ShapeControl* shape : m_shapes) {
        if (!shape->Visible())
            continue;
        const int x = TwipsToPixelsX(shape->Left());
        const int y = TwipsToPixelsY(shape->Top());
        const int w = TwipsToPixelsX(shape->Width());
        const int h = TwipsToPixelsY(shape->Height());
        if (w <= 0 || h <= 0)
            continue;
        painter.setPen(QPen(ToQColor(shape->BorderColor), 1));
        painter.setBrush(Qt::NoBrush);
        // The outline lies inside the shape's bounds.
        painter.drawRect(x, y, w - 1, h - 1);
    }
    for (const LineControl* line : m_lines) {
        if (!line->Visible() || line->OffScreen)
            continue;
        painter.setPen(QPen(ToQColor(line->BorderColor), 1));
        painter.drawLine(TwipsToPixelsX(line->X1), TwipsToPixelsY(line->Y1),
                         TwipsToPixelsX(line->X2), TwipsToPixelsY(line->Y2));
    }
}
