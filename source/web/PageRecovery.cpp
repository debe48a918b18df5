/*
 * Turns the browser's load and render-process signals into automatic reloads of the page that
 * failed. A failed load, or a second renderer end before the page is back, starts a one-shot timer
 * whose delay doubles each time up to a cap. A success stops any waiting retry, resets the delay
 * and clears both flags. The first renderer end reloads on the next turn of the event loop
 * instead. Every message passes through a FaultLog keyed by its fault text, so the same fault
 * reaches standard error and the reported signal at most once per interval.
 */
#include "PageRecovery.h"

#include "SettingValues.h"
#include "WebBrowser.h"

#include <algorithm>
#include <cstdio>

namespace {

// Shared by all instances; each constructed PageRecovery copies it, and every success resets to
// it, so a test value also reaches existing instances at their next success.
std::chrono::milliseconds gFirstDelay = PageRecovery::kFirstRetryDelay;

// The cap keeps the constants' ratio, 300000 / 10000 = 30, so a test first delay of 100 ms gives a
// longest delay of 3000 ms.
std::chrono::milliseconds longestDelay() {
    return gFirstDelay * (PageRecovery::kLongestRetryDelay / PageRecovery::kFirstRetryDelay);
}

// Up to four significant digits: 10000 ms gives "10" and 1500 ms gives "1.5".
QString seconds(std::chrono::milliseconds delay) {
    return QString::number(double(delay.count()) / 1000.0, 'g', 4);
}

}  // namespace

void PageRecovery::SetFirstRetryDelayForTests(std::chrono::milliseconds delay) {
    gFirstDelay = delay;
}

PageRecovery::PageRecovery(WebBrowser* browser, QObject* parent)
    : QObject(parent), m_browser(browser), m_delay(gFirstDelay) {
    // Single shot: each failure schedules one load, and a retry that fails again emits loadFailed,
    // which schedules the next one.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PageRecovery::loadAgain);
    connect(browser, &WebBrowser::loadStarted, this, &PageRecovery::onLoadStarted);
    connect(browser, &WebBrowser::loadSucceeded, this, &PageRecovery::onLoadSucceeded);
    connect(browser, &WebBrowser::loadFailed, this, &PageRecovery::onLoadFailed);
    connect(browser, &WebBrowser::renderProcessEnded, this, &PageRecovery::onRenderProcessEnded);
}

std::chrono::milliseconds PageRecovery::RetryDelay() const {
    return std::chrono::milliseconds(m_retry.interval());
}

void PageRecovery::onLoadStarted(const QString& address) {
    m_lastStarted = address;
    // The browser has been sent elsewhere (the action "url"): going back to
    // the page that failed would undo that.
    if (m_retry.isActive() && address != m_address)
        m_retry.stop();
}

void PageRecovery::onLoadSucceeded(const QString& address) {
    m_retry.stop();
    m_delay = gFirstDelay;
    m_reloading = false;
    // Only a recovery after a reported fault is announced, under its own key so that it is not
    // throttled with the failure messages.
    if (m_faulty) {
        m_faulty = false;
        report(QStringLiteral("back ") + address,
               QStringLiteral("the web page %1 is shown again").arg(WithoutCredentials(address)));
    }
}

void PageRecovery::onLoadFailed(const QString& address, const QString& why) {
    m_faulty = true;
    m_address = address;
    // The key includes the reason, so a new kind of failure for the same page is reported even
    // within the interval.
    report(QStringLiteral("failed ") + address + u' ' + why,
           QStringLiteral("the web page %1 did not load (%2); trying again in %3 s")
               .arg(WithoutCredentials(address), why, seconds(m_delay)));
    scheduleRetry();
}

void PageRecovery::onRenderProcessEnded(const QString& why) {
    m_faulty = true;
    // The page actually shown is preferred; before anything has loaded it is empty, so the address
    // of the last load begun is used.
    if (m_browser && !m_browser->LocationURL().isEmpty())
        m_address = m_browser->LocationURL();
    else
        m_address = m_lastStarted;
    // m_reloading stays set until a success, so a renderer that ends again before then takes the
    // delayed, doubling path below.
    if (!m_reloading) {
        m_reloading = true;
        report(QStringLiteral("renderer ") + why,
               QStringLiteral("the web page's render process %1; loading %2 again")
                   .arg(why, WithoutCredentials(m_address)));
        // Not from inside the engine's own notification.
        m_retry.start(0);
        return;
    }
    report(QStringLiteral("renderer again ") + why,
           QStringLiteral("the web page's render process %1 again before the page was back; "
                          "loading %2 again in %3 s")
               .arg(why, WithoutCredentials(m_address), seconds(m_delay)));
    scheduleRetry();
}

void PageRecovery::scheduleRetry() {
    // The timer takes the present delay and the next one doubles: 10, 20, 40, 80 and 160 s, then
    // 300 s instead of 320.
    m_retry.start(m_delay);
    m_delay = std::min(m_delay * 2, longestDelay());
}

void PageRecovery::loadAgain() {
    // Does nothing once the browser object is gone (the QPointer is null) or when no address was
    // ever known.
    if (m_browser && !m_address.isEmpty())
        m_browser->Navigate(m_address);
}

void PageRecovery::report(const QString& fault, const QString& line) {
    if (!m_log.shouldReport(fault, FaultLog::now()))
        return;
    std::fprintf(stderr, "overlay: %s\n", qPrintable(line));
    emit reported(line);
}
