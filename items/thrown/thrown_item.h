#pragma once
// thrown_item: a hand-held item used up one unit at a time by throwing it (grenades of every kind,
// guided rockets, cluster bombs) or, for a radio detonator, by firing the detonation signal. The
// item stays in its holder's hand; each throw takes a grenade (grenade.h) from the item's pool,
// places it at the hand and sends it off. Everything a grenade does is configured here.
//
// Rules of the room:
// - The item, its grenades, its mirv item and its visual entity know one another by handles or by
//   the pool: a destroyed entity is null to the others, never a stale pointer.
// - Copies of one prototype (make_instance) share the grenade pool and the five effect caches; the
//   pool only grows, and the last copy to go frees the list (the grenades are the world's).
// - The flag word is the hand-held flags word: bit 3 (the hand-held force-aim bit) marks a radio
//   detonator, bits 8 to 31 are the thrown item's (the enum below).
// - A mirv item may have its own mirv item; a chain deeper than max_mirv_depth is fatal naming the
//   file, so a file whose chain returns to itself cannot recurse for ever.
// - Bad data is fatal and names the file. Random draws use the program-wide generator.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "items/effect_info.h"
#include "items/item/handheld_item.h"

namespace zv {

class grenade;

// The look of the trail a grenade (or its visual entity) draws.
struct motion_trail_template {
  int samples = 10;
  bool one_entity = false;
  bool additive = false;
  uint32_t axis = 1;
  float radius = 1.0f;
  color32 trail_color{0, 0, 0, 0};
  int max_alpha = 256;
  float blur_spread = 0.1f;
};

// Every grenade made for one prototype and its copies, and those of them that are idle: a grenade
// enters idle when it resets, so a throw finds one at once however many are flying.
struct grenade_pool {
  ~grenade_pool();  // the grenades that still stand forget their pool
  int users = 0;
  node_vector<entity_handle> grenades;
  node_vector<entity_handle> idle;  // the most recently idle last; a deleted one reads null
};

class thrown_item : public handheld_item {
public:
  enum : uint32_t {
    RADIO_DETONATOR = 0x8,
    LOCAL_MIRV_SPAWN = 1u << 8,
    STICKY_DETONATE = 1u << 9,
    BOUNCY = 1u << 10,
    AFFECT_SWITCHES = 1u << 11,
    TIMER = 1u << 12,
    CONTACT_DETONATE = 1u << 13,
    ROCKET = 1u << 14,
    OWN_MESH = 1u << 15,
    GUIDED = 1u << 16,
    STICKY_KILL_SOUND = 1u << 17,
    HIT_ENEMY_ONLY = 1u << 18,
    STICKY = 1u << 19,
    RADIO_DETONATED = 1u << 20,
    STICKY_ORIENT = 1u << 21,
    LASER_DETONATED = 1u << 22,
    TRIGGER_RADIUS = 1u << 23,
    VOLATILE = 1u << 24,
    DONT_HIT_OWNER = 1u << 25,
    DONT_HIT_HERO = 1u << 26,
    HIT_SPECIAL_TARGET = 1u << 27,
    HIT_HERO_ONLY = 1u << 28,
    HIT_AI_ONLY = 1u << 29,
    EXPLOSIVE = 1u << 30,
    POINT_GUIDED = 1u << 31,
    DEFAULT_BITS = LOCAL_MIRV_SPAWN | STICKY_DETONATE | CONTACT_DETONATE | OWN_MESH | VOLATILE | EXPLOSIVE,
    LASER_MINE = LASER_DETONATED | STICKY | STICKY_ORIENT,
  };
  static constexpr uint32_t creation_flags = 129;
  static constexpr int max_mirv_depth = 8;
  // Sub-munitions of one explosion, as many as pellets and cache entries: more is cut to this with
  // a warning naming the file.
  static constexpr int max_mirvs = 1024;
  static constexpr float ai_throw_speed = 6.0f;
  static constexpr float ai_gravity = 9.8f * 0.45f;

  thrown_item(const entity_id& identity, uint32_t construction_flags);
  thrown_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags);
  ~thrown_item() override;

  void frame_advance(float dt) override;
  // "thrown_item_effects:" and "motion_trail:", else the hand-held item's sections.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_thrown_item() const override { return true; }
  void get_detonate_position(vector3d& out) override { out = detonate_position; }
  // The throw (or, for a radio detonator, the detonation) and the item's use.
  void activate(entity& user) override;
  void set_defaults() override;
  void copy_from(item& prototype) override;

