// The display program: a thin entry over the subsystems' libraries.

#include "Errors.h"
#include "FIrc.h"
#include "FMain.h"
#include "IrcWindowLoader.h"
#include "MBase.h"
#include "Platform.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] =
    "Usage: overlay [/TESTING]\n"
    "\n"
    "Shows the screen described by guidef.xml in the current directory, with the\n"
    "settings of settings.xml there.\n"
    "\n"
    "  /TESTING    run in the demo directory of the source tree\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Only these two exact arguments are taken; anything else is left to the
    // start-up sequence, which searches the command line as plain text.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("overlay %s\n", qPrintable(ProgramVersion()));
            return 0;
        }
    }

    PreparePlatform(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(ProgramVersion());
    std::unique_ptr<FMain> mainWindow;
    std::unique_ptr<FIrc> ircWindow;
    std::unique_ptr<IrcWindowLoader> ircLoader;
    auto loadMain = [&] {
        mainWindow = std::make_unique<FMain>();
        // Hears the action "irc" from the start, before the IRC window exists.
        ircLoader = std::make_unique<IrcWindowLoader>(mainWindow.get(), [&] {
            ircWindow = std::make_unique<FIrc>();
            ircWindow->Form_Load();
            return ircWindow.get();
        });
        mainWindow->Form_Load();
    };
    // The IRC window follows the screen's first content.
    auto loadIrc = [&] { ircLoader->Load(); };
    try {
        Main(QCoreApplication::arguments().join(u' '), QueryScreenMetrics(),
             WindowLoaders{loadMain, loadIrc});
    } catch (const StartupError& e) {
        std::fprintf(stderr, "overlay: %s\n", e.what());
        return 1;
    } catch (const ValueOverflow& e) {
        std::fprintf(stderr, "overlay: %s\n", e.what());
        return 1;
    }
    return app.exec();
}
