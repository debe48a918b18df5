/*
 * Declares the browser control backed by a QWebEngineView, which the constructor creates and
 * view() exposes for direct use.
 */
#pragma once

#include "WebBrowser.h"

class QWebEngineView;

// The real web engine behind the browser control.
class QtWebBrowser : public WebBrowser {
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
