#pragma once
// The goals of guards who have noticed something: INVESTIGATE walks the AI to a disturbance (a
// team mate's radio call, where it last saw its target, a noise, or its target) and looks around
// there; ALARM_PUSHER runs an alerted AI to the nearest alarm switch that is still off and throws it.
//
// Rules of the room:
// - Scores: INVESTIGATE 0.1; ALARM_PUSHER 1.7 for the first of the level's two claims and 0.16 for
//   the second, 0 while both are held by others; each times priority_mod.
// - The stimuli are the AI's flags (THREAT_ACQUIRED, THREAT_LOST, THREAT_CHANGED, HOLDS_CUE, and
//   INVESTIGATED, which INVESTIGATE sets when it is done and the goal choice clears), its held
//   radio message (types 1 and 4 from its own non-zero team id, type 12 from anyone), its
//   remembered target position, its own cue (the noise) and its target.
// - ALARM_PUSHER's class-wide state (the claims and the list of alarm switches, built on first
//   need) belongs to the living ALARM_PUSHER goals: a goal gives its claim up when it is deactivated
//   or destroyed, and the last one to go clears it all, so the next level starts clean. Switches
//   are held by handle and read null once gone.
// - Main thread only.

#include <cstdint>

#include "ai/goals/ai_goal.h"
#include "entity/base/entity_handle.h"

namespace zv {

class switch_obj;

class investigate_goal : public ai_goal {
public:
  enum : int32_t { NO_REASON, TEAM_CALL, TEAM_REPORT, SCRIPT_CALL, REMEMBERED, TARGET, NOISE };
  static constexpr float score_while_curious = 0.1f;
  static constexpr float goto_radius = 1.5f;

  explicit investigate_goal(ai_component* owning_ai);
  ~investigate_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  bool done = true;
  vector3d point{0.0f, 0.0f, 0.0f};
  bool search_on_arrival = false;
  bool searching = false;
  bool fresh = false;
  int32_t reason = NO_REASON;

private:
  // The held radio message's type when it is one of the calls that wake the goal (12, or 1 and 4
  // from the own team), else 0.
  int32_t waking_call() const;
  // The point moved onto the floor under it (walkers) or into the air above it (helicopters).
  void settle_point();
};

class alarm_pusher_goal : public ai_goal {
public:
  static constexpr float first_claim_score = 1.7f;
  static constexpr float second_claim_score = 0.16f;
  static constexpr float goto_radius = 1.0f;
  static constexpr float throw_reach = 2.5f;

  explicit alarm_pusher_goal(ai_component* owning_ai);
  ~alarm_pusher_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  // The nearest listed alarm switch by path length, unless one is named; whether a switch is set.
  bool find_switch();
  switch_obj* get_switch() const;

  // The class-wide state, for the level's start and for tests.
  static int living_count() { return living; }
  static alarm_pusher_goal* claim(int slot) { return claims[slot]; }
  // Every switch of the world with its alarm flag, listed at the first need; null until then.
  static const node_vector<entity_handle>* alarm_switches() { return switch_list; }

  entity_handle alarm_switch;
  bool pushing = false;
  bool choose_nearest = true;

private:
  void take_claim();
  void give_up_claim();
  // The switch is set and off.
  bool switch_is_off() const;

  static inline int living = 0;
  static inline alarm_pusher_goal* claims[2] = {nullptr, nullptr};
  static inline node_vector<entity_handle>* switch_list = nullptr;
};

}  // namespace zv
