#pragma once

#include "WebBrowser.h"

class QWebEngineView;

// The real web engine behind the browser control. A failed load leaves the
// page that was shown before (or the blank page) instead of the engine's
// error page: an unattended screen should not show a browser's complaint.
class QtWebBrowser : public WebBrowser {
    Q_OBJECT
public:
    explicit QtWebBrowser(QWidget* parent);
    QWidget* widget() override;
    void Navigate(const QString& address) override;
    QString LocationURL() const override;
    void Refresh() override;
    QWebEngineView* view() const { return m_view; }

private:
    QWebEngineView* m_view = nullptr;
};
