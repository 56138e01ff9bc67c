/*
 * Steers, moves and tilts a flying body. steer_toward_target chooses a route node or the move
 * target and bends it around walls; fly_move applies a displacement after speed limits and wall
 * probes; attitude_step eases pitch and bank and rewrites the body's rotation. In physics mode,
 * forces, impulses and a brake build up velocity through update_forces, and fly_move skips its own
 * acceleration limits. The avoidance state persists between calls, so a detour around one wall
 * continues from step to step.
 */
#include "ai/locomotion/flying_locomotion.h"

#include <cmath>
#include <cstring>

#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/base/ftol.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/colgeom.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

using loco_math::clamp_abs;
using loco_math::flat_unit;
using loco_math::unit;
using loco_math::wrap;

constexpr float degrees_to_radians = 0.017453292f;
const vector3d up(0.0f, 1.0f, 0.0f);


}  // namespace

uint32_t flying_locomotion::force_id_counter = 0;

// Skips 0 when the counter wraps, since add_force and add_force_at return 0 to say that no force
// was added. The counter is static, so ids are shared by all flying bodies.
uint32_t flying_locomotion::next_force_id() {
  if (++force_id_counter == 0) force_id_counter = 1;
  return force_id_counter;
}

// Takes the starting run_speed as the limit; a later change to run_speed does not carry over by
// itself.
flying_locomotion::flying_locomotion(ai_component* owning_ai) : locomotion(owning_ai) { max_speed = run_speed; }

void flying_locomotion::copy_flying_settings(const flying_locomotion& from) {
  pitch_speed = from.pitch_speed;
  bank_speed = from.bank_speed;
  max_pitch = from.max_pitch;
  max_bank = from.max_bank;
  max_speed = from.max_speed;
  avoid_entities = from.avoid_entities;
  avoidance_radius = from.avoidance_radius;
  code_banking = from.code_banking;
  animation_banking = from.animation_banking;
  code_pitching = from.code_pitching;
  animation_pitching = from.animation_pitching;
  pitch_base_forward = from.pitch_base_forward;
  accel = from.accel;
  decel = from.decel;
  force_col_checks = from.force_col_checks;
  flying_avoid_rad = from.flying_avoid_rad;
  copy_settings(from);
}

locomotion* flying_locomotion::clone(ai_component* new_owner) const {
  auto* copy = new flying_locomotion(new_owner);
  copy->copy_flying_settings(*this);
  return copy;
}

// Looks the key up in two tables of member pointers and hands an unmatched key to the base class.
// Matching is exact and case-sensitive. A number key reads one float from the file, while a flag
// key reads nothing, its name alone giving the value.
void flying_locomotion::handle_chunk(chunk_file& file, const pooled_string& key) {
  struct number_key {
    const char* name;
    float flying_locomotion::*field;
    bool degrees;
  };
  static const number_key numbers[] = {
      {"accel", &flying_locomotion::accel, false},
      {"decel", &flying_locomotion::decel, false},
      {"pitch_speed", &flying_locomotion::pitch_speed, false},
      {"pitch_speed_deg", &flying_locomotion::pitch_speed, true},
      {"bank_speed", &flying_locomotion::bank_speed, false},
      {"bank_speed_deg", &flying_locomotion::bank_speed, true},
      {"avoidance_radius", &flying_locomotion::avoidance_radius, false},
      {"max_pitch", &flying_locomotion::max_pitch, false},
      {"max_pitch_deg", &flying_locomotion::max_pitch, true},
      {"max_bank", &flying_locomotion::max_bank, false},
      {"max_bank_deg", &flying_locomotion::max_bank, true},
      {"flying_avoid_rad", &flying_locomotion::flying_avoid_rad, false},
  };
  struct flag_key {
    const char* name;
    bool flying_locomotion::*field;
    bool value;
  };
  static const flag_key flags[] = {
      {"code_banking", &flying_locomotion::code_banking, true},
      {"no_code_banking", &flying_locomotion::code_banking, false},
      {"animation_banking", &flying_locomotion::animation_banking, true},
      {"no_animation_banking", &flying_locomotion::animation_banking, false},
      {"code_pitching", &flying_locomotion::code_pitching, true},
      {"no_code_pitching", &flying_locomotion::code_pitching, false},
      {"animation_pitching", &flying_locomotion::animation_pitching, true},
      {"no_animation_pitching", &flying_locomotion::animation_pitching, false},
      {"pitch_base_forward", &flying_locomotion::pitch_base_forward, true},
      {"pitch_base_up", &flying_locomotion::pitch_base_forward, false},
      {"avoid_entities", &flying_locomotion::avoid_entities, true},
      {"ignore_entities", &flying_locomotion::avoid_entities, false},
      {"force_col_checks", &flying_locomotion::force_col_checks, true},
      {"no_col_checks", &flying_locomotion::force_col_checks, false},
  };
  const char* k = key.c_str();
  for (const number_key& n : numbers) {
    if (std::strcmp(k, n.name) != 0) continue;
    float v = 0.0f;
    file.read_float(v);
    // Angles are kept in radians: max_bank_deg with 45 stores about 0.785. The plain and _deg keys
    // write the same field, so the later one in the file wins.
    this->*n.field = n.degrees ? v * degrees_to_radians : v;
    return;
  }
  for (const flag_key& f : flags) {
    if (std::strcmp(k, f.name) == 0) {
      this->*f.field = f.value;
      return;
    }
  }
  locomotion::handle_chunk(file, key);
}

