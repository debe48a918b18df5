#pragma once

// Short WAV files made on the spot, and a quiet sound setup, for the tests and
// benchmarks of the real media player.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>

// The player's sound must not depend on the machine's sound setup: no sound
// server is contacted and no JACK server is started. GStreamer's automatic audio
// sink then finds no device and falls back to a fake sink that still keeps to
// the clock, so a title lasts as long as it would on a sound card. A caller's
// own settings are kept. Call before the application object exists.
inline void PrepareQuietAudio() {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/overlay-test");
    if (qEnvironmentVariableIsEmpty("JACK_NO_START_SERVER"))
        qputenv("JACK_NO_START_SERVER", "1");
}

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
inline QByteArray ToneWav(int milliseconds, double frequency = 440, int rate = 16000) {
    const qint64 samples = qint64(rate) * milliseconds / 1000;
    const quint32 dataBytes = quint32(samples * 2);
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(rate));
    u32(quint32(rate * 2));
    u16(2);
    u16(16);
    wav.append("data");
    u32(dataBytes);
    for (qint64 i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        u16(quint16(qint16(std::lround(6000 * std::sin(2 * M_PI * frequency * t)))));
    }
    return wav;
}

inline bool WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
