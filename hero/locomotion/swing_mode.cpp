// SWING: the hero swings as a pendulum from a virtual anchor ahead of and above him, one swing per
// half period with alternating hands, until he lets go, lands, meets a wall or ceiling, zips away
// or runs out of web. Also the boundary swing that throws him back into the play area, the
// lock-on swing and the letting go of the web in every web mode.

#include <cmath>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/links/vehicle_link.h"
#include "ai/voice/voice.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

using M = zelvan_mode;
using crawl_support::cast;
using crawl_support::hide;
using crawl_support::move_to;
using crawl_support::noncrawl;
using crawl_support::world_up;

namespace {

constexpr uint32_t flag_special_crawl = 0x1000;
constexpr uint32_t play_once = 0xa01;
constexpr uint32_t play_overlay = 0xa09;
// Either flag counts as contact, and the tests with this mask only ask whether one of them is set.
constexpr uint32_t contact_this_frame = physical_interface::TOUCHED | physical_interface::COLLIDED;
// The phase is an angle with 2048 units to pi, so one swing runs from pi to 2 pi and its cosine
// climbs from -1 to 1. At 3072 the hero is halfway along the arc, at its lowest point; at 3650
// about 78 percent of the swing's time has passed.
constexpr float phase_start = 2048.0f, phase_end = 4096.0f, grapple_break_phase = 3650.0f;
// A wall met nearly head-on is not bounced off.
const float head_on_wall = -std::cos(7.5f * pi_f / 180.0f);

// A vector too short to normalise comes back unchanged, which avoids a division by zero but means
// the result can be shorter than one unit.
vector3d unit(const vector3d& v) {
  const float l = v.length();
  return l > 1e-6f ? v * (1.0f / l) : v;
}

// The cast filters the voice by type, so a missing ai, a missing voice or a voice of another class
// makes the line silently do nothing.
void say(ai_component* ai, const char* line, float priority) {
  ai_voice* v = ai != nullptr ? ai->get_voice() : nullptr;
  if (auto* spoken = dynamic_cast<class voice*>(v)) spoken->say(pooled_string(line), priority, 1.0f);
}

void play_sound(entity& e, const char* group) {
  if (e.sound != nullptr) e.sound.base()->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
}

// The physics of a crawl on the surface the hero was just put on.
void crawl_physics(physical_interface* p) {
  // Gravity goes off because the surface may be a wall or a ceiling. Floor snapping goes off with
  // it, while the surface itself is still treated as the floor.
  if (p == nullptr) return;
  p->set_flag(physical_interface::GRAVITY, false);
  p->set_flag(physical_interface::SURFACE_FLOOR, true);
  p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  p->set_flag(flag_special_crawl, true);
  p->update_floor(true);
}

// Velocity and forces are cleared together, since a force left over would set the hero moving
// again after his velocity was zeroed.
void still(physical_interface* p) {
  if (p == nullptr) return;
  p->velocity = vector3d(0.0f, 0.0f, 0.0f);
  zelvan_locomotion::zero_forces(p);
}

}  // namespace

void zelvan_locomotion::release_swing_line() {
  // A line that is already hidden returns early, so several exit paths can call this for the same
  // web and leave just one loose strand.
  entity* line = web_line_2.get();
  if (line == nullptr || !line->is_visible()) return;
  start_loose_strand(line, 0.5f);
  line->set_visible(false);
}

// ---- The update -----------------------------------------------------------------------------------

