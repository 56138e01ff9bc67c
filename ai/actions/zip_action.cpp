/*
 * Moves an AI's body from where it stands to a point on a surface, as a phase machine run by
 * configure, start, a per-frame update and stop. start chooses the first phase and resets the
 * counters. update turns the body, waits for the launch clip, lengthens the drawn line until
 * progress reaches 1, then calls begin_flight, which sets up the orientation blends that fly plays
 * out. fly ends in land, or in phase DONE when scenery blocks the way. Floor following and
 * character collision are switched off during a run, and stop restores both, so a started run must
 * be stopped.
 */
#include "ai/actions/zip_action.h"

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion_math.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/kinds/polytube.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float five_degrees = 0.0872664650f;
constexpr uint32_t scenery = 0x2003;
const vector3d world_up(0.0f, 1.0f, 0.0f);

using loco_math::unit;

// facing unless it lies within limit of up, then the fallback.
vector3d facing_off(const vector3d& facing, const vector3d& up, float limit, const vector3d& fallback) {
  // With both vectors at unit length the dot product is the cosine of their angle: a limit of 0.99
  // gives the fallback within about 8 degrees of up or its opposite, 0.95 within about 18. A
  // facing parallel to up cannot define a frame.
  const vector3d f = unit(facing);
  return std::fabs(vector3d_dot(f, unit(up))) > limit ? fallback : f;
}

// The body's po built from a facing and up at its position, written through its parent.
void set_body_po(entity* body, const vector3d& facing, const vector3d& up) {
  po m = build_po(facing, up, body->get_abs_position());
  m.orthonormalize();
  body->set_abs_po(m);
}

}  // namespace

zip_action::zip_action(ai_goal* owning_goal) : cached(owning_goal) {
  start_orientation = mid_orientation = landing_orientation = quaternion(1.0f, 0.0f, 0.0f, 0.0f);
  arc.subdivisions = 5;
  arc.type = 2;
}

zip_action::~zip_action() {
  // The pointer is taken before the handle is reset, since the handle no longer leads to the line
  // afterwards.
  polytube* own = line.get();
  line.reset();
  if (own == nullptr) return;
  // Out of the world's lists before it goes: the pools are emptied while a level may still list it.
  if (entity_maker::instance != nullptr) {
    entity_maker::instance->destroy_entity(own);
  } else if (world_dynamics_system::instance == nullptr || !world_dynamics_system::instance->remove_entity(own)) {
    delete own;
  }
}

ai_component* zip_action::body_ai() const {
  ai_component* ai = get_ai();
  return ai != nullptr ? ai : fallback_ai;
}

entity* zip_action::body() const {
  ai_component* ai = body_ai();
  return ai != nullptr ? ai->owner : nullptr;
}

void zip_action::configure(const line_query& query, entity* attach, material* line_mat, entity* hook,
                           float speed_top, float line_acceleration, bool show) {
  target = query;
  // The fallback is found through the goal's AI or the one given by set_ai, so that must be in
  // place before configure runs without an attach entity.
  attach_entity = attach != nullptr ? attach : body();
  line_material = line_mat;
  hook_entity = hook;
  // begin_flight divides by this speed and by 1.5 times it, so it must stay above 0.
  zip_speed = speed_top > 0.0f ? speed_top : 25.0f;
  line_accel = line_acceleration;
  show_line = show;
}

void zip_action::launch_anim() {
  ai_component* ai = body_ai();
  entity* b = body();
  if (ai == nullptr || b == nullptr) return;
  // This is the cosine of the body's tilt from world up. Above 0.8 it leans less than about 37
  // degrees and the ground clip is tried first, with the general clip as the fallback.
  const float up_y = b->get_abs_po()->get_y_facing().y;
  if (up_y <= 0.8f || !ai->play_anim(packed_name("ZIP_LAUNCH_GROUND"), 9, 0xa01, nullptr, nullptr, nullptr, nullptr,
                                     false)) {
    ai->play_anim(packed_name("ZIP_LAUNCH"), 9, 0xa01, nullptr, nullptr, nullptr, nullptr, false);
  }
  // update fires as soon as this flag is raised, so one left over from an earlier clip would
  // release the shot at once.
  b->clear_raised(entity::ANIM_ACTION);
}