namespace {

struct named_float {
  const char* name;
  float flying_locomotion::*field;
};

// Shared by set_num and get_num, so a name added here can be both written and read.
const named_float flying_numbers[] = {
    {"ACCEL", &flying_locomotion::accel},
    {"DECEL", &flying_locomotion::decel},
    {"PITCH_SPEED", &flying_locomotion::pitch_speed},
    {"BANK_SPEED", &flying_locomotion::bank_speed},
    {"MAX_PITCH", &flying_locomotion::max_pitch},
    {"MAX_BANK", &flying_locomotion::max_bank},
    {"AVOIDANCE_RADIUS", &flying_locomotion::avoidance_radius},
    {"BANK_MOD", &flying_locomotion::bank_mod},
    {"FLYING_AVOID_RAD", &flying_locomotion::flying_avoid_rad},
};

}  // namespace

// Numbers are stored as given, with no degree conversion or range check, so MAX_PITCH and MAX_BANK
// are in radians here.
bool flying_locomotion::set_num(const packed_name& name, float value) {
  static const packed_name pitch_base("PITCH_BASE_FORWARD");
  for (const named_float& n : flying_numbers) {
    if (name == packed_name(n.name)) {
      this->*n.field = value;
      return true;
    }
  }
  if (name == pitch_base) {
    // The fraction is dropped first, so 0.5 reads as false and 1 as true.
    pitch_base_forward = ftol_truncate(value) != 0;
    return true;
  }
  return locomotion::set_num(name, value);
}

bool flying_locomotion::get_num(const packed_name& name, float& out) {
  static const packed_name pitch_base("PITCH_BASE_FORWARD");
  for (const named_float& n : flying_numbers) {
    if (name == packed_name(n.name)) {
      out = this->*n.field;
      return true;
    }
  }
  if (name == pitch_base) {
    out = pitch_base_forward ? 1.0f : 0.0f;
    return true;
  }
  return locomotion::get_num(name, out);
}

// ---- Physics mode ----

void flying_locomotion::set_physics_mode(bool on) {
  // Setting the current mode again must do nothing, or it would wipe the active forces and brake.
  if (on == physics_mode) return;
  physics_mode = on;
  // Physics mode needs a cruise to be running; switching the mode off does not end that cruise
  // here.
  if (on && !cruising) start_cruise(true);
  cancel_brake();
  clear_forces();
}

// Leaves the id alone, so each caller decides whether the record keeps its id or gets a new one.
void flying_locomotion::set_force(force_record& r, const vector3d& direction, float acceleration, float duration) {
  r.direction = direction;
  r.acceleration = acceleration;
  r.time_left = duration;
}

