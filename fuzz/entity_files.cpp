// Entity files as the maker reads them: an ".ent" (new or old style, text or binary) with the
// items and extension files it names, an ".enx" read into a plain entity, or a scene's instance
// sections. A small fake world (one region, recording lists, renderer, visual reps, items, AI and
// component readers; collision meshes load for real) takes what they make. Only intended fatal reports may
// end a run; everything made is freed with the world.
//
// Input: a first byte 0, 1 or 2 chooses the reader (".ent", ".enx", instance sections) for the
// rest; any other first byte reads the whole input as an ".ent" when it starts like one
// ("NEWENT", "NIBF" or an upper-case kind name), else as an ".enx".
#include <cctype>
#include <memory>
#include <string>

#include "ai/testing/recording_ai.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/maker/entity_maker.h"
#include "entity/testing/entity_file_doubles.h"
#include "fuzz/fuzz_files.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/testing/fake_item.h"
#include "visual/testing/fake_visual.h"
#include "world/collision/capsule_colgeom.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_entity_lists.h"

namespace {

using namespace zv;
using namespace zv::testing_support;

// Files the input may name: an item, a hand-held weapon and an extension file.
void write_helpers(const std::string& root) {
  const char* files[][2] = {
      {"items/ammo.ent", "NEWENT node ammo item chunkend"},
      {"items/ammo.enx", "action_flags: actionable chunkend"},
      {"items/pistol.ent", "NEWENT node pistol gun chunkend"},
      {"items/pistol.enx", "scan_flags: beamable chunkend"},
      {"props/shared.enx", "entity_flags: cover chunkend"},
  };
  for (const auto& f : files) {
    const std::string path = root + f[0];
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzzing::write_scratch_file(path, reinterpret_cast<const uint8_t*>(f[1]), std::char_traits<char>::length(f[1]));
  }
}

bool looks_like_ent(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size < 6 ? size : 6);
  if (head.rfind("NEWENT", 0) == 0 || head.rfind("NIBF", 0) == 0) return true;
  return size > 0 && std::isupper(data[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& root = fuzzing::scratch_data_folder("entity_files");
  static file_manager* files = [] {
    auto* f = new file_manager(file_manager_modes{false, false});
    f->set_root_name(pooled_string(root.c_str()));
    const char paths[] = "[.ENT]\n\\ITEMS\\\n\\PROPS\\\n";
    f->parse_path_text(paths, static_cast<int32_t>(sizeof paths - 1), pooled_string("zv_paths.txt"));
    file_manager::instance = f;
    write_helpers(root);
    return f;
  }();
  files->reset_level();

  int mode = 0;
  if (size > 0 && data[0] < 3) {
    mode = data[0];
    ++data;
    --size;
  } else {
    mode = looks_like_ent(data, size) ? 0 : 1;
  }
  const char* name = mode == 0 ? "props/input.ent" : mode == 1 ? "props/input.enx" : "props/input.txt";
  if (!fuzzing::write_scratch_file(root + name, data, size)) return 0;

  gfx_recorder gfx;
  gfx.install();
  entity_file_doubles doubles;
  {
    scoped_instance<entity_registry> registry;
    scoped_instance<body_part_table> body_parts;
    fake_level level;
    fake_level::installed installed{level};
    level.add_region("ROOM", vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000));
    recording_entity_lists lists;
    entity_maker maker;
    try {
      if (mode == 0) {
        maker.create_from_file(pooled_string("props\\input"), entity_id("INPUT"), po(), 0x81);
      } else {
        entity subject(entity_id("SUBJECT"), uint32_t{0});
        subject.get_extension().geometry = new capsule_colgeom(&subject);
        chunk_file file;
        file.open(pooled_string(mode == 1 ? "props\\input.enx" : "props\\input.txt"),
                  chunk_file::open_read | (mode == 1 ? chunk_file::text_only : 0));
        if (mode == 1) {
          subject.read_enx(file);
        } else {
          for (int steps = 0; steps < 1000 && !file.at_end(); ++steps) {
            pooled_string label;
            file.read_string(label);
            if (label.empty()) break;
            subject.parse_instance(label, file);
          }
        }
      }
    } catch (const fatal_trap&) {
    }
  }
  return 0;
}
