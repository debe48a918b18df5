// The main window's layer as the X server and a real window manager see it:
// a sticky condition and the action "sticky" put the window into the layer
// above all others (_NET_WM_STATE_ABOVE, and its place in the stacking order
// that the window manager keeps), a condition that is not sticky takes it
// out again; it stays shown, in its place, and is not activated.
//
// The test starts Debian's openbox on the X display of the test run and ends
// it afterwards; it runs alone, since a window manager changes the display
// for every other client.

#include "ScreenFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

const QByteArray kScreen =
    "<gui><window defaultcondition='plain'>"
    "<toolbar x='0' y='0' w='200'><togglebutton action='sticky' image='p.png'/></toolbar>"
    "<elem type='textbox' x='0' y='30' w='200' h='60'/>"
    "</window><conditions>"
    "<entry name='plain' x='100' y='100' w='300' h='200'/>"
    "<entry name='top' x='120' y='110' w='320' h='220' sticky='1'/>"
    "</conditions></gui>";

// One property of a window (or of the root window), as xprop prints it.
QString xprop(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    if (!p.waitForFinished(5000))
        return QString();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

QString windowArg(WId id) {
    return QStringLiteral("0x%1").arg(quint64(id), 0, 16);
}

// The window ids after "#" or "=" in xprop's answer.
QList<WId> windowIds(const QString& text) {
    QList<WId> ids;
    const qsizetype start = std::max(text.indexOf(u'#'), text.indexOf(u'='));
    if (start < 0)
        return ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const auto& m : hex.globalMatch(text.mid(start)))
        ids << WId(m.captured().toULongLong(nullptr, 16));
    return ids;
}

// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> stacking() {
    return windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

QStringList netWmState(WId id) {
    const QString text =
        xprop({QStringLiteral("-id"), windowArg(id), QStringLiteral("_NET_WM_STATE")});
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {};
    QStringList states = text.mid(eq + 1).split(u',', Qt::SkipEmptyParts);
    for (QString& s : states)
        s = s.trimmed();
    return states;
}

bool hasAbove(WId id) {
    return netWmState(id).contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

WId activeWindow() {
    const QList<WId> ids =
        windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return ids.isEmpty() ? 0 : ids.first();
}

// True when `upper` is stacked above `lower` (both managed).
bool stackedAbove(WId upper, WId lower) {
    const QList<WId> order = stacking();
    const qsizetype u = order.indexOf(upper);
    const qsizetype l = order.indexOf(lower);
    return u >= 0 && l >= 0 && u > l;
}

// The window's outer place on the screen, as the X server has it.
QRect serverGeometry(WId id) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowArg(id)});
    if (!p.waitForFinished(5000))
        return {};
    const QString text = QString::fromLatin1(p.readAllStandardOutput());
    auto value = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(text).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

}  // namespace

class TestWindowLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void stickyConditionStaysAbove();
    void stickyActionToggles();
    void plainConditionIsNotAbove();
    void activeWindowStaysActive();
    void hiddenWindowShowsInItsLayer_data();
    void hiddenWindowShowsInItsLayer();

private:
    // Loads the screen, and shows another window that overlaps it and has
    // the focus, as an operator's other program would.
    void start();
    // Raises and activates the other window, as a click on it would.
    void activateOther();

    QProcess m_wm;
    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<QWidget> m_other;
    // The main window's X window as it is now.
    WId mainId() const { return m_f->window->windowHandle()->winId(); }
    WId m_otherId = 0;
};

void TestWindowLayer::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(),
             "openbox is missing (scripts/setup installs it)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty(),
             "xprop is missing (scripts/setup installs x11-utils)");
    QVERIFY2(windowIds(xprop({"-root", "_NET_SUPPORTING_WM_CHECK"})).isEmpty(),
             "a window manager runs on the display already");
    m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY2(m_wm.waitForStarted(5000), qPrintable(m_wm.errorString()));
    // Ready once it has announced itself on the root window.
    QTRY_VERIFY_WITH_TIMEOUT(!windowIds(xprop({"-root", "_NET_SUPPORTING_WM_CHECK"})).isEmpty(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(xprop({"-root", "_NET_SUPPORTED"}).contains("_NET_WM_STATE_ABOVE"),
                             10000);
}

void TestWindowLayer::cleanupTestCase() {
    if (m_wm.state() != QProcess::NotRunning) {
        m_wm.terminate();
        if (!m_wm.waitForFinished(5000)) {
            m_wm.kill();
            m_wm.waitForFinished(5000);
        }
    }
}

void TestWindowLayer::init() {
    m_f = std::make_unique<ScreenFixture>(kScreen);
    QVERIFY(m_f->cwd.picture("images/p.png", QSize(16, 16), Qt::red));
}

void TestWindowLayer::cleanup() {
    m_other.reset();
    m_f.reset();
}

void TestWindowLayer::start() {
    QString error;
    QVERIFY2(m_f->load(&error), qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(stacking().contains(mainId()), 10000);

    m_other = std::make_unique<QWidget>();
    m_other->setWindowTitle(QStringLiteral("other"));
    m_other->setGeometry(150, 150, 300, 200);
    m_other->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_other.get()));
    m_otherId = m_other->winId();
    QTRY_VERIFY_WITH_TIMEOUT(stacking().contains(m_otherId), 10000);
    activateOther();
}

