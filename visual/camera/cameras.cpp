/*
 * Works out where the cameras stand and look each frame. The follow and orbit updates pick a
 * wanted place in absolute space, shorten or raise it where segment_hit finds a wall, let
 * camera_sweep make the last correction and store the result relative to the parent; apply_view
 * hands the pose on as the view. The valid flag links the frames: game_camera's sync_to clears it,
 * so the next placement does not ease from the old one, and a finished placement sets it again.
 */
#include "visual/camera/cameras.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "ai/ai_services.h"
#include "core/math/quaternion.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "frontend/frontend_services.h"
#include "hwl/input/input_api.h"
#include "visual/camera/mic_sky.h"
#include "visual/view/geometry_manager.h"
#include "world/collision/world_queries.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr uint32_t camera_query_flags = 17;
constexpr float sweep_radius = 0.3f;
constexpr float pi = std::numbers::pi_v<float>;
constexpr uint32_t opaque_white = 0xffffffffu;

bool segment_hit(const vector3d& start, const vector3d& end, level_region_entry* region, vector3d& hit,
                 vector3d& normal, level_region_entry** hit_entry = nullptr) {
  // Without a world nothing is hit, and hit and normal are left as they were, so callers read them
  // only after a true result.
  level_world* w = level_world::instance;
  if (w == nullptr) return false;
  return w->world_segment_query(start, end, region, camera_query_flags, hit, normal, hit_entry, nullptr);
}

bool out_of_world(const vector3d& v) {
  // Both comparisons are false for a NaN, so a broken coordinate counts as out of the world just
  // as a huge one does.
  auto inside = [](float f) { return f > -1e30f && f < 1e30f; };
  return !(inside(v.x) && inside(v.y) && inside(v.z));
}

// Corrects by one full turn at most, which is enough for the difference of two headings. For
// example 3.5 becomes about -2.78.
float wrap_pi(float a) {
  if (a > pi) a -= 2.0f * pi;
  else if (a < -pi) a += 2.0f * pi;
  return a;
}

// Angle 0 lies along +z and grows toward -x, so a point at radius r is (-r sin a, r cos a);
// motion_step turns its result back with exactly that form, and the two must change together.
float heading(float x, float z) { return x == 0.0f && z == 0.0f ? 0.0f : std::atan2(-x, z); }

float control_state(int32_t control) {
  return input_manager::instance != nullptr ? input_manager::instance->get_control_state(control) : 0.0f;
}
bool control_pressed(int32_t control) {
  return input_manager::instance != nullptr && input_manager::instance->get_control_delta(control) == 1.0f;
}

void post_board_message(const std::string& text) {
  if (auto post = get_frontend_services().post_message) post(text.c_str(), ai_camera_message_seconds, opaque_white);
}

// The camera's relative po turned to look at point.
po looking_at(const po& from, const vector3d& point) {
  po turned = from;
  turned.look_at(point);
  return turned;
}

}  // namespace

// --- camera ------------------------------------------------------------------------------------------

camera::camera(entity* parent, const entity_id& identity, entity_flavor kind) : entity(identity, kind, 0u) {
  if (parent != nullptr) link->set_parent(parent);
  flag_word1 &= ~F1_FLAG20;
  microphone = new mic(this, entity_id::make_unique(), entity_flavor::MIC);
  time_interface& t = create_time_interface(*this);
  t.time_mode = 1;
  t.time_dilation = 1.0f;
}

camera::~camera() {
  // The pointer is taken before the handle is reset, or there would be nothing left to delete. If
  // the microphone has already gone it is null, and the delete does nothing.
  mic* own = microphone.get();
  microphone.reset();
  delete own;
}

po camera::relative_of(const po& absolute) {
  entity* parent = link != nullptr ? link->parent : nullptr;
  if (parent == nullptr) return absolute;
  po out;
  // The absolute pose is applied first and the parent's inverse second; the other order would give
  // a different pose whenever the parent is turned.
  absolute.multiply(parent->get_abs_po()->inverse(), out);
  return out;
}

vector3d camera::relative_position_of(const vector3d& absolute) {
  entity* parent = link != nullptr ? link->parent : nullptr;
  return parent == nullptr ? absolute : parent->get_abs_po()->inverse_xform_point(absolute);
}

