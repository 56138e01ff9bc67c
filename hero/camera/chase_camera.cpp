/*
 * Computes a follow camera's position and orientation once per frame and holds the setters that
 * switch its modes. Setters prepare a mode's record or goal fields; frame_advance advances the
 * ramps, and blend_state mixes the current and previous records into state. For the orbiting modes
 * a placement method turns state into desired_position and target_orientation, then finish_frame
 * turns toward that orientation and corrects the position for bounds, walls, shake and jolt. A
 * setter must call set_mode before set_blend_time, because set_mode tests whether the old blend is
 * still running. Situation bits last one frame and must be set again for the next.
 */
#include "hero/camera/chase_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/frontend_services.h"
#include "hero/camera/camera_boxes.h"
#include "visual/camera/mic_sky.h"
#include "visual/view/geometry_manager.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/hook_calls.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

using M = chase_camera_mode;

constexpr float pi = std::numbers::pi_v<float>;
constexpr uint32_t camera_query_flags = 17;
constexpr int first_person_bonus = 21;
constexpr float orientation_rate = 5.0f;
constexpr float smoothing = 0.75f;
constexpr float wall_back_off = 0.025f;
constexpr float jolt_settle_rate = 18.0f;
// View collision.
constexpr float query_overshoot = 0.1f;
constexpr float view_back_off = 0.075f;
constexpr float probe_offset = 0.1f;
constexpr int probe_steps = 20;
// A squared distance: the camera is kept about 1.22 units from the focus when collide pulls it in.
constexpr float min_focus_distance2 = 1.5f;

// The modes placed at a distance around the focus point. frame_advance derives distance and
// elevation from state for these alone, and finish_frame rebuilds their position from the facing.
bool orbit_or_normal(M m) { return m == M::NORMAL || m == M::TRACK || m == M::AXIS || m == M::LOCKON || m == M::BE_SEEN; }

// With no level loaded this reports no hit and leaves hit and normal untouched, so callers read
// them only after a true result.
bool segment_hit(const vector3d& a, const vector3d& b, level_region_entry* region, vector3d& hit, vector3d& normal) {
  level_world* w = level_world::instance;
  return w != nullptr && w->world_segment_query(a, b, region, camera_query_flags, hit, normal, nullptr, nullptr);
}

// The view direction from a heading and an elevation: +z turned by the heading, pitched down.
vector3d view_direction(float h, float e) {
  // Heading 0 looks along +z and heading pi/2 along +x. Callers subtract this vector from the
  // focus, so a positive elevation puts the camera above the focus, looking down.
  return vector3d(std::cos(e) * std::sin(h), -std::sin(e), std::cos(e) * std::cos(h));
}

quaternion orientation_of(const vector3d& x, const vector3d& y, const vector3d& z) {
  po p;
  p.from_axes(x, y, z, vector3d(0.0f, 0.0f, 0.0f));
  quaternion q;
  return q.from_matrix(p);
}

// The kind is tested before the static_cast, so a target that is null or not a conglomerate gives
// null, and callers fall back to the entity itself.
entity* conglomerate_member(entity* e, const char* name) {
  if (e == nullptr || !e->is_a_conglomerate()) return nullptr;
  return static_cast<conglomerate*>(e)->get_member(pooled_string(name));
}

// A ramp stopped at v.
void rest(value_ramp& r, float v) { r.set_target(v, 0.0f); }

bool bonus_on(int index) { return ask_hook<uint8_t>(get_frontend_services().get_bonus, 0, index) != 0; }

}  // namespace

chase_camera::chase_camera(const entity_id& identity, entity* follow)
    : zelvan_camera(identity, follow, entity_flavor::ZELVAN_CAMERA) {
  // blend_state reads the mode number out of the previous record, so each record has to carry its
  // own index.
  for (int i = 0; i < chase_camera_mode_count; ++i) records[i].mode = i;
  state.mode = 0;
  set_mode(M::NORMAL);
  target_point = ai_entity_aim_point(target.get(), false);
  rest(record(M::NORMAL).xz_distance, 2.19f);
  rest(record(M::NORMAL).y_distance, 0.375f);
}

chase_camera::~chase_camera() = default;

chase_camera_hero* chase_camera::hero() {
  entity* t = target.get();
  return hero_of != nullptr && t != nullptr ? hero_of(t) : nullptr;
}

// --- Mode switch and setters -------------------------------------------------------------------------

