#pragma once
// damage_info: the record of one hit: how much damage, of which kind, from where and in which
// direction, who is responsible and through what. Everything that deals damage hands one over
// through the victim's damage interface; everything that reacts to hits reads one.
//
// Rules of the room:
// - A damage interface keeps two (the last hit and the previous frame's); an AI keeps one, its
//   pending hit, which a hit that `reacts` overwrites as a whole. Goals copy it into locals.
// - The record is a plain value: copies share nothing and a copy of itself changes nothing. The
//   entities it names are held through handles: a record kept across frames (an AI's pending hit)
//   answers null for a source or carrier destroyed since.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;

// The kinds of damage that dealers pass and reaction tables are indexed by.
enum damage_kind : int32_t {
  DAMAGE_NONE = 0,         // the reset value: no hit
  DAMAGE_PLAIN = 1,        // never told to the AI
  DAMAGE_DIRECTIONAL = 2,
  DAMAGE_MELEE = 3,
  DAMAGE_MELEE_UNBLOCKABLE = 4,
  DAMAGE_GUN = 5,
  DAMAGE_HEAVY = 6,
  DAMAGE_EXPLOSIVE = 7,    // recorded even when the damage is 0
};

struct damage_info {
  int32_t damage = 0;               // after the victim's damage modifier
  vector3d hit_pos{0.0f, 0.0f, 0.0f};
  vector3d hit_dir{0.0f, 0.0f, 1.0f};
  vector3d hit_aux{0.0f, 0.0f, 1.0f};  // a second vector handed on by the dealer
  int32_t kind = DAMAGE_NONE;
  int32_t hit_flags = 0;
  entity_handle source;             // who is responsible (an item's holder for a hit through it)
  entity_handle carrier;            // the item the hit came through; null for a direct hit
  packed_name name;                 // the dealer's name for the move or weapon action
  uint8_t reacts = 0;               // 1: the victim's AI is told
  uint8_t valid = 0;                // 1 once written by a hit
};

}  // namespace zv
