/*
 * Holds the process-wide state behind DisplaySurface's static functions: the clock that
 * UptimeSeconds() reads in whole seconds, and the locator that Current() calls, which gives
 * nullptr until one is set.
 */
#include "DisplaySurface.h"

#include <QElapsedTimer>

namespace {

// Started when the program is loaded, for the uptime.
const QElapsedTimer gProgramClock = [] {
    QElapsedTimer t;
    t.start();
    return t;
}();

DisplaySurface::Locator gLocator = nullptr;

}  // namespace

DisplaySurface::~DisplaySurface() = default;

DisplaySurface* DisplaySurface::Current() {
    return gLocator ? gLocator() : nullptr;
}

void DisplaySurface::SetLocator(Locator locator) {
    gLocator = locator;
}

qint64 DisplaySurface::UptimeSeconds() {
    return gProgramClock.elapsed() / 1000;
}
