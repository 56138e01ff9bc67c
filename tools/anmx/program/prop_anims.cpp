// prop_anims: writes the sample level's clips of props (".anml") with tools/anmx's writer.
//   prop_anims DATA   M1sample\anims\door_open.anml: a single relative root turning a quarter turn
//                     about y in one second (the west door swinging open about its hinge), and
//                     M1sample\anims\fan_spin.anml: a relative root turning once about y in a second,
//                     in thirds (a slerp takes the short way round), for playing looped
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/anmx/anmx_writer.h"

namespace {

using zv::tools::anmx_description;

// A relative root turning by `turn` radians about y over `length` seconds in `steps` equal keys.
anmx_description turn_about_y(float length, float turn, int steps) {
  anmx_description d;
  d.length = length;
  const int r = d.add_root("");
  d.node(r).has_prs = true;
  d.node(r).relative = true;
  for (int i = 0; i <= steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    const float half = 0.5f * turn * f;
    d.node(r).rotations.push_back({length * f, std::cos(half), 0.0f, std::sin(half), 0.0f});
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: prop_anims DATA\n");
    return 2;
  }
  const std::string anims = std::string(argv[1]) + "/M1sample/anims/";
  constexpr float quarter = 1.5707964f;
  if (zv::tools::write_file(anims + "door_open.anml", zv::tools::anmx_bytes(turn_about_y(1.0f, quarter, 1))) &&
      zv::tools::write_file(anims + "fan_spin.anml", zv::tools::anmx_bytes(turn_about_y(1.0f, 4.0f * quarter, 3)))) {
    return 0;
  }
  return std::fprintf(stderr, "prop_anims: cannot write into %s\n", argv[1]), 1;
}
