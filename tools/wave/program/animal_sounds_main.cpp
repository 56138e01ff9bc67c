// animal_sounds: writes the robot yard's animal's howl (sample_animal_sounds.h) into a folder,
// 16-bit mono at 22050 Hz.
//   animal_sounds FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/wave/sample_animal_sounds.h"
#include "tools/wave/wave_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: animal_sounds FOLDER\n");
    return 2;
  }
  constexpr uint32_t rate = 22050;
  const zv::tools::voice_line& howl = zv::tools::animal_howl;
  zv::tools::wave_layout layout;
  layout.samples_per_second = rate;
  layout.data = zv::tools::sine_samples(howl.hz, howl.amplitude, rate, static_cast<uint32_t>(howl.seconds * rate));
  const std::string bytes = zv::tools::wave_bytes(layout);
  std::ofstream out(std::string(argv[1]) + "/" + howl.file + ".wav", std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "animal_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
