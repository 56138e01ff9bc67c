// The hero goal's action choice: from the pressed buttons, the mode and the energy to at most one
// ability.
#include <cmath>

#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "core/config/startup_options.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/kinds/manip_obj.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "hero/abilities/ability_support.h"
#include "hero/abilities/grapple_actions.h"
#include "hero/abilities/jump_attack_action.h"
#include "hero/abilities/pickup_action.h"
#include "hero/abilities/swing_attack_action.h"
#include "hero/abilities/throw_action.h"
#include "hero/abilities/web_shot_action.h"
#include "hero/abilities/web_yank_action.h"
#include "hero/camera/chase_camera.h"
#include "hero/controls/control_processing.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/weapon_queries.h"

namespace zv {

namespace {

using M = zelvan_mode;

// An object about to be taken stops where it is: its flight or slide ends.
void stop_moving_object(manip_obj& o) {
  // An object without a physical interface is left as it is.
  if (physical_interface* p = o.physical.get()) abilities::hold_still(*p);
}

}  // namespace

// --- The web weapons' branches ---------------------------------------------------------------------

bool zelvan_ai_goal::choose_web_tie(zelvan_locomotion* l, M mode, bool attached) {
  // Hanging counts only at zip stage 2. Without a locomotion the caller passes UNSET, which fails
  // here.
  const bool mode_ok = mode == M::RUN || mode == M::CRAWL || (mode == M::HANG && l != nullptr && l->zip_stage == 2);
  // False means the press was not used and choose_action goes on to its next branch; nothing has
  // been changed at that point.
  if (buttons.web.positive == 0 || rides_glider() || !mode_ok || attached) return false;
  if (!actions.empty() || !affordable(web_tieup_cost) || ability_enabled[WEB_TIE] == 0) return false;
  // The target may be null and the web is still fired. The hero then turns only in free look,
  // towards the point the probe hit.
  entity* t = pick_target(3, false);
  web_tie_action* a = web_tie_action::cache::acquire(this);
  a->init(t);
  start_attack(a);
  if (t != nullptr) {
    face_and_correct(t, true);
  } else if (player_free_look()) {
    owner->face_point(zip_probe.hit_point, 2.0f);
  }
  return true;
}

// Without a lock camera the answer is false, and callers pick a target as usual.
bool zelvan_ai_goal::player_free_look() const {
  const chase_camera* cam = lock_camera();
  return cam != nullptr && cam->effective_mode() == chase_camera_mode::FREE_LOOK;
}

// Returns true whenever an airborne press belongs to the laser, even if no shot follows; false
// means the press is not the laser's concern.
bool zelvan_ai_goal::choose_web_laser(zelvan_locomotion* l, M mode, bool attached) {
  const bool grounded = mode == M::RUN || mode == M::CRAWL;
  // The classic scheme fires when the button is let go, the other one when it is pressed.
  const bool pressed = buttons.classic_in_force ? buttons.web.negative != 0 : buttons.web.positive != 0;
  if (!actions.empty() || rides_glider() || grounded || mode == M::ZIP || mode == M::HANG || !pressed || attached) {
    return false;
  }
  if (ability_enabled[WEB_LASER] == 0 || classic_fire || !affordable(web_laser_cost)) return true;
  entity* t = pick_target(4, false);
  entity* hero = get_entity();
  if (t == nullptr || hero == nullptr) return true;
  bool lock = laser_locked;
  // For these targets the standing lock is replaced by a fresh test: near enough, and within the
  // cone around the hero's facing.
  if (t->is_a_grenade() || static_cast<int32_t>(t->flavor) == 17) {
    const vector3d to = t->get_abs_position() - hero->get_abs_position();
    const float d = to.length();
    // The lower bound is tested first because the direction below divides by d; a target on the
    // hero's own position gets no lock.
    lock = d > 0.0001f && d < web_laser_lockon_dist &&
           vector3d_dot(to * (1.0f / d), hero->get_abs_po()->get_z_facing()) >= web_laser_lockon_cos;
  }
  // The left side is used only in a swing whose right_side is 0. Every other mode, or a missing
  // locomotion, gives the right.
  const bool right = !(mode == M::SWING && l != nullptr && l->right_side == 0);
  web_shot_action* a = web_shot_action::cache::acquire(this);
  // The fraction is dropped, not rounded: 12.9 becomes 12.
  a->init(t, right, lock, static_cast<int32_t>(std::trunc(web_laser_damage)));
  start_attack(a);
  return true;
}

// Fires the charged web if every gate passes. The gates are tested before any state changes, so a
// refusal leaves the cooldown and the spike count alone.
bool zelvan_ai_goal::choose_impact_web(zelvan_locomotion* l, M mode, float charge) {
  const bool plain = ability_enabled[IMPACT_WEB] != 0 && move_unlocked("ENABLE_IMPACT_WEB") && affordable(impact_web_cost);
  const bool adv = ability_enabled[ADV_IMPACT_WEB] != 0 && move_unlocked("ENABLE_ADV_IMPACT_WEB") &&
                   affordable(adv_impact_web_cost);
  // Letting go of either button fires. In the classic scheme this is false, and only a request can
  // get through.
  const bool released = !buttons.classic_in_force && (buttons.web.negative != 0 || buttons.modifier.negative != 0);
  const bool attached = l != nullptr && l->is_attached();
  if (impact_charge_cooldown > 0.0f || !(plain || adv) || !(released || request_impact_web_flag) || mode == M::ZIP ||
      attached || !can_impact_web()) {
    return false;
  }
  const bool grounded = mode == M::RUN || mode == M::CRAWL;
  // Off the ground the next shot, and the charging in choose_web_action, must wait 0.75; on the
  // ground there is no wait.
  impact_charge_cooldown = grounded ? 0.0f : 0.75f;
  // With the count at 0, the next web spikes start as the plain ones again.
  spike_hits = 0;
  for (entity_handle* h : {&impact_web_item, &adv_impact_web_item}) {
    // Both items get their damage before one is chosen; an item that no longer exists is skipped.
    if (entity* it = h->get()) weapon::set_item_damage(*it, h == &impact_web_item ? impact_web_damage : adv_impact_web_damage);
  }
  // The charge must reach the threshold exactly or pass it. A shorter charge fires the plain item
  // even when the advanced web is available.
  entity* ball = adv && charge >= adv_impact_web_charge_time ? adv_impact_web_item.get() : impact_web_item.get();
  entity* hero = get_entity();
  impact_web_action* a = impact_web_action::cache::acquire(this);
  // Looking freely, the web flies where the view's probe ends.
  entity* t = player_free_look() ? nullptr : pick_target(2, false);
  if (player_free_look()) {
    a->init_at_point(ball, zip_probe.hit_point, false);
    if (grounded || mode == M::HANG) owner->face_point(zip_probe.hit_point, 2.0f);
  } else if (t != nullptr) {
    a->init_at_entity(ball, t, false);
    if (grounded || mode == M::HANG) face_and_correct(t, grounded);
  } else {
    // With no target the web is aimed 1000 units straight ahead of the hero; with no hero entity,
    // at a fixed point in the world.
    const vector3d ahead = hero != nullptr ? hero->get_abs_position() + hero->get_abs_po()->get_z_facing() * 1000.0f
                                           : vector3d(0.0f, 0.0f, 1000.0f);
    a->init_at_point(ball, ahead, false);
  }
  start_attack(a);
  dome_started = true;
  return true;
}

bool zelvan_ai_goal::choose_web_yank(zelvan_locomotion* l, M mode) {
  const bool attached = l != nullptr && l->is_attached();
  // The web button must be up, since holding it charges the impact web. In the classic scheme only
  // a request leads here.
  const bool pressed = !buttons.classic_in_force && buttons.web.down == 0 && buttons.jump.positive != 0;
  if (ability_enabled[WEB_YANK] == 0 || !move_unlocked("ENABLE_WEB_YANK") || !(pressed || request_web_yank_flag) ||
      !affordable(web_yank_cost) || !(mode == M::RUN || (mode == M::CRAWL && !attached))) {
    return false;
  }
  entity* t = pick_target(5, false);
  // A target without an AI component is refused, because the team test below needs one.
  ai_component* them = t != nullptr ? ai_component::ai_of_entity(t) : nullptr;
  if (them == nullptr || owner == nullptr) return false;
  const uint32_t mine = owner->team;
  // The low byte is compared as a team number, the upper 24 bits as a mask. With mine 0x0101,
  // theirs 0x0202 and enemy_teams 0x0200, the numbers differ and bit 0x0200 is shared, so it is an
  // enemy. Team number 0 does not count as being on the same side.
  const bool enemy = ((them->team & 0xffu) != (mine & 0xffu) || (mine & 0xffu) == 0) &&
                     (owner->enemy_teams & them->team & 0xffffff00u) != 0;
  if (!enemy) return false;
  spike_hits = 0;
  web_yank_action* a = web_yank_action::cache::acquire(this);
  // The action is given the buttons of the scheme in force: web for both in the classic one,
  // otherwise jump and modifier.
  if (buttons.classic_in_force) {
    a->init(t, web_yank_damage, buttons.web, buttons.web);
  } else {
    a->init(t, web_yank_damage, buttons.jump, buttons.modifier);
  }
  start_attack(a);
  dome_started = true;
  face_and_correct(t, true);
  return true;
}

// Any one of three sources unlocks a move: its own game setting, the startup flag for combos, or
// bonus 16. They are asked in that order, and a missing options object or bonus service counts as
// no.
bool zelvan_ai_goal::move_unlocked(const char* game_info_flag) {
  if (game_setting(game_info_flag) != 0.0f) return true;
  if (startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::COMBOS_ENABLED]) return true;
  auto bonus = get_frontend_services().get_bonus;
  return bonus != nullptr && bonus(16) != 0;
}