void zip_action::start() {
  ai_action::start();
  target.update_local_points();
  entity* b = body();
  ai_component* ai = body_ai();
  if (b == nullptr || ai == nullptr) {
    phase = DONE;
    return;
  }
  if (show_line && line == nullptr) {
    line = static_cast<polytube*>(new_polytube(entity_id::make_unique(), 0));
    if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->add_entity(line.get());
    line->set_visible(false);
  }
  if (show_line && line != nullptr) {
    line->tube_radius = 0.01f;
    line->num_sides = 2;
    line->tiles_per_meter = 15.0f;
    line->set_render_color(color32{255, 255, 255, 255});
    line->set_material(line_material);
    line->curve.control_pts.clear();
    // draw_shot and draw_flight write the points by index and return early when there are fewer
    // than line_points, so the curve is filled with placeholders here.
    for (int32_t i = 0; i < line_points; ++i) line->add_control_pt(vector3d(0.0f, 0.0f, 0.0f));
  }
  const vector3d dir = unit(target.hit_point - b->get_abs_position());
  const vector3d up = b->get_abs_po()->get_y_facing();
  // A cosine above 0.995 puts the target within about 6 degrees of the body's up axis or its
  // opposite, where a yaw turn hardly brings it nearer to facing the target.
  if (!show_line || std::fabs(vector3d_dot(dir, up)) > 0.995f) {
    phase = LAUNCHING;
  } else {
    phase = std::fabs(ai->yaw_to_point(target.hit_point)) > five_degrees ? FACING : LAUNCHING;
  }
  if (phase == LAUNCHING) {
    launch_anim();
  } else {
    ai->play_anim(packed_name("FACING"), 9, 0x805, nullptr, nullptr, nullptr, nullptr, false);
  }
  fired = false;
  progress = extension = 0.0f;
  blend1_time = blend1_duration = blend2_time = blend2_duration = 0.0f;
  speed = 0.0f;
  line_speed = 20.0f;
  // The body has to leave the floor to fly. land turns this on again when it finds a usable
  // surface, and stop does so too.
  if (physical_interface* phys = b->physical.get()) phys->set_flag(physical_interface::FLOOR_FOLLOWING, false);
  if (hook_entity != nullptr) hook_entity->set_visible(false);
  fly_position = fly_start = b->get_abs_position();
}

void zip_action::hide_line_and_hook() {
  if (show_line && line != nullptr) line->set_visible(false);
  if (hook_entity != nullptr) hook_entity->set_visible(false);
}

bool zip_action::update(float dt) {
  entity* b = body();
  ai_component* ai = body_ai();
  if (b == nullptr || ai == nullptr) return true;
  b->set_character_collision(false);
  target.update_local_points();
  switch (phase) {
    case FACING: {
      const vector3d dir = unit(target.hit_point - b->get_abs_position());
      float yaw = ai->yaw_to_point(target.hit_point);
      if (std::fabs(vector3d_dot(dir, b->get_abs_po()->get_y_facing())) > 0.995f) yaw = 0.0f;
      const float max = dt * loco_math::pi;
      // At a dt of 1/60 the most it can turn in a frame is 3 degrees. A yaw of 10 turns by 3 and
      // stays in this phase, a yaw of 4 is left as it is and the launch begins, and a yaw of 2 is
      // turned away completely first.
      if (std::fabs(yaw) < five_degrees || std::fabs(yaw) < max) {
        if (std::fabs(yaw) < max) ai->rotate_yaw(yaw, false);
        phase = LAUNCHING;
        launch_anim();
      } else {
        ai->rotate_yaw(loco_math::clamp_abs(yaw, max), false);
      }
      break;
    }
    case LAUNCHING: {
      if (!fired) {
        // The shot waits for the clip's action flag, or for the clip's end if the flag does not
        // come. The early return keeps the line from being drawn before then.
        if (!b->anim_finished(9) && !b->test_raised(entity::ANIM_ACTION)) return false;
        fired = true;
        b->clear_raised(entity::ANIM_ACTION);
        play_group(b, "ZIP_FIRE");
        if (!show_line) build_arc(b->get_abs_position(), target.hit_point, 0.3f);
        fly_position = fly_start = b->get_abs_position();
      }
      if (show_line) draw_shot(dt);
      // progress stays 0 without a drawn line, so that case goes on to the flight in the same
      // frame it fires.
      if (progress >= 1.0f || !show_line) {
        if (b->sound != nullptr) b->sound.get()->play_3d_sound_grp_at(packed_name("ZIP_HIT"), target.hit_point, 1.0f, 1.0f);
        phase = FLYING;
        ai->play_anim(packed_name("ZIP_FLY"), 9, 0x201, nullptr, nullptr, nullptr, nullptr, false);
        begin_flight();
      }
      break;
    }
    case FLYING:
      if (fly(dt)) hide_line_and_hook();
      break;
    default:
      break;
  }
  return phase == DONE || (phase == LANDING && b->anim_finished(9));
}

