// The turret's "turret_info:" section with its "damage:" block; a turret read from it is copied.
#include <memory>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"
#include "items/item/install_items.h"
#include "items/level_objects/turret.h"

// Writes the input to a scratch file, takes its first string as a section label and hands the rest
// of the open file to a new turret's section reader, then copies the turret and resets its damage.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("turret_section");
  static const bool installed = [] {
    zv::install_items();
    return true;
  }();
  (void)installed;
  // Static, so the registry and the body part table are built on the first run, before a turret
  // exists, and shared by later runs.
  static zv::testing_support::scoped_instance<zv::entity_registry> registry;
  static zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    auto t = std::make_unique<zv::turret>(zv::entity_id::make_unique(), 0u);
    zv::pooled_string label;
    // The label comes from the input, so the turret's reader also meets labels it does not know.
    file.read_string(label);
    t->handle_enx_chunk(file, label);
    std::unique_ptr<zv::entity> copy(t->make_instance(zv::entity_id::make_unique(), 0u));
    t->reset_damage();
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
