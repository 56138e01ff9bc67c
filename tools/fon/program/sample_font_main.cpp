// sample_font: writes the sample game's font: the metrics file NAME.fon and its texture NAME.tga,
// the built-in 8x12 image.
//   sample_font FOLDER NAME
#include <cstdio>
#include <fstream>
#include <string>

#include "hwl/graphics/font8x12_image.h"
#include "tools/fon/fon_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sample_font FOLDER NAME\n");
    return 2;
  }
  const std::string base = std::string(argv[1]) + "/" + argv[2];
  const std::string text = zv::tools::fon_text(zv::tools::fon_font8x12());
  std::ofstream fon(base + ".fon", std::ios::binary);
  fon.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::ofstream tga(base + ".tga", std::ios::binary);
  tga.write(reinterpret_cast<const char*>(zv::font8x12_image()), zv::font8x12_image_size);
  if (!fon || !tga) return std::fprintf(stderr, "sample_font: cannot write %s\n", base.c_str()), 1;
  return 0;
}
