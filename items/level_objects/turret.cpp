/*
 * Takes a turret's damage values out of the chunk stream and carries them into its copies. The
 * section handler claims one label and passes the others to conglomerate, so a turret still
 * accepts its base's sections. Reading stores straight into the members, which both copying routes
 * later transfer.
 */
#include "items/level_objects/turret.h"

#include <memory>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"

namespace zv {

namespace {

[[noreturn]] void unknown_key(chunk_file& file, const pooled_string& key, const char* section) {
  fatal_error(file.get_name() + ": unknown keyword '" + key + "' in " + section + " section");
}

}  // namespace

turret::turret(const entity_id& identity, uint32_t construction_flags)
    : conglomerate(identity, entity_flavor::TURRET, construction_flags) {}

turret::turret(const entity_id& identity, entity_flavor kind, uint32_t construction_flags)
    : conglomerate(identity, kind, construction_flags) {}

turret::turret(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : conglomerate(file, identity, entity_flavor::TURRET, construction_flags) {}

bool turret::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label != "turret_info:") return conglomerate::handle_enx_chunk(file, label);
  read_turret_info(file);
  return true;
}

// Two nested loops each consume their own "chunkend": the inner one closes the damage block, the
// outer one the section. A value whose key is absent stays as it was.
void turret::read_turret_info(chunk_file& file) {
  pooled_string label;
  for (file.read_string(label); label != "chunkend"; file.read_string(label)) {
    if (label != "damage:") unknown_key(file, label, "turret_info");
    pooled_string key;
    for (file.read_string(key); key != "chunkend"; file.read_string(key)) {
      int32_t value = 0;
      if (key == "normal_damage") {
        // Keys apply in file order and the last one wins: "normal_damage 10 bio_damage 4" gives
        // bio 4 and mechanical 10, while the reverse order gives 10 for both.
        file.read_int(value);
        bio_damage = mechanical_damage = value;
      } else if (key == "bio_damage") {
        file.read_int(bio_damage);
      } else if (key == "mechanical_damage") {
        file.read_int(mechanical_damage);
      } else {
        unknown_key(file, key, "damage");
      }
    }
  }
}

// The caller owns the returned pointer.
entity* turret::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<turret>(identity, construction_flags);
  copy->copy_instance_data(*this);
  copy->bio_damage = bio_damage;
  copy->mechanical_damage = mechanical_damage;
  return copy.release();
}

void turret::copy_from(turret& other) {
  copy_instance_data(other);
  bio_damage = other.bio_damage;
  mechanical_damage = other.mechanical_damage;
}

entity* make_turret(chunk_file& file, const entity_id& id, uint32_t creation_flags) {
  return new turret(file, id, creation_flags);
}

}  // namespace zv
