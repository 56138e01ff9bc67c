// CRAWL: the hero crouched or crawling on floors, walls and ceilings. His up axis is the surface
// normal and the crawl animations' root motion moves him; each frame the ground probe takes back
// what would carry him off the surface, the corner checks carry him over edges, and the exit check
// lets him jump, drop, swing, zip, hang or stand up.

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion_math.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

using M = zelvan_mode;
using crawl_support::pose_now;
using crawl_support::segment_flags;
using crawl_support::world_up;

namespace {

constexpr uint32_t play_loop = 0xa05;
constexpr uint32_t play_once = 0xa01;
constexpr uint32_t play_overlay = 0xa09;
constexpr uint32_t play_step = 0x201;
// The other play flags except play_step already hold this bit. Adding it to play_step gives 0x201
// | 0x800 = 0xa01, the value of play_once.
constexpr uint32_t blend_in = 0x800;

// An exact test with no dead zone: the smallest deflection on either axis counts as movement.
bool stick_at_rest(float x, float y) { return x == 0.0f && y == 0.0f; }

// This frame's displacement in the motion record, zero without one.
vector3d frame_displacement(entity& e) { return e.has_last_po() ? e.get_last_po().get_position() : vector3d(0.0f, 0.0f, 0.0f); }

}  // namespace

// Classic controls leave the decision to the goal, and without a goal the answer is no. Other
// controls, and a classic hero whose goal rides a glider, need the modifier held, the zip button
// pressed and both webs free.
bool zelvan_locomotion::hang_request_made() const {
  const bool second_character = hero_goal != nullptr && hero_goal->rides_glider();
  return classic_controls && !second_character
             ? zip_pressed && hero_goal != nullptr && hero_goal->hang_requested()
             : web_modifier_button.down && zip_button.positive && !web_attached && !web_attached_2;
}

// Sets him on his feet with the world's up as his up axis, whatever surface he was on. The facing
// is worked out from the old orientation before that is overwritten.
void zelvan_locomotion::stand_upright_at(const vector3d& facing, const vector3d& position) {
  entity* body = get_entity();
  const po& m = *body->get_abs_po();
  const vector3d f = crawl_support::facing_across(facing, world_up, m.get_z_facing(), m.get_y_facing());
  body->set_abs_po(build_po(loco_math::unit(f), world_up, position));
}

// ---- The slide ------------------------------------------------------------------------------------

void zelvan_locomotion::start_surface_slide(float distance, bool use_normal, bool face_normal, bool turn_left,
                                            bool turn_right) {
  // Plans a short glide that lines the hero up with the edge while his move plays. It reads the
  // clip on slot 9, so the move must be started first; with no live clip the slide fields keep
  // their old values. update_crawl spends the plan frame by frame.
  entity* body = get_entity();
  entity_anim* a = body->get_anim(9);
  if (a == nullptr || finished(9)) return;
  const po& m = *body->get_abs_po();
  const vector3d x = m.get_x_facing(), up = m.get_y_facing(), z = m.get_z_facing();
  // The sign makes the direction point the way he travels: against the normal of a wall rising
  // ahead, along the normal of a face that falls away beyond an edge.
  const vector3d n = use_normal ? surface_probe.hit_normal : -surface_probe.hit_normal;
  // Only the part lying in his present surface is kept, so the glide neither lifts him off it nor
  // presses him into it.
  vector3d t = x * vector3d_dot(n, x) + z * vector3d_dot(n, z);
  if (t.length2() > 1e-10f) t.normalize();
  // An edge met at an angle swings the direction by 45 degrees to the side the move was chosen
  // for.
  if (turn_left || turn_right) {
    po r;
    r.make_rotate_axis(up, turn_left ? -pi_f * 0.25f : pi_f * 0.25f);
    t = r.xform_vector(t);
  }
  // The glide takes the first quarter of the clip: a 1.2 second move slides for 0.3 seconds and
  // plays the rest in place.
  slide_time = a->end_time * 0.25f;
  slide_turn_rate = 0.0f;
  if (face_normal && slide_time > 0.0f) {
    // The clamp keeps rounding from handing acos a value outside -1 to 1. A quarter turn over 0.3
    // seconds gives about 5.24 radians a second; the sign then follows the side on which the
    // direction lies.
    slide_turn_rate = std::acos(std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(t, z)))) / slide_time;
    if (vector3d_dot(t, x) > 0.0f) slide_turn_rate = -slide_turn_rate;
  }
  slide_axis = up;
  // The goal is the point that lies the given distance short of the hit. With the hit 1.4 ahead
  // and a distance of 0.5 he has 0.9 to cover, which over 0.3 seconds is a speed of 3.
  const vector3d offset = surface_probe.hit_point - t * distance - m.get_position();
  const vector3d across = x * vector3d_dot(offset, x) + z * vector3d_dot(offset, z);
  const float length = across.length();
  slide_direction = length > 0.0f ? across * (1.0f / length) : vector3d(0.0f, 0.0f, 0.0f);
  slide_speed = slide_time > 0.0f ? length / slide_time : 0.0f;
}

