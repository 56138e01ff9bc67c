// Scene animation files (".snml"): the scene's read and checks of the input (entry headers, image
// sizes, every embedded image's fix-up), then every channel of every entry evaluated at times drawn
// from the input.
#include <string>

#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "fuzz/fuzz_files.h"
#include "visual/anim/track_tree.h"
#include "visual/anim/tracks.h"
#include "visual/scene/scene_anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("snmx_file");
  static zv::body_part_table parts;
  static zv::entity_registry registry;
  static zv::file_manager* files = zv::fuzzing::make_scratch_file_manager(folder, "");
  (void)files;
  if (size > (1u << 20)) return 0;
  if (!zv::fuzzing::write_scratch_file(folder + "fuzz.snml", data, size)) return 0;
  zv::scene_anim* scene = nullptr;
  try {
    scene = zv::scene_anim::load(zv::pooled_string("fuzz"));
  } catch (const zv::fatal_trap&) {
    return 0;
  }
  size_t at = 0;
  auto next_time = [&](float length) {
    const uint8_t b = size > 0 ? data[at++ % size] : 0;
    return (b & 1) ? length * 2.0f : length * static_cast<float>(b) / 255.0f;
  };
  for (auto& [name, e] : scene->entries) {
    const zv::entity_track_tree& tree = *e.tree;
    for (int i = 0; i < tree.node_count(); ++i) {
      if (!tree.has_prs(i)) continue;
      zv::prstrack track;
      track.bind(zv::po(), tree.prs(i), 0);
      for (int k = 0; k < 3; ++k) {
        zv::anim_clock c{next_time(tree.length()), tree.length(), 0};
        zv::po out;
        track.evaluate(c, out);
      }
    }
  }
  delete scene;
  return 0;
}
