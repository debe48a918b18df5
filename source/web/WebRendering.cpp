/*
 * Picks Qt Quick's software scene graph when the OpenGL renderer is a software one, unless a
 * backend was chosen through the environment. The renderer name is read with glGetString on the
 * global share context, or on a temporary context of its own, made current on an offscreen
 * surface. That name is fetched once and cached.
 */
#include "WebRendering.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtGlobal>
#include <memory>

bool IsSoftwareRenderer(const QString& renderer) {
    const QString name = renderer.trimmed();
    // An empty name, which is also what a failed query gives, counts as software.
    if (name.isEmpty())
        return true;
    static const char* const kSoftware[] = {"llvmpipe",    "softpipe",
                                            "swrast",      "software rasterizer",
                                            "swiftshader", "basic render driver"};
    for (const char* word : kSoftware) {
        // A case-insensitive substring match, so a name such as "Mesa llvmpipe" matches.
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

namespace {

QString askRenderer() {
    // The web engine's shared context exists already; a context of our own
    // otherwise.
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    // A context made here is destroyed when the function returns, on every path.
    std::unique_ptr<QOpenGLContext> own;
    if (!context) {
        own = std::make_unique<QOpenGLContext>();
        if (!own->create())
            return QString();
        context = own.get();
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    // Any failure here gives the empty name, which leads to software rendering.
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return QString();
    const auto* name =
        reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context->doneCurrent();
    return renderer;
}

}  // namespace

QString OpenGlRenderer() {
    // Asked once: a context of its own costs milliseconds, and the driver does
    // not change while the program runs.
    static bool asked = false;
    static QString renderer;
    // An empty result is cached as well, so a failed query is not tried again.
    if (!asked) {
        renderer = askRenderer();
        asked = true;
    }
    return renderer;
}

void ChooseWebRendering() {
    static bool chosen = false;
    if (chosen)
        return;
    // Set before the environment is checked, so later calls do nothing even if the variables
    // change.
    chosen = true;
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    // Must run before any Quick window or web view is created to take effect.
    if (IsSoftwareRenderer(OpenGlRenderer()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