// ---- The update -----------------------------------------------------------------------------------

void zelvan_locomotion::update_crawl(float dt) {
  entity* body = get_entity();
  physical_interface* phys = physics();
  // 1.
  if (phys != nullptr) {
    // Cleared every frame, because gravity or leftover velocity would pull him off a wall or
    // ceiling while the animation moves him.
    phys->set_flag(physical_interface::GRAVITY, false);
    phys->velocity = vector3d(0.0f, 0.0f, 0.0f);
    phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  }
  // 2.
  if ((previous_mode != M::CRAWL || finished(2)) && play("CROUCH_IDLE", 2, play_loop)) {
    pose_now(*body, 2);
    if (phys != nullptr) {
      phys->set_flag(physical_interface::GRAVITY, false);
      phys->set_flag(physical_interface::SURFACE_FLOOR, true);
    }
  }
  const po& m0 = *body->get_abs_po();
  // 3. The entry moves.
  auto entry = [&](const char* name, const vector3d& facing, bool crouched) {
    // The facing stored here is used when the clip ends: it becomes his forward direction on the
    // new surface. The crouched mark tells the end of the move to leave out the crawl pose.
    play(name, 9, play_once);
    crawl_entry_facing = facing;
    crawl_entry_crouched = crouched;
    right_side = corner_move = 0;
    in_special_move = 1;
  };
  switch (previous_mode) {
    case M::RUN:
      // A long hold means crouching where he stands, so he keeps his forward. Otherwise he ran at
      // a wall, and his old up becomes forward, which leaves him heading up it.
      if (crouch_button.held_time > crouch_hold_time) {
        entry("IDLE_TO_CROUCH", m0.get_z_facing(), true);
      } else {
        entry("RUN_TO_CRAWL", m0.get_y_facing(), false);
        // Must follow entry(), since the slide takes its length from the clip just started on slot
        // 9. It ends 0.5 short of the wall.
        start_surface_slide(0.5f, false, false, false, false);
      }
      return;
    case M::FALL:
      entry("FALL_TO_CROUCH", m0.get_y_facing(), false);
      return;
    case M::JUMP:
      // Under a ceiling his up is parallel to the surface normal and gives no direction along it,
      // so forward is kept. On a wall it is up that lies along the surface.
      if (is_ceiling_y(surface_probe.hit_normal.y)) {
        entry("JUMP_TO_CROUCH_CEILING", m0.get_z_facing(), false);
      } else {
        entry("FALL_TO_CROUCH", m0.get_y_facing(), false);
      }
      return;
    case M::CRAWL: break;
    default:
      // 4. Asked for directly: on the surface already.
      if (!in_special_move && phys != nullptr) {
        phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
        phys->update_floor(true);
      }
      if (!in_special_move) body->update_last_po();
      break;
  }
  // These three are read before the move's end and the ground probe change them. The choice of
  // step animation further down needs the values the frame began with.
  const bool entry_crouched_before = crawl_entry_crouched != 0;
  const bool turn_before = turn_180_active != 0;
  const uint8_t tight_before = crawl_tight;
  bool special_ended = false;
  // 5. An entry or corner move owns the hero.
  if (in_special_move) {
    const vector3d n = surface_probe.hit_normal;
    if (finished(9)) {
      // The clip has carried the body away from its origin, so the origin is brought to where the
      // pelvis now is, half a unit out along the normal. If that lies in no sector, a point just
      // off the probed surface is used.
      vector3d p = crawl_support::scaled_member_point(*body, "BIP01 PELVIS") + n * 0.5f;
      if (crawl_support::sector_of(p) == nullptr) p = surface_probe.hit_point + n * 0.1f;
      const po& m = *body->get_abs_po();
      // Going from a floor to a wall whose normal is (0, 0, -1), the stored facing is the old up
      // (0, 1, 0). He ends with his up axis along the wall's normal and his head toward the sky.
      const vector3d f = crawl_support::facing_across(crawl_entry_facing, n, m.get_z_facing(), m.get_y_facing());
      body->set_abs_po(build_po(f, n, p));
      if (!crawl_entry_crouched && play(corner_tight ? "CRAWL_TIGHT" : "CRAWL_R", 9, play_step)) pose_now(*body, 9);
      kill(9);
      in_special_move = crawl_entry_crouched = 0;
      slide_time = 0.0f;
      if (phys != nullptr) {
        phys->set_flag(physical_interface::SURFACE_FLOOR, true);
        phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
        phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
        phys->update_floor(true);
      }
      body->update_last_po();
      // There is no return here: the frame goes on into normal crawling, so a held stick moves him
      // on without a lost frame.
      special_ended = true;
    } else {
      if (slide_time > 0.0f) {
        // The last step is cut to the time left, so a long frame cannot overshoot: with 0.02
        // seconds left, a dt of 0.05 moves him for 0.02.
        const float step = std::fmin(dt, slide_time);
        slide_time = std::fmax(slide_time - step, 0.0f);
        po m = *body->get_abs_po();
        const vector3d p = m.get_position() + slide_direction * (step * slide_speed);
        if (slide_turn_rate != 0.0f) {
          po r;
          r.make_rotate_axis(slide_axis, step * slide_turn_rate);
          m = m * r;
        }
        // Written after the rotation, so that turning him cannot shift him off the line of the
        // slide.
        m.set_position(p);
        body->set_abs_po(m);
      }
      // Side clearance while the move turns the hero onto a wall or a ceiling.
      if (!is_floor_y(n.y)) {
        const po& m = *body->get_abs_po();
        const vector3d up = m.get_y_facing();
        // The sideways axis runs along the edge, across both the old and the new up. When those
        // are nearly parallel the cross product shrinks toward zero, so his own side axis stands
        // in.
        vector3d s = std::fabs(vector3d_dot(up, n)) >= 0.9f ? m.get_x_facing() : vector3d_cross(up, n);
        if (s.length2() > 1e-10f) s.normalize();
        for (const char* bone : {"BIP01 NECK", "BIP01 PELVIS"}) {
          entity* member = crawl_support::member_of(*body, bone);
          if (member == nullptr) continue;
          for (float side : {1.0f, -1.0f}) {
            const vector3d b = member->get_abs_position();
            // The segment starts 0.2 on the far side of the bone, so a surface that already cuts
            // into the body is still met. The bone is read again for each side because an earlier
            // shift may have moved him.
            const vector3d from = b - s * (0.2f * side), to = b + s * (0.45f * side);
            vector3d hit, normal;
            if (!crawl_support::segment_hits(*body, from, to, segment_flags, &hit, &normal)) continue;
            // He is moved by the length of segment beyond the hit. A wall 0.3 from the bone leaves
            // 0.15 of the 0.45 reach, so he shifts 0.15 along its normal.
            const vector3d shift = normal * (to - hit).length();
            body->set_abs_position(body->get_abs_position() + shift);
            body->record_frame_motion(shift, dt);
          }
        }
      }
      return;
    }
  }
  // 6. Crawling.
  // 6.1
  corner_free = 1;
  // A refused inner corner clears corner_free, which also rules out the outer check this frame. A
  // corner that starts ends the update here, because its move now owns the hero and surface_probe
  // holds its landing face.
  if (stick_magnitude > 0.0f) {
    check_inner_corner(dt);
    if (!in_special_move && corner_free) check_outer_corner(dt);
    if (in_special_move) return;
  }
  const vector3d scale = crawl_support::render_scale(*body);
  const float offset = phys != nullptr ? phys->get_floor_offset() : 0.0f;
  // 6.2 Nose first into something: pushed back out of it.
  if (corner_free && body->has_last_po() && frame_displacement(*body).length2() > 0.0f) {
    const po& m = *body->get_abs_po();
    // This reach is shorter than that of the inner corner check, so it stops him at things that
    // check let pass without starting a move or refusing one.
    if (crawl_support::cast(surface_probe, m.get_position(), m.get_position() + m.get_z_facing() * (0.855f * scale.z))) {
      body->push_out_along(surface_probe.hit_normal, 0.0f);
    }
  }
  // 6.3
  auto ground_probe = [&] {
    // Earlier probes have used the same record for what lies ahead, so it is cleared and aimed
    // from his centre along his own down, 0.2 past the floor offset. On success it describes the
    // surface under him, which the exit check also reads. A miss leaves crawl_tight as it was.
    const po& m = *body->get_abs_po();
    surface_probe.clear_result();
    surface_probe.start = m.get_position();
    surface_probe.end = m.get_position() - m.get_y_facing() * (offset + 0.2f);
    if (!crawlable_hit(surface_probe)) return false;
    crawl_tight = crawl_support::smallcrawl(surface_probe);
    return true;
  };
  if (ground_probe()) {
    surface_lost = 0;
  } else {
    // 6.4 Past the edge of the surface: the move beyond the edge face is taken back.
    const po& m = *body->get_abs_po();
    const vector3d down = m.get_y_facing() * (offset + 0.1f);
    const vector3d pos = m.get_position(), last = body->get_last_position();
    const vector3d d = pos - last;
    vector3d back(0.0f, 0.0f, 0.0f);
    if (d.length2() > 0.0f) {
      vector3d hit, normal;
      // The segment runs 0.1 below the surface, from just beyond his new position back past the
      // old one, so it meets the edge's side face from outside. That face's normal points away
      // from the surface he left, and its opposite leads back onto it.
      if (crawl_support::segment_hits(*body, pos - down + d * 0.01f, last - down - d * 0.1f, segment_flags, &hit,
                                      &normal)) {
        back = -normal;
      }
    }
    body->push_out_along(back, 0.0f);
    // The second probe has the last word: if he is still over nothing, the exit check is told that
    // the surface is gone.
    surface_lost = ground_probe() ? 0 : 1;
  }
  // 6.5 The height floor.
  {
    const po& m = *body->get_abs_po();
    const float y = m.get_position().y;
    // Below the limit only the downward part of the move is undone. A displacement of (0.1, -0.05,
    // 0) lifts him by 0.05 and leaves (0.1, 0, 0) pending, so he can still crawl sideways or up.
    if (y < min_height && body->has_last_po()) {
      const vector3d d = frame_displacement(*body);
      if (d.y < 0.0f) {
        body->set_abs_position(body->get_abs_position() - vector3d(0.0f, d.y, 0.0f));
        body->move->pending.set_position(vector3d(d.x, 0.0f, d.z));
      }
      // Judged by the height before the lift above. More than half a unit too low, only a hero
      // facing within about 26 degrees of straight up is spared.
      if (stick_magnitude > 0.0f && y < min_height - 0.5f && m.get_z_facing().y < 0.9f) {
        body->push_out_along(vector3d(0.0f, 0.0f, 0.0f), 0.0f);
      }
    }
  }
  // 6.6
  bool turn_ended = false;
  if (turn_180_active && finished(9)) {
    turn_180_active = 0;
    turn_ended = true;
  }
  // 6.7
  update_turning(dt);
  // 6.8 The step animations.
  const bool tight_changed = crawl_tight != tight_before;
  const float sy = crawl_reverse ? -stick_y : stick_y;
  const float psy = crawl_reverse ? -prev_stick_y : prev_stick_y;
  const bool char_rel = crawl_char_rel_movement();
  // With character-relative movement a purely sideways stick does not count as pushing, so it
  // plays no crawl steps.
  const bool pushing = stick_magnitude > 0.0f && (!char_rel || sy != 0.0f);
  const bool was_at_rest = stick_at_rest(prev_stick_x, prev_stick_y);
  auto play_stop = [&] {
    play(crawl_tight ? "CRAWL_TIGHT_TO_CROUCH" : right_side ? "CRAWL_R_TO_CROUCH" : "CRAWL_L_TO_CROUCH", 3,
         play_overlay);
  };
  if (pushing) {
    // On the frame a half turn ends turn_180_active is already clear, but turn_before still blocks
    // this start, so he goes straight on with a step instead of rising from a crouch again.
    const bool start = !turn_180_active && !turn_before &&
                       (was_at_rest || previous_mode != M::CRAWL || entry_crouched_before) &&
                       (!(char_rel && !running) || sy < 0.0f);
    if (start) {
      play(crawl_tight ? "CROUCH_TO_CRAWL_TIGHT" : "CROUCH_TO_CRAWL", 3, play_overlay);
      // The next step flips this, so the first full step after the start is CRAWL_R.
      right_side = 0;
      return;
    }
    if ((finished(3) || tight_changed || turn_ended) && !(char_rel && !running && sy >= 0.0f)) {
      // Hands alternate from step to step. A change between tight and normal crawling cuts in
      // before the step is done, restarts on the right and asks for the blend.
      right_side = tight_changed ? 1 : !right_side;
      play(crawl_tight ? "CRAWL_TIGHT" : right_side ? "CRAWL_R" : "CRAWL_L", 3,
           play_step | (tight_changed ? blend_in : 0u));
    }
  } else if (!entry_crouched_before &&
             ((!was_at_rest && !turn_180_active) || special_ended || turn_ended)) {
    // Corner and entry moves leave right_side at 0 and end in the CRAWL_R pose. The flip selects
    // CRAWL_R_TO_CROUCH to match it.
    if (special_ended) right_side = !right_side;
    play_stop();
  }
  if (char_rel && !finished(3) && !running && ((psy < 0.0f && sy >= 0.0f) || (was_running && !running))) {
    play_stop();
  }
}

