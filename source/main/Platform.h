#pragma once

#include <QString>

// Settles what must be decided before the application object exists:
// - the web engine refuses to start as root while its sandbox is on, so as root
//   the sandbox is turned off (and the program says so on standard error);
// - in a Wayland session Qt's X11 platform (XWayland) is asked for, unless the
//   user chose a platform, since a Wayland client cannot place its window;
// - the web engine needs OpenGL contexts shared between windows.
void PreparePlatform(int argc, char* argv[], bool quiet = false);

struct xcb_connection_t;

// Whether the display the platform will use can be reached. Qt itself would
// abort on a missing display; this lets the program say so and end with
// status 1. Made after PreparePlatform, before the application object exists.
//
// An X server whose last client leaves resets itself and refuses connections
// for a moment: a kiosk where the program is the server's only client, and the
// program's own fresh run after a reload. So the check waits out a reset, and
// keeps its connection open until Release (once the application object has
// connected), so that the server is not left without a client just before.
class DisplayCheck {
public:
    DisplayCheck(int argc, char* argv[]);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Why the display cannot be reached; empty when it can, or when the
    // platform needs none (such as "offscreen").
    const QString& Problem() const { return m_problem; }
    void Release();

private:
    QString m_problem;
    xcb_connection_t* m_connection = nullptr;
};

// The problem of a check that holds nothing.
QString DisplayProblem(int argc, char* argv[]);
