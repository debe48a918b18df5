/*
 * Gives out one ScreenEvents, constructed on the first call.
 */
#include "ScreenEvents.h"

ScreenEvents* ScreenEvents::instance() {
    static ScreenEvents events;
    return &events;
}
