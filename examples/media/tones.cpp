// Writes the demo's media files: a few short tones as WAV files (16-bit PCM,
// mono, 22050 Hz) into the folder given on the command line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

void put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                       char(v >> 24)};
    out.write(b, 4);
}

// `seconds` of sound whose value at time t (-1 to 1) the function gives.
bool writeWav(const std::string& path, double seconds, const std::function<double(double)>& wave) {
    const auto samples = std::uint32_t(seconds * kRate);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + samples * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / kRate;
        // 20 ms fades at both ends, so the tone starts and stops without a click.
        const double fade = std::min({1.0, t / 0.02, (seconds - t) / 0.02});
        const double v = std::clamp(wave(t) * fade, -1.0, 1.0);
        put16(out, std::uint16_t(std::int16_t(std::lround(v * 12000))));
    }
    return bool(out);
}

double sine(double frequency, double t) {
    return std::sin(2 * std::numbers::pi * frequency * t);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    // A bell-like chime: C, E and G one after another, each dying away.
    ok &= writeWav(dir + "chime.wav", 1.8, [](double t) {
        double v = 0;
        const double notes[] = {523.25, 659.25, 783.99};
        for (int k = 0; k < 3; ++k) {
            const double start = 0.3 * k;
            if (t >= start)
                v += sine(notes[k], t - start) * std::exp(-3 * (t - start)) / 2;
        }
        return v;
    });
    // A plain 440 Hz tone.
    ok &= writeWav(dir + "a440.wav", 1.0, [](double t) { return 0.8 * sine(440, t); });
    // A rising sweep from 300 Hz to 1200 Hz.
    ok &= writeWav(dir + "sweep.wav", 2.0, [](double t) {
        const double f0 = 300, f1 = 1200, length = 2.0;
        const double phase = f0 * t + (f1 - f0) * t * t / (2 * length);
        return 0.7 * std::sin(2 * std::numbers::pi * phase);
    });
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the tones into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
