/*
 * Wraps a QWebEngineView as the WebBrowser control. AddressToUrl turns a typed text into a URL,
 * and the page's loadingChanged and renderProcessTerminated notifications become the WebBrowser
 * signals with short reason texts. The graphics API is settled before the view is created.
 */
#include "QtWebBrowser.h"

#include "WebRendering.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

// Tried in order: the blank page for empty text, an absolute URL, an existing file relative to the
// current directory, and finally QUrl::fromUserInput with the current directory as its working
// directory.
QUrl AddressToUrl(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    const QUrl url(text);
    // A scheme of one letter is refused so that a drive path such as C:/page.html is not read as a
    // URL; it falls through to the file check.
    if (url.isValid() && !url.isRelative() && url.scheme().size() > 1)
        return url;
    const QFileInfo file(QDir::current(), text);
    if (file.exists())
        return QUrl::fromLocalFile(file.absoluteFilePath());
    return QUrl::fromUserInput(text, QDir::currentPath());
}

namespace {

QString failureText(const QWebEngineLoadingInfo& info) {
    // The engine's texts for HTTP statuses are templates of its error page.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("HTTP status %1").arg(info.errorCode());
    if (info.errorString().isEmpty())
        return QStringLiteral("error %1").arg(info.errorCode());
    return info.errorString();
}

QString terminationText(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    switch (status) {
        case QWebEnginePage::CrashedTerminationStatus:
            return QStringLiteral("crashed");
        case QWebEnginePage::KilledTerminationStatus:
            return QStringLiteral("killed");
        case QWebEnginePage::AbnormalTerminationStatus:
            return QStringLiteral("ended with status %1").arg(exitCode);
        // A normal end has no detail to give and gives the plain "ended" below.
        case QWebEnginePage::NormalTerminationStatus:
            break;
    }
    return QStringLiteral("ended");
}

}  // namespace

QtWebBrowser::QtWebBrowser(QWidget* parent) {
    // Decided before the first view exists.
    ChooseWebRendering();
    m_view = new QWebEngineView(parent);
    m_view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    QWebEnginePage* page = m_view->page();
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // The URL of this load, which may differ from the view's current address while the load is
        // not finished.
        const QString address = info.url().toString();
        switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                emit loadStarted(address);
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                emit loadSucceeded(address);
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                emit loadFailed(address, failureText(info));
                break;
            // A stopped load was replaced or cancelled, which the WebBrowser contract does not
            // count as a failure, so no signal is sent.
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                break;
        }
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                emit renderProcessEnded(terminationText(status, exitCode));
            });
}

QWidget* QtWebBrowser::widget() {
    return m_view;
}

void QtWebBrowser::Navigate(const QString& address) {
    m_view->load(AddressToUrl(address));
}

QString QtWebBrowser::LocationURL() const {
    // A view that has loaded nothing has an empty URL, which gives the empty text.
    return m_view->url().toString();
}

void QtWebBrowser::Refresh() {
    m_view->reload();
}