  bool get_sticky_flag() const { return has(STICKY); }
  bool has(uint32_t bit) const { return (flags & bit) != 0; }
  bool is_laser_mine() const { return (flags & LASER_MINE) == LASER_MINE; }
  bool is_radio_detonator() const { return is_force_aim(); }
  void set_owner(entity* e);

  // Takes a grenade and sends it along direction at speed from start (use_start) or the hand.
  grenade* launch(const vector3d& direction, float speed, bool use_start, const vector3d& start);
  // An idle grenade of the pool (the one that went idle last), else a new one (fatal without a
  // mesh to give it).
  grenade* get_grenade();
  // The launch velocity that an AI throws with from origin onto target.
  vector3d compute_throw_velocity(const vector3d& target, const vector3d& origin) const;
  // Directions between the world and the hand's (else the owner's) frame.
  vector3d world_to_owner(const vector3d& direction);
  vector3d owner_to_world(const vector3d& direction);
  // The direction scattered within launch_spread as a throw does.
  vector3d scatter(const vector3d& direction) const;
  // The hit filter of the item's grenades.
  bool can_hit(entity* e);
  // The sub-munitions of an explosion of that kind (only 0, 2, 3 and 4 spawn).
  void spawn_mirvs(int kind, const vector3d& position, const vector3d& direction, entity* target,
                   const vector3d& target_point);
  // Resets every grenade in flight of every thrown item.
  static void clear_all_grenades();
  thrown_item* find_radio_detonator();
  int flying_count() const;

  void read_effects(chunk_file& file);
  void read_motion_trail(chunk_file& file);

  int damage = 50;
  float direct_hit_modifier = 1.0f;
  float radius = 5.0f;
  float timer = 3.0f;
  float timer_var = 0.0f;
  float arm_timer = 0.0f;
  float bounce_factor = 0.5f;
  float slide_factor = 0.65f;
  effect_info explode_effect, bounce_effect, throw_effect, arm_effect, intercept_effect;
  pooled_string radio_detonator_name;
  pooled_string detonated_item_name;
  vector3d launch_vec{0.0f, 0.70710677f, 0.70710677f};
  float launch_force = 5.0f;
  float launch_spread = 0.0f;
  pooled_string fly_script;
  vector3d detonate_position{0.0f, 0.0f, 0.0f};
  entity_handle last_spawned, last_detonated, last_armed;
  entity_handle visual_entity;
  float guided_percent = 1.0f;
  float guided_accuracy = 1.0f;
  float turn_factor = 0.35f;
  float accel_factor = 0.0f;
  float wobble_timer = 2.0f, guidance_delay = 0.0f, accel_delay = 0.0f;
  float wobble_timer_var = 0.0f, guidance_delay_var = 0.0f, accel_delay_var = 0.0f;
  float thrust_duration = -1.0f;
  float sticky_offset = 0.025f;
  float sticky_lifetime = -1.0f;
  float trigger_radius = 3.0f;
  std::unique_ptr<motion_trail_template> trail;
  entity_handle mirv_item;
  int num_mirvs = 5;
  float side_weight = 1.0f, forward_weight = 1.0f;
  grenade_pool* pool = nullptr;
  node_vector<entity_handle> flying;
  int mirv_depth = 0;  // links below this item in its mirv chain

  // The guidance target the next launch hands to a rocket (set by the thrower).
  static inline entity_handle guidance_target;
  static inline vector3d guidance_point{0.0f, 0.0f, 0.0f};

private:
  void release_pool();
  void read_damage(chunk_file& file);
  void read_effect(chunk_file& file, effect_info& info, const char* section);
  void read_rocket(chunk_file& file);
  void read_mirv(chunk_file& file);
  void make_radio_detonator(chunk_file& file, const pooled_string& name);
  void make_visual_entity(const pooled_string& name);
};

// The AI that e drives or that drives e (its vehicle link's partner), or null.
entity* vehicle_partner(const entity* e);

// Every grenade in flight, in launch order.
node_vector<entity_handle>& flying_grenades();

// The maker of "thrown" entity chunks.
entity* make_thrown_item(chunk_file& file, const entity_id& id, uint32_t creation_flags);

}  // namespace zv