// Adds a timed push and returns its id, or 0 outside physics mode. A new push cancels any brake,
// which would otherwise eat the speed it adds.
uint32_t flying_locomotion::add_force(vector3d direction, float acceleration, float duration) {
  if (!physics_mode) return 0;
  direction = unit(direction);
  cancel_brake();
  for (force_record& r : forces) {
    // A dot product of 0.999 is about 2.6 degrees, so pushes closer than that count as the same
    // one and do not stack.
    if (vector3d_dot(r.direction, direction) < 0.999f) continue;
    // The same push again replaces the old one under a new id.
    set_force(r, direction, acceleration, duration);
    r.id = next_force_id();
    return r.id;
  }
  force_record r;
  set_force(r, direction, acceleration, duration);
  r.id = next_force_id();
  forces.push_back(r);
  return r.id;
}

// Refreshes the force with this id, even in a new direction. If that force has run out or was
// never added, a new one is made under a fresh id, so the caller must keep the returned id.
uint32_t flying_locomotion::add_force_at(uint32_t id, vector3d direction, float acceleration, float duration) {
  if (!physics_mode) return 0;
  direction = unit(direction);
  cancel_brake();
  for (force_record& r : forces) {
    if (r.id != id) continue;
    set_force(r, direction, acceleration, duration);
    return id;
  }
  force_record r;
  set_force(r, direction, acceleration, duration);
  r.id = next_force_id();
  forces.push_back(r);
  return r.id;
}

bool flying_locomotion::has_force(uint32_t id) const {
  for (const force_record& r : forces)
    if (r.id == id) return true;
  return false;
}

// v is not normalised, so its length scales the kick. speed is recomputed because clamp_speed
// relies on it matching the length of velocity.
void flying_locomotion::add_impulse(const vector3d& v, float amount) {
  if (!physics_mode) return;
  cancel_brake();
  velocity += v * amount;
  speed = velocity.length();
  clamp_speed();
}

// Swapping with an empty temporary gives the old storage to the temporary, which releases it at
// the end of the statement.
void flying_locomotion::clear_forces() { node_vector<force_record>().swap(forces); }

void flying_locomotion::remove_force(uint32_t id) {
  for (auto it = forces.begin(); it != forces.end(); ++it) {
    if (it->id == id) {
      forces.erase(it);
      return;
    }
  }
}

void flying_locomotion::brake_over(float time) {
  if (!physics_mode) return;
  clear_forces();
  if (time > 0.0f) {
    // Speed 10 over 2 seconds gives a rate of 5 per second. A body already at rest gets rate 0,
    // which update_forces treats as no brake.
    brake_rate = speed / time;
  } else {
    // A time of zero or less stops the body at once, and -1 marks the brake as off.
    brake_rate = -1.0f;
    speed = 0.0f;
    velocity = vector3d(0.0f, 0.0f, 0.0f);
  }
}

