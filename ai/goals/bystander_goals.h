#pragma once
// The goals of bystanders and street thugs: COWARD runs a frightened AI away from the danger, or
// cowers on the spot when its fear is very high; THREATEN walks an AI up to the nearest visible
// character of the neutral teams, looks at it, threatens it now and then (an animation and a radio
// message of type 5 to the victim) and punches it now and then.
//
// Rules of the room:
// - Scores: COWARD 1.1 while the fear (the sum of the AI's two fears) reaches a threshold or a
//   flight is under way; THREATEN 0.6 while it has a living victim; each times priority_mod.
// - The victim is held by handle; a victim that goes reads null.
// - A punch and a threat never start in the same frame: each waits until the goal runs no action.
// - Random times are base + var x uniform(-1, 1) from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "entity/base/entity_handle.h"

namespace zv {

class coward_goal : public ai_goal {
public:
  static constexpr float score_while_afraid = 1.1f;

  explicit coward_goal(ai_component* owning_ai);

  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void copy_settings(const coward_goal& from);
  float fear() const;

  float min_fear_cower = 100.0f;
  float min_fear_run = 50.0f;
  bool running = false;
  bool cowering = false;
};

class threaten_goal : public ai_goal {
public:
  static constexpr uint32_t neutral_teams = 0x00ff0000;
  static constexpr uint32_t victim_search = 0x9;  // nearest, seen by the eye
  static constexpr float victim_range = 9999.0f;
  static constexpr int32_t threatened_message = 5;

  explicit threaten_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;
  void copy_settings(const threaten_goal& from);

  float attack_time = 4.0f;
  float attack_time_var = 1.0f;
  float attack_timer = 0.0f;
  float threaten_time = 3.0f;
  float threaten_time_var = 1.5f;
  float threaten_timer = 0.0f;
  entity_handle victim;
  uint32_t victim_teams = neutral_teams;

private:
  entity* living_victim() const;
};

}  // namespace zv
