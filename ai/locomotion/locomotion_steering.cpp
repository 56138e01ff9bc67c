// The locomotion's frame step, move orders, turns, cruise mode, body rotation and sidesteps.
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/entity_relation.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/error_report.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/collision/world_queries.h"

namespace zv {

namespace {

using loco_math::unit;
using loco_math::wrap;

// v turned by angle about the unit axis (Rodrigues).
vector3d turned(const vector3d& v, const vector3d& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + vector3d_cross(axis, v) * s + axis * (vector3d_dot(axis, v) * (1.0f - c));
}

}  // namespace

// ---- Angles ----

float locomotion::yaw_of(const vector3d& d) {
  // Yaw 0 faces +z and grows toward -x, so (-1, 0, 0) gives pi / 2. A vector with no horizontal
  // part has no yaw and counts as 0.
  if (d.x == 0.0f && d.z == 0.0f) return 0.0f;
  return std::atan2(-d.x, d.z);
}

// Tells whether yaw is measured and applied about the body's own up axis instead of the world's.
// That holds when the physics flag asks for it or the body leans more than about 2.6 degrees;
// winged and helicopter kinds, and bodies without physics, keep the world axis.
bool locomotion::uses_own_frame() {
  if (kind == WINGED || kind == HELICOPTER) return false;
  entity* body = get_entity();
  if (body == nullptr) return false;
  physical_interface* phys = body->physical.get();
  if (phys == nullptr) return false;
  const po* m = body->get_abs_po();
  return (phys->flags & 0x200) != 0 || m->m[5] < 0.999f;
}

float locomotion::yaw_to_direction(const vector3d& direction) {
  if (uses_own_frame()) return signed_xz_angle(get_entity(), direction);
  // Both yaws lie in [-pi, pi], so one wrap is enough: 3.0 - (-3.0) = 6.0 becomes -0.28, the short
  // way round.
  return wrap(yaw_of(direction) - yaw_of(body_forward()));
}

float locomotion::yaw_to_point(const vector3d& point) { return yaw_to_direction(point - body_position()); }

// ---- Rotation ----

void turn_body_yaw(entity* body, float angle, const vector3d& axis, const vector3d& pivot) {
  const bool world_y = axis.x == 0.0f && axis.y == 1.0f && axis.z == 0.0f;
  // The short form writes the relative matrix directly, so it needs a body without a parent,
  // turned about the world's y at its own position. Everything else takes the general form below.
  if (world_y && (body->link == nullptr || body->link->parent == nullptr) &&
      (body->get_abs_position() - pivot).length2() == 0.0f) {
    const float c = std::cos(angle), s = std::sin(angle);
    po m = body->rel_po;
    for (int row = 0; row < 3; ++row) {
      // Both values are read before either is written, since the second line needs the old x.
      const float x = m.m[4 * row], z = m.m[4 * row + 2];
      m.m[4 * row] = x * c - z * s;
      m.m[4 * row + 2] = x * s + z * c;
    }
    body->set_rel_po(m);
    return;
  }
  po m = *body->get_abs_po();
  // The in-place form's sense: +angle takes forward (0, 0, 1) toward -x, a right-handed turn of
  // -angle about the axis.
  for (int row = 0; row < 3; ++row) {
    const vector3d r = turned(vector3d(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]), axis, -angle);
    m.m[4 * row] = r.x;
    m.m[4 * row + 1] = r.y;
    m.m[4 * row + 2] = r.z;
  }
  // Removes the rounding that repeated turns would build up in the axes.
  m.orthonormalize();
  // The position circles the pivot in the same sense: from (0, 0, 2) about the origin, a quarter
  // turn leads to (-2, 0, 0).
  const vector3d at = pivot + turned(m.get_position() - pivot, axis, -angle);
  m.m[12] = at.x;
  m.m[13] = at.y;
  m.m[14] = at.z;
  body->set_abs_po(m);
}

void locomotion::rotate_yaw(float angle) {
  if (entity* body = get_entity()) rotate_yaw_about(angle, body->get_abs_position());
}

