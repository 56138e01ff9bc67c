#pragma once
// web_yank_goal: the goal (type "WEB_YANK", label "web_yank:") that takes over a character the
// hero's web yank pulls off its feet: a short pause, then the EXPLODED flight along the pull, and
// the yank's damage at the impact.
//
// Rules of the room:
// - yank is the only way in: it arms the request that wins the victim's next goal choice with
//   1001.1; a request while the goal runs relaunches at once without the pause.
// - The damage is dealt once, at the flight's first impact, as melee damage from the victim itself
//   at the yanker's position of the request; it earns the "Web Yank" style bonus at the launch.
// - A flight is given up after 1.5 s unless the victim is held; with limit_to_walls an upright
//   victim standing on the ground is never taken over.
// - The victim does not collide with characters while the goal runs. Main thread only.

#include <cstdint>

#include "ai/goals/reaction_goals.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"

namespace zv {

class web_yank_goal : public exploded_goal {
public:
  static constexpr float yank_priority = 1001.1f;
  static constexpr float pause = 0.15f;
  static constexpr float flight_cut_off = 1.5f;
  static constexpr int32_t style_bonus = 43;  // "Web Yank"
  // The brain's second-word bits: the victim is airborne, and it was hurt by the impact.
  static constexpr uint32_t airborne_bit = 0x1;
  static constexpr uint32_t impact_bit = 0x8;
  // The physical bit a held victim keeps clear.
  static constexpr uint32_t held_physical_bit = 0x1000;

  explicit web_yank_goal(ai_component* owning_ai);
  ~web_yank_goal() override = default;

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  float compute_priority(float dt) override;
  void activate() override;
  void deactivate() override;

  // The yank's request: fly along direction (normalised unless about zero) with the force, dealing
  // damage at the impact; hold keeps the victim at its launch point. from may be null.
  void yank(const vector3d& along, float force, int32_t damage, bool hold_victim, entity* from);
  // The flight has landed, or hit something on its way.
  bool has_touched_down() const { return landed || flight_count > 0; }
  // The victim, or its conglomerate member named attach_node (a name no member has is forgotten).
  entity* get_attach_point();
  // The first WEB_YANK goal of an entity's AI, or null.
  static web_yank_goal* of(entity* victim);

  int32_t pending_damage = 0;
  bool yank_pending = false;
  bool relaunch = false;
  bool limit_to_walls = false;
  bool wall_hold = false;
  pooled_string attach_node;
  bool hold = false;
  vector3d yank_origin{0.0f, 0.0f, 0.0f};
  float pause_time = 0.0f;

private:
  bool upright() const;
  void award() const;
  void impact();
};

ai_goal* make_web_yank_goal(ai_component* owner);

}  // namespace zv