bool camera::sync_to(entity* other) {
  if (frozen() || other == nullptr) return true;
  set_rel_po(relative_of(*other->get_abs_po()));
  return true;
}

void camera::apply_view() {
  geometry_manager* gm = geometry_manager::instance;
  if (gm == nullptr) return;
  const po& at = *get_abs_po();
  const vector3d eye = at.get_position();
  gm->set_view(eye, eye + at.get_z_facing(), at.get_y_facing());
}

void camera::get_view_axes(vector3d* forward, vector3d* up) {
  const po& at = *get_abs_po();
  if (forward != nullptr) *forward = at.get_z_facing();
  if (up != nullptr) *up = at.get_y_facing();
}

vector3d camera_sweep(entity&, const vector3d& start, float radius, vector3d move, level_region_entry* region) {
  if (move.length2() > 0.00001f) {
    vector3d hit, normal;
    // First cut the move short at a wall, 0.01 before the hit: a wall 2.0 away leaves a move of
    // 1.99. A hit at the start itself leaves no move at all.
    if (segment_hit(start, start + move, region, hit, normal)) {
      const vector3d to_hit = hit - start;
      const float distance = to_hit.length();
      move = distance > 0.0f ? to_hit * ((distance - 0.01f) / distance) : vector3d(0.0f, 0.0f, 0.0f);
    }
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    const vector3d test = start + move;
    vector3d contact;
    // A true result means the sphere fits at test. Otherwise contact is the touching point, and
    // the centre is pushed straight away from it.
    if (world_sphere_sweep(test, radius, move, region, contact, true)) return test;
    const vector3d d = test - contact;
    const float length = d.length();
    // With the centre right on the contact there is no direction to push in, so the sweep gives up
    // and returns start.
    if (length == 0.0f) break;
    // Brings the centre to radius + 0.0001 from the contact. With radius 0.3 and a contact 0.2
    // away the push is 0.1001. The push may run into another surface, hence the repeated attempts.
    move += d * ((radius + 0.0001f - length) / length);
  }
  return start;
}

// --- station_camera ------------------------------------------------------------------------------

void station_camera::frame_advance(float dt) {
  if (entity* hero = first_hero()) look_at(hero->get_abs_position());
  entity::frame_advance(dt);
  if (microphone != nullptr) microphone->frame_advance(dt);
}

// --- game_camera -----------------------------------------------------------------------------------

game_camera::game_camera(const entity_id& identity, entity* follow, entity_flavor kind)
    : camera(nullptr, identity, kind), target(follow) {}

bool game_camera::sync_to(entity* other) {
  if (frozen()) return true;
  camera::sync_to(other);
  // Makes the next motion_step go straight for its desired place instead of gliding there from the
  // old one.
  valid = false;
  moved = false;
  saved_po = po();
  return true;
}

namespace {
// One variable serves every game camera. That works because frame_advance writes it just before it
// calls motion_step, so a new caller of motion_step has to set it first.
vector3d follow_look_point;  // written by each follow update, read by its motion step
}

void game_camera::frame_advance(float dt) {
  if (frozen()) {
    valid = false;
    return;
  }
  if (target == nullptr) return;
  vector3d tp = target->get_abs_position();
  target_position = tp;
  target_height = tp.y;
  const vector3d fwd = target->get_abs_po()->get_z_facing();
  if (out_of_world(tp)) {
    warningf("camera target went out of the world!!");
    tp = target->get_abs_position();
  }
  level_region_entry* target_region = target->get_primary_region();
  const bool in_world = target_region != nullptr;
  vector3d look = tp + fwd;
  // For a target at the origin facing +z, look is (0, 0, 1) and behind is (0, 0.7, -2). A target
  // in no region leaves the camera where it is and skips the probes, but the camera still turns to
  // look.
  vector3d behind = in_world ? vector3d(tp.x - 2.0f * fwd.x, tp.y + 0.7f - 2.0f * fwd.y, tp.z - 2.0f * fwd.z)
                             : get_abs_position();
  vector3d top = tp + vector3d(0.0f, 3.0f, 0.0f);
  vector3d hit, normal;
  // Probe for a ceiling up to 3 above the target. One found 2.0 up puts top at 1.7, and both the
  // look point and the camera's place are held below it.
  if (in_world && segment_hit(tp, top, target->get_region(), hit, normal)) {
    top = vector3d(hit.x, hit.y - 0.3f, hit.z);
    look.y = std::min(look.y, top.y);
    behind.y = std::min(behind.y, top.y);
  }
  follow_look_point = vector3d(tp.x, std::min(tp.y + 0.7f, top.y), tp.z);
  if (in_world && segment_hit(tp, behind, target->get_region(), hit, normal)) {
    behind = hit + normal * 0.3f;
    const float distance_squared = (behind - look).length2();
    // A wall has pushed the place closer to the look point, so it is raised by what the distance
    // lacks of 3: at distance 2 it rises by 1. Surfaces facing well downward are left out, and the
    // clamp to top follows because this can lift it through the ceiling.
    if (normal.y > -0.5f && distance_squared > 0.0001f) behind.y += 3.0f - std::sqrt(distance_squared);
  }
  behind.y = std::min(behind.y, top.y);
  // A zero move makes the sweep only push the place out of geometry it already touches.
  if (in_world) behind = camera_sweep(*this, behind, sweep_radius, vector3d(0.0f, 0.0f, 0.0f), get_region());
  motion_step(look, behind, dt);
}

