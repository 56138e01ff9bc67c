// sample_sounds: writes the sample game's sounds into a folder: "crate_knock" (a short falling
// knock), "sample_theme" (two seconds of a soft two-note chord, which the level loops as its
// music) and the walking character's voice lines (sample_voice_lines), 16-bit mono at 22050 Hz.
//   sample_sounds FOLDER
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/wave/sample_voice_lines.h"
#include "tools/wave/wave_writer.h"
#include "tools/write_file.h"

namespace {

constexpr uint32_t rate = 22050;

bool save(const std::string& path, const std::string& samples) {
  return zv::tools::write_file(path, zv::tools::mono_wave_bytes(samples, rate));
}

// Two sines of the same length mixed sample by sample (both 16-bit little-endian).
std::string mixed(const std::string& a, const std::string& b) {
  std::string out = a;
  for (size_t i = 0; i + 1 < out.size() && i + 1 < b.size(); i += 2) {
    const int sa = static_cast<int16_t>(static_cast<uint8_t>(a[i]) | (static_cast<uint8_t>(a[i + 1]) << 8));
    const int sb = static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
    const int s = (sa + sb) / 2;
    out[i] = static_cast<char>(s & 0xFF);
    out[i + 1] = static_cast<char>((s >> 8) & 0xFF);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_sounds FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // The knock: 0.15 s of a low tone.
  const std::string knock = zv::tools::sine_samples(110.0, 0.6, rate, rate * 15 / 100);
  // The theme: a fifth, A and E, for two seconds.
  const std::string theme = mixed(zv::tools::sine_samples(220.0, 0.3, rate, rate * 2),
                                  zv::tools::sine_samples(330.0, 0.3, rate, rate * 2));
  bool saved = save(dir + "crate_knock.wav", knock) && save(dir + "sample_theme.wav", theme);
  // Each voice line: a tone of its own pitch, so a test can tell which line it hears.
  for (const zv::tools::voice_line& line : zv::tools::walker_voice_lines) {
    saved = saved && save(dir + line.file + ".wav",
                          zv::tools::sine_samples(line.hz, line.amplitude, rate,
                                                  static_cast<uint32_t>(line.seconds * rate)));
  }
  if (!saved) {
    std::fprintf(stderr, "sample_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