void chase_camera::set_mode(M new_mode) {
  // A switch in the middle of a blend has no single mode to blend from. The mixed state is frozen
  // into the BLEND record, labelled with the mode being left, so the next blend starts from what
  // is on screen instead of jumping.
  if (blend_left > 0.0f) {
    camera_mode_record& b = record(M::BLEND);
    b = state;
    b.mode = static_cast<int32_t>(mode);
    previous_mode = M::BLEND;
  } else {
    previous_mode = mode;
  }
  mode = new_mode;
}

void chase_camera::set_blend_time(float t) {
  blend_left = t;
  // The rate is the inverse of the blend time, so blend_left * blend_rate runs from 1 down to 0. A
  // time of 0 gives rate 0, which blend_state reads as a finished blend.
  blend_rate = t > 0.0f ? 1.0f / t : 0.0f;
}

float chase_camera::own_heading() {
  const vector3d f = get_abs_po()->get_z_facing();
  // A camera looking straight up or down has no heading; 0 is used then.
  if (f.x == 0.0f && f.z == 0.0f) return 0.0f;
  return std::atan2(f.x, f.z);
}

void chase_camera::turn_to_own_heading(camera_mode_record& r, float seconds) {
  r.heading.set_at_rest(state.heading.value);
  // own_heading answers in atan2's range, while angle_ramp compares angles in [0, 2pi). Without
  // the wrap, -0.5 would not be seen as 5.78 and the ramp could take the long way round.
  r.heading.set_target(wrap_angle_2pi(own_heading()), seconds);
}

void chase_camera::set_situation(uint32_t bits) {
  // The low byte holds one surface at a time, so a new surface replaces the old one, while the
  // higher bits add up. 0x102 with bits 0x4 becomes 0x104; with bits 0x1000 it becomes 0x1102.
  if ((bits & 0xffu) != 0) situation &= ~0xffu;
  situation |= bits;
}

// With keep_relock a pending relock survives, and the next regular frame_advance goes back to
// LOCKON if the mode entity still exists. Without it the camera stays in NORMAL.
void chase_camera::set_mode_normal(float blend, bool keep_relock) {
  if (!keep_relock) relock_pending = false;
  set_mode(M::NORMAL);
  set_blend_time(blend);
  camera_mode_record& n = record(M::NORMAL);
  turn_to_own_heading(n, blend);
  n.collide = n.shake = true;
}

void chase_camera::set_mode_axis(float blend, const vector3d& direction, const vector3d& point, float focus_shift,
                                 float shift, float dist) {
  relock_pending = false;
  set_mode(M::AXIS);
  set_blend_time(blend);
  axis_direction = direction;
  axis_point = point;
  // The focus shift jumps to its value, while distance and side shift move over the blend time.
  // update_axis_mode can later move all three gradually.
  rest(axis_focus_shift, focus_shift);
  camera_mode_record& a = record(M::AXIS);
  axis_distance_target = dist;
  a.xz_distance.set_target(dist, blend);
  axis_shift_target = shift;
  a.y_distance.set_target(shift, blend);
  turn_to_own_heading(a, blend);
  a.focus_offset = axis_direction * axis_focus_shift.value;
  a.collide = a.shake = true;
}

void chase_camera::update_axis_mode(float seconds, float focus_shift, float shift, float dist) {
  camera_mode_record& a = record(M::AXIS);
  axis_focus_shift.set_target(focus_shift, seconds);
  a.xz_distance.set_target(dist, seconds);
  a.y_distance.set_target(shift, seconds);
  axis_shift_target = shift;
  axis_distance_target = dist;
  // Uses the shift's present value, which has not moved yet when seconds is above 0. frame_advance
  // recomputes the offset after each step of the ramp.
  a.focus_offset = axis_direction * axis_focus_shift.value;
}

void chase_camera::set_mode_fixed_pos(const vector3d& position, float seconds) {
  relock_pending = false;
  override_active = false;
  set_mode(M::FIXED_POS);
  desired_position = position;
  fixed_first_frame = true;
  fixed_time_left = seconds;
  // The constant speed that covers the way in the given time: 6 units in 2 seconds give 3 per
  // second. A time of 0 skips the division and leaves the earlier velocity in the field.
  if (seconds != 0.0f) fixed_velocity = (position - get_abs_position()) * (1.0f / seconds);
}

