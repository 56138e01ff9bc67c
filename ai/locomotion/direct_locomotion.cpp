/*
 * Slides a body toward its steer point by writing its absolute position. goto_point resets the
 * steering state and, if asked, plans a route; kind_step then picks the node, tests arrival, turns
 * and moves. A true result from kind_step means there is nothing left to move toward.
 */
#include "ai/locomotion/direct_locomotion.h"

#include <cmath>

#include "ai/locomotion/locomotion_command.h"
#include "ai/locomotion/locomotion_math.h"
#include "entity/base/entity.h"

namespace zv {

locomotion* direct_locomotion::clone(ai_component* new_owner) const {
  auto* copy = new direct_locomotion(new_owner);
  copy->copy_settings(*this);
  return copy;
}

void direct_locomotion::begin_move() {
  locomotion::begin_move();
  play_on(2, run ? "RUN" : "WALK");
  facing_anim_on = false;
}

void direct_locomotion::end_move() {
  stop_on(2);
  locomotion::end_move();
}

bool direct_locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) {
  if (!locomotion::goto_point(point, radius, run_to, use_path, force)) return false;
  steer_point = move_target;
  avoid_state = 0.0f;
  avoid_dir = vector3d(0.0f, 0.0f, 0.0f);
  plan_count = 0;
  if (use_path) {
    replan(true, false);
  } else {
    clear_route();
    on_planned_path = false;
  }
  return true;
}

bool direct_locomotion::kind_step(float dt) {
  entity* body = get_entity();
  if (!moving || body == nullptr) return true;
  const vector3d p = body->get_abs_position();
  if (!cruising) {
    steer_point = move_target;
    if (on_planned_path) {
      vector3d next;
      if (route.next_waypoint(p, last_position, move_radius, next, nullptr, xz_movement)) {
        steer_point = next;
      } else {
        // With the route used up, the last leg runs straight at the move target.
        clear_route();
        on_planned_path = false;
        steer_point = move_target;
      }
      move_start = p;
    }
    const bool flat = !(on_planned_path && !xz_movement);
    if (reached_waypoint(move_target, p, move_start, move_radius, flat)) return true;
  }
  // Stored only now: next_waypoint above needs the previous step's position, while update_region
  // below needs this step's start.
  last_position = p;
  if (!cruising) {
    const float yaw = yaw_to_point(steer_point);
    if (std::fabs(yaw) > five_degrees) {
      const float dx = move_target.x - p.x, dz = move_target.z - p.z;
      rotate_yaw(loco_math::clamp_abs(yaw, command_turn_limit(dx * dx + dz * dz, move_radius, turn_rate, dt, run)));
    }
  }
  vector3d d = cruising ? body_forward() : steer_point - p;
  if (xz_movement) {
    d.y = 0.0f;
    // Flattening shortens a tilted forward axis, so it is brought back to unit length; a steer
    // offset keeps its true length for the overshoot test.
    if (cruising && d.length2() > 1e-10f) d = d * (1.0f / d.length());
  }
  const float l2 = d.length2();
  if (l2 <= 0.00001f) return false;
  const float length = std::sqrt(l2);
  float step = (run ? run_speed : walk_speed) * speed_modifier * dt;
  // Stops overshoot: at speed 5 and dt 0.1 the step is 0.5, but with 0.2 left the body moves 0.2
  // and lands on the point.
  if (!cruising && step > length) step = length;
  const vector3d moved = d * (step / length);
  body->set_abs_position(p + moved);
  body->record_frame_motion(moved, dt);
  update_region(body->get_primary_region(), last_position, body->get_abs_position());
  return false;
}

}  // namespace zv
