/*
 * Flies the hero at a target, or lets a free attack animation strike whoever is near, and delivers
 * at most one hit. start decides whether the attack is targeted and, if so, takes over gravity and
 * controls; update moves the hero and tests for contact; land deals the damage and marks the path
 * as flown. The flag has_target, settled in start, picks the branch in update and tells stop what
 * has to be given back.
 */
#include "hero/abilities/jump_attack_action.h"

#include <algorithm>
#include <cmath>

#include "ai/combos/combo_table.h"
#include "ai/goals/ai_goal.h"
#include "ai/component/ai_component.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/ability_support.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

using M = zelvan_mode;
// Both bits are cleared and set together: during a targeted flight update moves the hero by
// writing his position.
constexpr uint32_t gravity_bits = physical_interface::GRAVITY | physical_interface::ENABLED;
constexpr uint32_t nearby_filter = 0x50010;

bool airborne(const zelvan_locomotion* l) {
  return l != nullptr && (l->current_mode == M::FALL || l->current_mode == M::JUMP);
}

bool alive_with_damage(entity& e) { return e.damage.get() != nullptr && e.is_alive(); }

}  // namespace

void jump_attack_action::init(bool punch_move, entity* homing_target, float turn, float past) {
  punch = punch_move;
  target = entity_handle(homing_target);
  has_target = homing_target != nullptr;
  turn_rate = std::max(turn, 0.0f);
  overshoot = std::max(past, 1.0f);
  damage = 0;
  travelled = 0.0f;
  has_hit = false;
}

void jump_attack_action::start() {
  ai_action::start();
  hero_goal = abilities::hero_goal_of(*this);
  hero_locomotion = abilities::hero_locomotion_of(*this);
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (hero == nullptr || ai == nullptr) return;
  // The target may have gone since init; the attack then runs as an untargeted one. After this
  // has_target stays as it is even if the target goes later, so stop still restores gravity and
  // controls.
  entity* t = target.get();
  has_target = t != nullptr;
  travelled = 0.0f;
  if (t != nullptr) {
    vector3d d = t->get_abs_position() - hero->get_abs_position();
    path_length = d.length();
    direction = path_length > 0.0f ? d * (1.0f / path_length) : hero->get_abs_po()->get_z_facing();
    if (physical_interface* p = hero->physical.get()) p->set_flag(gravity_bits, false);
    if (hero_locomotion != nullptr) hero_locomotion->controls_suspended = 1;
    ai->melee_partner = entity_handle(t);
  } else {
    path_length = 1.0f;
  }
  // A target 30 units away with an overshoot of 5 gives a path of 35 units, flown in 0.875 seconds
  // at speed 40 unless a hit or a landing ends it sooner.
  path_length += overshoot;
  has_hit = false;
  damage = 0;
  ai->play_anim(packed_name(punch ? "JUMP_PUNCH" : "JUMP_KICK"), channel, 0x201, &damage, nullptr, nullptr, nullptr,
                true);
  if (t != nullptr && !hero->anim_finished(channel)) {
    // From now on the animation's time follows the flight.
    entity_anim* a = hero->get_anim(channel);
    a->set_timescale(0.0f);
    a->set_time(0.0f);
    a->frame_advance(0.0f, false);
  }
  abilities::play_sound_group(*hero, "ATTACK");
}

