#pragma once

#include <QString>

// Whether an OpenGL renderer, as the driver names it (GL_RENDERER), draws in
// software on the processor: Mesa's llvmpipe, softpipe and swrast, and the
// like. The empty name (no OpenGL at all) counts as software too.
bool IsSoftwareRenderer(const QString& renderer);

// The name of the OpenGL renderer that windows of this application get; empty
// when no OpenGL context can be made. Asked once; needs the application object.
QString OpenGlRenderer();

// Chooses, once and before the first web view exists, how web views draw.
// With a GPU the default stays: the page is an OpenGL texture composed with
// the window. Without one, every repaint of anything in such a window (a
// ticking clock) is composed again through the software rasteriser for the
// whole window; there the web engine's own software compositor draws the page
// into the window like any other widget, so a small change stays small.
// QT_QUICK_BACKEND or QSG_RHI_BACKEND set by the user win.
void ChooseWebRendering();