// Eases in polar form about the target, so the camera swings round it rather than cutting through
// it. It relies on target_position from the same frame. When valid is false the easing is skipped
// and only the final sweep limits the jump.
void game_camera::motion_step(const vector3d& look, const vector3d& desired, float dt) {
  const vector3d c_pos = get_abs_position();
  vector3d n = desired;
  if (valid) {
    const vector3d c(c_pos.x - target_position.x, 0.0f, c_pos.z - target_position.z);
    const vector3d d(desired.x - target_position.x, 0.0f, desired.z - target_position.z);
    const float rc = c.length(), rd = d.length();
    const float ac = heading(c.x, c.z), ad = heading(d.x, d.z);
    const float dr = rd - rc;
    // Wrapping picks the short way round: from heading 3.0 to -3.0 the plain difference is -6.0,
    // the wrapped one about +0.28.
    const float da = wrap_pi(ad - ac);
    // Each part closes a share of its gap per second: 6 for radius, 3 for angle, 2 for height. A
    // radius gap of 1.0 at dt 1/60 moves 0.1. Tiny gaps are left alone.
    const float radial = std::fabs(dr) > 0.001f * dt ? 6.0f * dr * dt : 0.0f;
    const float angular = std::fabs(da * rc) > 0.001f * dt ? 3.0f * da * dt : 0.0f;
    const float r = rc + radial, a = ac + angular;
    n = vector3d(target_position.x - r * std::sin(a), c_pos.y + 2.0f * (desired.y - c_pos.y) * dt,
                 target_position.z + r * std::cos(a));
    const vector3d step = n - c_pos;
    // Limits the eased step to 10 units a second, about 0.167 at dt 1/60.
    const float cap = 10.0f * dt;
    if (step.length() > cap) n = c_pos + step * (cap / step.length());
    vector3d hit, normal;
    // If a wall more than 1.25 (1.5625 squared) from the look point hides the eased place, easing
    // would leave the camera behind it, so it heads directly for the desired place.
    if (target != nullptr && segment_hit(follow_look_point, n, target->get_region(), hit, normal) &&
        (hit - follow_look_point).length2() > 1.5625f) {
      n = desired;
    }
  }
  n = camera_sweep(*this, c_pos, sweep_radius, n - c_pos, get_region());
  if (out_of_world(n)) {
    warningf("camera went out of the world!!");
    n = target != nullptr ? target->get_abs_position() : c_pos;
  }
  set_rel_position(relative_position_of(n));
  look_at(look);
  valid = true;
  last_po = *get_abs_po();
}

