// The web page's recovery from failed loads and ended render processes, over a
// browser that the test drives (the real engine: tst_webrecovery).

#include "FaultLog.h"
#include "PageRecovery.h"
#include "WebBrowser.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Records what it is asked to do; the test says what the page does.
class DrivenBrowser : public WebBrowser {
public:
    QWidget* widget() override { return &m_widget; }
    void Navigate(const QString& address) override { calls << "navigate:" + address; }
    QString LocationURL() const override { return location; }
    void Refresh() override { calls << "refresh"; }

    // A load of the address that ends as told.
    void succeed(const QString& address) {
        emit loadStarted(address);
        location = address;
        emit loadSucceeded(address);
    }
    void fail(const QString& address, const QString& why = "net::ERR_CONNECTION_REFUSED") {
        emit loadStarted(address);
        emit loadFailed(address, why);
    }

    QStringList calls;
    QString location;

private:
    QWidget m_widget;
};

const QString kPage = QStringLiteral("http://127.0.0.1:8080/");

}  // namespace

class TestPageRecovery : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void faultLog_data();
    void faultLog();
    void delaysDoubleUpToFiveMinutes();
    void retryLoadsTheFailedPage();
    void anotherAddressCancelsTheRetry();
    void endedRendererReloadsAtOnce_data();
    void endedRendererReloadsAtOnce();
    void rendererEndingAgainWaits();
    void reportsOnceAMinute();
    void reportsHideThePagesCredentials();
};

void TestPageRecovery::cleanup() {
    PageRecovery::SetFirstRetryDelayForTests(PageRecovery::kFirstRetryDelay);
}

void TestPageRecovery::faultLog_data() {
    // Events "fault@seconds", the interval one minute; the expected answers.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<bool>>("expected");
    QTest::newRow("first time") << QStringList{"a@0"} << QList<bool>{true};
    QTest::newRow("same fault within the minute")
        << QStringList{"a@0", "a@1", "a@59.999"} << QList<bool>{true, false, false};
    QTest::newRow("same fault after the minute")
        << QStringList{"a@0", "a@30", "a@60", "a@61", "a@120"}
        << QList<bool>{true, false, true, false, true};
    QTest::newRow("other faults are their own") << QStringList{"a@0", "b@1", "a@2", "b@3", "c@4"}
                                                << QList<bool>{true, true, false, false, true};
}

void TestPageRecovery::faultLog() {
    QFETCH(QStringList, events);
    QFETCH(QList<bool>, expected);
    FaultLog log(60s);
    QList<bool> answers;
    for (const QString& e : events) {
        const QStringList parts = e.split(u'@');
        const auto at = std::chrono::milliseconds(qint64(parts[1].toDouble() * 1000));
        answers << log.shouldReport(parts[0], at + 1000h);
    }
    QCOMPARE(answers, expected);
}

void TestPageRecovery::delaysDoubleUpToFiveMinutes() {
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    QList<qint64> delays;
    for (int i = 0; i < 8; ++i) {
        browser.fail(kPage);
        QVERIFY(recovery.RetryPending());
        delays << recovery.RetryDelay().count() / 1000;
    }
    QCOMPARE(delays, (QList<qint64>{10, 20, 40, 80, 160, 300, 300, 300}));
    // A page shown starts the delays over.
    browser.succeed(kPage);
    QVERIFY(!recovery.RetryPending());
    browser.fail(kPage);
    QCOMPARE(recovery.RetryDelay(), 10s);
    QVERIFY(browser.calls.isEmpty());
}

void TestPageRecovery::retryLoadsTheFailedPage() {
    PageRecovery::SetFirstRetryDelayForTests(20ms);
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    browser.fail(kPage);
    QTRY_COMPARE(browser.calls, QStringList{"navigate:" + kPage});
    // Failing again, it goes on trying, each time waiting longer.
    browser.fail(kPage);
    QCOMPARE(recovery.RetryDelay(), 40ms);
    QTRY_COMPARE(browser.calls.size(), 2);
    browser.succeed(kPage);
    QVERIFY(!recovery.RetryPending());
    QCOMPARE(recovery.NextDelay(), 20ms);
}

