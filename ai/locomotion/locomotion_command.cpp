/*
 * Runs the movement orders of a locomotion as commands: going to a point, following a planned
 * path, turning to face, and zipping along a line. A command is filled by its set call, begun by
 * start, stepped by update until that answers true, and ended by stop. Start and stop are told the
 * neighbouring command, so two of the same name in a row can keep the gait running without a
 * restart. The go and face commands steer the body by yaw through the shared locomotion, while the
 * zip hands its work to an action it holds from start to stop.
 */
#include "ai/locomotion/locomotion_command.h"

#include <cmath>
#include <cstdio>

#include "ai/actions/zip_action.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"
#include "visual/entity_anim.h"
#include "visual/visual_services.h"

namespace zv {

namespace {

using loco_math::unit;

constexpr uint32_t scenery = 0x2003;

// Takes the y part of the body's up axis, the cosine of its tilt: 0.8 lets it lean about 37
// degrees before it counts as being on a wall.
bool is_upright(entity* body) { return body != nullptr && body->get_abs_po()->get_y_facing().y > 0.8f; }

void debug_line(const vector3d& a, const vector3d& b, uint32_t argb) {
  if (auto draw = get_visual_services().draw_debug_line) draw(a, b, argb, 0.05f);
}

void debug_text(const vector3d& at, const char* text) {
  if (auto print = get_visual_services().draw_debug_text) print(at, 0xFFFFFFFFu, text);
}

vector3d describe_point(const char* name, const vector3d& from, const vector3d& point) {
  char text[128];
  std::snprintf(text, sizeof text, "%s <%.2f, %.2f, %.2f>", name, point.x, point.y, point.z);
  debug_text(from, text);
  // Handed back so that a describe method can print the point and return it in one step.
  return point;
}

}  // namespace

// The most a body may turn in one frame, loosened near the goal so that it does not circle it.
// With h2 5, radius 1, turn_rate 5 and dt 0.1, room is 4, k is 1.25 and the limit 0.625 radians
// running or about 0.47 walking.
float command_turn_limit(float h2, float radius, float turn_rate, float dt, bool running) {
  const float room = h2 - radius * radius;
  // On or inside the arrival circle room is zero or negative, and k falls back to 1 instead of
  // dividing by it.
  const float k = room > 0.0f ? 1.0f + 1.0f / room : 1.0f;
  const float limit = k * turn_rate * dt;
  return running ? limit : limit * 0.75f;
}

// ---- GOTO ----

void goto_command::set(const vector3d& point, bool running, float arrival_radius, bool flat_test,
                       const char* run_name, const char* walk_name, const char* run_wall_name,
                       const char* walk_wall_name) {
  target = point;
  run = running;
  radius = arrival_radius;
  flat = flat_test;
  run_anim = pooled_string(run_name);
  walk_anim = pooled_string(walk_name);
  run_wall_anim = pooled_string(run_wall_name);
  walk_wall_anim = pooled_string(walk_wall_name);
  test_arrival = true;
}

void goto_command::start(locomotion_command* previous) {
  active = true;
  entity* body = loco != nullptr ? loco->get_entity() : nullptr;
  if (body == nullptr) return;
  // Serves as the previous position in the first arrival test.
  loco->move_start = body->get_abs_position();
  // The cast below relies on equal names meaning the same kind of command. Taking over the old
  // upright value lets goto_update notice a surface change that happened between the two commands.
  if (same_name(previous)) {
    // The gait already playing goes on, chosen for the surface the previous command saw.
    upright = static_cast<goto_command*>(previous)->upright;
    return;
  }
  upright = is_upright(body);
  const pooled_string& floor = run ? run_anim : walk_anim;
  const pooled_string& wall = run ? run_wall_anim : walk_wall_anim;
  const pooled_string& first = upright ? floor : wall;
  const pooled_string& other = upright ? wall : floor;
  // The set for the current surface is tried first and the other one only if it does not play: a
  // running body on the floor tries run_anim, then run_wall_anim.
  if (!loco->play_gait(first.c_str(), loco->speed_modifier)) loco->play_gait(other.c_str(), loco->speed_modifier);
}

void goto_command::stop(locomotion_command* next) {
  // Left playing for a following command of the same name, whose start counts on it.
  if (!same_name(next) && loco != nullptr) loco->stop_gait();
  active = false;
}

bool goto_command::goto_update(float dt) {
  entity* body = loco != nullptr ? loco->get_entity() : nullptr;
  // Without a body the order counts as done, so it cannot hang.
  if (body == nullptr) return true;
  // Restarting with null on both sides avoids the same-name shortcut, so the old gait is really
  // stopped and one for the new surface chosen.
  if (is_upright(body) != upright) {
    stop(nullptr);
    start(nullptr);
  }
  const vector3d p = body->get_abs_position();
  // Must run before move_start is renewed below, since it compares last frame's position with this
  // one.
  if (test_arrival &&
      loco->reached_waypoint(target, p, loco->move_start, radius, flat || loco->xz_movement)) {
    return true;
  }
  const float yaw = loco->yaw_to_point(target);
  // Smaller errors are left alone, which keeps the body from twitching about its heading.
  if (std::fabs(yaw) > locomotion::five_degrees) {
    // Measured to the final move_target and not to target, which may be a nearer point on a
    // planned path.
    const float dx = loco->move_target.x - p.x, dz = loco->move_target.z - p.z;
    const float limit = command_turn_limit(dx * dx + dz * dz, radius, loco->turn_rate, dt, loco->run);
    loco->rotate_yaw(loco_math::clamp_abs(yaw, limit));
  }
  loco->move_start = body->get_abs_position();
  return false;
}

bool goto_command::update(float dt) { return goto_update(dt); }

vector3d goto_command::describe(const vector3d& from) {
  debug_line(from, target, 0xC4C400C4u);
  return describe_point(name.c_str(), from, target);
}

// ---- PATH_GOTO ----

bool path_goto_command::update(float dt) {
  if (loco == nullptr || loco->get_entity() == nullptr) return true;
  // Read anew every frame, so a changed move_target is followed without another set call.
  target = loco->move_target;
  if (loco->on_planned_path) {
    vector3d next;
    if (loco->planned_path.next_target(loco->get_entity()->get_abs_position(), next)) {
      target = next;
    } else {
      // The path has no more points: the rest of the way goes straight to the final target.
      loco->on_planned_path = false;
      target = loco->move_target;
    }
    // Also reached in the frame the path ends, so the arrival test that then follows starts from
    // the present position and not from an earlier leg.
    loco->move_start = loco->get_entity()->get_abs_position();
  }
  // Points along the path must not end the command; next_target moves past them, and only the
  // final target is tested for arrival.
  test_arrival = !loco->on_planned_path;
  return goto_update(dt);
}

vector3d path_goto_command::describe(const vector3d& from) {
  const vector3d at = loco != nullptr ? loco->planned_path.debug_point() : from;
  return describe_point(name.c_str(), from, at);
}

// ---- FACE ----

void face_command::set_direction(const vector3d& direction, float turn_speed) {
  target = unit(direction);
  // Kept without sign because start uses a negative speed to mark a turn that cannot be made.
  speed = std::fabs(turn_speed);
  is_point = false;
}

void face_command::set_point(const vector3d& point, float turn_speed) {
  target = point;
  speed = std::fabs(turn_speed);
  is_point = true;
}

void face_command::start(locomotion_command* previous) {
  active = true;
  entity* body = loco != nullptr ? loco->get_entity() : nullptr;
  if (body == nullptr) return;
  if (is_point) {
    // A point becomes a direction once, from where the body stands now; later movement does not
    // re-aim it. Clearing is_point keeps a second start from subtracting the position again.
    target = unit(target - body->get_abs_position());
    is_point = false;
  }
  // A target within about 6 degrees of the body's up axis, either way, gives no usable yaw. The
  // negative speed makes update finish at once.
  if (std::fabs(vector3d_dot(target, unit(body->get_abs_po()->get_y_facing()))) >= 0.995f) speed = -1.0f;
  anim_started = false;
  if (loco->cruising || same_name(previous)) return;
  if (speed > 0.0f) anim_started = loco->play_gait("FACING", -1.0f);
}

void face_command::stop(locomotion_command* next) {
  if (anim_started && loco != nullptr && !loco->cruising) {
    if (!same_name(next)) {
      loco->stop_gait();
      anim_started = false;
    }
  }
  active = false;
}

// Turns by at most speed times dt each frame. With yaw 0.5, speed 2 and dt 0.1 the steps are 0.2,
// 0.2 and 0.1, the last landing on the target and answering true.
bool face_command::update(float dt) {
  if (speed <= 0.0f || loco == nullptr) return true;
  const float yaw = loco->yaw_to_direction(target);
  const float limit = speed * dt;
  float step = yaw;
  bool done = false;
  if (yaw > limit) {
    step = limit;
  } else if (yaw < -limit) {
    step = -limit;
  } else {
    done = true;
  }
  loco->rotate_yaw(step);
  return done;
}

vector3d face_command::describe(const vector3d& from) {
  vector3d d = target;
  if (is_point) d = unit(target - from);
  debug_line(from, from + d, 0xC400C4C4u);
  debug_text(from, name.c_str());
  return from;
}

// ---- ZIP ----

void zip_command::set_attach(const pooled_string& attach_node) {
  entity* body = loco != nullptr ? loco->get_entity() : nullptr;
  // The body itself is the fallback when no node is named, the body has no members or the named
  // one is not found. loco must be set before this.
  attach_entity = body;
  if (body != nullptr && body->is_a_conglomerate() && !attach_node.empty()) {
    if (entity* member = static_cast<conglomerate*>(body)->get_member(attach_node)) attach_entity = member;
  }
}

void zip_command::set_query(const line_query& q, const pooled_string& attach_node, material* line_mat, entity* hook,
                            float zip_spd, float line_spd, bool show) {
  query = q;
  to_point = false;
  set_attach(attach_node);
  line_material = line_mat;
  hook_entity = hook;
  zip_speed = zip_spd;
  line_speed = line_spd;
  show_line = show;
}

void zip_command::set_point(const vector3d& point, const pooled_string& attach_node, material* line_mat, entity* hook,
                            float zip_spd, float line_spd, bool show) {
  // Only the end is known yet; start fills in the rest from where the body then stands.
  line_query q;
  q.end = point;
  set_query(q, attach_node, line_mat, hook, zip_spd, line_spd, show);
  // Has to follow set_query, which clears it.
  to_point = true;
}

void zip_command::start(locomotion_command*) {
  active = true;
  entity* body = loco != nullptr ? loco->get_entity() : nullptr;
  if (body == nullptr) return;
  if (to_point) {
    const vector3d requested = query.end;
    query.start = body->get_abs_position();
    const vector3d d = unit(requested - query.start);
    // Carries the ray 500 units past the point, so a surface lying at or behind it can still be
    // hit.
    query.end = requested + d * 500.0f;
    if (!query.check(scenery, false)) {
      warning_cstr("Zipping to a location w/o a collision target!");
      // Nothing was hit: zip to the point asked for, meeting it head on.
      query.hit_entity.reset();
      // With no entity to be relative to, the local and world values are the same.
      query.hit_point = query.local_hit_point = requested;
      query.hit_normal = query.local_hit_normal = d * -1.0f;
    }
  }
  // Held by this command until stop releases it, so each start needs its stop before the next one.
  action = zip_action::cache::acquire(loco->owner != nullptr ? loco->owner->current_goal : nullptr);
  action->set_ai(loco->owner);
  action->configure(query, attach_entity.get(), line_material, hook_entity.get(), zip_speed, line_speed, show_line);
  action->start();
}

void zip_command::stop(locomotion_command*) {
  if (action != nullptr) {
    action->stop();
    action->release();
    // Cleared so that a second stop does not release it twice and a later update answers done.
    action = nullptr;
  }
  // The material and hook are dropped too, so set_query or set_point must come before another
  // start.
  line_material = nullptr;
  hook_entity.reset();
  active = false;
}

// No action, as when start found no body, counts as finished.
bool zip_command::update(float dt) { return action == nullptr || action->update(dt); }

vector3d zip_command::describe(const vector3d& from) {
  if (!to_point) query.update_local_points();
  const vector3d at = to_point ? query.end : query.hit_point;
  debug_line(from, at, 0xC4C4C400u);
  return describe_point(name.c_str(), from, at);
}

}  // namespace zv
