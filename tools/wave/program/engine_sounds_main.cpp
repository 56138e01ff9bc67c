// engine_sounds: writes the sample helicopter's engine sounds (sample_engine_sounds.h) into a
// folder, 16-bit mono at 22050 Hz.
//   engine_sounds FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/wave/sample_engine_sounds.h"
#include "tools/wave/wave_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_sounds FOLDER\n");
    return 2;
  }
  constexpr uint32_t rate = 22050;
  bool saved = true;
  for (const zv::tools::engine_sound& s : zv::tools::heli_engine_sounds) {
    zv::tools::wave_layout layout;
    layout.samples_per_second = rate;
    layout.data = zv::tools::sine_samples(s.hz, s.amplitude, rate, static_cast<uint32_t>(s.seconds * rate));
    const std::string bytes = zv::tools::wave_bytes(layout);
    std::ofstream out(std::string(argv[1]) + "/" + s.file + ".wav", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    saved = saved && static_cast<bool>(out);
  }
  if (!saved) {
    std::fprintf(stderr, "engine_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
