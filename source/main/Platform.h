#pragma once

#include <QString>

// Settles what must be decided before the application object exists:
// - the web engine refuses to start as root while its sandbox is on, so as root
//   the sandbox is turned off (and the program says so on standard error);
// - in a Wayland session Qt's X11 platform (XWayland) is asked for, unless the
//   user chose a platform, since a Wayland client cannot place its window;
// - the web engine needs OpenGL contexts shared between windows.
void PreparePlatform(int argc, char* argv[], bool quiet = false);

// Why the display the platform will use cannot be reached, or an empty text
// when it can (or when the platform needs none, such as "offscreen"). Qt
// itself would abort on a missing display; this lets the program say so and
// end with status 1. Called after PreparePlatform, before the application
// object exists.
QString DisplayProblem(int argc, char* argv[]);