// The mouselook orbit (and the AI camera's chase mode): a head point above the target, the camera
// pitched and turned about it, pulled in by walls and backing away at most 10 units a second.
void game_camera::orbit_update(float& pitch, float& yaw, float& last_distance, float chase_distance, float dt) {
  if (target == nullptr) return;
  const vector3d tp = target->get_abs_position();
  vector3d head = tp + vector3d(0.0f, 1.2f, 0.0f);
  level_world* w = level_world::instance;
  if (level_terrain* terrain = w != nullptr ? w->get_terrain() : nullptr) {
    vector3d hit, normal;
    if (terrain->intersect_segment(tp, head, hit, normal)) head = hit;
  }
  // Lowered after the terrain test, so the head point is 0.9 above the target in the open and 0.3
  // under the hit when terrain is in between.
  head.y -= 0.3f;
  // pitch and yaw are the caller's own fields, so the limits are written back and input beyond
  // them does not build up.
  pitch = std::clamp(pitch, -1.3f, 1.0f);
  yaw = wrap_pi(yaw);
  po pitch_rotation, yaw_rotation, turned, frame;
  pitch_rotation.make_rotate_x(pitch);
  yaw_rotation.make_rotate_y(yaw);
  // Pitch is applied first, then yaw, then the target's own pose, so the orbit turns along with
  // the target. m below is the camera's wanted place and p the point it looks at; a negative
  // chase_distance puts m behind.
  pitch_rotation.multiply(yaw_rotation, turned);
  turned.multiply(*target->get_abs_po(), frame);
  vector3d m = frame.xform_point(vector3d(0.0f, 0.6f * std::fabs(pitch) + 0.6f - 0.9f, chase_distance));
  const vector3d p = frame.xform_point(vector3d(0.0f, 1.2f * std::fabs(pitch) + (tp.y - head.y), 1.0f));
  const vector3d v = m - head;
  const float vl = v.length();
  if (vl > 0.00001f) {
    vector3d hit, normal;
    // The ray runs 0.3 past the wanted place and the result stops 0.3 before the hit, so a wall
    // just behind the camera counts too. With m 1.6 away and a wall at 1.0, the camera goes to
    // 0.7.
    if (segment_hit(head, head + v * ((vl + 0.3f) / vl), target->get_region(), hit, normal)) {
      const vector3d h = hit - head;
      const float hl = h.length();
      m = hl > 0.00001f ? head + h * ((hl - 0.3f) / hl) : get_abs_position();
    }
  }
  vector3d from = m;
  const float ml = (m - head).length();
  // Coming closer happens at once, so a wall never stays between head and camera for the sake of
  // smoothness; only moving away is slowed. From 0.7 toward 1.6 at dt 1/60 the camera reaches
  // about 0.87.
  if (valid && last_distance < ml && ml > 0.00001f) {
    from = head + (m - head) * (last_distance / ml);
    const vector3d back = m - from;
    const float cap = 10.0f * dt;
    if (back.length() > cap) m = from + back * (cap / back.length());
  }
  const vector3d f = camera_sweep(*this, from, sweep_radius, m - from, get_region());
  // Measured after the sweep, so the next frame backs away from where the camera really ended up.
  last_distance = (f - head).length();
  valid = true;
  set_rel_position(relative_position_of(f));
  look_at(p);
}

// --- quillo_camera ---------------------------------------------------------------------------------

quillo_camera::quillo_camera(const entity_id& identity, entity_flavor kind) : game_camera(identity, nullptr, kind) {}

bool quillo_camera::sync_to(entity* other) { return game_camera::sync_to(other); }

void quillo_camera::frame_advance(float dt) {
  if (microphone != nullptr) microphone->frame_advance(dt);
  if (frozen()) return;
  entity* parent = link != nullptr ? link->parent : nullptr;
  if (collide_with_world) {
    vector3d pos = get_abs_position();
    // The probe starts from the last place known to be free. After a sync_to there is none, so it
    // starts from the look target, which is kept in the parent's space and must be made absolute
    // first.
    const vector3d start =
        valid ? last_clear_position : (parent != nullptr ? parent->get_abs_po()->xform_point(look_target) : look_target);
    level_region_entry* region = get_region();
    const vector3d v = pos - start;
    const float vl = v.length();
    if (vl > 0.00001f) {
      vector3d hit, normal;
      level_region_entry* ended = nullptr;
      if (segment_hit(start, start + v * ((vl + 0.3f) / vl), region, hit, normal, &ended)) {
        pos = hit - v * (0.3f / vl);
        // The sweep has to start its query in the region where the segment ended, which may not be
        // the camera's own.
        if (ended != nullptr) region = ended;
      }
    }
    pos = camera_sweep(*this, start, sweep_radius, pos - start, region);
    last_clear_position = pos;
    valid = true;
    set_rel_position(relative_position_of(pos));
  }
  // rel_po and look_target are both in the parent's space, so no conversion is needed here. It
  // comes after the collision step because the direction depends on the final position.
  po r = looking_at(rel_po, look_target);
  if (std::fabs(roll) >= 0.001f) {
    po roll_rotation, rolled;
    roll_rotation.make_rotate_z(roll);
    // Roll goes first, about the camera's own z axis, so it tilts the picture without changing the
    // place or the look direction.
    roll_rotation.multiply(r, rolled);
    r = rolled;
  }
  set_rel_po(r);
}

