// The main window with its real parts under an X server: what it paints, the
// real web engine against a local HTTP server, and the window's layer.

#include "PageServer.h"
#include "QtWebBrowser.h"
#include "ScreenFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

class TestRealParts : public QObject {
    Q_OBJECT
private slots:
    void paintsFramesLinesAndTiles();
    void webPageLoadsAndReloads();
    void stickyConditionsSwitchLayer();
};

void TestRealParts::paintsFramesLinesAndTiles() {
    ScreenFixture f(
        "<gui><window defaultcondition='a'>"
        "<elem type='frame' x='10' y='10' w='50' h='30' color='#FF0000'/>"
        "<elem type='line' x='10' y='60' w='100' h='1' color='#00FF00'/>"
        "<elem type='line' x='150' y='10' w='1' h='90' color='#0000FF'/>"
        "<elem type='image' src='tile.png' x='200' y='10' w='20' h='12'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='300' h='120'/>"
        "</conditions></gui>");
    // A 4 x 4 tile: the left half white, the right half yellow.
    QImage tile(4, 4, QImage::Format_RGB32);
    tile.fill(Qt::white);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            tile.setPixelColor(x, y, Qt::yellow);
    QDir().mkpath(f.cwd.filePath("images"));
    QVERIFY(tile.save(f.cwd.filePath("images/tile.png")));
    QVERIFY(f.load());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    const QImage shot = f->grab().toImage();
    QCOMPARE(shot.size(), QSize(300, 120));
    // Frame outline on its bounds, black inside.
    QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(35, 10), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(59, 39), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(35, 25), QColor(Qt::black));
    // The horizontal line runs from its start to the end coordinate 100.
    QCOMPARE(shot.pixelColor(10, 60), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(99, 60), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(120, 60), QColor(Qt::black));
    // The vertical line reaches the vertical coordinate 90.
    QCOMPARE(shot.pixelColor(150, 50), QColor(Qt::blue));
    // The picture repeats across its 20 x 12 box.
    for (int x = 200; x < 220; ++x) {
        const QColor expected = ((x - 200) % 4) < 2 ? QColor(Qt::white) : QColor(Qt::yellow);
        QCOMPARE(shot.pixelColor(x, 10), expected);
        QCOMPARE(shot.pixelColor(x, 21), expected);
    }
    QCOMPARE(shot.pixelColor(225, 10), QColor(Qt::black));
}

void TestRealParts::webPageLoadsAndReloads() {
    PageServer server;
    QVERIFY(server.start());
    ScreenFixture f(
        "<gui><window defaultcondition='a'>"
        "<elem type='browser' x='0' y='0' w='200' h='100'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='200' h='100'/>"
        "</conditions></gui>",
        true);
    GetSetting("url", server.url());
    GetSetting("refreshtime", QString("0.5"));
    auto* browser = dynamic_cast<QtWebBrowser*>(f->Browser);
    QVERIFY(browser);
    QSignalSpy loaded(browser->view(), &QWebEngineView::loadFinished);
    QVERIFY(f.load());
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(f->Browser->LocationURL(), server.url());
    // The refresh timer reloads the page from the server, again and again.
    QTRY_VERIFY_WITH_TIMEOUT(server.pageRequests >= 4, 30000);
}

void TestRealParts::stickyConditionsSwitchLayer() {
    ScreenFixture f(
        "<gui><window defaultcondition='normal'/><conditions>"
        "<entry name='normal' x='10' y='20' w='200' h='100'/>"
        "<entry name='top' x='30' y='40' w='150' h='80' sticky='1'/>"
        "</conditions></gui>");
    QVERIFY(f.load());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(!f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ExecuteAction("condition:top");
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f->isVisible());
    QTRY_COMPARE(f->geometry(), QRect(30, 40, 150, 80));
    ExecuteAction("condition:normal");
    QVERIFY(!f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f->isVisible());
    QTRY_COMPARE(f->geometry(), QRect(10, 20, 200, 100));
    // Sticky mode on and off by itself keeps place and size.
    ExecuteAction("sticky");
    QVERIFY(gSticky);
    QVERIFY(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QTRY_COMPARE(f->geometry(), QRect(10, 20, 200, 100));
    ExecuteAction("sticky");
    QVERIFY(!gSticky);
    QVERIFY(!f->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

OVERLAY_TEST_MAIN(TestRealParts)
#include "tst_realparts.moc"
