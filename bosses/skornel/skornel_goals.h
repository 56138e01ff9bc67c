#pragma once
// The skornel's goals of a fixed spot, of the circle fight and of the test level:
// - skornel_defensive_goal ("skornel_defensive:", SKORNEL_DEFENSIVE): while the hero is in range,
//   every fire_delay it turns toward him (or away, when he is behind: the backward volley) and
//   fires a feather volley or, as often, throws its grenade "skrn_gren".
// - skornel_circle_goal ("skornel_circle:", SKORNEL_CIRCLE): the flying fight. Every
//   attack_delay it rams the hero in a dive bomb (always when he is more than ram_height above or
//   below, else by ram_percent) or fires feathers; when the suit's armour is gone it flies to a
//   preparation marker, lands on a landing marker, shields itself, takes off with its armour full
//   and flies on.
// - skornel_test_goal ("skornel_test:", SKORNEL_TEST): a volley of 6 feathers at the world's first
//   hero every 10 s, counted only while no volley runs.
//
// Rules of the room:
// - The markers of the circle fight are the marker entities (is_a_marker) within 1000 units whose
//   names contain SKORNEL_PREP, SKORNEL_LAND or SKORNEL_FACE, gathered afresh at each choice and
//   sorted nearest first, squared distances that differ by less than 1 counting as equal.
// - A circle skornel without PREP and LAND markers in reach stays in flight with its suit gone
//   (priority 1002) and never attacks.
// - While the circle skornel shields, its armour is off: the shield keeps setting the armour, so
//   the blows go to the hit points and losing a fifth of them ends the shield early. A dead
//   skornel's circle goal scores 0, whatever its stage, and DEATH takes over.
// - The grenade is a handle read afresh; without one the goal never throws. Every goal here needs
//   the feather missile item (require_feather_missile at its first activation).
// - Main thread only.

#include <cstdint>
#include <utility>

#include "ai/goals/ai_goal.h"
#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class level_region_entry;

class skornel_defensive_goal : public ai_goal {
public:
  explicit skornel_defensive_goal(ai_component* owning_ai);
  ~skornel_defensive_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  float fire_timer = 0.0f;
  float fire_delay = 1.5f;
  float accuracy = 3.0f;
  float max_dist = 60.0f;
  entity_handle grenade_item;
  int32_t num_feathers = 6;
  bool checked = false;
};

class skornel_circle_goal : public ai_goal {
public:
  enum : int32_t { PREP = 0, LAND = 1, FACE = 2 };
  static constexpr uint32_t flight_flags = 0x200 | 0x2000000;  // AI flags clear from the suit failure to take-off
  static constexpr uint32_t landed_physical_flag = 0x4;
  static constexpr uint32_t shield_physical_flag = 0x100;

  explicit skornel_circle_goal(ai_component* owning_ai);
  ~skornel_circle_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  // The marker point of the kind into chosen_point; false when none qualifies.
  bool choose_point(int32_t kind);

  float fire_timer = 0.0f;
  float attack_delay = 1.5f;
  float accuracy = 3.0f;
  float max_dist = 60.0f;
  int32_t num_feathers = 6;
  vector3d chosen_point{0.0f, 0.0f, 0.0f};
  bool to_prep = false;
  bool to_land = false;
  bool settling = false;
  bool landed = false;
  bool shield_pending = false;
  bool shielding = false;
  bool taking_off = false;
  float shield_time = 15.0f;
  float ram_velocity = 25.0f;
  float ram_turn_rate = 0.7853982f;
  float ram_height = 10.0f;
  float ram_percent = 0.25f;
  bool checked = false;
  // The damage interface's armour bits from before the shield.
  uint16_t saved_armour_flags = 0;

private:
  void flight(float dt);
  // During the shield the armour is off (the blows reach the hit points); after it the bits
  // the shield found come back.
  void armour_off(bool on);
  // Settles onto chosen_point (steps 1 and 2 of the think); true once within 0.3 units.
  bool settle();
  // The choice's scratch, kept for its room.
  node_vector<level_region_entry*> regions_;
  node_vector<entity*> markers_;  // the live markers, nearest first
  node_vector<std::pair<float, entity*>> keyed_;  // their distances, for the sort
};

class skornel_test_goal : public ai_goal {
public:
  explicit skornel_test_goal(ai_component* owning_ai);
  ~skornel_test_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;

  float fire_timer = 5.0f;
  bool checked = false;
};

}  // namespace zv
