#pragma once
// grelk_miracle_goal: GRELK_MIRACLE ("grelk_miracle:"), the rescue of the falling grelk. Once he is
// below miracle_save_height, alive and riding nothing, it takes over at once: his glider is put
// one unit under him, he mounts it and flies to a node of his path. Riding again, it scores 0 and
// the skirmish takes over.
//
// Rules of the room:
// - A block that leaves the goal without a glider_name is fatal naming the entity and the AI file:
//   such a goal could never rescue anyone.
// - The glider is found by name at each rescue; one that is gone from the level, or has no AI,
//   skips the rescue with a warning (the glider may have been destroyed in play). A rescue that
//   cannot happen (no glider, or a mount refused) leaves the goal at 0 for the rest of that fall,
//   so he can fight again; back above the height, the next fall tries again.
// - The path node is rand() modulo the node count, the last index taking the first node instead.
// - Main thread only.

#include "ai/goals/ai_goal.h"
#include "core/base/pooled_string.h"

namespace zv {

class grelk_miracle_goal : public ai_goal {
public:
  static constexpr float rescue_priority = 1003.0f;
  static constexpr float arrival_radius = 4.0f;

  explicit grelk_miracle_goal(ai_component* owning_ai);

  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void block_read(chunk_file& file) override;
  float compute_priority(float dt) override;
  void activate() override;

  float miracle_save_height = 0.0f;
  pooled_string glider_name;
  bool rescue_failed = false;  // this fall's rescue could not happen
};

}  // namespace zv
