// animal_sounds: writes the robot yard's animal's howl (sample_animal_sounds.h) into a folder,
// 16-bit mono at 22050 Hz.
//   animal_sounds FOLDER
#include <cstdio>
#include <string>

#include "tools/wave/sample_animal_sounds.h"
#include "tools/wave/wave_writer.h"
#include "tools/write_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: animal_sounds FOLDER\n");
    return 2;
  }
  constexpr uint32_t rate = 22050;
  const zv::tools::voice_line& howl = zv::tools::animal_howl;
  if (!zv::tools::write_file(std::string(argv[1]) + "/" + howl.file + ".wav",
                             zv::tools::sine_wave_bytes(howl.hz, howl.amplitude, howl.seconds, rate))) {
    std::fprintf(stderr, "animal_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
