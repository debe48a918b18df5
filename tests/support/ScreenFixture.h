#pragma once

// A fresh main window built from a definition written by the test.

#include "Actions.h"
#include "Errors.h"
#include "FMain.h"
#include "MBase.h"
#include "Platform.h"
#include "Registries.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QUrl>
#include <memory>

// A browser that records what it is asked to do, for tests that are not about
// the web page (the real web engine is tested on its own under Xvfb).
class RecordingBrowser : public WebBrowser {
public:
    RecordingBrowser();
    QWidget* widget() override { return m_widget; }
    void Navigate(const QString& address) override;
    QString LocationURL() const override { return m_location; }
    void Refresh() override;
    QStringList calls;

private:
    QWidget* m_widget;
    QString m_location;
};

// Start-up state as on a 1024 x 768 screen at 15 twips per pixel with a
// 30-pixel task bar, the built-in settings, an empty screen model.
void ResetProcessState();

// Writes guidef.xml (and any further files) into a temporary directory, makes
// it current and loads a main window from it.
class ScreenFixture {
public:
    explicit ScreenFixture(const QByteArray& guidef, bool realBrowser = false);
    ~ScreenFixture();
    // Loads the window (Form_Load); false with the message when loading failed.
    bool load(QString* error = nullptr);
    FMain* operator->() const { return window.get(); }

    TempCwd cwd;
    RecordingBrowser* browser = nullptr;
    std::unique_ptr<FMain> window;
};

// A Qt Test main that prepares the platform (web engine as root, shared
// OpenGL contexts) before the application object exists.
#define OVERLAY_TEST_MAIN(TestObject)            \
    int main(int argc, char* argv[]) {           \
        PreparePlatform(argc, argv, true);       \
        QApplication app(argc, argv);            \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc;                           \
        QTEST_SET_MAIN_SOURCE_PATH               \
        return QTest::qExec(&tc, argc, argv);    \
    }

// The screen's pixels of a rectangle of the window, as the display server has
// them (what other windows, a video sink's included, drew there too).
QImage ScreenPixels(const QWidget* window, const QRect& rect);
