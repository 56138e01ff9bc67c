// sample_textures: writes the sample game's textures into a folder: "floor" (tiles), "wall"
// (courses of blocks), "doorframe" (grained planks), the four frames "glow0" .. "glow3" of the
// hall's glow (a soft disc, brighter frame by frame) and "alpha", the texture of the game's own
// translucent material that every level load makes (plain white and opaque, so what is drawn with
// it shows its own colour and alpha).
//   sample_textures FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tga/tga_writer.h"
#include "tools/write_file.h"

namespace {

using image = std::vector<uint8_t>;

void put(image& px, int w, int x, int y, int r, int g, int b, int a) {
  uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
  p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b), p[3] = static_cast<uint8_t>(a);
}

bool save(const std::string& path, int w, int h, const image& px) {
  return zv::tools::write_file(path,
                               zv::tools::tga_image(static_cast<uint32_t>(w), static_cast<uint32_t>(h), px, 32, true));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_textures FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const int n = 64;
  image floor(n * n * 4), wall(n * n * 4), frame(n * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool grout = x % 32 < 2 || y % 32 < 2;
      const bool dark = ((x / 32) + (y / 32)) % 2 == 0;
      const int f = grout ? 90 : (dark ? 170 : 215);
      put(floor, n, x, y, f, f - 10, f - 30, 255);
      const int row = y / 16;
      const bool joint = y % 16 < 2 || (x + (row % 2) * 16) % 32 < 2;
      const int w = joint ? 70 : 150 + ((x * 7 + y * 3) % 11);
      put(wall, n, x, y, w, w - 25, w - 45, 255);
      const int grain = 110 + static_cast<int>(30.0 * std::sin(x * 0.45 + std::sin(y * 0.2) * 2.0));
      put(frame, n, x, y, grain, grain / 2 + 20, 20, 255);
    }
  const int small = 8;
  const image alpha(static_cast<size_t>(small * small * 4), 255);
  bool ok = save(dir + "floor.tga", n, n, floor) && save(dir + "wall.tga", n, n, wall) &&
            save(dir + "doorframe.tga", n, n, frame) && save(dir + "alpha.tga", small, small, alpha);
  for (int k = 0; k < 4; ++k) {
    image glow(n * n * 4);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double dx = (x - n / 2 + 0.5) / (n / 2), dy = (y - n / 2 + 0.5) / (n / 2);
        const double t = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
        const double level = t * t * (0.55 + 0.15 * k);
        const int v = static_cast<int>(std::lround(std::min(1.0, level) * 255.0));
        put(glow, n, x, y, v, static_cast<int>(v * 0.8), static_cast<int>(v * 0.3), v);
      }
    ok = ok && save(dir + "glow" + std::to_string(k) + ".tga", n, n, glow);
  }
  if (!ok) return std::fprintf(stderr, "sample_textures: cannot write into %s\n", argv[1]), 1;
  return 0;
}
