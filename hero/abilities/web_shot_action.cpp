/*
 * Fires a single web shot after a short aiming delay, and launches a web ball through the generic
 * item launch. For the shot, start picks an animation and, outside a jump or fall, an arm aimer;
 * update tracks the target while the timer runs; fire pays, traces, tells the level script and
 * deals the damage, and the action is done. The ball action prepares its state before handing over
 * to its base class, then watches the base's used flag to charge once. Both look up the hero goal
 * in start and take a null one to mean no cost.
 */
#include "hero/abilities/web_shot_action.h"

#include <cmath>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/weapon_queries.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

using M = zelvan_mode;

// The hero locomotion of the action's AI, or null.
zelvan_locomotion* hero_locomotion_of(ai_component* ai) {
  locomotion* l = ai != nullptr ? ai->loco : nullptr;
  // Null for another kind of locomotion as well, so each caller names a mode to fall back on.
  return l != nullptr && l->kind == locomotion::HERO ? static_cast<zelvan_locomotion*>(l) : nullptr;
}

zelvan_ai_goal* hero_goal_of(ai_goal* owner) {
  return owner != nullptr && owner->type_name == packed_name("ZELVANX") ? dynamic_cast<zelvan_ai_goal*>(owner) : nullptr;
}

entity* member(entity& hero, const char* name) {
  // Null for a hero that is not a conglomerate; fire then uses the hero's own position as the hand
  // point.
  auto* c = dynamic_cast<conglomerate*>(&hero);
  return c != nullptr ? c->get_member(pooled_string(name)) : nullptr;
}

bool crouched(const ai_component* ai) { return ai != nullptr && (ai->flags & ai_component::CROUCHED) != 0; }

}  // namespace

void web_shot_action::init(entity* at, bool right, bool is_laser, int32_t shot_damage) {
  target = entity_handle(at);
  right_arm = right;
  laser = is_laser;
  damage = shot_damage;
}

void web_shot_action::start() {
  ai_action::start();
  ai_component* ai = get_ai();
  zelvan_locomotion* l = hero_locomotion_of(ai);
  // With no hero locomotion the mode counts as SWING, which leads to the arm aiming branch.
  const M mode = l != nullptr ? l->current_mode : M::SWING;
  // The instance is pooled, so an old pointer has to go: update and stop both act on the aimer
  // whenever it is set, and the jump and fall branch does not set one.
  arm_aimer = nullptr;
  if (ai != nullptr) {
    if (mode == M::FALL || mode == M::JUMP) {
      ai->play_anim(packed_name(mode == M::FALL ? "FALL_WEB_LASER" : "JUMP_WEB_LASER"), channel, 0xA20, nullptr,
                    nullptr, nullptr, nullptr, true);
    } else {
      arm_aimer = ai->find_aimer(packed_name(right_arm ? "R_ARM" : "L_ARM"));
      if (arm_aimer != nullptr) {
        arm_aimer->set_speed_scale(10.0f);
        arm_aimer->set_enabled(true);
      }
      ai->play_anim(packed_name(right_arm ? "AIM_ARM_R" : "AIM_ARM_L"), channel, 0x224, nullptr, nullptr, nullptr,
                    nullptr, true);
    }
  }
  hero_goal = hero_goal_of(owner);
  fire_timer = fire_delay;
}

bool web_shot_action::update(float dt) {
  // The timer stops at 0. With dt = 0.1 the delay of 0.2 goes to 0.1 and then to 0, so the shot
  // leaves on the second update; a dt of 0.25 fires on the first.
  fire_timer = fire_timer > dt ? fire_timer - dt : 0.0f;
  entity* t = target.get();
  // Comes before the timer test so that the aim point is also fresh on the update that fires.
  if (arm_aimer != nullptr && arm_aimer->is_enabled() && t != nullptr) arm_aimer->set_aim_point(t->get_abs_position());
  if (fire_timer > 0.0f) return false;
  fire();
  return true;
}

