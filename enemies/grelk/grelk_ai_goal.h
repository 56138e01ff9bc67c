#pragma once
// grelk_ai_goal: the base of the grelk's airborne goals, run alike by the glider's own AI and by
// the grelk riding it. It owns the whole arsenal: four weapons mounted on the glider (machine
// guns, rocket blades, smoke screen, napalm run) and eight items the rider throws or launches by
// hand. Once per frame of a flight mode a derived goal asks it to consider an attack with the
// mode's weapon mask; it rolls the mode's chance when the mode's timer has run out, picks one
// weapon weighted by chance among those whose conditions hold and whose cooldown is over, and runs
// it over the following frames. Scripts force a weapon with the string value DO_ATTACK_NOW.
//
// Rules of the room:
// - Weapons are named by their bit (1 ... 2048, 4096 for the gourdel missile, which only
//   DO_ATTACK_NOW fires); the tuning arrays are in cooldown order (the slot of weapon_of).
// - The glider and every item are held by handle: one that is gone reads as missing, and a
//   weapon whose glider or item is missing does not start, though its cooldown is still set.
// - Every attack reads the target through target_relation, which only consider_attack sets (the
//   derived goal's relation, living as long as that goal); until then a forced attack waits.
// - A mounted weapon and a hand attack may run together; deactivation releases the actions but
//   leaves the weapon state as it is until the next activation clears it.
// - The glider never throws: a forced attack on the glider's own AI is stored and never run.
// - Random draws use the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/actions/item_actions.h"
#include "ai/goals/idle_goal.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity_relation;

// The rider's throw and launch, each with a pool of its own; the animation prefix ("FRONT_" or
// "BACK_") picks the throwing side.
class glider_throw_action : public pooled_action<glider_throw_action, item_throw_action> {
public:
  explicit glider_throw_action(ai_goal* g = nullptr) : cached(g) {}
};

class glider_launch_action : public pooled_action<glider_launch_action, item_launch_action> {
public:
  explicit glider_launch_action(ai_goal* g = nullptr) : cached(g) {}
};

class grelk_ai_goal : public idle_goal {
public:
  enum : uint32_t {
    ROCKET_BLADES = 1,
    MACHINE_GUNS = 2,
    PROXIMITY_GRENADE = 4,
    GUIDED_GOURDEL = 8,
    MIRV_GRENADE = 16,
    PROXIMITY_MINE = 32,
    FLASH_BANG = 64,
    SMOKE_SCREEN = 128,
    HALLUCINATION_GRENADE = 256,
    NAPALM_RUN = 512,
    GOURDEL_PIE = 1024,
    NO_WEAPON = 2048,
    GOURDEL_MISSILE = 4096,
  };
  // The flight modes' weapon masks.
  static constexpr uint32_t escape_mask = 1279;
  static constexpr uint32_t strafe_mask = 1539;
  static constexpr uint32_t strafe_slide_mask = 1543;
  static constexpr uint32_t dog_fight_mask = 1276;
  static constexpr uint32_t hover_mask = 1055;
  enum : int32_t { ESCAPE_MODE = 0, STRAFE_MODE = 1, STRAFE_SLIDE_MODE = 2, DOG_FIGHT_MODE = 3, HOVER_MODE = 4 };
  static constexpr int modes = 5;
  static constexpr int weapon_slots = 12;
  // The running mounted weapon and its steps.
  enum : int32_t { NO_MOUNTED = 0, GUNS_RUNNING = 1, BLADES_RUNNING = 2, SMOKE_RUNNING = 3, NAPALM_RUNNING = 4 };
  enum : int32_t { STEP_IDLE = 0, STEP_BEGIN = 1, STEP_SALVO = 2, STEP_WAIT = 3 };
  enum : int32_t { NO_THROW = 0, THROW = 1, LAUNCH = 2 };
  // The kinds of taunt line said before some weapons.
  enum : int32_t { NO_TAUNT = 0, VISION = 1, HEAVY = 2 };
  static constexpr const char* smoke_screen_hook = "glider_smoke_screen(entity,num)";
  static constexpr uint32_t mine_aim_query_flags = 0x2003;

  struct weapon_info {
    uint32_t bit;
    const char* name;     // DO_ATTACK_NOW's value
    const char* key;      // the stem of its "_chance" and "_cooldown" keys
    const char* item_id;  // the rider's item, null for a mounted weapon
    int32_t slot;         // index in cooldown order
    int32_t kind;         // NO_THROW (mounted), THROW or LAUNCH
    int32_t taunt;        // NO_TAUNT, VISION or HEAVY
  };
  // The vehicle link name that makes an AI the glider itself.
  static const pooled_string& glider_link_name();
  // The weapon of a bit, or null (2048 and any bit that is none).
  static const weapon_info* weapon_of(uint32_t bit);