// Records the target as the owner's threat before the move is chosen. The target may be null,
// which leaves an empty threat.
void zelvan_ai_goal::start_melee(int32_t attack_type) {
  owner->threat.target = entity_handle(pick_target(6, false));
  melee_attack_action* a = melee_attack_action::cache::acquire(this);
  a->choose_move(attack_type, 0, false, true);
  start_attack(a);
  melee_action = a;
}

// Tries the branches in a fixed order and stops at the first that claims the frame, so at most one
// ability starts. Carrying or riding comes first, then the web moves, the tie, the ground or
// crouch attacks, the air attacks and last the laser.
void zelvan_ai_goal::choose_action(float dt) {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  const M mode = l != nullptr ? l->current_mode : M::UNSET;
  const bool attached = l != nullptr && l->is_attached();
  const bool classic = buttons.classic_in_force;
  // The web branch: the modifier held (or let go around the web button), or a request.
  if (choose_hands_action()) return;
  const bool requested = request_impact_web_flag || request_web_yank_flag || request_web_spikes_flag || request_web_dome_flag;
  // The frame in which the modifier is let go still counts if the web button is involved;
  // otherwise choose_impact_web would never see that release. The classic scheme enters only by
  // request.
  if ((!classic && (buttons.modifier.down != 0 ||
                    (buttons.modifier.negative != 0 && (buttons.web.down != 0 || buttons.web.negative != 0)))) ||
      requested) {
    choose_web_action(dt);
    return;
  }
  // The web tie: a web press on the ground or hanging.
  if (choose_web_tie(l, mode, attached)) return;
  // On the ground the choice ends here whether or not an attack starts.
  if (mode == M::RUN && !attached) {
    choose_ground_action(dt);
    return;
  }
  // The crouch attack: punch only.
  if (mode == M::CRAWL && !attached) {
    if (actions.empty() && buttons.punch.positive != 0 && combo_block_time <= 0.0f) start_melee(4);
    return;
  }
  // A kick held in a swing can be claimed here without starting an attack, and then the laser is
  // not considered.
  if (choose_air_attack()) return;
  // The web laser: a web press in the air.
  if (choose_web_laser(l, mode, attached)) return;
}

