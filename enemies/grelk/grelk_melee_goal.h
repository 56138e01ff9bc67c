#pragma once
// grelk_melee_goal ("grelk_melee:", GRELK_MELEE): the grelk on foot. On the commando's weapon
// handling, aiming and combat movement it chooses every frame among its own close-combat moves: a
// grab of the hero, a combo or a single punch, a blur rush past him and the ground zero; it rolls
// aside from hits and projectiles, counters the hero's jump attacks, answers a threshold of damage
// with a heavy move, draws ribbons behind the striking limbs of its combos and keeps its own
// grenades from hurting it.
//
// Rules of the room:
// - Priority 0 while riding; 1002 while countering, or with a target and the damage threshold
//   reached (so a counter or a heavy move is never interrupted); 1.0 with a target; else 0.
// - The held weapons are used only with the target in sight and at least 6 away.
// - The DAMAGED callback lives as long as the goal (removed by the destructor); a hit arriving while
//   the grelk may not evade is neither evaded, nor countered, nor counted; damage arriving while
//   the priority is 1002 is not counted.
// - A clone copies only the commando and melee-soldier tuning; this goal's keys keep their defaults.
// - The eight limb markers stay in the world when the goal goes; they are made only when the game
//   has an entity maker.
// - Main thread only.

#include <cstdint>

#include "ai/locomotion/entity_relation.h"
#include "enemies/grelk/grelk_limb_ribbons.h"
#include "enemies/soldiers/commando_goal.h"
#include "entity/base/damaged_callback.h"
#include "entity/base/entity_handle.h"
#include "world/collision/line_query.h"

namespace zv {

class melee_attack_action;
class signaller;

class grelk_melee_goal : public commando_goal {
public:
  enum : int32_t { CHOOSE = 0, GRAB = 1, MELEE = 2, BLUR = 3, GROUND_ZERO = 4, NO_SIGHT = 6, FAR_AWAY = 7 };
  static constexpr float heavy_priority = 1002.0f;
  static constexpr float grab_cone = 0.3490658601125082f;  // 20 degrees
  static constexpr float weapon_reach = 6.0f;

  explicit grelk_melee_goal(ai_component* owning_ai);
  ~grelk_melee_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  void on_hit_delivered(entity* victim, int32_t amount, int32_t kind, uint32_t hit_flags) override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void maneuver(float dt, float yaw, float distance) override;
  void fight(float dt, float yaw, float distance) override;
  virtual void dodge_projectiles(float dt);

  bool can_evade() const;
  void dodge();
  void melee();
  void protect_grenades();
  void unprotect_grenades();

  int32_t melee_state = CHOOSE;
  uint32_t grenade_mask = 0;
  entity_relation target_relation;
  vector3d last_position{0.0f, 0.0f, 0.0f};
  float melee_threshhold = 150.0f;
  float evasion_chance = 0.4f;
  float explosive_dodge_chance = 0.6f;
  float grab_chance = 0.4f;
  float glider_hold_chance = 0.2f;
  float blur_attack_time = 10.0f;
  float blur_attack_time_var = 2.0f;
  float blur_attack_chance = 0.05f;
  float combo_chance = 0.4f;
  float short_range = 2.0f;
  float medium_range = 8.0f;
  float long_range = 30.0f;
  float grelk_reload_time = 5.0f;
  float laugh_chance = 0.3f;
  float tunable_blur_speed_mod = 10.0f;
  float taunt_chance = 0.3f;
  float allow_ground_zero = 1.0f;
  float allow_blur_attack = 0.0f;
  float vision_taunt_chance = 0.3f;
  float choking_taunt_chance = 0.3f;
  float grelk_reload_time_var = 2.0f;
  float stuck_timer = 0.0f;
  bool allow_hide = true;
  grelk_limb_ribbons ribbons;
  float damage_taken = 0.0f;
  melee_attack_action* combo_action = nullptr;  // while the goal lists it
  line_query dodge_probe;
  bool ready = false;
  bool move_pending = false;
  bool countering = false;
  float blur_timer = 0.0f;
  damaged_callback damage_callback;

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
  void start_blur();
  bool roll(bool left);
  bool target_in_sight();
};

}  // namespace zv
