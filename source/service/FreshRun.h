#pragma once

#include <QString>
#include <string>
#include <vector>

// The command line of this run as the program received it (before Qt takes
// its own options out), for a fresh run.
std::vector<std::string> SavedArguments(int argc, char* argv[]);

// The child processes of this process, by process id.
std::vector<int> ChildProcesses();

// Ends the child processes still there, and collects them: SIGTERM, then
// SIGKILL for those that have not ended within the time. The web engine
// leaves its zygote processes running after its shutdown until the process
// exits, and an exec does not end them.
void EndChildProcesses(int waitMs = 3000);

// Replaces the process image with a fresh run of the program
// (/proc/self/exe): the same process id, arguments, environment and current
// directory, so that a supervisor keeps tracking it and no state survives.
// Children are ended first. Returns only when that failed, with the reason.
QString ReplaceProcess(const std::vector<std::string>& arguments);