void chase_camera::set_mode_fixed_dir(const vector3d& position, vector3d direction, float seconds) {
  if (direction.length2() > 1e-10f) direction = direction * (1.0f / direction.length());
  // World up crossed with the view direction gives the side axis, and the direction crossed with
  // that gives the camera's up. A direction of +z yields +x and +y.
  const vector3d x = vector3d_cross(vector3d(0.0f, 1.0f, 0.0f), direction);
  set_mode_fixed_orientation(position, orientation_of(x, vector3d_cross(direction, x), direction), seconds);
}

void chase_camera::set_mode_fixed_orientation(const vector3d& position, const quaternion& q, float seconds) {
  relock_pending = false;
  override_active = false;
  set_mode(M::FIXED_DIR);
  desired_position = position;
  fixed_orientation = q;
  fixed_first_frame = true;
  fixed_time_left = seconds;
  if (seconds != 0.0f) {
    fixed_time_total = seconds;
    // The turn needs its starting orientation and its total time as well as the time left, so that
    // progress can be measured as a share of the whole.
    fixed_start_orientation = orientation;
    fixed_velocity = (position - get_abs_position()) * (1.0f / seconds);
  }
}

void chase_camera::set_mode_fixed_focus(const vector3d& point, float dist, float seconds) {
  relock_pending = false;
  override_active = false;
  set_mode(M::FIXED_FOCUS);
  fixed_focus_point = point;
  fixed_focus_distance = dist * 0.33333334f;
  fixed_first_frame = true;
  fixed_time_left = seconds;
}

void chase_camera::set_mode_be_seen(entity* e, float dist, float max_angle, float blend, bool relative) {
  // A null entity is refused before anything changes, so the current mode and its blend carry on.
  if (e == nullptr) return;
  override_active = false;
  set_mode(M::BE_SEEN);
  set_blend_time(blend);
  mode_entity = e;
  mode_distance = dist;
  mode_max_angle = max_angle;
  record(M::BE_SEEN).focus_offset = vector3d(0.0f, 0.5f, 0.0f);
  mode_return_blend = blend;
  // If the mode later falls back to NORMAL with this still set, frame_advance enters LOCKON on the
  // same entity, using the distance, angle and blend stored here.
  relock_pending = true;
  target_is_relative = relative;
}

void chase_camera::set_mode_lockon(entity* e, float dist, float max_angle, float blend, bool relative) {
  if (e == nullptr) return;
  override_active = false;
  set_mode(M::LOCKON);
  set_blend_time(blend);
  mode_entity = e;
  mode_distance = dist;
  mode_max_angle = max_angle;
  camera_mode_record& l = record(M::LOCKON);
  l.focus_offset = vector3d(0.0f, 0.5f, 0.0f);
  // The record starts from the heading and distances now in state, with both distances stopped, so
  // entering LOCKON does not begin from values left by an earlier lock.
  l.heading = state.heading;
  rest(l.xz_distance, state.xz_distance.value);
  rest(l.y_distance, state.y_distance.value);
  mode_return_blend = blend;
  relock_pending = true;
  target_is_relative = relative;
}

void chase_camera::set_mode_see_me(entity* e, float dist) {
  override_active = false;
  set_mode(M::SEE_ME);
  mode_entity = e;
  mode_distance = dist;
  relock_pending = true;
}

// Skips all smoothing: the target point is taken without interpolation and the three orientations
// are made equal, so the next frame's slerp has no old turn to finish. Elevation and distance are
// the ones frame_advance last derived, and heading comes from state.
void chase_camera::snap_behind_hero() {
  if (effective_mode() != M::NORMAL) return;
  target_point = ai_entity_aim_point(target.get(), false);
  focus_point = target_point + state.focus_offset;
  update_normal();
  orientation = previous_orientation = target_orientation;
  place(desired_position);
}

void chase_camera::set_vertigo(bool on) {
  vertigo_enabled = on;
  if (!on) {
    // The zoom is static and outlives the manager's instance, so it is reset even when there is no
    // projection to update.
    geometry_manager::zoom = 1.0f;
    if (geometry_manager::instance != nullptr) geometry_manager::instance->update_projection();
  }
}

// --- Frame -------------------------------------------------------------------------------------------

void chase_camera::place(const vector3d& position) {
  po p;
  orientation.to_po(p);
  p.set_position(position);
  set_rel_po(relative_of(p));
}

