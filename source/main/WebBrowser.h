#pragma once

#include <QString>

class QWidget;

// The web browser control, with the operations the display uses.
class WebBrowser {
public:
    virtual ~WebBrowser() = default;
    virtual QWidget* widget() = 0;
    // Goes to an address. A text that is not an absolute address but names an
    // existing local file (relative to the current directory) loads that file.
    virtual void Navigate(const QString& address) = 0;
    // The address shown; empty while nothing has been loaded.
    virtual QString LocationURL() const = 0;
    // Reloads the current page.
    virtual void Refresh() = 0;
};

// The address a text stands for, as Navigate reads it. The empty text gives
// the blank page.
class QUrl;
QUrl AddressToUrl(const QString& address);
