// The IRC window at start-up: it is loaded after the main window, once the
// screen shows its first content, and the action "irc" shows it whenever it
// runs, also before the window exists.

#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcWindowLoader.h"
#include "ScreenFixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWebEngineView>

namespace {

// A screen with a toolbar; `pressed` makes its "irc" toggle a start action.
QByteArray screenWithIrcButton(bool pressed) {
    return QByteArray(
               "<gui><window defaultcondition='a'><toolbar x='0' y='0' w='100'>"
               "<togglebutton action='irc' image='irc.png'") +
           (pressed ? " pressed='1'" : "") +
           "/></toolbar><elem type='browser' x='0' y='30' w='200' h='100'/></window>"
           "<conditions><entry name='a' x='0' y='0' w='200' h='130'/></conditions></gui>";
}

}  // namespace

class TestIrcStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ircShows_data();
    void ircShows();
    void waitsForTheFirstContent();
    void pageThatNeverEndsDoesNotHoldItBack();

private:
    // The loader as the program makes it, before the main window loads.
    void makeLoader(ScreenFixture& f, int latestMs = 5000) {
        loader = std::make_unique<IrcWindowLoader>(
            f.window.get(),
            [this] {
                ++loads;
                irc = std::make_unique<FIrc>();
                irc->Form_Load();
                return irc.get();
            },
            latestMs);
    }

    std::unique_ptr<FIrc> irc;
    std::unique_ptr<IrcWindowLoader> loader;
    int loads = 0;
};

void TestIrcStartup::init() {
    loads = 0;
}

void TestIrcStartup::cleanup() {
    loader.reset();
    irc.reset();
}

void TestIrcStartup::ircShows_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("start action") << "start";
    QTest::newRow("while the main window loads") << "loading";
    QTest::newRow("before the first content") << "waiting";
    QTest::newRow("later") << "later";
}

void TestIrcStartup::ircShows() {
    QFETCH(QString, when);
    ScreenFixture f(screenWithIrcButton(when == "start"));
    QVERIFY(f.cwd.picture("images/irc.png", QSize(16, 16), Qt::blue));
    makeLoader(f, 60000);
    QSignalSpy loaded(loader.get(), &IrcWindowLoader::loaded);
    if (when == "loading") {
        // Runs in the loader's first yield to the event loop.
        QTimer::singleShot(0, f.window.get(), [] { ExecuteAction("irc"); });
    }
    QVERIFY(f.load());
    loader->Load();  // as start-up does after the main window
    if (when == "waiting")
        ExecuteAction("irc");
    QVERIFY(loaded.count() == 1 || loaded.wait(10000));
    QVERIFY(irc);
    if (when == "later") {
        QVERIFY(!irc->isVisible());
        ExecuteAction("irc");
    }
    QTRY_VERIFY(irc->isVisible());
    QCOMPARE(loads, 1);
    // Hidden again, the action shows the same window once more.
    irc->hide();
    ExecuteAction("irc");
    QTRY_VERIFY(irc->isVisible());
    QCOMPARE(loads, 1);
}

void TestIrcStartup::waitsForTheFirstContent() {
    ScreenFixture f(screenWithIrcButton(false), true);
    QVERIFY(f.cwd.picture("images/irc.png", QSize(16, 16), Qt::blue));
    QVERIFY(f.cwd.write("page.html", "<html><body>page</body></html>"));
    GetSetting("url", QString("page.html"));
    auto* view = qobject_cast<QWebEngineView*>(f->Browser->widget());
    QVERIFY(view);
    QSignalSpy pageLoaded(view, &QWebEngineView::loadFinished);
    bool pageWasLoaded = false;
    loader = std::make_unique<IrcWindowLoader>(
        f.window.get(),
        [&] {
            pageWasLoaded = pageLoaded.count() > 0;
            irc = std::make_unique<FIrc>();
            irc->Form_Load();
            return irc.get();
        },
        60000);
    QSignalSpy loaded(loader.get(), &IrcWindowLoader::loaded);
    QVERIFY(f.load());
    loader->Load();
    QVERIFY(!loader->Window());
    QVERIFY(loaded.wait(30000));
    QVERIFY(pageWasLoaded);
    QVERIFY(loader->Window());
    QVERIFY(!irc->isVisible());
}

void TestIrcStartup::pageThatNeverEndsDoesNotHoldItBack() {
    // A server that takes the request and never answers.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            held << socket;
    });
    ScreenFixture f(screenWithIrcButton(false), true);
    QVERIFY(f.cwd.picture("images/irc.png", QSize(16, 16), Qt::blue));
    GetSetting("url", QString("http://127.0.0.1:%1/").arg(server.serverPort()));
    auto* view = qobject_cast<QWebEngineView*>(f->Browser->widget());
    QVERIFY(view);
    QSignalSpy pageLoaded(view, &QWebEngineView::loadFinished);
    makeLoader(f, 1000);
    QSignalSpy loaded(loader.get(), &IrcWindowLoader::loaded);
    QVERIFY(f.load());
    loader->Load();
    QVERIFY(loaded.wait(30000));
    QVERIFY(irc);
    QCOMPARE(pageLoaded.count(), 0);
    QTRY_VERIFY(!held.isEmpty());  // the page was asked for all along
}

OVERLAY_TEST_MAIN(TestIrcStartup)
#include "tst_ircstartup.moc"
