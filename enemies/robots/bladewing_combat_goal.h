#pragma once
// bladewing_combat_goal: the bladewing bat's combat goal ("bladewing_combat:"; the glider rider's
// summoned bats get it too). The bat hovers at changing points around its target and, after a
// random delay, dives at it and bites, then flies off to a new point. It flies faster and keeps
// farther off while the hero swings or zips, and starts no dive at a hero committed to an action.
//
// Rules of the room:
// - Priority 1 while the AI has a target, else 0.
// - The target and the hero are re-read every think; nothing is kept across frames.
// - The hero's mode and his goal's commit flag come through the hero services; with none
//   installed the hero is neither swinging nor committed.
// - A hover point near a hero lies 4.5 (fast) or 2.5 times the target's distance from the hero
//   along the hero's turned facing, that distance taken as one unit when the target is the hero.
//   Elsewhere it lies 2 to 4 units from the target. A wall between bat and point puts the point
//   0.5 off the wall, on the bat's side.
// - The level hooks "bladewing_attack_start(entity)" and "bladewing_attack_bite(entity)" are
//   called with the bat when the level has them.
// - A clone takes the four tuning values and damage_amount.
// - Random draws come from the program-wide generator; the bite's damage is truncated through
//   ftol_truncate. Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "ai/locomotion/entity_relation.h"
#include "core/math/vector3d.h"

namespace zv {

class bladewing_combat_goal : public ai_goal {
public:
  static constexpr uint32_t REACHED = 0x40;
  static constexpr float bite_reach_sq = 2.5f;
  static constexpr float front_angle = 0.3490659f;  // 20 degrees
  static constexpr uint32_t point_query_flags = 0x2003;
  static constexpr int32_t bite_kind = 2;

  explicit bladewing_combat_goal(ai_component* owning_ai);
  ~bladewing_combat_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  // The four tuning values of from.
  virtual void copy_settings(const bladewing_combat_goal& from);

  // The target is a hero whose goal is committed to an action.
  bool target_committed() const;
  void update_speed();
  // Picks the next hover point (and marks the bat repositioning).
  vector3d pick_point();
  // Starts a dive unless the target is committed; answers attacking.
  bool start_attack();

  float attack_timer = 0.0f;
  float reposition_timer = 0.0f;
  float reposition_time = 4.0f;
  entity_relation target_relation;
  entity_relation hero_relation;
  bool attacking = false;
  bool fast = false;
  bool repositioning = false;
  bool zip_said = false;
  float comfort_threshhold = 10.0f;
  float attack_speed = 1.0f;
  float attack_time = 6.0f;
  float attack_time_var = 2.0f;
  float damage_amount = 2.0f;

private:
  void dive();
  void end_dive();
  void go_to(const vector3d& point, float radius);
  void pick_and_go();
};

}  // namespace zv
