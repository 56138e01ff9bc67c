#pragma once
// The grapple attacks: while the hero rides a grappled character (his AI rides the other's through
// its vehicle link), grapple_punch_action strikes it once, right or left arm, and
// grapple_slam_action lets go of the grapple and slams it into the ground with one plain hit.
//
// Rules of the room:
// - Pooled per class; the hero goal acquires them and starts them (the punch after init).
// - The animation names come from the two link names: the ridden character's own (a) and the
//   hero's (b), each empty when missing: the hero plays a[_b]_GRAPPLE_PUNCH_R/L or a_GRAPPLE_SLAM.
// - One hit each, on the hero's ATTACK signal or at the animation's end; none when the animation
//   table gave no damage. The slam's hit is plain damage: the victim's goals never see it as melee.
// - The slam's victim is a handle, held still every frame while the slam runs.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/base/pooled_string.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;

class grapple_punch_action : public pooled_action<grapple_punch_action> {
public:
  static constexpr int32_t channel = 9;
  static constexpr int style_bonus = 38;

  explicit grapple_punch_action(ai_goal* g = nullptr) : cached(g) {}

  void init(bool right);

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t damage = 0;
  bool right_arm = true;
  entity_handle grappled;  // the character ridden at the start
};

class grapple_slam_action : public pooled_action<grapple_slam_action> {
public:
  static constexpr int32_t channel = 12;
  static constexpr int style_bonus = 39;

  explicit grapple_slam_action(ai_goal* g = nullptr) : cached(g) {}

  void start() override;
  bool update(float dt) override;
  void stop() override;

  int32_t damage = 0;
  entity_handle victim;

private:
  void settle_hero(entity& hero, bool force);
};

// The grappled character the AI rides (the other party of its vehicle link), or null.
ai_component* grappled_by(const ai_component& hero_ai);
// The vehicle-record name of the grappled character's own link (a) and of the hero's (b).
pooled_string grapple_name_a(const ai_component& hero_ai);
pooled_string grapple_name_b(const ai_component& hero_ai);

}  // namespace zv
