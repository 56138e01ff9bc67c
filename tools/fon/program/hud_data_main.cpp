// hud_data: writes the sample game's HUD pictures and its button font into its data folder: the
// status panel's and enemy bars' frames "interface\tga\E_healthbar_2_rows" (160 x 64) and
// "E_healthbar_1_row" (160 x 48), the altimeter's scale "altimiter" and "altimiter_b" (32 x 72 each,
// so the scale is 0.3 of the screen high) and its six pointers "alt_dest_00N" and "alt_sp_00N"
// (16 x 8), the hero's head and stealth icons "zelvan_head" and "zelvan_stealth" (32 x 32), an enemy
// face "enemy_face" (32 x 32) and the button font "interface\font\E_button_icons_PC_36px" (metrics
// over the built-in 8x12 image).
//   hud_data FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fon/program/data_files.h"
#include "tools/tga/tga_writer.h"

namespace {

using zv::tools::save_data_file;
bool save(const std::string& path, const std::string& bytes) { return save_data_file(path, bytes); }

// A frame: a dark body with a light edge two pixels wide.
std::string frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
      const bool edge = x < 2 || y < 2 || x + 2 >= w || y + 2 >= h;
      p[0] = p[1] = p[2] = edge ? 220 : 30;
      p[3] = edge ? 255 : 160;
    }
  return zv::tools::tga_image(w, h, px, 32, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hud_data FOLDER\n");
    return 2;
  }
  const std::string tga = std::string(argv[1]) + "/interface/tga/";
  bool ok = save(tga + "E_healthbar_2_rows.tga", frame(160, 64)) && save(tga + "E_healthbar_1_row.tga", frame(160, 48));
  ok = ok && save(tga + "altimiter.tga", frame(32, 72)) && save(tga + "altimiter_b.tga", frame(32, 72));
  for (const char* name : {"alt_dest_001", "alt_dest_002", "alt_dest_003"})
    ok = ok && save(tga + name + ".tga", zv::tools::tga_solid(16, 8, 40, 120, 255, 255, 32));
  for (const char* name : {"alt_sp_001", "alt_sp_002", "alt_sp_003"})
    ok = ok && save(tga + name + ".tga", zv::tools::tga_solid(16, 8, 255, 200, 40, 255, 32));
  ok = ok && save(tga + "zelvan_head.tga", zv::tools::tga_solid(32, 32, 200, 40, 40, 255, 32));
  ok = ok && save(tga + "zelvan_stealth.tga", zv::tools::tga_solid(32, 32, 40, 40, 200, 255, 32));
  ok = ok && save(tga + "enemy_face.tga", zv::tools::tga_solid(32, 32, 40, 200, 40, 255, 32));
  ok = ok && zv::tools::save_font8x12(std::string(argv[1]) + "/interface/font/E_button_icons_PC_36px");
  if (!ok) return std::fprintf(stderr, "hud_data: cannot write into %s\n", argv[1]), 1;
  return 0;
}
