// The crawl kind's frame step: posing, corner transitions, falling off, the command list's advance,
// move orders, facing and the arrival test.
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/level_world.h"

namespace zv {

namespace {

using loco_math::unit;

constexpr uint32_t solve_once = physical_interface::ONE_SHOT_SOLVE;  // 0x4000
constexpr uint32_t floor_following = physical_interface::FLOOR_FOLLOWING;
constexpr uint32_t surface_floor = physical_interface::SURFACE_FLOOR;
constexpr uint32_t falls = physical_interface::GRAVITY;  // 0x4: the step moves the body
const vector3d world_up(0.0f, 1.0f, 0.0f);

level_terrain* terrain() { return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr; }

// Keeps the position and replaces the axes; the matrix is orthonormalised because forward and up
// need not be exactly perpendicular.
void set_rotation(entity* body, const vector3d& forward, const vector3d& up) {
  po m = build_po(forward, up, body->get_abs_position());
  m.orthonormalize();
  body->set_abs_po(m);
}

}  // namespace

bool crawl_locomotion::kind_step(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return true;
  physical_interface* phys = body->physical.get();
  if (phys != nullptr) phys->set_flag(solve_once, true);
  floor_offset = phys != nullptr ? phys->get_floor_offset() : 0.0f;

  // Landing ends a fall here: turn_upright_and_fall switches gravity on, and the first step with a
  // floor switches it off and returns to surface following.
  if (phys != nullptr && (first_frame || phys->on_floor)) {
    phys->set_flag(surface_floor, true);
    phys->set_flag(falls, false);
    if (first_frame) {
      // The advance by zero time applies the IDLE pose without moving it on, so the first floor
      // update sees a posed body. The clip is then removed.
      if (owner->play_anim(packed_name("IDLE"), 2, 0x201, nullptr, nullptr, nullptr, nullptr, true)) {
        if (entity_anim* a = body->get_anim(2)) a->frame_advance(0.0f, false);
      }
      phys->update_floor(true);
      body->kill_anim(2);
    }
  }
  first_frame = false;

  bool done = true;
  if (in_transition) {
    done = false;
    body->set_character_collision(false);
    if (phys != nullptr) phys->set_flag(floor_following, false);
    if (body->anim_finished(9)) {
      in_transition = false;
      body->set_character_collision(true);
      // The new axes are set before floor following returns, so the floor update looks for the new
      // surface and not the one left behind.
      set_rotation(body, transition_forward, transition_up);
      if (current_command_is_goto()) {
        locomotion_command* c = commands.front();
        // Restarting the walk makes it set out again from the body's new axes.
        c->stop(nullptr);
        c->start(nullptr);
      }
      if (phys != nullptr) {
        phys->set_flag(surface_floor | floor_following, true);
        phys->update_floor(true);
      }
    } else if (approach_left > 0.0f) {
      approach_elapsed = std::fmin(approach_elapsed + dt, approach_time);
      // The step is capped by the distance left, so a long frame cannot overshoot the corner
      // point.
      const float s = std::fmin(dt * approach_speed, approach_left);
      approach_left -= s;
      body->set_abs_position(body->get_abs_position() + approach_direction * s);
      const float y = yaw_to_point(look_point);
      // Turns a growing share of the yaw still left. With 0.7 s of approach and steps of 0.1 s,
      // the first step turns a seventh of it and the seventh step all the rest.
      rotate_yaw(approach_time > 0.0f ? y * approach_elapsed / approach_time : y);
    }
    body->update_last_po();
  }

  // Lost the surface with nothing that must go on: let go.
  if (phys != nullptr && (phys->flags & floor_following) != 0 && !phys->on_floor &&
      (commands.empty() || commands.front()->ends_when_stopped())) {
    turn_upright_and_fall();
    return cruising ? false : true;
  }

  if (!in_transition) {
    // New orders wait here until the running command may be interrupted and no corner is being
    // taken.
    if (moving && replan_pending && (commands.empty() || commands.front()->ends_when_stopped())) {
      replan_commands();
    } else if (!moving && !commands.empty()) {
      clear_commands(false);
    }
  }

  if (cruising) {
    // 0.8 is a tilt of about 37 degrees. Crossing it ends and restarts the cruise, so begin_move
    // picks the gait for the new surface.
    const bool u = body->get_abs_po()->get_y_facing().y > 0.8f;
    const bool was = upright;
    upright = u;
    if (u != was) {
      end_move();
      begin_move();
    }
  } else if (commands.empty()) {
    return done;
  }

  done = false;
  if (!in_transition) {
    locomotion_command* c = commands.empty() ? nullptr : commands.front();
    if (c != nullptr && c->update(dt)) {
      hand_over(c);
      done = commands.empty();
      // The next command has just been started, so a plain move leaves its corner probes to the
      // following step; cruising probes regardless.
      c = nullptr;
    }
    if (cruising || (c != nullptr && current_command_is_goto())) corner_probes();
  }

  update_region(body->get_primary_region(), last_position, body->get_abs_position());
  last_position = body->get_abs_position();
  return cruising ? false : done;
}

// The finished first command c gives way to the next (or to nothing).
void crawl_locomotion::hand_over(locomotion_command* c) {
  auto second = std::next(commands.begin());
  if (second == commands.end()) {
    c->stop(nullptr);
  } else {
    locomotion_command* d = *second;
    // The move is over, so a successor that would end anyway is not started; the whole list goes,
    // including c, which is still its first entry.
    if (!moving && d->ends_when_stopped()) {
      clear_commands(true);
      return;
    }
    // Both commands see each other alive: c leaves the list and returns to its pool after d has
    // started.
    c->stop(d);
    d->start(c);
  }
  commands.pop_front();
  c->release();
}

void crawl_locomotion::turn_upright_and_fall() {
  clear_commands(true);
  replan_pending = false;
  if (moving) end_move();
  entity* body = get_entity();
  const po* m = body->get_abs_po();
  vector3d f = unit(m->get_z_facing());
  // Climbing straight up a wall leaves a vertical forward, which is no heading for an upright
  // body. The body's up is then nearly horizontal: on a wall with normal +x the body ends facing
  // +x, away from the wall.
  if (std::fabs(f.y) > 0.99f) f = m->get_y_facing();
  set_rotation(body, f, world_up);
  if (physical_interface* phys = body->physical.get()) phys->set_flag(falls, true);
  body->compute_sector(terrain(), false);
}

void crawl_locomotion::drop_upright() {
  entity* body = get_entity();
  if (body == nullptr) return;
  const bool clinging = owner != nullptr && (owner->get_flags() & ai_component::WALL_CLING) != 0;
  // A body within about 37 degrees of upright has nothing to let go of, unless its owner is
  // flagged as clinging.
  if (body->get_abs_po()->get_y_facing().y > 0.8f && !clinging) return;
  turn_upright_and_fall();
}

void crawl_locomotion::corner_probes() {
  entity* body = get_entity();
  const po* m = body->get_abs_po();
  const vector3d f = unit(m->get_z_facing());
  const vector3d u = unit(m->get_y_facing());
  const vector3d p = body->get_last_position();

  line_query a;
  if (scenery_probe(a, p, p + f * int_start_dist)) {
    vector3d hit = a.hit_point, n = a.hit_normal;
    // An inner corner faces against the walk and is tilted more than about 37 degrees from the
    // current surface. Gentler slopes start no transition and go on to the outer corner test.
    if (vector3d_dot(n, u) < 0.8f && vector3d_dot(n, f) < 0.0f) {
      // A glancing hit, over about 26 degrees from head-on, lies further along the wall than its
      // nearest point. A second probe straight at the wall replaces it if that hit passes the same
      // tests.
      if (vector3d_dot(n, f) > -0.9f) {
        line_query c;
        if (scenery_probe(c, p, p - n * int_start_dist) && vector3d_dot(c.hit_normal, u) < 0.8f &&
            vector3d_dot(c.hit_normal, f) < 0.0f) {
          hit = c.hit_point;
          n = c.hit_normal;
        }
      }
      line_query d;
      // Checks the face 0.65 higher up, from half a unit in front of it to one unit behind.
      const vector3d from = hit + n * 0.5f + u * 0.65f;
      if (!scenery_probe(d, from, from - n * 1.5f)) {
        body->push_out_along(n, 0.0f);  // a face too low to climb
        return;
      }
      start_transition(hit, n, true);
      return;
    }
  }

  // The ray runs 0.25 below the surface the body stands on, so what it looks for is the outer face
  // where that surface ends: a normal along the walk and at least 60 degrees from up.
  const vector3d q0 = p - u * (floor_offset + 0.25f);
  line_query b;
  if (!scenery_probe(b, q0, q0 + f * ext_start_dist, true)) return;
  const vector3d q = b.hit_point, mm = b.hit_normal;
  if (!(vector3d_dot(mm, u) < 0.5f && vector3d_dot(mm, f) > 0.0f)) return;
  line_query e;
  if (scenery_probe(e, q + mm * 0.2f + u * 0.65f, q + mm * 0.2f)) return;  // something stands on the edge
  line_query g;
  // The face must still be there 0.65 below the edge.
  if (!scenery_probe(g, q + mm * 0.5f - u * 0.65f, q - mm * 1.0f - u * 0.65f)) {
    body->push_out_along(mm, 0.0f);  // nothing to climb down onto
    return;
  }
  start_transition(q, mm, false);
}

void crawl_locomotion::start_transition(const vector3d& point, const vector3d& normal, bool interior) {
  entity* body = get_entity();
  const po* m = body->get_abs_po();
  const vector3d f = unit(m->get_z_facing());
  const vector3d u = unit(m->get_y_facing());
  transition_up = unit(normal);
  // From a floor onto a wall the old up becomes the new forward; over an edge it is the old down.
  // Walking +z into a wall with normal -z gives forward +y and up -z, which kind_step applies when
  // the clip ends.
  transition_forward = interior ? u : u * -1.0f;
  // Forward and up must not be parallel, as they would be for a surface facing straight against
  // the current one; the old forward, then the old right, stands in.
  if (std::fabs(vector3d_dot(transition_forward, transition_up)) > 0.99f) {
    transition_forward = f;
    if (std::fabs(vector3d_dot(transition_forward, transition_up)) > 0.99f) transition_forward = unit(m->get_x_facing());
  }
  in_transition = true;
  body->set_character_collision(false);
  if (physical_interface* phys = body->physical.get()) phys->set_flag(floor_following, false);
  if (interior) {
    look_point = point - normal * 10.0f + u * 10.0f;
    approach_point = point + normal * int_start_dist;
  } else {
    look_point = point + normal * 10.0f - u * 10.0f;
    // The edge hit lies floor_offset + 0.25 below the body's height, so the same amount is added
    // back before stepping back from the edge.
    approach_point = point + u * (floor_offset + 0.25f) - normal * ext_start_dist;
  }
  const bool played = owner->play_anim(packed_name(interior ? "INT_TRANS" : "EXT_TRANS"), 9, 0xa09, nullptr, nullptr,
                                       nullptr, nullptr, true);
  entity_anim* clip = played ? body->get_anim(9) : nullptr;
  if (clip != nullptr) {
    const float scale = run ? 2.0f * speed_modifier : speed_modifier;
    clip->set_timescale(scale);
    approach_direction = approach_point - body->get_abs_position();
    approach_left = approach_direction.length();
    if (approach_left > 0.1f) {
      approach_direction = unit(approach_direction);
      // A 2 s clip at scale 1 gives 0.7 s of sliding. Running doubles the scale and halves the
      // time, so the slide keeps pace with the clip.
      approach_time = scale > 0.0f ? 0.35f * clip->end_time / scale : 0.0f;
      approach_elapsed = 0.0f;
      approach_speed = approach_time > 0.0f ? approach_left / approach_time : approach_left;
    } else {
      approach_left = 0.0f;
    }
  } else {
    // No clip: take the corner at once; the empty slot finishes the transition next step.
    body->set_abs_position(approach_point);
    approach_left = 0.0f;
    rotate_yaw(yaw_to_point(look_point));
  }
}

bool crawl_locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) {
  if (cruising) return false;
  if (!force && moving) {
    // A forced order skips this. Otherwise a target that shifts by less than the current radius
    // keeps the running commands, unless the body is already within the new radius. With a radius
    // of 2, a shift of 1.5 does not replan.
    if ((point - move_target).length() < move_radius && (point - body_position()).length() >= radius) return true;
  }
  if (!locomotion::goto_point(point, radius, run_to, use_path, force)) return false;
  if (moving) {
    // Planning is left to kind_step, so several orders in one frame cost one plan.
    replan_pending = true;
  } else {
    replan_pending = false;
    if (force) clear_commands(true);
  }
  return true;
}