void zelvan_locomotion::update_swing(float dt) {
  // Runs either the launch, the set-up of a new swing or one step of the pendulum. A launch in
  // progress returns before the pendulum is touched, and setting up a swing returns before the
  // first step, so movement along the arc begins on the following update.
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* p = physics();
  // 1.
  turn_180_active = turn_180_standing = 0;
  // On the first update after entering from another mode, previous_mode still names that mode, so
  // a break flag left by an earlier swing is dropped here. Later updates see SWING, which the exit
  // check writes at its end, and a break in progress survives.
  if (previous_mode != M::SWING) from_swing_break = 0;
  fall_peak_height = body->get_abs_position().y;
  // 2.
  if (vector3d_dot(body->get_abs_po()->get_y_facing(), world_up) < 0.99f) stand_upright();
  const vector3d scale = crawl_support::render_scale(*body);
  // Taken before the launch step can clear in_special_move. Past that step's return, a true value
  // means the launch ended during this very update.
  const bool was_in_special_move = in_special_move != 0;
  // Ends the swing on a floor hit: switches to RUN and puts the hero on the hit point, raised
  // along the normal by the floor offset. A landing during the launch must also stop the launch
  // animation in slot 9.
  const auto land_on = [&](const line_query& hit, bool launching) {
    previous_mode = current_mode;
    current_mode = M::RUN;
    play(right_side ? "R_SWING_LAND" : "L_SWING_LAND", 3, play_overlay);
    kill(2);
    if (launching) kill(9);
    const float offset = p != nullptr ? p->get_floor_offset() : 0.0f;
    move_to(*body, hit.hit_point + hit.hit_normal * offset);
    stop_anim_playing = 1;
  };
  // 3. The launch: the pendulum waits for the launch animation. A launch from the run starts on
  // the ground, which must not count as a landing.
  if (swing_launch_pending) {
    swing_launch_pending = 0;
    if (in_special_move && previous_mode == M::RUN) idle_launch = 1;
  }
  if (in_special_move) {
    if (p != nullptr) {
      p->set_flag(physical_interface::GRAVITY, !hold_during_launch);
      p->set_flag(physical_interface::SURFACE_FLOOR, false);
      p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
      // This comes before the vertical speed is read below. A held hero, or one rising in a launch
      // from the run, therefore shows a speed of 0 and skips the ceiling test here; the exit check
      // covers the rising launch through its frame motion instead.
      if (hold_during_launch || (idle_launch && p->velocity.y > 0.0f)) still(p);
    }
    const vector3d pos = body->get_abs_position();
    const float vy = p != nullptr ? p->velocity.y : 0.0f;
    // Only a rising hero is tested against the ceiling. He clings to it when no grapple is linked
    // and the point lies inside the play area; otherwise he drops into FALL.
    if (vy > 0.0f && cast(surface_probe, pos, pos + world_up * scale.y)) {
      previous_mode = M::SWING;
      if (!grapple_linked() && inside_play_area(surface_probe.hit_point)) {
        current_mode = M::CRAWL;
        play("JUMP_TO_CROUCH_CEILING", 9, play_once);
        kill(2), kill(3);
        right_side = 0;
        in_special_move = 1;
        crawl_entry_facing = body->get_abs_po()->get_z_facing();
        hide(web_line_2);
      } else {
        current_mode = M::FALL;
        kill(2), kill(3), kill(9);
        stand_upright();
        play("FALLING", 2, play_once);
      }
      return;
    }
    // For a launch from the run, standing on the floor is not enough to land, because he starts
    // there; he must be moving down. The probe reaches one and a half body heights below him, so
    // the landing also needs a surface in range.
    if (((!idle_launch && on_floor()) || vy < 0.0f) && cast(surface_probe, pos, pos - world_up * (1.5f * scale.y))) {
      land_on(surface_probe, true);
      play_sound(*body, "JUMP_LAND");
      in_special_move = 0;
      hide(web_line_2);
      return;
    }
    // Once slot 9 is done the launch flags are cleared and control carries on below, so the first
    // swing is set up in the same update, with no idle frame between.
    if (finished(9)) {
      kill(9);
      in_special_move = hold_during_launch = idle_launch = 0;
    }
  }
  if (in_special_move) return;
  // 4. The pendulum carries the hero alone.
  if (p != nullptr) {
    // The position is computed from the anchor each step, so leftover velocity, gravity or floor
    // snapping would pull the hero off the arc.
    still(p);
    p->set_flag(physical_interface::GRAVITY, false);
    p->set_flag(physical_interface::SURFACE_FLOOR, false);
    p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  }
  // 5. A new swing from where the hero is.
  const bool launch_ended = was_in_special_move;
  // A break in progress blocks the next swing. The pendulum step still runs then, with the phase
  // held at its end, until the exit check finishes the break.
  if (!from_swing_break && (launch_ended || swing_phase >= phase_end)) {
    ++swing_count;
    if (hero_goal != nullptr) hero_goal->spend_webbing(hero_goal->web_swing_cost());
    from_swing_break = 0;
    if (launch_ended) {
      // A launch starts with neutral input and normal length, unless a re-swing asked to keep the
      // length through keep_swing_speed, which is used up just below.
      swing_climb_input = swing_turn_input = 0.0f;
      if (!keep_swing_speed) swing_length_mod = 1.0f;
      last_swing_fast = 0;
    } else {
      // The boundary swing covers its launch and its first arc. Clearing the flag on the second
      // arc lets the hero let go again, and lets the bounds check at the end of this block throw
      // him back once more if he still heads outward.
      bounds_swing_active = 0;
    }
    keep_swing_speed = 0;
    // Fast means at least halfway from 1 to the maximum length factor: with a maximum of 1.5 the
    // limit is 1.25.
    const bool fast = max_swing_length_mod * 0.5f + 0.5f <= swing_length_mod;
    const float L = swing_length * swing_length_mod;
    const po& m = *body->get_abs_po();
    const vector3d f = m.get_z_facing(), pos = m.get_position();
    // With a level facing the anchor lies half a length ahead and one length up, so L = 100 gives
    // a radius of about 111.8 and a rope about 26.6 degrees off vertical. web_top is a separate
    // point that shapes only the drawn line.
    swing_anchor = pos + f * (0.5f * L) + world_up * L;
    web_top = pos + f * ((fast ? 2.0f : 1.0f) * 0.5f * L) + world_up * 40.0f;
    rope_dir = unit(swing_anchor - pos);
    swing_radius = (swing_anchor - pos).length();
    // Builds the frame the pendulum turns in: y along the rope, x across the swing and z
    // completing the set. With no rotation applied, anchor minus y times the radius is the hero's
    // present position, so the swing starts without a jump.
    const vector3d x = unit(vector3d_cross(rope_dir, unit(f)));
    swing_frame.from_axes(x, rope_dir, vector3d_cross(x, rope_dir), vector3d(0.0f, 0.0f, 0.0f));
    right_side = right_side ? 0 : 1;
    std::string name = right_side ? "R_SWING" : "L_SWING";
    if (fast) name += "_FAST";
    // The extra play flag is left out when this swing follows another of the same speed and slots
    // 3 and 7 have finished.
    const bool seamless = fast == (last_swing_fast != 0) && finished(7) && previous_mode == M::SWING && finished(3);
    play(name.c_str(), 2, 0x201u | (seamless ? 0u : 0x800u));
    last_swing_fast = fast ? 1 : 0;
    kill(3);
    if (!finished(2)) {
      if (entity_anim* a = body->get_anim(2)) {
        // The clip's own clock is stopped because the pendulum step sets its time from the swing
        // phase, which keeps pose and arc together at any swing speed.
        a->set_timescale(0.0f);
        a->set_time(0.0f);
        a->frame_advance(0.0f, false);
      }
    }
    swing_hand_member = right_side ? "BIP01 R HAND" : "BIP01 L HAND";
    swing_line_reveal = 0.0f;
    if (auto* line = dynamic_cast<polytube*>(web_line_2.get())) {
      const vector3d hand = hand_point(swing_hand_member, hand_offset);
      if (line->curve.control_pts.size() < 3) line->curve.control_pts.resize(3);
      const po& lp = *line->get_abs_po();
      const int last = static_cast<int>(line->curve.control_pts.size()) - 1;
      // Control points are stored in the line's own space, so each world point is converted first.
      // The middle one sits three quarters of the way from the hand to the web top.
      line->curve.set_control_pt(0, lp.inverse_xform_point(hand));
      line->curve.set_control_pt(1, lp.inverse_xform_point(hand + (web_top - hand) * 0.75f));
      line->curve.set_control_pt(last, lp.inverse_xform_point(web_top));
      line->max_length = 0.0f;
      line->curve.subdivisions = 10;
      line->curve.type = 2;
      line->curve.rebuild();
    }
    // The angle between rope and vertical. The fmin guards acos against a dot product that
    // rounding has pushed just above 1, which would give NaN.
    swing_amplitude = std::acos(std::fmin(1.0f, std::fabs(vector3d_dot(rope_dir, world_up))));
    swing_phase = phase_start;
    swing_heading = applied_swing_heading = 0.0f;
    // Longer ropes swing more slowly. A radius of 100 gives (120 - 10) / 2 = 55, or 1650 phase
    // units per unit of dt, so the 2048 units of a swing take about 1.24.
    swing_phase_rate = (120.0f - std::sqrt(swing_radius)) * 0.5f;
    play_sound(*body, "WEB_SHOT");
    play_sound(*body, "WEB_SWING");
    if (owner != nullptr) {
      owner->enable_aimer(packed_name("L_ARM"), false);
      owner->enable_aimer(packed_name("R_ARM"), false);
    }
    check_bounds_swing();
    return;
  }
  // 6. The swing step.
  update_turning(dt);
  // The clamp stops the phase exactly at its end, where the exit check can test the webbing for
  // the next swing before another update begins it.
  swing_phase = std::fmin(phase_end, swing_phase + dt * 30.0f * swing_phase_rate);
  // Runs from 0 to twice the amplitude. A rope starting 26.6 degrees off vertical hangs straight
  // at mid-phase and ends about 26.6 degrees off on the other side, 53.1 degrees in all.
  const float angle = swing_amplitude * (std::cos(swing_phase / phase_start * pi_f) + 1.0f);
  po rx, ry;
  rx.make_rotate_x(angle);
  ry.make_rotate_y(swing_heading);
  const po R = rx * ry * swing_frame;
  if (!finished(2)) {
    if (entity_anim* a = body->get_anim(2)) a->set_time((swing_phase - phase_start) / phase_start * a->end_time);
  }
  // The heading is a running total for this swing, so only the change since the last step is
  // applied to the body; passing the total would turn him again each frame.
  rotate_yaw(swing_heading - applied_swing_heading);
  applied_swing_heading = swing_heading;
  const vector3d old_pos = body->get_abs_position();
  const vector3d target = swing_anchor - R.get_y_facing() * swing_radius;
  vector3d step = target - old_pos;
  // Outside the height limits only the part of the step leading further out is dropped. Sideways
  // motion goes on, and since each step is measured from the real position to the arc, he rejoins
  // the arc once it comes back in range.
  if ((target.y < min_height && step.y < 0.0f) || (target.y > max_height && step.y > 0.0f)) step.y = 0.0f;
  move_to(*body, old_pos + step);
  body->record_frame_motion(step, dt);
  // Casting along the whole path finds a surface crossed within one frame. If that misses but
  // physics reports contact, a short cast against the contact normal fills surface_probe, which
  // the handling below needs.
  bool hit = cast(surface_probe, old_pos, target);
  if (!hit && p != nullptr && (p->flags & contact_this_frame) != 0) {
    hit = cast(surface_probe, target, target - p->contact_normal * 5.0f);
  }
  bool landed = false, ceiling_hit = false;
  const auto fall = [&](const vector3d& facing, const vector3d* at) {
    previous_mode = current_mode;
    current_mode = M::FALL;
    kill(2), kill(3);
    play("FALLING", 2, play_once);
    // With a position given he is placed there, facing as told; without one he is stood upright
    // where he is, and the facing is ignored.
    if (at != nullptr) {
      body->set_abs_po(build_po(facing, world_up, *at));
    } else {
      stand_upright();
    }
  };
  // Onto a wall or ceiling from the swing: crouched, on it, in CRAWL.
  const auto crawl_onto = [&](const vector3d& facing, const line_query& q) {
    // The surface normal becomes the hero's up axis, so the caller must pass a facing that lies
    // along the surface: world up for a wall, his own forward for a ceiling.
    previous_mode = current_mode;
    current_mode = M::CRAWL;
    kill(2), kill(3);
    if (play("CROUCH_IDLE", 2, 0x205)) crawl_support::pose_now(*body, 2);
    play(right_side ? "R_SWING_TO_CROUCH" : "L_SWING_TO_CROUCH", 9, 0x201);
    const float offset = p != nullptr ? p->get_floor_offset() : 0.0f;
    body->set_abs_po(build_po(facing, q.hit_normal, q.hit_point + q.hit_normal * offset));
    crawl_physics(p);
    body->update_last_po();
    crawl_entry_crouched = 1;
    in_special_move = 1;
    crawl_entry_facing = facing;
  };
  if (hit) {
    const vector3d n = surface_probe.hit_normal;
    if (is_floor_y(n.y)) {
      land_on(surface_probe, false);
      landed = true;
    } else if (is_ceiling_y(n.y)) {
      ceiling_hit = true;
    } else {
      // 9. A wall: bounced off when the stick points away from it, else climbed or fallen from.
      const vector3d F = body->get_abs_po()->get_z_facing();
      // The stick is mirrored when the camera looks against the hero's facing, so that its sign
      // can be compared with the side of the swing frame on which the wall lies.
      float s = stick_x;
      entity* cam = camera.get();
      if (cam != nullptr && vector3d_dot(F, cam->get_abs_po()->get_z_facing()) < 0.0f) s = -s;
      const bool side = vector3d_dot(R.get_x_facing(), n) < 0.0f;
      const bool away = (s > 0.0f && !side) || (s < 0.0f && side);
      if (!last_swing_fast && stick_x != 0.0f && vector3d_dot(F, n) > head_on_wall && away) {
        const vector3d now = body->get_abs_position();
        // The new position keeps his height and stands off the wall horizontally by three quarters
        // of his width scale.
        const vector3d P(surface_probe.hit_point.x + 0.75f * scale.x * n.x, now.y,
                         surface_probe.hit_point.z + 0.75f * scale.x * n.z);
        // The wall's horizontal tangent, flipped where needed so that it points the way the swing
        // is travelling. sign flips with it, because the turn below must then go the other way
        // round.
        vector3d T = unit(vector3d_cross(n * -1.0f, world_up));
        const vector3d r2 = R.get_z_facing();
        const vector3d W = unit(vector3d(r2.x, 0.0f, r2.z));
        float sign = 1.0f;
        if (vector3d_dot(W, T) < 0.0f) {
          T = T * -1.0f;
          sign = -1.0f;
        }
        const float wt = std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(W, T)));
        po turn;
        // Turns by the angle between travel and wall plus 10 degrees: meeting the wall at 30
        // degrees gives a turn of 40. The clamp above keeps acos from returning NaN.
        turn.make_rotate_y((std::acos(wt) + 0.174533f) * sign);
        // Anchor and frame take the same turn, the anchor about the new position. Radius and phase
        // are left alone, so the swing continues from the same point of its arc in a new
        // direction.
        swing_anchor = P + turn.xform_vector(swing_anchor - P);
        swing_frame = swing_frame * turn;
        swing_turn_input = 0.0f;
        body->set_abs_po(build_po(T, world_up, P));
        // Sound and animation wait for slot 3 to be free, so repeated contact with the wall does
        // not restart them every frame.
        if (finished(3)) {
          play_sound(*body, "SWING_BOUNCE");
          std::string bounce = right_side ? "R_SWING_BOUNCE" : "L_SWING_BOUNCE";
          bounce += side ? "_R" : "_L";
          play(bounce.c_str(), 3, play_overlay);
        }
      } else if (!noncrawl(surface_probe) && !grapple_linked() && inside_play_area(surface_probe.hit_point)) {
        // 10.
        crawl_onto(world_up, surface_probe);
      } else {
        // A surface he may not crawl on throws him off instead: one unit out along the normal and
        // facing away from it.
        const vector3d at = surface_probe.hit_point + n;
        fall(n, &at);
      }
    }
  } else {
    line_query below;
    // With nothing in the path, ground within three quarters of a body height below the new
    // position still counts as a landing.
    if (cast(below, target, target - world_up * (0.75f * scale.y))) {
      surface_probe = below;
      land_on(surface_probe, false);
      landed = true;
    }
  }
  // 8. A ceiling met, or one just above the new position.
  if (!landed && (ceiling_hit || !hit)) {
    // If the path itself met a ceiling, surface_probe already holds that hit and the short-circuit
    // below keeps it; otherwise the upward cast fills it. Landings and wall hits skip this step.
    const vector3d now = body->get_abs_position();
    if (ceiling_hit || cast(surface_probe, now, now + world_up * (0.9f * scale.y))) {
      ceiling_hit = true;
      if (!grapple_linked() && !noncrawl(surface_probe) && inside_play_area(surface_probe.hit_point)) {
        crawl_onto(body->get_abs_po()->get_z_facing(), surface_probe);
        right_side = 0;
      } else {
        fall(vector3d(), nullptr);
      }
    }
  }
  // 11.
  if (entity* line = web_line_2.get()) line->set_visible(!landed && !ceiling_hit && !hit);
  // 12.
  check_bounds_swing();
}

