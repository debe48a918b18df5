// Media by address and screenshots, commanded through a real IRC server
// (ngircd) on loopback, with the tests' HTTP server for the media and the
// uploads, under an X server (the screenshot reads the screen).

#include "Actions.h"
#include "Errors.h"  // before ScreenFixture.h, which uses StartupError
#include "FIrc.h"
#include "IrcTestSupport.h"
#include "MediaCache.h"
#include "MediaFetch.h"
#include "MediaServer.h"
#include "MediaSupport.h"
#include "ScreenFixture.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

class TestIrcMedia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressesAreFetchedAndCounted();
    void screenshotsAnswerInTheChannel();

private:
    // The bot joined in #zun with the operator user there.
    bool joinBot();
    int notices(const QString& containing) const {
        return int(sent.filter(QRegularExpression("^NOTICE #zun :" +
                                                  QRegularExpression::escape(containing)))
                       .size());
    }

    MediaServer media;
    QTemporaryDir served;
    QTemporaryDir cacheDir;
    std::unique_ptr<NgircdServer> server;
    std::unique_ptr<ScreenFixture> screen;
    std::unique_ptr<IrcTestClient> op;
    std::unique_ptr<FIrc> irc;
    QStringList sent;
};

void TestIrcMedia::initTestCase() {
    if (!NgircdServer::available())
        QSKIP("ngircd is not installed (scripts/setup installs it)");
    QVERIFY(WriteFile(served.filePath("tone.wav"), ToneWav(200)));
    QVERIFY(media.start(served.path()));
    // Long enough that the file held back by the server is still to come
    // when the status is asked for.
    SetMediaTimingForTest({3000, 3000});
}

void TestIrcMedia::init() {
    screen = std::make_unique<ScreenFixture>(CommandScreenDefinition());
    QVERIFY(screen->cwd.picture("images/play.png", QSize(16, 16), Qt::green));
    GetSetting(QStringLiteral("mediaurls"), media.prefix());
    GetSetting(QStringLiteral("mediacache"), cacheDir.path());
    QString error;
    QVERIFY2(screen->load(&error), qPrintable(error));
    server = std::make_unique<NgircdServer>();
    server->operatorPassword = "opw";
    QVERIFY2(server->start(&error), qPrintable(error));
    op = std::make_unique<IrcTestClient>(QStringLiteral("op"));
    sent.clear();
}

void TestIrcMedia::cleanup() {
    ResetIrcTimingForTest();
    irc.reset();
    op.reset();
    server.reset();
    screen.reset();
}

bool TestIrcMedia::joinBot() {
    if (!op->logOn(server->port))
        return false;
    op->sendLine("JOIN #zun");
    // Several lines at once from a user exempt from the server's flood limit.
    op->sendLine("OPER oper opw");
    op->sendLine("MODE op +F");
    if (!op->waitFor("MODE op :+F") && !op->waitFor("MODE op +F"))
        return false;
    GetSetting(QStringLiteral("ircserver"), QStringLiteral("127.0.0.1"));
    GetSetting(QStringLiteral("ircport"), QString::number(server->port));
    GetSetting(QStringLiteral("ircconnect"), QStringLiteral("1"));
    irc = std::make_unique<FIrc>();
    connect(&irc->Link(), &IrcLink::lineSent, [this](const QString& line) { sent << line; });
    irc->Form_Load();
    return op->waitFor(":DAZira!~zunbot@localhost JOIN :#zun");
}

void TestIrcMedia::addressesAreFetchedAndCounted() {
    QVERIFY(joinBot());
    const QString address = media.prefix() + "busy/tone.wav";
    StderrCapture err;
    op->sendLine("PRIVMSG #zun :!addfile " + address.toUtf8());
    op->sendLine("PRIVMSG #zun :!addfile http://127.0.0.1:1/m/tone.wav");
    op->sendLine("PRIVMSG #zun :!addfile file:///etc/passwd");
    // The download starts once the list has changed.
    QTRY_COMPARE_WITH_TIMEOUT(screen->window->Media->Fetching(), 1, 10000);
    op->sendLine("PRIVMSG #zun :!status");
    QVERIFY(op->waitFor(" | fetching 1 | up "));
    err.restore();
    // The entry's text is the address; the others are refused, each with a
    // line, and nothing is asked of where they point.
    QCOMPARE(screen->window->Playlist->count(), 1);
    QCOMPARE(screen->window->Playlist->item(0)->text(), address);
    QCOMPARE(err.text().count("refused: not an http: or https: address under mediaurls"), 2);
    MediaCache* cache = screen->window->Media;
    QTRY_VERIFY_WITH_TIMEOUT(!cache->CachedFile(address).isEmpty(), 20000);
    QCOMPARE(QFile(cache->CachedFile(address)).size(), QFile(served.filePath("tone.wav")).size());
    // Done: the status says nothing of fetching.
    sent.clear();
    IrcTiming timing = CurrentIrcTiming();
    timing.statusIntervalMs = 0;
    SetIrcTimingForTest(timing);
    op->sendLine("PRIVMSG #zun :!status");
    QVERIFY(op->waitFor(" | up ", 10000));
    QTRY_COMPARE(notices(""), 1);
    QVERIFY(!sent.last().contains("fetching"));
}

void TestIrcMedia::screenshotsAnswerInTheChannel() {
    QVERIFY(joinBot());
    QVERIFY(QTest::qWaitForWindowExposed(screen->window.get()));
    // Without an address, once; the requests that follow within the interval
    // get one "busy".
    for (int i = 0; i < 3; ++i)
        op->sendLine("PRIVMSG #zun :!screenshot");
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :screenshot: no screenshoturl set"));
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :screenshot: busy"));
    op->sendLine("PRIVMSG #zun :!condition night");
    QTRY_COMPARE(int(screen->window->FormLeft() / 15), 3);
    QCOMPARE(notices("screenshot"), 2);

    IrcTiming timing = CurrentIrcTiming();
    timing.screenshotIntervalMs = 0;
    SetIrcTimingForTest(timing);
    // Into a directory.
    QTemporaryDir shots;
    irc->Commands().ScreenshotUrl = QUrl::fromLocalFile(shots.path()).toString() + "/";
    op->sendLine("PRIVMSG #zun :!screenshot");
    const QString file = shots.filePath("DAZira.png");
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :screenshot " +
                        QUrl::fromLocalFile(file).toString().toUtf8()));
    QCOMPARE(QImage(file, "PNG").size(), screen->window->size());

    // By PUT.
    irc->Commands().ScreenshotUrl = media.base() + "shots/";
    op->sendLine("PRIVMSG #zun :!screenshot");
    QVERIFY(op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :screenshot " +
                        (media.base() + "shots/DAZira.png").toUtf8()));
    QCOMPARE(QImage(served.filePath("shots/DAZira.png"), "PNG").size(), screen->window->size());

    // A refusal is told.
    irc->Commands().ScreenshotUrl = media.base() + "nope/";
    op->sendLine("PRIVMSG #zun :!screenshot");
    QVERIFY(
        op->waitFor(":DAZira!~zunbot@localhost NOTICE #zun :screenshot failed: HTTP status 403"));
}

OVERLAY_TEST_MAIN(TestIrcMedia)
#include "tst_ircmedia.moc"
