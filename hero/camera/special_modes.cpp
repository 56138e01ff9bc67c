// The chase camera's special modes: a fixed point looking at the hero, a fixed point and
// orientation, a turn toward a fixed point, another entity kept in view behind the hero (or a
// locked-on enemy), the hero seen from behind another entity, the orbit round an axis line, and
// the player's free look from the hero's head.

#include <cmath>
#include <numbers>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/camera_boxes.h"
#include "hero/camera/chase_camera.h"
#include "hero/camera/hero_points.h"
#include "hero/controls/game_controls.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "world/level_world.h"

namespace zv {

namespace {

using M = chase_camera_mode;

constexpr float pi = std::numbers::pi_v<float>;
constexpr uint32_t camera_query_flags = 17;
// Distance units per second; a frame of 0.1 s moves the distance by at most 1.
constexpr float focus_approach_speed = 10.0f;
// Compared with a squared horizontal length, so the radius itself is about 2.45.
constexpr float hold_radius2 = 6.0f;
constexpr float hold_time = 1.5f;
constexpr float elevation_limit = 0.7853982f;  // 45 degrees
constexpr float lockon_heading_time = 0.75f;
constexpr float lockon_distance_time = 0.25f;
// Squared horizontal part of a unit vector: below it the direction lies within about 1.8 degrees
// of the vertical.
constexpr float min_horizontal2 = 0.001f;
constexpr float back_off = 0.1f;
constexpr uint32_t engaged_bit = 0x400000;
// The free look.
constexpr float look_start_ahead = 0.75f;
constexpr float look_pitch_min = -1.2f, look_pitch_max = 1.4f;
constexpr float look_max_lag = 0.5f;
constexpr float look_stick_rate = 3.1f;
constexpr float look_mouse_step = 0.15707964f;  // pi / 20 per count
constexpr float look_dead_zone = 0.1f, look_response = 0.25f;
constexpr float look_distance = 2.0f;

float control_state(int32_t id) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_state(id) : 0.0f;
}
float control_delta(int32_t id) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_delta(id) : 0.0f;
}

// Vectors too short to give a direction yield the fallback, which keeps the division away from
// zero. The fallback is returned as it is, not normalised.
vector3d unit_or(const vector3d& v, const vector3d& otherwise) {
  const float l2 = v.length2();
  return l2 > 1e-20f ? v * (1.0f / std::sqrt(l2)) : otherwise;
}

// Zero along +z and pi/2 along +x, in the range of atan2, so negative toward -x.
float yaw_of(const vector3d& d) { return d.x == 0.0f && d.z == 0.0f ? 0.0f : std::atan2(d.x, d.z); }

// The heading a later NORMAL starts with to look along d.
float normal_heading_of(const vector3d& d) {
  // The same angle as yaw_of but wrapped into 0..2pi: for d along -x, pi/2 - pi gives -pi/2, which
  // wraps to 3pi/2.
  return d.x == 0.0f && d.z == 0.0f ? 0.0f : wrap_angle_2pi(pi / 2.0f - std::atan2(d.z, d.x));
}

// d (unit) turned toward the horizontal so that it climbs or dips at most 45 degrees.
vector3d clamp_elevation(const vector3d& d) {
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // A vertical d has no horizontal part to keep, so it is returned unclamped. For (0, 0.8, 0.6)
  // the climb is about 53 degrees and the result is (0, 0.707, 0.707).
  if (h <= 0.0f || std::fabs(std::atan2(d.y, h)) < elevation_limit) return d;
  const float c = std::cos(elevation_limit), s = std::sin(elevation_limit);
  return vector3d(d.x / h * c, d.y > 0.0f ? s : -s, d.z / h * c);
}

ai_component* ai_of(entity* e) { return e != nullptr && e->ai != nullptr ? dynamic_cast<ai_component*>(e->ai.base()) : nullptr; }

// The target is engaged in a fight with someone: the camera then frames the other's aim point.
bool engaged(entity* target) {
  ai_component* ai = ai_of(target);
  return ai != nullptr && (ai->get_flags() & engaged_bit) != 0 && ai->get_target() != nullptr;
}

