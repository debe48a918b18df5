// Signals sent to the program as a process at the awkward moments: during
// start-up, in storms while a reload ends one image and starts the next, and
// a stop while a reload is under way. None of them may end the process by the
// signal's default action.

#include "NotifySocket.h"
#include "ProgramRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace {

const QByteArray kScreen =
    "<gui><window defaultcondition='day'>"
    "<elem type='textbox' x='0' y='0' w='100' h='50'/>"
    "</window><conditions>"
    "<entry name='day' x='0' y='0' w='200' h='100'/>"
    "</conditions></gui>";

const QByteArray kSettings =
    "<settings><entry name='url' value=''/><entry name='refreshtime' value='0'/></settings>";

// Sends a signal to the process every `intervalMs` while the event loop runs,
// until stopped.
class SignalStorm {
public:
    SignalStorm(const ProgramRun& run, int signalNumber, int intervalMs) {
        QObject::connect(&m_timer, &QTimer::timeout, [&run, signalNumber, this] {
            if (run.signal(signalNumber))
                ++sent;
        });
        m_timer.start(intervalMs);
    }
    void stop() { m_timer.stop(); }
    int sent = 0;

private:
    QTimer m_timer;
};

// Whether the process's main thread blocks the signal: it has begun running
// its own code.
bool blocks(qint64 pid, int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signalNumber - 1) & 1);
        }
    }
    return false;
}

}  // namespace

class TestSignals : public QObject {
    Q_OBJECT
private slots:
    void signalDuringStartup_data();
    void signalDuringStartup();
    void hangupStorm_data();
    void hangupStorm();
    void stopDuringReload();

private:
    bool startProgram(ProgramRun& run, NotifySocket& manager) {
        return manager.ok() && run.write("guidef.xml", kScreen) &&
               run.write("settings.xml", kSettings) &&
               run.start({{"NOTIFY_SOCKET", manager.path()}});
    }
};

void TestSignals::signalDuringStartup_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSignals::signalDuringStartup() {
    // Sent as soon as the program runs its own code, long before its window:
    // it ends in order once it can, with status 0.
    QFETCH(int, signalNumber);
    NotifySocket manager;
    ProgramRun run;
    QVERIFY(startProgram(run, manager));
    QTRY_VERIFY_WITH_TIMEOUT(blocks(run.pid(), signalNumber) || !run.running(), 10000);
    QVERIFY(manager.indexOf("READY=1") < 0);
    QVERIFY(run.signal(signalNumber));
    QVERIFY2(run.waitForExit(60000), run.err.constData());
    QVERIFY2(run.exitCode() == 0, run.err.constData());
    QVERIFY(manager.indexOf("STOPPING=1") >= 0);
}

void TestSignals::hangupStorm_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("a second one 250 ms after each") << 250;
    QTest::newRow("50 a second") << 20;
}

void TestSignals::hangupStorm() {
    // SIGHUPs keep coming while the definition files are checked, while the
    // old image ends and while the new one starts: the process reloads and
    // lives on, the same process all along.
    QFETCH(int, intervalMs);
    NotifySocket manager;
    ProgramRun run;
    QVERIFY(startProgram(run, manager));
    QVERIFY2(manager.waitFor("READY=1", 60000), run.err.constData());
    const qint64 pid = run.pid();

    QElapsedTimer clock;
    clock.start();
    SignalStorm storm(run, SIGHUP, intervalMs);
    QVERIFY2(manager.waitFor("RELOADING=1", 60000), run.err.constData());
    const qsizetype reloading = manager.indexOf("RELOADING=1");
    // Past the exec and into the new image's start-up (or dead).
    QTRY_VERIFY_WITH_TIMEOUT(manager.indexOf("READY=1", reloading) >= 0 || !run.running(), 60000);
    QVERIFY2(run.running(), run.err.constData());
    const int sentByThen = storm.sent;
    QTRY_VERIFY_WITH_TIMEOUT(storm.sent >= sentByThen + 5, 10000);
    storm.stop();
    QVERIFY2(run.running(), run.err.constData());
    QCOMPARE(run.pid(), pid);

    // Whatever reloads the storm still asks for end with the program running.
    const qsizetype last = manager.messages.lastIndexOf(QStringLiteral("RELOADING=1"));
    QVERIFY2(manager.waitFor("READY=1", 60000, last), run.err.constData());
    QVERIFY(run.running());
    qInfo("%d SIGHUPs, %d reloads, %lld ms from the first to the last fresh run ready", storm.sent,
          manager.count(QStringLiteral("RELOADING=1")), clock.elapsed());
    QVERIFY(run.signal(SIGTERM));
    QVERIFY(run.waitForExit());
    QVERIFY2(run.exitCode() == 0, run.err.constData());
}

void TestSignals::stopDuringReload() {
    // A stop that comes while a reload ends this image is not lost: the
    // program ends with status 0, by the old image or by the new one.
    NotifySocket manager;
    ProgramRun run;
    QVERIFY(startProgram(run, manager));
    QVERIFY2(manager.waitFor("READY=1", 60000), run.err.constData());
    QVERIFY(run.signal(SIGHUP));
    QVERIFY2(manager.waitFor("RELOADING=1", 60000), run.err.constData());
    QVERIFY(run.signal(SIGTERM));
    QVERIFY2(run.waitForExit(60000), run.err.constData());
    QVERIFY2(run.exitCode() == 0, run.err.constData());
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
