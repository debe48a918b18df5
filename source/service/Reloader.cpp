/*
 * Runs the program with --check on the current directory in a child process and turns its outcome
 * into accepted or refused. requestReload starts one check at a time. checkFinished is reached
 * from finished or from a failed start, and clears m_check before emitting so that a new request
 * can start. FirstError picks the text of a refusal.
 */
#include "Reloader.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

Reloader::Reloader(QString program, QObject* parent)
    : QObject(parent), m_program(std::move(program)) {}

Reloader::~Reloader() {
    // Disconnects first, so that killing the check does not call checkFinished during destruction.
    if (m_check) {
        m_check->disconnect(this);
        m_check->kill();
        m_check->waitForFinished(5000);
        delete m_check;
    }
}

void Reloader::requestReload() {
    if (m_check)
        return;
    m_directory = QDir::currentPath();
    m_check = new QProcess(this);
    m_check->setProcessChannelMode(QProcess::MergedChannels);
    // The check needs no display; it must not open a window of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without NOTIFY_SOCKET, the child cannot send notifications to the service manager that are
    // meant for this run.
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    m_check->setProcessEnvironment(env);
    connect(m_check, &QProcess::finished, this, &Reloader::checkFinished);
    connect(m_check, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A failed start emits no finished signal, so it is handled here; other errors are
        // followed by finished.
        if (error == QProcess::FailedToStart)
            checkFinished();
    });
    // A check that hangs must not keep every later reload waiting.
    auto* deadline = new QTimer(m_check);
    deadline->setSingleShot(true);
    // A killed check ends as a crash, which FirstError reports as not finished unless an error
    // line was printed.
    connect(deadline, &QTimer::timeout, m_check, &QProcess::kill);
    deadline->start(kCheckTimeoutMs);
    m_check->start(m_program, {QStringLiteral("--check"), m_directory});
}

QString Reloader::FirstError(const QString& output, int exitStatus, bool crashed) {
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains(QLatin1String(": error: ")))
            return line.trimmed();
    }
    if (crashed)
        return QStringLiteral("the check of the definition files did not finish");
    // An unreadable directory, or a program that cannot check: its own word.
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QStringLiteral("the check of the definition files ended with status %1").arg(exitStatus);
}

void Reloader::checkFinished() {
    QProcess* check = m_check;
    m_check = nullptr;
    // Uses deleteLater, since this runs inside the check's own signal.
    check->deleteLater();
    const bool started = check->error() != QProcess::FailedToStart;
    const bool crashed = check->exitStatus() == QProcess::CrashExit;
    if (started && !crashed && check->exitCode() == 0) {
        emit accepted();
        return;
    }
    if (!started) {
        emit refused(QStringLiteral("the check of the definition files cannot start: %1")
                         .arg(check->errorString()));
        return;
    }
    emit refused(FirstError(QString::fromLocal8Bit(check->readAll()), check->exitCode(), crashed));
}
