/*
 * Builds media files in memory: a PCM sine tone as WAV, and a Motion JPEG video as AVI. Both are
 * put together field by field, with every number written little-endian, and the AVI is assembled
 * from nested RIFF chunks and lists. It also sets audio environment defaults and writes bytes to a
 * file.
 */
#include "MediaSupport.h"

#include <algorithm>

void PrepareQuietAudio() {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/overlay-test");
    if (qEnvironmentVariableIsEmpty("JACK_NO_START_SERVER"))
        qputenv("JACK_NO_START_SERVER", "1");
}

QByteArray ToneWav(int milliseconds, double frequency, int rate) {
    // Each sample takes 2 bytes (16-bit mono); at 16000 Hz, 250 ms gives 4000 samples and 8000
    // data bytes.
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
    // The RIFF size counts everything after this field: "WAVE" (4 bytes), the fmt chunk (8 + 16),
    // and the data header (8) make 36, plus the samples.
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(rate));
    // The byte rate is rate × 2 bytes per frame; the next two fields are the block alignment (2)
    // and the bits per sample (16).
    u32(quint32(rate * 2));
    u16(2);
    u16(16);
    wav.append("data");
    u32(dataBytes);
    for (qint64 i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The amplitude is 6000 out of 32767; the signed value is cast to quint16 so its
        // two's-complement bits are written unchanged.
        u16(quint16(qint16(std::lround(6000 * std::sin(2 * M_PI * frequency * t)))));
    }
    return wav;
}

// A silent video: one picture of each of the colours, in turn, at `fps`
// frames a second, each a JPEG, in an AVI file (Motion JPEG, no sound), as
// GStreamer's AVI demuxer and JPEG decoder read it.
QByteArray MotionJpegAvi(const QList<QColor>& colors, int fps, QSize size) {
    QList<QByteArray> jpegs;
    quint32 largest = 0;
    for (const QColor& color : colors) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        // RIFF chunks must have an even length; the pad byte is kept in the JPEG itself, so chunk
        // sizes and index sizes both include it.
        if (jpeg.size() % 2)
            jpeg.append('\0');
        // The largest frame sets the stream's maximum byte rate and its suggested buffer size
        // (largest + 8 for the chunk header).
        largest = std::max(largest, quint32(jpeg.size()));
        jpegs << jpeg;
    }
    const int frames = int(jpegs.size());

    auto u32 = [](QByteArray& to, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        to.append(b, 4);
    };
    auto u16 = [](QByteArray& to, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        to.append(b, 2);
    };
    // A chunk is a 4-character id, its data size, and the data; a list is "LIST", a size that
    // includes its 4-character type, the type, and the data.
    auto chunk = [&u32](const char* id, const QByteArray& data) {
        QByteArray c(id, 4);
        u32(c, quint32(data.size()));
        return c + data;
    };
    auto list = [&u32](const char* type, const QByteArray& data) {
        QByteArray c("LIST");
        u32(c, quint32(data.size() + 4));
        return c + QByteArray(type, 4) + data;
    };
    const quint32 w = quint32(size.width()), h = quint32(size.height());

    QByteArray avih;
    // The first value is microseconds per frame (25 fps gives 40000); the flags value 0x10 says
    // that an idx1 index follows.
    for (quint32 v : {quint32(1000000 / fps), quint32(largest * fps), 0u, 0x10u, quint32(frames),
                      0u, 1u, quint32(largest + 8), w, h, 0u, 0u, 0u, 0u})
        u32(avih, v);
    QByteArray strh("vidsMJPG");
    u32(strh, 0);  // flags
    u16(strh, 0);  // priority
    u16(strh, 0);  // language
    // Scale 1 with rate fps gives fps frames a second; the length is the frame count, and
    // 0xFFFFFFFF is the default quality.
    for (quint32 v :
         {0u, 1u, quint32(fps), 0u, quint32(frames), quint32(largest + 8), 0xFFFFFFFFu, 0u})
        u32(strh, v);
    for (quint16 v : {quint16(0), quint16(0), quint16(w), quint16(h)})
        u16(strh, v);
    QByteArray strf;
    // A 40-byte bitmap header: width, height, 1 plane, 24 bits, "MJPG" compression, and an image
    // size of w × h × 3.
    u32(strf, 40);
    u32(strf, w);
    u32(strf, h);
    u16(strf, 1);
    u16(strf, 24);
    strf.append("MJPG");
    for (quint32 v : {w * h * 3, 0u, 0u, 0u, 0u})
        u32(strf, v);
    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi;
    QByteArray idx1;
    for (const QByteArray& jpeg : std::as_const(jpegs)) {
        idx1.append("00dc");
        u32(idx1, 0x10);                      // a key frame
        // Offsets count from the "movi" type field, so the first frame lies at 4, and each
        // following one lies 8 + its size further on; after a 1000-byte frame the next is at 1012.
        u32(idx1, quint32(movi.size() + 4));  // from the "movi" type
        u32(idx1, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    const QByteArray body = hdrl + list("movi", movi) + chunk("idx1", idx1);
    QByteArray avi("RIFF");
    // The RIFF size covers the "AVI " type plus the body.
    u32(avi, quint32(body.size() + 4));
    return avi + "AVI " + body;
}

// `frames` pictures of one colour.
QByteArray MotionJpegAvi(int frames, int fps, QColor color, QSize size) {
    return MotionJpegAvi(QList<QColor>(frames, color), fps, size);
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
