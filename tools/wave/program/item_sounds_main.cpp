// item_sounds: writes the sample game's item sounds (sample_item_sounds.h) into a folder, 16-bit
// mono at 22050 Hz, and the sound definition file: the source file's lines, then one line for each
// item sound ("voice" for the lines a voice says).
//   item_sounds FOLDER SOURCE_SND OUTPUT_SND
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/wave/sample_item_sounds.h"
#include "tools/wave/wave_writer.h"
#include "tools/write_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: item_sounds FOLDER SOURCE_SND OUTPUT_SND\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "item_sounds: cannot read %s\n", argv[2]);
    return 1;
  }
  std::ostringstream definitions;
  definitions << in.rdbuf();
  std::string text = definitions.str();
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "; The items' sounds (their sound groups name them) and the hero's refusal line.\n";

  constexpr uint32_t rate = 22050;
  bool saved = true;
  for (const zv::tools::item_sound& s : zv::tools::sample_item_sounds) {
    saved = zv::tools::write_file(std::string(argv[1]) + "/" + s.file + ".wav",
                                  zv::tools::sine_wave_bytes(s.hz, s.amplitude, s.seconds, rate)) &&
            saved;
    text += std::string("sounds\\") + s.file + (s.voice ? " voice\n" : "\n");
  }
  saved = zv::tools::write_file(argv[3], text) && saved;
  if (!saved) {
    std::fprintf(stderr, "item_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
