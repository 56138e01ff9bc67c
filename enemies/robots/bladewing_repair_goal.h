#pragma once
// bladewing_repair_goal: the second goal of the bats the glider rider summons (no label makes
// it). The bat looks for a web-trapped victim within 20 units whose web is not yet full, flies to
// it and, while within 3.25, keeps the web growing until it is full.
//
// Rules of the room:
// - Priority 1.01 with a victim (above the bat's combat goal), else 0.
// - The victims are the AIs that carry a WEB_TRAP goal, gathered from the global AI list once
//   while any repair goal lives: the list is shared by all repair goals and freed with the last of
//   them, so traps made after the gathering are seen only by a later generation.
// - Entries and the victim are kept as the victim's entity handle beside its trap: an entry whose
//   entity is gone, whose AI has left the global AI list or no longer holds that trap is dropped
//   before use.
// - No keys or named values of its own; the goal starts no actions. Main thread only.

#include "ai/goals/ai_goal.h"
#include "core/base/memory.h"
#include "entity/base/entity_handle.h"

namespace zv {

class web_trap_goal;

class bladewing_repair_goal : public ai_goal {
public:
  static constexpr float repair_priority = 1.01f;
  static constexpr float search_radius_sq = 400.0f;
  static constexpr float wrap_reach_sq = 10.5625f;  // 3.25 squared
  static constexpr float approach_again_sq = 6.25f;  // 2.5 squared
  static constexpr uint32_t REACHED = 0x40;

  // A web-trapped character: its entity and its trap.
  struct trap_entry {
    entity_handle victim;
    web_trap_goal* trap = nullptr;
  };

  explicit bladewing_repair_goal(ai_component* owning_ai);
  ~bladewing_repair_goal() override;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  virtual void copy_settings(const bladewing_repair_goal&) {}

  // The victim's trap while the entry still stands, else null.
  static web_trap_goal* live_trap(const trap_entry& entry);
  // The shared list, null before the first gathering.
  static node_vector<trap_entry>* shared_list();

  trap_entry victim;

private:
  void drop_victim() { victim = trap_entry(); }
  void go_to_victim();
};

}  // namespace zv
