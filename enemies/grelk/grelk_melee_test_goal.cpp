/*
 * Alternates a blur rush and a ground zero to exercise both moves. compute_priority() runs the
 * attack timer down, and think() calls next_move() once the timer is at zero and no action is
 * listed. The ground zero is an action of the goal, while the rush is a movement order that
 * think() watches through the blurring flag until the AI reports arrival.
 */
#include "enemies/grelk/grelk_melee_test_goal.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "core/base/random.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "entity/base/entity.h"
#include "hero/goal/level_hook.h"
#include "world/game/message_board.h"

namespace zv {

grelk_melee_test_goal::grelk_melee_test_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("GRELK_TEST");
}

ai_goal* grelk_melee_test_goal::clone(ai_component* new_owner) { return new grelk_melee_test_goal(new_owner); }

void grelk_melee_test_goal::update_timers(float dt) { attack_timer = std::fmax(0.0f, attack_timer - dt); }

float grelk_melee_test_goal::compute_priority(float dt) {
  update_timers(dt);
  priority = owner != nullptr && owner->get_target() != nullptr ? 1.0f : 0.0f;
  return priority;
}

void grelk_melee_test_goal::activate() {
  ai_goal::activate();
  attack_timer = 0.0f;
  blurring = false;
  test_step = 0;
}

void grelk_melee_test_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  ground_zero = nullptr;
  ai_goal::deactivate();
}

void grelk_melee_test_goal::next_move() {
  // From 0 the step goes to 1, the rush; from 1 it reaches 2 and wraps to 0, the ground zero.
  if (++test_step > 1) test_step = 0;
  entity* e = get_entity();
  if (e == nullptr) return;
  if (test_step == 0) {
    post_message("Doing ground zero attack", 2.0f);
    auto* wave = grelk_ground_zero_action::cache::acquire(this);
    const vector3d at = e->get_abs_position();
    wave->setup(at.x, at.y, at.z, 20.0f, 15.0f, 4.0f, 1.0f, 30.0f, 2, false);
    start_action(wave);
    ground_zero = wave;
    return;
  }
  post_message("Doing blur attack", 2.0f);
  blurring = true;
  post_message("Doing blur attack", 2.0f);
  call_level_hook("grelk_blur_attack_start(entity)", {e});
  entity* target = owner->get_target();
  if (target == nullptr) {
    test_step = -1;
    return;
  }
  const vector3d point = grelk_rush_point(*e, *target, 5.0f + 3.0f * zv_rand_signed());
  // Both flag bits stay cleared during the rush; think() sets them again on arrival, together with
  // the normal speed modifier of 1.
  owner->flags &= ~(0x200u | 0x2000000u);
  if (owner->loco != nullptr) owner->loco->set_speed_modifier(rush_speed);
  owner->goto_point(point, 1.0f, true, true, false);
}

float grelk_melee_test_goal::think(float dt) {
  if (ground_zero != nullptr && !has_action(ground_zero)) ground_zero = nullptr;
  entity* e = get_entity();
  if (entity* target = owner->get_target()) owner->face_point(target->get_abs_position(), 3.0f);
  if (blurring) {
    if ((owner->flags & 0x40) != 0) {
      call_level_hook("grelk_blur_attack_finish(entity)", {e});
      owner->flags |= 0x200u | 0x2000000u;
      if (owner->loco != nullptr) owner->loco->set_speed_modifier(1.0f);
      blurring = false;
    }
    // The timer keeps running during a rush. One that lasts longer than 6 seconds leaves it at
    // zero, so the next move can start in the same think that ends the rush.
    if (blurring) return ai_goal::think(dt);
  }
  if (attack_timer <= 0.0f && actions.empty()) {
    attack_timer = move_interval;
    next_move();
  }
  return ai_goal::think(dt);
}

}  // namespace zv