bool quillo_camera::camera_slide_to(const vector3d& position, const vector3d& look_at_point, float to_roll, float speed) {
  if (speed < 1.0f) fatal_errorf("slide_to requires that speed be >1.0f");
  // speed divides the remaining way and dt plays no part, so the pace depends on how often this is
  // called. At speed 4 a distance of 8 becomes 6, then 4.5, and arrives after 24 calls; speed 1
  // arrives in one.
  const float f = 1.0f / speed;
  const vector3d now = rel_po.get_position();
  set_rel_position(now + (position - now) * f);
  look_target += (look_at_point - look_target) * f;
  roll += (to_roll - roll) * f;
  return (rel_po.get_position() - position).length() <= 0.01f && (look_target - look_at_point).length() <= 0.01f &&
         std::fabs(roll - to_roll) <= 0.01f;
}

vector3d quillo_camera::orbit_point(const vector3d& centre, float orbit_radius, float azimuth, float elevation) {
  entity* parent = link != nullptr ? link->parent : nullptr;
  // Only the parent's position is taken off, not its rotation, so the angles stay in world
  // directions. Azimuth 0 lies along +x, and elevation changes the height alone: radius 2 at 30
  // degrees gives 2 outward and 1 up.
  const vector3d c = parent != nullptr ? centre - parent->get_abs_position() : centre;
  return vector3d(c.x + orbit_radius * std::cos(azimuth), c.y + orbit_radius * std::sin(elevation), c.z + orbit_radius * std::sin(azimuth));
}

bool quillo_camera::camera_slide_to_orbit(const vector3d& centre, float orbit_radius, float azimuth, float elevation,
                                          float speed) {
  // Passing the present roll as the goal leaves roll unchanged and lets the arrival test depend on
  // position and look point only.
  return camera_slide_to(orbit_point(centre, orbit_radius, azimuth, elevation), centre, roll, speed);
}

void quillo_camera::camera_orbit(const vector3d& centre, float orbit_radius, float azimuth, float elevation) {
  // Only the target and position are set here; the turn toward centre happens in the next
  // frame_advance.
  look_target = centre;
  set_rel_position(orbit_point(centre, orbit_radius, azimuth, elevation));
}

// --- mouselook_camera ------------------------------------------------------------------------------

bool mouselook_camera::sync_to(entity* other) {
  if (frozen()) return true;
  game_camera::sync_to(other);
  pitch = yaw = 0.0f;
  return true;
}

void mouselook_camera::frame_advance(float dt) {
  // The microphone is stepped before the frozen test, so it keeps running while the camera stands
  // still.
  if (microphone != nullptr) microphone->frame_advance(dt);
  if (frozen()) return;
  pitch += 4.0f * control_state(8) * dt;
  yaw -= 4.0f * control_state(9) * dt;
  orbit_update(pitch, yaw, last_distance, -1.6f, dt);
}

// --- sniper_camera ---------------------------------------------------------------------------------

bool sniper_camera::sync_to(entity* other) {
  if (frozen()) return true;
  game_camera::sync_to(other);
  pitch = yaw = 0.0f;
  return true;
}

namespace {
void put_global_zoom(float z) {
  // The zoom is shared by all views, so the projection is rebuilt only when the value changes.
  // Without a manager the value is still stored.
  if (geometry_manager::zoom == z) return;
  geometry_manager::zoom = z;
  if (geometry_manager::instance != nullptr) geometry_manager::instance->update_projection();
}
}  // namespace