  explicit grelk_ai_goal(ai_component* owning_ai);
  ~grelk_ai_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void activate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  bool set_str(const packed_name& name, const pooled_string& value) override;

  // One frame of a flight mode: the relation to keep, and maybe an attack.
  void consider_attack(uint32_t mode_mask, entity_relation* relation);
  // The weighted pick among the mask's weapons that may fire now.
  void choose_weapon(uint32_t mode_mask);
  // Starts the weapon (a given relation replaces target_relation); its cooldown is set in any case.
  void do_attack(uint32_t bit, entity_relation* relation);
  // The hit taunt (kind NO_TAUNT, every frame) or the line before a weapon (VISION, HEAVY).
  void taunt(float dt, entity_relation* relation, int32_t kind);
  // The draw before a throw or launch; true when a hand attack was still held and is now cleared.
  bool start_throw(entity* item, const vector3d& point, bool front);
  bool start_launch(entity* item, bool front);
  // The glider's six weapon items (the glider becomes the weapons' entity), or the rider's eight;
  // null clears them.
  void find_glider_weapons(entity* glider_entity);
  void find_thrown_weapons(entity* rider);
  // Whether the weapon's conditions hold now (its cooldown aside).
  bool may_fire(uint32_t bit);
  entity* target_entity() const;
  entity* rider_item(int32_t slot) const { return slot >= 0 && slot < weapon_slots ? rider_items[slot].get() : nullptr; }

  entity_relation* target_relation = nullptr;
  float weapon_timer = 0.0f;
  float shot_timer = 0.0f;
  float taunt_timer = 0.0f;
  float mode_attack_timer[modes] = {};
  float weapon_cooldown[weapon_slots] = {};

  // Tuning (the keys and their upper-case names).
  float glider_blade_salvo_num = 3.0f;
  float glider_blade_salvo_size = 3.0f;
  float glider_blade_salvo_reload_time = 0.1f;
  float glider_blade_reload_time = 0.5f;
  float glider_blade_launch_force = 25.0f;
  float glider_napalm_salvo_reload_time = 0.3f;
  float glider_napalm_salvo_size = 10.0f;
  float glider_smoke_screen_duration = 3.0f;
  float glider_machine_gun_duration = 2.0f;
  float mode_attack_chance[modes] = {0.8f, 1.0f, 1.0f, 0.8f, 0.9f};
  float mode_attack_time[modes] = {5.0f, 0.0f, 0.0f, 3.0f, 3.0f};
  float attack_time_variance = 0.5f;
  float weapon_chance[weapon_slots] = {3.0f, 3.0f, 1.0f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
  float weapon_cooldown_time[weapon_slots] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float ultra_close = 1.0f;
  float too_close = 4.0f;
  float kinda_close = 15.0f;
  float kinda_middle = 25.0f;
  float kinda_far = 35.0f;
  float too_far = 45.0f;
  float ultra_far = 100.0f;
  float forward_facing_fudge_factor = 0.3f;
  float prox_mine_dist = 40.0f;
  float proximity_mine_thrust_duration = 3.0f;
  float proximity_mine_launch_force = 3.0f;
  bool evade_all_damage = false;
  uint32_t forced_attack = 0;
  float taunt_time = 1.0f;
  float taunt_variance = 0.5f;
  float taunt_chance = 0.3f;
  float vision_taunt_chance = 0.3f;
  float heavy_taunt_chance = 0.3f;

  // Attack state.
  int32_t glider_weapon = NO_MOUNTED;
  int32_t glider_weapon_step = STEP_IDLE;
  int32_t throw_kind = NO_THROW;
  float weapon_duration = 0.0f;
  int32_t salvos_wanted = 0;
  int32_t napalm_shots_wanted = 0;
  int32_t salvos_done = 0;
  int32_t shots_done = 0;
  vector3d throw_point{0.0f, 0.0f, 0.0f};
  bool throw_front = false;
  bool is_glider = false;
  bool napalm_left_next = false;
  entity_handle glider;
  entity_handle left_gun, right_gun, left_blade, right_blade, left_napalm, right_napalm;
  entity_handle rider_items[weapon_slots];  // by slot; the mounted weapons' slots stay empty
  entity_handle item_in_hand;
  int32_t draw_action_id = 0;

private:
  void update_throw();
  void step_mounted_weapon();
  void step_blades();
  void end_mounted_weapon();
  // The mode of a mask (-1: none of the five).
  static int32_t mode_of(uint32_t mask);
};

}  // namespace zv