// ---- The exit check -------------------------------------------------------------------------------

void zelvan_locomotion::transition_from_swing(float) {
  // Run between updates, this decides whether the swing goes on. Earlier tests win: a running
  // break, then letting go, a zip, a re-swing, a lock-on swing and last a ceiling. Reaching the
  // end records SWING as the previous mode, which the update relies on to recognise a continuing
  // swing.
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* p = physics();
  const bool grapple = grapple_linked();
  if (from_swing_break) {
    // 1. The break animation plays until its action event or its end.
    if (body->test_raised(entity::ANIM_ACTION) || finished(3)) {
      previous_mode = M::SWING;
      current_mode = M::JUMP;
      jump_from_run_anim_live = 0;
      kill(2), kill(9);
      in_special_move = 0;
      release_swing_line();
      stand_upright();
      return;
    }
    // Jumping again during the break does not shorten it; the press is stored as a pending flip.
    if (jump_button.positive && !grapple) swing_break_flip_pending = 1;
  } else {
    // 2. Letting go: a jump, a grapple late in the swing, or no web for the next swing.
    const bool gate = (!bounds_swing_active || (grapple && swing_phase >= grapple_break_phase)) && !in_special_move;
    // The gate keeps a launch or a boundary swing from being cut short, though a grapple late in
    // the arc still gets through the latter. Web cost is compared only at the end of a swing, when
    // the next one would have to be paid for.
    const bool broke =
        gate && (jump_button.positive || (grapple && swing_phase >= grapple_break_phase) ||
                 (swing_phase >= phase_end && hero_goal != nullptr && hero_goal->web_swing_cost() > hero_goal->webbing()));
    if (broke) {
      kill(2), kill(3), kill(9);
      play(right_side ? "SWING_BREAK_R" : "SWING_BREAK_L", 3, play_overlay);
      // The mode stays SWING for now: the line is dropped and JUMP entered by the branch above,
      // when the break animation signals or ends.
      from_swing_break = 1;
      swing_break_momentum = vector3d(0.0f, 0.0f, 0.0f);
      in_special_move = bounds_swing_active = 0;
      // An action event still raised from an earlier animation would otherwise end the break on
      // the next check.
      body->clear_raised(entity::ANIM_ACTION);
    } else {
      // 3. A zip from the swing.
      if (!bounds_swing_active && zip_button.positive && find_web_anchor(false) && !grapple) {
        previous_mode = M::SWING;
        current_mode = M::ZIP;
        kill(2), kill(3), kill(9);
        in_special_move = 0;
        release_swing_line();
        return;
      }
      const bool free_swing = !bounds_swing_active && !in_special_move;
      // 4. A re-swing toward the stick.
      if (free_swing && !classic_controls && web_modifier_button.down && jump_pressed && stick_magnitude > 0.0f) {
        // break_web has to come first, since it drops the web only while the mode is still SWING.
        // It leaves JUMP behind, so the modes are set again afterwards, and update_turning runs
        // while the mode reads FALL.
        break_web(false);
        previous_mode = M::JUMP;
        current_mode = M::FALL;
        kill(2), kill(3), kill(9);
        play("FALL_TO_SWING", 9, play_once);
        update_turning(1000.0f);
        // Marks a new launch that keeps the current length factor. Clearing right_side makes the
        // first swing a right-handed one, because the hand flips when a swing is set up.
        in_special_move = keep_swing_speed = 1;
        right_side = hold_during_launch = idle_launch = 0;
        previous_mode = M::FALL;
        current_mode = M::SWING;
        return;
      }
      // 5. A short tap of the modifier swings toward the lock-on target.
      entity* target = hero_goal != nullptr ? hero_goal->lock_on_target() : nullptr;
      if (free_swing && target != nullptr && allow_swing_lockon && web_modifier_button.negative &&
          web_modifier_button.held_time < 0.25f) {
        // A target almost straight above or below gives no usable heading, so directions with a
        // vertical part of 0.99 or more are refused.
        vector3d d = target->get_abs_position() - body->get_abs_position();
        if (d.length2() > 1e-10f) d = unit(d);
        if (std::fabs(d.y) < 0.99f) {
          lock_on_swing(d);
          return;
        }
      }
    }
  }
  // 6. A ceiling met while launching upward or after a break.
  const bool contact = p != nullptr && (p->flags & contact_this_frame) != 0;
  const bool ceiling = contact && is_ceiling_y(p->contact_normal.y);
  const float rise = body->move != nullptr ? body->move->frame_motion.y : 0.0f;
  // Either a launch from the run that is moving up, or a real ceiling contact while not
  // descending. Contact allows a reach of three body heights, against three quarters without it.
  if ((in_special_move && idle_launch && rise > 0.0f) || (ceiling && rise >= 0.0f)) {
    const vector3d pos = body->get_abs_position();
    const float reach = (ceiling ? 3.0f : 0.75f) * crawl_support::render_scale(*body).y;
    if (cast(surface_probe, pos, pos + world_up * reach)) {
      hide(web_line_2);
      if (!disable_crawl && !grapple && !noncrawl(surface_probe) && is_ceiling_y(surface_probe.hit_normal.y) &&
          inside_play_area(surface_probe.hit_point)) {
        kill(2), kill(3), kill(9);
        if (play("CROUCH_IDLE", 2, 0x205)) crawl_support::pose_now(*body, 2);
        play("JUMP_TO_CROUCH_CEILING", 9, 0x201);
        const vector3d facing = body->get_abs_po()->get_z_facing();
        const float offset = p != nullptr ? p->get_floor_offset() : 0.0f;
        body->set_abs_po(build_po(facing, surface_probe.hit_normal, surface_probe.hit_point + surface_probe.hit_normal * offset));
        crawl_physics(p);
        body->update_last_po();
        previous_mode = M::SWING;
        current_mode = M::CRAWL;
        in_special_move = crawl_entry_crouched = 1;
        crawl_entry_facing = facing;
        return;
      }
      // Where the ceiling cannot be crawled on, his motion is stopped and he goes into JUMP with
      // gravity restored, so he drops away from it.
      still(p);
      stand_upright();
      previous_mode = current_mode = M::JUMP;
      from_swing_break = jump_flipped = jump_launch_voiced = 0;
      play("JUMP_FLY", 3, play_once);
      if (p != nullptr) {
        p->set_flag(physical_interface::GRAVITY, true);
        p->set_flag(physical_interface::SURFACE_FLOOR, false);
        p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
        p->set_flag(flag_special_crawl, true);
        p->update_floor(false);
      }
      return;
    }
  }
  // 7.
  previous_mode = M::SWING;
}