void zip_action::begin_flight() {
  entity* b = body();
  const vector3d landing = target.hit_point + target.hit_normal * 0.5f;
  const vector3d d = landing - b->get_abs_position();
  // This turn has to come before start_orientation is read below, so that the blends begin from
  // the upright pose.
  if (!show_line) {
    const po* m = b->get_abs_po();
    vector3d facing = unit(d);
    if (std::fabs(vector3d_dot(facing, world_up)) > 0.99f) {
      facing = facing_off(m->get_z_facing(), world_up, 0.99f, m->get_y_facing());
    }
    set_body_po(b, facing, world_up);
  }
  const po* m = b->get_abs_po();
  start_orientation.from_matrix(*m);
  mid_orientation = landing_orientation = start_orientation;
  const vector3d normal = unit(target.hit_normal);
  const vector3d f = facing_off(m->get_z_facing(), normal, 0.99f, m->get_y_facing());
  const po land = build_po(f, normal, vector3d(0.0f, 0.0f, 0.0f));
  landing_orientation.from_matrix(land);
  if (show_line) {
    // Head first along the flight, facing the surface.
    const vector3d along = unit(d);
    // When the flight runs within about 8 degrees of the normal, the reversed normal is nearly
    // parallel to the flight direction and cannot serve as a facing, so the landing frame's
    // reversed facing is used.
    vector3d face = vector3d_dot(along, normal) > 0.99f || vector3d_dot(along, normal) < -0.99f
                        ? land.get_z_facing() * -1.0f
                        : normal * -1.0f;
    po mid = build_po(face, along, vector3d(0.0f, 0.0f, 0.0f));
    if (vector3d_dot(mid.get_y_facing(), m->get_y_facing()) < 0.0f) mid = build_po(face * -1.0f, along, vector3d(0, 0, 0));
    mid_orientation.from_matrix(mid);
  }
  // Estimates the flight time t for the blends and the clip; fly does its own stepping. Speeding
  // up at 1.5 times zip_speed takes 0.667 s and covers a * 0.222, and the rest is flown at
  // zip_speed. For speed 25 and length 30, a is 37.5 and t is (30 - 8.33) / 25 + 0.667, about 1.53
  // s.
  const float a = 1.5f * zip_speed;
  const float len = d.length();
  float t = std::sqrt(2.0f * a * len) / a;
  if (t > 0.6666667f) t = (len - a * 0.22222224f) / zip_speed + 0.6666667f;
  speed = 0.0f;
  // Each blend lasts a quarter of t, and a negative start time acts as a delay. For t = 2, s is
  // 0.5: the first blend starts at -0.1 and runs from 0.1 to 0.6 s, the second starts at -1.4 and
  // runs from 1.4 to 1.9 s, just before the estimated arrival.
  const float s = 0.25f * t;
  blend1_duration = blend2_duration = s;
  blend1_time = -0.2f * s;
  blend2_time = -(t - 1.2f * s);
  if (entity_anim* fly_anim = b->get_anim(9); fly_anim != nullptr && t > 0.0f) {
    fly_anim->set_timescale(fly_anim->end_time / (0.75f * t));
  }
}

