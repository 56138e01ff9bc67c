// ZIP: the hero is pulled along a straight web line to an anchor: a launch (an animation on the
// ground, none in the air), the web shot, a flight at 30 units per second that gives up when he
// stops making progress or meets something, and the arrival on a floor, a wall or a ledge's top.
// Holding the web button in flight strikes the enemies he passes (the zip attack).

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/level_hook.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

using M = zelvan_mode;
using crawl_support::cast;
using crawl_support::floor_tracking;
using crawl_support::hide;
using crawl_support::move_to;
using crawl_support::set_po;
using crawl_support::settle;
using crawl_support::world_up;

namespace {

// Used for what blocks him: obstacles in flight and the headroom checks. The probes that look for
// ground to stand on use 0x2003 instead.
constexpr uint32_t line_filter = 0x2083;
constexpr float zip_speed = 30.0f;

// One animation name for each of launch, flight and landing. The flags go with the launch alone,
// and right becomes right_side when a zip of kinds 0 to 8 starts with a launch animation.
struct zip_names {
  const char* launch;
  const char* fly;
  const char* land;
  uint32_t launch_flags;
  bool right;
};
// Indexed by zip_kind, so the order matters: update_zip and transition_from_zip treat kinds from 6
// up as a group, and kind 4 has its own turn towards the anchor. A row put in the middle would
// shift those tests.
const zip_names kinds[9] = {
    {"CROUCH_VERT_ZIP_LAUNCH", "CROUCH_VERT_ZIP_FLY", "CROUCH_VERT_ZIP_LAND", 0xa01, true},
    {"VERT_ZIP_LAUNCH", "VERT_ZIP_FLY", "VERT_ZIP_LAND", 0xa01, true},
    {"LEFT_ZIP_LAUNCH", "LEFT_ZIP_FLY", "LEFT_ZIP_LAND", 0xa01, true},
    {"RIGHT_ZIP_LAUNCH", "RIGHT_ZIP_FLY", "RIGHT_ZIP_LAND", 0xa01, true},
    {"FRONT_ZIP_LAUNCH", "FRONT_ZIP_FLY", "FRONT_ZIP_LAND", 0xa01, true},
    {"BACK_ZIP_LAUNCH", "BACK_ZIP_FLY", "BACK_ZIP_LAND", 0xa01, false},
    {"GRAPPLE_UP_ZIP_LAUNCH", "GRAPPLE_UP_ZIP_FLY", "GRAPPLE_UP_ZIP_LAND", 0x201, false},
    {"GRAPPLE_DOWN_ZIP_LAUNCH", "GRAPPLE_DOWN_ZIP_FLY", "GRAPPLE_DOWN_ZIP_LAND", 0x201, false},
    {"GRAPPLE_SIDE_ZIP_LAUNCH", "GRAPPLE_SIDE_ZIP_FLY", "GRAPPLE_SIDE_ZIP_LAND", 0x201, false},
};
const zip_names quick_right = {"GRAPPLE_QUICK_R_ZIP_LAUNCH", "GRAPPLE_QUICK_R_ZIP_FLY", "GRAPPLE_QUICK_R_ZIP_LAND",
                               0x201, true};
const zip_names quick_left = {"GRAPPLE_QUICK_L_ZIP_LAUNCH", "GRAPPLE_QUICK_L_ZIP_FLY", "GRAPPLE_QUICK_L_ZIP_LAND",
                              0x201, false};

// Null for a kind outside 0 to 9. The flight and landing code tests for that; the launch does not
// need to, since the entry has already replaced such a kind with 1.
const zip_names* zip_kind_names(int32_t kind, bool right) {
  if (kind == 9) return right ? &quick_right : &quick_left;
  return kind >= 0 && kind < 9 ? &kinds[kind] : nullptr;
}

}  // namespace