void sniper_camera::frame_advance(float dt) {
  if (zoom != target_zoom) {
    if (zoom_time_left > 0.0f) {
      zoom_time_left = std::max(0.0f, zoom_time_left - dt);
      zoom += zoom_rate * dt;
      // The sign of the rate tells which side the target is approached from, so an overshooting
      // step lands exactly on it. Running out of time below does the same for a step that falls
      // short.
      if ((zoom_rate < 0.0f && zoom <= target_zoom) || (zoom_rate > 0.0f && zoom >= target_zoom)) {
        zoom = target_zoom;
        zoom_time_left = 0.0f;
      }
    }
    if (zoom_time_left <= 0.0f) zoom = target_zoom;
  }
  put_global_zoom(zoom);
  game_camera::frame_advance(dt);
}

void sniper_camera::set_zoom(float) {
  if (!set_zoom_warned) {
    // The flag is static, so the warning is printed once for all sniper cameras together.
    set_zoom_warned = true;
    debug_print("Warning: %s function has been disabled.\n", "sniper_camera::set_zoom");
  }
  zoom_time_left = 0.0f;
  target_zoom = zoom = 1.0f;
  put_global_zoom(1.0f);
}

void sniper_camera::zoom_to(float z, float seconds) {
  if (seconds <= 0.0f) return set_zoom(z);
  target_zoom = 1.0f;
  zoom_time_left = seconds;
  // The rate covers the whole gap in the given time: from 0.5 over 2 seconds it is 0.25 a second.
  // frame_advance then does the moving.
  zoom_rate = (1.0f - zoom) / seconds;
}

// --- ai_camera -------------------------------------------------------------------------------------

ai_camera::ai_camera(const entity_id& identity, entity* follow, entity_flavor kind) : game_camera(identity, follow, kind) {
  // The distance is static, so making another AI camera resets it for those already there.
  chase_distance = start_chase_distance;
}

namespace {

// The level's AI characters in world list order: every entity with an AI that is not a hero.
node_vector<entity*> ai_characters() {
  node_vector<entity*> out;
  level_world* w = level_world::instance;
  if (w == nullptr) return out;
  for (entity* e : w->get_entities()) {
    // The list is built anew for each call and holds plain pointers, so it must not be kept across
    // frames.
    if (e != nullptr && e->ai != nullptr && !w->is_hero(e)) out.push_back(e);
  }
  return out;
}

}  // namespace

void ai_camera::step_target(bool forward) {
  const node_vector<entity*> list = ai_characters();
  if (list.empty()) {
    tracked = nullptr;
  } else {
    auto at = std::find(list.begin(), list.end(), tracked);
    if (at == list.end()) {
      // A null or vanished tracked entity is not in the list, so stepping begins at the near end:
      // the first going forward, the last going back. With A, B, C, forward from C gives A.
      tracked = forward ? list.front() : list.back();
    } else if (forward) {
      tracked = ++at == list.end() ? list.front() : *at;
    } else {
      tracked = at == list.begin() ? list.back() : *--at;
    }
    post_board_message("Tracking '" + std::string(tracked->id.get_name().c_str()) + "'");
  }
  pitch = yaw = 0.0f;
  chase_distance = start_chase_distance;
}

