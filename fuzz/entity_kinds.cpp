// The entity kinds' readers: an ".ent" of any kind the maker hands to the kinds (switches ...),
// read and then cloned, or an ".enx" read into each kind. A small fake world (one region,
// recording lists, renderer, visual reps, items, AI and component readers; collision meshes load
// for real) takes what they make. Only intended fatal reports may end a run; everything made is
// freed with the world.
//
// Input: a first byte below 0x10 chooses the reader of the rest: 0 an ".ent", 1 an ".enx" into a
// switch; any other first byte reads the whole input as an ".ent" when it starts like one
// ("NEWENT", "NIBF"), else as an ".enx" into a switch.
#include <filesystem>
#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "entity/base/entity.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/kinds/switch_obj.h"
#include "fuzz/fuzz_entity_world.h"
#include "fuzz/fuzz_files.h"

namespace {

using namespace zv;
using namespace zv::testing_support;

bool looks_like_ent(const uint8_t* data, size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size < 6 ? size : 6);
  return head.rfind("NEWENT", 0) == 0 || head.rfind("NIBF", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& root = fuzzing::scratch_data_folder("entity_kinds");
  // Files the input may name.
  static file_manager* files = [] {
    fuzzing::write_scratch_files(root, {
        {"items/ammo.ent", "NEWENT node ammo item chunkend"},
        {"props/shared.enx", "entity_flags: cover chunkend"},
    });
    return fuzzing::make_scratch_file_manager(root, "[.ENT]\n\\ITEMS\\\n\\PROPS\\\n");
  }();
  files->reset_level();

  int mode = 0;
  if (size > 0 && data[0] < 0x10) {
    mode = data[0] % 2;
    ++data;
    --size;
  } else {
    mode = looks_like_ent(data, size) ? 0 : 1;
  }
  const char* name = mode == 0 ? "props/input.ent" : "props/input.enx";
  if (!fuzzing::write_scratch_file(root + name, data, size)) return 0;

  fuzzing::fuzz_entity_world world;
  install_entity_kinds();
  try {
    if (mode == 0) {
      world.maker.create_from_file(pooled_string("props\\input"), entity_id("INPUT"), po(), 0x81);
      world.maker.create_from_file(pooled_string("props\\input"), entity_id("COPY"), po(), 0x81);
    } else {
      switch_obj subject(entity_id("SUBJECT"), 0);
      chunk_file file;
      file.open(pooled_string("props\\input.enx"), chunk_file::open_read | chunk_file::text_only);
      subject.read_enx(file);
    }
  } catch (const fatal_trap&) {
  }
  return 0;
}
