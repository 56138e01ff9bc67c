#pragma once
// grelk_hide_goal ("grelk_hide:", GRELK_HIDE): the grelk on foot between bouts. He throws grenades
// through the commando's weapon handling, punches or runs a combo when the hero is close, rolls
// aside from hits, and after a fighting spell (or once he has taken enough damage) goes into
// hiding for a while; his fists and feet leave ribbons while a combo runs.
//
// Rules of the room:
// - The hiding is the commando's: boldness 0 and the commando's hiding time set to the spell's,
//   both given back when the spell ends.
// - Priority 1002 with a target and the damage threshold reached, or while FORCE_IN_SERVICE is set
//   (even without a target); 1.0 with a target; else 0.
// - The close-attack flag is one for every grelk_hide_goal, as the fight expects.
// - The DAMAGED callback lives as long as the goal. A clone copies only the commando tuning.
// - Main thread only.

#include <cstdint>

#include "ai/locomotion/entity_relation.h"
#include "enemies/grelk/grelk_limb_ribbons.h"
#include "enemies/soldiers/commando_goal.h"
#include "entity/base/damaged_callback.h"
#include "world/collision/line_query.h"

namespace zv {

class melee_attack_action;
class signaller;

class grelk_hide_goal : public commando_goal {
public:
  enum : int32_t { CHOOSE = 0, CLOSE = 1, FIGHTING = 2, HIDING = 3 };
  static constexpr float heavy_priority = 1002.0f;

  explicit grelk_hide_goal(ai_component* owning_ai);
  ~grelk_hide_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void fight(float dt, float yaw, float distance) override;
  virtual void check_projectiles();

  void close_attack();
  void dodge();
  void start_hiding();
  static bool& close_attack_flag();

  int32_t hide_state = CHOOSE;
  entity_relation target_rel;
  float melee_threshhold = 90.0f;
  float evasion_chance = 0.4f;
  float explosive_dodge_chance = 0.6f;
  float comfort_threshhold = 5.0f;
  float combo_chance = 0.4f;
  float short_range = 2.0f;
  float medium_range = 8.0f;
  float long_range = 30.0f;
  float hide_time = 20.0f;
  float hide_time_var = 5.0f;
  float attack_time = 5.0f;
  float attack_time_var = 3.0f;
  grelk_limb_ribbons ribbons;
  float saved_boldness = 0.85f;
  float saved_hiding_time = 4.5f;
  float damage_taken = 0.0f;
  melee_attack_action* combo_action = nullptr;  // while the goal lists it
  line_query dodge_probe;
  bool evade_ready = false;
  bool force_in_service = false;
  float hide_timer = 0.0f;
  float fight_timer = 0.0f;
  damaged_callback damage_callback;

private:
  static void on_damaged(signaller* owner_signaller, void* goal);
  void hiding_bookkeeping();
  void roll(bool left);
  bool sees_target();
};

}  // namespace zv