// Driven by zip_stage: 0 is an air start without a launch animation, 1 the launch, 2 the flight, 3
// arrived. This method moves the stage forward, and transition_from_zip reads it to decide when
// the mode ends. Entry, launch and flight each return, so one call does the work of one phase.
void zelvan_locomotion::update_zip(float dt) {
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* p = physics();
  const vector3d scale = crawl_support::render_scale(*body);
  const vector3d N = surface_probe.hit_normal;
  // 1-3.
  if (p != nullptr) {
    const bool up = body->get_abs_po()->get_y_facing().y > floor_y;
    // Gravity acts only while he is upright, in kinds below 6, during the launch or after arriving
    // on a floor. It is off in flight, where it would pull him off the straight line.
    p->set_flag(physical_interface::GRAVITY,
                up && zip_kind < 6 && (zip_stage == 1 || (zip_stage == 3 && is_floor_y(N.y))));
    p->set_flag(physical_interface::SURFACE_FLOOR,
                (zip_kind == 0 && zip_stage == 1) || (zip_stage == 3 && !is_floor_y(N.y)));
    p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  }
  fall_peak_height = body->get_abs_position().y;
  // In flight move_to sets his position, so velocity or force left from the previous mode would
  // add a second movement.
  if (p != nullptr && (zip_stage == 2 || (p->flags & physical_interface::GRAVITY) == 0)) {
    p->velocity = vector3d(0.0f, 0.0f, 0.0f);
    zero_forces(p);
  }
  // 4. Entry.
  if (previous_mode != M::ZIP) {
    web_attached_2 = 0;
    // An action event left raised by an earlier animation would set off the web shot before this
    // launch reaches its own.
    body->clear_raised(entity::ANIM_ACTION);
    // Coming from the air there is no launch animation, so stage 0 shoots and starts the flight in
    // the next call. Kind 9 takes the right-hand names here, and a kind out of range is not
    // replaced.
    if (previous_mode == M::SWING || previous_mode == M::FALL || previous_mode == M::JUMP || previous_mode == M::HANG) {
      kill(3);
      zip_stage = 0;
      right_side = (zip_kind >= 5 && zip_kind <= 8) ? 0 : 1;
      return;
    }
    zip_stage = 1;
    if (zip_kind < 0 || zip_kind > 9) zip_kind = 1;
    // Each quick zip that starts with a launch swaps sides, so a chain of them alternates between
    // the right and left animations.
    if (zip_kind == 9) right_side = right_side ? 0 : 1;
    const zip_names* k = zip_kind_names(zip_kind, right_side != 0);
    if (zip_kind != 9) right_side = k->right ? 1 : 0;
    play(k->launch, 3, k->launch_flags);
    const vector3d A = surface_probe.hit_point;
    if (zip_kind >= 6) {
      face_point(A, 2.0f);
      zip_turn_rate = 0.0f;
    } else if (zip_kind == 4) {
      entity_anim* a = body->get_anim(3);
      // Spreads the turn over the launch animation: a yaw of 1.2 with an end time of 0.6 seconds
      // gives a rate of 2 per second. With no animation or no length the rate is 0, and the turn
      // is made in one go when the flight starts.
      zip_turn_rate = finished(3) || a == nullptr || a->end_time <= 0.0f ? 0.0f : yaw_to_point(A) / a->end_time;
    }
    return;
  }
  // 5-6. The launch.
  if (zip_stage == 0 || zip_stage == 1) {
    surface_probe.update_local_points();
    const vector3d A = surface_probe.hit_point;
    // Shoots while web_attached_2 is clear, at the first of three moments: at once from the air,
    // when the animation raises its action event, or when it ends without having done so.
    if (!web_attached_2 && (zip_stage == 0 || finished(3) || body->test_raised(entity::ANIM_ACTION))) {
      shoot_web(surface_probe);
    } else if (!finished(3)) {
      if (zip_kind >= 6 && p != nullptr) {
        p->set_flag(physical_interface::SURFACE_FLOOR, true);
        p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
      }
      settle(p);
      body->update_last_po();
      if (zip_turn_rate != 0.0f) rotate_yaw(zip_turn_rate * dt);
    }
    const bool flying = zip_stage == 0 || finished(3);
    // The per-frame turns need not add up to exactly the yaw wanted, so kind 4 makes up the
    // remainder just before leaving.
    if (zip_kind == 4 && flying) rotate_yaw(yaw_to_point(A));
    if (web_attached_2) draw_web_to_hand(A);
    if (flying) {
      zip_turn_rate = 0.0f;
      zip_stage = 2;
      // The list lasts for one flight: zip_attack skips whoever is in it, so clearing it here lets
      // the same enemy be struck again in the next zip.
      zip_attack_victims.clear();
      zip_attack_victims.shrink_to_fit();
      // The first progress check waits longer than the later ones, which come 0.15 seconds apart.
      zip_stuck_timer = 0.25f;
      zip_last_position = body->get_abs_position();
      if (const zip_names* k = zip_kind_names(zip_kind, right_side != 0)) play(k->fly, 3, 0x201);
    }
    return;
  }
  // At stage 3 nothing more is done here; transition_from_zip waits for the landing animation.
  if (zip_stage != 2) return;
  // 7. The flight.
  surface_probe.update_local_points();
  const vector3d A = surface_probe.hit_point;
  const vector3d pos = body->get_abs_position();
  // The target stands off the anchor along the surface normal by his vertical scale, so at scale 1
  // his position stops one unit from the surface and not in it.
  const vector3d T = A + N * scale.y;
  const vector3d d = T - pos;
  const float D = d.length(), step = zip_speed * dt;
  // At 1/30 second a step is 1 unit. With 0.4 left he is put exactly on the target, where a full
  // step would carry him past it.
  const bool arrives = D < step;
  const vector3d next = arrives ? T : pos + d * (step / D);
  if (zip_stuck_timer <= 0.0f) {
    // The length is squared, so this means less than 1 unit since the last check. At full speed
    // 0.15 seconds covers 4.5 units, which leaves a wide margin before he counts as stuck.
    const bool stuck = (pos - zip_last_position).length2() < 1.0f;
    zip_last_position = pos;
    zip_stuck_timer = 0.15f;
    if (stuck) {
      break_web(false);
      return;
    }
  }
  // The last step is not tested, so the surface he is about to land on cannot be taken for an
  // obstacle that ends the zip.
  if (!arrives && crawl_support::segment_hits(*body, pos, next, line_filter)) {
    break_web(false);
    return;
  }
  move_to(*body, next);
  // His velocity is held at zero during the flight, so the distance really moved is passed on here
  // together with the frame time.
  body->record_frame_motion(next - pos, dt);
  draw_web_to_hand(A);
  if (!arrives) {
    zip_attack();
    return;
  }
  hide(web_line);
  if (web_attached) {
    // Onto the wall, head up, then pulled over its top.
    crawl_entry_facing = N * -1.0f;
    set_po(*body, build_po(world_up, N, body->get_abs_position()));
    play("CRAWL_EXT_TRANS_TO_IDLE", 3, 0xa01);
    stop_anim_playing = 1;
    crawl_support::pose_now(*body, 3);
    if (p != nullptr) {
      p->set_flag(physical_interface::SURFACE_FLOOR, true);
      p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
    }
    settle(p);
    // The first settle works with the assumed wall normal. He is then turned to the floor normal
    // held by the physics and settled again, because the rotation changes how he sits on the
    // surface.
    if (p != nullptr) set_po(*body, build_po(body->get_abs_po()->get_z_facing(), p->floor_normal, body->get_abs_position()));
    settle(p);
    body->update_last_po();
    if (zip_attack_active) cancel_zip_attack();
    zip_stage = 3;
    return;
  }
  const vector3d up = is_floor_y(N.y) ? world_up : N;
  const po& m = *body->get_abs_po();
  vector3d f = m.get_z_facing();
  // A facing nearly parallel to up, within about 18 degrees, cannot give a heading. Flying face
  // first into a wall is such a case, and the direction of his head is used instead.
  if (std::fabs(vector3d_dot(f, up)) > 0.95f) f = m.get_y_facing();
  set_po(*body, build_po(f, up, m.get_position()));
  if (const zip_names* k = zip_kind_names(zip_kind, right_side != 0)) {
    play(k->land, 3, 0x209);
    crawl_support::pose_now(*body, 3);
  }
  const float offset = p != nullptr ? p->get_floor_offset() : 0.0f;
  // Looks for the real surface from half a unit in front of the anchor to half a unit behind it.
  // If nothing is hit, the anchor itself serves as the ground point.
  line_query ground;
  ground.clear_result();
  ground.start = A + N * 0.5f;
  ground.end = A - N * 0.5f;
  if (ground.check(0x2003, false)) {
    move_to(*body, ground.hit_point + ground.hit_normal * offset);
  } else {
    move_to(*body, A + N * offset);
  }
  if (p != nullptr) {
    p->set_flag(physical_interface::SURFACE_FLOOR, true);
    p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
  }
  settle(p);
  // The attack gets its landing form only if settling really found a floor; otherwise the web is
  // broken and the attack is merely cancelled.
  if (on_floor()) {
    const po& now = *body->get_abs_po();
    vector3d g = now.get_z_facing();
    if (std::fabs(vector3d_dot(g, p->floor_normal)) > 0.99f) g = now.get_y_facing();
    set_po(*body, build_po(g, p->floor_normal, now.get_position()));
    settle(p);
    body->update_last_po();
    if (zip_attack_active) cancel_zip_attack(true);
  } else {
    break_web(false);
    if (zip_attack_active) cancel_zip_attack();
  }
  zip_stage = 3;
}