// The BE_SEEN entity stands on the ground (or cannot leave it).
bool grounded(entity* e) {
  ai_component* ai = ai_of(e);
  // An entity without an AI or locomotion counts as grounded, as does one whose locomotion is
  // WALK.
  if (ai == nullptr || ai->loco == nullptr || ai->loco->kind == locomotion::WALK) return true;
  const physical_interface* p = e->physical.get();
  // Of the masked bits, 0x1 and 0x4 must be set and 0x2 and 0x200 clear before the floor height is
  // consulted.
  if (p == nullptr || (p->flags & 0x207u) != 0x5u) return false;
  const float below = std::fabs(e->get_abs_position().y - p->floor_height);
  // Within 3 units of the floor is enough by itself; between 3 and 4 on_floor must be set as well,
  // and beyond 4 even on_floor does not count.
  return (p->on_floor || below <= 3.0f) && below <= 4.0f;
}

// One axis of the free look: the mouse counts, else the stick (or the keys) past its response.
float look_change(int32_t mouse, int32_t stick, int32_t key_plus, int32_t key_minus, float k, bool inverted) {
  const float m = control_delta(mouse) * gfxGetMouseSensitivity();
  // Mouse counts already measure movement, so they are not scaled by k, which carries the frame
  // time.
  if (m != 0.0f) return (inverted ? -m : m) * look_mouse_step;
  float v = control_state(stick);
  // The keys are read only while the stick rests inside the dead zone, and then pass through the
  // same response curve.
  if (std::fabs(v) < look_dead_zone) v = control_state(key_plus) - control_state(key_minus);
  float change = 0.0f;
  if (v >= look_response) {
    // Squaring what exceeds the threshold gives fine control near the centre: 0.75 gives 0.25, and
    // 1 gives 0.5625. The other branch mirrors this with a minus sign.
    change = (v - look_response) * (v - look_response);
  } else if (v <= -look_response) {
    change = -(v + look_response) * (v + look_response);
  }
  return (inverted ? -change : change) * k;
}

vector3d turned(const vector3d& v, const vector3d& axis, float angle) { return po().make_rotate_axis(axis, angle).xform_vector(v); }

}  // namespace

void chase_camera::place_at(const vector3d& position) { set_rel_position(relative_position_of(position)); }

// --- Placements ------------------------------------------------------------------------------------

void chase_camera::update_fixed_pos(float dt) {
  vector3d p = get_abs_position();
  // Zero time left means the camera has arrived. Otherwise it moves at fixed_velocity, and the
  // frame that uses up the time lands exactly on desired_position: 0.1 s left with a 0.25 s frame
  // snaps there.
  if (fixed_time_left == 0.0f) {
    p = desired_position;
  } else {
    fixed_time_left -= dt;
    if (fixed_time_left > 0.0f) {
      p = p + fixed_velocity * dt;
    } else {
      fixed_time_left = 0.0f;
      p = desired_position;
    }
  }
  apply_shake_and_jolt(dt, p);
  place_at(p);
  // Aimed from the shaken position, so the hero stays centred during a shake. Without a target the
  // difference is zero and the camera keeps its present facing.
  const vector3d dir = unit_or((target != nullptr ? target->get_abs_position() : p) - p, get_abs_po()->get_z_facing());
  aim_along(dir);
  if (fixed_first_frame) {
    fixed_first_frame = false;
    // A move without time is a cut, so the smoothed orientation must jump too, or the view would
    // swing round from the old one.
    if (fixed_time_left == 0.0f) orientation = previous_orientation = target_orientation;
  }
  record(M::NORMAL).heading.set_at_rest(normal_heading_of(dir));
}

