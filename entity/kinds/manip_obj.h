#pragma once
// manip_obj: a level object the hero can pick up, carry, throw and smash (crates, barrels, debris).
//
// Rules of the room:
// - At rest (physics off, visible), carried (linked to its holder; align_to_holder places it every
//   frame and it keeps its facing as the carrier turns), flying (the throw unlinks it, sets the
//   thrower and turns physics on) or smashed (hidden, collisions and physics off, still in the
//   world).
// - A flying object smashes when it bounces or touches a living entity other than its thrower: it
//   disappears, spawns its smash effect, plays "manip_smash" and damages what it hit, or everything
//   within its damage radius. It cannot be damaged itself while it flies.
// - The smash effect's cache is shared by the prototype and all its copies.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity.h"
#include "items/effect_info.h"

namespace zv {

class chunk_file;

class manip_obj : public entity {
public:
  // Damage kinds of a smash.
  enum : int { DAMAGE_THROWER = 2, DAMAGE_DIRECT = 3, DAMAGE_AREA = 6 };
  // Style bonuses awarded to the hero.
  enum : int { BONUS_AREA = 50, BONUS_DIRECT = 51 };

  // The plain constructor (flavor ENTITY; a copy takes its prototype's flavor).
  manip_obj(const entity_id& identity, uint32_t construction_flags);
  // Reads the rest of an entity chunk (the file stands after its "manip" keyword) as kind.
  manip_obj(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags);
  ~manip_obj() override;

  // The smash effect's cache, the facing follow-up, then (dt above 0) the entity's frame advance,
  // the flight's victim search and the smash; refiled while carried or flying.
  void frame_advance(float dt) override;
  // The "manip_obj:" section (its effect is made ready after it), else the entity's sections.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;

  // The entity's instance data, then the prototype's settings and smash effect (sharing its cache).
  virtual void copy_instance_data(manip_obj& prototype);

  // Places the carried object on its holder's root at the carrying offset (x and z scaled by the
  // root's render scale, y not), facing its facing when keep_facing is set.
  void align_to_holder();
  // Hides the object and turns its collisions and physics off, orients it along its facing, then
  // (as asked) spawns the effect with the sound and deals the damage; raises
  // ACTIVATED_BY_CHARACTER. An invisible object only forgets its thrower. A callback of a hit or of
  // the signal may destroy the object: the smash then ends there.
  void smash(entity* hit, bool do_damage, bool spawn_effect);
  // The first living, visible entity other than the object and its thrower that it touches.
  entity* find_victim();

  vector3d facing;
  vector3d holder_axis{0.0f, 0.0f, 0.0f};
  uint8_t keep_facing = 1;
  uint8_t throw_rotate = 1;
  uint8_t light = 1;
  uint8_t stackable = 0;
  vector3d offset{0.0f, 0.0f, 0.0f};
  vector3d rotation{0.0f, 0.0f, 0.0f};  // radians
  int32_t damage_amount = 30;
  float damage_radius = -1.0f;  // 0 or less: only the entity hit
  effect_info smash_effect;
  entity_handle thrower;  // null once the thrower is gone
  vector3d throw_origin{0.0f, 0.0f, 0.0f};

private:
  void set_defaults();
  void read_section(chunk_file& file);
  void ready_effect();
  // False when a callback of the hits destroyed the object.
  bool deal_damage(entity* hit);
};

// The world's reader of a "manip" chunk: a manip object under id, put into the world's main list.
entity* read_manip_obj(chunk_file& file, const entity_id& id, uint32_t construction_flags);
// The B-is-a-friend-of-A test of smashes: both have AIs, and the same team (not 0) or no team of
// B's that A is hostile to.
bool manip_friends(const entity* a, const entity* b);

}  // namespace zv
