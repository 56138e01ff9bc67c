// RUN: the hero's ground mode (standing, walking, running, carrying, starts and stops, 180-degree
// turns, the one-metre vault), and the heading control the modes share.

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion_math.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

using M = zelvan_mode;

namespace {

constexpr float about_turn = 2.35619455575943f;  // 135 degrees: a turn this wide plays a 180
constexpr uint32_t ground_flags = 0x2003;

// Time over length of the slot's animation; 1 for an empty slot.
float phase_of(entity* body, int slot) {
  entity_anim* a = body != nullptr ? body->get_anim(slot) : nullptr;
  if (a == nullptr || a->end_time <= 0.0f) return 1.0f;
  return a->time / a->end_time;
}

// Also false when there is no world, which the vault code treats as no ground below.
bool ground_within(entity* body, float depth) {
  level_world* w = level_world::instance;
  if (w == nullptr) return false;
  const vector3d p = body->get_abs_position();
  vector3d hit, normal;
  return w->world_segment_query(p, p - vector3d(0.0f, depth, 0.0f), body->get_primary_region(), ground_flags, hit,
                                normal, nullptr, nullptr);
}

using loco_math::clamp_abs;

}  // namespace

// ---- The exit check -------------------------------------------------------------------------------

void zelvan_locomotion::transition_from_run(float dt) {
  // The steps stand in order of priority: the first that fires changes the mode and returns, so
  // moving one changes which wins when several apply in a frame. If none fires the hero stays in
  // RUN.
  entity* body = get_entity();
  physical_interface* phys = physics();
  const po& m = *body->get_abs_po();
  const vector3d p = m.get_position(), f = m.get_z_facing();
  auto enter = [&](M mode) {
    previous_mode = current_mode;
    current_mode = mode;
  };
  // 1.
  const bool out_of_bounds = heading_out_of_play_area(p, f);
  // 2.
  if (!on_floor() && !in_special_move) {
    // Off the floor he loses his sideways speed but keeps the vertical one, so he drops straight
    // down until step 7 turns this into FALL.
    if (phys != nullptr) phys->velocity = vector3d(0.0f, phys->velocity.y, 0.0f);
    no_floor_time += dt;
  } else {
    no_floor_time = 0.0f;
  }
  // 3.
  if (crouch_entered && !crouch_button.down) crouch_entered = crouch_released = 0;
  // 4. A vault or another full-body move owns the hero.
  auto vault_into_air = [&] {
    reset_move_anims();
    enter(M::JUMP);
    // Replaces the RUN that enter stored, so the jump reads as one already under way and not as
    // one just begun from the ground.
    previous_mode = M::JUMP;
    play("JUMP_FLY", 3, 0xa01);
    if (phys != nullptr) {
      // update_run switched gravity off for the vault and will not run again to restore it, so the
      // hero would hang in the air without this.
      phys->set_flag(physical_interface::GRAVITY, true);
      phys->set_flag(physical_interface::SURFACE_FLOOR, false);
      phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
      phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
      phys->update_floor(false);
    }
  };
  if (in_special_move) {
    if (finished(9)) {
      rewind_idle();
      in_special_move = 0;
      if (vault_active) {
        vault_active = 0;
        if (phys != nullptr) phys->set_flag(physical_interface::FLOOR_FOLLOWING, true);
        // A ledge vault ends on top of the obstacle, but a hurdle may have a drop behind it. With
        // no ground within 1.5 units he carries on in JUMP instead of being put on a floor.
        if (!obstacle_is_ledge && !ground_within(body, 1.5f)) {
          vault_into_air();
          return;
        }
        if (phys != nullptr) phys->update_floor(true);
        body->update_last_po();
      }
    } else if (vault_active && !obstacle_is_ledge && phase_of(body, 9) >= 0.8f && !ground_within(body, 1.5f)) {
      // A hurdle with a drop behind it is not played to its end: in a clip of one second he leaves
      // for JUMP from 0.8 seconds on.
      vault_into_air();
      return;
    }
  }
  // 5.
  if (stop_anim_playing && finished(3)) {
    rewind_idle();
    stop_anim_playing = 0;
  }
  // 6.
  if (check_bounds_swing()) return;
  // 7.
  if (no_floor_time > 0.1f) {
    // The wait of a tenth of a second keeps small gaps and steps from starting a fall. At a dt of
    // 0.03 the time runs 0.03, 0.06, 0.09, 0.12, so FALL begins on the fourth frame without a
    // floor.
    no_floor_time = 0.0f;
    enter(M::FALL);
    reset_move_anims();
    in_special_move = 0;
    play("FALLING", 2, 0xa01);
    stop_jockey();
    return;
  }
  // Read after step 4, which may just have ended a move, so a jump, zip or swing can start in the
  // very frame a vault finishes.
  const bool special = in_special_move != 0;
  const bool carrying = carries_anything();
  // 8.
  // With the modern controls a jump pressed while the web modifier is held is the hero goal's web
  // yank: the goal thinks after this check, so a jump here would always take the press first.
  const bool yank_press = hero_goal != nullptr && classic_controls == 0 && web_modifier_button.down != 0;
  if (!special && !carrying && !yank_press) {
    bool wants = jump_button.positive != 0;
    const bool goal_free = hero_goal != nullptr && hero_goal->is_running_goal() && !hero_goal->has_actions() &&
                           hero_goal->current_action_id() == 0;
    // The goal's punch (186) or kick (185) held at the jump asks for the dragon attack.
    const bool punch_held = goal_free && hero_goal->goal_button_down(186);
    const bool kick_held = goal_free && hero_goal->goal_button_down(185);
    // jump_pressed without a positive jump button counts only together with a held punch or kick.
    if (!wants && jump_pressed) wants = punch_held || kick_held;
    if (wants) {
      dragon_punch_request = punch_held ? 1 : 0;
      dragon_kick_request = kick_held ? 1 : 0;
      enter(M::JUMP);
      // Slot 2 must be read before reset_move_anims clears the movement clips, or a running loop
      // would be missed.
      jump_from_run_anim_live = finished(2) ? 0 : 1;
      reset_move_anims();
      stop_jockey();
      return;
    }
  }
  // 9.
  if (!special && !running) {
    if (hang_request_made() && !grapple_linked() && !carrying && find_web_anchor(false)) {
      enter(M::HANG);
      if (hero_goal != nullptr) hero_goal->set_hang_entered(true);
      reset_move_anims();
      stop_jockey();
      return;
    }
  }
  // 10.
  if (!special && zip_button.positive && !grapple_linked() && !carrying && find_web_anchor(zip_started != 0)) {
    enter(M::ZIP);
    reset_move_anims();
    stop_jockey();
    return;
  }
  // 11.
  if (!special && swing_button.positive && p.y < max_height && !out_of_bounds && !carrying) {
    enter(M::SWING);
    reset_move_anims();
    say_launch();
    play(stick_magnitude > 0.1f ? "RUN_TO_SWING" : "IDLE_TO_SWING", 9, 0xa01);
    if (phys != nullptr) {
      // The swing launch starts without vertical speed or leftover forces from the ground.
      phys->velocity.y = 0.0f;
      zero_forces(phys);
    }
    in_special_move = 1;
    swing_launch_pending = 1;
    hold_during_launch = idle_launch = 0;
    stop_jockey();
    return;
  }
  // 12.
  if (!disable_crawl && !special && crouch_button.held_time > crouch_hold_time && no_floor_time == 0.0f &&
      !crouch_entered && !grapple_linked() && !carrying) {
    // Looks 2 units along the hero's own down direction with a cleared probe. Crawling starts only
    // when the surface allows it and the hit lies inside the play area.
    surface_probe.clear_result();
    surface_probe.start = p;
    surface_probe.end = p - m.get_y_facing() * 2.0f;
    if (crawlable_hit(surface_probe) && inside_play_area(surface_probe.hit_point)) {
      enter(M::CRAWL);
      // Blocks this step until step 3 sees the button up. Otherwise a hero who leaves CRAWL with
      // the button still held would drop straight back into it.
      crouch_entered = 1;
      reset_move_anims();
      stop_jockey();
      return;
    }
  }
  // 13.
  if (!disable_crawl && wall_push_time >= crawl_transition_time) {
    // Each entry can flip the reversal. With stick_y at 0.5 a hero who was not reversed becomes
    // reversed, and one who was reversed becomes normal; with stick_y at 0 the result is not
    // reversed in both cases.
    crawl_reverse = crawl_reverse ? (stick_y < 0.0f) : (stick_y > 0.0f);
    enter(M::CRAWL);
    reset_move_anims();
    return;
  }
  // 14.
  previous_mode = current_mode = M::RUN;
}