void chase_camera::first_person_view() {
  po view;
  entity* head = conglomerate_member(target.get(), "BIP01 HEAD");
  chase_camera_hero* h = hero();
  if (head != nullptr && h != nullptr && h->in_crawl_mode() && h->is_attached()) {
    const po& hp = *head->get_abs_po();
    if (head->bone_index >= 0) {
      // The bone's axes are remapped to the camera's. Swapping two axes flips the handedness and
      // negating all three flips it back, so the result is still a rotation and not a mirror
      // image.
      view.from_axes(-hp.get_y_facing(), -hp.get_x_facing(), -hp.get_z_facing(), hp.get_position());
    } else {
      view = hp;
    }
  } else if (target != nullptr) {
    view = *target->get_abs_po();
    // Outside an attached crawl the view turns with the whole body and takes just its position
    // from the head, so head animation does not turn it.
    if (head != nullptr) view.set_position(head->get_abs_position());
  }
  set_rel_po(relative_of(view));
}

void chase_camera::frame_advance(float dt) {
  if (bonus_on(first_person_bonus)) {
    first_person_view();
  } else {
    hero_alpha_limit = 1.0f;
    const vector3d old_target = target_point;
    // Runs before the target point and ramps are updated, so a renewed lock takes effect in this
    // same frame.
    if (relock_pending && mode == M::NORMAL) {
      entity* e = mode_entity.get();
      if (e != nullptr) {
        set_mode_lockon(e, mode_distance, mode_max_angle, mode_return_blend, target_is_relative);
      } else {
        relock_pending = false;  // the entity went: nothing to lock on to again
      }
    }
    camera_blocked = false;

    vector3d next = ai_entity_aim_point(target.get(), false);
    // On a wall or ceiling the spine bone is followed in place of the aim point. Its height is
    // used only with SITUATION_KEEP_SPINE_HEIGHT; otherwise the aim point's height stays.
    entity* spine = (situation & (SITUATION_WALL | SITUATION_CEILING)) != 0 && mode != M::BE_SEEN
                        ? conglomerate_member(target.get(), "BIP01 SPINE2")
                        : nullptr;
    if (spine != nullptr) {
      const float aim_y = next.y;
      next = spine->get_abs_position();
      if ((situation & SITUATION_KEEP_SPINE_HEIGHT) == 0) next.y = aim_y;
    }
    // Each axis covers its own share of the gap per frame, not scaled by dt. With the default
    // height share of 0.25, a rise of 4 units moves the point up 1 in the first frame, while the
    // horizontal shares of 0.5 follow faster.
    target_point = vector3d((1.0f - target_interpolation.x) * old_target.x + target_interpolation.x * next.x,
                            (1.0f - target_interpolation.y) * old_target.y + target_interpolation.y * next.y,
                            (1.0f - target_interpolation.z) * old_target.z + target_interpolation.z * next.z);

    auto advance = [dt](camera_mode_record& r) {
      r.xz_distance.update(dt);
      r.y_distance.update(dt);
      r.heading.update(dt);
    };
    // Records advance even when their mode is not active, so the one being blended away from keeps
    // moving during the blend.
    advance(record(M::NORMAL));
    advance(record(M::TRACK));
    axis_focus_shift.update(dt);
    record(M::AXIS).focus_offset = axis_direction * axis_focus_shift.value;
    advance(record(M::AXIS));
    advance(record(M::BE_SEEN));
    advance(record(M::LOCKON));

    if (mode == M::NORMAL || mode == M::BE_SEEN || mode == M::LOCKON || mode == M::TRACK || mode == M::AXIS) {
      // Called before blend_left is reduced, so the first frame after a switch has weight 0 for
      // the new mode and starts at the old view.
      blend_state(dt);
    }
    blend_left = std::max(0.0f, blend_left - dt);
    shake_time_left = std::max(0.0f, shake_time_left - dt);

    // Read after blend_state, which may have handed the mode over to NORMAL.
    const M eff = effective_mode();
    if (orbit_or_normal(eff)) {
      const float xz = state.xz_distance.value, y = state.y_distance.value;
      const float sum = xz * xz + y * y;
      // Horizontal and vertical distance become polar form. The constructor's 2.19 and 0.375 give
      // a distance of about 2.22 and an elevation of about 0.17 radians.
      distance = sum > 0.0f ? std::sqrt(sum) : 0.0f;
      track_distance2 = distance * distance;
      elevation = xz == 0.0f && y == 0.0f ? 0.0f : std::atan2(y, xz);
    }
    // A direction held by one lock must not be picked up by a later one, so leaving both modes
    // drops it.
    if (eff != M::BE_SEEN && eff != M::LOCKON) held_direction_valid = false;

    // The special modes' placements are their own; they keep the camera where it is meanwhile.
    switch (effective_mode()) {
      case M::NORMAL: update_normal(); break;
      case M::FIXED_POS: update_fixed_pos(dt); break;
      case M::FIXED_DIR: update_fixed_dir(dt); break;
      case M::FIXED_FOCUS: update_fixed_focus(dt); break;
      case M::BE_SEEN:
      case M::LOCKON:
      case M::TRACK:
      case M::AXIS: update_orbit(); break;
      case M::SEE_ME: update_see_me(dt); break;
      case M::FREE_LOOK: update_free_look(dt); break;
      default: break;
    }
    // Keeps the position and replaces the rows, because finish_frame reads the facing from here.
    // The slerp done there therefore shows in the next frame.
    po p = rel_po;
    po turned;
    orientation.to_po(turned);
    turned.set_position(p.get_position());
    set_rel_po(turned);
    finish_frame(dt);
  }
  vertigo_step(dt);
  if (microphone != nullptr) microphone->frame_advance(dt);
  situation = 0;
}

