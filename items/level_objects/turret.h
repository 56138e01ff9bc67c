#pragma once
// turret: a gun emplacement of the level, a conglomerate of flavor TURRET carrying two damage values
// of its own for the code that drives or damages it.
//
// Rules of the room:
// - Both values start at 0 and come only from the ".enx" file's "turret_info:" section:
//     turret_info: damage: normal_damage N (both) | bio_damage N | mechanical_damage N chunkend
//     chunkend
//   Any other key of "damage:" or label of "turret_info:" is fatal and names the file.
// - Copies (make_instance, copy_from) take the conglomerate's instance data and both values.
// - Main thread only.

#include <cstdint>

#include "entity/kinds/conglomerate.h"

namespace zv {

class turret : public conglomerate {
public:
  turret(const entity_id& identity, uint32_t construction_flags);
  turret(const entity_id& identity, entity_flavor kind, uint32_t construction_flags);
  // The rest of the entity chunk and the node tree, as a conglomerate.
  turret(chunk_file& file, const entity_id& identity, uint32_t construction_flags);

  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_turret() const override { return true; }

  void reset_damage() { bio_damage = mechanical_damage = 0; }
  void copy_from(turret& other);

  int32_t bio_damage = 0;
  int32_t mechanical_damage = 0;

private:
  void read_turret_info(chunk_file& file);
};

entity* make_turret(chunk_file& file, const entity_id& id, uint32_t creation_flags);

}  // namespace zv
