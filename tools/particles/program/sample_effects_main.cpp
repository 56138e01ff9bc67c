// sample_effects: writes the sample game's effects into its data folder: the hall's spark
// generator (entities\sparks.ent naming the particle file fx\sparks.ent, whose sparks fall under a
// constant force and bounce on the floor), the sparks' four-frame texture (tga\spark0 .. spark3
// and the list tga\spark.ifl, a hot dot cooling frame by frame), and the east doorway's beam
// (entities\doorbeam.ent, an old-style BEAM file; its look is given by the scene instance).
//   sample_effects DATA_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tools/particles/particle_file_writer.h"
#include "tools/tga/tga_writer.h"
#include "tools/write_file.h"

namespace {

using zv::tools::write_file;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_effects DATA_FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = true;
  const int n = 16;
  for (int k = 0; k < 4; ++k) {
    std::vector<uint8_t> px(static_cast<size_t>(n * n * 4));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
        const float d = (dx * dx + dy * dy) / 64.0f;
        const int a = d >= 1.0f ? 0 : static_cast<int>(255.0f * (1.0f - d));
        uint8_t* p = &px[static_cast<size_t>((y * n + x) * 4)];
        p[0] = 255;
        p[1] = static_cast<uint8_t>(230 - 50 * k);
        p[2] = static_cast<uint8_t>(120 - 35 * k);
        p[3] = static_cast<uint8_t>(a);
      }
    ok = write_file(dir + "tga/spark" + std::to_string(k) + ".tga", zv::tools::tga_image(n, n, px, 32, true)) && ok;
  }
  ok = write_file(dir + "tga/spark.ifl", "spark0.tga\nspark1.tga\nspark2.tga\nspark3.tga\n") && ok;

  zv::particle_file_desc sparks;
  sparks.title = "hall sparks";
  sparks.texture = "spark";
  sparks.width = sparks.height = 0.25f;
  sparks.life = 1.5f;
  sparks.life_variance = 0.3f;
  sparks.rate = 40;
  sparks.rate_variance = 0.2f;
  sparks.speed = 3.0f;
  sparks.speed_variance = 0.4f;
  sparks.spread_angle = 0.6f;
  sparks.tilt_angle = 0.6f;
  sparks.size_variance = 0.3f;
  sparks.shrink_time = 0.5f;
  sparks.jitter_xz = sparks.jitter_y = 0.05f;
  sparks.fadeout = 0.4f;
  sparks.flags = "BSP_COLLISION";
  sparks.start_color = std::vector<float>{255, 240, 160, 255};
  sparks.end_color = std::vector<float>{255, 90, 20, 128};
  sparks.forces = {{"constant", 0.0f, -9.8f, 0.0f, 0.0f, 30.0f}};
  ok = write_file(dir + "fx/sparks.ent", zv::write_particle_file(sparks).text()) && ok;
  ok = write_file(dir + "entities/spark_source.ent", "NEWENT node sparks partsys \"fx\\sparks\"\n") && ok;
  ok = write_file(dir + "entities/doorbeam.ent", "BEAM\n") && ok;
  if (!ok) {
    std::fprintf(stderr, "sample_effects: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