void chase_camera::vertigo_step(float dt) {
  if (!vertigo_enabled) return;
  chase_camera_hero* h = hero();
  geometry_manager* gm = geometry_manager::instance;
  if (!vertigo_suspended && h != nullptr &&
      (effective_mode() == M::FREE_LOOK || h->is_crawling() || h->is_grapple_zipping())) {
    const float f = get_abs_po()->get_z_facing().y;
    // The square makes looking up and down count alike: level gives 1, a vertical look 1.2, and 30
    // degrees, where f is 0.5, gives 1.05.
    const float zoom = 1.0f + 0.2f * f * f;
    // Tiny changes are skipped to avoid rebuilding the projection each frame.
    if (std::fabs(geometry_manager::zoom - zoom) >= 0.001f) {
      geometry_manager::zoom = zoom;
      if (gm != nullptr) gm->update_projection();
    }
  } else if (geometry_manager::zoom != 1.0f) {
    const float step = dt * 0.5f;
    // Zoom returns at 0.5 per second, so 1.2 takes 0.4 seconds. The last step lands on exactly 1,
    // which ends the updates.
    geometry_manager::zoom = step < geometry_manager::zoom - 1.0f ? geometry_manager::zoom - step : 1.0f;
    if (gm != nullptr) gm->update_projection();
  }
}

void chase_camera::blend_state(float dt) {
  // The new mode's weight. With a 0.2 second blend and 0.05 left, the rate is 5 and w is 0.75.
  const float w = 1.0f - blend_left * blend_rate;
  const M eff = effective_mode();
  camera_mode_record& cur = record(eff);
  camera_mode_record& prev = record(previous_mode);
  if (!update_mode_record(cur, dt)) return;  // the mode gave up: NORMAL blends from the next frame
  if (w >= 1.0f) {
    state.collide = cur.collide;
    state.shake = cur.shake;
    state.xz_distance = cur.xz_distance;
    state.y_distance = cur.y_distance;
    state.heading = cur.heading;
    state.focus_offset = cur.focus_offset;
    return;
  }
  if (!update_mode_record(prev, dt)) return;
  state.mode = static_cast<int32_t>(mode);
  const M now = mode;
  const M before = static_cast<M>(prev.mode);
  // Distances are mixed when an orbiting mode is on either side. Otherwise the new record's ramps
  // are copied whole, time left included, as for a NORMAL record that is already moving by itself.
  auto orbit = [](M m) { return m == M::BE_SEEN || m == M::TRACK || m == M::LOCKON; };
  if (orbit(now) || orbit(before) || before == M::AXIS || (now == M::AXIS && (situation & SITUATION_AXIS_BLEND) == 0)) {
    rest(state.xz_distance, (1.0f - w) * prev.xz_distance.value + w * cur.xz_distance.value);
    rest(state.y_distance, (1.0f - w) * prev.y_distance.value + w * cur.y_distance.value);
  } else {
    state.xz_distance = cur.xz_distance;
    state.y_distance = cur.y_distance;
  }
  state.focus_offset = prev.focus_offset * (1.0f - w) + cur.focus_offset * w;
  state.collide = cur.collide;
  state.shake = cur.shake;
  // The heading is not mixed by weight, since averaging 0.1 and 6.2 would point the opposite way.
  // NORMAL and AXIS instead start their heading ramp at the state's heading.
  state.heading = cur.heading;
}