// ---- The exit check -------------------------------------------------------------------------------

void zelvan_locomotion::transition_from_crawl(float dt) {
  (void)dt;
  entity* body = get_entity();
  physical_interface* phys = physics();
  const po& m = *body->get_abs_po();
  const vector3d pos = m.get_position(), up = m.get_y_facing(), forward = m.get_z_facing();
  const bool floor = is_floor_y(up.y), ceiling = is_ceiling_y(up.y);
  const bool special = in_special_move != 0;
  const vector3d scale = crawl_support::render_scale(*body);
  auto enter = [&](M mode) {
    previous_mode = current_mode;
    current_mode = mode;
  };
  auto stop_all = [&] { kill(2), kill(3), kill(9); };
  auto pelvis = [&] { return crawl_support::scaled_member_point(*body, "BIP01 PELVIS"); };
  // 1.
  if (crouch_entered && !crouch_button.down) crouch_released = 1;
  // 2.
  if (check_bounds_swing()) return;
  // 3. The drop test: room below for a jump, a swing or a hang. On a floor it would meet the floor
  // under the hero twice and never let him jump, swing or stand up, so it measures only off floors.
  const bool hang_asked = hang_request_made();
  // Stays true when nothing is measured, so on a floor it never stands in the way of the exits
  // below.
  bool drop_clear = true;
  if (!floor &&
      (jump_button.positive || swing_button.positive || crouch_button.positive || hang_asked || surface_lost)) {
    const vector3d from = !floor && !ceiling && special ? pelvis() : pos;
    const vector3d drop(0.0f, 1.9f * scale.y * scale.y, 0.0f);
    vector3d hit, normal;
    bool blocked = crawl_support::segment_hits(*body, from, from - drop, segment_flags, &hit, &normal);
    if (blocked) {
      // One hit alone does not block the drop. The test is repeated at full length from just off
      // the first surface, and only a second hit counts as no room.
      const vector3d again = hit + normal * 0.025f;
      blocked = crawl_support::segment_hits(*body, again, again - drop, segment_flags);
    }
    drop_clear = !blocked;
    // With no room to fall he is not thrown off for a lost surface; the later tests still decide
    // whether he stays.
    if (surface_lost && !drop_clear) surface_lost = 0;
  }
  // 10. Leaving the surface.
  auto leave = [&] {
    // The one way off for jumps, falls and lost surfaces. A jump from a floor enters JUMP with
    // CRAWL as its previous mode; the other cases are put in mid-flight here, with gravity
    // restored and velocity cleared.
    enter(M::FALL);
    stop_all();
    bool jumped = false;
    if (floor || ceiling) {
      in_special_move = 0;
      vector3d at = pos;
      if (jump_button.positive && floor) {
        current_mode = M::JUMP;
        jump_from_run_anim_live = 0;
        jumped = true;
      } else {
        // One unit along his own up, which under a ceiling points down, so he is clear of the
        // surface before he is turned upright.
        at = pos + up;
      }
      stand_upright_at(forward, at);
    } else {
      vector3d at = pos;
      if (special && !is_floor_y(surface_probe.hit_normal.y)) {
        const vector3d p = pelvis();
        if (crawl_support::sector_of(p) != nullptr) at = p;
      }
      in_special_move = 0;
      // On a wall his up is the wall's normal, so he leaves facing away from it.
      stand_upright_at(up, at);
    }
    if (!jumped) {
      current_mode = previous_mode = M::JUMP;
      play("JUMP_FLY", 3, play_step);
      if (phys != nullptr) {
        phys->set_flag(physical_interface::GRAVITY, true);
        phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
        phys->set_flag(physical_interface::SURFACE_FLOOR, false);
        phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
        phys->update_floor(false);
      }
      body->update_last_po();
      if (chase_camera* cam = as_chase_camera(camera.get())) {
        if (cam->effective_mode() == chase_camera_mode::FREE_LOOK) cam->clear_mode_override(0.25f);
      }
      gravity_mod = max_gravity_mod * 0.5f;
      if (phys != nullptr) {
        phys->velocity = vector3d(0.0f, 0.0f, 0.0f);
        zero_forces(phys);
      }
    }
    crawl_reverse = 0;
  };
  if (surface_lost) {
    leave();
    return;
  }
  // 4.
  if (jump_button.positive && drop_clear && (!special || !is_floor_y(surface_probe.hit_normal.y))) {
    leave();
    return;
  }
  // 5.
  if (!on_floor() && !special) {
    leave();
    return;
  }
  // 6.
  if (!special && !running && hang_asked && ceiling && !grapple_linked() && !carries_anything() && drop_clear &&
      find_web_anchor(false)) {
    enter(M::HANG);
    if (hero_goal != nullptr) hero_goal->set_hang_entered(true);
    stop_all();
    crawl_reverse = 0;
    return;
  }
  // 7.
  if (!special && zip_button.positive && find_web_anchor(zip_started != 0) && !grapple_linked()) {
    enter(M::ZIP);
    stop_all();
    crawl_reverse = 0;
    return;
  }
  // 8.
  if (!special && swing_button.positive && pos.y < max_height && drop_clear && !grapple_linked()) {
    enter(M::SWING);
    stop_all();
    // Either he hangs from something or there is cover within 4 units overhead; both take the
    // falling start instead of the launch from a crouch.
    const bool hanging_down = up.y < -0.1f || crawl_support::segment_hits(*body, pos, pos + world_up * 4.0f, 0x3);
    play(hanging_down ? "FALL_TO_SWING" : "CROUCH_TO_SWING", 9, play_once);
    stand_upright_at(forward, pos + up * 0.75f);
    if (phys != nullptr) {
      phys->velocity = vector3d(0.0f, 0.0f, 0.0f);
      zero_forces(phys);
    }
    in_special_move = 1;
    right_side = 0;
    swing_launch_pending = 1;
    hold_during_launch = 0;
    idle_launch = hanging_down ? 0 : 1;
    crawl_reverse = 0;
    return;
  }
  // 9.
  if (!special) {
    // The button must have been let go since he entered the crouch, or the press that brought him
    // down would also stand him up.
    if (drop_clear && crouch_button.positive && crouch_entered && crouch_released && stick_magnitude <= 0.0f) {
      enter(floor ? M::RUN : M::JUMP);
      stand_upright_at(forward, pos);
      stop_all();
      if (floor) {
        play("CROUCH_TO_IDLE", 9, play_overlay);
        in_special_move = 1;
      } else {
        previous_mode = M::JUMP;
        play("JUMP_FLY", 3, play_once);
      }
      crawl_reverse = 0;
      return;
    }
    // update_crawl picks its entry moves by previous_mode, so both are set to CRAWL here to keep
    // the entry from playing again next frame.
    previous_mode = current_mode = M::CRAWL;
    return;
  }
  const vector3d n = surface_probe.hit_normal;
  if (finished(9) && is_floor_y(n.y) && !crawl_entry_crouched && corner_to_idle) {
    // A corner move that ends standing on a floor.
    kill(2), kill(3);
    vector3d p = pelvis();
    if (crawl_support::sector_of(p) == nullptr) p = surface_probe.hit_point + n * 0.1f;
    in_special_move = corner_hop_fence = 0;
    stand_upright_at(crawl_entry_facing, p);
    if (play("IDLE", 9, play_step)) pose_now(*body, 9);
    if (phys != nullptr) phys->update_floor(false);
    const float sy = crawl_support::render_scale(*body).y;
    const vector3d at = body->get_abs_position();
    // The corner promised a floor, but it is checked again under his final position: found, he
    // runs; missing, he falls.
    if (crawl_support::segment_hits(*body, at, at - world_up * (1.5f * sy), segment_flags)) {
      if (phys != nullptr) phys->update_floor(true);
      enter(M::RUN);
    } else {
      play("FALLING", 2, play_once);
      enter(M::FALL);
    }
    kill(9);
    body->update_last_po();
    return;
  }
  if (corner_hop_fence && !finished(9)) {
    entity_anim* a = body->get_anim(9);
    const vector3d p = pelvis();
    // The hop is cut short only in the last tenth of its clip, from 1.8 seconds on in a clip of 2,
    // and only with nothing within 1.5 below the pelvis. Otherwise it plays out to its landing.
    if (a != nullptr && a->end_time > 0.0f && a->time >= 0.9f * a->end_time &&
        !crawl_support::segment_hits(*body, p, p - world_up * 1.5f, segment_flags)) {
      // Over the fence with nothing below: the hop ends in the air.
      reset_move_anims();
      in_special_move = corner_hop_fence = 0;
      enter(M::JUMP);
      // Overrides the CRAWL that enter() has just stored, so the hop carries on as a flight and
      // not as a jump begun from the crawl.
      previous_mode = M::JUMP;
      stand_upright_at(crawl_entry_facing, p);
      if (play("IDLE", 3, play_step)) pose_now(*body, 3);
      play("JUMP_FLY", 3, play_once);
      if (phys != nullptr) phys->update_floor(false);
      return;
    }
  }
  previous_mode = current_mode = M::CRAWL;
}

}  // namespace zv