bool crawl_locomotion::face_direction(const vector3d& dir, float speed) {
  if (replan_pending) return false;
  const bool single_face = commands.size() == 1 && commands.front()->name == packed_name("FACE");
  // Turning must not disturb a running move; a lone FACE is redirected instead of joined by a
  // second one.
  if (!commands.empty() && !single_face) return false;
  entity* body = get_entity();
  if (body == nullptr) return false;
  const vector3d u = unit(body->get_abs_po()->get_y_facing());
  const vector3d d = unit(dir);
  // Within about 6 degrees of the body's own up or down there is no yaw to turn to.
  if (std::fabs(vector3d_dot(d, u)) >= 0.995f) return false;
  if (single_face) {
    static_cast<face_command*>(commands.front())->set_direction(d, speed * turn_rate);
    return true;
  }
  // Already within 5 degrees: success without a command.
  if (std::fabs(yaw_to_direction(d)) <= 0.08726646f) return true;
  face_command* c = face_command::cache::acquire(this);
  c->set_direction(d, speed * turn_rate);
  commands.push_back(c);
  c->start(nullptr);
  return true;
}

bool crawl_locomotion::face_point(const vector3d& point, float speed) {
  return face_direction(point - body_position(), speed);
}

void crawl_locomotion::begin_move() {
  locomotion::begin_move();
  if (!cruising) return;
  clear_commands(true);
  entity* body = get_entity();
  upright = body != nullptr && body->get_abs_po()->get_y_facing().y > 0.8f;
  const char* floor = run ? "RUN" : "WALK";
  const char* wall = run ? "RUN_WALL" : "WALK_WALL";
  // If the gait for this surface cannot play, the other one is tried.
  if (!play_gait(upright ? floor : wall, speed_modifier)) play_gait(upright ? wall : floor, speed_modifier);
}

