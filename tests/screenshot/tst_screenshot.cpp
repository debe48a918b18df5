// Screenshots: what the X screen shows of the window (the real web page
// included) delivered as a PNG into a directory and by PUT to the tests' HTTP
// server; the failures, and the limit of one screenshot in an interval.

#include "CDisplay.h"
#include "MediaPlayer.h"
#include "MediaServer.h"
#include "MediaSupport.h"
#include "ScreenFixture.h"
#include "Screenshot.h"
#include "ScreenshotGate.h"
#include "WindowGrab.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The limit in milliseconds for every wait here: grabs, send results and the page or frame showing
// up.
constexpr int kTimeout = 30000;
const QColor kPageColor(0x1a, 0x2b, 0x3c);

// Counts pixels exactly equal to the colour, with the rect's right and bottom edges included. A
// rect filled with the colour gives width × height.
int pixelsOf(const QImage& image, const QRect& rect, const QColor& color) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

// A picture of four coloured quarters.
QImage quarters() {
    // Red top-left, green top-right and bottom-left, blue bottom-right. It is rebuilt on each
    // call, so a call can serve as the expected image.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (x >= 32 || y >= 24)
                image.setPixelColor(x, y, x >= 32 && y >= 24 ? Qt::blue : Qt::green);
    return image;
}

// The window as the display server shows it, read band by band.
QImage grabbed() {
    // The grab reports through the done signal. A timeout gives a null QImage, which pixelsOf and
    // near treat as a mismatch rather than a crash.
    WindowGrab* grab = CDisplay::Current()->StartGrab();
    QSignalSpy done(grab, &WindowGrab::done);
    if (!done.wait(kTimeout))
        return QImage();
    return done.first().first().value<QImage>();
}

}  // namespace

class TestScreenshot : public QObject {
    Q_OBJECT
private slots:
    void gate_data();
    void gate();
    void pngShowsWhatTheScreenShows();
    void pngShowsTheVideoFrame();
    void putDeliversThePng();
    void failures_data();
    void failures();
};

void TestScreenshot::gate_data() {
    // Requests at these times (ms) and what each is told: T take, B busy,
    // Q quiet.
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QString>("verdicts");
    QTest::newRow("first") << QList<int>{0} << "T";
    // The first request is taken and the one right after it is told busy once. Later requests
    // inside the interval are quiet, even at 9999 ms.
    QTest::newRow("flood answered once") << QList<int>{0, 10, 20, 9999} << "TBQQ";
    // At 10000 ms a request is taken again, and the next one is busy again.
    QTest::newRow("after the interval") << QList<int>{0, 10, 10000, 10001} << "TBTB";
    // Busy at 5000 uses up the busy answer, so 12000 is taken without a quiet answer in between.
    // 12001 is busy and 12002 quiet.
    QTest::newRow("busy again after the next")
        << QList<int>{0, 5000, 12000, 12001, 12002} << "TBTBQ";
}

void TestScreenshot::gate() {
    QFETCH(QList<int>, times);
    QFETCH(QString, verdicts);
    // A fresh gate for each row, so its times count from that row's own first request.
    ScreenshotGate gate;
    QString told;
    for (int t : times) {
        switch (gate.Ask(t)) {
            case ScreenshotGate::Verdict::Take:
                told += u'T';
                break;
            case ScreenshotGate::Verdict::Busy:
                told += u'B';
                break;
            case ScreenshotGate::Verdict::Quiet:
                told += u'Q';
                break;
        }
    }
    QCOMPARE(told, verdicts);
}

void TestScreenshot::pngShowsWhatTheScreenShows() {
    ScreenFixture f(
        "<gui><window defaultcondition='a'>"
        "<elem type='browser' x='0' y='80' w='400' h='200'/>"
        "</window><conditions><entry name='a' x='0' y='0' w='400' h='300'/>"
        "</conditions></gui>",
        true);
    QVERIFY(
        f.cwd.write("page.html", "<html><body style='margin:0;background:#1a2b3c'></body></html>"));
    GetSetting("url", QString("page.html"));
    QVERIFY(f.load());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The same place as the browser element: x 0, y 80, 400 × 200.
    const QRect page(0, 80, 400, 200);
    // The web page draws in a window of its own: it is there once the X
    // server shows it.
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(grabbed(), page, kPageColor) == page.width() * page.height(),
                             kTimeout);

    // Only once the grab shows the page colour everywhere is a shot sent, so the PNG can be
    // checked for exact colours.
    QTemporaryDir out;
    ScreenshotSender sender;
    QSignalSpy finished(&sender, &ScreenshotSender::finished);
    const QUrl target = QUrl::fromLocalFile(out.filePath("screen.png"));
    sender.Send(grabbed(), target);
    QVERIFY(finished.wait(kTimeout));
    // finished carries success and then the target URL as text.
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(1).toString(), target.toString());
    // Written under another name and renamed: only the PNG is there.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"screen.png"});
    const QImage png(out.filePath("screen.png"), "PNG");
    QCOMPARE(png.size(), f.window->size());
    QCOMPARE(pixelsOf(png, page, kPageColor), page.width() * page.height());
    // Above the page, the window's black.
    const QRect above(0, 0, 400, 70);
    // Seventy rows, leaving ten black rows that are not checked before the page starts at y 80.
    QCOMPARE(pixelsOf(png, above, Qt::black), above.width() * above.height());
}

