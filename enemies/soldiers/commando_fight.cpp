// The commando's aiming and fight step: aim animations and aimers per hand, the friendly-fire
// watch, blocks, melee strikes and each hand's weapon use.

#include <cmath>
#include <cstdio>

#include "ai/actions/fight_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "core/base/random.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/soldier_items.h"
#include "entity/base/entity.h"
#include "items/carried_item.h"
#include "world/level_world.h"

namespace zv {

using namespace soldier_items;

namespace {

constexpr float half_pi = 1.5707964f;
constexpr uint32_t aim_play_flags = 0x2224;
constexpr uint32_t wall_probe_flags = 0x5;
// Indexed by arm: 0 is the right hand on channel 4, 1 the left on channel 5, the same order
// arm_tag() uses.
constexpr int arm_channel[commando_goal::arms] = {4, 5};

// Stops at exactly 0, so callers can test for <= 0: 0.05 left with a dt of 0.1 gives 0, not -0.05.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

bool animating(const entity& e, int channel) { return !e.anim_finished(channel); }

const char* arm_tag(int arm) { return arm == 0 ? "_R" : "_L"; }

}  // namespace

// Pistols and dual items are steered by the aimer of their own arm. Anything else uses the one
// chest aimer, whichever hand holds it, and that is the case in which callers also keep
// TWO_HANDED_AIM in step.
aimer* commando_goal::aimer_for(const entity& item, int arm) const {
  if (!pistol_or_dual(item)) return owner->find_aimer(chest_aimer_name());
  return owner->find_aimer(arm == 0 ? r_arm_aimer_name() : l_arm_aimer_name());
}

// Gives the burst only while it is still among this goal's actions and its gun is the one now in
// that hand. Otherwise the remembered pointer is dropped, so use this instead of reading
// fire_action directly.
gun_fire_action* commando_goal::running_burst(int arm) {
  gun_fire_action* f = fire_action[arm];
  if (f == nullptr) return nullptr;
  // A pooled action the goal let go of may be running for something else by now.
  if (!has_action(f) || f->gun.get() == nullptr || f->gun.get() != held[arm].get_item()) {
    fire_action[arm] = nullptr;
    return nullptr;
  }
  return f;
}

// Ends aiming for one hand but leaves the item in it, so aim_weapons() can raise it again later.
// The hand must still hold its item when this runs, because running_burst() compares the burst's
// gun with it.
void commando_goal::lower_arm(int arm) {
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(arm_channel[arm]);
  weapon_record& hand = held[arm];
  entity* it = hand.get_item();
  if (hand.arm_aimer != nullptr) {
    // With the item gone its kind can't be asked, so the two-handed flag is cleared as well.
    if (it == nullptr || !pistol_or_dual(*it)) owner->flags &= ~TWO_HANDED_AIM;
    hand.arm_aimer->set_enabled(false);
    hand.arm_aimer = nullptr;
  }
  if (gun_fire_action* f = running_burst(arm)) f->clear();
  aim_paused[arm] = false;
  aiming[arm] = false;
  if (it != nullptr) beam_off(*it);
}

// Tries the names from most to least specific and stops at the first that plays. For an item named
// X in the right hand the order is AIM_X_R, AIM_X, AIM_GUN_R, AIM_GUN. If none plays, the channel
// stays idle and aim_weapons() does not mark the arm as aiming.
void commando_goal::play_aim_anim(const weapon_record& record, int channel) {
  const carried_item* c = as_carried_item(record.get_item());
  const char* item_name = c != nullptr ? c->item_name.c_str() : "";
  const char* suffix = arm_tag(record.arm);
  // Built on the stack: raising a weapon takes nothing from the heap.
  char tries[4][80];
  std::snprintf(tries[0], sizeof tries[0], "AIM_%s%s", item_name, suffix);
  std::snprintf(tries[1], sizeof tries[1], "AIM_%s", item_name);
  std::snprintf(tries[2], sizeof tries[2], "AIM_GUN%s", suffix);
  std::snprintf(tries[3], sizeof tries[3], "AIM_GUN");
  for (const char* t : tries) {
    if (owner->play_anim(packed_name(t), channel, aim_play_flags, nullptr, nullptr, nullptr, nullptr, false)) return;
  }
}

// Raises each hand in two stages: the aim animation starts on the arm's channel, and once that
// channel is animating the aimer is switched on and fed a point every step. A target 90 degrees or
// more to the side, or an animation on channel 7, lowers both arms at once.
void commando_goal::aim_weapons(float, float yaw, float distance) {
  entity* e = get_entity();
  if (e == nullptr) return;
  if (std::fabs(yaw) >= half_pi || animating(*e, 7)) {
    for (int arm = 0; arm < arms; ++arm) lower_arm(arm);
    return;
  }
  entity* target = owner->get_target();
  for (int arm = 0; arm < arms; ++arm) {
    weapon_record& hand = held[arm];
    entity* it = hand.get_item();
    const handheld_item* h = handheld_of(it);
    const uint32_t info = h != nullptr ? h->ai_flags : 0u;
    // AI_FORCE_NO_AIM wins over both being a gun and AI_FORCE_AIM. The distance limits are
    // inclusive, and past this test both h and it are known to be non-null.
    const bool aims = h != nullptr && (it->is_a_gun() || (info & handheld_item::AI_FORCE_AIM) != 0) &&
                      (info & handheld_item::AI_FORCE_NO_AIM) == 0 && distance >= h->min_range &&
                      distance <= h->max_range;
    if (!aims) {
      if (aiming[arm]) lower_arm(arm);
      continue;
    }
    const int channel = arm_channel[arm];
    const bool drawn = is_drawn(*it);
    if (drawn && !animating(*e, 7) && !animating(*e, channel)) play_aim_anim(hand, channel);
    // The channel is read again after the play call above, so an animation that has just started
    // can count in the same step.
    if (!aiming[arm] && drawn && !animating(*e, 7) && animating(*e, channel)) {
      if (aimer* a = aimer_for(*it, arm)) {
        if (!pistol_or_dual(*it)) owner->flags |= TWO_HANDED_AIM;
        a->set_enabled(true);
        if (entity* hand_entity = h->get_hand_entity()) a->set_current_nodes(hand_entity, nullptr);
        a->set_speed_scale(aim_speed);
        hand.arm_aimer = a;
      }
      aim_paused[arm] = false;
      // Set even when no aimer was found; arm_aimer is then null, which the code below checks
      // before each use.
      aiming[arm] = true;
    }
    if (!aiming[arm]) continue;
    // Reloading, cocking and blocking pause the arm and disable its aimer but keep the pointer, so
    // aiming resumes here without going through the raising stage again.
    if (aim_paused[arm] && !animating(*e, 7)) {
      if (hand.arm_aimer != nullptr) {
        if (!pistol_or_dual(*it)) owner->flags |= TWO_HANDED_AIM;
        hand.arm_aimer->set_enabled(true);
      }
      aim_paused[arm] = false;
    }
    if (!aim_paused[arm] && hand.arm_aimer != nullptr && hand.arm_aimer->is_enabled()) {
      vector3d point = owner->last_target_pos;
      if (target != nullptr && ai_component::ai_of_entity(target) != nullptr) point = ai_entity_aim_point(target, true);
      // The error shrinks inside 10 m, so a close target is hit.
      point += aim_error * (distance <= 10.0f ? distance * 0.1f : 1.0f);
      // Each hand aims 5 cm to its own side of the point, right hand to the right. The error added
      // above is scaled by distance: at 4 m it counts 0.4, from 10 m on in full.
      const vector3d right = e->get_abs_po()->get_x_facing();
      point += right * (arm == 0 ? 0.05f : -0.05f);
      hand.arm_aimer->set_aim_point(point);
    }
    if (it->is_a_gun() && !weapon::target_beam_on(*it)) weapon::set_target_beam(*it, true);
  }
}

// Runs the gun's own aim and looks at the entity it ends up on. Only another entity with an AI
// that is both no enemy by team and a friend by ai_is_friend() counts; hitting nothing, or the
// owner itself, gives false.
bool commando_goal::friend_in_line_of_fire(entity& gun_item) const {
  gun* g = gun_of(&gun_item);
  if (g == nullptr) return false;
  ++line_of_fire_traces;
  g->aim(0.0f, true, vector3d(0.0f, 0.0f, 0.0f));
  ai_component* other = ai_component::ai_of_entity(g->target_entity.get());
  if (other == nullptr || other == owner) return false;
  const bool enemy = ai_team_is_enemy(other->get_team(), owner->get_team(), owner->get_enemy_teams());
  return !enemy && ai_is_friend(*owner, *other);
}

// A block request lasts one step at most: whatever is raised while the step runs is dropped as
// well.
void commando_goal::fight(float dt, float yaw, float distance) {
  fight_step(dt, yaw, distance);
  block_requested = false;
}

// Works down a fixed order in which an earlier case ends the step: stop bursts that endanger
// friends, start a requested block, strike in melee mode, hold fire at a wall, strike at close
// range, and only then use the weapon in each hand.
void commando_goal::fight_step(float dt, float yaw, float distance) {
  entity* e = get_entity();
  entity* target = owner->get_target();
  // The line-of-fire trace for running bursts is made about every 0.1 s rather than each step.
  count_down(fire_check_timer, dt);
  for (int arm = 0; arm < arms; ++arm) {
    gun_fire_action* f = running_burst(arm);
    if (f == nullptr || fire_check_timer > 0.0f || friendly_fire) continue;
    entity* it = held[arm].get_item();
    if (it != nullptr && it->is_a_gun() && friend_in_line_of_fire(*it)) f->clear();
  }
  // Rearmed only after the loop, so both hands are checked in the same step.
  if (fire_check_timer <= 0.0f) fire_check_timer = 0.1f;
  if (block_requested) {
    block_requested = false;
    if (!block_running()) {
      // Whatever the goal was doing, a burst or a reload for instance, is released before the
      // block starts. A request during a running block doesn't restart it, but the reload time and
      // the aim pause below are still applied.
      release_all_actions();
      block_action* b = block_action::cache::acquire(this);
      b->init(soldier_random_time(block_time, block_time_var), block_damage_mod, true);
      start_action(b);
      block = b;
    }
    block_reload_timer = soldier_random_time(block_reload_time, block_reload_time_var);
    for (int arm = 0; arm < arms; ++arm) {
      aim_paused[arm] = true;
      if (aimer* a = held[arm].arm_aimer) {
        entity* it = held[arm].get_item();
        if (it == nullptr || !pistol_or_dual(*it)) owner->flags &= ~TWO_HANDED_AIM;
        a->set_enabled(false);
      }
    }
  }
  if (e == nullptr) return;
  const bool facing = std::fabs(yaw) < half_pi;
  if (combat_mode == MELEE_MODE) {
    // One strike per step: the first hand with a melee item and an expired timer takes it. The
    // bare attack needs both hands empty, so a hand whose timer is still running does not fall
    // back to it.
    if (actions.empty() && facing) {
      bool struck = false;
      for (int arm = 0; arm < arms && !struck; ++arm) {
        entity* it = held[arm].get_item();
        if (arm_attack_timer[arm] > 0.0f || it == nullptr || !it->is_a_melee_item()) continue;
        attack(target, dt, yaw, distance, it);
        arm_attack_timer[arm] = soldier_random_time(arm_reload_time[arm], arm_reload_time_var[arm]);
        struck = true;
      }
      if (!struck && attack_timer <= 0.0f && held[0].get_item() == nullptr && held[1].get_item() == nullptr) {
        attack(target, dt, yaw, distance, nullptr);
      }
    }
    return;
  }
  if (!facing || block_running()) return;
  if (distance >= 3.0f && level_world::instance != nullptr) {
    // No shooting into a wall just ahead.
    const vector3d at = e->get_abs_position();
    const vector3d ahead = at + e->get_abs_po()->get_z_facing() * 3.0f;
    vector3d hit, normal;
    ++wall_probes;
    if (level_world::instance->world_segment_query(at, ahead, e->get_primary_region(), wall_probe_flags, hit, normal,
                                                   nullptr, nullptr)) {
      return;
    }
  }
  // Within 1.5 m a commando without a two-handed gun strikes instead of shooting. With
  // close_melee_only set the step ends here even while attack_timer is running, so at 1.2 m it
  // waits rather than fires.
  const bool idle_to_strike = actions.empty() && attack_timer <= 0.0f;
  if (distance <= 1.5f && (close_melee_only || idle_to_strike)) {
    bool two_handed = false;
    for (const weapon_record& hand : held) {
      if (const entity* it = hand.get_item()) two_handed = two_handed || two_handed_gun(*it);
    }
    if (!two_handed) {
      if (idle_to_strike) attack(target, dt, yaw, distance, nullptr);
      return;
    }
  }
  for (int arm = 0; arm < arms; ++arm) {
    weapon_record& hand = held[arm];
    entity* it = hand.get_item();
    // Both hands may fire in the same step, since each has its own timer and checks.
    if (arm_attack_timer[arm] > 0.0f || it == nullptr || !is_drawn(*it)) continue;
    if (it->is_a_gun()) {
      if (aimer* a = hand.arm_aimer) {
        // From 3 m on the aimer must be aligned to at least 0.75 before the hand fires; nearer,
        // being enabled is enough. A hand with no aimer is not held back.
        if (!a->is_enabled() || (distance >= 3.0f && a->aim_alignment < 0.75f)) continue;
      }
      if (!friendly_fire && friend_in_line_of_fire(*it)) continue;
    }
    use_weapon(arm, true, owner->last_target_pos);
    arm_attack_timer[arm] = soldier_random_time(arm_reload_time[arm], arm_reload_time_var[arm]);
  }
}

// Starts the action that fits the hand's category; an empty hand or the category NONE does
// nothing. at_point matters only to grenades and rockets, which otherwise use their own aim.
void commando_goal::use_weapon(int arm, bool at_point, const vector3d& point) {
  weapon_record& hand = held[arm];
  entity* it = hand.get_item();
  if (it == nullptr) return;
  switch (hand.category) {
    case weapon_record::GUN: {
      gun_fire_action* f = gun_fire_action::cache::acquire(this);
      f->init_rounds(it, rounds_for(hand), hand.arm_aimer);
      start_action(f);
      // Remembered so that running_burst() can find the burst and cut it short.
      fire_action[arm] = f;
      break;
    }
    case weapon_record::MELEE: {
      owner->melee_partner = owner->get_target();
      melee_item_action* m = melee_item_action::cache::acquire(this);
      m->init(it, strike_channel, strike_kind);
      m->time_scale = melee_attack_speed;
      start_action(m);
      break;
    }
    case weapon_record::GRENADE: {
      item_throw_action* t = item_throw_action::cache::acquire(this);
      if (at_point) {
        t->init_at_point(it, point);
      } else {
        t->init(it);
      }
      start_action(t);
      const carried_item* c = as_carried_item(it);
      // With the last grenade the wish for it goes too. While more than one is left the wish
      // stays, and manage_weapons() can draw the same item again.
      if (wanted_weapon[arm].get_item() == it && c != nullptr && c->get_count() <= 1) wanted_weapon[arm] = weapon_record();
      // The grenade has left the hand.
      hand = weapon_record();
      break;
    }
    case weapon_record::ROCKET: {
      item_launch_action* l = item_launch_action::cache::acquire(this);
      entity* target = owner->get_target();
      if (!at_point) {
        l->init_own_aim(it, false);
      } else if (target != nullptr && (owner->flags & ai_component::SEES_TARGET) != 0) {
        l->init_at_entity(it, target, false);
      } else {
        l->init_at_point(it, point, false);
      }
      start_action(l);
      break;
    }
    default: break;
  }
}

// Length of a burst by weapon kind and automatic flag. The variance itself is never reached: base
// 3 with variance 2 fires at most 4 rounds. A gun that fits no row fires 1.
int32_t commando_goal::rounds_for(const weapon_record& record) const {
  const entity* it = record.get_item();
  const uint32_t info = it != nullptr ? ai_flags(*it) : 0u;
  const bool automatic = (info & handheld_item::AI_AUTOMATIC) != 0;
  struct burst {
    uint32_t kind;
    bool automatic;
    int32_t base, variance;
  };
  const burst table[] = {
      {handheld_item::AI_PISTOL, true, auto_pistol_rounds, auto_pistol_rounds_var},
      {handheld_item::AI_PISTOL, false, pistol_rounds, pistol_rounds_var},
      {handheld_item::AI_RIFLE, true, auto_rifle_rounds, auto_rifle_rounds_var},
      {handheld_item::AI_RIFLE, false, rifle_rounds, rifle_rounds_var},
      {handheld_item::AI_SHOTGUN, true, auto_shotgun_rounds, auto_shotgun_rounds_var},
      {handheld_item::AI_SHOTGUN, false, shotgun_rounds, shotgun_rounds_var},
  };
  // The first fitting row wins, so an item flagged both pistol and rifle takes the pistol numbers.
  for (const burst& b : table) {
    if ((info & b.kind) == 0 || automatic != b.automatic) continue;
    return b.variance > 0 ? b.base + zv_rand() % b.variance : b.base;
  }
  return 1;
}

}  // namespace zv
