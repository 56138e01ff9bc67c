#pragma once
// The grapple actions: a carrier lifts another AI into its hand (grapple_pickup_action), puts it
// down one unit in front of itself (grapple_putdown_action) or throws it (grapple_throw_action),
// both bodies playing paired animations on the same channel; grapple_action (the holder's GRAPPLE
// action) picks a victim up onto its bone if it holds none, turns toward the throw and throws it.
//
// Rules of the room:
// - Pooled per class, grown on demand (action_cache.h). The carrier is the owner goal's AI; the
//   link between the two is the carrier's grapple link (grapple_link.h), and every step reads the
//   carrier's grapple_info for the carried AI's name afresh.
// - Animations play with stop-when-missing; a carried body's animation, when it started, is posed
//   at once. Pick-up and put-down use channel 11 (0x201, the loops 0x205), the throw channel 12
//   (0x201).
// - Partners and victims are held by entity handle: one that goes reads null and the action ends.
//   A pick-up without a partner and a put-down with nothing carried do nothing and are done at
//   their first update.
// - Stopping early leaves a consistent state: an unfinished pick-up releases the link, an
//   unfinished put-down hangs the body in the hand again, an unfinished throw lets it go where it
//   is.
// - A throw hits the body with damage kind 7 (reacted to even at amount 0) at the carrier's
//   position along the throw direction, the offset being throw_speed x throw_direction.
// - Main thread only.

#include <cstdint>

#include "ai/actions/anim_actions.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class grapple_pickup_action : public pooled_action<grapple_pickup_action> {
public:
  explicit grapple_pickup_action(ai_goal* g = nullptr) : cached(g) {}
  void set_partner(ai_component* ai);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle partner;  // the body to lift
  bool attached = false;  // it hangs in the hand
};

class grapple_putdown_action : public pooled_action<grapple_putdown_action> {
public:
  explicit grapple_putdown_action(ai_goal* g = nullptr) : cached(g) {}
  void start() override;
  bool update(float dt) override;
  void stop() override;

  bool released = false;
};

class grapple_throw_action : public pooled_action<grapple_throw_action> {
public:
  static constexpr int damage_kind = 7;

  explicit grapple_throw_action(ai_goal* g = nullptr) : cached(g) {}
  void set_throw(const vector3d& direction, float speed, int32_t damage);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  vector3d throw_direction{0.0f, 0.0f, 1.0f};
  float throw_speed = 1.0f;
  int32_t throw_damage = 0;
};

// The holder's GRAPPLE action: while it runs the holder is busy and does not react to hits.
class grapple_action : public pooled_action<grapple_action, grapple_throw_action> {
public:
  explicit grapple_action(ai_goal* g = nullptr) : cached(g) {}
  void init(entity* victim, const vector3d& direction, float speed);
  // The throw aimed to land on point (the hero's gravity doubled, 10 units a second across); a
  // point it cannot reach gives forward and up at speed 5.
  void set_throw_target(entity* victim, const vector3d& point);
  void start() override;
  bool update(float dt) override;
  void stop() override;

  entity_handle victim;
};

}  // namespace zv
