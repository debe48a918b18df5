#include "Platform.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void PreparePlatform(int argc, char* argv[], bool quiet)
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!quiet)
            std::fputs("overlay: running as root: the web engine's sandbox is off\n", stderr);
    }

    bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc && !platformChosen; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platformChosen = true;
    }
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (wayland && !platformChosen)
        qputenv("QT_QPA_PLATFORM", "xcb");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