void chase_camera::update_normal() {
  float h = state.heading.value;
  const float e = elevation, d = distance;
  vector3d v = view_direction(h, e);
  desired_position = focus_point - v * d;
  chase_camera_hero* hr = hero();
  if (hr != nullptr && !hr->inside_camera_bounds(desired_position)) {
    // The clamped point serves only to find a new heading; elevation and distance stay as they
    // were. The position is then rebuilt, and finish_frame clamps the final one again. The NORMAL
    // record's own heading is not changed.
    const vector3d clamped = hr->clamp_to_camera_bounds(desired_position);
    vector3d u = focus_point - clamped;
    if (u.length2() > 1e-10f) u = u * (1.0f / u.length());
    // Converts the angle measured from +x into a heading measured from +z: a direction of +x gives
    // atan2 0 and heading pi/2.
    h = u.x == 0.0f && u.z == 0.0f ? 0.0f : wrap_angle_2pi(pi / 2.0f - std::atan2(u.z, u.x));
    state.heading.set_at_rest(h);
    v = view_direction(h, e);
    desired_position = focus_point - v * d;
  }
  // This is perpendicular to v and of unit length at every elevation, so the side axis stays
  // defined even when looking straight down.
  const vector3d up(std::sin(e) * std::sin(h), std::cos(e), std::sin(e) * std::cos(h));
  target_orientation = orientation_of(vector3d_cross(up, v), up, v);
}

void chase_camera::update_orbit() {
  const vector3d v = view_direction(state.heading.value, elevation);
  aim_along(v);
  desired_position = focus_point - v * distance;
}

// direction must have unit length, as it becomes the forward axis unchanged. The length test
// avoids dividing by zero when it is parallel to world up.
void chase_camera::aim_along(const vector3d& direction) {
  vector3d x = vector3d_cross(vector3d(0.0f, 1.0f, 0.0f), direction);
  if (x.length2() > 1e-10f) x = x * (1.0f / x.length());
  target_orientation = orientation_of(x, vector3d_cross(direction, x), direction);
}

void chase_camera::finish_frame(float dt) {
  previous_orientation = orientation;
  const M eff = effective_mode();
  if (eff == M::BE_SEEN || eff == M::LOCKON || eff == M::FREE_LOOK) {
    orientation = target_orientation;
  } else {
    // On a track the camera turns as lazily as the track says.
    const float rate = eff == M::TRACK && track != nullptr && track->track != nullptr ? track->track->orientation_laziness
                                                                                       : orientation_rate;
    // The share is capped at 1 so that a long frame stops at the goal. At the default rate of 5 a
    // frame of 1/60 second turns about 8 percent of the way, and one of 0.2 seconds or more all of
    // it.
    quaternion_slerp(orientation, orientation, target_orientation, std::min(1.0f, dt * rate));
  }
  // These modes have placed the camera themselves, so bounds, collision, shake and jolt are not
  // applied to them.
  if (eff == M::FIXED_POS || eff == M::FIXED_DIR || eff == M::FREE_LOOK || eff == M::SEE_ME) return;

  focus_point = target_point + state.focus_offset;
  vector3d p = desired_position;
  const vector3d here = get_abs_position();
  focus_distance = (focus_point - here).length();
  if (orbit_or_normal(eff)) {
    const vector3d z = get_abs_po()->get_z_facing();
    if (distance != focus_distance) {
      // Closes three quarters of the gap per frame: at 4 units with 2 wanted, the result is 2.5.
      // The other orbiting modes take the wanted distance at once.
      focus_distance = (eff == M::NORMAL || eff == M::AXIS) ? focus_distance + smoothing * (distance - focus_distance)
                                                           : distance;
    }
    // Built from the facing the camera has now, not from desired_position, so the focus stays in
    // line while the turn lags behind.
    p = focus_point + camera_offset - z * focus_distance;
  }
  chase_camera_hero* h = hero();
  if (h != nullptr && !h->inside_camera_bounds(p)) p = h->clamp_to_camera_bounds(p);
  if (state.collide) {
    collide(p);
    // LOCKON is left out and goes the whole way to the corrected point; the listed modes go three
    // quarters of it.
    if (eff == M::NORMAL || eff == M::TRACK || eff == M::AXIS || eff == M::BE_SEEN) p = here + (p - here) * smoothing;
  }
  if (state.shake) apply_shake_and_jolt(dt, p);
  set_rel_position(relative_position_of(p));
}