void zelvan_ai_goal::choose_ground_action(float) {
  if (actions.empty() && (buttons.punch.positive != 0 || buttons.kick.positive != 0)) choose_object_action();
  // The actions are looked at again because choose_object_action may just have started one; the
  // same press must not also begin a melee move.
  if (!actions.empty() || (buttons.punch.positive == 0 && buttons.kick.positive == 0) || combo_block_time > 0.0f) return;
  // Punch wins when both are pressed in the same frame.
  start_melee(buttons.punch.positive != 0 ? 0 : 1);
}

// Requests last for one pass: past the glider check, every way out clears them. The order of the
// steps is the priority between moves asked for together.
void zelvan_ai_goal::choose_web_action(float dt) {
  if (rides_glider()) return;
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  const M mode = l != nullptr ? l->current_mode : M::UNSET;
  const bool classic = buttons.classic_in_force;
  const bool web_not_down = !classic && buttons.web.down == 0;
  // 1. The charge counts only while the modifier is held.
  if (!classic && buttons.modifier.down == 0 && buttons.modifier.negative == 0) buttons.web.held_time = 0.0f;
  // 2. Charging the impact web drains the energy, never below the cost of the shot it will fire.
  if (!classic && buttons.web.down != 0 && ability_enabled[IMPACT_WEB] != 0 && impact_charge_cooldown <= 0.0f &&
      can_impact_web() && move_unlocked("ENABLE_IMPACT_WEB") && move_unlocked("ENABLE_ADV_IMPACT_WEB")) {
    // The advanced cost is the floor while that shot can be paid for, so charging cannot price the
    // hero out of it. With a cost of 20 and a modifier of 0.5 the floor is 10: energy 10.4 drained
    // by 1 becomes 9.4 and is raised back to 10.
    const float floor = ability_enabled[ADV_IMPACT_WEB] != 0 && affordable(adv_impact_web_cost)
                            ? adv_impact_web_cost * web_cost_mod
                            : impact_web_cost * web_cost_mod;
    // The comparison is strict: energy exactly equal to the plain cost is not drained at all.
    if (impact_web_cost * web_cost_mod < webbing_value) {
      const float drain = impact_web_charge_cost * web_cost_mod * dt;
      // The drain is capped at what is left, so a long frame cannot push the energy below zero
      // before the floor is applied.
      set_webbing(webbing_value - (drain < webbing_value ? drain : webbing_value));
      if (webbing_value < floor) set_webbing(floor);
    }
  }
  // 3. The web dome.
  if (move_unlocked("ENABLE_WEB_DOME") && dome_cooldown <= 0.0f && ability_enabled[WEB_DOME] != 0 && can_web_dome() &&
      ((web_not_down && buttons.kick.positive != 0) || request_web_dome_flag) && affordable(web_dome_cost)) {
    physical_interface* p = get_entity() != nullptr ? get_entity()->physical.get() : nullptr;
    // A button press needs RUN; a request is also accepted in AUTO while the hero stands on a
    // floor. In other modes the later steps still get their turn.
    if (mode == M::RUN || (request_web_dome_flag && mode == M::AUTO && p != nullptr && p->on_floor)) {
      if (ai_action* a = start_web_dome()) committed_action_id = a->id;
      dome_started = true;
      adv_dome_cooldown = 1.0f;
      spike_hits = 0;
      clear_requests();
      return;
    }
  }
  // 4. The impact web, on the release of the web button or the modifier.
  if (choose_impact_web(l, mode, buttons.web.held_time)) {
    clear_requests();
    return;
  }
  // 5. The web spikes; pressed again while they are on, the advanced ones.
  if (ability_enabled[WEB_SPIKES] != 0 && move_unlocked("ENABLE_WEB_GLOVES") &&
      ((web_not_down && buttons.punch.positive != 0) || request_web_spikes_flag) && !spikes_advanced) {
    // The first use needs a count of 0 and the plain cost. A repeat needs at least one hit with
    // the spikes, plus the advanced ability, its unlock and its own cost.
    const bool usable = (spike_hits == 0 && affordable(web_spikes_cost)) ||
                        (spike_hits > 0 && ability_enabled[ADV_WEB_SPIKES] != 0 &&
                         move_unlocked("ENABLE_ADV_WEB_GLOVES") && affordable(adv_web_spikes_cost));
    if (usable && mode == M::RUN && can_web_spikes()) {
      // Read before the start and written back after it: with 3 hits the advanced spikes begin
      // with the count still at 3.
      const int32_t hits = spike_hits;
      if (ai_action* a = start_web_spikes(hits > 0)) committed_action_id = a->id;
      if (hits > 0) spike_hits = hits;  // the advanced spikes keep the count
      dome_started = true;
      clear_requests();
      return;
    }
  }
  // 6. The web yank, at an enemy.
  choose_web_yank(l, mode);
  clear_requests();
}

