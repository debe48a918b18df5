#pragma once

// Short WAV files made on the spot, and a quiet sound setup, for the tests and
// benchmarks of the real media player.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QtEndian>
#include <cmath>

// The player's sound must not depend on the machine's sound setup: no sound
// server is contacted and no JACK server is started. GStreamer's automatic audio
// sink then finds no device and falls back to a fake sink that still keeps to
// the clock, so a title lasts as long as it would on a sound card. A caller's
// own settings are kept. Call before the application object exists.
void PrepareQuietAudio();

// A screen with a playlist, the player's place and the buttons "play" and
// "loop" (picture images/b.png), in the one condition "a".
inline const QByteArray kPlayerScreen =
    "<gui><window defaultcondition='a'>"
    "<toolbar x='0' y='0' w='200'>"
    "<togglebutton action='play' image='b.png'/>"
    "<togglebutton action='loop' image='b.png'/>"
    "</toolbar>"
    "<elem type='playlist' condition='a' x='0' y='30' w='400' h='300'/>"
    "<elem type='wmp' condition='a' x='400' y='30' w='200' h='150'/>"
    "</window><conditions><entry name='a' x='0' y='0' w='640' h='360'/></conditions></gui>";

// A mono 16-bit PCM sine tone of the given length.
QByteArray ToneWav(int milliseconds, double frequency = 440, int rate = 16000);

// A silent video: one picture of each of the colours, in turn, at `fps`
// frames a second, each a JPEG, in an AVI file (Motion JPEG, no sound), as
// GStreamer's AVI demuxer and JPEG decoder read it.
QByteArray MotionJpegAvi(const QList<QColor>& colors, int fps, QSize size = QSize(64, 48));
// `frames` pictures of one colour.
QByteArray MotionJpegAvi(int frames, int fps, QColor color, QSize size = QSize(64, 48));

bool WriteFile(const QString& path, const QByteArray& content);
