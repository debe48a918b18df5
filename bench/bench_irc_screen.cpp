// One screen of the fleet benchmark (bench_irc fleet starts many): the display
// started as the program starts it, from settings.xml and guidef.xml in the
// current directory, with its main window and IRC link, but a web page that
// loads nothing, so that dozens fit on one machine. It prints
//
//   applied NAME NS     when a condition is applied (NS: CLOCK_MONOTONIC, ns)
//   status TEXT         when the IRC link's status changes

#include "Errors.h"
#include "FIrc.h"
#include "FMain.h"
#include "MBase.h"
#include "Platform.h"
#include "ScreenEvents.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// The web page of a screen that shows none.
class BlankBrowser : public WebBrowser {
public:
    BlankBrowser() : m_widget(new QWidget) {}
    QWidget* widget() override { return m_widget; }
    void Navigate(const QString& address) override { m_location = address; }
    QString LocationURL() const override { return m_location; }
    void Refresh() override {}

private:
    QWidget* m_widget;
    QString m_location;
};

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PreparePlatform(argc, argv, true);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QObject::connect(ScreenEvents::instance(), &ScreenEvents::conditionApplied,
                     [](const QString& name) {
                         const long long now = monotonicNs();
                         std::printf("applied %s %lld\n", qPrintable(name), now);
                     });
    std::unique_ptr<FMain> mainWindow;
    std::unique_ptr<FIrc> ircWindow;
    auto loadMain = [&] {
        mainWindow = std::make_unique<FMain>(std::make_unique<BlankBrowser>());
        mainWindow->Form_Load();
    };
    auto loadIrc = [&] {
        ircWindow = std::make_unique<FIrc>();
        QObject::connect(&ircWindow->Link(), &IrcLink::statusChanged, [](const QString& status) {
            std::printf("status %s\n", qPrintable(status));
        });
        ircWindow->Form_Load();
    };
    try {
        Main(QString(), QueryScreenMetrics(), WindowLoaders{loadMain, loadIrc});
    } catch (const StartupError& e) {
        std::fprintf(stderr, "bench_irc_screen: %s\n", e.what());
        return 1;
    }
    return app.exec();
}