void locomotion::rotate_yaw_about(float angle, const vector3d& pivot) {
  entity* body = get_entity();
  if (body == nullptr) return;
  const po* m = body->get_abs_po();
  // A leaning body turns about its own up, so the yaw does not change its lean.
  const vector3d axis = uses_own_frame() ? unit(vector3d(m->m[4], m->m[5], m->m[6])) : vector3d(0.0f, 1.0f, 0.0f);
  turn_body_yaw(body, angle, axis, pivot);
}

// ---- Moves ----

void locomotion::begin_move() {
  moving = true;
  begin_after_turn = false;
  // Clears the mark without stopping channel 2, so callers stop the facing animation before they
  // begin a move.
  facing_anim_on = false;
}

void locomotion::end_move() { moving = false; }

void locomotion::stop_facing_anim() {
  // Moves use channel 2 as well, so it is stopped only while a facing turn has marked it.
  if (!facing_anim_on) return;
  stop_on(2);
  facing_anim_on = false;
}

// Takes a move order and answers whether it was accepted; frame_advance carries it out. While a
// forced order is under way only another forced one is taken. An accepted order replaces any turn
// or sidestep.
bool locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool, bool force) {
  // Every kind steers toward the target, so a NaN or infinite one would put the body at NaN within
  // a frame; the order is refused and whatever the body was doing goes on.
  if (!vector3d_finite(point)) {
    const entity* body = get_entity();
    warningf("%s: move order to (%g, %g, %g) refused, the point is not a finite number",
             body != nullptr ? body->id.get_name().c_str() : "locomotion", static_cast<double>(point.x),
             static_cast<double>(point.y), static_cast<double>(point.z));
    return false;
  }
  stop_cruise();
  if (!force && forced) return false;
  forced = force;
  move_start = last_position = body_position();
  move_target = point;
  move_radius = radius;
  // Already within the radius (1.5 away with radius 2 compares 4 to 2.25): the order is complete
  // at once, so nothing starts and the forced mark is dropped to let later orders in.
  if (radius * radius >= (move_start - point).length2()) {
    begin_after_turn = false;
    turning = false;
    stop_facing_anim();
    if (jockeying) end_jockey();
    if (moving) end_move();
    forced = false;
    run = run_to;
    return true;
  }
  if (jockeying) end_jockey();
  // Changing between walk and run ends the move so that it begins afresh below; with the same gait
  // it goes on unbroken toward the new target.
  if (moving && run != run_to) end_move();
  run = run_to;
  begin_after_turn = false;
  turning = false;
  stop_facing_anim();
  if (!moving) begin_move();
  return true;
}

// Sets up a turn that frame_advance then makes, and answers whether one is needed. A move other
// than a cruise steers the body itself, so the turn is refused then, as it is within five degrees
// of the direction.
bool locomotion::face_direction(const vector3d& direction, float speed) {
  if ((moving && !cruising) || std::fabs(yaw_to_direction(direction)) <= five_degrees) {
    turning = false;
    stop_facing_anim();
    return false;
  }
  turning = true;
  face_dir = unit(direction);
  turn_speed_mod = speed;
  const po* m = get_entity() != nullptr ? get_entity()->get_abs_po() : nullptr;
  const vector3d up = m != nullptr ? vector3d(m->m[4], m->m[5], m->m[6]) : vector3d(0.0f, 1.0f, 0.0f);
  // A direction within about 5.7 degrees of the up axis, or of its opposite, gives no reliable yaw
  // to turn to.
  if (std::fabs(vector3d_dot(face_dir, up)) >= 0.995f) {
    turning = false;
    stop_facing_anim();
    return false;
  }
  return true;
}

bool locomotion::face_point(const vector3d& point, float speed) { return face_direction(point - body_position(), speed); }

void locomotion::set_facing_target(const vector3d& direction) {
  facing_target = direction;
  face_direction(direction, 1.0f);
}

void locomotion::start_cruise(bool run_to) {
  if (cruising && run == run_to) return;
  const bool was_cruising = cruising;
  // Set before the facing target, because face_direction refuses a moving body that is not
  // cruising.
  cruising = true;
  vector3d facing = body_forward();
  if (kind == WINGED || kind == HELICOPTER) {
    // Flying kinds may be pitched; their cruise direction is kept level.
    facing.y = 0.0f;
    facing = unit(facing);
  }
  set_facing_target(facing);
  forced = false;
  // A cruise has no goal: its target is the body's own position, with radius 0.
  move_start = last_position = move_target = body_position();
  move_radius = 0.0f;
  if (jockeying) end_jockey();
  if (moving && (run != run_to || !was_cruising)) end_move();
  turning = false;
  run = run_to;
  if (!moving) {
    stop_facing_anim();
    begin_move();
  }
}

