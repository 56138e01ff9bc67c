// engine_sounds: writes the sample helicopter's engine sounds (sample_engine_sounds.h) into a
// folder, 16-bit mono at 22050 Hz.
//   engine_sounds FOLDER
#include <cstdio>
#include <string>

#include "tools/wave/sample_engine_sounds.h"
#include "tools/wave/wave_writer.h"
#include "tools/write_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_sounds FOLDER\n");
    return 2;
  }
  constexpr uint32_t rate = 22050;
  bool saved = true;
  for (const zv::tools::engine_sound& s : zv::tools::heli_engine_sounds) {
    saved = zv::tools::write_file(std::string(argv[1]) + "/" + s.file + ".wav",
                                  zv::tools::sine_wave_bytes(s.hz, s.amplitude, s.seconds, rate)) &&
            saved;
  }
  if (!saved) {
    std::fprintf(stderr, "engine_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
