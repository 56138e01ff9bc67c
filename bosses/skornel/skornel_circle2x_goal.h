#pragma once
// skornel_circle2x_goal ("skornel_circle2x:", SKORNEL_CIRCLE2X): the skornel's second flying
// fight. In flight (stage 0) its suit alone takes hits; it hovers within max_dist of the hero at a
// changing height and, every reload time, rams, fires feathers or throws its grenade by weights,
// taunting a freshly hurt hero. With the suit gone it flies to a preparation marker (1), then to a
// landing marker (2), lands and shields itself while the shield regenerates the armour (3), takes
// off in a dive past a preparation marker (4) and flies on.
//
// Rules of the room:
// - The markers are the level's SKORNEL_PREP_nnn and SKORNEL_LAND_nnn, collected at activation and
//   held by handle (a removed one is skipped). A needed point that no marker gives is bad data:
//   "No valid prep points for Skornel!" and "No valid land points for Skornel!".
// - The goal writes the seven speed modifiers of a winged locomotion to fit each flight to its
//   distance; an AI of another locomotion kind keeps its speeds. In flight without a target it
//   gives no new orders. Deactivation puts the modifiers back to 1.0.
// - In flight and at take-off the suit alone takes hits (armour-only bit set, armour-off bit clear);
//   while the shield runs the hits pass the suit by and reach the hit points (armour-only clear,
//   armour-off set), which is what ends a shield early.
// - min_feather_dist is 0 unless the file sets it (feathers at any distance).
// - The timers start from the default times; a file's times take effect at their next re-arm. While
//   the skornel rides a vehicle the reload timer is drawn afresh every frame (no attack comes due).
// - Random draws come from the program-wide generator. Main thread only.

#include <cstdint>
#include <utility>

#include "ai/goals/ai_goal.h"
#include "ai/locomotion/entity_relation.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class winged_locomotion;

class skornel_circle2x_goal : public ai_goal {
public:
  enum : int32_t { FLIGHT = 0, TO_PREP = 1, TO_LAND = 2, LANDED = 3, TAKING_OFF = 4 };
  enum : int32_t { PREP = 0, LAND = 1 };
  enum : int32_t { NO_ATTACK = 0, RAM = 1, FEATHERS = 2, GRENADE = 3 };
  static constexpr uint32_t flight_flags = 0x200 | 0x2000000;
  static constexpr uint32_t landed_physical_flag = 0x4;

  explicit skornel_circle2x_goal(ai_component* owning_ai);
  ~skornel_circle2x_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // The per-frame upkeep (vehicle, reload and ram recharge timers), run by compute_priority.
  void update(float dt);
  void taunt(float dt);
  bool choose_point(int32_t kind);
  int32_t choose_attack(int32_t at_stage);
  bool start_attack(int32_t kind);
  void go_to_prep();
  bool has_room();
  void steer(float dt);

  int32_t stage = FLIGHT;
  entity_relation relation;
  int32_t takeoff_action_id = 0;
  int32_t land_action_id = 0;
  int32_t shield_action_id = 0;
  int32_t ram_action_id = 0;
  float ram_recharge_timer = 0.0f;
  float reload_timer;
  float taunt_timer;
  float taunt_time = 4.0f;
  float taunt_time_var = 2.0f;
  float taunt_chance = 0.6f;
  entity_handle grenade_item;
  node_vector<entity_handle> prep_markers;
  node_vector<entity_handle> land_markers;
  vector3d chosen_point{0.0f, 0.0f, 0.0f};
  float max_dist = 30.0f;
  float accuracy = 3.0f;
  int32_t num_feathers = 6;
  float min_feather_dist = 0.0f;
  float ram_velocity = 25.0f;
  float ram_turn_rate = 0.7853982f;
  float ram_recharge_time = 5.0f;
  float ram_recharge_time_var = 1.0f;
  float reload_time = 4.0f;
  float reload_time_var = 1.0f;
  float shield_time = 6.0f;
  float shield_time_var = 0.0f;
  float ram_chance = 0.25f;
  float feather_chance = 0.75f;
  float grenade_chance = 0.35f;
  winged_locomotion* wings = nullptr;  // the AI's own locomotion, which lives as long as the AI
  bool checked = false;

private:
  // The vertical rule toward a height difference dy (other minus skornel).
  void vertical_rule(float dy);
  void set_all_modifiers(float value);
  void set_vehicle_priority_mod(float value);
  node_vector<entity*> sorted_;  // the live markers, nearest first
  node_vector<std::pair<float, entity*>> keyed_;  // their distances, for the sort
};

}  // namespace zv