void locomotion::stop_cruise() {
  if (!cruising) return;
  set_physics_mode(false);
  if (moving) end_move();
  cruising = false;
}

// Runs one frame in a fixed order: the kind's step, the turn, a move waiting on that turn, the
// sidestep, the mesh limit, then the walker's cliff tests. True means that nothing ordered is
// still under way or that the move was cut short; a dead body, or one in a scene animation, drops
// everything and answers true.
bool locomotion::frame_advance(float dt) {
  entity* body = get_entity();
  if (body == nullptr || !body->is_alive() || (body->flag_word2 & F2_IN_SCENE_ANIM) != 0) {
    stop_cruise();
    if (jockeying) end_jockey();
    if (moving) end_move();
    release_move_anims(true);
    forced = false;
    return true;
  }
  // Kept from before the step, since a move or sidestep that ends in this frame has still shifted
  // the body and must be held to the mesh below.
  const bool moving_before = moving, jockeying_before = jockeying;
  if (!moving && !turning && facing_anim_on) stop_facing_anim();

  bool result = false;
  if (kind_step(dt)) {
    if (moving) end_move();
    forced = false;
    result = true;
  }

  if (turning) {
    if (!facing_anim_on && body->anim_finished(2) && !jockeying && !cruising) {
      play_on(2, "FACING");
      facing_anim_on = true;  // tried once per turn, played or not
    }
    const float yaw = yaw_to_direction(face_dir);
    const float limit = turn_rate * turn_speed_mod * dt;
    // Turns by at most the limit: at rate 3 and dt 0.1 that is 0.3, so a yaw of 0.5 takes 0.3 now
    // and the remaining 0.2 next frame, which ends the turn.
    float step = yaw;
    if (yaw > limit) {
      step = limit;
    } else if (yaw < -limit) {
      step = -limit;
    } else {
      turning = false;
      stop_facing_anim();
    }
    rotate_yaw(step);
  }

  if (begin_after_turn) {
    // A move still waiting for its turn is not done, whatever the kind's step answered.
    result = false;
    if (!turning) begin_move();
  }

  if (jockeying) {
    // A time of zero or more means a timed sidestep; a negative one means a sidestep toward
    // jockey_target.
    if (jockey_time >= 0.0f) {
      jockey_time -= dt;
      if (jockey_time <= 0.0f) {
        end_jockey();
      } else {
        jockey_step(jockey_dir, dt);
      }
    } else {
      const vector3d delta = jockey_target - body_position();
      const float flat2 = delta.x * delta.x + delta.z * delta.z;
      const float dist2 = kind == WALK ? flat2 : delta.length2();
      // Ends when the target has been passed or is within 0.2 units.
      if (vector3d_dot(delta, jockey_dir) <= 0.0f || dist2 <= 0.04f) {
        end_jockey();
      } else if (!(kind == WALK && flat2 < 1.0f)) {
        // Aims again at the target each frame, except for a walker less than one unit away
        // horizontally, which keeps its last direction.
        jockey_dir = unit(delta);
        jockey_step(jockey_dir, dt);
      }
    }
    if (jockeying) {
      // Gives up on a blocked sidestep: staying within half a unit of the anchor for more than
      // 0.75 seconds ends it, while getting farther moves the anchor and restarts the clock.
      if ((body_position() - jockey_anchor).length2() <= 0.25f) {
        jockey_stuck_time += dt;
      } else {
        jockey_anchor = body_position();
        jockey_stuck_time = 0.0f;
      }
      if (jockey_stuck_time > 0.75f) end_jockey();
    }
    // A running move decides the answer by itself; the sidestep counts only without one.
    if (!moving) result = !jockeying;
  } else {
    jockey_stuck_time = 0.0f;
  }

  if (path_limited && use_poly_paths && (moving_before || jockeying_before) && !cruising) keep_on_mesh();

  if (kind == WALK) {
    if (jockeying && body->move != nullptr) {
      if (cliff_ahead(body_position(), jockey_dir, 0.8f, false, nullptr)) end_jockey();
      return result;
    }
    // Only legs off a planned route are tested, toward the point being steered for.
    if (!jockeying && moving && !on_planned_path) {
      vector3d normal;
      if (cliff_ahead(body_position(), steer_point - body_position(), 0.8f, true, &normal)) {
        // The cliff's face looks outward along the heading, so its negated normal pushes the body
        // back from the edge.
        body->push_out_along(-normal, 0.0f);
        end_move();
        return true;
      }
    }
  }
  return result;
}