// Runs on each flight frame except the last. The first frame with the web button down and enough
// webbing starts the attack and pays for it; after that it goes on without further cost, even if
// the button is let go.
void zelvan_locomotion::zip_attack() {
  entity* body = get_entity();
  if (body == nullptr || owner == nullptr) return;
  if (!zip_attack_active && hero_goal != nullptr && hero_goal->web_button_down()) {
    // A cost of 10 with a factor of 0.5 takes 5, and having exactly 5 left is enough.
    const float cost = zip_line_attack_cost * hero_goal->web_cost_factor();
    if (cost <= hero_goal->webbing()) {
      zip_attack_active = 1;
      hero_goal->spend_webbing(cost);
      call_level_hook("zelvan_begin_zip_attack(entity)", {body});
    }
  }
  if (zip_line_damage <= 0 || !zip_attack_active) return;
  const vector3d at = body->get_abs_position();
  owner->find_ais_in_radius(zip_attack_found, owner->get_enemy_teams() & 0xffffff00u, 8u, zip_attack_radius);
  zip_attack_pending.clear();
  // Handles are taken before any blow lands, since a blow may remove another enemy in the list.
  // Each handle is then resolved in its own turn and tested for null.
  for (ai_component* ai : zip_attack_found) zip_attack_pending.push_back(entity_handle(ai->owner));
  for (const entity_handle& h : zip_attack_pending) {
    entity* victim = h.get();
    damage_interface* d = victim != nullptr ? victim->damage.get() : nullptr;
    if (d == nullptr || !victim->is_alive() || !victim->is_targetable()) continue;
    bool struck = false;
    // He stays near the same enemy for several frames, so without this check one pass would deal
    // the damage many times.
    for (const entity_handle& v : zip_attack_victims) struck = struck || v.get() == victim;
    if (struck) continue;
    zip_attack_victims.push_back(entity_handle(victim));
    vector3d dir = victim->get_abs_position() - at;
    // A victim at his very position is struck along his facing, never along a NaN.
    const float length = dir.length();
    dir = length > 0.0001f ? dir * (1.0f / length) : body->get_abs_po()->get_z_facing();
    d->apply_damage(body, zip_line_damage, DAMAGE_HEAVY, at, dir, 0, packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
    // The callback is optional. It is called for each enemy struck, with the damage as its amount.
    if (auto award = get_frontend_services().award_style_bonus) award(zip_attack_style_bonus, zip_line_damage);
    if (victim->sound != nullptr) victim->sound.base()->play_3d_sound_grp(packed_name("IMPACT"), 1.0f, 1.0f);
  }
}

// Ends an active attack and, while he has an entity, calls one of two level hooks. The landing
// hook needs landed, a floor under him and a ground hit; if one of these fails, the cancel hook is
// called. The flag is cleared first, so a second call does nothing.
void zelvan_locomotion::cancel_zip_attack(bool landed) {
  if (!zip_attack_active) return;
  zip_attack_active = 0;
  entity* body = get_entity();
  if (body == nullptr) return;
  if (landed && on_floor()) {
    line_query ground;
    ground.clear_result();
    ground.start = body->get_abs_position();
    // Probes 3 units along his own down direction, so the ground is also found on a slope he is
    // aligned to.
    ground.end = ground.start - body->get_abs_po()->get_y_facing() * 3.0f;
    if (ground.check(0x2003, false)) {
      call_level_hook("zelvan_land_zip_attack(entity,vector3d,vector3d)",
                      {body, ground.hit_point + ground.hit_normal * 0.01f, ground.hit_normal});
      return;
    }
  }
  call_level_hook("zelvan_cancel_zip_attack(entity)", {body});
}

// The checks run in order of priority, and the first that applies decides the next mode and
// returns. If none does, he stays in ZIP.
void zelvan_locomotion::transition_from_zip(float) {
  entity* body = get_entity();
  if (body == nullptr) return;
  physical_interface* p = physics();
  const vector3d scale = crawl_support::render_scale(*body);
  // The clear height he needs to stand, 1.9 units at scale 1. It sets the length of the headroom
  // casts below.
  const float room = 1.9f * scale.y * scale.y;
  // Records the mode being left, which is how the next one can tell that it has just been entered.
  const auto leave = [&](M to) {
    previous_mode = current_mode;
    current_mode = to;
  };
  // 1.
  if (check_bounds_swing()) return;
  // 2. Classic controls: the web button held through a VERT launch, or a hang request with the
  // zip button, hangs from the anchor above instead.
  if (classic_controls && hero_goal != nullptr) {
    const bool asked = (zip_stage == 1 && zip_kind == 1 && hero_goal->web_button_down()) ||
                       (hero_goal->hang_requested() && zip_pressed);
    // The anchor search comes last in the chain, so it runs only when nothing else rules the hang
    // out.
    if (asked && !running && !grapple_linked() && !carries_anything() && find_web_anchor(false)) {
      line_query below;
      below.clear_result();
      below.start = body->get_abs_position();
      below.end = below.start - world_up * 2.0f;
      // The hang is told it began from the ground or from the air, not from a zip. Ground within 2
      // units below him counts as standing.
      previous_mode = on_floor() || below.check(0x2003, false) ? M::RUN : M::JUMP;
      current_mode = M::HANG;
      hero_goal->set_hang_entered(true);
      reset_move_anims();
      stop_jockey();
      return;
    }
  }
  // 3. The pull-over onto a wall's top has finished.
  if (web_attached && zip_stage == 3 && finished(3)) {
    web_attached = 0;
    kill(2), kill(3);
    // The pull-over animation moves the body while the entity may lag behind, so he is placed
    // where the pelvis is.
    const vector3d at = crawl_support::scaled_member_point(*body, "BIP01 PELVIS");
    vector3d f = crawl_entry_facing;
    const po& m = *body->get_abs_po();
    // A facing that is almost zero or almost vertical cannot be combined with the world's up. His
    // forward axis is tried next, and if that is vertical too, the direction of his head.
    if (f.length2() < 0.01f || std::fabs(vector3d_dot(f, world_up)) > 0.99f) {
      f = m.get_z_facing();
      if (std::fabs(vector3d_dot(f, world_up)) > 0.99f) f = m.get_y_facing();
    }
    crawl_entry_facing = f;
    set_po(*body, build_po(f, world_up, at));
    // IDLE is started only to put the body into its standing pose at once; the slot is then freed
    // for the run mode.
    if (play("IDLE", 9, 0x201)) crawl_support::pose_now(*body, 9);
    kill(9);
    if (p != nullptr) {
      p->set_flag(physical_interface::SURFACE_FLOOR, false);
      p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
    }
    settle(p);
    body->update_last_po();
    previous_mode = M::ZIP;
    current_mode = M::RUN;
    hide(web_line);
    return;
  }
  // 4. Arrived.
  if (zip_stage == 3 && finished(3)) {
    web_attached = 0;
    kill(2), kill(3), kill(9);
    hide(web_line);
    if (zip_kind >= 6 && zip_button.down) {
      leave(M::CRAWL);
      // With the zip button still held and the stick pushed, a grapple runs straight into a quick
      // zip. The second leave records CRAWL as the previous mode, so update_zip sees a new entry
      // and launches again.
      if (zip_query_override == nullptr && stick_magnitude > 0.0f && find_web_anchor(false)) {
        zip_kind = 9;
        leave(M::ZIP);
      }
      return;
    }
    // Starts slightly off the surface, so the headroom cast does not hit the very floor he stands
    // on.
    const vector3d P = surface_probe.hit_point + surface_probe.hit_normal * 0.025f;
    if (is_floor_y(surface_probe.hit_normal.y) && !crawl_support::segment_hits(*body, P, P + world_up * room, line_filter)) {
      leave(M::RUN);
      play("CROUCH_TO_IDLE", 9, 0xa09);
      if (!finished(9)) {
        crawl_support::pose_now(*body, 9);
        in_special_move = 1;
      }
      return;
    }
    // A wall, a ceiling or a floor with too little room above it leaves him crawling.
    leave(M::CRAWL);
    return;
  }
  // 5. Let go while flying.
  if (zip_stage == 2 && jump_button.positive) {
    const vector3d pos = body->get_abs_position();
    vector3d hit, normal;
    bool stay = false;
    if (crawl_support::segment_hits(*body, pos, pos - world_up * room, line_filter, &hit, &normal)) {
      const vector3d from = hit + normal * 0.025f;
      stay = crawl_support::segment_hits(*body, from, hit + world_up * room, line_filter);
    }
    if (!stay) {
      kill(2), kill(3), kill(9);
      web_attached = 0;
      hide(web_line);
      stand_upright();
      // Both are set to JUMP, so unlike the exits through leave this one shows no mode change.
      previous_mode = current_mode = M::JUMP;
      play("JUMP_FLY", 3, 0xa01);
      if (p != nullptr) {
        // Gives back the gravity that the flight had switched off; without it he would hang where
        // he let go.
        p->set_flag(physical_interface::GRAVITY, true);
        p->set_flag(physical_interface::SURFACE_FLOOR, false);
        p->set_flag(physical_interface::SNAP_TO_FLOOR, false);
        p->set_flag(floor_tracking, true);
        p->update_floor(false);
      }
      return;
    }
  }
  // 6.
  previous_mode = current_mode = M::ZIP;
}

}  // namespace zv
