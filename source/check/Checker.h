#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// What to check and how.
struct CheckOptions {
    QString directory;            // empty: the current directory
    bool strict = false;          // warnings count as errors
    std::optional<QSize> screen;  // pixels; empty: the primary screen, else 1920 x 1080
};

// What the check found, as it is printed.
struct CheckReport {
    QStringList lines;  // one per problem, in file order, then the summary
    int errors = 0;
    int warnings = 0;
    QString failure;     // why the directory could not be read
    int exitStatus = 0;  // 0 clean, 1 errors (or warnings when strict), 2 unreadable directory
};

// Exit statuses of the check.
enum CheckStatus { CheckClean = 0, CheckFoundErrors = 1, CheckUnreadableDirectory = 2 };

// Reads settings.xml, guidef.xml and the pictures of the directory through the
// code that start-up uses, and reports every problem in the form compilers
// use: "guidef.xml:12:5: warning: unknown action ...". Needs a QApplication;
// shows no window. Leaves the process's state as it found it (current
// directory, empty settings and screen model).
CheckReport CheckDefinitions(const CheckOptions& options);

// "overlay --check [DIR] [--strict] [--screen WxH]", the options in any order.
bool IsCheckCommand(int argc, char* argv[]);
// Runs the command: makes the application on a platform that needs no display
// (the desktop's when there is one, for the size of its screen), prints the
// report and returns the exit status.
int RunCheckCommand(int argc, char* argv[]);