// One frame of flight; true when the flight ended (arrival or an obstacle).
bool zip_action::fly(float dt) {
  entity* b = body();
  const vector3d landing = target.hit_point + target.hit_normal * 0.5f;
  // fly_position travels the straight way to the landing point even when the body follows the arc.
  // Distance, speed and arrival are measured on it, and p is where the body is really put.
  vector3d v = landing - fly_position;
  const float r = v.length();
  bool arriving = r <= 0.0001f;
  if (!arriving) {
    v = v * (1.0f / r);
    // At a zip speed of 25 the speed grows by 62.5 per second, so full speed is reached after 0.4
    // s.
    speed = std::fmin(speed + dt * 2.5f * zip_speed, zip_speed);
    float step = dt * speed;
    if (r < step) {
      arriving = true;
      step = r;
    }
    fly_position = fly_position + v * step;
    vector3d p = fly_position;
    if (!show_line) {
      const float whole = (landing - fly_start).length();
      // The share of the straight way already covered, before this frame's step, picks the point
      // on the arc: 15 left of 20 gives 0.25.
      if (whole > 0.0f) arc.point_at(1.0f - r / whole, p);
      // Looks from the straight path up to 1.5 above the arc point. If scenery is in between, the
      // body is placed 1.5 off that surface along its normal.
      line_query lift;
      lift.start = fly_position;
      lift.end = p + world_up * 1.5f;
      if (lift.check(scenery, false)) p = lift.hit_point + lift.hit_normal * 1.5f;
    }
    // The body's way to p is tested before it moves, so a blocked body stays where it was and land
    // is skipped. The last step is not tested, as it ends close to the target surface.
    if (!arriving && level_world::instance != nullptr) {
      vector3d hit, normal;
      if (level_world::instance->world_segment_query(b->get_abs_position(), p, b->get_primary_region(), scenery, hit,
                                                     normal, nullptr, nullptr)) {
        phase = DONE;
        return true;
      }
    }
    const vector3d moved = p - b->get_abs_position();
    b->set_abs_position(p);
    b->record_frame_motion(moved, dt);
    const vector3d at = b->get_abs_position();
    if (blend1_duration > 0.0f && blend1_duration > blend1_time) {
      blend1_time = std::fmin(blend1_time + dt, blend1_duration);
      if (blend1_time > 0.0f) {
        quaternion q;
        quaternion_slerp(q, start_orientation, mid_orientation, blend1_time / blend1_duration);
        po m;
        m.set_position_orientation_scale(at, q, 1.0f);
        b->set_abs_po(m);
      }
    }
    if (blend2_duration > 0.0f && blend2_duration > blend2_time) {
      blend2_time = std::fmin(blend2_time + dt, blend2_duration);
      if (blend2_time > 0.0f) {
        // Marks the first blend as finished, so that from the next frame on it no longer writes an
        // orientation that this one would replace.
        blend1_time = blend1_duration;
        quaternion q;
        quaternion_slerp(q, mid_orientation, landing_orientation, blend2_time / blend2_duration);
        po m;
        m.set_position_orientation_scale(at, q, 1.0f);
        b->set_abs_po(m);
      }
    }
    if (!arriving) {
      if (show_line) draw_flight();
      return false;
    }
  }
  land();
  return true;
}