void TestPageRecovery::anotherAddressCancelsTheRetry() {
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    browser.fail(kPage);
    QVERIFY(recovery.RetryPending());
    // The refresh timer reloads the same page: the retry stays.
    emit browser.loadStarted(kPage);
    QVERIFY(recovery.RetryPending());
    // The operator sends the browser elsewhere: no going back to the old page.
    emit browser.loadStarted("http://127.0.0.1:8081/other");
    QVERIFY(!recovery.RetryPending());
}

void TestPageRecovery::endedRendererReloadsAtOnce_data() {
    QTest::addColumn<QString>("shown");  // the browser's address when it ends
    QTest::addColumn<QString>("expected");
    QTest::newRow("page shown") << kPage << "navigate:" + kPage;
    QTest::newRow("first page still loading") << QString() << "navigate:" + kPage + "slow";
}

void TestPageRecovery::endedRendererReloadsAtOnce() {
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    emit browser.loadStarted(kPage + "slow");
    browser.location = shown;
    emit browser.renderProcessEnded("killed");
    // Not inside the engine's notification, but at the next turn of the loop.
    QVERIFY(browser.calls.isEmpty());
    QTRY_COMPARE(browser.calls, QStringList{expected});
}

void TestPageRecovery::rendererEndingAgainWaits() {
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    browser.succeed(kPage);
    emit browser.renderProcessEnded("crashed");
    QTRY_COMPARE(browser.calls.size(), 1);
    // Ending again before the page is back: no reloading in a loop.
    emit browser.renderProcessEnded("crashed");
    QVERIFY(recovery.RetryPending());
    QCOMPARE(recovery.RetryDelay(), 10s);
    // Once the page is back, the next end reloads at once again.
    browser.succeed(kPage);
    QVERIFY(!recovery.RetryPending());
    emit browser.renderProcessEnded("crashed");
    QTRY_COMPARE(browser.calls.size(), 2);
}

void TestPageRecovery::reportsOnceAMinute() {
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    QSignalSpy reported(&recovery, &PageRecovery::reported);
    for (int i = 0; i < 5; ++i)
        browser.fail(kPage);
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported[0][0].toString(),
             "the web page " + kPage +
                 " did not load (net::ERR_CONNECTION_REFUSED); trying again in 10 s");
    // Another cause is another fault.
    browser.fail(kPage, "HTTP status 503");
    QCOMPARE(reported.size(), 2);
    QVERIFY(reported[1][0].toString().contains("(HTTP status 503)"));
    browser.succeed(kPage);
    QCOMPARE(reported.size(), 3);
    QCOMPARE(reported[2][0].toString(), "the web page " + kPage + " is shown again");
    // A success without a fault before says nothing.
    browser.succeed(kPage);
    QCOMPARE(reported.size(), 3);
}

void TestPageRecovery::reportsHideThePagesCredentials() {
    // Standard error ends up in logs: no user name or password there.
    const QString page = QStringLiteral("http://board:s3cret@127.0.0.1:8080/screen");
    DrivenBrowser browser;
    PageRecovery recovery(&browser);
    QSignalSpy reported(&recovery, &PageRecovery::reported);
    browser.fail(page);
    browser.succeed(page);
    emit browser.renderProcessEnded("crashed");
    emit browser.renderProcessEnded("crashed");
    QCOMPARE(reported.size(), 4);
    for (const QList<QVariant>& line : reported) {
        QVERIFY2(!line[0].toString().contains("s3cret"), qPrintable(line[0].toString()));
        QVERIFY2(line[0].toString().contains("http://127.0.0.1:8080/screen"),
                 qPrintable(line[0].toString()));
    }
}

QTEST_MAIN(TestPageRecovery)
#include "tst_pagerecovery.moc"
