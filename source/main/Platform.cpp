#include "Platform.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

void PreparePlatform(int argc, char* argv[], bool quiet) {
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
    const bool wayland =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (wayland && !platformChosen)
        qputenv("QT_QPA_PLATFORM", "xcb");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The web engine describes its set-up at every start; an unattended screen's
    // log needs none of it.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}
