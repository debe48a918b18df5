#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <optional>

// Values recorded once at start-up and read by the screen model.
extern float gTwipsX;           // twips per pixel, horizontal, unrounded
extern qint32 gTwipsY;          // twips per pixel, vertical, rounded (ties to even)
extern double gAreaWidth;       // width of the work area, twips
extern qint32 gAreaHeight;      // height of the work area, twips
extern qint32 gToolbarCounter;  // index of the next ready toolbar to take
extern bool gNumPrefixes;       // playlist entries carry number prefixes
extern double gFlashes;         // colour inversions of a marked text box, at least 2

// What start-up reads of the screen.
struct ScreenMetrics {
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    QRect screen;                   // the whole screen, pixels
    std::optional<QRect> workArea;  // pixels; empty when the query fails
};

// Reads the primary screen: twips per pixel from its logical DPI, the work
// area from its available geometry. Without a usable screen the work area is
// left empty, so the whole screen is used.
ScreenMetrics QueryScreenMetrics();

// Sets gTwipsX, gTwipsY, gToolbarCounter, gAreaWidth and gAreaHeight.
void MeasureScreen(const ScreenMetrics& metrics);

// Adds the built-in defaults to the settings store, in their fixed order.
void AddDefaultSettings();

// Sets gNumPrefixes and gFlashes from the settings store.
void DeriveOptions();

// The program's version, e.g. "0.2.0".
QString ProgramVersion();

// The directory that "/TESTING" switches to: the demo screen installed with
// the program, or that of the source tree for a program of the build tree.
QString DevelopmentDirectory();

// The loading of the two windows, filled in by the program.
struct WindowLoaders {
    std::function<void()> loadMain;
    std::function<void()> loadIrc;
};

// The start-up sequence. Throws StartupError (or DefinitionError) when
// start-up cannot go on; the caller reports it and ends the program.
void Main(const QString& commandLine, const ScreenMetrics& metrics, const WindowLoaders& loaders);

// Puts every value above back to its state before start-up, for tests.
void ResetStartupState();
