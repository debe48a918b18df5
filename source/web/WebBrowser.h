#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The web browser control, with the operations the display uses and what it
// tells about its page (for the page's recovery, PageRecovery).
class WebBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QWidget* widget() = 0;
    // Goes to an address. A text that is not an absolute address but names an
    // existing local file (relative to the current directory) loads that file.
    virtual void Navigate(const QString& address) = 0;
    // The address shown; empty while nothing has been loaded.
    virtual QString LocationURL() const = 0;
    // Reloads the current page.
    virtual void Refresh() = 0;

signals:
    // A load has begun, to this address.
    void loadStarted(const QString& address);
    // A load has ended with the page shown.
    void loadSucceeded(const QString& address);
    // A load has ended without the page: the server could not be reached, the
    // host is unknown, or the server answered with an error status. A load
    // that another one replaced is not a failure.
    void loadFailed(const QString& address, const QString& why);
    // The process that draws the page has ended (crashed, killed, out of
    // memory); nothing is shown until the page is loaded again.
    void renderProcessEnded(const QString& why);
};

// The address a text stands for, as Navigate reads it. The empty text gives
// the blank page.
class QUrl;
QUrl AddressToUrl(const QString& address);
