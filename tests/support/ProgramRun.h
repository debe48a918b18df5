#pragma once

// A program run as a process by a test: the overlay executable of this build
// unless another is named, in a temporary directory of its own or one the
// test names. Every test that starts a program goes through here.

#include <signal.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

// The overlay executable of this build.
QString OverlayExecutable();

class ProgramRun {
public:
    // In a temporary directory of its own.
    ProgramRun();
    // In `workingDirectory` (empty: the test's current directory).
    explicit ProgramRun(const QString& workingDirectory);
    ~ProgramRun();

    QString path() const;
    QString filePath(const QString& name) const;
    bool write(const QString& name, const QByteArray& content) const;

    // What the program writes to standard error goes to `out` as well, in the
    // order written. Before start.
    void mergeChannels();

    // Starts the program with these variables added to (or, with an empty
    // value, taken out of) the test's environment; the service manager's
    // variables are always taken out.
    bool start(const QHash<QString, QString>& variables = {},
               const QString& program = OverlayExecutable(), const QStringList& arguments = {});
    qint64 pid() const { return m_process.processId(); }
    bool signal(int signalNumber) const;
    bool waitForExit(int ms = 30000);
    bool running() const { return m_process.state() == QProcess::Running; }
    // The exit status, or -2 after a crash.
    int exitCode() const;
    // Milliseconds from the start to the end (or to now, while it runs).
    qint64 elapsed() const;
    bool waitForError(const QByteArray& text, int ms = 30000);
    // The program's current directory as the kernel has it; empty once it
    // has ended.
    QString currentDirectory() const;
    // Asks the program to end (SIGTERM), and kills it when it has not ended
    // within `ms`.
    void terminate(int ms = 10000);
    // Kills the program.
    void stop();

    // What the program has written so far.
    QByteArray out;
    QByteArray err;

private:
    void init(const QString& directory);
    void collect();

    std::optional<QTemporaryDir> m_dir;
    QString m_path;
    QProcess m_process;
    QElapsedTimer m_clock;
    qint64 m_ended = -1;
};

// How a program that was run to its end ended, and what it printed.
struct ProgramResult {
    int exitCode = -1;  // -2: it crashed; -1: it did not end in time and was killed
    QString out;
    QString err;
    qint64 ms = 0;  // from its start to its end
};

struct RunOptions {
    QString directory;                  // empty: the test's current directory
    QHash<QString, QString> variables;  // as for ProgramRun::start
    int ms = 60000;                     // the longest it may take
};

// Runs the program to its end.
ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                         const RunOptions& options = {});

// Whether the X server shows a window of the process with this title:
// mapped, viewable, and marked with the process's id.
bool ViewableWindowOf(qint64 pid, const QByteArray& title);
