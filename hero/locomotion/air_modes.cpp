// The hero in the air: FALL and JUMP, their exit checks (landing, grabs of walls and ceilings,
// hang, zip and swing starts) and the takeoffs, launches, double jump and air steering.

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion_math.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/input_api.h"
#include "visual/entity_anim.h"

namespace zv {

using M = zelvan_mode;

namespace {

constexpr uint32_t flag_special_crawl = 0x1000;  // physical: cleared while a crawl move owns the hero
constexpr uint32_t ai_airborne = 0x10;           // AI flags2
constexpr uint32_t play_once = 0xa01;
constexpr uint32_t play_overlay = 0xa09;
constexpr uint32_t contact_this_frame = physical_interface::TOUCHED | physical_interface::COLLIDED;
const vector3d world_up{0.0f, 1.0f, 0.0f};

using loco_math::flat_unit;
using loco_math::unit;

vector3d flat_facing(entity& e) { return flat_unit(e.get_abs_po()->get_z_facing()); }

// The jump modes' impulses are held to 1e11 on each axis: the forces come from the tuning of the
// hero's AI file as it stands, and a jump_force of 1e38 would throw him past any level. A NaN
// axis (from the binary form of a damaged file) gives nothing.
constexpr float impulse_limit = 1e11f;
vector3d limited_impulse(const vector3d& v) {
  // A NaN compares false with both bounds, so the clamp alone would not hold it and it is tested
  // first. An infinite axis ends at the limit with its sign kept.
  auto limit = [](float f) { return std::isnan(f) ? 0.0f : std::clamp(f, -impulse_limit, impulse_limit); };
  return vector3d(limit(v.x), limit(v.y), limit(v.z));
}

// Falls back to 1 for an entity without render data, so the ceiling probe of transition_from_jump
// keeps its plain length.
float render_scale_y(const entity& e) { return e.ext != nullptr && e.ext->render ? e.ext->render->scale.y : 1.0f; }

void vibrate(float intensity, float duration) {
  input_manager* m = input_manager::instance;
  if (m != nullptr && m->vibration != nullptr) m->vibration->start(intensity, duration, 0.0f, 0.0f, 1, 0.3f);
}

}  // namespace

// Returns the static hook by reference, so assigning through it replaces the jolt for every later
// landing. land_from_air calls it without a test, so it must stay callable.
landing_jolt_hook& landing_jolt() {
  static landing_jolt_hook hook = &jolt_cam;
  return hook;
}

// Used by update_jump when the leap is not run straight from a running takeoff. Vertical speed and
// pending forces are cleared before the impulse, so the height does not depend on what he was
// doing before; horizontal speed is left alone.
void zelvan_locomotion::launch() {
  entity* body = get_entity();
  body->clear_raised(entity::ANIM_ACTION);
  physical_interface* p = physics();
  if (p == nullptr) return;
  p->velocity.y = 0.0f;
  zero_forces(p);
  // Off a vehicle the hero leaps up and backward at 45 degrees.
  const vector3d dir = vehicle_exit_airborne ? unit(world_up - flat_facing(*body)) : world_up;
  p->apply_force(limited_impulse(dir * (jump_force_scales[0] * jump_force)), true);
  // update_jump looks for a change from positive to negative to find the top of the jump. A
  // negative start value keeps a leftover from an earlier jump from being taken for that change.
  last_vertical_velocity = -1.0f;
}

// Replaces the body's velocity with v, corrected for a contact of this frame. With v (3, -5, 4)
// and a flat normal (-1, 0, 0), into is -3 and the x part is removed, leaving 4 along z. A v that
// points along the normal loses all its horizontal speed.
void zelvan_locomotion::slide_along_wall(vector3d v) {
  physical_interface* p = physics();
  if (p == nullptr) return;
  if ((p->flags & contact_this_frame) != 0) {
    const vector3d n = flat_unit(p->contact_normal);
    const float into = vector3d_dot(v, n);
    if (into > 0.0f) {
      v.x = v.z = 0.0f;
    } else {
      const vector3d along = v - n * into;
      // Removing the part along a unit normal cannot make v longer, so a longer result is dropped
      // for zero and contact never adds speed here.
      v = along.length2() > v.length2() ? vector3d(0.0f, 0.0f, 0.0f) : along;
    }
    // In contact the vertical speed is the body's own, whichever branch ran, so touching a wall
    // neither brakes a fall nor feeds a rise.
    v.y = p->velocity.y;
  }
  p->velocity = v;
}

// Both transitions raise fall_peak_height before they test for the floor, so the drop is measured
// from the highest point of the whole time in the air: a peak of 30 and a floor at 18 give 12.
float zelvan_locomotion::land_from_air() {
  entity* body = get_entity();
  if (body->sound != nullptr) body->sound.base()->play_3d_sound_grp(packed_name("JUMP_LAND"), 1.0f, 1.0f);
  const float drop = fall_peak_height - body->get_abs_position().y;
  // Reset to a very low height so that the next airborne frame above it records its own height as
  // the new peak. Without this the next landing would be measured from the old one.
  fall_peak_height = -5000.0f;
  // The hard limit is tested first because a drop that passes it would normally pass the medium
  // one too, and only one jolt may play.
  if (drop >= hard_landing_height) {
    vibrate(1.0f, 0.5f);
    landing_jolt()(2.0f, 2, 0.3f);
  } else if (drop >= medium_landing_height) {
    vibrate(0.5f, 0.4f);
    landing_jolt()(1.0f, 1, 0.7f);
  }
  return drop;
}

// Hang is tried before zip, and a failed hang still falls through to zip. On true the mode is
// already changed and the overlays are killed, so the caller must only clear its own flags and
// return.
bool zelvan_locomotion::air_hang_or_zip() {
  const bool hang_asked = classic_controls ? (hero_goal != nullptr && hero_goal->hang_requested() && zip_pressed)
                                           : (web_modifier_button.down && zip_button.positive &&
                                              (hero_goal == nullptr || hero_goal->lock_on_target() == nullptr));
  // A missing goal can pass the modern controls' request above, so it is tested again before it is
  // used below. The anchor search stands last and runs only when everything else allows a hang.
  if (hang_asked && hero_goal != nullptr && !running && !grapple_linked() && !carries_anything() &&
      find_web_anchor(false)) {
    current_mode = M::HANG;
    hero_goal->set_hang_entered(true);
    kill(2), kill(3), kill(9);
    return true;
  }
  if (zip_button.positive && find_web_anchor(true) && !grapple_linked()) {
    current_mode = M::ZIP;
    kill(2), kill(3), kill(9);
    return true;
  }
  return false;
}

void zelvan_locomotion::air_swing_start(bool rising_unflipped) {
  physical_interface* p = physics();
  const bool falling = p != nullptr && p->velocity.y < 0.0f;
  current_mode = M::SWING;
  kill(2), kill(3);
  const char* anim = rising_unflipped ? "JUMP_TO_SWING" : "FALL_TO_SWING";
  // A falling hero gets the animation in slot 7 and a level or rising one in slot 9. The vertical
  // speed is read once at the top so that this choice and the kill at the end agree.
  if (falling) {
    play(anim, 7, play_overlay);
  } else {
    play(anim, 9, play_once);
  }
  in_special_move = 1;
  right_side = 0, swing_launch_pending = 1, last_swing_fast = 0;
  // Slot 9 is cleared only when the swing animation went to slot 7; otherwise this would cut off
  // the animation just started.
  if (falling) kill(9);
}

// Puts the hero on the surface that probe has hit, so the probe must hold a valid hit. The
// position is moved off the surface along its normal: a ceiling hit at height 10 with normal (0,
// -1, 0) and a floor offset of 1 places him at 9.
void zelvan_locomotion::air_grab(const line_query& probe, const vector3d& facing) {
  entity* body = get_entity();
  physical_interface* p = physics();
  if (play("CROUCH_IDLE", 2, 0x205)) {
    if (entity_anim* a = body->get_anim(2)) a->frame_advance(0.0f, false);
  }
  const float offset = p != nullptr ? p->get_floor_offset() : 0.0f;
  const vector3d at = probe.hit_point + probe.hit_normal * offset;
  body->set_abs_po(build_po(facing, probe.hit_normal, at));
  if (p != nullptr) {
    // Gravity would pull him off a wall or ceiling. update_fall and update_jump set these first
    // three flags the other way, so the air modes undo them on their next update. The floor is
    // refreshed after the new placement and flags are in.
    p->set_flag(physical_interface::GRAVITY, false);
    p->set_flag(physical_interface::SURFACE_FLOOR, true);
    p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
    p->set_flag(flag_special_crawl, true);
    p->update_floor(true);
  }
  body->update_last_po();
  crawl_facing = facing;
  current_mode = M::CRAWL;
}

// --- The vehicle mount ---------------------------------------------------------------------------

bool zelvan_locomotion::vehicle_in_reach(ai_component* v, bool near_test) {
  // Cheap tests first, the seat's name last: the search runs over every AI each frame the hero
  // falls with JUMP held.
  if (v == nullptr || v == owner || owner == nullptr || !can_be_driven(*v)) return false;
  if ((v->get_flags() & (0x4000u | 0x8000u)) != 0) return false;
  entity* e = v->owner;
  entity* body = get_entity();
  if (e == nullptr || body == nullptr || !e->is_alive() || !e->is_visible()) return false;
  if (v->grapple_link != nullptr && v->grapple_link->carrying != nullptr) return false;
  // The damage source counts only while the hit flag is up: a candidate whose latest hit came from
  // the hero cannot be mounted then.
  if ((v->get_flags() & ai_interface::HIT_RECEIVED) != 0 && v->get_last_damage().source.get() == body) return false;
  if (near_test) {
    // The candidate must be less than 2 units away across the ground and between 0 and 2 units
    // below the hero, both ends excluded. One that is 1 across and 1.5 below passes; one level
    // with him fails.
    const vector3d d = e->get_abs_position() - body->get_abs_position();
    if (d.x * d.x + d.z * d.z >= 4.0f || d.y <= -2.0f || d.y >= 0.0f) return false;
  }
  ai_component* ridden = v->vehicle_link->vehicle;
  const int moves_by = v->get_locomotion_kind();
  if ((moves_by == ai_interface::WALK || moves_by == ai_interface::CRAWL) && ridden == nullptr) {
    const physical_interface* p = e->physical.get();
    if (p != nullptr && !p->on_floor) return false;  // a walker in the air rides nothing to land on
  }
  // The seat: the candidate's link name, and that of what it rides when it rides something.
  const vehicle_link_record* own = owner->vehicle_link;
  if (own == nullptr || own->offsets == nullptr) return false;
  // The name picks the seat in the hero's own offset table. A candidate named A gives "A", and one
  // riding a B gives "A_B", so each pairing needs its own entry, and one marked valid.
  std::string key = v->vehicle_link->name.c_str();
  if (ridden != nullptr && ridden->vehicle_link != nullptr) key += std::string("_") + ridden->vehicle_link->name.c_str();
  const auto seat = own->offsets->offsets.find(packed_name(key.c_str()));
  return seat != own->offsets->offsets.end() && seat->second.valid;
}

// Gives a horizontal pull towards the nearest mountable vehicle below while the hero falls with
// JUMP held, or zero. The speed is constant and does not depend on the distance; update_fall and
// update_jump add it to the steering.
vector3d zelvan_locomotion::vehicle_suckin_velocity(float) {
  const vector3d none(0.0f, 0.0f, 0.0f);
  physical_interface* p = physics();
  entity* body = get_entity();
  if (vehicle_suckin_vel <= 0.0f || vehicle_suckin_radius <= 0.0f || vehicle_exit_airborne || !jump_button.down ||
      p == nullptr || body == nullptr || p->velocity.y >= 0.0f || grapple_linked() || ai_component::ai_list == nullptr) {
    return none;
  }
  const vector3d at = body->get_abs_position();
  // Squared distances are compared, and best shrinks to the nearest candidate so far. The small
  // margin lets one exactly at the radius pass the strict test: a radius of 5 gives about 25.1
  // against 25.
  float best = (vehicle_suckin_radius + 0.01f) * (vehicle_suckin_radius + 0.01f);
  vector3d toward = none;
  bool found = false;
  for (ai_component* v : *ai_component::ai_list) {
    if (v == nullptr || v->owner == nullptr) continue;
    const vector3d d = v->owner->get_abs_position() - at;
    const float across = d.x * d.x + d.z * d.z;
    if (d.y >= 0.0f || across >= best || !vehicle_in_reach(v, false)) continue;
    best = across;
    toward = d;
    found = true;
  }
  // Within 2 units across (4 squared) the pull ends, since air_vehicle_mount's near test accepts
  // that distance. At 3 units, 9 is above 4 and he is pulled at full speed.
  if (!found || best <= 4.0f) return none;
  return flat_unit(toward) * vehicle_suckin_vel;
}

bool zelvan_locomotion::air_vehicle_mount() {
  physical_interface* p = physics();
  if (vehicle_exit_airborne || !jump_button.down || p == nullptr || p->velocity.y >= 0.0f || grapple_linked() ||
      ai_component::ai_list == nullptr) {
    return false;
  }
  ai_component* vehicle = nullptr;
  // The first candidate that passes the near test is taken, in list order, not the nearest one.
  for (ai_component* v : *ai_component::ai_list) {
    if (vehicle_in_reach(v, true)) {
      vehicle = v;
      break;
    }
  }
  if (vehicle == nullptr) return false;
  kill(2), kill(3), kill(9);
  if (!mount_vehicle(*owner, vehicle)) return false;
  // The mode changes only after the mount has succeeded; on failure the caller carries on in its
  // air mode.
  current_mode = M::VEHICLE;
  if (ai_voice* speaker = vehicle->get_voice()) speaker->say_event(zv::voice::ON_HEAD, 1.0f, 1.0f, -1.0f);
  // The random part keeps the vehicle's lines from coming at a fixed beat; update_on_head counts
  // this timer down.
  on_head_timer = on_head_interval + zv_rand_signed();
  return true;
}

void zelvan_locomotion::update_on_head(float dt) {
  // Stops at 0 instead of going negative. The timer is set again after each line even if the
  // vehicle has no voice.
  on_head_timer = on_head_timer > dt ? on_head_timer - dt : 0.0f;
  if (on_head_timer > 0.0f || !rides_vehicle()) return;
  if (ai_voice* speaker = owner->vehicle_link->vehicle->get_voice()) speaker->say_event(zv::voice::ON_HEAD, 1.0f, 1.0f, -1.0f);
  on_head_timer = on_head_interval + zv_rand_signed();
}

// --- FALL ----------------------------------------------------------------------------------------

void zelvan_locomotion::update_fall(float dt) {
  entity* body = get_entity();
  physical_interface* p = physics();
  stand_upright();
  turn_180_active = turn_180_standing = 0;
  // transition_from_fall records FALL as the previous mode, so this runs on the first update of a
  // fall only. The fall starts at a third of the maximum gravity: a maximum of 3 gives 1.
  if (previous_mode != M::FALL) gravity_mod = max_gravity_mod * 0.33333f;
  if (p == nullptr) return;
  p->set_flag(physical_interface::GRAVITY, true);
  p->set_flag(physical_interface::SURFACE_FLOOR, false);
  p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  update_turning(dt);
  // The air steering of a fall is fixed, whatever the jump's tuning.
  const vector3d a = flat_facing(*body) * (stick_magnitude * 7.5f);
  const vector3d s = vehicle_suckin_velocity(dt);
  // Horizontal speed is rebuilt from stick and pull each frame, so nothing carries over when the
  // stick is let go. Only the vertical speed is kept.
  slide_along_wall(vector3d(a.x + s.x, p->velocity.y + s.y, a.z + s.z));
}

// The exits are tried in order of priority: bounds swing, floor, hang or zip, swing, wall crawl,
// vehicle. The first that applies ends the frame.
void zelvan_locomotion::transition_from_fall(float) {
  entity* body = get_entity();
  const vector3d pos = body->get_abs_position();
  const vector3d f = body->get_abs_po()->get_z_facing();
  const bool leaving = heading_out_of_play_area(pos, f);
  if (pos.y > fall_peak_height) fall_peak_height = pos.y;
  // Stored before any exit changes current_mode, so the next mode's update can tell where the hero
  // came from.
  previous_mode = current_mode;
  if (check_bounds_swing()) return;
  owner->set_flags2(ai_airborne, true);

  if (on_floor()) {
    current_mode = M::RUN;
    kill(2), kill(3);
    const float drop = land_from_air();
    // A short drop of up to 2 units without an attack goes straight on into running; otherwise the
    // landing animation plays, slowed when an attack ends the fall.
    if (drop > 2.0f || attack_fall) {
      if (play("LAND", 9, play_overlay) && attack_fall) {
        if (entity_anim* a = body->get_anim(9)) a->set_timescale(0.45f);
      }
      in_special_move = 1;
      landed_running = 0;
    } else {
      landed_running = 1;
    }
    attack_fall = 0;
    return;
  }
  if (air_hang_or_zip()) return;
  if (swing_button.down && pos.y < max_height && !leaving) {
    air_swing_start(false);
    return;
  }
  if (!disable_crawl && wall_push_time > 0.1f) {
    kill(2), kill(3);
    current_mode = M::CRAWL;
    return;
  }
  air_vehicle_mount();
}

// --- JUMP ----------------------------------------------------------------------------------------

void zelvan_locomotion::update_jump(float dt) {
  entity* body = get_entity();
  physical_interface* p = physics();
  if (p == nullptr) return;
  p->set_flag(physical_interface::GRAVITY, true);
  p->set_flag(physical_interface::SURFACE_FLOOR, false);
  p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  stand_upright();
  if (turn_180_active && !from_swing_break && finished(9)) turn_180_active = 0;

  const auto common_end = [&] {
    // A leftover action signal would release a pending takeoff on the next frame, before its
    // animation has reached that point.
    body->clear_raised(entity::ANIM_ACTION);
    from_swing_break = jump_flipped = 0;
  };
  // The first update after another mode starts the jump and returns from its case.
  // transition_from_jump then records JUMP as the previous mode, so later updates reach the
  // airborne code below the switch.
  switch (previous_mode) {
    case M::VEHICLE:
      say_launch();
      // Still riding, he waits for the vehicle's own takeoff animation and stays mounted until it
      // lets him go; already off it, he is launched at once.
      if (rides_vehicle()) {
        const std::string name = std::string(owner->vehicle_link->vehicle->vehicle_link != nullptr
                                                 ? owner->vehicle_link->vehicle->vehicle_link->name.c_str()
                                                 : "") +
                                 "_GRAPPLE_JUMP";
        play(name.c_str(), 3, 0x209);
        takeoff_pending = 1;
      } else {
        takeoff_pending = 0;
        launch();
      }
      common_end();
      return;
    // This case skips common_end because from_swing_break must survive: the later frames use it
    // for the animations, the flip force and the fading momentum.
    case M::SWING: {
      say_launch();
      takeoff_pending = 0;
      p->velocity = vector3d(0.0f, 0.0f, 0.0f);
      zero_forces(p);
      // The forward push grows with the length of the swing: a maximum of 1.5 and a current 1.25
      // give 0.5 + 0.25 / 0.5 = 1.0. The test for 1.1 keeps the divisor well away from zero.
      const float c = max_swing_length_mod > 1.1f ? 0.5f + (swing_length_mod - 1.0f) / (max_swing_length_mod - 1.0f)
                                                  : 0.5f;
      swing_break_momentum = limited_impulse(world_up * swing_break_force +
                                             body->get_abs_po()->get_z_facing() * (c * swing_break_momentum_force));
      p->apply_force(swing_break_momentum, true);
      last_vertical_velocity = -1.0f;
      if (swing_break_flip_pending && !grapple_linked()) {
        swing_break_flip_pending = 0;
        play(from_swing_break ? "SWING_BREAK_FLIP" : "JUMP_FLIP", 3, play_overlay);
        // The automatic flip uses up the double jump, since update_jump allows a flip only while
        // this is 0.
        jump_flipped = 1;
        p->apply_force(limited_impulse(world_up * swing_break_double_jump_force), true);
      }
      return;
    }
    case M::RUN:
      if ((dragon_punch_request || dragon_kick_request) && hero_goal != nullptr && !hero_goal->has_actions()) {
        // The dragon attack: the punch wins when both are asked for. He leaves the ground when its
        // animation says so or ends.
        hero_goal->start_dragon_attack(dragon_punch_request != 0);
        takeoff_pending = 1;
        dragon_punch_request = dragon_kick_request = 0;
        common_end();
        return;
      }
      [[fallthrough]];
    case M::CRAWL: {
      say_launch();
      dragon_punch_request = dragon_kick_request = 0;
      const bool crouched = previous_mode == M::CRAWL;
      play(crouched ? "CROUCH_JUMP_TAKEOFF" : jump_from_run_anim_live ? "RUN_JUMP_TAKEOFF" : "JUMP_TAKEOFF", 3,
           play_overlay);
      // Only a takeoff out of a live run leaves the ground at once, by the impulse below. Standing
      // and crouched takeoffs wait for their animation.
      takeoff_pending = crouched || !jump_from_run_anim_live;
      if (!takeoff_pending) {
        body->clear_raised(entity::ANIM_ACTION);
        p->velocity.y = 0.0f;
        zero_forces(p);
        p->apply_force(limited_impulse(world_up * (jump_force_scales[0] * jump_force)), true);
        last_vertical_velocity = -1.0f;
      }
      common_end();
      return;
    }
    default: break;
  }

  // In the air.
  if (takeoff_pending) {
    // The takeoff is released by the animation's signal or, failing that, by its end once the goal
    // has no actions left. Until then he is held in place horizontally.
    const bool go = body->test_raised(entity::ANIM_ACTION) ||
                    (finished(3) && (hero_goal == nullptr || !hero_goal->has_actions()));
    if (!go) {
      p->velocity = vector3d(0.0f, p->velocity.y, 0.0f);
      return;
    }
    if (rides_vehicle()) {
      goal_bits::dismount(*owner);
      stand_upright();
    }
    takeoff_pending = 0;
    launch();
  }
  update_turning(dt);
  const float vy = p->velocity.y;
  const vector3d f = flat_facing(*body);
  // This catches the one frame where a rise turns into a fall, such as 0.4 followed by -0.2, so
  // the old value must be read before it is overwritten. A flipped jump keeps its gravity.
  if (vy < 0.0f && last_vertical_velocity > 0.0f && !jump_flipped) gravity_mod = max_gravity_mod * 0.5f;
  last_vertical_velocity = vy;
  if (vy > 0.0f && jump_pressed && !jump_flipped && !grapple_linked() && !vehicle_exit_airborne) {
    play(from_swing_break ? "SWING_BREAK_FLIP" : "JUMP_FLIP", 3, play_overlay);
    jump_flipped = 1;
    p->apply_force(limited_impulse(world_up * (from_swing_break ? swing_break_double_jump_force
                                                                : jump_force_scales[1] * double_jump_force)),
                   true);
  }
  const entity_anim* overlay = body->get_anim(3);
  if (overlay == nullptr || (finished(3) && (overlay->flags & anim_ctrl::AUTO_RELEASE) != 0)) {
    play(from_swing_break ? "SWING_BREAK_FLY" : "JUMP_FLY", 3, play_once);
    if (vehicle_exit_airborne) body->set_character_collision(true);
  }
  const float speed = jump_flipped ? jump_force_scales[3] * double_jump_xz_move_speed
                                   : jump_force_scales[2] * jump_xz_move_speed;
  const vector3d a = f * (stick_magnitude * speed);
  vector3d m(0.0f, 0.0f, 0.0f);
  if (from_swing_break) {
    // Momentum from the swing fades by 5 units of speed per second on x and z. Steering against it
    // speeds this up: with dt 0.02 the step is 0.1, or 0.2 when the stick points straight back.
    float decay = 5.0f * dt;
    const float d = vector3d_dot(unit(a), unit(swing_break_momentum));
    if (d < 0.0f) decay *= std::fabs(d) + 1.0f;
    // Moves the value towards zero without crossing it, so 0.05 less a step of 0.1 ends at 0 and
    // not in the other direction.
    const auto toward_zero = [decay](float& x) { x = x > 0.0f ? std::fmax(x - decay, 0.0f) : std::fmin(x + decay, 0.0f); };
    toward_zero(swing_break_momentum.x);
    toward_zero(swing_break_momentum.z);
    m = vector3d(swing_break_momentum.x, 0.0f, swing_break_momentum.z);
  }
  const vector3d s = vehicle_suckin_velocity(dt);
  slide_along_wall(vector3d(m.x + a.x + s.x, vy + s.y, m.z + a.z + s.z));
}

void zelvan_locomotion::transition_from_jump(float) {
  entity* body = get_entity();
  physical_interface* p = physics();
  const vector3d pos = body->get_abs_position();
  const vector3d f = body->get_abs_po()->get_z_facing();
  const bool leaving = heading_out_of_play_area(pos, f);
  if (pos.y > fall_peak_height) fall_peak_height = pos.y;
  previous_mode = current_mode;
  if (check_bounds_swing()) return;
  owner->set_flags2(ai_airborne, true);
  const float vy = p != nullptr ? p->velocity.y : 0.0f;
  const bool contact = p != nullptr && (p->flags & contact_this_frame) != 0 && is_ceiling_y(p->contact_normal.y);
  const float scale_y = render_scale_y(*body);
  // Probes straight up from the hero, with the length scaled by his render height: 0.75 at scale 2
  // reaches 1.5. The hit must be crawlable, a ceiling and inside the play area. The result stays
  // in surface_probe, where air_grab reads it.
  const auto ceiling_above = [&](float length) {
    surface_probe.clear_result();
    surface_probe.start = pos;
    surface_probe.end = pos + world_up * (length * scale_y);
    const vector3d& hit = surface_probe.hit_point;
    return crawlable_hit(surface_probe) && is_ceiling_y(surface_probe.hit_normal.y) && hit.x > min_x && hit.x <= max_x &&
           hit.z > min_z && hit.z <= max_z;
  };
  const bool can_grab = !disable_crawl && jump_button.down && !grapple_linked();
  const auto release_action = [&] {
    if (hero_goal != nullptr && hero_goal->current_action_id() != 0) hero_goal->release_current_action();
  };

  // During a pending takeoff he still stands on the floor, and without this test the jump would
  // end as a landing before he leaves it.
  if (!takeoff_pending && on_floor()) {
    if (can_grab && vy >= 0.0f && contact && ceiling_above(3.0f)) {
      kill(2), kill(3), kill(9);
      jump_flipped = 0;
      current_mode = M::CRAWL;
    } else {
      current_mode = M::RUN;
      jump_flipped = 0;
      kill(2), kill(3), kill(9);
      land_from_air();
      if (stick_magnitude < 0.1f || attack_fall) {
        if (play(from_swing_break ? "SWING_BREAK_LAND" : "JUMP_LAND", 9, play_overlay) && attack_fall) {
          if (entity_anim* a = body->get_anim(9)) a->set_timescale(0.5f);
        }
        in_special_move = 1;
        landed_running = 0;
      } else {
        landed_running = 1;
      }
    }
    // Cleared only here because the choice of landing animation and its speed still needed both
    // flags.
    from_swing_break = attack_fall = 0;
    release_action();
    return;
  }
  if (!takeoff_pending && air_hang_or_zip()) {
    jump_flipped = from_swing_break = 0;
    release_action();
    return;
  }
  // While he rises out of a swing break, down is not enough and positive is asked for; in any
  // other case down will do.
  const bool swing_asked = from_swing_break && vy > 0.0f ? swing_button.positive : swing_button.down;
  if (swing_asked && !takeoff_pending && pos.y < max_height && !leaving) {
    const bool flipped = jump_flipped != 0;
    // Slot 9 must be emptied before air_swing_start, which plays the swing animation in that slot
    // when he is not falling.
    kill(9);
    air_swing_start(vy > 0.0f && !flipped);
    jump_flipped = from_swing_break = 0;
    release_action();
    return;
  }
  if (!takeoff_pending && !disable_crawl && wall_push_time > 0.1f) {
    kill(2), kill(3), kill(9);
    jump_flipped = from_swing_break = 0;
    release_action();
    // No probe is made in this branch, so surface_probe must still hold the wall's hit from
    // earlier. He faces up the wall.
    air_grab(surface_probe, world_up);
    crawl_facing = world_up;
    return;
  }
  // A ceiling contact is handled even during a pending takeoff; without contact he must be off the
  // ground and rising. Contact also lengthens the probe from 0.75 to 3.
  if ((!takeoff_pending && vy > 0.0f) || (contact && vy >= 0.0f)) {
    if (ceiling_above(contact ? 3.0f : 0.75f)) {
      if (can_grab) {
        kill(2), kill(3), kill(9);
        jump_flipped = from_swing_break = 0;
        air_grab(surface_probe, f);
        play("JUMP_TO_CROUCH_CEILING", 9, 0x201);
        in_special_move = 1;
        crawl_on_ceiling = 1;
      } else if (p != nullptr) {
        // Under a ceiling he cannot or does not want to grab, the rise is stopped dead and gravity
        // takes him down from the next frames.
        p->velocity = vector3d(0.0f, 0.0f, 0.0f);
      }
      return;
    }
  }
  if (!takeoff_pending && air_vehicle_mount()) release_action();
}

}  // namespace zv