// ---- The update -----------------------------------------------------------------------------------

bool zelvan_locomotion::update_run(float dt) {
  // Slot 2 holds the movement loop, slot 3 the starts, stops and standing turns, and slot 9 the
  // vault. The flags run_start_playing, stop_anim_playing and turn_180_active say what slot 3 is
  // playing, so a change that stops such a clip must also clear its flag.
  entity* body = get_entity();
  physical_interface* phys = physics();
  // 1.
  if (phys != nullptr) {
    if (in_special_move) {
      phys->velocity = vector3d(0.0f, 0.0f, 0.0f);
      zero_forces(phys);
    }
    phys->set_flag(physical_interface::SURFACE_FLOOR, false);
    phys->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  }
  if (!in_special_move) vault_active = 0;
  // Gravity would pull the hero off the path of the vault. vault_active is settled on the line
  // before, so gravity returns in the first frame after the move.
  if (phys != nullptr) phys->set_flag(physical_interface::GRAVITY, !vault_active);
  // 2.
  if (previous_mode != M::RUN) {
    const po& m = *body->get_abs_po();
    body->set_abs_po(build_po(m.get_z_facing(), vector3d(0.0f, 1.0f, 0.0f), m.get_position()));
  }
  // A hero who walks while locked on is not turned by the stick; face_lock_target turns him
  // instead. When he runs, the stick steers him even with a target.
  entity* lock_target = hero_goal != nullptr ? hero_goal->lock_on_target() : nullptr;
  const bool locked_on = lock_target != nullptr;
  // 3.
  if (running || !locked_on) update_turning(dt);
  const bool heavy = carries_heavy();
  auto loop = [&](bool backwards) {
    play(running ? "RUN" : "WALK", 2, backwards ? 0xa07 : 0xa05);
    run_anim_playing = running;
  };
  // 4.
  if (turn_180_active && finished(3)) {
    turn_180_active = 0;
    if (turn_180_standing) {
      turn_180_standing = 0;
      kill(2);
      rewind_idle();
    } else if (stick_magnitude > 0.0f) {
      if (heavy) {
        play("JOCKEY_F", 2, 0xa05);
        run_anim_playing = 0;
      } else {
        play(running ? "RUN" : "WALK", 2, running ? 0x205 : 0xa05);
        run_anim_playing = running;
      }
    } else {
      play("RUN_180_TURN_TO_IDLE", 3, 0x209);
      stop_anim_playing = 1;
    }
  }
  // 5.
  if (run_start_playing && finished(3)) {
    // A start clip ends in the run loop, or in a stop if the stick was let go. If he only walks by
    // now, nothing is played here: slot 2 is empty, so step 8 starts the walk.
    run_start_playing = 0;
    if (running) {
      play("RUN", 2, 0x205);
      run_anim_playing = 1;
    } else if (stick_magnitude == 0.0f) {
      play("RUN_TO_IDLE_RIGHT", 3, 0x209);
      stop_anim_playing = 1;
    }
  }
  // 6.
  const bool char_rel = char_rel_movement();
  // With character-relative controls and no target, a purely sideways stick only turns the hero,
  // so it counts as standing still.
  const bool stopping = in_special_move || stick_magnitude == 0.0f || (char_rel && !locked_on && stick_y == 0.0f);
  auto face_lock_target = [&] {
    if (!locked_on || in_special_move || controls_suspended) return;
    entity* attack = owner->get_target();
    // When the hero has another target of his own, the lock-on does not turn him away from it.
    if (attack == nullptr || attack == lock_target) owner->face_point(lock_target->get_abs_position(), 2.0f);
  };
  if (!stopping && locked_on && !running) {
    // 7. Sidestep round the target.
    if (!finished(2)) kill(2);
    const po& m = *body->get_abs_po();
    // stick_y is positive when pulled back, hence the minus: a stick at (0, -1) moves him along
    // his own facing, towards the target.
    start_jockey(m.get_x_facing() * stick_x + m.get_z_facing() * -stick_y, 1.0f);
    face_lock_target();
    run_anim_playing = 0;
  } else if (!stopping) {
    // 8.
    const bool sign_change = char_rel && ((prev_stick_y < 0.0f && stick_y > 0.0f) || (prev_stick_y > 0.0f && stick_y < 0.0f));
    const bool restart = running != was_running || running != run_anim_playing || is_jockeying() || sign_change;
    // A restart matters only while slot 2 plays. An empty slot with the stick pushed also comes in
    // here, and does so each frame while a run start plays in slot 3; the branch below then lets
    // that clip go on.
    if ((restart && !finished(2)) || (finished(2) && stick_magnitude > 0.0f)) {
      stop_jockey();
      if (char_rel && !running && stick_y == 0.0f) {
        kill(2);
        if (run_start_playing) {
          kill(3);
          run_start_playing = 0;
        }
      } else {
        bool backwards = false;
        if (char_rel && !running && stick_y > 0.0f) {
          entity* cam = camera.get();
          if (cam != nullptr) {
            // Pulled back while hero and camera look the same way, he backs towards the camera and
            // the walk plays backwards. Once he has turned to face the camera the product is
            // negative and he walks normally.
            backwards = vector3d_dot(cam->get_abs_po()->get_z_facing(), body->get_abs_po()->get_z_facing()) > 0.0f;
          }
        }
        if (heavy) {
          play("JOCKEY_F", 2, 0xa05);
          run_start_playing = 0;
          run_anim_playing = running;
        } else if (run_start_playing || turn_180_active) {
          // The start or the turn plays on.
        } else if (running && (!landed_running || previous_mode == M::JUMP)) {
          // A run begins with IDLE_TO_RUN, or with JUMP_TO_RUN when he comes running out of a
          // jump. After a vault landed_running is set but previous_mode is RUN, so this branch is
          // skipped and the run loop starts at once.
          const uint32_t flags = 0x209 | (finished(2) && finished(3) ? 0u : 0x800u);
          run_start_playing = 1;
          play(landed_running ? "JUMP_TO_RUN" : "IDLE_TO_RUN", 3, flags);
          kill(2);
          landed_running = 0;
        } else {
          landed_running = 0;
          run_start_playing = 0;
          loop(backwards);
        }
      }
    }
  } else {
    // 9.
    if (stick_magnitude == 0.0f) landed_running = 0;
    if (run_start_playing) {
      run_start_playing = 0;
      kill(2);
      if (!finished(3)) {
        // A run start broken off before seven eighths of its length is simply dropped; later than
        // that he is already in stride, and a stop clip plays.
        if (!in_special_move && phase_of(body, 3) >= 0.875f) {
          play("RUN_TO_IDLE_RIGHT", 3, 0x209);
          stop_anim_playing = 1;
        } else {
          kill(3);
        }
      }
    } else if (run_anim_playing && !finished(2)) {
      if (in_special_move) {
        kill(3);
      } else {
        // The stop is chosen by the place in the stride. In a loop of 0.8 seconds, 0.75 gives
        // phase 0.94 and the right stop, 0.4 gives 0.5 and the left, 0.2 gives 0.25 and the middle
        // one.
        const float t = phase_of(body, 2);
        const char* stop = (t <= 0.125f || t >= 0.875f)  ? "RUN_TO_IDLE_RIGHT"
                           : (t >= 0.375f && t <= 0.625f) ? "RUN_TO_IDLE_LEFT"
                                                          : "RUN_TO_IDLE_MID";
        play(stop, 3, 0x209);
        stop_anim_playing = 1;
      }
    }
    if (!finished(2)) kill(2);
    stop_jockey();
    face_lock_target();
    run_anim_playing = 0;
  }
  // 10. The vault over a hurdle or onto a ledge.
  if (obstacle_time >= (obstacle_is_ledge ? 0.1f : 0.2f) && !carries_anything()) {
    // From here the stick no longer steers, and the exit check waits for slot 9. Clearing
    // obstacle_time keeps the same obstacle from starting a second vault right away.
    in_special_move = 1;
    vault_active = 1;
    play(obstacle_is_ledge ? "RUN_1M_LEDGE" : "RUN_1M_HURDLE", 9, 0xa09);
    landed_running = 1;
    obstacle_time = 0.0f;
  }
  // 11. A vault that sweeps into a wall is pushed back out of it.
  if (in_special_move && vault_active && level_world::instance != nullptr) {
    vector3d hit, normal;
    // Sweeps from the last position, because after a fast step the present one may already lie
    // behind a thin wall.
    if (level_world::instance->world_segment_query(body->get_last_position(), body->get_abs_position(),
                                                   body->get_primary_region(), ground_flags, hit, normal, nullptr,
                                                   nullptr)) {
      body->push_out_along(normal, 0.0f);
    }
  }
  // 12. While the movement loop holds slot 2 the slot is no facing clip of the base's turn: the end of
  // that turn must not stop it.
  if (!finished(2)) facing_anim_on = false;
  return finished(2);
}