void zip_action::land() {
  entity* b = body();
  ai_component* ai = body_ai();
  physical_interface* phys = b->physical.get();
  // Without a physical interface that has this flag the body cannot stand on the surface, so the
  // action ends with no landing clip.
  if (phys == nullptr || (phys->flags & physical_interface::SURFACE_FLOOR) == 0) {
    phase = DONE;
    return;
  }
  play_group(b, "ZIP_LAND");
  phase = LANDING;
  const vector3d normal = unit(target.hit_normal);
  const po* m = b->get_abs_po();
  set_body_po(b, facing_off(m->get_z_facing(), normal, 0.95f, m->get_y_facing()), normal);
  const bool ground = b->get_abs_po()->get_y_facing().y > 0.8f && (ai->get_flags() & ai_component::WALL_CLING) == 0;
  const bool played =
      (ground && ai->play_anim(packed_name("ZIP_LAND_GROUND"), 9, 0x201, nullptr, nullptr, nullptr, nullptr, false)) ||
      ai->play_anim(packed_name("ZIP_LAND"), 9, 0x201, nullptr, nullptr, nullptr, nullptr, false);
  if (played) {
    if (entity_anim* a = b->get_anim(9)) a->frame_advance(0.0f, false);
  }
  phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
  phys->update_floor(true);
  // If no floor was found under the landing pose, the phase set above is replaced and the action
  // ends without waiting for the clip.
  if (!phys->on_floor) {
    phase = DONE;
    return;
  }
  const po* now = b->get_abs_po();
  const vector3d floor_up = unit(phys->floor_normal);
  // The pose first came from the target's normal; now that a floor is known, the body is set
  // upright on the floor's own normal and the floor is updated again for it.
  set_body_po(b, facing_off(now->get_z_facing(), floor_up, 0.99f, now->get_y_facing()), floor_up);
  phys->update_floor(false);
  b->update_last_po();
  const vector3d zero(0.0f, 0.0f, 0.0f);
  for (const char* key : {"VELOCITY", "ANGULAR_VELOCITY"}) phys->set_ifc_vec(packed_name(key), zero);
  phys->velocity = zero;
}

void zip_action::draw_shot(float dt) {
  if (line == nullptr || attach_entity == nullptr) return;
  const vector3d a = attach_entity->get_abs_position();
  vector3d v = target.hit_point - a;
  const float len = v.length();
  const int32_t n = line_points;
  node_vector<vector3d>& pts = line->curve.control_pts;
  if (static_cast<int32_t>(pts.size()) < n) return;
  if (len > 0.1f) {
    v = v * (1.0f / len);
    // A hook stops 0.25 short of the target. With a length of 10 the reach is 9.75; an extension
    // of 5 gives progress 0.5 and a tip at 4.875, and passing 9.75 sets progress to 1, which
    // starts the flight.
    const float reach = hook_entity != nullptr ? len - 0.25f : len;
    line_speed += dt * line_accel;
    extension += dt * line_speed;
    if (extension > reach) {
      progress = 1.0f;
      extension = reach;
    } else {
      progress = extension / len;
    }
    const vector3d tip = a + v * (reach * progress);
    if (hook_entity != nullptr) {
      po m = *hook_entity->get_abs_po();
      m.set_position(tip);
      m.look_at(tip - v);
      hook_entity->set_abs_po(m);
      if (!hook_entity->is_visible()) {
        hook_entity->set_visible(true);
        hook_entity->update_last_po();
      }
      hook_entity->compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
    }
    pts[0] = tip;
    // Passing the line's direction as up leaves the x and z axes lying across the line. A nearly
    // vertical line takes the x axis as its facing, because world_up would be parallel to it.
    const po side = build_po(std::fabs(v.y) > 0.99f ? vector3d(1.0f, 0.0f, 0.0f) : world_up, v, vector3d(0, 0, 0));
    const float k = static_cast<float>(n - 1) / 2.0f;
    const float spacing = progress * reach / static_cast<float>(n - 1);
    float sign = 1.0f;
    for (int32_t i = 1; i <= n - 2; ++i) {
      const int32_t m_index = n - 1 - i;
      const vector3d axis = (m_index % 2) != 0 ? side.get_x_facing() : side.get_z_facing();
      // The sideways offset is largest mid-line and mid-shot. With 10 points k is 4.5, so m_index
      // 8 gives 0.22 and m_index 4 gives 0.89. The second factor is 1 at progress 0.5 and 0 at
      // progress 1, so the line is straight when it strikes.
      const float amount = (k - std::fabs(static_cast<float>(m_index) - k)) / k * (1.0f - 2.0f * std::fabs(progress - 0.5f));
      pts[static_cast<size_t>(i)] = a + v * (static_cast<float>(m_index) * spacing) + axis * (sign * amount);
      // The axis changes at each point and the sign after each odd one, so the offsets go z, x,
      // -z, -x and wind round the line like a corkscrew.
      if ((m_index % 2) != 0) sign = -sign;
    }
  } else {
    // At 0.1 or less the length is too small to divide by, so the line collapses onto the target
    // and the shot counts as finished at once.
    for (int32_t i = 0; i < n - 1; ++i) pts[static_cast<size_t>(i)] = target.hit_point;
    if (hook_entity != nullptr) {
      po m = *hook_entity->get_abs_po();
      m.set_position(target.hit_point + target.hit_normal * 0.25f);
      m.look_at(target.hit_point + target.hit_normal);
      hook_entity->set_abs_po(m);
    }
    progress = 1.0f;
  }
  pts[static_cast<size_t>(n - 1)] = a;
  line->curve.dirty = true;
  line->curve.rebuild();
  line->compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
  line->set_visible(true);
}

