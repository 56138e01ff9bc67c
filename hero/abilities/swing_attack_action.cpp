/*
 * Strikes what comes within reach of the swinging hero, each victim once. start remembers the
 * swing side and scales the animation's damage by the goal's combo factor; update then offers
 * enemies from the AI list and damageable things without an AI to try_hit, which does the
 * distance, repeat and sight tests and deals the hit. hit_list is what makes a victim count only
 * once, so start empties it when a pooled action is used again.
 */
#include "hero/abilities/swing_attack_action.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/damage/damage_interface.h"
#include "hero/abilities/ability_support.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

constexpr uint32_t nearby_filter = 0x50010;

bool flies(const ai_component& ai) {
  const locomotion* l = ai.loco;
  // The vehicle's locomotion replaces the rider's own, so a walking character in a helicopter
  // counts as flying.
  if (ai.vehicle_link != nullptr && ai.vehicle_link->vehicle != nullptr) l = ai.vehicle_link->vehicle->loco;
  return l != nullptr && (l->kind == locomotion::WINGED || l->kind == locomotion::HELICOPTER);
}

}  // namespace

void swing_attack_action::init(bool punch_move) { punch = punch_move; }

void swing_attack_action::start() {
  ai_action::start();
  hero_goal = abilities::hero_goal_of(*this);
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) {
    l->controls_suspended = 1;
    right_side = l->right_side != 0;
  }
  damage = 0;
  if (ai != nullptr) {
    ai->play_anim(packed_name("SWING_ATTACK"), channel, 0xA05, &damage, nullptr, nullptr, nullptr, true);
  }
  const float mod = hero_goal != nullptr ? hero_goal->combo_damage_mod : 1.0f;
  // play_anim has filled damage by now; it is scaled and rounded to the nearest whole: 10 with a
  // modifier of 1.25 is 12.5 and becomes 13.
  damage = static_cast<int32_t>(std::floor(static_cast<float>(damage) * mod + 0.5f));
  hit_list.clear();
  if (hero != nullptr) abilities::play_sound_group(*hero, "ATTACK");
}

bool swing_attack_action::already_hit(const entity* e) const {
  for (const entity_handle& h : hit_list) {
    if (h.get() == e) return true;
  }
  return false;
}

void swing_attack_action::try_hit(entity& hero, entity& candidate, bool flying) {
  float r = abilities::hit_radius(candidate);
  if (flying) r *= 1.5f;
  // Squared distances save the root: a hit radius of 2 becomes 3 for a flying candidate, so a
  // squared distance up to 9 is within reach.
  if ((candidate.get_abs_position() - hero.get_abs_position()).length2() > r * r) return;
  if (already_hit(&candidate) || !abilities::in_line_of_sight(hero, candidate)) return;
  // Listed before the hit is dealt, so one that does no damage is not tried again in the next
  // frame. A candidate out of sight is not listed and may still be struck later.
  hit_list.push_back(entity_handle(&candidate));
  ai_component* ai = ai_component::ai_of_entity(&candidate);
  const int kind = ai != nullptr && abilities::is_down(*ai) ? DAMAGE_MELEE : DAMAGE_HEAVY;
  const int dealt = abilities::melee_hit(hero, candidate, damage, kind, 0);
  if (dealt <= 0) return;
  if (owner != nullptr && owner->wants_hit_notice()) owner->on_hit_delivered(&candidate, damage, DAMAGE_HEAVY, 0x80);
  abilities::award_style(style_bonus, dealt);
  abilities::maybe_slow_motion(0.25f, 1.25f, 0.075f);
}

bool swing_attack_action::update(float) {
  entity* hero = get_entity();
  ai_component* hero_ai = get_ai();
  if (hero == nullptr || hero_ai == nullptr) return true;
  if (ai_component::ai_list != nullptr) {
    for (ai_component* ai : *ai_component::ai_list) {
      entity* e = ai != nullptr ? ai->owner : nullptr;
      if (e == nullptr || e == hero || !abilities::is_enemy(*hero_ai, *ai) || e->damage.get() == nullptr ||
          !e->is_alive() || !e->is_visible()) {
        continue;
      }
      try_hit(*hero, *e, flies(*ai));
    }
  }
  find_entities_in_radius(nearby_filter, hero->get_abs_position(), 2.0f, hero->get_region());
  // The hits may change the result list: the candidates are taken first.
  node_vector<entity_handle> objects;
  for (entity* e : entity_query_results()) {
    if (e != nullptr && e != hero && ai_component::ai_of_entity(e) == nullptr && e->damage.get() != nullptr &&
        e->is_alive()) {
      objects.push_back(entity_handle(e));
    }
  }
  for (const entity_handle& h : objects) {
    // An earlier hit in this loop may have removed the object; its handle then gives null.
    if (entity* e = h.get()) try_hit(*hero, *e, false);
  }
  zelvan_locomotion* l = abilities::hero_locomotion_of(*this);
  // Tested after the hits, so the last frame of the swing still strikes. A change of side, leaving
  // SWING or a phase above phase_limit ends the attack, as does a missing locomotion.
  const bool same_swing = l != nullptr && (l->right_side != 0) == right_side && l->current_mode == zelvan_mode::SWING &&
                          l->swing_phase <= phase_limit;
  return !same_swing;
}

void swing_attack_action::stop() {
  entity* hero = get_entity();
  if (hero != nullptr) {
    if (entity_anim* a = hero->get_anim(2); a != nullptr && !hero->anim_finished(2)) a->flags |= 0x800;
    hero->kill_anim(channel);
  }
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 0;
  ai_action::stop();
}

}  // namespace zv
