// visual_data: writes the sample game's mesh text files, billboard file and image file list.
//   visual_data KIND OUTPUT
// KIND: crate (a box with its level-of-detail tags), crate_lods (its "L" list of three detail
// meshes), glow (an axis-locked billboard of the four-frame list "glow"), glow_ifl (that list).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/txtmesh/txtmesh_writer.h"
#include "tools/write_file.h"

namespace {

zv::tools::txtmesh_mesh crate_detail(float size) { return zv::tools::txtmesh_box(size, {0.8f, 0.6f, 0.4f, 1.0f}); }

}  // namespace

int main(int argc, char** argv) {
  using namespace zv::tools;
  if (argc != 3) {
    std::fprintf(stderr, "usage: visual_data crate|crate_lods|glow|glow_ifl OUTPUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  std::string text;
  if (kind == "crate") {
    txtmesh_mesh m = txtmesh_box(1.0f, {0.8f, 0.6f, 0.4f, 1.0f});
    m.lods = {{0.0f, "crate_near"}, {4.0f, "crate_mid"}, {7.0f, "crate_far"}};
    text = txtmesh_text(m);
  } else if (kind == "crate_lods") {
    text = txtmesh_lod_list({{"crate_near", crate_detail(1.0f)}, {"crate_mid", crate_detail(1.0f)}, {"crate_far", crate_detail(1.0f)}});
  } else if (kind == "glow") {
    billboard_description b;
    b.material_texture = "glow";
    b.blend_mode = 3;
    b.width = 0.6f;
    b.height = 1.2f;
    b.flags = "AXIS_LOCK_PERSPECTIVE";
    b.axis = true;
    text = tbb_text(b);
  } else if (kind == "glow_ifl") {
    text = ifl_text({"glow0", "glow1", "glow2", "glow3"});
  } else {
    std::fprintf(stderr, "visual_data: unknown kind %s\n", argv[1]);
    return 2;
  }
  if (!zv::tools::write_file(argv[2], text)) {
    std::fprintf(stderr, "visual_data: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