// --- The hands, the air and the objects ------------------------------------------------------------

void zelvan_ai_goal::face_and_correct(entity* e, bool correct) {
  if (e == nullptr) return;
  const vector3d at = e->get_abs_position();
  owner->face_point(at, 2.0f);
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  if (correct && l != nullptr) autocorrect_camera_to(*l, at, 0.4f, true);
}

// True ends the frame's choice. While riding that holds even with nothing pressed, so no other
// branch can start.
bool zelvan_ai_goal::choose_hands_action() {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  // Riding a grappled character: the punch, or the slam when the ridden one has it.
  ai_component* ridden = owner->vehicle_link != nullptr ? owner->vehicle_link->vehicle : nullptr;
  if (ridden != nullptr) {
    // On the glider both buttons are swallowed here.
    if (rides_glider()) return true;
    if (buttons.punch.positive != 0) {
      grapple_punch_action* a = grapple_punch_action::cache::acquire(this);
      a->init(grapple_punch_right);
      start_attack(a);
      // Flipped after the punch has been given its side, so successive punches alternate.
      grapple_punch_right = !grapple_punch_right;
    } else if (buttons.kick.positive != 0) {
      entity* g = ridden->owner;
      anim_interface* table = g != nullptr ? g->anim.get() : nullptr;
      // An empty lookup means the ridden character has no such animation; the kick is then used up
      // without effect.
      if (table != nullptr && !table->choose_anim(packed_name("ZELVAN_GRAPPLE_SLAM"), nullptr, nullptr, nullptr, nullptr)
                                  .empty()) {
        start_attack(grapple_slam_action::cache::acquire(this));
      }
    }
    return true;
  }
  // Carrying an object: punch or kick throws it.
  manip_obj* o = static_cast<manip_obj*>(carried.get());
  // The handle gives null once the object is gone, and the choice goes on as with empty hands.
  if (o == nullptr) return false;
  if (buttons.punch.positive == 0 && buttons.kick.positive == 0) return false;
  entity* t = pick_target(10, false);
  throw_action* a = throw_action::cache::acquire(this);
  a->init(t, o, false);
  start_attack(a);
  if (l != nullptr) l->controls_suspended = 1;
  face_and_correct(t, true);
  // Channel 11 is where choose_object_action plays the carrying animation.
  if (entity* hero = get_entity()) hero->kill_anim(11);
  // Cleared once the throw action has been given the object, so the next press does not throw it
  // again.
  carried = entity_handle();
  return true;
}

