#pragma once

#include <QObject>
#include <QString>

class QProcess;

// Reloads the display on request (SIGHUP, or a remote command). The
// definition files of the current directory are checked exactly as start-up
// reads them, by the program itself in a child process (`overlay --check
// DIR`), so that the screen and the watchdog go on while it runs. When they
// are good, accepted(): the owner then ends this run and starts the program
// afresh. When they are not, refused() with the first error, and the display
// goes on as it is.
class Reloader : public QObject {
    Q_OBJECT
public:
    // The longest a check may take before it counts as failed.
    static constexpr int kCheckTimeoutMs = 60'000;

    // The program that checks: this very program, unless a test says otherwise.
    explicit Reloader(QString program = QStringLiteral("/proc/self/exe"),
                      QObject* parent = nullptr);
    ~Reloader() override;

    // Checks the definitions of the current directory. A request while a
    // check runs is answered by that check.
    void requestReload();
    bool Checking() const { return m_check != nullptr; }

    // The first error line of a check's output, or what else went wrong.
    static QString FirstError(const QString& output, int exitStatus, bool crashed);

signals:
    void accepted();
    void refused(const QString& firstError);

private:
    void checkFinished();

    QString m_program;
    QProcess* m_check = nullptr;
    QString m_directory;
};