// ---- Heading control ------------------------------------------------------------------------------

bool zelvan_locomotion::free_look_steer_direction(vector3d& out) const {
  // On false, out is left untouched and the caller must use another rule, as steering_request does
  // with the heading.
  chase_camera* cam = as_chase_camera(camera.get());
  if (cam == nullptr || cam->effective_mode() != chase_camera_mode::FREE_LOOK) return false;
  world_dynamics_system* w = world_dynamics_system::instance;
  const entity* player = w != nullptr && control_config >= 0 && control_config < world_dynamics_system::hero_slots
                             ? w->hero_cameras[control_config]
                             : nullptr;
  if (player != nullptr && player != cam) return false;
  entity* body = get_entity();
  if (body == nullptr) return false;
  const po& c = *cam->get_abs_po();
  const vector3d right = c.get_x_facing();
  vector3d ahead = c.get_y_facing();
  // The camera looks along the wall: screen up is then its view axis.
  if (std::fabs(vector3d_dot(ahead, body->get_abs_po()->get_y_facing())) >= 0.99999f) ahead = c.get_z_facing();
  // A stick angle of 0 gives the screen's up direction, a quarter turn gives its right.
  out = ahead * std::cos(stick_angle) + right * std::sin(stick_angle);
  return true;
}

// Only decides how the stick wants to turn the hero and changes nothing; update_turning carries it
// out. It reads turn_latch, which update_turning sets and clears.
zelvan_locomotion::steer_request zelvan_locomotion::steering_request(float dt) {
  steer_request r;
  const M m = current_mode;
  entity* body = get_entity();
  if (body == nullptr || (m != M::RUN && m != M::CRAWL && m != M::FALL && m != M::JUMP)) return r;
  if (stick_magnitude <= 0.0f || in_special_move) return r;
  const bool char_rel = m == M::CRAWL ? crawl_char_rel_movement() : char_rel_movement();
  if (char_rel) {
    if (stick_y > 0.3f) {
      // Pulled back: one about-turn until the stick comes back.
      if (!turn_latch) r = {steer_kind::about_turn, pi_f};
    } else if (stick_y < 0.1f) {
      // With stick_x at 0.5 and a dt of 0.02 the yaw is about -0.031. A sideways push of 0.25 or
      // less gives a yaw of zero but is still a character request, which releases the about-turn
      // latch.
      r = {steer_kind::character, std::fabs(stick_x) > 0.25f ? dt * stick_x * -pi_f : 0.0f};
    }
    return r;
  }
  r.kind = steer_kind::camera;
  if (m != M::CRAWL) {
    r.yaw = get_stick_turn_angle();
    return r;
  }
  const float up_y = body->get_abs_po()->get_y_facing().y;
  if (is_floor_y(up_y)) {
    r.yaw = get_stick_turn_angle();
  } else if (is_ceiling_y(up_y)) {
    // Upside down, left and right are exchanged, so the angle changes sign.
    r.yaw = -get_stick_turn_angle();
  } else {
    vector3d on_screen;
    r.yaw = free_look_steer_direction(on_screen) ? yaw_to_direction(on_screen) : wrap_angle_pi(get_heading() - stick_angle);
  }
  return r;
}

