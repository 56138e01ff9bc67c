/*
 * Turns the player's controls into a commando's actions. Scoring advances the commando's timers
 * and keeps the hero's AI disabled, and think then finishes a reload, cocks guns, serves the
 * hands, turns, walks and aims, in that order. Hands act only while the action list is empty, so
 * an action begun earlier in the frame holds back the hands after it. Turning and walking go on
 * regardless of running actions.
 */
#include "enemies/soldiers/user_commando_goal.h"

#include <cmath>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "enemies/soldiers/soldier_items.h"
#include "entity/base/entity.h"
#include "hwl/input/input_api.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

using namespace soldier_items;

namespace {

constexpr float half_pi = 1.5707964f;

float control_state(int32_t id) {
  input_manager* in = input_manager::instance;
  return in != nullptr ? in->get_control_state(id) : 0.0f;
}

float control_delta(int32_t id) {
  input_manager* in = input_manager::instance;
  return in != nullptr ? in->get_control_delta(id) : 0.0f;
}

entity* player_hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

// Also guards the reload, so a gun between shots can neither fire nor start reloading.
bool ready_to_fire(entity& it) {
  const gun* g = gun_of(&it);
  return g != nullptr && g->refire_timer <= 0.0f;
}

}  // namespace

user_commando_goal::user_commando_goal(ai_component* owning_ai) : commando_goal(owning_ai) {
  type_name = packed_name("user_commando");
  aim_speed = 1.0f;
}

user_commando_goal::~user_commando_goal() {
  entity* hero = disabled_hero.get();
  // The handle gives null once the hero is gone, and the count check avoids popping a disable that
  // something else has already lifted.
  if (hero != nullptr && hero->ai != nullptr && hero->ai->get_disable_count() > 0) hero->ai.base()->pop_disable();
}

float user_commando_goal::compute_priority(float dt) {
  commando_goal::update_timers(dt);
  entity* hero = player_hero();
  // A hero already disabled is left alone, so repeated scoring does not pile up disables.
  if (hero != nullptr && hero->ai != nullptr && hero->ai->get_disable_count() < 1) {
    hero->ai.base()->push_disable();
    disabled_hero = hero;
  }
  priority = 1.0f;
  return priority;
}

void user_commando_goal::drive_hand(int arm, float dt, float yaw, float distance) {
  weapon_record& hand = held[arm];
  entity* it = hand.get_item();
  // A press is served first and ends the hand's turn, so fire and reload wait for a later frame.
  if (control_delta(draw_control[arm]) >= 1.0f) {
    if (it == nullptr) {
      if (choose_weapon(arm, -1.0f, weapon_record::GUN) && wanted_weapon[arm].get_item() != nullptr) {
        // Only these three fields move over; the hand's other fields, such as arm_aimer, keep
        // their values.
        hand.item = wanted_weapon[arm].item;
        hand.arm = wanted_weapon[arm].arm;
        hand.category = wanted_weapon[arm].category;
        wanted_weapon[arm] = weapon_record();
        draw_weapon_action* d = draw_weapon_action::cache::acquire(this);
        d->set_item(hand.get_item());
        start_action(d);
      }
    } else {
      put_away(arm);
    }
    return;
  }
  if (control_state(fire_control[arm]) >= 1.0f) {
    // An empty hand or a weapon that is no gun goes to the commando's own attack, which gets the
    // item or null.
    if (it == nullptr || !it->is_a_gun()) {
      attack(owner->get_target(), dt, yaw, distance, it);
    } else if (ready_to_fire(*it)) {
      gun_fire_action* f = gun_fire_action::cache::acquire(this);
      f->init_rounds(it, 1, hand.arm_aimer);
      start_action(f);
      fire_action[arm] = f;
    }
    // Returns even when the gun could not fire, so a held trigger keeps reload from being read.
    return;
  }
  if (it != nullptr && control_state(reload_control[arm]) >= 1.0f && ready_to_fire(*it)) start_reload(arm, *it);
}

float user_commando_goal::think(float dt) {
  owner->clear_engaged();
  entity* e = get_entity();
  const bool has_target = owner->get_target() != nullptr && e != nullptr;
  const float distance = has_target ? (owner->last_target_pos - e->get_abs_position()).length() : 0.0f;
  const float yaw = has_target ? owner->yaw_to_point(owner->last_target_pos) : 0.0f;
  finish_reload();
  // The list is checked again for each arm, so at most one gun starts cocking in a frame.
  for (int arm = 0; arm < arms && actions.empty(); ++arm) {
    const gun* g = gun_of(held[arm].get_item());
    if (g == nullptr || !g->needs_cock) continue;
    cock_action* c = cock_action::cache::acquire(this);
    c->set_gun(held[arm].get_item());
    start_action(c);
  }
  for (int arm = 0; arm < arms; ++arm) {
    if (actions.empty()) drive_hand(arm, dt, yaw, distance);
  }
  const float turn = control_state(turn_control);
  if (turn >= 0.5f) {
    // The rate is fixed whatever the control's value beyond 0.5; a frame of 0.1 s turns about
    // 0.157 radians.
    owner->rotate_yaw(-half_pi * dt, false);
  } else if (turn <= -0.5f) {
    owner->rotate_yaw(half_pi * dt, false);
  }
  if (e != nullptr) {
    const float walk = control_state(walk_control);
    const vector3d forward = e->get_abs_po()->get_z_facing();
    if (walk < -0.25f) {
      owner->stop_jockey();
      // Ordered anew each frame from the current position, so the end point stays 5 m ahead while
      // the control is held. From -0.65 down it runs.
      owner->goto_point(e->get_abs_position() + forward * 5.0f, 0.25f, walk <= -0.65f, true, false);
    } else if (walk >= 0.25f) {
      // Stops the walk only when the back step begins; later frames just renew the sidestep.
      if (!owner->is_jockeying()) owner->stop_moving(false);
      owner->jockey(forward * -1.0f, 1.0f);
    } else {
      owner->stop_moving(false);
    }
  }
  if (has_target) aim_weapons(dt, yaw, distance);
  // Calls the base goal directly, which leaves out the commando's own think.
  return ai_goal::think(dt);
}

}  // namespace zv
