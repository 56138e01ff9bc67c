#pragma once
// weapon_queries: what the AI's weapon, item and melee actions ask of guns, launchers, thrown items,
// melee items and the projectiles they launch (items/, above the AI core, fills it).
//
// Rules of the room:
// - The items install the table with set_weapon_queries when they start; tests install the
//   recording double of items/testing/weapon_double.h. Callers go through the weapon:: helpers
//   below, which answer a neutral value for a null entry (0, false, the zero vector, the input
//   vector unchanged for the frame turns) and do nothing for a null command.
// - Every entry takes the item (an entity that is_an_item) it concerns; guns answer the gun entries,
//   thrown items and launchers the aim entries, melee items the reach entries.
// - The hand-held flags word is the items': bit 12 (0x1000) continuous fire, bit 13 (0x2000) firing
//   now, bit 14 (0x4000) self-targeting, bits 16 and 31 a launcher of guided projectiles.
// - An aim is stored in the frame of the entity holding the item; world_to_holder and
//   holder_to_world turn directions between that frame and the world.
// - The launch globals (target entity, target point, second point, and that they are set) are read
//   by the next trigger of a thrown item or launcher and handed to its projectile.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;

struct weapon_queries {
  // --- Hand-held items --------------------------------------------------------------------------
  uint32_t (*handheld_flags)(const entity& item) = nullptr;
  void (*set_handheld_flags)(entity& item, uint32_t flags) = nullptr;
  // The name of the limb (bone) the item hangs from while drawn, and putting it in another hand.
  pooled_string (*drawn_limb)(const entity& item) = nullptr;
  void (*set_drawn_limb)(entity& item, const pooled_string& limb) = nullptr;
  // Pulls the trigger once for user (item::activate): a gun fires, a thrown item or a launcher
  // sends a projectile along its aim, a continuous-fire gun starts or ends its stream.
  void (*activate)(entity& item, entity* user) = nullptr;

  // --- Guns --------------------------------------------------------------------------------------
  // Seconds until the gun may fire again (it may at 0 or below).
  float (*refire_timer)(const entity& gun) = nullptr;
  // Rounds fired since the count was last reset (counted by the trigger).
  int32_t (*rounds_fired)(const entity& gun) = nullptr;
  void (*reset_rounds_fired)(entity& gun) = nullptr;
  // The gun clicked empty.
  bool (*is_empty)(const entity& gun) = nullptr;
  bool (*needs_cock)(const entity& gun) = nullptr;
  void (*set_needs_cock)(entity& gun, bool on) = nullptr;
  bool (*cock_after_each_shot)(const entity& gun) = nullptr;
  // Refills the clip, clears the empty flag, sets the needs-cock flag, plays "RELOAD".
  void (*reload)(entity& gun) = nullptr;
  // Clears the needs-cock flag and plays "COCK".
  void (*cock)(entity& gun) = nullptr;
  // The name of the gun's muzzle node for its next shots (a two-barrelled gun switches it between
  // shots); the gun keeps it.
  void (*set_barrel_name)(entity& gun, const pooled_string& node) = nullptr;
  // The explicit shot of the gun's next trigger: its target entity, point and velocity (and the flag
  // that they are set).
  void (*set_launch)(entity& gun, entity* target, const vector3d& point, const vector3d& velocity) = nullptr;
  // The gun's aiming beam (gun::enable_target_beam / disable_target_beam).
  bool (*target_beam_on)(const entity& gun) = nullptr;
  void (*set_target_beam)(entity& gun, bool on) = nullptr;
  // The gun's continuous fire (its running bit): begun with the refire timer at 0, the gun fires at
  // its refire rate by itself until ended (gun::stop_firing).
  bool (*continuous_fire)(const entity& gun) = nullptr;
  void (*begin_firing)(entity& gun) = nullptr;
  void (*end_firing)(entity& gun) = nullptr;

