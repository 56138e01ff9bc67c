/*
 * Gives the gun-carrying character his frame-by-frame decisions: which guns are out, where his
 * arms point and when a shot goes off. Activation finds and holsters the guns. From then on the
 * guns' own hand-held flags say what is drawn or streaming, so no copy of that state is kept here
 * and only the pistols' turn is remembered. The action choice works in a fixed order: ending
 * streams, arms, aiming, weapon selection, then fire. A step that returns early keeps the later
 * ones, and the hero goal's choice, from running that frame.
 */
#include "hero/goal/player_thrummerthug_goal.h"

#include <string>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "entity/base/entity.h"
#include "hero/goal/player_aim.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

using M = zelvan_mode;

constexpr int32_t web_zip_control = 191;

}  // namespace

player_thrummerthug_goal::player_thrummerthug_goal(ai_component* owning_ai)
    : zelvan_ai_goal(owning_ai, false, false, false) {
  zip_button.control_id = web_zip_control;
  // With the switches cleared here, the hero's choice that choose_action falls back on starts
  // without his web abilities.
  for (uint8_t& on : ability_enabled) on = 0;
}

ai_goal* make_player_thrummerthug_goal(ai_component* owner) { return new player_thrummerthug_goal(owner); }

// Gun handles and the pistols' turn are not copied: they belong to the old owner's items, and the
// clone finds its own guns when it is activated.
ai_goal* player_thrummerthug_goal::clone(ai_component* new_owner) {
  auto* copy = new player_thrummerthug_goal(new_owner);
  copy->copy_tuning(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

float player_thrummerthug_goal::think(float dt) {
  // The zip button is this goal's own, so it is updated here, ahead of the hero's think;
  // choose_action reads its press.
  zip_button.update(dt);
  return zelvan_ai_goal::think(dt);
}

void player_thrummerthug_goal::activate() {
  entity* e = get_entity();
  auto find = [&](const char* name) { return entity_handle(e != nullptr ? e->get_item_by_name(pooled_string(name)) : nullptr); };
  l_pistol = find("l_pistol");
  r_pistol = find("r_pistol");
  l_mp5 = find("l_mp5");
  r_mp5 = find("r_mp5");
  for (entity* gun : {l_pistol.get(), r_pistol.get(), l_mp5.get(), r_mp5.get()}) holster(gun);
  zelvan_ai_goal::activate();
}

bool player_thrummerthug_goal::drawn(entity* gun) {
  return gun != nullptr && (weapon::handheld_flags(*gun) & drawn_bit) != 0;
}

bool player_thrummerthug_goal::timer_running(entity* gun) {
  // Both bits must be set: flags of 0x1001 leave 0x1000 after the mask, which is not 0x3000, so
  // that timer does not count as running.
  return gun != nullptr && (weapon::handheld_flags(*gun) & timer_bits) == timer_bits;
}

void player_thrummerthug_goal::holster(entity* gun) {
  if (carried_item* c = as_carried_item(gun)) c->holster(true);
}

void player_thrummerthug_goal::toggle(entity* gun) {
  carried_item* c = as_carried_item(gun);
  if (c == nullptr) return;
  if (drawn(gun)) {
    c->holster(true);
  } else {
    c->draw(true);
  }
}

void player_thrummerthug_goal::fire(entity* gun) {
  if (gun != nullptr) weapon::activate(*gun, get_entity());
}

bool player_thrummerthug_goal::on_foot() const {
  // A const method cannot fill the cached pointer, so it looks the locomotion up when
  // choose_action has not stored it yet. Without a locomotion he counts as off foot, which lowers
  // the arms and stops the web button's fire.
  const zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  if (l == nullptr) return false;
  return l->current_mode == M::RUN || (l->current_mode == M::JUMP && l->attack_fall == 0);
}

bool player_thrummerthug_goal::play_aim_anim(entity& gun, bool right, int channel) {
  carried_item* c = as_carried_item(&gun);
  const std::string item = c != nullptr ? c->item_name.c_str() : "";
  const char* side = right ? "_R" : "_L";
  // Names run from the most specific to the most general. For an item "x" on the right they are
  // AIM_x_R, AIM_x, AIM_GUN_R and AIM_GUN, so a gun without its own animation still gets a pose.
  const std::string names[4] = {"AIM_" + item + side, "AIM_" + item, std::string("AIM_GUN") + side, "AIM_GUN"};
  for (const std::string& n : names) {
    if (owner->play_anim(packed_name(n.c_str()), channel, aim_play_flags, nullptr, nullptr, nullptr, nullptr, true)) {
      return true;
    }
  }
  return false;
}

// Acts on changes only: an aimer already on returns at once, so the animation is not restarted
// each frame. Lowering the arm undoes the raise, killing the channel's animation and putting the
// aimer's speed back to 1.
void player_thrummerthug_goal::update_arm(const char* aimer_name, entity* pistol, entity* mp5, bool right, int channel,
                                          bool allowed) {
  const packed_name name(aimer_name);
  const bool enabled = owner->is_aimer_enabled(name);
  entity* e = get_entity();
  if (allowed && (drawn(pistol) || drawn(mp5))) {
    if (enabled) return;
    entity* gun = drawn(pistol) ? pistol : mp5;
    if (play_aim_anim(*gun, right, channel) && e != nullptr) {
      if (entity_anim* a = e->get_anim(channel)) a->frame_advance(0.0f, false);
    }
    owner->enable_aimer(name, true);
    if (aimer* a = owner->find_aimer(name)) a->set_speed_scale(arm_turn_factor);
  } else if (enabled) {
    if (e != nullptr) e->kill_anim(channel);
    owner->enable_aimer(name, false);
    if (aimer* a = owner->find_aimer(name)) {
      a->set_speed_scale(1.0f);
      a->reset_current_nodes();
    }
  }
}

void player_thrummerthug_goal::aim_arms() {
  entity* e = get_entity();
  if (e == nullptr) return;
  vector3d look;
  // Free look comes first and also turns his body to the point; the two later cases move just the
  // arms.
  if (free_look_aim_point(locomotion, look)) {
    owner->face_point(look, 2.0f);
    for (const char* arm : {"L_ARM", "R_ARM"}) {
      if (owner->is_aimer_enabled(packed_name(arm))) owner->set_aimer_point(packed_name(arm), look);
    }
    return;
  }
  if (entity* target = pick_target(15, false)) {
    const vector3d at = target->get_abs_position();
    for (const char* arm : {"L_ARM", "R_ARM"}) {
      if (owner->is_aimer_enabled(packed_name(arm))) owner->set_aimer_point(packed_name(arm), at);
    }
    return;
  }
  const vector3d ahead = point_ahead(*e, aim_ahead);
  // Without a target the two aim points lie 0.3 apart at 500 ahead, so the arms point nearly
  // parallel instead of crossing.
  const vector3d side = e->get_abs_po()->get_x_facing() * arm_spread;
  if (owner->is_aimer_enabled(packed_name("R_ARM"))) owner->set_aimer_point(packed_name("R_ARM"), ahead + side);
  if (owner->is_aimer_enabled(packed_name("L_ARM"))) owner->set_aimer_point(packed_name("L_ARM"), ahead - side);
}

void player_thrummerthug_goal::choose_action(float dt) {
  if (locomotion == nullptr) locomotion = hero_locomotion();
  const bool foot = on_foot();
  entity* const pistols[2] = {l_pistol.get(), r_pistol.get()};
  entity* const mp5s[2] = {l_mp5.get(), r_mp5.get()};
  // 2. A running gun timer ends once the web button is let go.
  if (buttons.web.down == 0) {
    for (entity* gun : {pistols[0], pistols[1], mp5s[0], mp5s[1]}) {
      // Firing a gun whose timer runs is what ends its stream, which is also why step 9 skips such
      // guns.
      if (timer_running(gun)) fire(gun);
    }
  }
  // 3, 4. The arms follow the drawn guns.
  update_arm("L_ARM", pistols[0], mp5s[0], false, 4, foot);
  // A melee move takes the right arm away from its aimer; the left one stays up.
  update_arm("R_ARM", pistols[1], mp5s[1], true, 5, foot && melee_action == nullptr);
  // 5.
  if (owner->is_aimer_enabled(packed_name("L_ARM")) || owner->is_aimer_enabled(packed_name("R_ARM"))) {
    end_fidget();
    rearm_fidget_timer();
    aim_arms();
  }
  // 6. Weapon selection.
  if (buttons.modifier.down != 0) {
    // While actions are running, holding the modifier changes no weapon and starts nothing else.
    if (!actions.empty()) return;
    if (buttons.punch.positive != 0) {
      holster(mp5s[0]);
      holster(mp5s[1]);
      for (entity* p : pistols) {
        // Drawing a holstered pistol resets the turn, so the first shot after a draw comes from
        // the right hand.
        if (p != nullptr && !drawn(p)) left_pistol_next = 0;
        toggle(p);
      }
    } else if (buttons.kick.positive != 0 && buttons.web.positive == 0 && buttons.jump.positive == 0) {
      holster(pistols[0]);
      holster(pistols[1]);
      for (entity* m : mp5s) toggle(m);
    }
    return;
  }
  // 7. Off foot, or without the web button: continuous fire on a zip press, else the hero's choice.
  if ((buttons.web.down == 0 && buttons.web.positive == 0) || !foot) {
    if (zip_button.positive != 0) {
      for (entity* gun : {pistols[0], pistols[1], mp5s[0], mp5s[1]}) {
        if (drawn(gun)) weapon::begin_firing(*gun);
      }
    } else {
      zelvan_ai_goal::choose_action(dt);
    }
    return;
  }
  // 8. The pistols take turns, the right one first.
  if (buttons.web.positive != 0) {
    entity* shot = nullptr;
    if (drawn(pistols[0]) && left_pistol_next != 0) {
      left_pistol_next = 0;
      shot = pistols[0];
    } else if (drawn(pistols[1]) && left_pistol_next == 0) {
      left_pistol_next = 1;
      shot = pistols[1];
    }
    if (shot != nullptr) {
      // Continuous fire begun by a zip press is ended first, so that this press gives a single
      // shot.
      if (weapon::continuous_fire(*shot)) weapon::end_firing(*shot);
      fire(shot);
    }
  }
  // 9. The submachine guns fire at their refire rate while the button is held.
  if (buttons.web.down != 0) {
    for (entity* m : mp5s) {
      // Holding the button calls this each frame; the refire timer spaces the shots out.
      if (drawn(m) && weapon::refire_timer(*m) <= 0.0f && !timer_running(m)) fire(m);
    }
  }
}

}  // namespace zv