// Picks up or snatches the object in reach. Without one it changes nothing, and
// choose_ground_action turns the press into a melee move.
void zelvan_ai_goal::choose_object_action() {
  auto* o = static_cast<manip_obj*>(pick_target(9, false));
  if (o == nullptr) return;
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  const bool punch = buttons.punch.positive != 0;
  // Only a kick without a punch snatches. A heavy object is picked up with either button.
  if (!punch && o->light != 0) {
    // A kick snatches a light object and throws it in one move.
    entity* t = pick_target(10, false);
    stop_moving_object(*o);
    throw_action* a = throw_action::cache::acquire(this);
    a->init(t, o, true);
    start_attack(a);
    // Remembered so that chain_snatch_throw can follow this throw with another.
    snatch_throw = a;
    if (l != nullptr) l->controls_suspended = 1;
    face_and_correct(t, true);
    return;
  }
  carried = entity_handle(o);
  carried_light = o->light != 0;
  stop_moving_object(*o);
  owner->play_anim(packed_name(carried_light ? "MANIP_CARRY_LIGHT" : "MANIP_CARRY_HEAVY"), 11, 0x224, nullptr, nullptr,
                   nullptr, nullptr, true);
  pickup_action* a = pickup_action::cache::acquire(this);
  a->init(o);
  start_action(a);
  if (l != nullptr) l->controls_suspended = 1;
  // The hero turns to the object but the camera is left alone.
  face_and_correct(o, false);
}

