// The display program: a thin entry over the subsystems' libraries.

#include "Checker.h"
#include "Errors.h"
#include "FIrc.h"
#include "FMain.h"
#include "FreshRun.h"
#include "IrcWindowLoader.h"
#include "MBase.h"
#include "Platform.h"
#include "Service.h"
#include "SignalNotifier.h"

#include <signal.h>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] =
    "Usage: overlay [/TESTING]\n"
    "       overlay --check [DIR] [--strict] [--screen WxH]\n"
    "\n"
    "Shows the screen described by guidef.xml in the current directory, with the\n"
    "settings of settings.xml there.\n"
    "\n"
    "  /TESTING    run in the demo directory (of the source tree, or the installed one)\n"
    "  --check     check the definition files of DIR and show nothing\n"
    "              (overlay --check --help tells more)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "SIGTERM and SIGINT end the display in order (the IRC bot says goodbye, the\n"
    "player stops; exit status 0). SIGHUP reloads: the definition files are checked,\n"
    "and when they are good the program starts afresh in the same process; when\n"
    "not, it goes on and says why. Under systemd (Type=notify) it reports\n"
    "readiness, its status and keeps the watchdog fed.\n";

// Start-up and the event loop. Everything of the run, the web engine
// included, is gone when this returns.
int runDisplay(int argc, char* argv[], DisplayCheck& display) {
    QApplication app(argc, argv);
    // The application has its own connection now.
    display.Release();
    QCoreApplication::setApplicationVersion(ProgramVersion());
    Service service;
    QObject::connect(&service, &Service::finished, &app, [](int status) {
        // From here to the fresh run's handlers a stop waits, and a reload
        // asked for again is dropped: the fresh run reads the files anew.
        if (status == Service::kReplaceProcess)
            SignalNotifier::HandOver({SIGTERM, SIGINT});
        QCoreApplication::exit(status);
    });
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
        // The program's own path is no part of the command line.
        Main(QCoreApplication::arguments().mid(1).join(u' '), QueryScreenMetrics(),
             WindowLoaders{loadMain, loadIrc});
    } catch (const StartupError& e) {
        std::fprintf(stderr, "overlay: %s\n", e.what());
        return 1;
    } catch (const ValueOverflow& e) {
        std::fprintf(stderr, "overlay: %s\n", e.what());
        return 1;
    }
    service.Start(mainWindow.get());
    // The IRC window comes after the screen's first content.
    auto attachIrc = [&service](FIrc* irc) {
        service.AttachIrcWindow(irc);
        // "!reload" reloads as SIGHUP does; a refusal is answered in the channel.
        QObject::connect(
            &irc->Link(), &IrcLink::reloadRequested, &service,
            [&service, link = QPointer<IrcLink>(&irc->Link())](const QString& channel) {
                service.RequestReload([link, channel](const QString& firstError) {
                    if (link)
                        link->AnswerReload(channel, QStringLiteral("Not reloading: ") + firstError);
                });
            });
    };
    if (ircLoader->Window())
        attachIrc(ircLoader->Window());
    else
        QObject::connect(ircLoader.get(), &IrcWindowLoader::loaded, &service,
                         [&] { attachIrc(ircLoader->Window()); });
    return app.exec();
}

// A stop or a reload asked for during start-up (or pending from the run
// before a reload) waits until the service handles it. Held before the
// libraries' own initialisation runs, which is most of the time before main().
void holdSignalsEarly(int, char**, char**) {
    HoldSignals({SIGTERM, SIGINT, SIGHUP});
}
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const gHoldSignalsEarly)(int, char**, char**) = holdSignalsEarly;

}  // namespace

int main(int argc, char* argv[]) {
    // The checker reads the definitions through start-up's code and needs no display.
    if (IsCheckCommand(argc, argv)) {
        ReleaseSignals({SIGTERM, SIGINT, SIGHUP});
        return RunCheckCommand(argc, argv);
    }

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

    const std::vector<std::string> arguments = SavedArguments(argc, argv);
    PreparePlatform(argc, argv);
    DisplayCheck display(argc, argv);
    if (!display.Problem().isEmpty()) {
        std::fprintf(stderr, "overlay: %s\n", qPrintable(display.Problem()));
        return 1;
    }
    const int status = runDisplay(argc, argv, display);
    if (status == Service::kReplaceProcess) {
        const QString why = ReplaceProcess(arguments);
        std::fprintf(stderr, "overlay: cannot start afresh: %s\n", qPrintable(why));
        return 1;
    }
    return status;
}
