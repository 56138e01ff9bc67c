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

#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "fuzz/fuzz_entity_world.h"
#include "fuzz/fuzz_files.h"
#include "world/collision/capsule_colgeom.h"

namespace {

using namespace zv;
using namespace zv::testing_support;

bool looks_like_ent(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size < 6 ? size : 6);
  if (head.rfind("NEWENT", 0) == 0 || head.rfind("NIBF", 0) == 0) return true;
  return size > 0 && std::isupper(data[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& root = fuzzing::scratch_data_folder("entity_files");
  // Files the input may name.
  static file_manager* files = [] {
    fuzzing::write_scratch_files(root, {
        {"items/ammo.ent", "NEWENT node ammo item chunkend"},
        {"items/ammo.enx", "action_flags: actionable chunkend"},
        {"items/pistol.ent", "NEWENT node pistol gun chunkend"},
        {"items/pistol.enx", "scan_flags: beamable chunkend"},
        {"props/shared.enx", "entity_flags: cover chunkend"},
    });
    return fuzzing::make_scratch_file_manager(root, "[.ENT]\n\\ITEMS\\\n\\PROPS\\\n");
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

  fuzzing::fuzz_entity_world world;
  try {
    if (mode == 0) {
      world.maker.create_from_file(pooled_string("props\\input"), entity_id("INPUT"), po(), 0x81);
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
  return 0;
}