void TestWindowLayer::activateOther() {
    m_other->raise();
    m_other->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_otherId, 10000);
}

void TestWindowLayer::stickyConditionStaysAbove() {
    start();
    ExecuteAction(QStringLiteral("condition:top"));
    QTRY_VERIFY_WITH_TIMEOUT(hasAbove(mainId()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(mainId(), m_otherId), 10000);
    // The other window keeps the focus; ours came up without taking it.
    QCOMPARE(activeWindow(), m_otherId);
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(mainId()), QRect(120, 110, 320, 220), 10000);

    // Raising and activating the other window leaves ours above it.
    activateOther();
    QVERIFY(stackedAbove(mainId(), m_otherId));
    QVERIFY(hasAbove(mainId()));
}

void TestWindowLayer::stickyActionToggles() {
    start();
    QVERIFY(!hasAbove(mainId()));
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(m_otherId, mainId()), 10000);
    // The layer changes on the window that is there, not on a new one.
    const WId window = mainId();

    ExecuteAction(QStringLiteral("sticky"));
    QVERIFY(gSticky);
    QCOMPARE(mainId(), window);
    QTRY_VERIFY_WITH_TIMEOUT(hasAbove(mainId()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(mainId(), m_otherId), 10000);
    QCOMPARE(activeWindow(), m_otherId);
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(mainId()), QRect(100, 100, 300, 200), 10000);
    activateOther();
    QVERIFY(stackedAbove(mainId(), m_otherId));

    ExecuteAction(QStringLiteral("sticky"));
    QVERIFY(!gSticky);
    QCOMPARE(mainId(), window);
    QTRY_VERIFY_WITH_TIMEOUT(!hasAbove(mainId()), 10000);
    // Still shown and managed, in its place.
    QTRY_VERIFY_WITH_TIMEOUT(stacking().contains(mainId()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(mainId()), QRect(100, 100, 300, 200), 10000);
    // Back in the normal layer: the other window goes above it when raised.
    activateOther();
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(m_otherId, mainId()), 10000);
}

void TestWindowLayer::plainConditionIsNotAbove() {
    start();
    ExecuteAction(QStringLiteral("condition:top"));
    QTRY_VERIFY_WITH_TIMEOUT(hasAbove(mainId()), 10000);
    ExecuteAction(QStringLiteral("condition:plain"));
    QTRY_VERIFY_WITH_TIMEOUT(!hasAbove(mainId()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stacking().contains(mainId()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(mainId()), QRect(100, 100, 300, 200), 10000);
    activateOther();
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(m_otherId, mainId()), 10000);
    QVERIFY(!hasAbove(mainId()));
}

void TestWindowLayer::activeWindowStaysActive() {
    // The operator works in the display itself (a hotkey for "sticky", or a
    // toolbar click): changing the layer must not take the focus away, or
    // the next hotkey goes nowhere.
    start();
    m_f->window->raise();
    m_f->window->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), mainId(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), m_f->window->windowHandle(), 10000);

    ExecuteAction(QStringLiteral("sticky"));
    QTRY_VERIFY_WITH_TIMEOUT(hasAbove(mainId()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), mainId(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), m_f->window->windowHandle(), 10000);

    ExecuteAction(QStringLiteral("condition:plain"));
    QTRY_VERIFY_WITH_TIMEOUT(!hasAbove(mainId()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), mainId(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), m_f->window->windowHandle(), 10000);
}

void TestWindowLayer::hiddenWindowShowsInItsLayer_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("above");
    QTest::newRow("sticky to plain") << "condition:top"
                                     << "condition:plain" << false;
    QTest::newRow("plain to sticky") << "condition:plain"
                                     << "condition:top" << true;
    QTest::newRow("sticky off") << "condition:top"
                                << "sticky" << false;
    QTest::newRow("sticky on") << "condition:plain"
                               << "sticky" << true;
}

void TestWindowLayer::hiddenWindowShowsInItsLayer() {
    // A window that is not shown (minimised, or hidden) comes back in the
    // layer of the change, and in front of the other window.
    QFETCH(QString, from);
    QFETCH(QString, action);
    QFETCH(bool, above);
    start();
    ExecuteAction(from);
    QTRY_COMPARE_WITH_TIMEOUT(hasAbove(mainId()), !above, 10000);
    m_f->window->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!stacking().contains(mainId()), 10000);

    ExecuteAction(action);
    QVERIFY(m_f->window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(stacking().contains(mainId()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hasAbove(mainId()), above, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(mainId(), m_otherId), 10000);
    activateOther();
    QTRY_COMPARE_WITH_TIMEOUT(stackedAbove(mainId(), m_otherId), above, 10000);
    QCOMPARE(hasAbove(mainId()), above);
}

OVERLAY_TEST_MAIN(TestWindowLayer)
#include "tst_windowlayer.moc"
