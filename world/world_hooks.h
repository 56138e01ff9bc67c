#pragma once
// world_hooks: what the entity system asks of the running world, the game and the application
// beyond level_world: the world's animation list, spawned effects and parked entities, the
// player's hero, the game's fog distance and trail material, and the application's draw records.
//
// Rules of the room:
// - The program installs the world's entries once (world/dynamics/install_world_hooks.h, the level
//   services and the visual layer); each answers as below while no world or game exists.
//   Tests install the double of world/testing/recording_world_hooks.h. A null entry means "not
//   available": a removal or a spawn does nothing and answers null, a query answers null or the
//   default named on its entry.
// - Entities handed out belong to the world.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class entity;
class entity_anim;
struct draw_record;
struct gfxMaterial;
struct po;

struct world_hooks {
  // When the instance is in the world's animation list: its entity's release_anim, then that slot
  // of the list empty.
  void (*remove_anim)(entity_anim* anim) = nullptr;
  // Makes the effect entity of the file "fx\" + name at the placement under a new unique id; it
  // lives lifetime seconds and is then removed.
  entity* (*spawn_effect)(const char* name, const po& placement, float lifetime) = nullptr;
  // The world's parked copy of that entity file, made (and parked out of sight) on first use so
  // that later spawns find it loaded.
  entity* (*get_cached_entity)(const pooled_string& path, const pooled_string& second) = nullptr;
  // Parks an entity out of sight in the world (it stays loaded and is the world's).
  void (*park_entity)(entity* e) = nullptr;
  // The player's hero of that index (0: the player), or null.
  entity* (*get_hero)(int index) = nullptr;
  // The game's fog distance (10000 without the entry).
  float (*get_fog_distance)() = nullptr;
  // The material of motion trail strips (a default material without the entry).
  const gfxMaterial* (*get_trail_material)() = nullptr;
  // A record of the application's pool of draw records for one draw of this frame; null when none
  // is left.
  draw_record* (*take_draw_record)() = nullptr;
};

namespace world_hooks_detail {
inline world_hooks installed_hooks;
}
// Replaces the whole table.
inline void set_world_hooks(const world_hooks& hooks) { world_hooks_detail::installed_hooks = hooks; }
inline const world_hooks& get_world_hooks() { return world_hooks_detail::installed_hooks; }

}  // namespace zv