void zelvan_ai_goal::chain_snatch_throw(zelvan_locomotion* l) {
  auto* running = static_cast<throw_action*>(snatch_throw);
  // Membership is asked before the action itself, so a pointer to one that has left the goal is
  // forgotten without being read.
  if (running == nullptr || !has_action(running) || !running->is_running()) {
    snatch_throw = nullptr;
    return;
  }
  // The chain waits until the object has left the hand and the delay has passed, and needs the
  // kick still held. Returning here keeps snatch_throw, so the test repeats on a later call.
  if (!running->released || running->time_since_release < snatch_chain_delay || buttons.kick.down == 0) return;
  auto* o = static_cast<manip_obj*>(pick_target(9, false));
  if (o == nullptr || o->light == 0) return;
  entity* t = pick_target(10, false);
  stop_moving_object(*o);
  // The old throw is released before the next is acquired; running must not be used below this
  // point.
  release_action(running);
  // Kept as the snatch throw, so a held kick goes on chaining.
  throw_action* a = throw_action::cache::acquire(this);
  a->init(t, o, true);
  start_attack(a);
  snatch_throw = a;
  if (l != nullptr) l->controls_suspended = 1;
  face_and_correct(t, true);
}

bool zelvan_ai_goal::choose_air_attack() {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  if (l == nullptr || l->is_attached() || !actions.empty()) return false;
  const M mode = l->current_mode;
  const bool punch = buttons.punch.positive != 0;
  const bool kick = buttons.kick.positive != 0;
  // The swing attack: once per swing side, or late in the same side.
  if (ability_enabled[SWING_ATTACK] != 0 && !swing_attack_trail && (buttons.kick.down != 0 || kick) &&
      mode == M::SWING) {
    const int32_t n = l->swing_count;
    const float p = l->swing_phase;
    const int32_t s = swing_attack_side;
    // A fresh press is accepted earlier in the swing than a held button: at phase 2300 a press
    // attacks but a hold does not.
    const float late = kick ? 2218.6667f : 2389.3333f;
    // Here s is the swing of the last attack and n the current one. With n = 3, s = 1 attacks at
    // once, s = 2 only late in the phase, and s = 3 not at all. In swing 0 any other remembered
    // value allows an attack.
    if (n >= 0 && ((n == 0 && s != 0) || s < 0 || s < n - 1 || (s < n && p > late))) {
      swing_attack_trail = true;
      swing_attack_side = n;
      swing_attack_action* a = swing_attack_action::cache::acquire(this);
      a->init(punch);
      start_attack(a);
    }
    // Claims the frame even when the attack is refused, so a kick in a swing never falls through
    // to the flying attack.
    return true;
  }
  // The flying attack, homing only from a swing punch or a swing-break or flip-kick jump.
  if (ability_enabled[JUMP_ATTACK] != 0 && !flying_attack_trail && (punch || kick) &&
      ((mode == M::JUMP && l->takeoff_pending == 0) || mode == M::FALL ||
       (mode == M::SWING && punch && flying_attack_age >= 1.0f))) {
    entity* t = pick_target(12, false);
    // Having a target is not enough: an ordinary jump with an enemy in range still attacks without
    // homing.
    const bool homing = t != nullptr && ((mode == M::SWING && punch && flying_attack_age >= 1.0f) ||
                                         (mode == M::JUMP && (l->from_swing_break != 0 || l->jump_flipped != 0)));
    l->break_web(!homing);
    jump_attack_action* a = jump_attack_action::cache::acquire(this);
    a->init(punch, homing ? t : nullptr, 10.0f, 5.0f);
    start_attack(a);
    flying_attack_trail = true;
    flying_attack_homing = homing;
    flying_attack_punch = punch;
    // Homing implies a target, so t is not null here.
    if (homing) owner->face_point(t->get_abs_position(), 3.0f);
    // The age restarts with each attack; another one out of a swing needs it to be back at 1 or
    // more.
    flying_attack_age = 0.0f;
    return true;
  }
  return false;
}

}  // namespace zv
