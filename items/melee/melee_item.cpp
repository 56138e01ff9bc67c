/*
 * Reads the melee section of an entity chunk into a hand-held item and hands the resulting strike
 * factor and reach to its copies. The section reader dispatches on keywords, delegating
 * orientation and AI blocks to inherited readers and the damage block to a local helper. Defaults
 * are set during construction, so keys missing from a later section keep them.
 */
#include "items/melee/melee_item.h"

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/section_tokens.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

using section_tokens::next_in_section;

// Consumes the block up to its end, leaving the caller's loop at the next keyword of the section.
// With only "damage_mod 1.5" given, ext_range is untouched.
void read_damage(melee_item& m, chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "damage_mod") {
      file.read_float(m.damage_mod);
    } else if (k == "ext_range") {
      file.read_float(m.ext_range);
    } else {
      fatal_errorf("%s: unknown keyword '%s' in damage section", file.get_filename().c_str(), k.c_str());
    }
  }
}

}  // namespace

melee_item::melee_item(const entity_id& identity, uint32_t construction_flags)
    : handheld_item(identity, construction_flags) {
  melee_item::set_defaults();
}

melee_item::melee_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : handheld_item(file, identity, construction_flags) {
  melee_item::set_defaults();
}

void melee_item::set_defaults() {
  handheld_item::set_defaults();
  damage_mod = 1.0f;
  ext_range = 0.0f;
}

entity* melee_item::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<melee_item>(identity, construction_flags);
  copy->copy_from(*this);
  return copy.release();
}

// A prototype that is not a melee item supplies just the hand-held part; this item's factor and
// reach then stay unchanged.
void melee_item::copy_from(item& prototype) {
  handheld_item::copy_from(prototype);
  if (auto* p = dynamic_cast<melee_item*>(&prototype)) {
    damage_mod = p->damage_mod;
    ext_range = p->ext_range;
  }
}

bool melee_item::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label != "melee_effects:") return handheld_item::handle_enx_chunk(file, label);
  read_melee_effects(file);
  return true;
}

void melee_item::read_melee_effects(chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "damage:") {
      read_damage(*this, file);
    } else if (k == "orientation:") {
      read_orientation(file);
    } else if (k == "ai_info:") {
      read_ai_info(file);
    } else if (k == "preload") {
      pooled_string name;
      // The name is read even when no cache hook is installed, since otherwise the loop would take
      // it for a keyword and stop fatally.
      file.read_string(name);
      if (auto cached = get_world_hooks().get_cached_entity) cached(name, pooled_string());
    } else {
      // The melee reader names the gun section.
      fatal_errorf("%s: unknown keyword '%s' in gun_effects section", file.get_filename().c_str(), k.c_str());
    }
  }
}

entity* make_melee_item(chunk_file& file, const entity_id& id, uint32_t creation_flags) {
  return new melee_item(file, id, creation_flags);
}

}  // namespace zv