void zip_action::draw_flight() {
  if (line == nullptr || attach_entity == nullptr) return;
  node_vector<vector3d>& pts = line->curve.control_pts;
  const int32_t n = line_points;
  if (static_cast<int32_t>(pts.size()) < n) return;
  const vector3d a = attach_entity->get_abs_position();
  const vector3d v = target.hit_point - a;
  if (v.length() > 0.0001f) {
    const vector3d tip = hook_entity != nullptr ? hook_entity->get_abs_position() : target.hit_point;
    pts[0] = tip;
    for (int32_t i = 1; i < n - 1; ++i) {
      // Points run from the tip at index 0 to the attach entity at the last one: with 10 points,
      // index 1 lies 8/9 of the way to the target and index 8 lies 1/9.
      pts[static_cast<size_t>(i)] = a + v * (static_cast<float>(n - 1 - i) / static_cast<float>(n - 1));
    }
  } else {
    for (int32_t i = 0; i < n - 1; ++i) pts[static_cast<size_t>(i)] = target.hit_point;
  }
  pts[static_cast<size_t>(n - 1)] = a;
  line->curve.dirty = true;
  line->curve.rebuild();
  line->compute_sector(level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr, false);
  line->set_visible(true);
}

void zip_action::build_arc(const vector3d& s, const vector3d& e, float bulge) {
  const vector3d d = e - s;
  // For a bulge of 0.3 and a distance of 20, h is 6 and the three inner points rise by 3, 6 and 3.
  const float h = bulge * d.length();
  arc.control_pts.clear();
  arc.control_pts.push_back(s);
  const float fractions[3] = {0.25f, 0.5f, 0.75f};
  const float lifts[3] = {0.5f * h, h, 0.5f * h};
  for (int i = 0; i < 3; ++i) {
    const vector3d q = s + d * fractions[i];
    const vector3d lifted = q + world_up * lifts[i];
    line_query probe;
    probe.start = q;
    probe.end = lifted + world_up;
    vector3d point = lifted;
    // Something lies between the straight way and one unit above the raised point. The point then
    // moves one unit off that surface, or back onto the straight way if that would put it lower.
    if (probe.check(3, false)) {
      const vector3d above = probe.hit_point + unit(probe.hit_normal);
      point = above.y > q.y ? above : q;
    }
    arc.control_pts.push_back(point);
  }
  arc.control_pts.push_back(e);
  arc.subdivisions = 10;
  arc.type = 2;
  // A B-spline passes near its control points only: with its ends reflected it starts at the body
  // and ends on the target, where the flight ends.
  arc.end_points = true;
  arc.dirty = true;
  arc.rebuild();
}

void zip_action::stop() {
  ai_action::stop();
  entity* b = body();
  if (b != nullptr) {
    // A run that ended without landing can leave the body tilted from the flight, so it is stood
    // upright. In phase LANDING it keeps the pose it has on the surface.
    if (phase == DONE || phase == FLYING) {
      const po* m = b->get_abs_po();
      set_body_po(b, facing_off(m->get_z_facing(), world_up, 0.99f, m->get_y_facing()), world_up);
    }
    if (show_line && line != nullptr) line->set_visible(false);
    if (physical_interface* phys = b->physical.get()) phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
    b->set_character_collision(true);
    b->kill_anim(9);
  }
  if (hook_entity != nullptr) hook_entity->set_visible(false);
  // These were lent for one run, so configure has to supply them again before the next start.
  line_material = nullptr;
  hook_entity = nullptr;
}

}  // namespace zv
