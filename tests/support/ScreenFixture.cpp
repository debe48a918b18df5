#include "ScreenFixture.h"

#include <QGuiApplication>
#include <QScreen>

RecordingBrowser::RecordingBrowser() : m_widget(new QWidget) {}

void RecordingBrowser::Navigate(const QString& address) {
    calls << "navigate:" + address;
    m_location = address.isEmpty() ? QStringLiteral("about:blank") : address;
}

void RecordingBrowser::Refresh() {
    calls << "refresh";
}

void ResetProcessState() {
    ResetStartupState();
    ResetScreenModel();
    ResetActionState();
    ScreenMetrics m;
    m.twipsPerPixelX = 15;
    m.twipsPerPixelY = 15;
    m.screen = QRect(0, 0, 1024, 768);
    m.workArea = QRect(0, 0, 1024, 738);
    MeasureScreen(m);
    AddDefaultSettings();
    GetSetting("url", QString(""));
    GetSetting("refreshtime", 0);
    DeriveOptions();
}

ScreenFixture::ScreenFixture(const QByteArray& guidef, bool realBrowser) {
    ResetProcessState();
    cwd.write("guidef.xml", guidef);
    if (!realBrowser) {
        auto b = std::make_unique<RecordingBrowser>();
        browser = b.get();
        window = std::make_unique<FMain>(std::move(b));
    } else {
        window = std::make_unique<FMain>();
    }
}

ScreenFixture::~ScreenFixture() {
    window.reset();
    ResetScreenModel();
}

bool ScreenFixture::load(QString* error) {
    try {
        window->Form_Load();
        return true;
    } catch (const StartupError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

QImage ScreenPixels(const QWidget* window, const QRect& rect) {
    const QPoint origin = window->mapToGlobal(rect.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
