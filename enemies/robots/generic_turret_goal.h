#pragma once
// generic_turret_goal: a fixed turret whose behaviour the level script supplies
// ("generic_turret:"). With a target it opens by calling the AI file's activate function, then
// aims its TURRET aimer and calls the fire function whenever a shot is due and the aimer points at
// the target; after standing open without a target for wait_to_close_time it closes through the
// deactivate function.
//
// Rules of the room:
// - Open is the AI's crouched bit (0x1000000). Priority 1 with a target, 1002 once the turret has
//   stood open without its goal running for wait_to_close_time, else 0; 0 whatever once it is dead
//   (DEATH keeps it, open or not).
// - Each call is a pooled script_call_action of the stored name plus "(entity)" (the turret) or
//   "(entity,entity)" (the turret, the target) and holds the goal until the level's function has
//   ended; an empty name makes no call.
// - attack_span is kept as its cosine; ATTACK_SPAN reads back the arc cosine. max_dist below 0
//   fires at any distance, 0 never.
// - Without a TURRET aimer the turret opens, closes and aims nothing, and never fires.
// - The three names are reached through the AI file's keys only. A clone takes the timing, the
//   span, max_dist and the names.
// - The constructor pins the turret's physics (bit 0x100) when it has a body.
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "ai/locomotion/entity_relation.h"
#include "core/base/pooled_string.h"

namespace zv {

class aimer;

class generic_turret_goal : public ai_goal {
public:
  static constexpr uint32_t OPEN = 0x1000000;
  static constexpr uint32_t pinned_physics = 0x100;
  static constexpr float closing_priority = 1002.0f;
  static constexpr int aim_slot = 4;
  static constexpr uint32_t aim_play_flags = 0xA05;

  explicit generic_turret_goal(ai_component* owning_ai);
  ~generic_turret_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  virtual void set_attack_span(float angle);
  // True when name is one of ACTIVATE_SCRIPT, DEACTIVATE_SCRIPT and FIRE_SCRIPT.
  virtual bool set_script_name(const packed_name& name, const pooled_string& value);
  virtual bool get_script_name(const packed_name& name, pooled_string& out);

  bool is_open() const;
  void set_open(bool on);

  float close_timer = 0.0f;
  float reload_timer = 0.0f;
  float wait_to_close_time = 5.0f;
  float distance_to_threat = 0.5f;
  float reload_time = 1.0f;
  float reload_var = 0.5f;
  float attack_span_cos;
  float max_dist = -1.0f;
  pooled_string activate_script;
  pooled_string deactivate_script;
  pooled_string fire_script;
  bool opening = false;
  entity_relation target_relation;

private:
  aimer* turret_aimer() const;
  void disable_aimer();
  bool idle() const { return actions.empty(); }
  // Starts the call of name + args with the turret (and the target when given).
  void call(const pooled_string& name, const char* args, entity* second);
};

}  // namespace zv
