// The web page comes back by itself with the real web engine under an X
// server: after its render process is killed, and when its server is down at
// start and comes up later, without a reload period.

#include "PageRecovery.h"
#include "PageServer.h"
#include "QtWebBrowser.h"
#include "ScreenFixture.h"

#include <signal.h>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>

using namespace std::chrono_literals;

namespace {

const QByteArray kBrowserScreen =
    "<gui><window defaultcondition='a'>"
    "<elem type='browser' x='0' y='0' w='200' h='100'/>"
    "</window><conditions><entry name='a' x='0' y='0' w='200' h='100'/>"
    "</conditions></gui>";

// The colour in the middle of what the window shows.
QColor shownColour(QWidget* window) {
    const QImage shot = window->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

}  // namespace

class TestWebRecovery : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void killedRendererComesBack();
    void serverDownAtStartIsShownLater();
    void failedReloadKeepsThePage();

private:
    // A window with the real browser on the address, never reloaded by the
    // refresh timer.
    std::unique_ptr<ScreenFixture> showPage(const QString& url);
    QWebEngineView* view(ScreenFixture& f) {
        return static_cast<QtWebBrowser*>(f->Browser)->view();
    }
};

void TestWebRecovery::cleanup() {
    PageRecovery::SetFirstRetryDelayForTests(PageRecovery::kFirstRetryDelay);
}

std::unique_ptr<ScreenFixture> TestWebRecovery::showPage(const QString& url) {
    auto f = std::make_unique<ScreenFixture>(kBrowserScreen, true);
    GetSetting("url", url);
    GetSetting("refreshtime", 0);
    if (!f->load())
        return nullptr;
    if (!QTest::qWaitForWindowExposed(f->window.get()))
        return nullptr;
    return f;
}

void TestWebRecovery::killedRendererComesBack() {
    PageServer server;
    QVERIFY(server.start());
    auto f = showPage(server.url());
    QVERIFY(f);
    QWebEngineView* v = view(*f);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(f->window.get()), server.background(), 30000);
    const qint64 pid = v->page()->renderProcessPid();
    QVERIFY(pid > 0);

    QSignalSpy ended(v->page(), &QWebEnginePage::renderProcessTerminated);
    QSignalSpy loaded(v, &QWebEngineView::loadFinished);
    QSignalSpy reported(f->window->findChild<PageRecovery*>(), &PageRecovery::reported);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(ended.wait(30000));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.last().first().toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(f->window.get()), server.background(), 30000);
    QVERIFY(v->page()->renderProcessPid() != pid);
    QCOMPARE(server.pageRequests, 2);
    QVERIFY(!reported.isEmpty());
    QVERIFY2(reported.first().first().toString().startsWith("the web page's render process killed"),
             qPrintable(reported.first().first().toString()));
}

void TestWebRecovery::serverDownAtStartIsShownLater() {
    PageRecovery::SetFirstRetryDelayForTests(200ms);
    const quint16 port = FreePagePort();
    QVERIFY(port);
    PageServer server;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    auto f = showPage(url);
    QVERIFY(f);
    QSignalSpy loaded(view(*f), &QWebEngineView::loadFinished);
    // Refused at least twice: the retries go on while the server is down.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 2, 30000);
    for (const auto& result : loaded)
        QCOMPARE(result.first().toBool(), false);
    QVERIFY(server.start(port));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().first().toBool(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(f->window.get()), server.background(), 30000);
    QCOMPARE((*f)->Browser->LocationURL(), url);
}

void TestWebRecovery::failedReloadKeepsThePage() {
    PageRecovery::SetFirstRetryDelayForTests(200ms);
    PageServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    auto f = showPage(server.url());
    QVERIFY(f);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(f->window.get()), server.background(), 30000);
    server.stop();
    QSignalSpy failed((*f)->Browser, &WebBrowser::loadFailed);
    (*f)->Browser->Refresh();
    QVERIFY(failed.wait(30000));
    // The page stays on screen, not the engine's error page.
    QCOMPARE(shownColour(f->window.get()), server.background());
    QVERIFY(failed.wait(30000));
    QCOMPARE(shownColour(f->window.get()), server.background());
    // And the page is loaded again once its server is back.
    PageServer again(Qt::darkGreen);
    QVERIFY(again.start(port));
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(f->window.get()), QColor(Qt::darkGreen), 30000);
}

OVERLAY_TEST_MAIN(TestWebRecovery)
#include "tst_webrecovery.moc"
