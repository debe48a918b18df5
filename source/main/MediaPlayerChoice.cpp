/*
 * Picks how video reaches the screen and builds the matching player. A valid OVERLAY_VIDEO value
 * decides outright. Otherwise GStreamer's player is chosen only on an X display whose OpenGL draws
 * in software and where playbin and ximagesink are installed; every other case gets Qt's player.
 */
#include "MediaPlayerChoice.h"

#include "GstMediaPlayer.h"
#include "QtMediaPlayer.h"
#include "WebRendering.h"

#include <QGuiApplication>
#include <cstdio>

#include <gst/gst.h>

// Case and surrounding spaces are ignored, so " GStreamer " parses. An unknown name returns false
// and leaves `output` as it was.
bool ParseVideoOutput(const QString& text, VideoOutput* output) {
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("qt"))
        *output = VideoOutput::Qt;
    else if (name == QLatin1String("gstreamer"))
        *output = VideoOutput::GStreamer;
    else
        return false;
    return true;
}

namespace {

// GStreamer's parts for drawing into a window of ours are there.
bool gstreamerSinkAvailable() {
    gst_init(nullptr, nullptr);
    GstElementFactory* playbin = gst_element_factory_find("playbin");
    // Only ximagesink is looked for, because the GStreamer player falls back to it wherever
    // xvimagesink cannot open.
    GstElementFactory* sink = gst_element_factory_find("ximagesink");
    const bool found = playbin && sink;
    if (playbin)
        gst_object_unref(playbin);
    if (sink)
        gst_object_unref(sink);
    return found;
}

}  // namespace

VideoOutput ChooseVideoOutput() {
    const QString chosen = qEnvironmentVariable("OVERLAY_VIDEO");
    if (!chosen.isEmpty()) {
        VideoOutput output = VideoOutput::Qt;
        if (ParseVideoOutput(chosen, &output))
            return output;
        // An unknown value is reported, and the choice then falls through to the machine's checks
        // below.
        std::fprintf(stderr,
                     "overlay: OVERLAY_VIDEO \"%s\" is neither \"qt\" nor \"gstreamer\": chosen "
                     "by the machine\n",
                     qPrintable(chosen));
    }
    // A native window for the sink exists only on X.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return VideoOutput::Qt;
    if (!IsSoftwareRenderer(OpenGlRenderer()))
        return VideoOutput::Qt;
    return gstreamerSinkAvailable() ? VideoOutput::GStreamer : VideoOutput::Qt;
}

MediaPlayer* CreateMediaPlayer(QWidget* parent) {
    // The environment and the GStreamer probe are consulted again on every call.
    if (ChooseVideoOutput() == VideoOutput::GStreamer)
        return new GstMediaPlayer(parent);
    return new QtMediaPlayer(parent);
}