// ---- Sidesteps ----

void locomotion::end_jockey() {
  stop_on(6);
  // Forgetting the pair makes the next blended sidestep start its animations anew.
  jockey_anim_a = jockey_anim_b = IDLE;
  jockey_time = -1.0f;
  jockeying = false;
  jockey_stuck_time = 0.0f;
  jockey_anchor = body_position();
}

void locomotion::begin_jockey() {
  jockeying = true;
  // A walker does not even start toward a drop one unit ahead; end_jockey takes back the flag just
  // set.
  if (kind == WALK && cliff_ahead(body_position(), jockey_dir, 1.0f, false, nullptr)) end_jockey();
  if (!jockeying) return;
  jockey_step(jockey_dir, 0.0f);  // chooses and starts the animation without moving
  jockey_stuck_time = 0.0f;
  jockey_anchor = body_position();
}

// Sidesteps for a given time. It is refused during a move or a cruise, so a move must be ended
// first.
void locomotion::start_jockey(const vector3d& direction, float time) {
  if (moving || time <= 0.0f || cruising) return;
  jockey_time = time;
  jockey_dir = unit(direction);
  jockey_target = body_position() + direction;
  begin_jockey();
}

void locomotion::jockey_to_point(const vector3d& point) {
  if (moving || cruising) return;
  // Negative, so that frame_advance steers by the target instead of a timer.
  jockey_time = -1.0f;
  jockey_target = point;
  jockey_dir = point - body_position();
  const float len2 = kind == WALK ? jockey_dir.x * jockey_dir.x + jockey_dir.z * jockey_dir.z : jockey_dir.length2();
  // Closer than 0.05 units counts as there already, and a sidestep under way is ended.
  if (len2 > 0.0025f) {
    jockey_dir = unit(jockey_dir);
    begin_jockey();
  } else {
    if (jockeying) end_jockey();
    jockey_anchor = body_position();
  }
}

// Picks the two animation sets on either side of the yaw and t, the share of the second; negative
// yaw is to the right. With 45-degree sets, yaw -1.0 falls between FR and R with t = (1.0 - 0.785)
// x 1.273 = 0.27; without them it falls between F and R with t = 0.64.
locomotion::jockey_choice locomotion::choose_jockey_anims(float yaw, bool use_45) {
  const float r = std::fabs(yaw);
  const bool right = yaw < 0.0f;
  if (use_45) {
    if (r <= 0.7853982f) return {JOCKEY_F, right ? JOCKEY_FR : JOCKEY_FL, r * 1.2732395f};
    if (r <= 1.5707964f) return {right ? JOCKEY_FR : JOCKEY_FL, right ? JOCKEY_R : JOCKEY_L, (r - 0.7853982f) * 1.2732395f};
    if (r <= 2.3561945f) return {right ? JOCKEY_R : JOCKEY_L, right ? JOCKEY_BR : JOCKEY_BL, (r - 1.5707964f) * 1.2732395f};
    return {right ? JOCKEY_BR : JOCKEY_BL, JOCKEY_B, (r - 2.3561945f) * 1.2732395f};
  }
  if (r <= 1.5707964f) return {JOCKEY_F, right ? JOCKEY_R : JOCKEY_L, r * 0.63661975f};
  return {right ? JOCKEY_R : JOCKEY_L, JOCKEY_B, (r - 1.5707964f) * 0.63661975f};
}

