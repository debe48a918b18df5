/*
 * Prepares and performs a fresh run of the program in the same process. SavedArguments keeps the
 * command line. ReplaceProcess first ends the children that ChildProcesses finds, through
 * EndChildProcesses, and then execs /proc/self/exe.
 */
#include "FreshRun.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstring>

std::vector<std::string> SavedArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

std::vector<int> ChildProcesses() {
    std::vector<int> children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each thread's children file lists the processes it started, separated by spaces; a file that
    // cannot be opened is skipped.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : file.readAll().split(' ')) {
            bool ok = false;
            const int id = pid.trimmed().toInt(&ok);
            if (ok && id > 0)
                children.push_back(id);
        }
    }
    return children;
}

namespace {

// Waits until the child has ended or the time is up; true when it ended (and
// is collected).
bool waitForChild(int pid, int pidfd, qint64 remainingMs) {
    // Without a pidfd, or with no time left, there is no wait, only a non-blocking collect.
    if (pidfd >= 0 && remainingMs > 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, int(remainingMs)) < 0 && errno == EINTR) {
        }
    }
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

void EndChildProcesses(int waitMs) {
    struct Child {
        int pid;
        int pidfd;
    };
    std::vector<Child> children;
    for (int pid : ChildProcesses()) {
        // Every child gets SIGTERM before any wait, so they end side by side; a failed pidfd_open
        // gives -1.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        ::kill(pid, SIGTERM);
        children.push_back({pid, pidfd});
    }
    QElapsedTimer clock;
    clock.start();
    for (const Child& child : children) {
        // One deadline serves all children: with waitMs at 3000, a child still running after 2500
        // ms of earlier waits gets only 500 ms.
        if (!waitForChild(child.pid, child.pidfd, waitMs - clock.elapsed())) {
            ::kill(child.pid, SIGKILL);
            waitForChild(child.pid, child.pidfd, 1000);
        }
        if (child.pidfd >= 0)
            ::close(child.pidfd);
    }
}

QString ReplaceProcess(const std::vector<std::string>& arguments) {
    EndChildProcesses();
    std::vector<char*> argv;
    // The pointers point into arguments, which must stay alive until execv.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    return QString::fromLocal8Bit(std::strerror(errno));
}