void crawl_locomotion::end_move() {
  entity* body = get_entity();
  if (body != nullptr) body->compute_sector(terrain(), false);
  if (cruising) {
    clear_commands(true);
    replan_pending = false;
    stop_gait();
  }
  // A plain move drops an unfinished corner and keeps the body's present axes, so collision and
  // floor following must be restored here. A cruising body lets the clip run on and kind_step
  // completes it.
  if (in_transition && !cruising && body != nullptr) {
    body->kill_anim(9);
    in_transition = false;
    body->set_object_collision(true);
    body->set_character_collision(true);
    if (physical_interface* phys = body->physical.get()) {
      phys->set_flag(floor_following, true);
      phys->update_floor(phys->on_floor);
    }
  }
  locomotion::end_move();
}

bool crawl_locomotion::reached_waypoint(vector3d point, const vector3d& position, const vector3d& previous,
                                        float radius, bool flat) {
  if (radius < 0.0f) return false;
  entity* body = get_entity();
  const vector3d up = body != nullptr ? unit(body->get_abs_po()->get_y_facing()) : world_up;
  vector3d a = point - position, b = point - previous;
  // The unflattened offset is kept because the last test needs its height.
  const vector3d d = a;
  const bool same = vector3d_dot(up, target_normal) > 0.9f;
  bool flattened = false;
  if (same && flat) {
    a = a - up * vector3d_dot(a, up);
    b = b - up * vector3d_dot(b, up);
    flattened = true;
  }
  if (a.length() <= radius) return true;
  if (same) {
    if (!flattened) {
      a = a - up * vector3d_dot(a, up);
      b = b - up * vector3d_dot(b, up);
    }
    // The point lay ahead before the step and lies behind now, so a fast body that jumps past the
    // radius still arrives. One unit short before and half a unit past now gives -0.5.
    if (vector3d_dot(a, b) < 0.0f) return true;
  }
  if (in_transition) return false;
  // What remains is a point nearly straight above or below the body, within about 26 degrees of
  // its up axis. On a surface like the target's that counts as arrived at any height; otherwise
  // nothing may stand between.
  if (std::fabs(vector3d_dot(unit(d), up)) <= 0.9f) return false;
  if (same) return true;
  vector3d hit, normal;
  return !terrain_probe(position, point, hit, normal) && !entity_probe(position, point);
}

}  // namespace zv