// --- Shake and jolt ----------------------------------------------------------------------------------

vector3d chase_camera::guarded_offset(const vector3d& a, const vector3d& offset) {
  vector3d hit, normal;
  if (segment_hit(a, a + offset, get_primary_region(), hit, normal)) return hit + normal * wall_back_off;
  return a + offset;
}

bool chase_camera::apply_shake_and_jolt(float dt, vector3d& position) {
  if (shake_time_left > 0.0f) {
    if (kick_left > 0.0f) {
      const vector3d step = kick_velocity * dt;
      // A kick moves out during its first half and back during the second, so the offset ends
      // close to zero.
      if (kick_left <= kick_half) {
        shake_offset -= step;
      } else {
        shake_offset += step;
      }
      kick_left = std::max(0.0f, kick_left - dt);
      position = guarded_offset(position, shake_offset);
    } else {
      const float r = zv_rand_signed();
      // The random part can pull the period to zero or below, and the kick time is divided by
      // further down.
      kick_left = std::max(min_kick_time, r * shake_period_var + shake_period);
      kick_half = kick_left / 2.0f;
      const float r1 = zv_rand_signed();
      const float r2 = zv_rand_signed();
      const po& at = *get_abs_po();
      const float share = kicks_total > 0.0f ? kicks_left / kicks_total : 0.0f;
      // The doubled amplitude over the kick time reaches the plain amplitude at half time: 0.1
      // over a 0.1 second kick is 2 per second for 0.05 seconds. The share lowers each later kick,
      // from 1 to 0.9 to 0.8 with ten kicks. This frame picks the kick and adds no offset yet.
      kick_velocity = (at.get_y_facing() * r1 + at.get_x_facing() * r2) * (share * (shake_amplitude2 / kick_left));
      shake_offset = vector3d(0.0f, 0.0f, 0.0f);
      kicks_left = std::max(0.0f, kicks_left - 1.0f);
    }
  }
  // Each start of a bounce lowers the count, and the start that brings it to -1 is never played,
  // so a count of 2 gives two bounces.
  if (jolt_count >= 0) {
    if (jolt_timer > 0.0f) {
      const vector3d up(0.0f, 1.0f, 0.0f);
      if (jolt_timer > jolt_up_end) {
        jolt_offset += up * (dt * jolt_up_speed);
      } else if (jolt_timer > jolt_down_end) {
        jolt_offset -= up * (dt * jolt_down_speed);
      } else {
        // Capped at 1 so the offset cannot grow in a long frame.
        jolt_offset = jolt_offset * std::min(1.0f, dt * jolt_settle_rate);
      }
      jolt_timer = std::max(0.0f, jolt_timer - dt);
      position = guarded_offset(position, jolt_offset);
    } else {
      jolt_timer = jolt_duration * jolt_decay;
      jolt_offset = vector3d(0.0f, 0.0f, 0.0f);
      jolt_count -= 1;
      jolt_up_speed *= jolt_decay;
      jolt_down_speed *= jolt_decay;
    }
  }
  return false;
}

void chase_camera::jolt(float strength, int32_t count, float decay) {
  jolt_duration = 0.15f;
  jolt_decay = decay;
  jolt_up_end = 0.12f;
  jolt_down_end = 0.045f;
  // A timer of 0 makes the next apply_shake_and_jolt start the first bounce, which already has
  // decay applied to its speeds and length.
  jolt_timer = 0.0f;
  jolt_count = count;
  jolt_up_speed = 5.5f * strength;
  jolt_down_speed = 4.0f * strength;
}

void chase_camera::shake(float seconds, float period, float variation, float amplitude) {
  if (!(period > 0.0f)) return;  // no kick count or kick seconds comes of it
  shake_time_left = seconds;
  kicks_total = kicks_left = seconds / period;
  kick_left = 0.0f;
  shake_period = period;
  shake_period_var = variation;
  shake_amplitude2 = 2.0f * amplitude;
}

