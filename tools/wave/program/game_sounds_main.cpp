// game_sounds: writes the sample game's own sounds into a folder, 16-bit mono at 22050 Hz: two
// footsteps, two hits and two shots (short noises of their own pitch and fall, each pair the
// variants a sound group picks between) and the two music tracks, "menu_theme" (the front end's)
// and "origin_theme" (the story level's), loops of a few chords.
//   game_sounds FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/wave/wave_writer.h"
#include "tools/write_file.h"

namespace {

constexpr uint32_t rate = 22050;
constexpr double pi = 3.14159265358979;

std::string pcm(const std::vector<double>& v) {
  std::string out(v.size() * 2, '\0');
  for (size_t i = 0; i < v.size(); ++i) {
    const double c = std::fmax(-1.0, std::fmin(1.0, v[i]));
    const int s = static_cast<int>(std::lround(c * 32767.0));
    out[2 * i] = static_cast<char>(s & 0xFF);
    out[2 * i + 1] = static_cast<char>((s >> 8) & 0xFF);
  }
  return out;
}

// A thud: a tone of hz sliding down by half over its length, with a little hash of noise, falling
// away at `decay` per second. The noise is a fixed sequence, so the files are the same every build.
std::vector<double> thud(double hz, double seconds, double decay, double noise, double amplitude) {
  std::vector<double> v(static_cast<size_t>(seconds * rate));
  uint32_t seed = static_cast<uint32_t>(hz * 1000.0);
  double phase = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2.0 * pi * hz * (1.0 - 0.5 * t / seconds) / rate;
    seed = seed * 1664525u + 1013904223u;
    const double n = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    v[i] = amplitude * std::exp(-decay * t) * ((1.0 - noise) * std::sin(phase) + noise * n);
  }
  return v;
}

// A loop of chords (Hz of each voice), each held for `each` seconds, soft attack and release.
std::vector<double> chords(const std::vector<std::vector<double>>& progression, double each, double amplitude) {
  const size_t per = static_cast<size_t>(each * rate);
  std::vector<double> v(per * progression.size(), 0.0);
  for (size_t c = 0; c < progression.size(); ++c)
    for (size_t i = 0; i < per; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double envelope = std::fmin(1.0, std::fmin(t / 0.05, (each - t) / 0.05));
      double s = 0.0;
      for (double hz : progression[c]) s += std::sin(2.0 * pi * hz * static_cast<double>(c * per + i) / rate);
      v[c * per + i] = amplitude * envelope * s / static_cast<double>(progression[c].size());
    }
  return v;
}

bool save(const std::string& path, const std::vector<double>& samples) {
  return zv::tools::write_file(path, zv::tools::mono_wave_bytes(pcm(samples), rate));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: game_sounds FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = save(dir + "step_a.wav", thud(90.0, 0.12, 30.0, 0.5, 0.5));
  ok = ok && save(dir + "step_b.wav", thud(110.0, 0.12, 30.0, 0.5, 0.5));
  ok = ok && save(dir + "hit_a.wav", thud(180.0, 0.2, 18.0, 0.3, 0.55));
  ok = ok && save(dir + "hit_b.wav", thud(150.0, 0.25, 15.0, 0.3, 0.55));
  ok = ok && save(dir + "shot_a.wav", thud(600.0, 0.3, 12.0, 0.8, 0.5));
  ok = ok && save(dir + "shot_b.wav", thud(520.0, 0.3, 12.0, 0.8, 0.5));
  // C, A minor, F, G; then a darker D minor, B flat, C, A.
  ok = ok && save(dir + "menu_theme.wav",
                  chords({{261.63, 329.63, 392.0}, {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 246.94, 293.66}},
                         1.0, 0.3));
  ok = ok && save(dir + "origin_theme.wav",
                  chords({{146.83, 174.61, 220.0}, {116.54, 146.83, 174.61}, {130.81, 164.81, 196.0}, {110.0, 138.59, 164.81}},
                         1.0, 0.3));
  if (!ok) {
    std::fprintf(stderr, "game_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
