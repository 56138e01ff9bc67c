// interface_data: writes the sample game's interface files into its data folder: the front end's
// font "frontendfont", the start-up pages' "chis22" and the loading screen's "LOADTEX\chis22"
// (metrics over the built-in 8x12 image), the level timer's digit images "interface\tga\bombnumber0".."9" (each digit of the 8x12
// font at twice its size on a 32 x 32 image) and two pictures for the interface: "tga\panel" (64 x 32, a blue ramp) and "tga\dot" (2 x 2).
//   interface_data FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hwl/graphics/font8x12_image.h"
#include "tools/fon/fon_writer.h"
#include "tools/fon/program/data_files.h"
#include "tools/tga/tga_writer.h"

namespace {

bool save(const std::string& path, const std::string& bytes) { return zv::tools::save_data_file(path, bytes); }

bool save_font(const std::string& base) { return zv::tools::save_font8x12(base); }

std::string digit_image(int digit) {
  const int n = 32;
  std::vector<uint8_t> px(static_cast<size_t>(n * n * 4), 0);
  const uint8_t* rows = zv::font8x12_glyphs['0' + digit - 32];
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 16; ++x) {
      if ((rows[y / 2] & (0x80 >> (x / 2))) == 0) continue;
      uint8_t* p = &px[static_cast<size_t>(((y + 4) * n + x + 8) * 4)];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  return zv::tools::tga_image(n, n, px, 32, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: interface_data FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = save_font(dir + "LOADTEX/chis22");
  // A font's texture is found by its name in "tga\" when the name has no folder.
  const std::string image = zv::tools::fon_image8x12();
  for (const char* name : {"frontendfont", "chis22"})
    ok = ok && save(dir + name + ".fon", zv::tools::fon_text(zv::tools::fon_font8x12())) &&
         save(dir + "tga/" + name + ".tga", image);
  for (int d = 0; d < 10 && ok; ++d) ok = save(dir + "interface/tga/bombnumber" + std::to_string(d) + ".tga", digit_image(d));
  std::vector<uint8_t> panel(64 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &panel[static_cast<size_t>((y * 64 + x) * 4)];
      p[0] = static_cast<uint8_t>(20 + x), p[1] = static_cast<uint8_t>(60 + 2 * y), p[2] = 200, p[3] = 255;
    }
  ok = ok && save(dir + "tga/panel.tga", zv::tools::tga_image(64, 32, panel, 32, true));
  ok = ok && save(dir + "tga/dot.tga", zv::tools::tga_solid(2, 2, 255, 200, 40, 255, 32));
  if (!ok) return std::fprintf(stderr, "interface_data: cannot write into %s\n", argv[1]), 1;
  return 0;
}
