/*
 * Records the screen's twips per pixel and work area in globals, and runs start-up. Main measures
 * the screen and handles "/TESTING" first, because settings.xml is read from the current
 * directory. It then adds the defaults and loads the file over them: the loader replaces the first
 * setting of a name, so an entry overrides its default. Only after that does it derive the options
 * and call each loader that is set. ResetStartupState undoes all of it, the settings store
 * included.
 */
#include "MBase.h"

#include "Errors.h"
#include "Numbers.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <limits>

float gTwipsX = 15;
qint32 gTwipsY = 15;
double gAreaWidth = 0;
qint32 gAreaHeight = 0;
qint32 gToolbarCounter = 0;
bool gNumPrefixes = false;
double gFlashes = 2;

namespace {
constexpr double kTwipsPerInch = 1440;
}

ScreenMetrics QueryScreenMetrics() {
    ScreenMetrics m;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return m;
    // A DPI of zero or below keeps the default of 15; at 96 logical DPI, 1440 / 96 gives 15 twips
    // per pixel, at 144 DPI 10.
    if (screen->logicalDotsPerInchX() > 0)
        m.twipsPerPixelX = kTwipsPerInch / screen->logicalDotsPerInchX();
    if (screen->logicalDotsPerInchY() > 0)
        m.twipsPerPixelY = kTwipsPerInch / screen->logicalDotsPerInchY();
    m.screen = screen->geometry();
    const QRect available = screen->availableGeometry();
    // An invalid or empty available geometry leaves workArea unset, so MeasureScreen falls back to
    // the whole screen.
    if (available.isValid() && !available.isEmpty())
        m.workArea = available;
    return m;
}

void MeasureScreen(const ScreenMetrics& m) {
    gTwipsX = float(m.twipsPerPixelX);
    // 32 bits, not 16: a tall portrait screen must not end the program.
    gTwipsY = RoundToInt32(m.twipsPerPixelY);
    gToolbarCounter = 0;
    if (m.workArea) {
        // Width uses the unrounded float and height the rounded integer: a work area of 1920 by
        // 1040 pixels at 15 twips gives 28800 by 15600.
        gAreaWidth = double(m.workArea->width()) * double(gTwipsX);
        // The product is taken in 64 bits so that the comparison with the 32-bit maximum sees the
        // true value.
        const qint64 height = qint64(m.workArea->height()) * gTwipsY;
        if (height > std::numeric_limits<qint32>::max())
            throw StartupError(QStringLiteral("the work area is too tall: %1 twips").arg(height));
        gAreaHeight = qint32(height);
    } else {
        // Without a work area both sizes come from the unrounded metrics, not from gTwipsX and
        // gTwipsY.
        gAreaWidth = double(m.screen.width()) * m.twipsPerPixelX;
        gAreaHeight = RoundToInt32(double(m.screen.height()) * m.twipsPerPixelY);
    }
}

void AddDefaultSettings() {
    AddSetting(QStringLiteral("url"), QStringLiteral("http://localhost/"));
    AddSetting(QStringLiteral("refreshtime"), 5);
    AddSetting(QStringLiteral("flashes"), 4);
    AddSetting(QStringLiteral("ircserver"), QSysInfo::machineHostName());
    AddSetting(QStringLiteral("ircport"), QStringLiteral("6667"));
    AddSetting(QStringLiteral("ircnickname"), QStringLiteral("DAZira"));
    AddSetting(QStringLiteral("ircperform"), QString(""));
    AddSetting(QStringLiteral("ircchannel"), QStringLiteral("#zun"));
    AddSetting(QStringLiteral("ircchannelkey"), QString(""));
}

void DeriveOptions() {
    if (SettingIsOne(GetSetting(QStringLiteral("numprefixes"))))
        gNumPrefixes = true;
    gFlashes = Val(GetSetting(QStringLiteral("flashes")).toString());
    // Without a flashes entry in the file the default of 4 applies; a value below 2, such as 1, is
    // raised to 2.
    if (gFlashes < 2)
        gFlashes = 2;
}

QString ProgramVersion() {
    return QStringLiteral(OVERLAY_VERSION);
}

QString DevelopmentDirectory() {
    // An installed program has the demo installed beside it; one of the build
    // tree takes the source tree's.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    // canonicalPath resolves the link, so the examples are looked for beside the real executable.
    const QDir installed(program.canonicalPath() + QStringLiteral("/" OVERLAY_INSTALLED_EXAMPLES));
    if (program.exists() && QFileInfo(installed.filePath(QStringLiteral("guidef.xml"))).isFile())
        return QDir::cleanPath(installed.absolutePath());
    return QStringLiteral(OVERLAY_EXAMPLES_DIR);
}

void Main(const QString& commandLine, const ScreenMetrics& metrics, const WindowLoaders& loaders) {
    MeasureScreen(metrics);
    if (commandLine.contains(QLatin1String("/TESTING"))) {
        const QString dir = DevelopmentDirectory();
        if (!QDir(dir).exists() || !QDir::setCurrent(dir)) {
            throw StartupError(
                QStringLiteral("/TESTING: the development directory %1 does not exist").arg(dir));
        }
    }
    AddDefaultSettings();
    LoadSettings();
    DeriveOptions();
    if (loaders.loadMain)
        loaders.loadMain();
    if (loaders.loadIrc)
        loaders.loadIrc();
}

void ResetStartupState() {
    gTwipsX = 15;
    gTwipsY = 15;
    gAreaWidth = 0;
    gAreaHeight = 0;
    gToolbarCounter = 0;
    gNumPrefixes = false;
    gFlashes = 2;
    ClearSettings();
}