  // --- Thrown items and launchers -----------------------------------------------------------------
  // The item's own aim: a direction in the holder's frame and a speed.
  void (*get_aim)(const entity& item, vector3d& direction, float& speed) = nullptr;
  void (*set_aim)(entity& item, const vector3d& direction, float speed) = nullptr;
  // The velocity that throws the item from origin onto target (thrown_item::compute_throw_velocity).
  vector3d (*throw_velocity)(const entity& item, const vector3d& target, const vector3d& origin) = nullptr;
  vector3d (*world_to_holder)(const entity& item, const vector3d& direction) = nullptr;
  vector3d (*holder_to_world)(const entity& item, const vector3d& direction) = nullptr;
  void (*set_launch_globals)(entity* target, const vector3d& point, const vector3d& second_point) = nullptr;
  // How many of the projectiles the item launched are still alive.
  int32_t (*live_projectiles)(const entity& item) = nullptr;
  // The projectile the item launched last when it flies with a guidance record; null otherwise.
  entity* (*guided_projectile)(const entity& item) = nullptr;
  // The projectile the item spawned, armed or detonated last; null until the first.
  enum class last_projectile_kind : int { SPAWNED, ARMED, DETONATED };
  entity* (*last_projectile)(const entity& item, last_projectile_kind kind) = nullptr;
  // Gives the guided projectile's guidance record its target point.
  void (*set_guidance_target)(entity& projectile, const vector3d& point) = nullptr;

  // --- Melee items ---------------------------------------------------------------------------------
  float (*damage_mod)(const entity& item) = nullptr;
  float (*ext_range)(const entity& item) = nullptr;

  // --- Grenades and the hero's impact webs ---------------------------------------------------------
  // Either of the grenade's two detonation state bytes is set (it is going off).
  bool (*grenade_armed)(const entity& grenade) = nullptr;
  // The grenade's webbed reaction: its effect and entity::BEING_WEBBED (it will not go off).
  void (*grenade_webbed)(entity& grenade) = nullptr;
  // The damage the item's projectiles deal.
  void (*set_item_damage)(entity& item, int32_t damage) = nullptr;
  // Places the hand-held item in its drawn limb (handheld placement).
  void (*place_in_limb)(entity& item, bool flag) = nullptr;
  // The item's launch option bits (bit 0: a guided thrown item), and clearing bits of the guidance
  // record of the projectile it threw last.
  uint32_t (*launch_options)(const entity& item) = nullptr;
  void (*clear_last_launch_flags)(entity& item, uint32_t bits) = nullptr;
};

namespace weapon_queries_detail {
inline weapon_queries installed_queries;
}
inline void set_weapon_queries(const weapon_queries& queries) { weapon_queries_detail::installed_queries = queries; }
inline const weapon_queries& get_weapon_queries() { return weapon_queries_detail::installed_queries; }

