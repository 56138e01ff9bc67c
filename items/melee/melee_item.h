#pragma once
// melee_item: a hand-held item swung in close combat (clubs, pipes, blades). It adds a damage
// factor and an extra reach, which the AI's melee action hands to its strike.
//
// Rules of the room:
// - Without a "melee_effects:" section a melee item strikes with factor 1.0 and no extra reach.
// - The factor and the reach are read only inside the section's "damage:" block; any other word
//   there, or a label of the section the reader does not know, is fatal and names the file.
// - Main thread only.

#include "items/item/handheld_item.h"

namespace zv {

class melee_item : public handheld_item {
public:
  melee_item(const entity_id& identity, uint32_t construction_flags);
  melee_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags);

  // "melee_effects:", else the hand-held item's sections.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_melee_item() const override { return true; }
  void set_defaults() override;
  void copy_from(item& prototype) override;

  void read_melee_effects(chunk_file& file);

  float damage_mod = 1.0f;
  float ext_range = 0.0f;
};

// The maker of "melee" entity chunks.
entity* make_melee_item(chunk_file& file, const entity_id& id, uint32_t creation_flags);

}  // namespace zv