// Goes through the AI list first; only when that yields nobody does it search a radius of 2 for
// damageable entities, where those with an AI must still be enemies. The result is not yet a hit:
// update compares its distance with radius. When null is returned, radius and direction are left
// unchanged.
entity* jump_attack_action::nearest_candidate(entity& hero, float& radius) {
  ai_component* hero_ai = get_ai();
  const vector3d at = hero.get_abs_position();
  entity* best = nullptr;
  float best_d2 = 0.0f;
  if (ai_component::ai_list != nullptr && hero_ai != nullptr) {
    for (ai_component* ai : *ai_component::ai_list) {
      entity* e = ai != nullptr ? ai->owner : nullptr;
      if (e == nullptr || e == &hero || !abilities::is_enemy(*hero_ai, *ai) || !alive_with_damage(*e) ||
          !e->is_visible()) {
        continue;
      }
      const float d2 = (e->get_abs_position() - at).length2();
      // The distance is compared first, so the line of sight is tested only for a candidate at
      // least as near as the best so far. At equal distance the later one wins.
      if ((best == nullptr || d2 <= best_d2) && abilities::in_line_of_sight(hero, *e)) {
        best = e;
        best_d2 = d2;
      }
    }
  }
  if (best == nullptr) {
    find_entities_in_radius(nearby_filter, at, 2.0f, hero.get_region());
    for (entity* e : entity_query_results()) {
      if (e == nullptr || e == &hero || !alive_with_damage(*e)) continue;
      ai_component* ai = ai_component::ai_of_entity(e);
      if (ai != nullptr && (hero_ai == nullptr || !abilities::is_enemy(*hero_ai, *ai))) continue;
      const float d2 = (e->get_abs_position() - at).length2();
      if ((best == nullptr || d2 <= best_d2) && abilities::in_line_of_sight(hero, *e)) {
        best = e;
        best_d2 = d2;
      }
    }
  }
  if (best != nullptr) {
    direction = abilities::hit_direction(hero, *best);
    radius = abilities::hit_radius(*best);
  }
  return best;
}

bool jump_attack_action::update(float dt) {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (hero == nullptr || ai == nullptr) return true;
  hero_locomotion = abilities::hero_locomotion_of(*this);
  if (ai->vehicle_link != nullptr && ai->vehicle_link->vehicle != nullptr) return true;
  entity* candidate = nullptr;
  float radius = 0.0f;
  if (has_target) {
    entity* t = target.get();
    if (t == nullptr) {
      travelled = path_length;  // the target went: the homing ends here
    } else {
      const float step = std::min(speed * dt, path_length - travelled);
      vector3d toward = t->get_abs_position() - hero->get_abs_position();
      const float tl = toward.length();
      if (tl > 0.0f) toward = toward * (1.0f / tl);
      // The turn is a weighted sum: with turn_rate 10 and dt 0.05 the pull toward the target
      // weighs 0.5, so a target square to the flight bends it by about 27 degrees. If the two
      // cancel out, the old direction is kept.
      vector3d bent = direction + toward * (turn_rate * dt);
      if (bent.length2() > 1e-10f) direction = bent * (1.0f / bent.length());
      const vector3d move = direction * step;
      hero->set_abs_position(hero->get_abs_position() + move);
      hero->record_frame_motion(move, dt);
      candidate = t;
      radius = abilities::hit_radius(*t);
      travelled += step;
      if (!hero->anim_finished(channel)) {
        entity_anim* a = hero->get_anim(channel);
        // A target at the hero's own position counts as reached at once.
        const float reach = path_length - overshoot;
        // With a reach of 30, 10 units flown give half of end_time; beyond 20 units the result
        // would pass the end and is held at 0.99 of it.
        float time = reach > 0.0f ? a->end_time * (travelled * 1.5f / reach) : a->end_time * 0.99f;
        if (time > a->end_time) time = a->end_time * 0.99f;
        a->set_time(time);
      }
    }
  } else if (!has_hit) {
    candidate = nearest_candidate(*hero, radius);
  }
  if (candidate != nullptr && !has_hit) {
    const float d2 = (candidate->get_abs_position() - hero->get_abs_position()).length2();
    bool lands = d2 <= radius * radius;
    if (!lands && has_target) {
      physical_interface* p = hero->physical.get();
      lands = p != nullptr && (p->flags & (physical_interface::TOUCHED | physical_interface::COLLIDED)) != 0 &&
              p->touched_entity.get() == candidate;
    }
    if (lands) land(*hero, candidate);
  }
  // land sets travelled to path_length, so a targeted attack ends in the frame of its hit, while
  // an untargeted one plays on without a second hit. Leaving FALL or JUMP ends either.
  const bool unfinished = has_target ? travelled < path_length : !hero->anim_finished(channel);
  return !(unfinished && airborne(hero_locomotion));
}

