#pragma once
// The names of the entity system: entity kinds (flavors), animation slots and the 38 entity
// signals, kept in one table of 84 texts in this order: the 29 flavor names (entry n names flavor
// n), "null", "IGNORE_FLAVOR", the 15 animation slot names, the 38 signal names (entry 46 + id).
// Texts are exact and case-sensitive: data files and scripts name kinds and signals by them.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

enum class entity_flavor : int32_t {
  CAMERA = 0,
  ENTITY = 1,
  MARKER = 2,
  MIC = 3,
  LIGHT_SOURCE = 4,
  PARTICLE = 5,
  PHYSICAL = 6,
  ITEM = 7,
  LIGHT = 8,
  MOBILE = 9,
  CONGLOMERATE = 10,
  TURRET = 11,
  BEAM = 12,
  SCANNER = 13,
  MORPHABLE_ITEM = 14,
  SKY = 15,
  MANIP = 16,
  SWITCH = 17,
  BOX_TRIGGER = 18,
  POLYTUBE = 19,
  LENSFLARE = 20,
  NEOLIGHT = 21,
  GAME_CAMERA = 22,
  INTERP_CAMERA = 23,
  ZELVAN_CAMERA = 24,
  QUILLO_CAMERA = 25,
  MOUSELOOK_CAMERA = 26,
  SNIPER_CAMERA = 27,
  AI_CAMERA = 28,
  NULL_FLAVOR = 29,    // what the name lookup answers for a name that is not a flavor
  IGNORE_FLAVOR = 30,  // the wildcard of entity_registry::find_entity
};

inline constexpr int entity_flavor_count = 29;
inline constexpr int entity_names_count = 84;
inline constexpr int entity_anim_slot_count = 15;
inline constexpr int entity_signal_count = 38;

// Entry i of the names table; null outside 0..83.
const char* entity_names_entry(int i);
// The name of a flavor (also "null" and "IGNORE_FLAVOR"); "" outside 0..30.
const char* entity_flavor_name(entity_flavor flavor);
// The name of animation slot 0..14 ("ANIM_PRIMARY_A" ...); "" otherwise.
const char* entity_anim_slot_name(int slot);
// The signal name of id 0..37 ("entity::ACTIVATED_BY_CHARACTER" ...); "" otherwise.
const char* entity_signal_name(int id);

// The flavor whose name equals text exactly (case-sensitive, whole length); NULL_FLAVOR when none.
entity_flavor entity_flavor_from_name(const pooled_string& text);

// Enters the 38 signal names with their ids into the signal_manager (which must exist); once, at
// start-up.
void register_entity_signal_names();

}  // namespace zv