// ---- The boundary swing, the lock-on swing and letting go -----------------------------------------

bool zelvan_locomotion::check_bounds_swing() {
  // Throws the hero back when he is past a limit and also facing further out; one outside but
  // already facing inward is left alone. Returns true only when a throw was started.
  entity* body = get_entity();
  if (body == nullptr) return false;
  const po& m = *body->get_abs_po();
  const vector3d pos = m.get_position(), f = m.get_z_facing();
  const bool west = pos.x < min_x && f.x < 0.0f, east = pos.x > max_x && f.x > 0.0f;
  const bool south = pos.z < min_z && f.z < 0.0f, north = pos.z > max_z && f.z > 0.0f;
  const bool out = west || east || south || north;
  // A glider rider is never thrown back by a swing. The glider is activated instead, unless he is
  // in a vehicle.
  if (adv_glider_controls && hero_goal != nullptr && hero_goal->rides_glider()) {
    if (out && !rides_vehicle()) hero_goal->activate_glider();
    return false;
  }
  // The active flag stops a hero who is still outside from being thrown again on every frame of
  // the same boundary swing.
  if (bounds_swing_active || !out) return false;
  break_web(false);
  jump_flipped = jump_launch_voiced = 0;
  kill(2), kill(3), kill(9);
  physical_interface* p = physics();
  // Read after break_web, which has already turned a swing, a hang or a zip outside stage 3 into
  // JUMP; those take the default branch below.
  const M mode = current_mode;
  bool impulse = true;
  hold_during_launch = 0;
  switch (mode) {
    case M::RUN:
      play("IDLE_TO_SWING", 9, play_once);
      say_launch();
      idle_launch = 1;
      impulse = false;
      break;
    case M::CRAWL: {
      // The surface normal is saved before he is stood upright, because the push of 0.75 away from
      // the surface needs the old up axis.
      const vector3d up = body->get_abs_po()->get_y_facing();
      const bool ceiling = up.y < -0.1f || crawl_support::segment_hits(*body, pos, pos + world_up * 4.0f, crawl_support::segment_flags);
      play(ceiling ? "FALL_TO_SWING" : "CROUCH_TO_SWING", 9, play_once);
      stand_upright();
      move_to(*body, body->get_abs_position() + up * 0.75f);
      // Off a wall he is held in place until the launch animation ends; off a ceiling gravity may
      // take him at once.
      hold_during_launch = ceiling ? 0 : 1;
      impulse = false;
      break;
    }
    case M::ZIP:
    case M::HANG:
      play("FALL_TO_SWING", 9, play_once);
      break_web(false);
      break;
    case M::VEHICLE:
      play("FALL_TO_SWING", 9, play_once);
      if (owner != nullptr) dismount_vehicle(*owner);
      stand_upright();
      break;
    default:
      play(right_side ? "SWING_BREAK_L" : "SWING_BREAK_R", 9, play_overlay);
      say_launch();
      break;
  }
  previous_mode = mode;
  current_mode = M::SWING;
  in_special_move = 1;
  // Cleared only after the switch, whose default branch still needs the old hand to choose its
  // animation.
  right_side = from_swing_break = 0;
  // Each crossed limit adds its inward direction, so a corner gives a diagonal: past the west and
  // north limits d becomes about (0.71, 0, -0.71).
  vector3d d(0.0f, 0.0f, 0.0f);
  if (west) d.x += 1.0f;
  if (east) d.x -= 1.0f;
  if (south) d.z += 1.0f;
  if (north) d.z -= 1.0f;
  d = unit(d);
  rotate_yaw(yaw_to_point(body->get_abs_position() + d));
  still(p);
  // Old motion was cleared just above, so the throw is the same at any entry speed. The 25 units
  // split into about 20.8 upward and 13.9 inward.
  if (impulse && p != nullptr) p->apply_force(unit(world_up * 1.5f + d) * 25.0f, true);
  bounds_swing_active = 1;
  if (body->sound != nullptr) say(owner, "TURNAROUND", 1.3f);
  return true;
}