void locomotion::jockey_step(const vector3d& direction, float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  if (kind == WINGED) {
    // A winged body hovers through its sidesteps, its idle picked up where channel 6 stood.
    if (jockey_anim_a != FLY_IDLE || body->get_anim(6) == nullptr || body->anim_finished(6)) {
      jockey_anim_a = FLY_IDLE;
      // Read before stop_on ends the animation, so the new one can go on from the same time.
      const float start = body->get_anim(6) != nullptr ? body->get_anim(6)->time : 0.0f;
      stop_on(6);
      if (play_on(6, anim_names[FLY_IDLE], speed_modifier)) {
        if (entity_anim* a = body->get_anim(6)) a->set_time(start);
        // The driver gets the same time, which keeps the two in step.
        if (ai_component* driver = driver_ai()) {
          if (entity_anim* a = driver->owner->get_anim(6)) a->set_time(start);
        }
      }
    }
  } else if (kind != DIRECT && kind != HELICOPTER) {
    const jockey_choice c = choose_jockey_anims(yaw_to_direction(direction), use_45_jockey_anims);
    entity_anim* playing = body->get_anim(6);
    // A new pair forces a restart only when blending; a single animation plays to its end even if
    // the direction changes.
    const bool restart = (blended_jockey && (c.a != jockey_anim_a || c.b != jockey_anim_b)) || playing == nullptr ||
                         body->anim_finished(6);
    if (restart) {
      jockey_anim_a = c.a;
      jockey_anim_b = c.b;
      if (blended_jockey) {
        const float start = playing != nullptr ? playing->time : 0.0f;
        stop_on(6);
        play_blend_on(6, anim_names[c.a], anim_names[c.b], 1.0f - c.t, c.t, start, speed_modifier);
      } else {
        // Without a blend, the set with the larger weight plays.
        const int32_t chosen = (1.0f - c.t > c.t) ? c.a : c.b;
        play_on(6, anim_names[chosen], speed_modifier);
      }
    } else if (blended_jockey && owner != nullptr) {
      // The pair is unchanged, so shifting the weights is enough and the animations run on without
      // a jump.
      owner->set_anim_blend(6, 1.0f - c.t, c.t);
      if (ai_component* driver = driver_ai()) driver->set_anim_blend(6, 1.0f - c.t, c.t);
    }
  }
  if ((kind == WALK || kind == CRAWL || kind == HERO) && anim_owns_motion()) return;
  vector3d d = direction * (jockey_speed * dt * speed_modifier);
  if (xz_movement || kind == WALK) d.y = 0.0f;
  // The call from begin_jockey, with dt 0, ends here at the latest, after its animation was
  // chosen.
  if (d.length2() == 0.0f) return;
  const vector3d from = body_position();
  // These kinds move freely through space, so the step is cut against the world before it is made.
  if (kind == DIRECT || kind == WINGED || kind == HELICOPTER) d = clipped_by_world(from, d);
  body->set_abs_position(from + d);
  update_region(body->get_primary_region(), last_position, body_position());
}

vector3d locomotion::clipped_by_world(const vector3d& from, vector3d d) {
  entity* body = get_entity();
  entity* driver = owner != nullptr && owner->vehicle_link != nullptr && owner->vehicle_link->driver != nullptr
                       ? owner->vehicle_link->driver->owner
                       : nullptr;
  // The body's own geometry (and its driver's) must not stop its probe.
  const bool body_on = body->are_collisions_enabled();
  const bool driver_on = driver != nullptr && driver->are_collisions_enabled();
  if (body_on) body->enable_collisions(false, false);
  if (driver_on) driver->enable_collisions(false, false);
  vector3d hit, normal(0.0f, 0.0f, 0.0f);
  if (world_segment_query(from, from + d, body->get_primary_region(), 3, hit, normal, nullptr, nullptr)) {
    // Takes away only the part going into the surface, so the body slides along it: (1, 0, 1)
    // against a normal of (-1, 0, 0) leaves (0, 0, 1).
    d -= normal * vector3d_dot(d, normal);
  }
  // Only collisions that were on before the probe are turned on again.
  if (body_on) body->enable_collisions(true, false);
  if (driver_on) driver->enable_collisions(true, false);
  return d;
}

bool locomotion::anim_owns_motion() {
  if (kind != WALK && kind != CRAWL && kind != HERO) return false;
  entity* body = get_entity();
  if (body == nullptr) return false;
  // Sidesteps play on channel 6, moves on channel 2.
  const int channel = jockeying ? 6 : 2;
  return body->get_anim(channel) != nullptr && body->anim_finished(channel);
}

}  // namespace zv
