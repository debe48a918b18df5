/*
 * Puts the browser control on a QWebEngineView; AddressToUrl turns the typed text into the URL
 * that Navigate loads.
 */
#include "QtWebBrowser.h"

#include "WebRendering.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

// Checks in order. Empty text gives about:blank. A valid absolute URL with a scheme of two or more
// letters is kept, so "c:/x", whose scheme is "c", falls through. An existing file relative to the
// current directory becomes a file URL. Anything else goes to QUrl::fromUserInput.
QUrl AddressToUrl(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    const QUrl url(text);
    if (url.isValid() && !url.isRelative() && url.scheme().size() > 1)
        return url;
    const QFileInfo file(QDir::current(), text);
    if (file.exists())
        return QUrl::fromLocalFile(file.absoluteFilePath());
    return QUrl::fromUserInput(text, QDir::currentPath());
}

QtWebBrowser::QtWebBrowser(QWidget* parent) {
    // Decided before the first view exists.
    ChooseWebRendering();
    m_view = new QWebEngineView(parent);
}

QWidget* QtWebBrowser::widget() {
    return m_view;
}

void QtWebBrowser::Navigate(const QString& address) {
    m_view->load(AddressToUrl(address));
}

QString QtWebBrowser::LocationURL() const {
    return m_view->url().toString();
}

void QtWebBrowser::Refresh() {
    m_view->reload();
}