void zelvan_locomotion::lock_on_swing(const vector3d& d) {
  // Refused outside a plain swing, including a fast one. Otherwise it relaunches toward d much
  // like a re-swing, but with keep_swing_speed cleared, so the length factor returns to 1.
  if (current_mode != M::SWING || from_swing_break || bounds_swing_active || in_special_move || last_swing_fast) return;
  break_web(false);
  previous_mode = M::JUMP;
  current_mode = M::FALL;
  kill(2), kill(3), kill(9);
  play("FALL_TO_SWING", 9, play_once);
  rotate_yaw(yaw_to_direction(d));
  in_special_move = 1;
  right_side = hold_during_launch = idle_launch = keep_swing_speed = 0;
  previous_mode = M::FALL;
  current_mode = M::SWING;
}

// Lets go of whichever web the current mode holds and leaves the hero in JUMP. Callers wanting
// another mode must set it afterwards. In other modes, and in zip stage 3, only the hang sound is
// stopped. launch matters only for a swing, where it adds the outward throw.
void zelvan_locomotion::break_web(bool launch) {
  entity* body = get_entity();
  physical_interface* p = physics();
  if (current_mode == M::SWING && body != nullptr) {
    release_swing_line();
    stand_upright();
    kill(2), kill(3), kill(9);
    previous_mode = current_mode = M::JUMP;
    if (launch) {
      say_launch();
      play("SWING_BREAK_FLY", 3, play_once);
      from_swing_break = 1;
      jump_flipped = jump_launch_voiced = 0;
      takeoff_pending = 0;
      still(p);
      // Scales the forward throw from 0.5 at normal length to 1.5 at the maximum: with a maximum
      // of 1.5, a factor of 1.25 gives 1.0. The 1.1 test avoids dividing by a range near zero and
      // falls back to 0.5.
      const float k = (max_swing_length_mod > 1.1f ? (swing_length_mod - 1.0f) / (max_swing_length_mod - 1.0f) : 0.0f) + 0.5f;
      swing_break_momentum =
          body->get_abs_po()->get_z_facing() * (k * swing_break_momentum_force) + world_up * swing_break_force;
      if (p != nullptr) p->apply_force(swing_break_momentum, true);
      last_vertical_velocity = -1.0f;
    } else {
      play("JUMP_FLY", 3, play_once);
    }
  } else if ((current_mode == M::ZIP && zip_stage != 3) || current_mode == M::HANG) {
    if (current_mode == M::HANG && owner != nullptr) owner->set_flags(0x200, true);
    // The attack is cancelled while the mode is still ZIP, before JUMP is written below.
    if (current_mode == M::ZIP && zip_attack_active) cancel_zip_attack();
    previous_mode = current_mode = M::JUMP;
    kill(2), kill(3), kill(9);
    web_attached = 0;
    hide(web_line);
    stand_upright();
    play("JUMP_FLY", 3, play_once);
  }
  stop_hang_sound();
}

}  // namespace zv
