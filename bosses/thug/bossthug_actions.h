#pragma once
// bossthug_pistol_action: the boss thug's straight-ahead pistol shot. It plays CAP_YO_ASS on slot 7
// with the thug's pistol "r_m9tactical" and fires the pistol 300 units along the thug's nose at the
// animation's strike mark (entity::ANIM_ACTION raised), or once at the animation's end when no mark
// came.
//
// Rules of the room:
// - Pooled (action_cache.h); done when the slot-7 animation has ended.
// - While it runs the AI's 0x200 and 0x2000000 bits are off and 0x40000 (busy) is on; the pistol's
//   self-targeting bit (0x4000) is off. stop puts all of them back as they were.
// - The pistol is held by handle; without one (gone, or never carried) nothing is fired. The goals
//   that start the action report a thug without it on their first activation.
// - Main thread only.

#include <cstdint>

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "ai/actions/anim_actions.h"
#include "entity/base/entity_handle.h"

namespace zv {

inline constexpr const char* bossthug_pistol_id = "r_m9tactical";

class bossthug_pistol_action : public pooled_action<bossthug_pistol_action> {
public:
  static constexpr int32_t slot = 7;
  static constexpr uint32_t play_flags = 0xa09;
  static constexpr float aim_reach = 300.0f;
  static constexpr uint32_t self_targeting = 0x4000;

  explicit bossthug_pistol_action(ai_goal* g = nullptr) : cached(g) {}

  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle pistol;
  bool saved_item_flag = false;
  bool fired = false;

private:
  void fire(entity& thug, entity& gun);
};

// Ends the program when the thug carries no pistol: "Goal '<label>' of entity '<name>' needs item
// 'r_m9tactical' (entity file '<file>')".
void require_bossthug_pistol(const entity* thug, const char* label);

}  // namespace zv
