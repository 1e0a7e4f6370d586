// make_sounds OUTDIR: synthesises the game's three sounds as 16-bit mono PCM WAV files.
//   S1.wav  a line clear and a menu choice: a bright two-note chime, 0.3 s
//   S2.wav  a rotation and a menu move: a short swish of swept noise, 0.1 s
//   S3.wav  a cursor move: a soft tick, 0.05 s
// Everything is computed from fixed numbers, so every build writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Samples = std::vector<double>;

// A fixed-seed generator: the noise is the same on every machine.
class Noise {
 public:
  double Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;  // 2^52
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

// Raised-cosine ramps at both ends, so neither end clicks.
void Fade(Samples& s, double inSeconds, double outSeconds) {
  const size_t in = static_cast<size_t>(inSeconds * kRate), out = static_cast<size_t>(outSeconds * kRate);
  for (size_t i = 0; i < in && i < s.size(); ++i)
    s[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(in));
  for (size_t i = 0; i < out && i < s.size(); ++i)
    s[s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(out));
}

void Normalise(Samples& s, double peak) {
  double max = 0.0;
  for (double v : s) max = std::max(max, std::abs(v));
  if (max > 0.0)
    for (double& v : s) v *= peak / max;
}

// The sound's ends faded, then scaled to its peak.
Samples Finished(Samples s, double fadeIn, double fadeOut, double peak) {
  Fade(s, fadeIn, fadeOut);
  Normalise(s, peak);
  return s;
}

// A bell-like note: a few partials, the higher ones dying faster.
void AddChimeNote(Samples& s, double start, double freq, double gain) {
  struct Partial {
    double ratio, level, decay;
  };
  static constexpr Partial partials[] = {{1.0, 1.0, 0.11}, {2.0, 0.35, 0.06}, {3.0, 0.15, 0.04}, {4.16, 0.08, 0.025}};
  const size_t first = static_cast<size_t>(start * kRate);
  for (size_t i = first; i < s.size(); ++i) {
    const double t = static_cast<double>(i - first) / kRate;
    double v = 0.0;
    for (const Partial& p : partials) v += p.level * std::sin(kTwoPi * freq * p.ratio * t) * std::exp(-t / p.decay);
    // a 2 ms attack so the second note does not click in over the first
    s[i] += gain * v * std::min(1.0, t / 0.002);
  }
}

Samples Chime() {
  Samples s = Silence(0.3);
  AddChimeNote(s, 0.0, 1318.51, 0.8);   // E6
  AddChimeNote(s, 0.07, 1975.53, 1.0);  // B6
  return Finished(std::move(s), 0.002, 0.03, 0.55);
}

// Noise through a band-pass filter whose centre sweeps upwards, swelling and fading.
Samples Swish() {
  Samples s = Silence(0.1);
  Noise noise;
  double low = 0.0, band = 0.0;  // state-variable filter
  const double q = 1.8;
  for (size_t i = 0; i < s.size(); ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(s.size());
    const double centre = 700.0 * std::pow(6000.0 / 700.0, x);
    const double f = 2.0 * std::sin(std::numbers::pi * centre / kRate);
    const double high = noise.Next() - low - band / q;
    band += f * high;
    low += f * band;
    s[i] = band * std::pow(std::sin(std::numbers::pi * x), 1.5);
  }
  return Finished(std::move(s), 0.003, 0.01, 0.4);
}

// A short, quickly damped high tone with a breath of noise at its start.
Samples Tick() {
  Samples s = Silence(0.05);
  Noise noise;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double tone = std::sin(kTwoPi * 2400.0 * t) * std::exp(-t / 0.006);
    const double breath = noise.Next() * 0.3 * std::exp(-t / 0.0015);
    s[i] = tone + breath;
  }
  return Finished(std::move(s), 0.001, 0.01, 0.3);
}

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool WriteWav(const std::filesystem::path& file, const Samples& s) {
  const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
  std::string out;
  out += "RIFF";
  PutLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);            // format chunk size
  PutLe(out, 1, 2);             // PCM
  PutLe(out, 1, 2);             // mono
  PutLe(out, kRate, 4);         // samples per second
  PutLe(out, kRate * 2, 4);     // bytes per second
  PutLe(out, 2, 2);             // bytes per frame
  PutLe(out, 16, 2);            // bits per sample
  out += "data";
  PutLe(out, dataBytes, 4);
  for (double v : s) {
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    PutLe(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(q))), 2);
  }
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sounds OUTDIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const struct {
    const char* name;
    Samples samples;
  } sounds[] = {{"S1.wav", Chime()}, {"S2.wav", Swish()}, {"S3.wav", Tick()}};
  for (const auto& s : sounds) {
    if (!WriteWav(dir / s.name, s.samples)) {
      std::cerr << "make_sounds: cannot write " << (dir / s.name).string() << '\n';
      return 1;
    }
  }
  return 0;
}
