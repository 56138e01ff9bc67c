// Lip-sync files (VOQ): the input read as a talker's line, started and played frame by frame to its
// end, moving the talker's mouth animation.
#include <memory>
#include <string>

#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "fuzz/fuzz_files.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_bank.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/anim/lipsync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = [] () -> const std::string& {
    const std::string& f = zv::fuzzing::scratch_data_folder("voq_file");
    zv::tools::anmx_description mouth;
    mouth.add_root("");
    mouth.node(0).has_prs = true;
    mouth.node(0).rotations = {{0, 1, 0, 0, 0}, {1, 0.8f, 0.6f, 0, 0}};
    zv::tools::write_file(f + "mouth.anml", zv::tools::anmx_bytes(mouth));
    zv::set_anim_player_hooks(zv::keyframe_anim_player());
    return f;
  }();
  static zv::body_part_table parts;
  static zv::entity_registry registry;
  static zv::file_manager* files = zv::fuzzing::make_scratch_file_manager(folder, "");
  (void)files;
  if (size > (1u << 16)) return 0;
  if (!zv::fuzzing::write_scratch_file(folder + "line.voq", data, size)) return 0;
  zv::level_anim_bank bank;
  zv::lipsync_list list;
  {
    zv::entity talker(zv::entity_id(), uint32_t{0});
    try {
      zv::lipsync_request r;
      r.talker = &talker;
      r.file_name = zv::pooled_string("line.voq");
      r.anim_name = zv::pooled_string("mouth");
      const int i = list.create(r);
      if (i >= 0 && list.start(i)) {
        for (int frame = 0; frame < 4000 && list.entry(i).playing; ++frame) list.update(frame % 7 == 0 ? 0.25f : 1.0f / 60.0f);
      }
      // The same line without a talker.
      zv::lipsync_request silent = r;
      silent.talker = nullptr;
      const int j = list.create(silent);
      if (j >= 0 && list.start(j)) list.update(0.5f);
    } catch (const zv::fatal_trap&) {
    }
    talker.clear_all_anims();
  }
  list.update(0.1f);  // the talker is gone: nothing plays on it
  return 0;
}