void ai_camera::frame_advance(float dt) {
  if (microphone != nullptr) microphone->frame_advance(dt);
  if (control_pressed(279)) next_target();
  else if (control_pressed(280)) previous_target();
  if (control_pressed(281)) {
    mode = mode + 1 > 2 ? 0 : mode + 1;
    static const char* const names[] = {"Chase mode", "Eye mode", "Eye mode 2"};
    post_board_message(names[mode]);
  }
  // A tracked character that left the level is forgotten.
  const node_vector<entity*> list = ai_characters();
  if (tracked != nullptr && std::find(list.begin(), list.end(), tracked) == list.end()) tracked = nullptr;
  if (tracked == nullptr) next_target();
  if (tracked == nullptr) return;
  // orbit_update follows target, so it has to be set to the tracked character before the chase
  // view runs.
  target = tracked;
  // The eye modes look from the character's eye node: along the node's axis (turned to the
  // character's own side), or as the character faces. Without a node every mode is the chase view.
  auto eye_of = get_ai_services().eye_node;
  if (entity* eye = mode != 0 && eye_of != nullptr ? eye_of(tracked.get()) : nullptr) {
    // Cleared on each eye frame, so going back to chase mode starts from the default orbit.
    pitch = yaw = 0.0f;
    chase_distance = start_chase_distance;
    po pose;
    if (mode == 1) {
      vector3d look = eye->get_abs_po()->get_z_facing();
      // The eye node's axis may point out of the back of the head; a negative dot product with the
      // character's facing shows that, and the axis is flipped.
      if (vector3d_dot(look, tracked->get_abs_po()->get_z_facing()) < 0.0f) look = look * -1.0f;
      if (look.length2() > 1e-10f) look = look * (1.0f / look.length());
      pose.look_at(look);
    } else {
      pose = *tracked->get_abs_po();
    }
    pose.set_position(eye->get_abs_position());
    set_rel_po(relative_of(pose));
    return;
  }
  if (control_state(101) != 0.0f) pitch += 4.0f * dt;
  if (control_state(102) != 0.0f) pitch -= 4.0f * dt;
  if (control_state(103) != 0.0f) yaw += 4.0f * dt;
  if (control_state(104) != 0.0f) yaw -= 4.0f * dt;
  if (control_state(109) != 0.0f) chase_distance += dt;
  if (control_state(110) != 0.0f) chase_distance -= dt;
  // Distances are negative because the camera is behind: -1.6 is nearest and -9.6 farthest, and
  // holding a control shifts it by one unit a second.
  chase_distance = std::clamp(chase_distance, -9.6f, -1.6f);
  orbit_update(pitch, yaw, last_distance, chase_distance, dt);
}

// --- interp_camera ---------------------------------------------------------------------------------

void interp_camera::frame_advance(float dt) {
  if (target != nullptr) {
    const po& t = *target->get_abs_po();
    // Two up and three back along the target's own axes: (0, 2, -3) for an unturned target at the
    // origin. Without a target the camera goes on toward the last desired_po.
    const vector3d desired = t.get_position() + t.get_y_facing() * 2.0f - t.get_z_facing() * 3.0f;
    auto aim_point = get_ai_services().entity_aim_point;
    // The direction is taken from where the camera is now, not from desired, so it keeps aiming at
    // the target while still on its way.
    vector3d dir = (aim_point != nullptr ? aim_point(target.get()) : t.get_position()) - get_abs_position();
    if (dir.length2() > 1e-10f) dir = dir * (1.0f / dir.length());
    po aim;
    aim.look_at(dir);
    aim.set_position(desired);
    desired_po = aim;
  }
  step_toward_desired(dt, false, false);
}

void interp_camera::step_toward_desired(float dt, bool snap_position, bool snap_rotation) {
  const po& now = *get_abs_po();
  quaternion current, desired, rotation;
  now.get_quaternion(current);
  desired_po.get_quaternion(desired);
  if (snap_rotation) {
    rotation = desired;
  } else {
    const float g = dt * turn_rate;
    // At turn_rate 3 and dt 1/60 each frame turns 0.05 of the remaining angle. On a long frame g
    // reaches 1 and the goal is taken directly, so the turn cannot overshoot.
    if (g < 1.0f) quaternion_slerp(rotation, current, desired, g);
    else rotation = desired;
  }
  const vector3d at = now.get_position();
  const vector3d goal = desired_po.get_position();
  vector3d position = goal;
  if (!snap_position) {
    float step[3];
    const float diffs[3] = {goal.x - at.x, goal.y - at.y, goal.z - at.z};
    const float rates[3] = {axis_rates.x, axis_rates.y, axis_rates.z};
    for (int i = 0; i < 3; ++i) {
      const float limit = dt * rates[i];
      const float clamped = std::clamp(diffs[i], -limit, limit);
      const float factor = dt * rates[i] < 1.0f ? dt * rates[i] : 1.0f;
      const float proportional = diffs[i] * factor;
      // rate_blend mixes a step in proportion to the gap (0) with one of constant speed (1). With
      // gap 4, rate 0.75 and dt 0.1 these are 0.3 and 0.075, and a blend of 0.5 gives 0.1875.
      step[i] = proportional == clamped ? proportional : proportional * (1.0f - rate_blend) + clamped * rate_blend;
    }
    position = at + vector3d(step[0], step[1], step[2]);
  }
  po made;
  made.from_position_quaternion_scale(position, rotation, 1.0f);
  set_rel_po(relative_of(made));
}

}  // namespace zv
