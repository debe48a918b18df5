#include "IrcWindowLoader.h"

#include "FIrc.h"
#include "FMain.h"
#include "WebBrowser.h"

#include <QTimer>
#include <QWebEngineView>

namespace {
// From the end of the page's first load until its frame is on the screen.
constexpr int kFrameMs = 100;
}  // namespace

IrcWindowLoader::IrcWindowLoader(FMain* mainWindow, std::function<FIrc*()> load, int latestMs)
    : m_load(std::move(load)), m_latestMs(latestMs) {
    connect(mainWindow, &FMain::ircRequested, this, &IrcWindowLoader::showRequested);
    // The page may finish loading while the main window loads (it lets events
    // run), so its end is heard from the start.
    if (auto* view = qobject_cast<QWebEngineView*>(mainWindow->Browser->widget())) {
        connect(view, &QWebEngineView::loadFinished, this, &IrcWindowLoader::contentShown,
                Qt::SingleShotConnection);
    } else {
        m_contentShown = true;  // no web page to wait for
    }
}

IrcWindowLoader::~IrcWindowLoader() = default;

void IrcWindowLoader::Load() {
    m_mainLoaded = true;
    if (m_showWanted) {
        loadNow();
        return;
    }
    QTimer::singleShot(m_contentShown ? kFrameMs : m_latestMs, this, &IrcWindowLoader::loadNow);
}

void IrcWindowLoader::contentShown() {
    m_contentShown = true;
    if (m_mainLoaded)
        QTimer::singleShot(kFrameMs, this, &IrcWindowLoader::loadNow);
}

void IrcWindowLoader::loadNow() {
    if (m_window || m_loading || !m_load)
        return;
    m_loading = true;  // Form_Load lets events run
    m_window = m_load();
    m_loading = false;
    if (m_window && m_showWanted) {
        m_showWanted = false;
        m_window->ShowWithFocus();
    }
    emit loaded();
}

void IrcWindowLoader::showRequested() {
    if (m_window) {
        m_window->ShowWithFocus();
        return;
    }
    m_showWanted = true;
    // Before the main window is loaded, the IRC window still waits for it.
    if (m_mainLoaded)
        loadNow();
}
