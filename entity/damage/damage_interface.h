#pragma once
// damage_interface: the component that makes an entity destructible: hit points and armour, a
// damage modifier, a target priority for the AI, and what happens when the entity is destroyed (an
// effect spawned in its place, a level-script function, hiding it, switching off its collision and
// activity, a destruction sound).
//
// Rules of the room:
// - Everything that hurts an entity calls apply_damage. It records the hit, raises DAMAGED, takes
//   the scaled amount off the armour and then the hit points, shakes the controller of a hero
//   victim, lets a hero attacker taunt and start the hit slow motion, tells the victim's AI, and at
//   0 hit points raises DESTROYED and runs the destruction, once: an entity at 0 takes no more hits
//   until its HIT_POINTS are set above 0 again.
// - The hit bits follow the frame: a hit sets HIT_THIS_FRAME; the next frame_advance turns it into
//   HIT_LAST_FRAME for one frame and copies the hit into the previous-hit record.
// - Every live damage_interface is in one registry, in creation order (a list through the
//   components themselves: joining and leaving cost the same whatever its length); area_damage
//   lists those around a point that pass a filter, in registry order, and damages nothing itself.
//   With regions it visits only the entities filed in the regions the sphere reaches. A listed
//   component destroyed leaves the result list as well, at the same cost whatever its length.
// - Random chances use the program-wide generator. Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_components.h"
#include "hero/goal/damage_info.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class chunk_file;

class damage_interface : public damage_interface_base {
public:
  // Flag bits.
  enum : uint16_t {
    HAS_EFFECT = 0x2,
    HAS_SCRIPT = 0x4,
    HAS_DESTROY_SOUND = 0x8,
    SINGLE_BLOW = 0x20,  // stored only
    REMAIN_VISIBLE = 0x40,
    REMAIN_ACTIVE = 0x80,
    NO_COLLISION = 0x400,
    REMAIN_COLLISION = 0x800,
    HIT_LAST_FRAME = 0x1000,
    HIT_THIS_FRAME = 0x2000,
    ARMOR_OFF = 0x4000,
    ARMOR_ONLY = 0x8000,
  };

  // 1000 of 1000 hit points, no armour (of 1000), lifetime 1.0, modifier and priority 1.0;
  // registered.
  explicit damage_interface(entity* owner_entity);
  // Leaves the registry.
  ~damage_interface() override;

  // HIT_POINTS, ARMOR_POINTS, MAX_HIT_POINTS, MAX_ARMOR_POINTS, HIT_POINT_PERCENT,
  // ARMOR_POINT_PERCENT, DAMAGE_MOD, TARGET_PRIORITY, ALLOW_ARMOR, ARMOR_ONLY.
  bool get_ifc_num(const packed_name& key, float& out) override;
  // As above but the two percentages; integers are truncated toward zero.
  bool set_ifc_num(const packed_name& key, float value) override;

  // One hit (see the rules above); answers the amount applied, 0 when the hit was ignored.
  int apply_damage(entity* attacker, int amount, int kind, const vector3d& position, const vector3d& direction,
                   int tag, const packed_name& name, const vector3d& second);
  // The hit bits move on a frame.
  void frame_advance(float dt) override;
  // The destruction: effect, script, hiding and collision, activity, sound. False when the script's
  // start destroyed the owner (the rest is then skipped).
  bool on_destroyed();
  damage_interface* as_registered() override { return this; }
  // Reads a "damage_interface:" section up to its "chunkend"; keys in any case; an unknown one is
  // fatal naming the file.
  void read(chunk_file& file);
  // The file-given part of a prototype's component: maxima, values, flags, lifetime, sound, effect
  // and script (not the modifier, the priority or the hit records).
  void copy_from(const damage_interface& other);
  // With also_ai, the owner's AI takes the value too (told not to call back).
  void set_target_priority(float value, bool also_ai);
  float get_target_priority() const { return target_priority; }

  // Fills the area result list with the registered components within radius of point that pass the
  // filter (1: hit points above 0; 2: owner visible), with use_regions only those in the regions the
  // sphere reaches from point's region (when point lies in one); answers the count.
  static int area_damage(const vector3d& point, float radius, int filter, bool use_regions);
  // The result of the last area_damage, in registry order (empty before the first). A component
  // destroyed since the last call is out of it: call again after anything that may destroy one.
  static const node_vector<damage_interface*>& area_results();
  // Every live component, in creation order (empty when there is none).
  static node_vector<damage_interface*> registered();

  clamped_int armor_points{0, 0, 1000};
  uint16_t flags = 0;
  float lifetime = 1.0f;  // seconds the destruction effect lives
  audSourceId destroy_sound = 0;
  audInstanceId destroy_sound_instance = 0;
  pooled_string effect;  // the destruction effect's entity name (under "fx\")
  pooled_string script;  // the level-script function run at destruction
  damage_info last_hit;
  damage_info previous_hit;
  float damage_mod = 1.0f;
  float target_priority = 1.0f;

private:
  void set_flag(uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit); }
  // Whether the owner passes the area search's filter, distance and (with a start region) region
  // tests.
  bool in_area(const vector3d& point, float radius2, int filter) const;
  // Gives each entry of the area result list its place; answers their count.
  static int number_area_results();

  // The registry's links and this component's place in its order.
  damage_interface* registry_prev = nullptr;
  damage_interface* registry_next = nullptr;
  uint64_t registry_order = 0;
  uint32_t area_stamp = 0;  // the last area search that visited it
  size_t area_index = 0;    // its place in the area result list, when it is listed there
};

// The entity's damage component, made when it has none.
damage_interface& create_damage_interface(entity& owner);
// Installs the damage component's readers among the entity file hooks and the area search of
// entity/damage/area_damage_search.h.
void install_damage_hooks();

}  // namespace zv
