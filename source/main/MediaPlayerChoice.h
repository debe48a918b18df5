#pragma once

#include <QString>

class MediaPlayer;
class QWidget;

// How video reaches the screen.
enum class VideoOutput {
    // Qt Multimedia's video widget, composed by Qt (OpenGL where there is).
    Qt,
    // GStreamer's X video sink drawing into a native window of its own.
    GStreamer,
};

// The way chosen for this run. OVERLAY_VIDEO set to "qt" or "gstreamer"
// decides; otherwise GStreamer's own sink on an X display whose OpenGL draws in
// software (there Qt's composition of every frame costs several times the
// decoding), and Qt's video widget everywhere else. Needs the application
// object.
VideoOutput ChooseVideoOutput();

// The value OVERLAY_VIDEO names, or none when it names nothing known.
bool ParseVideoOutput(const QString& text, VideoOutput* output);

// The media player of the chosen way.
MediaPlayer* CreateMediaPlayer(QWidget* parent);
