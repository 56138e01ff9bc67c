// Entity names as data files give them: every string read becomes an entity_id (upper-cased), and
// live entities are made, found, looked up by kind and destroyed under those names; flavor, signal
// and body part lookups see the same texts. Only intended fatal reports may end a run.
#include <memory>
#include <vector>

#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv;
  static fuzzing::scratch_files scratch("entity_names");
  const char* name = scratch.write(data, size);
  entity_registry registry;
  body_part_table body_parts;
  try {
    chunk_file file;
    file.open(pooled_string(name), chunk_file::open_read | chunk_file::text_only);
    if (file.not_open()) return 0;
    std::vector<std::unique_ptr<entity>> live;
    for (int steps = 0; steps < 2000 && !file.at_end(); ++steps) {
      entity_id id;
      id.read(file);
      const pooled_string text = id.get_name();
      const entity_flavor kind = entity_flavor_from_name(text);
      entity::get_signal_id(text.c_str());
      body_parts.find_or_add(text);
      if (registry.find_entity(id, entity_flavor::IGNORE_FLAVOR, true) != nullptr) {
        // A name seen before: the live entity answers to it, under its own kind.
        registry.find_entity(id, entity_flavor::ENTITY, false);
        live.erase(live.begin());
      } else if (kind == entity_flavor::NULL_FLAVOR) {
        live.push_back(std::make_unique<entity>(id, 0));
      }
    }
  } catch (const fatal_trap&) {
  }
  return 0;
}
