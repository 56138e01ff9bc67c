// The hero's mode machine: the frame (update_modes), mode requests and their carrying out, and
// the machine's activation with the hero goal.

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_math.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "items/carried_item.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/collision/capsule_alter_sys.h"
#include "visual/entity_anim.h"
#include "world/level_world.h"

namespace zv {

using M = zelvan_mode;

namespace {

// crawlable_hit passes these flags to every surface probe, so the CRAWL, ZIP and HANG requests and
// the crouch check in RUN accept the same geometry.
constexpr uint32_t probe_flags = 0x2603;
constexpr uint32_t flag_special_crawl = 0x1000;  // physical: cleared while a crawl move owns the hero
constexpr uint32_t flag_hang_zip = 0x100;        // physical: set in HANG and ZIP
constexpr uint32_t ai_crouched = 0x1000000;
// While this bit of flag_word1 is set, update_modes keeps the fall peak at the hero's present
// height, so no fall distance builds up, and deactivate_modes leaves gravity off.
constexpr uint32_t entity_bit_26 = 0x4000000;
constexpr uint32_t play_once = 0xa01;
constexpr uint32_t play_loop = 0xa05;
constexpr uint32_t glider_gun_bits = 0x3000;

// Null for an entity that is not a conglomerate; update_capsule then hands null nodes to the
// capsule.
entity* member(entity* hero, const char* name) {
  auto* c = dynamic_cast<conglomerate*>(hero);
  return c != nullptr ? c->get_member(pooled_string(name)) : nullptr;
}

}  // namespace

// Returned by reference so that the query can be assigned through it. It is null until then, so
// test it before calling.
crawl_corner_query& crawl_corner() {
  static crawl_corner_query query = nullptr;
  return query;
}

// Speaks only when the hero has a voice, is silent and the draw is at most 0.35: about 35 launches
// in 100 if zv_rand_unit draws evenly from 0 to 1. The speaking test comes first, so no random
// number is used up while he talks.
void zelvan_locomotion::say_launch() {
  ai_voice* v = owner != nullptr ? owner->get_voice() : nullptr;
  if (v == nullptr || v->is_speaking()) return;
  if (zv_rand_unit() > 0.35f) return;
  if (auto* spoken = dynamic_cast<class voice*>(v)) spoken->say(pooled_string("JUMP_LAUNCH"), 0.001f, 1.0f);
}

// Keeps the position and the facing but makes world up the hero's up. A facing that is nearly
// vertical cannot serve beside that up: for a hero on a wall with his head to the sky, facing.y is
// 1, so his own up axis, which points away from the wall, becomes the new facing.
void zelvan_locomotion::stand_upright() {
  entity* body = get_entity();
  if (body == nullptr) return;
  const po& m = *body->get_abs_po();
  vector3d facing = m.get_z_facing();
  if (facing.length2() > 1e-10f) facing = facing * (1.0f / facing.length());
  if (std::fabs(facing.y) > 0.99f) facing = m.get_y_facing();
  body->set_abs_po(build_po(facing, vector3d(0.0f, 1.0f, 0.0f), m.get_position()));
}

// Only records the request. apply_desired_mode carries it out in step 12 of update_modes, at once
// when force is set and otherwise when the machine is next in AUTO. Passing force as false does
// not take back an earlier forced request.
void zelvan_locomotion::set_desired_mode(zelvan_mode mode, bool force) {
  desired_mode = mode;
  if (force) force_desired_mode = 1;
  // zip_request_surface probes along desired_up, so a ZIP request takes the hero's axes now. The
  // other modes leave desired_up and desired_facing as they were; a CRAWL request needs them set
  // through set_desired_mode_oriented.
  if (mode == M::ZIP) {
    if (entity* body = get_entity()) {
      desired_up = body->get_abs_po()->get_y_facing();
      desired_facing = body->get_abs_po()->get_z_facing();
    }
  }
}

// Both directions are made unit length because the crawl probe is desired_up times 4, which is 4
// units long only for a unit vector, and because crawl_po_from_probe compares dot products with
// 0.99.
void zelvan_locomotion::set_desired_mode_oriented(zelvan_mode mode, const vector3d& facing, const vector3d& up,
                                                  bool force) {
  desired_mode = mode;
  desired_facing = loco_math::unit(facing);
  desired_up = loco_math::unit(up);
  if (force) force_desired_mode = 1;
}

// AUTO makes the next update_modes apply desired_mode. A machine that already runs keeps its mode,
// so a repeated call changes nothing.
void zelvan_locomotion::activate_modes() {
  if (current_mode == M::UNSET) current_mode = M::AUTO;
}

// An action counts only in RUN or CRAWL, and only when the goal owns it; an id of 0 means that
// there is none.
bool zelvan_locomotion::action_running() const {
  if (current_mode != M::RUN && current_mode != M::CRAWL) return false;
  if (hero_goal == nullptr) return false;
  const int32_t id = hero_goal->current_action_id();
  return id != 0 && hero_goal->owns_action(id);
}

// One frame: start-up, physics, a pending request, input, the mode's exit check, clean-up, then
// the update of whatever mode the check left. A mode entered by the check therefore gets its first
// update in the same frame, with previous_mode telling where the hero came from. Returns true when
// there is no body or owner or the machine rests, otherwise whether slot 2 has finished.
bool zelvan_locomotion::update_modes(float dt) {
  entity* body = get_entity();
  if (body == nullptr || owner == nullptr) return true;
  physical_interface* phys = physics();
  const bool disabled = owner->get_disable_count() > 0;

  // 1. Back from a glider ride: the camera leaves its fixed position.
  if (restore_camera_on_dismount && !rides_vehicle()) {
    restore_camera_on_dismount = 0;
    if (entity* cam = camera.get()) {
      if (auto set_normal = get_hero_services().set_camera_mode_normal) set_normal(cam, 0.25f, 0);
    }
  }
  // 2-3. The loose strands (their thickness by the hero's scale) and the splatter cache.
  update_loose_strands(dt);
  if (get_effect_hooks().update_cache != nullptr && !splatter_effect.entity_name.empty()) {
    get_effect_hooks().update_cache(splatter_effect, dt);
  }
  // 4.
  if (phys != nullptr) phys->set_flag(flag_special_crawl, !(current_mode == M::CRAWL && in_special_move));
  // 5. Gravity and control grace.
  if (disabled) {
    // Set again on each disabled frame: a maximum of 3 gives about 1. Once the hero is free and
    // falling, step 10 climbs from this value instead of starting at full gravity.
    gravity_mod = max_gravity_mod * 0.33333f;
    if (phys != nullptr) phys->gravity_multiplier = gravity_mod;
    // Refilled for as long as the controls are disabled or locked, so the countdown begins when
    // that ends. At a dt of 0.06 it goes 0.14, 0.08, 0.02 and reaches zero on the fourth free
    // frame.
    control_grace_timer = 0.2f;
  } else if (lock_controls) {
    control_grace_timer = 0.2f;
  } else {
    control_grace_timer = control_grace_timer > dt ? control_grace_timer - dt : 0.0f;
  }
  // 6.
  if (disabled || (body->flag_word1 & entity_bit_26) != 0) fall_peak_height = body->get_abs_position().y;
  // A zip started by the button below lives through this frame's exit checks.
  zip_started = 0;
  // 7. The hang's looping sound ends with the hang.
  if (current_mode != M::HANG) stop_hang_sound();
  // 8-9. Unset or busy with an action: only a zip or jump press can start the machine.
  const bool acting = action_running();
  if (current_mode == M::UNSET || acting) {
    zip_button.update(dt);
    jump_button.update(dt);
    const uint32_t f = owner->get_flags(), f2 = owner->get_flags2();
    const bool floor = on_floor();
    // A running action opens the gate without any of the flag combinations. One combination asks
    // for a floor itself, but both starts that use the gate need a floor anyway.
    const bool gate = !rides_vehicle() && !disabled &&
                      ((f2 & 0x20) != 0 || ((f & 0xc000) != 0 && (f & 0x10000) != 0 && (f2 & 0x100) != 0) ||
                       ((f2 & 0x80) != 0 && (f2 & 0x100) != 0 && floor) || acting);
    // Only puts the hero into RUN and frees him from the action. The zip or jump itself is left to
    // transition_from_run in step 18, which tests the same buttons. With previous_mode also RUN,
    // the ground mode counts as already running.
    auto begin_run = [&] {
      owner->set_flags2(0x10 | 0x40 | 0x200, true);
      if (acting && hero_goal != nullptr) {
        hero_goal->release_current_action();
        controls_suspended = 0;
      }
      owner->set_flags(0x8000 | 0x4000, false);
      current_mode = previous_mode = M::RUN;
    };
    bool started = false;
    // Zip is tested before jump, so it wins when both are pressed and an anchor exists. The anchor
    // search stands last and runs only when all the other conditions hold.
    if (gate && !disable_zip && zip_button.positive && !grapple_linked() && !carries_anything() && floor &&
        find_web_anchor(true)) {
      begin_run();
      zip_started = 1;
      started = true;
    } else if (gate && jump_button.positive && !grapple_linked() && !carries_anything() && floor) {
      begin_run();
      dragon_punch_request = dragon_kick_request = 0;
      // Flag 0x20 already opens the gate above, so this branch is reached only when a grapple link
      // kept the previous one from starting.
      started = true;
    } else if (!rides_vehicle() && !disabled && (f2 & 0x20) != 0 && jump_button.positive && !carries_anything() &&
               floor && !acting) {
      owner->set_flags2(0x10, true);
      current_mode = previous_mode = M::RUN;
      jump_from_run_anim_live = 0;
      reset_move_anims();
      stop_jockey();
      started = true;
    }
    if (!started && current_mode == M::UNSET) {
      if (rides_vehicle() && owner->vehicle_link->vehicle->get_locomotion_kind() == HELICOPTER) rest_glider_parts();
      // The camera stays alive while the machine rests.
      if (!disabled && control_hooks().process_controls != nullptr) {
        // The controls hook runs as if the hero were in RUN, and both modes are put back
        // afterwards, so a mode change made inside the hook does not last.
        const M old_current = current_mode, old_previous = previous_mode;
        current_mode = M::RUN;
        previous_mode = old_current;
        control_hooks().process_controls(*this, dt);
        current_mode = old_current;
        previous_mode = old_previous;
      }
      return true;
    }
  }
  // 10. Gravity ramp and the terminal fall speed.
  if (phys != nullptr) {
    // Weakened gravity returns only while the hero falls; on the floor or moving up he gets the
    // full value at once. From 0.5 with a maximum of 2 and a speed of 1, the ramp takes 1.5
    // seconds.
    if (gravity_mod < max_gravity_mod) {
      if (on_floor() || phys->velocity.y > 0.0f) {
        gravity_mod = max_gravity_mod;
      } else {
        gravity_mod += dt * gravity_mod_speed;
        if (gravity_mod > max_gravity_mod) gravity_mod = max_gravity_mod;
      }
    }
    phys->gravity_multiplier = gravity_mod;
    // The cap may be given with either sign: 30 becomes -30, and a fall at -45 is then held to
    // -30. Upward speed is not limited here.
    if (gravity_vel_cap > 0.0f) gravity_vel_cap = -gravity_vel_cap;
    if (phys->velocity.y < gravity_vel_cap) phys->velocity.y = gravity_vel_cap;
  }
  // 11.
  if (current_mode != M::CRAWL) ceiling_drop = 0;
  // 12. A pending request.
  // A request that enters HANG or ZIP: their exit checks run this frame as in any other, but the
  // stage of an earlier hang or zip is not theirs, and when the check keeps the mode its update
  // still begins it (the check's stay marks the mode as running).
  M requested = M::UNSET, requested_previous = M::UNSET;
  // AUTO never outlasts this step, since each branch of apply_desired_mode ends in a definite
  // mode. The force flag is cleared after the call, so a forced request is tried once, even when
  // it fails and ends in RUN or FALL.
  if (current_mode == M::AUTO || force_desired_mode) {
    const M before = current_mode;
    apply_desired_mode(dt);
    force_desired_mode = 0;
    if (current_mode != before && (current_mode == M::HANG || current_mode == M::ZIP)) {
      requested = current_mode;
      requested_previous = previous_mode;
      zip_stage = 0;
    }
  }
  // 13. The glider rider left his glider for another kind-4 vehicle: back onto his own.
  if (current_mode != M::AUTO && current_mode != M::UNSET && current_mode != M::VEHICLE &&
      !(current_mode == M::JUMP && vehicle_exit_airborne) && riding_helicopter_as_rider()) {
    dismount_vehicle(*owner);
    hero_goal->activate_glider();
  }
  // 14.
  if (current_mode == M::SWING || current_mode == M::ZIP) {
    crawl_reverse = stick_x_reverse = lock_camera = stick_reverse_toggle = 0;
  }
  // 15.
  if (attack_fall && current_mode != M::JUMP && current_mode != M::FALL) attack_fall = 0;
  // 16.
  if (control_hooks().update_camera_heading != nullptr) control_hooks().update_camera_heading(*this);
  if (control_hooks().read_move_input != nullptr) control_hooks().read_move_input(*this, dt);
  // 17. Fall peak.
  const float height = body->get_abs_position().y;
  // A fall is measured from the height where it began, a jump from its highest point so far: a
  // jump that reaches 14 keeps 14 while the hero comes down in JUMP.
  if (current_mode == M::FALL && previous_mode != M::FALL) fall_peak_height = height;
  if (current_mode == M::JUMP && height > fall_peak_height) fall_peak_height = height;
  // 18. The current mode's exit check.
  switch (current_mode) {
    case M::RUN: transition_from_run(dt); break;
    case M::CRAWL: transition_from_crawl(dt); break;
    case M::SWING: transition_from_swing(dt); break;
    case M::ZIP: transition_from_zip(dt); break;
    case M::FALL: transition_from_fall(dt); break;
    case M::JUMP: transition_from_jump(dt); break;
    case M::VEHICLE: transition_from_vehicle(dt); break;
    case M::HANG: transition_from_hang(dt); break;
    default: break;
  }
  if (requested != M::UNSET && current_mode == requested) previous_mode = requested_previous;
  // 19.
  owner->set_flags(ai_crouched, current_mode == M::CRAWL);
  // 20.
  if (current_mode != M::RUN) run_anim_playing = 0;
  // This clean-up and the steps up to the update must follow the exit check. They judge by the
  // mode the hero is about to be updated in, so what a left mode had running is put away before
  // the new mode begins.
  if (current_mode != M::ZIP && zip_attack_active) cancel_zip_attack();
  // 21.
  if (current_mode != M::JUMP) jump_flipped = jump_launch_voiced = dragon_punch_request = dragon_kick_request = 0;
  if (current_mode != M::JUMP && current_mode != M::SWING) from_swing_break = 0;
  // 22. Character collision.
  const bool airborne_mode = current_mode == M::FALL || current_mode == M::JUMP;
  // Until a hero who left his vehicle in the air is out of FALL and JUMP, character collision is
  // not touched here, and whatever the exit set stays in force.
  if (vehicle_exit_airborne) {
    if (!airborne_mode) {
      vehicle_exit_airborne = 0;
      body->set_character_collision(true);
    }
  } else if (airborne_mode) {
    // Off while he rises and on from the top of the arc: a vertical speed of 3 turns it off, 0 or
    // -1 turns it on. Without physics it is on.
    body->set_character_collision(!(phys != nullptr && phys->velocity.y > 0.0f));
  } else {
    body->set_character_collision(current_mode != M::VEHICLE);
  }
  // 23.
  if (phys != nullptr) phys->set_flag(flag_hang_zip, current_mode == M::HANG || current_mode == M::ZIP);
  // 24.
  if (current_mode != M::VEHICLE && vehicle_overlay_active) {
    kill(10);
    vehicle_overlay_active = 0;
  }
  // 25.
  if (current_mode != M::SWING) {
    keep_swing_speed = bounds_swing_active = hold_during_launch = idle_launch = 0;
    swing_count = -1;
  }
  // 26-27.
  update_capsule();
  // 28. The current mode's update.
  switch (current_mode) {
    case M::RUN: update_run(dt); break;
    case M::CRAWL: update_crawl(dt); break;
    case M::SWING: update_swing(dt); break;
    case M::ZIP: update_zip(dt); break;
    case M::FALL: update_fall(dt); break;
    case M::JUMP: update_jump(dt); break;
    case M::VEHICLE:
      update_on_head(dt);
      update_vehicle(dt);
      break;
    case M::HANG: update_hang(dt); break;
    default: break;
  }
  // 29.
  if (control_hooks().process_controls != nullptr) control_hooks().process_controls(*this, dt);
  return body->anim_finished(2);
}

// Sets the collision switches each frame, because they also depend on zip_stage and the special
// move, but picks the capsule's nodes again only when the mode changes or the capsule was reset.
void zelvan_locomotion::update_capsule() {
  entity* body = get_entity();
  // Must be read before ensure_capsule_alter, which fills the pointer.
  const bool fresh = owner->capsule_alter == nullptr;
  owner->ensure_capsule_alter();
  capsule_alter_sys* c = owner->capsule_alter;
  if (c == nullptr) return;
  // deactivate_modes puts the capsule into mode 0, so after a restart the nodes are set again even
  // when last_capsule_mode equals the present mode.
  const bool reset = fresh || c->mode != 2;
  c->set_mode(2);
  const M m = current_mode;
  bool object = true, object_alt = false, avoid_floor = true;
  // The first match wins. A swing still in its held launch turns object collision off and keeps
  // avoid_floor on; when that launch ends, the plain SWING case turns object collision on again
  // and avoid_floor off.
  if (m == M::CRAWL && in_special_move) {
    object = false;
    avoid_floor = false;
  } else if (m == M::ZIP && zip_stage != 0 && zip_stage != 1) {
    object = false;
    object_alt = true;
  } else if (m == M::SWING && hold_during_launch && in_special_move && !finished(9)) {
    object = false;
  } else if (m == M::SWING) {
    avoid_floor = false;
  } else if (m == M::VEHICLE || (m == M::HANG && zip_stage != 2)) {
    object = false;
  }
  body->set_object_collision(object);
  body->set_object_collision_alt(object_alt);
  c->set_avoid_floor(avoid_floor);
  if (!reset && last_capsule_mode == m) return;
  // One row per posture: the bones that carry the capsule's end and base, their weights and the
  // radius. CRAWL, HANG and ZIP have rows of their own and the other modes share the last. With
  // base3 false, base node 3 is left as it was.
  struct nodes {
    const char* end;
    const char* base0;
    const char* base1;
    const char* base2;
    float base2_weight;
    bool base3;
    float radius;
  };
  const nodes n = m == M::CRAWL  ? nodes{"BIP01 NECK", "BIP01 L FOOT", "BIP01 R FOOT", "BIP01 PELVIS", 0.5f, true, 0.35f}
                  : m == M::HANG ? nodes{"BIP01 NECK", "BIP01 L CALF", "BIP01 R CALF", "BIP01 PELVIS", 1.5f, true, 0.35f}
                  : m == M::ZIP  ? nodes{"BIP01 HEAD", "BIP01 L CALF", "BIP01 R CALF", nullptr, 0.5f, false, 0.3f}
                                 : nodes{"BIP01 SPINE2", "BIP01 L CALF", "BIP01 R CALF", "BIP01 PELVIS", 0.5f, true, 0.5f};
  c->set_end_node(0, member(body, n.end), 1.0f);
  c->set_end_node(1, nullptr, 0.5f);
  c->set_base_node(0, member(body, n.base0), 1.0f);
  c->set_base_node(1, member(body, n.base1), 1.0f);
  c->set_base_node(2, n.base2 != nullptr ? member(body, n.base2) : nullptr, n.base2_weight);
  if (n.base3) c->set_base_node(3, nullptr, 0.5f);
  c->set_avg_radius(n.radius);
  last_capsule_mode = m;
}

// Puts the hero half a unit off the surface with its normal as his up: a floor hit at height 2
// places him at 2.5. The probe must already hold a hit.
bool zelvan_locomotion::crawl_po_from_probe(const line_query& probe) {
  entity* body = get_entity();
  const vector3d normal = probe.hit_normal;
  vector3d facing = desired_facing;
  // A facing along the normal cannot be combined with it. A hero who looks straight at a wall has
  // a dot product of -1, so his up direction becomes the facing and he crawls with his head up the
  // wall.
  if (std::fabs(vector3d_dot(normal, facing)) > 0.99f) facing = desired_up;
  // A facing and an up both along the normal leave no frame to crawl in.
  if (std::fabs(vector3d_dot(normal, facing)) > 0.99f) fatal_error_cstr("Can't create po for desired mode CRAWLING");
  body->set_abs_po(build_po(facing, normal, probe.hit_point + normal * 0.5f));
  return true;
}

// The caller sets start and end first. After true, the probe's hit_point and hit_normal describe a
// surface that allows crawling.
bool zelvan_locomotion::crawlable_hit(line_query& probe) {
  return probe.check(probe_flags, false) && (probe.surface_flags & line_query::surface_no_crawl) == 0;
}

// Looks 4 units against the requested up, which is towards the surface: with an up of (1, 0, 0) it
// looks for a wall on the negative x side.
bool zelvan_locomotion::crawl_request_surface(line_query& probe) {
  const vector3d p = get_entity()->get_abs_position();
  probe.start = p;
  probe.end = p - desired_up * 4.0f;
  return crawlable_hit(probe);
}

bool zelvan_locomotion::zip_request_surface(line_query& probe) {
  // Without unit length the probe would not reach zip_length plus 1. The test keeps a zero vector
  // from being divided by its length.
  if (desired_up.length2() > 1e-10f) desired_up.normalize();
  const vector3d p = get_entity()->get_abs_position();
  probe.start = p;
  probe.end = p + desired_up * (zip_length + 1.0f);
  return crawlable_hit(probe);
}

// Probes straight up in world space from 0.3 in front of the hero, whatever his tilt, and takes
// only a surface whose normal counts as a ceiling.
bool zelvan_locomotion::hang_request_ceiling(line_query& probe) {
  const po& m = *get_entity()->get_abs_po();
  probe.start = m.get_position() + m.get_z_facing() * 0.3f;
  probe.end = probe.start + vector3d(0.0f, zip_length + 1.0f, 0.0f);
  return crawlable_hit(probe) && is_ceiling_y(probe.hit_normal.y);
}

// Carries out one request and leaves desired_mode at AUTO. Slots 2, 3 and 9 are emptied first, so
// no clip of the old mode plays on, and the floor is read once, before a case turns or moves the
// body.
void zelvan_locomotion::apply_desired_mode(float dt) {
  entity* body = get_entity();
  physical_interface* phys = physics();
  kill(2);
  kill(3);
  kill(9);
  const bool floor = on_floor();
  auto fall = [&] {
    previous_mode = current_mode;
    current_mode = M::FALL;
    stand_upright();
    play("FALLING", 2, play_once);
  };
  // A failed CRAWL, ZIP or HANG request, JUMP and anything unknown: upright, running or falling.
  auto default_case = [&] {
    // In the air fall() runs on top of this, so a failed request there ends in FALL with
    // previous_mode RUN, not the mode the hero was in before.
    previous_mode = current_mode;
    current_mode = M::RUN;
    stand_upright();
    if (!floor) fall();
  };
  auto set_mode = [&](M m) {
    previous_mode = current_mode;
    current_mode = m;
  };
  // The glider rider with the advanced glider controls takes his own glider for most requests.
  auto glider_redirect = [&] {
    // When this returns true the hero is already in VEHICLE, and the caller must not set another
    // mode.
    if (!adv_glider_controls || hero_goal == nullptr || !hero_goal->rides_glider()) return false;
    if (rides_vehicle()) dismount_vehicle(*owner);
    hero_goal->activate_glider();
    set_mode(M::VEHICLE);
    return true;
  };
  if (desired_mode == M::CRAWL || desired_mode == M::SWING || desired_mode == M::ZIP || desired_mode == M::VEHICLE ||
      desired_mode == M::HANG) {
    // This return skips the reset at the end of the method, so the request is cleared here.
    if (glider_redirect()) {
      desired_mode = M::AUTO;
      return;
    }
  }
  switch (desired_mode) {
    case M::AUTO:
      if (!floor) {
        fall();
        return;  // the request stays AUTO
      }
      // deactivate_modes leaves the stopped mode in previous_mode and activate_modes does not
      // touch it, so a hero who was crawling when the machine stopped goes back to crawling,
      // without being stood upright.
      if (previous_mode == M::CRAWL) {
        if (!glider_redirect()) {
          set_mode(M::CRAWL);
          if (phys != nullptr) {
            phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
            phys->set_flag(physical_interface::SURFACE_FLOOR, true);
          }
        }
      } else if (rides_vehicle()) {
        if (!glider_redirect()) {
          set_mode(M::VEHICLE);
          stand_upright();
        }
      } else {
        set_mode(M::RUN);
        stand_upright();
      }
      break;
    case M::RUN:
      stand_upright();
      if (floor) {
        set_mode(M::RUN);
      } else {
        fall();
      }
      break;
    case M::CRAWL: {
      line_query probe;
      if (!disable_crawl && crawl_request_surface(probe)) {
        set_mode(M::CRAWL);
        crawl_po_from_probe(probe);
        if (play("CROUCH_IDLE", 2, play_loop)) {
          // Posed at once, so the floor update below sees the crouch.
          if (entity_anim* a = body->get_anim(2)) a->frame_advance(0.0f, false);
        }
        if (phys != nullptr) {
          phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
          phys->set_flag(physical_interface::SURFACE_FLOOR, true);
          phys->set_flag(flag_special_crawl, true);
          phys->update_floor(false);
        }
        body->update_last_po();
      } else {
        default_case();
      }
      break;
    }
    case M::SWING:
      set_mode(M::SWING);
      if (!floor) {
        play("FALL_TO_SWING", 9, play_once);
        idle_launch = 0;
      } else {
        stand_upright();
        say_launch();
        play("IDLE_TO_SWING", 9, play_once);
        if (phys != nullptr) {
          phys->velocity.y = 0.0f;
          zero_forces(phys);
        }
        idle_launch = 1;
      }
      in_special_move = 1;
      right_side = 0;
      hold_during_launch = 0;
      break;
    case M::ZIP: {
      line_query probe;
      bool zipped = false;
      if (zip_request_surface(probe)) {
        // The override points at a local probe, so it must be cleared before this block ends or it
        // would dangle.
        zip_query_override = &probe;
        zipped = find_web_anchor(false);
        zip_query_override = nullptr;
      }
      if (zipped) {
        // Chosen by the floor and not copied from current_mode, which may be AUTO, so ZIP begins
        // as if entered from ordinary play.
        previous_mode = floor ? M::RUN : M::FALL;
        current_mode = M::ZIP;
        reset_move_anims();
        crawl_reverse = 0;
      } else {
        default_case();
      }
      break;
    }
    case M::FALL:
      fall();
      break;
    case M::VEHICLE:
      if (rides_vehicle()) {
        set_mode(M::VEHICLE);
      } else if (floor) {
        default_case();
      } else {
        fall();
      }
      break;
    case M::HANG: {
      // The hit is kept in the member probe, not a local one, so it outlasts this call; an earlier
      // result is cleared first.
      surface_probe.clear_result();
      if (hang_request_ceiling(surface_probe) && fit_web_anchor(surface_probe)) {
        previous_mode = floor ? M::RUN : M::FALL;
        current_mode = M::HANG;
        reset_move_anims();
        crawl_reverse = 0;
      } else {
        default_case();
      }
      break;
    }
    default:
      default_case();
      break;
  }
  (void)dt;
  desired_mode = M::AUTO;
}

// Call only while the hero rides: the vehicle link is followed without a test. The guns stop with
// either control scheme, the exhaust parts are hidden only with the advanced one.
void zelvan_locomotion::rest_glider_parts() {
  entity* glider = owner->vehicle_link->vehicle->owner;
  // Its two guns, where they are the glider's own (item bits 12 and 13), are told to stop.
  for (const char* id : {"l_ac", "r_ac"}) {
    const carried_item* gun = as_carried_item(glider->find_handheld_by_id(pooled_string(id)));
    if (gun != nullptr && (gun->item_flags & glider_gun_bits) == glider_gun_bits) {
      glider->find_handheld_by_id(pooled_string(id))->raise_signal(carried_item::USE_SIGNAL);
    }
  }
  if (!adv_glider_controls) return;
  auto* body = dynamic_cast<conglomerate*>(glider);
  if (body == nullptr) return;
  for (const char* name : {"EXHGLOWL", "EXHGLOWR", "EXHFLASH", "EXHFIRE", "EXHSMOKE", "EXHSPARK"}) {
    if (entity* member = body->get_member(pooled_string(name))) member->set_visible(false);
  }
}

void zelvan_locomotion::deactivate_modes() {
  entity* body = get_entity();
  physical_interface* phys = physics();
  const M left = current_mode;
  // Remembered so that AUTO can tell on the next start what the hero was doing.
  previous_mode = current_mode;
  current_mode = M::UNSET;
  auto clear_floor_flags = [&] {
    if (phys == nullptr) return;
    phys->set_flag(physical_interface::SURFACE_FLOOR, false);
    phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  };
  const bool disabled = owner != nullptr && owner->get_disable_count() > 0;
  if (left == M::VEHICLE && riding_helicopter_as_rider() && disabled) {
    // A disabled glider rider stays on his glider, which carries him on.
  } else if (left == M::VEHICLE || left == M::HANG) {
    if (left == M::VEHICLE && rides_vehicle()) dismount_vehicle(*owner);
    stand_upright();
    clear_floor_flags();
  } else if (left != M::CRAWL) {
    // A crawler takes none of these branches. He is not stood upright and keeps his floor flags,
    // so he stays on his surface until the machine starts again.
    if (phys != nullptr && body != nullptr) {
      phys->set_flag(physical_interface::GRAVITY, (body->flag_word1 & entity_bit_26) == 0);
    }
    clear_floor_flags();
  }
  if (disabled && phys != nullptr) {
    phys->velocity = vector3d(0.0f, 0.0f, 0.0f);
    zero_forces(phys);
  }
  for (entity_handle* h : {&web_line, &web_line_2}) {
    if (entity* e = h->get()) e->set_visible(false);
  }
  from_swing_break = jump_flipped = jump_launch_voiced = bounds_swing_active = in_special_move = 0;
  wall_push_time = obstacle_time = 0.0f;
  if (hero_goal != nullptr && hero_goal->rides_glider() && rides_vehicle()) {
    // The glider rider still riding keeps his poses on the move channels.
    kill(9);
    turn_180_active = turn_180_standing = run_start_playing = 0;
  } else {
    reset_move_anims();
  }
  if (owner != nullptr && owner->capsule_alter != nullptr) owner->capsule_alter->set_mode(0);
  if (body != nullptr) {
    body->set_object_collision(true);
    body->set_object_collision_alt(false);
    body->set_character_collision(true);
  }
  for (axis_button* b : {&jump_button, &zip_button, &web_modifier_button, &swing_button, &crouch_button, &swing_alt_button}) {
    // A fresh button forgets its press and hold time, so a button held during the stop does not
    // count as already held at the next start. The control id is kept, or the button would lose
    // its binding.
    const int32_t id = b->control_id;
    *b = axis_button();
    b->control_id = id;
  }
  if (zip_attack_active) cancel_zip_attack();
}

}  // namespace zv