void jump_attack_action::land(entity& hero, entity* victim) {
  // Set before the damage check, so even a victim without a damage interface uses up the attack's
  // single hit.
  has_hit = true;
  travelled = path_length;
  if (victim->damage.get() == nullptr) return;
  ai_component* victim_ai = ai_component::ai_of_entity(victim);
  const bool down = victim_ai != nullptr && abilities::is_down(*victim_ai);
  combo_move move;
  const float factor = owner != nullptr ? owner->melee_damage_factor(punch ? 12 : 13, &move, victim) : 1.0f;
  // Adding 0.5 before the cut rounds to the nearest whole: 15 with a factor of 1.25 is 18.75 and
  // becomes 19.
  const int amount = static_cast<int>(static_cast<float>(damage) * factor + 0.5f);
  const int kind = !punch && has_target && !down ? DAMAGE_HEAVY : DAMAGE_MELEE;
  const uint32_t hit_flags = punch ? 0x200020u : 0x200080u;
  const int dealt = abilities::melee_hit(hero, *victim, amount, kind, hit_flags);
  if (dealt <= 0) return;
  if (owner != nullptr && owner->wants_hit_notice()) {
    const int notice_kind = punch || !has_target ? DAMAGE_MELEE : DAMAGE_HEAVY;
    owner->on_hit_delivered(victim, amount, notice_kind, punch ? 0x40u : 0x80u);
  }
  abilities::award_style(punch ? PUNCH_STYLE : KICK_STYLE, dealt);
  if (!punch && has_target) abilities::maybe_slow_motion(0.25f, 1.25f, 0.075f);
}

void jump_attack_action::stop() {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  hero_locomotion = abilities::hero_locomotion_of(*this);
  if (hero != nullptr) hero->kill_anim(channel);
  if (hero != nullptr && has_target) {
    entity* t = target.get();
    if (ai != nullptr && ai->melee_partner.get() == t) ai->melee_partner = entity_handle();
    if (physical_interface* p = hero->physical.get()) {
      p->set_flag(gravity_bits, true);
      abilities::hold_still(*p);
    }
    zelvan_locomotion* l = hero_locomotion;
    if (hero_goal != nullptr && hero_goal->jump_attack_timer > 0.0f) {
      // A second jump attack while the first one's timer runs: down he goes.
      if (l != nullptr) {
        l->set_desired_mode(M::FALL, true);
        const bool air_now = l->current_mode == M::FALL || l->current_mode == M::JUMP;
        const bool air_before = l->previous_mode == M::FALL || l->previous_mode == M::JUMP;
        // The change to FALL may not show in current_mode yet, so with AUTO or a mode still forced
        // the previous mode tells whether he was in the air.
        if (air_now || ((l->current_mode == M::AUTO || l->force_desired_mode != 0) && air_before)) l->attack_fall = 1;
      }
      hero_goal->jump_attack_timer = 0.0f;
    } else {
      if (has_hit && hero->anim_finished(10) && t != nullptr) {
        vector3d away = hero->get_abs_position() - t->get_abs_position();
        if (away.length2() > 0.0f) away = away * (1.0f / away.length());
        // The 0.75 upward keeps the sum from being zero whatever away is, even straight down, so
        // it can be normalised. For a level away the push at 20 is about 6.3 outward and 19 up.
        vector3d v = away * 0.25f + vector3d(0.0f, 0.75f, 0.0f);
        v = v * (1.0f / v.length());
        if (physical_interface* p = hero->physical.get()) p->apply_force(v * 20.0f, true);
      }
      if (hero_goal != nullptr) hero_goal->begin_jump_attack_timer();
    }
    hero->push_out_along(vector3d(0.0f, 0.0f, 0.0f), 0.0f);
    if (l != nullptr) l->controls_suspended = 0;
  }
  ai_action::stop();
}

}  // namespace zv