void TestScreenshot::pngShowsTheVideoFrame() {
    ScreenFixture f(kPlayerScreen);
    QVERIFY(f.cwd.picture("images/b.png", QSize(16, 16), Qt::blue));
    QVERIFY(f.load());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QColor frame(0x20, 0xc0, 0x40);
    const QString video = f.cwd.filePath("video.avi");
    QVERIFY(WriteFile(video, MotionJpegAvi(250, 25, frame)));
    f->Playlist_OLEDragDrop({video});
    f->Active(0);
    // The player's place (400,30 200x150) shows the frame: its middle has the
    // frame's colour, give or take what JPEG and the colour conversion make
    // of it (the window around is black).
    const QPoint middle(500, 105);
    auto near = [&](const QImage& image) {
        if (image.isNull())
            return false;
        const QColor c = image.pixelColor(middle);
        // Each channel may be off by under 40, so JPEG and colour-conversion drift pass while the
        // black around the player does not.
        return std::abs(c.red() - frame.red()) < 40 && std::abs(c.green() - frame.green()) < 40 &&
               std::abs(c.blue() - frame.blue()) < 40;
    };
    // Retried until the frame is on screen, since playback starts some time after Active(0).
    QTRY_VERIFY_WITH_TIMEOUT(near(grabbed()), kTimeout);
    QTemporaryDir out;
    ScreenshotSender sender;
    QSignalSpy finished(&sender, &ScreenshotSender::finished);
    sender.Send(grabbed(), QUrl::fromLocalFile(out.filePath("video.png")));
    QVERIFY(finished.wait(kTimeout));
    QVERIFY(finished.first().at(0).toBool());
    QVERIFY(near(QImage(out.filePath("video.png"), "PNG")));
    // Stops playback before the fixture is torn down.
    f->WMP->Stop();
}

void TestScreenshot::putDeliversThePng() {
    QTemporaryDir root;
    MediaServer server;
    QVERIFY(server.start(root.path()));
    ScreenshotSender sender;
    QSignalSpy finished(&sender, &ScreenshotSender::finished);
    const QUrl target(server.base() + "shots/DAZira.png");
    sender.Send(quarters(), target);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(1).toString(), target.toString());
    const QImage png(root.filePath("shots/DAZira.png"), "PNG");
    // The loaded PNG is converted to RGB32, the format of quarters(), so the two images compare
    // pixel for pixel.
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), quarters());
    // The server records requests by path: exactly one, a PUT with the PNG content type.
    const QList<QJsonObject> puts = server.requests("/shots/DAZira.png");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().value("method").toString(), QString("PUT"));
    QCOMPARE(puts.first().value("Content-Type").toString(), QString("image/png"));
}

void TestScreenshot::failures_data() {
    QTest::addColumn<QString>("target");  // SERVER, DIR stand for the server and a directory
    QTest::addColumn<QString>("reason");
    QTest::newRow("server refuses") << "SERVERnope/DAZira.png"
                                    << "HTTP status 403";
    // Port 1 is expected to have no listener, so the connection is refused.
    QTest::newRow("no server") << "http://127.0.0.1:1/DAZira.png"
                               << "refused";
    QTest::newRow("no such directory") << "file://DIR/none/DAZira.png"
                                       << "cannot write";
    QTest::newRow("other scheme") << "ftp://127.0.0.1/DAZira.png"
                                  << "not an http:, https: or file: address";
}

void TestScreenshot::failures() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir root;
    MediaServer server;
    QVERIFY(server.start(root.path()));
    // The placeholders are filled here, once the server's base and the temporary root are known.
    target.replace("SERVER", server.base()).replace("DIR", root.path());
    ScreenshotSender sender;
    QSignalSpy finished(&sender, &ScreenshotSender::finished);
    sender.Send(quarters(), QUrl(target));
    // finished may already have been emitted inside Send. Waiting then would time out, so one
    // recorded signal is enough.
    QVERIFY(finished.count() == 1 || finished.wait(kTimeout));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY2(finished.first().at(1).toString().contains(reason),
             qPrintable(finished.first().at(1).toString()));
    // No file may be left in the root, not even a partly written one.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList());
}

int main(int argc, char* argv[]) {
    PrepareQuietAudio();
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    // A fixed 96 DPI keeps the window's pixel sizes independent of the display's settings.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestScreenshot tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_screenshot.moc"
