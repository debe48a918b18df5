/*
 * Holds the window pointer, nullptr until a window sets it.
 */
#include "ScreenHost.h"

ScreenHost* gScreenHost = nullptr;