void chase_camera::update_fixed_dir(float dt) {
  vector3d p = get_abs_position();
  // Only looks ahead at the remaining time; the orientation step below does the subtraction.
  // Subtracting here as well would run the move at double speed.
  if (fixed_time_left != 0.0f && fixed_time_left - dt > 0.0f) {
    p = p + fixed_velocity * dt;
  } else {
    p = desired_position;
  }
  place_at(p);
  if (fixed_time_left == 0.0f) {
    target_orientation = fixed_orientation;
  } else {
    fixed_time_left -= dt;
    if (fixed_time_left > 0.0f) {
      // The fraction is the share of time already spent: with 2 s in total and 0.25 s left after
      // this frame it is 0.875.
      quaternion_slerp(target_orientation, fixed_start_orientation, fixed_orientation,
                       (fixed_time_total - fixed_time_left) / fixed_time_total);
    } else {
      target_orientation = fixed_orientation;
      fixed_time_left = 0.0f;
    }
  }
  if (fixed_first_frame) {
    fixed_first_frame = false;
    if (fixed_time_left == 0.0f) orientation = previous_orientation = target_orientation;
  }
}

void chase_camera::update_fixed_focus(float dt) {
  const float step = dt * focus_approach_speed;
  if (distance < fixed_focus_distance) {
    // The min and max stop the step at the wanted distance, so the camera does not oscillate
    // around it: from 3 toward 3.5 with a step of 1 it lands on 3.5.
    distance = std::fmin(fixed_focus_distance, distance + step);
  } else if (distance > fixed_focus_distance) {
    distance = std::fmax(fixed_focus_distance, distance - step);
  }
  const vector3d a = angles_between_points(target_point, fixed_focus_point);
  const po r = euler_to_po(a.x, a.y, 0.0f);
  const vector3d up = r.xform_vector(vector3d(0.0f, 1.0f, 0.0f));
  const vector3d forward = r.xform_vector(vector3d(0.0f, 0.0f, 1.0f));
  po axes;
  // Up cross forward gives the x axis, in the same handedness as y cross z.
  axes.from_axes(vector3d_cross(up, forward), up, forward, vector3d(0.0f, 0.0f, 0.0f));
  target_orientation.from_matrix(axes);
  // Keeps NORMAL's heading current, so that leaving this mode continues along the present view.
  record(M::NORMAL).heading.set_at_rest(normal_heading_of(forward));
}

void chase_camera::update_see_me(float dt) {
  entity* e = mode_entity.get();
  if (e == nullptr || target == nullptr) {
    set_mode_normal(mode_return_blend, false);  // nobody left to look past
    return;
  }
  const vector3d p = e->get_abs_position() + record(M::SEE_ME).focus_offset;
  const vector3d dir = unit_or(target->get_abs_position() - p, vector3d(0.0f, 0.0f, 1.0f));
  // Backs away from the entity on the side opposite the hero, so the entity lies between the
  // camera and the hero.
  vector3d c = p - dir * mode_distance;
  vector3d hit, normal;
  level_world* w = level_world::instance;
  if (w != nullptr &&
      w->world_segment_query(p, c, target->get_primary_region(), camera_query_flags, hit, normal, nullptr, nullptr)) {
    // Stands slightly off the surface that was hit, along its normal, rather than in it.
    c = hit + normal * back_off;
  }
  aim_along(dir);
  apply_shake_and_jolt(dt, c);
  place_at(c);
}

// The override is switched on even without a target; in that case the frame and angles keep their
// earlier values.
void chase_camera::start_free_look(float) {
  override_active = true;
  override_mode = M::FREE_LOOK;
  if (target == nullptr) return;
  const po& t = *target->get_abs_po();
  po start = t;
  start.set_position(ai_entity_top_point(target.get(), false) + t.get_z_facing() * look_start_ahead);
  set_rel_po(relative_of(start));
  // This frame stays fixed for the whole look. Pitch and yaw are measured from it, so the hero
  // turning later does not turn the view.
  look_frame = start;
  look_pitch = look_yaw = lag_pitch = lag_yaw = 0.0f;
  look_forward = t.get_z_facing();
  look_direction = look_forward;
  target_orientation.from_matrix(start);
}

