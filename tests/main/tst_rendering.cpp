// What the X server shows of the main window with the real web engine: the
// page and the ticking clock, read back from the screen, and how web views
// draw on a machine without a GPU.

#include "QtWebBrowser.h"
#include "ScreenFixture.h"
#include "WebRendering.h"

#include <QGuiApplication>
#include <QLabel>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

namespace {

const QColor kPageColor(0x1a, 0x2b, 0x3c);

int pixelsOf(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

}  // namespace

class TestRendering : public QObject {
    Q_OBJECT
private slots:
    void clockTicksBesideThePage();
    void softwareDrawingWithoutGpu();
};

void TestRendering::clockTicksBesideThePage() {
    ScreenFixture f(
        "<gui><window defaultcondition='a'>"
        "<elem type='clock' x='10' y='10' w='220' h='50' color='#FFFFFF'/>"
        "<elem type='browser' x='0' y='80' w='400' h='200'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='400' h='300'/>"
        "</conditions></gui>",
        true);
    QVERIFY(f.cwd.write("page.html",
                        "<html><body style='margin:0;background:#1a2b3c'>"
                        "</body></html>"));
    GetSetting("url", QString("page.html"));
    QVERIFY(f.load());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    const QRect page(0, 80, 400, 200);
    const QRect clock(10, 10, 220, 50);
    // The page fills the browser's place on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(
        pixelsOf(ScreenPixels(f.window.get(), page), kPageColor) == page.width() * page.height(),
        30000);

    // The clock's text is drawn, in white on the window's black, and the
    // screen shows each new second.
    const QImage first = ScreenPixels(f.window.get(), clock);
    QVERIFY(pixelsOf(first, Qt::white) > 50);
    QVERIFY(pixelsOf(first, Qt::black) > clock.width() * clock.height() / 2);
    const QString firstText = f->lblTime->text();
    QVERIFY2(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d( [AP]M)?$").match(firstText).hasMatch(),
             qPrintable(firstText));
    QTRY_VERIFY_WITH_TIMEOUT(f->lblTime->text() != firstText, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(ScreenPixels(f.window.get(), clock) != first, 5000);
    QVERIFY(pixelsOf(ScreenPixels(f.window.get(), clock), Qt::white) > 50);

    // Repainting the clock leaves the page as it was.
    QCOMPARE(pixelsOf(ScreenPixels(f.window.get(), page), kPageColor),
             page.width() * page.height());
}

void TestRendering::softwareDrawingWithoutGpu() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QSKIP("the way Qt Quick draws is chosen by the environment");
    const QString renderer = OpenGlRenderer();
    if (!IsSoftwareRenderer(renderer))
        QSKIP(qPrintable("this X server's OpenGL has a GPU: " + renderer));
    ScreenFixture f("<gui/>", true);
    QVERIFY(dynamic_cast<QtWebBrowser*>(f->Browser));
    // The web engine's own software compositor draws the page, so the window
    // is not composed through OpenGL.
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QString("software"));
}

OVERLAY_TEST_MAIN(TestRendering)
#include "tst_rendering.moc"
