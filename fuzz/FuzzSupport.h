#pragma once

// What the fuzz targets share: one application on Qt's offscreen platform, a
// working directory with the demo's pictures, stand-ins for the web browser
// and the media player, and the process-wide state put back to its start
// before each input (as the tests do it, see tests/support/ScreenFixture.h).

#include "FIrc.h"
#include "MediaPlayer.h"
#include "ScreenFixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

// The real media framework starts threads and pipelines of its own and is
// far too slow to build per input; this player plays nothing. The browser is
// the tests' recording browser, for the same reason.
class QuietPlayer : public MediaPlayer {
public:
    QuietPlayer() : m_widget(new QWidget) {}
    QWidget* widget() override { return m_widget; }
    void Open(const QString&) override {}
    void Stop() override {}

private:
    QWidget* m_widget;
};

// The main window as start-up makes it, except for the two start actions
// that would end the fuzzer or wait for a person: "exit" ends the process at
// once and "url" asks in a modal dialog.
class FuzzMain : public FMain {
public:
    FuzzMain() : FMain(std::make_unique<RecordingBrowser>(), new QuietPlayer) {}
    void ExecuteStartAction(const QString& action) override {
        const QString a = action.toLower();
        if (a == QLatin1String("exit") || a == QLatin1String("url"))
            return;
        FMain::ExecuteStartAction(action);
    }
};

// The screen of the tests: 1024 x 768 at 15 twips per pixel with a 30-pixel
// task bar, so that a finding does not depend on the machine.
inline ScreenMetrics FixedScreen() {
    ScreenMetrics m;
    m.twipsPerPixelX = 15;
    m.twipsPerPixelY = 15;
    m.screen = QRect(0, 0, 1024, 768);
    m.workArea = QRect(0, 0, 1024, 738);
    return m;
}

// Every process-wide value back to its state before start-up: the tests'
// reset (which knows all of the screen model's state), then the start-up
// values and settings emptied, since start-up makes them itself.
inline void ResetBeforeStartup() {
    ::ResetProcessState();
    ResetStartupState();
}

// Deletes what was handed to deleteLater, so that nothing of one input is
// still there for the next.
inline void Flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The working directory of all inputs: a temporary directory, current while
// the fuzzer runs, with the demo's pictures in its "images" folder.
inline QString WorkDirectory() {
    static QTemporaryDir dir;
    return dir.path();
}

inline void WriteOrDie(const QString& name, const QByteArray& content) {
    QFile f(QDir(WorkDirectory()).filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(f.fileName()));
        std::abort();
    }
}

// Creates the application before the first input.
inline void InitApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own messages go to standard error as they do in use; Qt's
    // warnings about odd sizes and fonts would flood the log at every input.
    // A fatal message still ends the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "fuzz: Qt fatal: %s\n", qPrintable(msg));
            std::abort();
        }
    });
    PreparePlatform(*argc, *argv, true);
    static auto* app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);

    const QString work = WorkDirectory();
    if (work.isEmpty() || !QDir::setCurrent(work)) {
        std::fprintf(stderr, "fuzz: no temporary working directory\n");
        std::abort();
    }
    const QDir examples(DevelopmentDirectory());
    QDir(work).mkpath(QStringLiteral("images"));
    QDirIterator it(examples.filePath(QStringLiteral("images")), QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), QDir(work).filePath(QStringLiteral("images/") + it.fileName()));
    }
}

}  // namespace fuzz