void chase_camera::update_free_look(float dt) {
  if (target == nullptr) return;
  const vector3d top = ai_entity_top_point(target.get(), false);
  const float k = dt * look_stick_rate;
  const bool inverted = game_setting("INVERT_CAMERA_LOOK") != 0.0f;
  look_pitch -= look_change(167, 196, 207, 206, k, inverted);
  look_yaw -= look_change(166, 197, 209, 208, k, false);
  look_pitch = std::fmax(look_pitch_min, std::fmin(look_pitch_max, look_pitch));
  // The lagged angles drive the camera and trail the look angles by at most 0.5 radians. A
  // look_yaw of 0.8 with lag_yaw 0 pulls the lag to 0.3; smaller differences leave the camera
  // where it is.
  if (look_pitch - lag_pitch > look_max_lag) lag_pitch = look_pitch - look_max_lag;
  if (look_pitch - lag_pitch < -look_max_lag) lag_pitch = look_pitch + look_max_lag;
  if (look_yaw - lag_yaw > look_max_lag) lag_yaw = look_yaw - look_max_lag;
  if (look_yaw - lag_yaw < -look_max_lag) lag_yaw = look_yaw + look_max_lag;
  const vector3d fx = look_frame.get_x_facing(), fy = look_frame.get_y_facing();
  // Pitch comes first, about the frame's x axis, then yaw about its y axis; the other order would
  // tilt the pitch axis off the yawed view. look_direction uses the full angles, not the lagged
  // ones.
  look_direction = turned(turned(look_forward, fx, look_pitch), fy, look_yaw);
  auto lagged = [&](const vector3d& v) { return turned(turned(v, fx, lag_pitch), fy, lag_yaw); };
  po view;
  view.from_axes(lagged(look_frame.get_x_facing()), lagged(fy), lagged(look_frame.get_z_facing()), top);
  vector3d c = top - view.get_z_facing() * look_distance;
  // Clears the regions forced on an earlier frame, since this frame's position may lie outside
  // every camera box.
  unforce_regions();
  // Inside a camera box the camera takes its regions from the hero and skips the wall query;
  // elsewhere a hit between head and camera pulls it in.
  if (camera_boxes_count() && find_camera_box(c) != nullptr) {
    force_regions_like(target.get());
  } else {
    vector3d hit, normal;
    level_world* w = level_world::instance;
    if (w != nullptr &&
        w->world_segment_query(top, c, target->get_primary_region(), camera_query_flags, hit, normal, nullptr, nullptr)) {
      c = hit + normal * back_off;
    }
  }
  target_orientation.from_matrix(view);
  apply_shake_and_jolt(dt, c);
  place_at(c);
}

// --- Record updates ----------------------------------------------------------------------------------

bool chase_camera::update_be_seen_record(float dt) {
  // A false result means the mode has already been switched to NORMAL, so the caller must not go
  // on as if BE_SEEN were active.
  entity* e = mode_entity.get();
  if (e == nullptr || target == nullptr) {
    set_mode_normal(mode_return_blend, false);  // nobody left to keep in view
    return false;
  }
  const vector3d f = ai_entity_top_point(target.get(), false) + record(M::BE_SEEN).focus_offset;
  // Measured from the hero's top plus the mode's offset, so the framing height follows that
  // offset.
  vector3d dir = (engaged(target.get()) ? ai_entity_aim_point(e, false) : e->get_abs_position()) - f;
  const float horizontal2 = dir.x * dir.x + dir.z * dir.z;
  dir = unit_or(dir, target->get_abs_po()->get_z_facing());
  if (horizontal2 > hold_radius2 || grounded(e)) {
    // The timer runs down only while the entity is far away or grounded. Once it reaches zero,
    // held_direction follows the live direction every frame, ready for the next hold.
    hold_timer = std::fmax(0.0f, hold_timer - dt);
    if (hold_timer == 0.0f) {
      held_direction = dir;
      held_direction_valid = true;
    } else if (held_direction_valid) {
      // 2/3 is one over the 1.5 s hold time, so the weight falls from 1 to 0: with 0.75 s left,
      // held and live directions count half each.
      const float w = hold_timer * (2.0f / 3.0f);
      dir = unit_or(dir * (1.0f - w) + held_direction * w, dir);
    }
  } else {
    // Close and in the air: the view holds the way it looked.
    if (held_direction_valid) dir = held_direction;
    // Restarted on each held frame, so the blend back takes its full time after the hold ends.
    hold_timer = hold_time;
  }
  // Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN.
  const float along = std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(dir, target->get_abs_po()->get_z_facing())));
  if (std::acos(along) > mode_max_angle) {
    // Behind the hero: back to NORMAL, with the lock-on taken up again next frame.
    set_mode_normal(mode_return_blend, true);
    return false;
  }
  dir = clamp_elevation(dir);
  camera_mode_record& r = record(M::BE_SEEN);
  r.heading.set_at_rest(yaw_of(dir));
  dir = dir * mode_distance;
  // The clamped direction splits mode_distance into its two parts: at 4 units and 30 degrees,
  // about 3.46 across and 2 in height. Zero time makes both take effect at once.
  r.xz_distance.set_target(std::sqrt(dir.x * dir.x + dir.z * dir.z), 0.0f);
  r.y_distance.set_target(std::fabs(dir.y), 0.0f);
  return true;
}