// The calls of the table with the neutral answers of a null entry.
namespace weapon {

inline const weapon_queries& q() { return get_weapon_queries(); }

inline uint32_t handheld_flags(const entity& item) { return q().handheld_flags ? q().handheld_flags(item) : 0u; }
inline void set_handheld_flags(entity& item, uint32_t flags) {
  if (q().set_handheld_flags) q().set_handheld_flags(item, flags);
}
inline pooled_string drawn_limb(const entity& item) { return q().drawn_limb ? q().drawn_limb(item) : pooled_string(); }
inline void set_drawn_limb(entity& item, const pooled_string& limb) {
  if (q().set_drawn_limb) q().set_drawn_limb(item, limb);
}
inline void activate(entity& item, entity* user) {
  if (q().activate) q().activate(item, user);
}
inline float refire_timer(const entity& gun) { return q().refire_timer ? q().refire_timer(gun) : 0.0f; }
inline int32_t rounds_fired(const entity& gun) { return q().rounds_fired ? q().rounds_fired(gun) : 0; }
inline void reset_rounds_fired(entity& gun) {
  if (q().reset_rounds_fired) q().reset_rounds_fired(gun);
}
inline bool is_empty(const entity& gun) { return q().is_empty ? q().is_empty(gun) : false; }
inline bool needs_cock(const entity& gun) { return q().needs_cock ? q().needs_cock(gun) : false; }
inline void set_needs_cock(entity& gun, bool on) {
  if (q().set_needs_cock) q().set_needs_cock(gun, on);
}
inline bool cock_after_each_shot(const entity& gun) {
  return q().cock_after_each_shot ? q().cock_after_each_shot(gun) : false;
}
inline void reload(entity& gun) {
  if (q().reload) q().reload(gun);
}
inline void cock(entity& gun) {
  if (q().cock) q().cock(gun);
}
inline void set_barrel_name(entity& gun, const pooled_string& node) {
  if (q().set_barrel_name) q().set_barrel_name(gun, node);
}
inline void set_launch(entity& gun, entity* target, const vector3d& point, const vector3d& velocity) {
  if (q().set_launch) q().set_launch(gun, target, point, velocity);
}
inline bool target_beam_on(const entity& gun) { return q().target_beam_on ? q().target_beam_on(gun) : false; }
inline void set_target_beam(entity& gun, bool on) {
  if (q().set_target_beam) q().set_target_beam(gun, on);
}
inline bool continuous_fire(const entity& gun) { return q().continuous_fire ? q().continuous_fire(gun) : false; }
inline void begin_firing(entity& gun) {
  if (q().begin_firing) q().begin_firing(gun);
}
inline void end_firing(entity& gun) {
  if (q().end_firing) q().end_firing(gun);
}
inline void get_aim(const entity& item, vector3d& direction, float& speed) {
  if (q().get_aim) {
    q().get_aim(item, direction, speed);
  } else {
    direction = vector3d(0.0f, 0.0f, 0.0f);
    speed = 0.0f;
  }
}
inline void set_aim(entity& item, const vector3d& direction, float speed) {
  if (q().set_aim) q().set_aim(item, direction, speed);
}
inline vector3d throw_velocity(const entity& item, const vector3d& target, const vector3d& origin) {
  return q().throw_velocity ? q().throw_velocity(item, target, origin) : vector3d(0.0f, 0.0f, 0.0f);
}
inline vector3d world_to_holder(const entity& item, const vector3d& d) {
  return q().world_to_holder ? q().world_to_holder(item, d) : d;
}
inline vector3d holder_to_world(const entity& item, const vector3d& d) {
  return q().holder_to_world ? q().holder_to_world(item, d) : d;
}
inline void set_launch_globals(entity* target, const vector3d& point, const vector3d& second_point) {
  if (q().set_launch_globals) q().set_launch_globals(target, point, second_point);
}
inline int32_t live_projectiles(const entity& item) {
  return q().live_projectiles ? q().live_projectiles(item) : 0;
}
inline entity* guided_projectile(const entity& item) {
  return q().guided_projectile ? q().guided_projectile(item) : nullptr;
}
using last_projectile_kind = weapon_queries::last_projectile_kind;
inline entity* last_projectile(const entity& item, last_projectile_kind kind) {
  return q().last_projectile ? q().last_projectile(item, kind) : nullptr;
}
inline void set_guidance_target(entity& projectile, const vector3d& point) {
  if (q().set_guidance_target) q().set_guidance_target(projectile, point);
}
inline float damage_mod(const entity& item) { return q().damage_mod ? q().damage_mod(item) : 0.0f; }
inline float ext_range(const entity& item) { return q().ext_range ? q().ext_range(item) : 0.0f; }
inline bool grenade_armed(const entity& grenade) { return q().grenade_armed ? q().grenade_armed(grenade) : false; }
inline void grenade_webbed(entity& grenade) {
  if (q().grenade_webbed) q().grenade_webbed(grenade);
}
inline void set_item_damage(entity& item, int32_t damage) {
  if (q().set_item_damage) q().set_item_damage(item, damage);
}
inline void place_in_limb(entity& item, bool flag) {
  if (q().place_in_limb) q().place_in_limb(item, flag);
}
inline uint32_t launch_options(const entity& item) { return q().launch_options ? q().launch_options(item) : 0u; }
inline void clear_last_launch_flags(entity& item, uint32_t bits) {
  if (q().clear_last_launch_flags) q().clear_last_launch_flags(item, bits);
}

}  // namespace weapon

}  // namespace zv