void chase_camera::shake_from(const vector3d& point, float reach, float amplitude, float duration) {
  if (!(reach > 0.0f)) return;
  // The falloff uses squared distance. At half the reach f is 0.25 and g is 0.75, so a 2 second
  // shake lasts 1.5 seconds with 15 kicks at three quarters of the amplitude.
  const float f = std::min(1.0f, (get_abs_position() - point).length2() / (reach * reach));
  const float g = 1.0f - f;
  if (g <= 0.0f) return;
  shake_time_left = g * duration;
  kicks_total = kicks_left = 10.0f * g * duration;
  kick_left = 0.0f;
  shake_period = 0.1f;
  shake_period_var = 0.01f;
  shake_amplitude2 = 2.0f * g * amplitude;
}

// --- View collision ----------------------------------------------------------------------------------

bool chase_camera::collide(vector3d& p) {
  collision_queries = 0;
  vector3d dir = focus_point - p;
  float d2 = dir.length2();
  if (d2 > 0.0f) dir = dir * (1.0f / std::sqrt(d2));
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d side = vector3d_cross(up, dir);
  level_region_entry* region = get_primary_region();

  // The line runs from the focus outward and a little past the camera, so a wall just behind it is
  // also found.
  const vector3d end = p - dir * query_overshoot;
  vector3d h, normal;
  const bool hit = segment_hit(focus_point, end, region, h, normal);
  ++collision_queries;
  camera_box* box = nullptr;
  // In this case camera boxes are not consulted and any hit counts as blocked. Otherwise a box is
  // looked for at the hit, or without a hit at the line's end and then its middle.
  if (!ventcam && (situation & SITUATION_CEILING) == 0 && effective_mode() != M::AXIS) {
    camera_blocked = hit;
  } else if (camera_boxes_count()) {
    if (hit) {
      box = find_camera_box(h);
    } else {
      box = find_camera_box(end);
      if (box == nullptr) box = find_camera_box((focus_point + end) * 0.5f);
    }
    camera_blocked = hit && box != nullptr;
    if (camera_blocked && box->enabled != 0) {
      vector3d exit;
      camera_blocked = box->box.exit_point(focus_point, p, box->position, exit, false);
    }
  }
  vector3d at = p;
  // A hit inside a camera box is let through and p stays as wanted. Any other hit pulls the camera
  // just in front of the wall, toward the focus.
  if (hit && box == nullptr) {
    at = h + dir * view_back_off;
    d2 = (at - focus_point).length2();
  }
  const vector3d probes[4] = {side * probe_offset, side * -probe_offset, up * probe_offset, up * -probe_offset};
  // Short probes to both sides, up and down catch walls beside the view line. While one touches,
  // the camera moves 0.075 toward the focus, at most 20 times or 1.5 units in all. Walls whose
  // probe ends in a camera box are ignored.
  for (int step = 0; step < probe_steps; ++step) {
    bool clear = true;
    for (const vector3d& o : probes) {
      vector3d ph, pn;
      ++collision_queries;
      if (segment_hit(at, at + o, region, ph, pn) && find_camera_box(at + o) == nullptr) {
        clear = false;
        break;
      }
    }
    if (clear && d2 >= min_focus_distance2) break;
    camera_blocked = true;
    if (d2 < min_focus_distance2) break;
    // A step that would bring the camera nearer than the minimum is not taken.
    const vector3d next = at + dir * view_back_off;
    const float next_d2 = (next - focus_point).length2();
    // With d2 at 1.6 the distance is about 1.265; a step would leave 1.19, or 1.416 squared, so
    // the camera stays where it is.
    if (next_d2 < min_focus_distance2) break;
    at = next;
    d2 = next_d2;
  }
  p = at;
  return false;
}

// --- The world's camera --------------------------------------------------------------------------------

chase_camera* as_chase_camera(entity* e) {
  // The flavor alone does not prove the class, so the dynamic_cast has the last word and gives
  // null for another kind of camera.
  return e != nullptr && e->flavor == entity_flavor::ZELVAN_CAMERA ? dynamic_cast<chase_camera*>(e) : nullptr;
}

chase_camera* world_chase_camera() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? as_chase_camera(w->hero_cameras[0]) : nullptr;
}

// Without a chase camera in the first slot the request is dropped silently, as in shake_cam.
void jolt_cam(float strength, int32_t count, float decay) {
  if (chase_camera* c = world_chase_camera()) c->jolt(strength, count, decay);
}

void shake_cam(const vector3d& point, float radius, float amplitude, float duration) {
  if (chase_camera* c = world_chase_camera()) c->shake_from(point, radius, amplitude, duration);
}

}  // namespace zv
