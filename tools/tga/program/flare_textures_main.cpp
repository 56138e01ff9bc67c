// flare_textures: writes the sample game's lens-flare textures into a folder: "flare_disc" (a soft
// white disc, brightest at its centre) and "flare_ring" (a thin bright ring on a clear field).
// Both keep their brightness in alpha too, as additive flares are drawn.
//   flare_textures FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tga/tga_writer.h"
#include "tools/write_file.h"

namespace {

bool save(const std::string& path, int n, const std::vector<uint8_t>& px) {
  return zv::tools::write_file(path,
                               zv::tools::tga_image(static_cast<uint32_t>(n), static_cast<uint32_t>(n), px, 32, true));
}

// An image of n x n whose brightness at distance r from the centre (0 centre, 1 edge) is level(r).
template <class F>
std::vector<uint8_t> radial(int n, F level) {
  std::vector<uint8_t> px(static_cast<size_t>(n * n * 4));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = (x - n / 2 + 0.5) / (n / 2), dy = (y - n / 2 + 0.5) / (n / 2);
      const double v = std::clamp(level(std::sqrt(dx * dx + dy * dy)), 0.0, 1.0);
      const auto b = static_cast<uint8_t>(std::lround(v * 255.0));
      uint8_t* p = &px[static_cast<size_t>((y * n + x) * 4)];
      p[0] = p[1] = p[2] = p[3] = b;
    }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flare_textures FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const int n = 64;
  const auto disc = radial(n, [](double r) { return std::pow(std::max(0.0, 1.0 - r), 1.5); });
  const auto ring = radial(n, [](double r) { return std::exp(-std::pow((r - 0.75) / 0.08, 2.0)); });
  if (!save(dir + "flare_disc.tga", n, disc) || !save(dir + "flare_ring.tga", n, ring)) {
    std::fprintf(stderr, "flare_textures: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