bool chase_camera::update_lockon_record(float) {
  entity* e = mode_entity.get();
  if (e == nullptr || target == nullptr) {
    set_mode_normal(mode_return_blend, false);  // the enemy went
    return false;
  }
  const vector3d f = ai_entity_top_point(target.get(), false) + record(M::LOCKON).focus_offset;
  // If both points coincide, the fallback is straight up, which the next test catches; the record
  // then keeps its earlier targets.
  vector3d dir = unit_or((engaged(target.get()) ? ai_entity_aim_point(e, false) : e->get_abs_position()) - f,
                         vector3d(0.0f, 1.0f, 0.0f));
  if (dir.x * dir.x + dir.z * dir.z <= min_horizontal2) return true;  // straight above or below: no way to face
  dir = clamp_elevation(dir);
  camera_mode_record& r = record(M::LOCKON);
  // Unlike BE_SEEN, the heading and distances ramp toward their targets, so locking on swings the
  // camera round instead of cutting.
  r.heading.set_target(wrap_angle_2pi(yaw_of(dir)), lockon_heading_time);
  dir = dir * mode_distance;
  r.xz_distance.set_target(std::sqrt(dir.x * dir.x + dir.z * dir.z), lockon_distance_time);
  // Signed: an enemy above the focus gives a negative height.
  r.y_distance.set_target(-dir.y, lockon_distance_time);
  return true;
}

void chase_camera::update_axis_record(float) {
  const vector3d v = target_point - axis_point;
  // Removes the part of v along the axis, which needs axis_direction to be of unit length. For a y
  // axis through the origin and a hero at (3, 2, 0) this leaves (3, 0, 0).
  const vector3d across = v - axis_direction * vector3d_dot(v, axis_direction);
  const vector3d n = unit_or(across, vector3d(0.0f, 0.0f, 0.0f));
  camera_mode_record& r = record(M::AXIS);
  const vector3d focus = target_point + state.focus_offset;
  // The camera stands on the far side of the hero from the axis, looking in toward it. A hero
  // exactly on the axis gives n zero, leaving only the shift along the axis.
  desired_position = focus + n * r.xz_distance.value + axis_direction * r.y_distance.value;
  r.heading.set_at_rest(yaw_of(unit_or(focus - desired_position, vector3d(0.0f, 0.0f, 1.0f))));
}

bool chase_camera::update_mode_record(camera_mode_record& r, float dt) {
  // A record of some other mode than the current one is left as it is and reported as fine. False
  // comes only from BE_SEEN and LOCKON, after they have fallen back to NORMAL.
  if (r.mode != static_cast<int32_t>(mode)) return true;
  switch (mode) {
    case M::BE_SEEN: return update_be_seen_record(dt);
    case M::LOCKON: return update_lockon_record(dt);
    case M::AXIS: update_axis_record(dt); break;
    case M::TRACK: update_track_record(dt); break;
    default: break;
  }
  return true;
}

}  // namespace zv