// Advances velocity by one step: forces first, then the brake, then the speed limit, so the limit
// holds whatever the forces added.
void flying_locomotion::update_forces(float dt) {
  if (!physics_mode) return;
  for (size_t i = 0; i < forces.size();) {
    force_record& r = forces[i];
    // A force pushes only for the time it has left: with 0.05 seconds left in a step of 0.1, an
    // acceleration of 20 adds 1, not 2. The total push therefore does not depend on the step
    // length.
    const float applied = std::fmin(dt, r.time_left);
    velocity += r.direction * (applied * r.acceleration);
    r.time_left = std::fmax(0.0f, r.time_left - dt);
    if (r.time_left <= 0.0f) {
      // The next record slides into slot i, so i must not advance, and r must not be used after
      // the erase.
      forces.erase(forces.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  speed = velocity.length();
  if (brake_rate > 0.0f) {
    if (speed > 0.0f) {
      const float slower = std::fmax(0.0f, speed - dt * brake_rate);
      // Scales by new over old speed, so it must run before speed is overwritten. At speed 10,
      // rate 5 and dt 0.1, the new speed is 9.5 and the factor 0.95.
      velocity = velocity * (slower / speed);
      speed = slower;
    }
    if (speed <= 0.0f) brake_rate = -1.0f;
  }
  clamp_speed();
}

// Brings the body to rest in both places that hold motion, here and in its physical interface.
// physics_mode is left as it was.
void flying_locomotion::reset_physics() {
  clear_forces();
  move_velocity = velocity = vector3d(0.0f, 0.0f, 0.0f);
  speed = 0.0f;
  entity* body = get_entity();
  physical_interface* phys = body != nullptr ? body->physical.get() : nullptr;
  if (phys == nullptr) return;
  phys->velocity = phys->pending_change = phys->pending_half = phys->previous_half = vector3d(0.0f, 0.0f, 0.0f);
}

void flying_locomotion::set_max_speed(float v) {
  max_speed = std::fabs(v);
  clamp_speed();
}

// Needs speed to equal the length of velocity. Past the early return speed is above the limit, so
// with a limit of zero or more the division never meets zero.
void flying_locomotion::clamp_speed() {
  if (speed <= max_speed) return;
  velocity = velocity * (max_speed / speed);
  speed = max_speed;
}

// ---- Orders ----

void flying_locomotion::end_move() {
  // Only the targets are zeroed, so attitude_step eases the body back to level instead of snapping
  // it.
  target_bank = target_pitch = 0.0f;
  locomotion::end_move();
}

bool flying_locomotion::goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) {
  if (!locomotion::goto_point(point, radius, run_to, use_path, force)) return false;
  steer_point = move_target;
  avoiding = false;
  world_dynamics_system* w = world_dynamics_system::instance;
  vector3d hit, normal;
  // A route is planned only when there is a flight graph and something blocks the straight line to
  // the target. use_path plays no part in this choice beyond being passed to the base class.
  if (w != nullptr && w->aux_fly_path != nullptr && probe(body_position(), move_target, probe_flags(), hit, normal)) {
    on_planned_path = plan_graph_route(move_target);
  } else {
    on_planned_path = false;
  }
  return true;
}

bool flying_locomotion::plan_graph_route(const vector3d& point) {
  world_dynamics_system* w = world_dynamics_system::instance;
  entity* body = get_entity();
  if (w == nullptr || w->aux_fly_path == nullptr || body == nullptr) return false;
  // The guard has to live until the return, because the route query runs while it is in force.
  const collisions_off off(body);
  return w->aux_fly_path->route_between_points(body->get_abs_position(), point, route);
}

// ---- Probes ----

bool flying_locomotion::probe(const vector3d& a, const vector3d& b, uint32_t flags, vector3d& hit, vector3d& normal) {
  entity* body = get_entity();
  return world_segment_query(a, b, body != nullptr ? body->get_primary_region() : nullptr, flags, hit, normal, nullptr,
                             nullptr);
}

// Fliers with a capsule shape do without the side probes and the slide, unless force_col_checks
// demands them.
bool flying_locomotion::skips_own_probes() {
  if (force_col_checks) return false;
  entity* body = get_entity();
  colgeom* g = body != nullptr ? body->get_colgeom() : nullptr;
  return g != nullptr && g->get_type() == colgeom::CAPSULE;
}

// More than a query: when the body has a physical interface without gravity, this also zeroes that
// interface's velocity.
bool flying_locomotion::physics_holds_body() {
  entity* body = get_entity();
  physical_interface* phys = body != nullptr ? body->physical.get() : nullptr;
  if (phys == nullptr) return false;
  if ((phys->flags & physical_interface::GRAVITY) != 0) return true;
  phys->velocity = vector3d(0.0f, 0.0f, 0.0f);
  return false;
}

// ---- Moves ----

void flying_locomotion::fly_move(vector3d displacement, float dt) {
  entity* body = get_entity();
  // A frame of no time (a time factor of 0) moves nothing and keeps the last velocity.
  if (body == nullptr || !(dt > 0.0f)) return;
  if (!physics_mode) {
    const float length = displacement.length();
    const float wanted = length / dt;
    const float previous = move_velocity.length();
    if (wanted > previous && accel > 0.0f) {
      // Going from speed 5 with accel 10 and dt 0.1, at most 6 is allowed; a request for 8 is a
      // displacement of 0.8, scaled down to 0.6. An accel or decel of zero or less turns its limit
      // off.
      const float allowed = previous + dt * accel;
      if (allowed < wanted) displacement = displacement * (allowed * dt / length);
    } else if (wanted < previous && decel > 0.0f) {
      const float allowed = previous - dt * decel;
      if (allowed > wanted) {
        // Asked to slow faster than it may, the body keeps coasting.
        displacement = length > 0.0001f ? displacement * (allowed * dt / length)
                                        : move_velocity * (allowed * dt / previous);
      }
    }
  }
  // Coming to rest clears move_velocity, so the next move accelerates from zero.
  if (displacement.length2() == 0.0f) {
    move_velocity = vector3d(0.0f, 0.0f, 0.0f);
    return;
  }
  if (!skips_own_probes()) {
    // Zero or more is used as given, and exactly 0 switches the side probes off. A negative value
    // means three quarters of the body's radius, so radius 4 gives 3, or 1 when the body has no
    // radius.
    float r = flying_avoid_rad >= 0.0f ? flying_avoid_rad : 0.75f * body->get_radius();
    if (r <= 0.0f && flying_avoid_rad < 0.0f) r = 1.0f;
    const collisions_off off(body);
    if (r > 0.0f) {
      const vector3d p = body->get_abs_position();
      const po* m = body->get_abs_po();
      const vector3d x(m->m[0], m->m[1], m->m[2]);
      vector3d hit, normal;
      // A wall within r on one side pushes the body away at 2 units per second. With walls on both
      // sides the two pushes cancel.
      if (probe(p, p + x * r, probe_flags(), hit, normal)) displacement -= x * (2.0f * dt);
      if (probe(p, p - x * r, probe_flags(), hit, normal)) displacement += x * (2.0f * dt);
    }
    slide_move(displacement, r);
  }
  body->set_abs_position(body->get_abs_position() + displacement);
  body->record_frame_motion(displacement, dt);
  // Records the move after the pushes and the slide, so a body slowed by a wall accelerates from
  // its real speed in the next step.
  move_velocity = displacement * (1.0f / dt);
}

// Bends the displacement in place until the path, extended by radius, is clear. If five probes in
// a row hit something, as can happen in a tight corner, the body does not move at all.
void flying_locomotion::slide_move(vector3d& displacement, float radius) {
  if (skips_own_probes()) return;
  entity* body = get_entity();
  if (body == nullptr) return;
  const collisions_off off(body);
  const uint32_t flags = owner != nullptr && owner->holds_turn_token() ? 0x2003u : probe_flags();
  const vector3d p = body->get_abs_position();
  vector3d u = unit(displacement);
  for (int tries = 0; tries < 5; ++tries) {
    vector3d hit, n;
    if (!probe(p, p + displacement + u * radius, flags, hit, n)) return;
    // Removes the part that runs into the wall and adds 0.1 away from it: (0.5, 0, 0.5) against
    // normal (-1, 0, 0) becomes (-0.1, 0, 0.5).
    displacement -= n * (vector3d_dot(n, displacement) - 0.1f);
    u = unit(displacement);
  }
  displacement = vector3d(0.0f, 0.0f, 0.0f);
}

// ---- Attitude ----

bool flying_locomotion::kind_step(float dt) {
  // Only the attitude changes here: the position is written back unmoved, and the result is true
  // in every case.
  attitude_step(dt);
  return true;
}

void flying_locomotion::attitude_step(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  const vector3d p = body->get_abs_position();
  const vector3d d = unit(p - last_position);
  // The horizontal share of the travel since last_position: a move along (3, 4, 0) gives 0.6,
  // while a vertical climb or a hover gives 0 and lets the bank fade out. Jockeying keeps the full
  // tilt.
  const float h = jockeying ? 1.0f : std::sqrt(d.x * d.x + d.z * d.z);

  const vector3d f = body->get_abs_po()->get_z_facing();
  // Only the yaw is taken from the old rotation, so last step's pitch and bank do not pile up. A
  // forward axis pointing straight up or down has no yaw and counts as 0.
  const float yaw = (f.x == 0.0f && f.z == 0.0f) ? 0.0f : wrap(std::atan2(-f.x, f.z));
  po r;
  r.make_rotate_y(yaw);
  bool tilted = false;

  const float wanted_pitch = pitch_base_forward ? target_pitch * h : target_pitch;
  // Moves toward the target by at most pitch_speed x dt, so speed 1 and dt 0.1 allow 0.1 radians.
  // This runs even with code_pitching off, which keeps current_pitch up to date.
  current_pitch += clamp_abs(wanted_pitch - current_pitch, dt * pitch_speed);
  if (code_pitching && current_pitch != 0.0f) {
    po x;
    x.make_rotate_x(current_pitch);
    x.multiply(r, r);
    tilted = true;
  }
  // Bank is applied after pitch; rotations do not commute, so swapping the two blocks would change
  // the attitude.
  current_bank += clamp_abs(target_bank * h - current_bank, dt * bank_speed);
  if (code_banking && current_bank != 0.0f) {
    po z;
    z.make_rotate_z(current_bank);
    z.multiply(r, r);
    tilted = true;
  }
  if (tilted) r.orthonormalize();
  // r was built from scratch as a pure rotation, so the position has to be put back before the
  // matrix is set.
  r.m[12] = p.x;
  r.m[13] = p.y;
  r.m[14] = p.z;
  body->set_abs_po(r);
}

// ---- Avoidance ----

void flying_locomotion::steer_toward_target(const vector3d& position) {
  steer_point = move_target;
  if (on_planned_path) {
    vector3d next;
    level_region_entry* entry = nullptr;
    if (route.next_waypoint(position, last_position, 3.0f, next, &entry, xz_movement)) {
      steer_point = next;
    } else {
      clear_route();
      on_planned_path = false;
    }
  }
  // Avoidance works on the point chosen above, so a route node gets the same detours as the final
  // target.
  steer_point = avoid_obstacles(steer_point);
  // While the body steers at anything but the target itself, move_start follows it, and so ends up
  // where the final straight run begins.
  if (steer_point.x != move_target.x || steer_point.y != move_target.y || steer_point.z != move_target.z) {
    move_start = position;
  }
}

// Returns the point to steer at. A detour already under way is checked first and continued,
// switched or dropped; with none left, a new one may start in the same call. Clearance from nearby
// surfaces is applied last, to whichever point came out.
vector3d flying_locomotion::avoid_obstacles(const vector3d& goal) {
  entity* body = get_entity();
  if (body == nullptr) return goal;
  const vector3d p = body->get_abs_position();
  const po* m = body->get_abs_po();
  const vector3d gf = flat_unit(goal - p);
  const vector3d x_flat = flat_unit(vector3d(m->m[0], m->m[1], m->m[2]));
  const vector3d z_flat = flat_unit(vector3d(m->m[8], m->m[9], m->m[10]));
  const uint32_t flags = probe_flags();
  vector3d hit, n;
  // Flat normals within about 26 degrees of the remembered one count as the same wall, so a gently
  // curving wall does not restart the detour.
  auto same_wall = [&](const vector3d& normal) { return vector3d_dot(flat_unit(normal), avoid_wall_normal) >= 0.9f; };
  auto circling_point = [&] { return p + avoid_wall_normal * 3.0f + avoid_side * 20.0f; };
  auto climbing_point = [&] { return p + gf * 5.0f + up * 20.0f; };

  if (avoiding && avoid_circling) {
    // Looks for the wall on the side the body is passing it, then ahead. Losing it, or meeting a
    // different one, ends the circling.
    const vector3d s = avoid_turn_reversed ? -x_flat : x_flat;
    bool hit_one = probe(p, p + s * 15.0f, flags, hit, n);
    if (!hit_one) hit_one = probe(p, p + z_flat * 15.0f, flags, hit, n);
    if (!hit_one || !same_wall(n)) {
      avoiding = false;
    } else {
      vector3d ahead_hit, ahead_n;
      // Circling turns into a climb when the wall within 4 units ahead has a top that a short
      // search, limited to 8, can find.
      if (probe(p, p + z_flat * 4.0f, flags, ahead_hit, ahead_n) &&
          can_climb_over(goal, ahead_hit - ahead_n * 0.1f, 2.0f, 8.0f)) {
        avoidance_point = climbing_point();
        avoid_climbing = true;
        avoid_circling = false;
      } else {
        avoidance_point = circling_point();
        avoidance_point.y = goal.y;
      }
    }
  } else if (avoiding && avoid_climbing) {
    // The probe starts 1.5 below the body, so the climb goes on until the underside has room too.
    const bool hit_one = probe(p - up * 1.5f, p + gf * 15.0f, flags, hit, n);
    // With nothing ahead, the climb still continues until the body is 2 above the goal: for a goal
    // at height 10 it keeps climbing at 11 and stops at 12.
    if (hit_one || goal.y + 2.0f > p.y) {
      if (hit_one && !same_wall(n)) {
        avoiding = false;
      } else {
        avoidance_point = climbing_point();
      }
    } else {
      avoiding = false;
    }
  } else {
    avoiding = false;
  }

  if (!avoiding) {
    vector3d ahead_hit, ahead_n;
    // Both probes must hit: a wall ahead is no obstacle if the line to the goal is clear, and a
    // blocked line can wait until a wall is within 10 units of the nose.
    if (probe(p, p + z_flat * 10.0f, flags, ahead_hit, ahead_n) && probe(p, goal, flags, hit, n)) {
      avoid_wall_normal = flat_unit(ahead_n);
      avoiding = true;
      const float heading = wrap(yaw_of(gf) - yaw_of(avoid_wall_normal));
      // The start is nudged 0.1 into the wall, so that the downward probes can meet its top.
      if (can_climb_over(goal, hit - n * 0.1f, 4.0f, 100.0f)) {
        avoid_climbing = true;
        avoid_circling = false;
      } else {
        avoid_circling = true;
        avoid_climbing = false;
        // The side of the wall normal on which the goal lies decides which way round to go.
        avoid_turn_reversed = heading >= 0.0f;
      }
      // up crossed with the flat wall normal runs level along the wall.
      avoid_side = vector3d_cross(up, avoid_wall_normal);
      if (avoid_turn_reversed) avoid_side = -avoid_side;
      avoidance_point = circling_point();
    } else {
      avoiding = false;
      avoidance_point = goal;
    }
  }

  // Clearance from floor and ceiling, side walls and slopes ahead.
  const float r = avoidance_radius;
  // Only the direction of travel is checked. With the body at 10, r 5 and a floor at 7, a lower
  // point is raised to 12, which lifts the body back to its clearance.
  if (avoidance_point.y < p.y) {
    if (probe(p, p - up * r, flags, hit, n)) avoidance_point.y = hit.y + r;
  } else if (avoidance_point.y > p.y) {
    if (probe(p, p + up * r, flags, hit, n)) avoidance_point.y = hit.y - r;
  }
  if (probe(p, p + x_flat * r, flags, hit, n)) avoidance_point += n * r;
  if (probe(p, p - x_flat * r, flags, hit, n)) avoidance_point += n * r;
  // Slopes are probed diagonally ahead, below and then above, and each hit shifts the point by r
  // the other way.
  if (probe(p, p - up * r + z_flat * r, flags, hit, n)) avoidance_point += up * r;
  if (probe(p, p + up * r + z_flat * r, flags, hit, n)) avoidance_point -= up * r;
  return avoidance_point;
}

// Searches upward from start in steps, probing down through each one for the top of the obstacle,
// and fails if limit is reached first. Without terrain, or when start lies in a region entry, it
// answers no.
bool flying_locomotion::can_climb_over(const vector3d& goal, const vector3d& start, float step, float limit) {
  level_terrain* terrain = level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr;
  if (terrain == nullptr || terrain->find_region_entry(start) != nullptr) return false;
  vector3d lower = start, upper = start + up * step;
  float climbed = 0.0f;
  vector3d hit, n;
  bool found = probe(upper, lower, 1, hit, n);
  while (!found && climbed < limit) {
    // Each span overlaps the last by 0.1, so a surface right on the seam is not missed.
    lower = upper - up * 0.1f;
    upper = lower + up * step;
    climbed += step;
    found = probe(upper, lower, 1, hit, n);
  }
  if (!found) return false;
  // A low top is accepted outright. With step 4, a climb of 12 passes here, while 16 also needs a
  // clear line to the goal from a point 2 units off the top. The search limited to 8 always ends
  // here once it finds a top.
  if (climbed < 15.0f) return true;
  const vector3d above = hit + n * 2.0f;
  vector3d h2, n2;
  return !probe(above, goal, 1, h2, n2);
}

}  // namespace zv