void web_shot_action::fire() {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  entity* t = target.get();
  if (hero == nullptr) return;
  // Paid before the target is looked at, so a shot whose target has gone costs the same.
  if (hero_goal != nullptr) hero_goal->spend_webbing(hero_goal->web_laser_cost * hero_goal->web_cost_mod);
  entity* hand = member(*hero, right_arm ? "BIP01 R HAND" : "BIP01 L HAND");
  const vector3d hand_point = hand != nullptr ? hand->get_abs_position() : hero->get_abs_position();
  // Without a target this is the hero's own position: d is then zero, the length test below skips
  // the division, and c is 0.
  const vector3d target_point = t != nullptr ? t->get_abs_position() : hero->get_abs_position();
  vector3d d = target_point - hero->get_abs_position();
  if (d.length2() > 1e-10f) d = d * (1.0f / d.length());
  const float c = vector3d_dot(d, hero->get_abs_po()->get_z_facing());
  entity* struck = nullptr;
  vector3d hit_point(0.0f, 0.0f, 0.0f), hit_normal(0.0f, 0.0f, 0.0f);
  // In this branch struck stays null, so the hit hook and the damage are skipped, while the fired
  // hook and the sound still follow.
  if (t != nullptr && t->is_a_grenade()) {
    // A webbed grenade is defused; no hit is recorded for it.
    if (!weapon::grenade_armed(*t)) weapon::grenade_webbed(*t);
    if (zv_rand_unit() < 0.1f) slowmo_effect::start(0.75f, 0.075f);
  } else if (t != nullptr && ai != nullptr) {
    // Damage goes to struck, the entity the trace reports, and not directly to the target. At 60
    // degrees off the hero's facing the quick shot passes 0.5, and at 120 degrees it passes 0.5
    // too.
    ai->trace_shot(target_point, struck, hit_point, hit_normal, nullptr, laser ? 1.0f : std::fabs(c));
  }
  entity* forearm = member(*hero, right_arm ? "BIP01 R FOREARM" : "BIP01 L FOREARM");
  call_level_hook(right_arm ? fired_right_hook : fired_left_hook, {hero, forearm, hand_point, target_point});
  if (struck != nullptr) call_level_hook(hit_hook, {hero, struck, hit_point, hit_normal});
  if (hero->sound != nullptr) hero->sound.base()->play_3d_sound_grp(packed_name("WEB_SHOT"), 1.0f, 1.0f);
  damage_interface* di = struck != nullptr ? struck->damage.get() : nullptr;
  if (di == nullptr) return;
  const bool death_ray =
      startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::DEATH_RAY];
  const int amount = static_cast<int>(std::trunc(static_cast<float>(damage) * (death_ray ? 100.0f : 1.0f)));
  // The normal is reversed so that the hit direction points into the surface that was struck.
  di->apply_damage(hero, amount, DAMAGE_DIRECTIONAL, hit_point, hit_normal * -1.0f, 0, packed_name(""),
                   vector3d(0.0f, 0.0f, 0.0f));
  // The bonus takes the unscaled damage: with DEATH_RAY on, a shot of 20 deals 2000 but is awarded
  // as 20.
  if (auto award = get_frontend_services().award_style_bonus) award(style_bonus, damage);
  if (zv_rand_unit() < 0.1f) slowmo_effect::start(0.75f, 0.075f);
}

void web_shot_action::stop() {
  if (arm_aimer != nullptr) {
    // Undoes the scale of 10 and the enabling from start; a shot that took no aimer leaves the
    // arms alone.
    arm_aimer->set_speed_scale(1.0f);
    arm_aimer->set_enabled(false);
    arm_aimer = nullptr;
  }
  if (entity* hero = get_entity()) hero->kill_anim(channel);
  ai_action::stop();
}

// --- impact web ---------------------------------------------------------------------------------

void impact_web_action::start() {
  ai_component* ai = get_ai();
  zelvan_locomotion* l = hero_locomotion_of(ai);
  const M mode = l != nullptr ? l->current_mode : M::RUN;
  hero_goal = hero_goal_of(owner);
  entity* it = item.get();
  // The null test on the item keeps an empty item from matching an empty advanced item handle.
  const bool advanced = hero_goal != nullptr && it != nullptr && it == hero_goal->adv_impact_web_item.get();
  switch (mode) {
    case M::SWING:
      anim_prefix = pooled_string("SWING_");
      if (l != nullptr) l->break_web(true);
      break;
    case M::JUMP:
      anim_prefix = pooled_string("JUMP_");
      break;
    case M::FALL:
      anim_prefix = pooled_string("FALL_");
      break;
    case M::HANG:
      anim_prefix = pooled_string("HANG_");
      // A hang web is broken for the advanced ball alone, while a swing web is broken for either.
      if (l != nullptr && advanced) l->break_web(true);
      break;
    default:
      anim_prefix = pooled_string(crouched(ai) ? "CROUCH_" : "");
      break;
  }
  cost_spent = false;
  if (it != nullptr) weapon::place_in_limb(*it, false);
  // The base start comes last so that the prefix is chosen and the ball placed in the limb before
  // the launch begins.
  item_launch_action::start();
}

bool impact_web_action::update(float dt) {
  // The base runs first because used is tested right after it. Its result is held until the end,
  // so the cost is still paid when the same update finishes the action.
  const bool done = item_launch_action::update(dt);
  entity* it = item.get();
  if (used && !cost_spent) {
    // A throw at a point leaves the ball's first launch option off.
    if (it != nullptr && (weapon::launch_options(*it) & 0x1u) != 0 && target_entity.get() == nullptr) {
      weapon::clear_last_launch_flags(*it, 0x1u);
    }
    cost_spent = true;
    if (hero_goal != nullptr) {
      // An item that no longer resolves is charged at the plain ball's cost.
      const bool advanced = it != nullptr && it == hero_goal->adv_impact_web_item.get();
      hero_goal->spend_webbing((advanced ? hero_goal->adv_impact_web_cost : hero_goal->impact_web_cost) *
                               hero_goal->web_cost_mod);
    }
  }
  return done;
}

void impact_web_action::stop() {
  if (entity* hero = get_entity()) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  item_launch_action::stop();
}

}  // namespace zv
