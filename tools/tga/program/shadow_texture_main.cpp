// shadow_texture: writes "hwlshadow.tga", the blob shadow the renderer loads once at start and
// draws under characters: black, its alpha falling from 200 at the centre to 0 at the rim.
//   shadow_texture FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tga/tga_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shadow_texture FOLDER\n");
    return 2;
  }
  const int n = 32;
  std::vector<uint8_t> px(static_cast<size_t>(n * n * 4), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = (x - n / 2 + 0.5) / (n / 2), dy = (y - n / 2 + 0.5) / (n / 2);
      const double d2 = dx * dx + dy * dy;
      px[static_cast<size_t>((y * n + x) * 4 + 3)] = d2 < 1.0 ? static_cast<uint8_t>(std::lround(200.0 * (1.0 - d2))) : 0;
    }
  const std::string path = std::string(argv[1]) + "/hwlshadow.tga";
  const std::string bytes = zv::tools::tga_image(n, n, px, 32, true);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return std::fprintf(stderr, "shadow_texture: cannot write %s\n", path.c_str()), 1;
  return 0;
}