// Returns the yaw wanted in this frame, which is not always applied: while a turn clip starts or
// plays the body is not rotated here. HANG and SWING return 0.
float zelvan_locomotion::update_turning(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return 0.0f;
  const M m = current_mode;
  // One full turn per second at most: about 0.126, or 7.2 degrees, at a dt of 0.02.
  const float maxturn = two_pi * dt;
  if (stick_magnitude <= 0.0f) turn_latch = 0;
  auto turn_in_own_frame = [&](float yaw) {
    const po& p = *body->get_abs_po();
    // A crawler's up is not world up, so he turns about his own up axis and stays flat on the
    // surface.
    turn_body_yaw(body, yaw, p.get_y_facing(), p.get_position());
  };
  switch (m) {
    case M::RUN:
    case M::CRAWL:
    case M::FALL:
    case M::JUMP: {
      const steer_request r = steering_request(dt);
      switch (r.kind) {
        case steer_kind::none:
          // A latched about-turn waits for the stick to come back; between 0.1 and 0.3 nothing.
          return 0.0f;
        case steer_kind::about_turn:
          rotate_yaw(pi_f);
          // Without the latch a stick held back would spin him by half a turn each frame.
          turn_latch = 1;
          return 0.0f;
        case steer_kind::character:
          turn_latch = 0;
          if (m == M::CRAWL) {
            turn_in_own_frame(r.yaw);
          } else {
            rotate_yaw(r.yaw);
          }
          return r.yaw;
        case steer_kind::camera: break;
      }
      float yaw = r.yaw;
      if (m == M::CRAWL) {
        // A wide turn is handed to a clip in slot 9, and no yaw is added until that slot is free
        // again.
        if (std::fabs(yaw) >= about_turn && finished(9)) {
          play(crawl_tight ? "CRAWL_180_TURN_TIGHT" : "CRAWL_180_TURN", 9, 0xa09);
          turn_180_active = 1;
          right_side = 0;
          return yaw;
        }
        if (finished(9)) {
          yaw = clamp_abs(yaw, maxturn);
          turn_in_own_frame(yaw);
        }
        return yaw;
      }
      const bool double_jumped = jump_flipped != 0, swing_break_jump = from_swing_break != 0;
      // Wide turns play in slot 3 on the ground and in slot 9 in the air. A jump that has flipped
      // or hangs on a grapple link gets no turn clip and turns by the limited yaw below.
      if ((m == M::RUN || (m == M::JUMP && !double_jumped && !grapple_linked())) && std::fabs(yaw) >= about_turn &&
          !turn_180_active && (m != M::JUMP || swing_break_jump || finished(9))) {
        turn_180_standing = turn_180_active = 1;
        if (m == M::JUMP) {
          play(swing_break_jump ? "SWING_BREAK_180_TURN" : "JUMP_180_TURN", 9, 0xa09);
        } else {
          play("IDLE_180_TURN", 3, 0x209);
        }
        run_start_playing = 0;
        return yaw;
      }
      if ((m == M::RUN || m == M::JUMP) && turn_180_active && !swing_break_jump && !finished(m == M::JUMP ? 9 : 3)) {
        return yaw;
      }
      float limit = maxturn;
      if (m == M::JUMP) {
        // A jump out of a swing may turn faster, a flipped one slower. At a dt of 0.02 the limits
        // are about 1.13 while the slot 9 clip plays, 0.38 after it, and 0.063 for a flip.
        if (swing_break_jump) {
          limit *= finished(9) ? 3.0f : 9.0f;
        } else if (double_jumped) {
          limit *= 0.5f;
        }
      }
      yaw = clamp_abs(yaw, limit);
      rotate_yaw(yaw);
      return yaw;
    }
    case M::HANG:
      rotate_yaw(dt * stick_x * -two_pi);
      return 0.0f;
    case M::SWING: {
      if (bounds_swing_active) {
        swing_length_mod = 1.0f;
        swing_climb_input = swing_turn_input = 0.0f;
        return 0.0f;
      }
      const bool swing_break_jump = from_swing_break != 0;
      // Must be above zero, since the climb and turn rates divide by it below. With a maximum of
      // 1.4, holding the button lengthens the swing from 1 to 1.4 in four seconds, and letting go
      // takes it back in one.
      const float range = max_swing_length_mod - 1.0f;
      if (!swing_break_jump) {
        swing_length_mod += swing_button.down ? dt * range * 0.25f : -dt * range;
        if (swing_length_mod > max_swing_length_mod) swing_length_mod = max_swing_length_mod;
        if (swing_length_mod < 1.0f) swing_length_mod = 1.0f;
      }
      // Moves towards zero and stops there: 0.05 less 0.08 gives 0, not -0.03, so the input cannot
      // start to swing the other way.
      auto decay = [](float& v, float amount) {
        if (v > 0.0f) {
          v = v > amount ? v - amount : 0.0f;
        } else if (v < 0.0f) {
          v = v < -amount ? v + amount : 0.0f;
        }
      };
      // The input grows only while the stick is pushed further than the input has come. Held at
      // 0.5 it climbs to about 0.5 and then hovers there, and it fades when the stick is let go.
      if (stick_y != 0.0f && !swing_break_jump && std::fabs(stick_y) > std::fabs(swing_climb_input)) {
        swing_climb_input += dt * stick_y;
      } else {
        decay(swing_climb_input, 1.5f * dt);
      }
      entity* cam = camera.get();
      const bool locked_on = hero_goal != nullptr && hero_goal->lock_on_target() != nullptr;
      if (cam != nullptr && !locked_on) swing_steer_sign = 1.0f;
      if ((swing_turn_input == 0.0f && stick_x != 0.0f) || (prev_stick_x <= 0.0f && stick_x > 0.0f) ||
          (prev_stick_x >= 0.0f && stick_x < 0.0f)) {
        vector3d cf = cam != nullptr ? cam->get_abs_po()->get_z_facing() : body->get_abs_po()->get_z_facing();
        const vector3d hf = body->get_abs_po()->get_z_facing();
        // Compares the headings on the ground plane only. A camera that looks at the hero's face
        // gives -1, which reverses the turn so that it follows the screen.
        swing_steer_sign = cf.x * hf.x + cf.z * hf.z >= 0.0f ? 1.0f : -1.0f;
      }
      if (stick_x != 0.0f && !swing_break_jump && std::fabs(stick_x) > std::fabs(swing_turn_input)) {
        swing_turn_input -= swing_steer_sign * stick_x * dt;
      } else {
        decay(swing_turn_input, dt);
      }
      swing_climb_input = clamp_abs(swing_climb_input, 1.0f);
      swing_turn_input = clamp_abs(swing_turn_input, 1.0f);
      const float y = body->get_abs_position().y;
      // Negative input shortens the swing radius and lifts the hero, so it is dropped within 2
      // units of the upper limit; positive input is dropped near the lower one.
      if (y >= max_height - 2.0f && swing_climb_input < 0.0f) swing_climb_input = 0.0f;
      if (y <= min_height + 2.0f && swing_climb_input > 0.0f) swing_climb_input = 0.0f;
      // A longer swing answers more slowly: the rates are full at a length of 1 and half at the
      // maximum. With a maximum of 1.4, a length of 1.2 gives k 0.5 and a factor of 0.75.
      float k = 1.0f - (swing_length_mod - 1.0f) / range;
      swing_radius += dt * (0.5f * k + 0.5f) * swing_climb_rate * swing_climb_input;
      swing_heading += dt * (0.5f * k + 0.5f) * swing_turn_rate * swing_turn_input;
      return 0.0f;
    }
    default:
      return 0.0f;
  }
}

}  // namespace zv
