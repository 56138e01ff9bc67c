/*
 * Two actions for a hero linked to a grappled opponent through vehicle_link: a punch that keeps
 * the link, and a slam that dismounts and throws him down. Both start paired animations on the
 * same channel for hero and opponent, and remember the opponent by handle. The hero's animation is
 * given the address of damage; update lands the blow when damage is non-zero and strikes() reports
 * the moment, then zeroes it. stop kills the hero's animation and drops the handle.
 */
#include "hero/abilities/grapple_actions.h"

#include <cmath>
#include <string>

#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/vehicle_link.h"
#include "entity/damage/damage_interface.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/ability_support.h"
#include "hero/goal/damage_info.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

void play(ai_component* ai, const std::string& name, int32_t channel, int32_t* damage) {
  if (ai != nullptr) ai->play_anim(packed_name(name.c_str()), channel, 0x209, damage, nullptr, nullptr, nullptr, true);
}

// The hit moment: the ATTACK signal, or the animation's end.
bool strikes(entity& hero, int32_t channel) {
  if (!hero.test_raised(entity::ATTACK) && !hero.anim_finished(channel)) return false;
  hero.clear_raised(entity::ATTACK);
  return true;
}

}  // namespace

ai_component* grappled_by(const ai_component& hero_ai) {
  return hero_ai.vehicle_link != nullptr ? hero_ai.vehicle_link->vehicle : nullptr;
}

// The name on the opponent's own link, while grapple_name_b takes the one on the hero's link.
// Either is empty when its link is missing.
pooled_string grapple_name_a(const ai_component& hero_ai) {
  ai_component* g = grappled_by(hero_ai);
  return g != nullptr && g->vehicle_link != nullptr ? g->vehicle_link->name : pooled_string("");
}

pooled_string grapple_name_b(const ai_component& hero_ai) {
  return grappled_by(hero_ai) != nullptr ? hero_ai.vehicle_link->name : pooled_string("");
}

// --- grapple_punch_action ---------------------------------------------------------------------

void grapple_punch_action::init(bool right) { right_arm = right; }

void grapple_punch_action::start() {
  ai_action::start();
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  damage = 0;
  grappled = entity_handle();
  if (hero == nullptr || ai == nullptr) return;
  ai_component* g = grappled_by(*ai);
  const std::string a = grapple_name_a(*ai).c_str();
  const std::string b = grapple_name_b(*ai).c_str();
  const char* side = right_arm ? "R" : "L";
  // With a "X", b "Y" and the right arm this plays "X_Y_GRAPPLE_PUNCH_R" and the opponent
  // "Y_GRAPPLE_PUNCH_R_REACT"; an empty b drops out together with its underscore.
  play(ai, a + (b.empty() ? "" : "_" + b) + "_GRAPPLE_PUNCH_" + side, channel, &damage);
  // A signal left from an earlier move would make the first update strike at once.
  hero->clear_raised(entity::ATTACK);
  if (g != nullptr) {
    grappled = entity_handle(g->owner);
    play(g, (b.empty() ? "" : b + "_") + "GRAPPLE_PUNCH_" + side + "_REACT", channel, nullptr);
  }
}

bool grapple_punch_action::update(float) {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (hero == nullptr || ai == nullptr) return true;
  entity* g = grappled.get();
  ai_component* ridden = grappled_by(*ai);
  // The blow needs the hero to be still linked to the opponent recorded in start. strikes() stands
  // last because it consumes the ATTACK signal, which must stay raised while another condition
  // fails.
  if (g != nullptr && ridden != nullptr && ridden->owner == g && damage != 0 && strikes(*hero, channel)) {
    if (g->damage.get() != nullptr) {
      combo_move move;
      const float factor = owner != nullptr ? owner->melee_damage_factor(0, &move, g) : 1.0f;
      // Rounds to the nearest whole number: 15 at factor 1.5 is 22.5, plus 0.5 is 23.
      const int amount = static_cast<int>(std::floor(static_cast<float>(damage) * factor + 0.5f));
      const int dealt = abilities::melee_hit(*hero, *g, amount, DAMAGE_MELEE, 0);
      if (dealt > 0) {
        if (owner != nullptr && owner->wants_hit_notice()) {
          // The notice carries the unscaled damage, the style award below the amount dealt.
          owner->on_hit_delivered(g, damage, DAMAGE_MELEE, right_arm ? 0x20u : 0x40u);
        }
        abilities::award_style(style_bonus, dealt);
      }
    }
    // Cleared even when nothing was dealt, so a later signal does not repeat the blow.
    damage = 0;
  }
  zelvan_locomotion* l = abilities::hero_locomotion_of(*this);
  return hero->anim_finished(channel) || (l != nullptr && l->vehicle_overlay_active != 0);
}

void grapple_punch_action::stop() {
  if (entity* hero = get_entity()) hero->kill_anim(channel);
  grappled = entity_handle();
  ai_action::stop();
}

// --- grapple_slam_action ----------------------------------------------------------------------

void grapple_slam_action::settle_hero(entity& hero, bool force) {
  physical_interface* p = hero.physical.get();
  if (p == nullptr) return;
  const bool gravity = (p->flags & physical_interface::GRAVITY) != 0;
  p->set_flag(physical_interface::GRAVITY, true);
  p->update_floor(force);
  p->set_flag(physical_interface::GRAVITY, gravity);
  abilities::hold_still(*p);
}

void grapple_slam_action::start() {
  ai_action::start();
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  damage = 0;
  victim = entity_handle();
  if (hero == nullptr || ai == nullptr) return;
  // stop() sets these same flags again; the two must stay in step.
  ai->set_flags(0x2000000u | 0x200u, false);
  ai_component* g = grappled_by(*ai);
  const std::string a = grapple_name_a(*ai).c_str();
  play(ai, a + "_GRAPPLE_SLAM", channel, &damage);
  // Steps a running animation 0.02 forward at once, and the opponent's by the same amount below,
  // which keeps the pair aligned.
  if (!hero->anim_finished(channel)) hero->get_anim(channel)->frame_advance(0.02f, false);
  if (g != nullptr) {
    play(g, "ZELVAN_GRAPPLE_SLAM", channel, nullptr);
    if (entity* ge = g->owner) {
      if (!ge->anim_finished(channel)) ge->get_anim(channel)->frame_advance(0.02f, false);
      victim = entity_handle(ge);
      if (physical_interface* p = ge->physical.get()) abilities::hold_still(*p);
    }
    // Exchanges one of the two bits is_down() tests for the other, so the opponent counts as down
    // from here on.
    g->set_flags(0x8000u | 0x10000u, true);
    g->set_flags(0x4000u, false);
  }
  ai->stop_moving(true);
  // The opponent and the animation name were read from the links above, before this call takes the
  // hero off.
  dismount_vehicle(*ai);
  hero->set_character_collision(false);
  settle_hero(*hero, true);
  abilities::award_style(style_bonus, damage);
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 1;
  hero->clear_raised(entity::ATTACK);
  abilities::maybe_slow_motion(0.3f, 2.5f, 0.25f);
}

bool grapple_slam_action::update(float) {
  entity* hero = get_entity();
  if (hero == nullptr) return true;
  // Collision and floor are set again on each update, and the victim is held still, so neither
  // body moves by physics while the animation runs.
  hero->set_character_collision(false);
  settle_hero(*hero, false);
  entity* v = victim.get();
  if (v != nullptr) {
    if (physical_interface* p = v->physical.get()) abilities::hold_still(*p);
  }
  if (damage != 0 && strikes(*hero, channel)) {
    if (v != nullptr && v->damage.get() != nullptr) {
      // Applied directly, not through melee_hit, so the sound below does not depend on the damage
      // dealt.
      v->damage->apply_damage(hero, damage, DAMAGE_PLAIN, hero->get_abs_position(), abilities::hit_direction(*hero, *v), 0,
                              packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
    }
    if (v != nullptr) abilities::play_sound_group(*v, "IMPACT");
    damage = 0;
  }
  return hero->anim_finished(channel);
}

// Undoes what start() changed on the hero: flags, collision and suspended controls. Each part is
// looked up and tested by itself, so one that is gone does not keep the others from being
// restored.
void grapple_slam_action::stop() {
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  if (hero != nullptr) hero->kill_anim(channel);
  if (ai != nullptr) ai->set_flags(0x2000000u | 0x200u, true);
  if (hero != nullptr) {
    hero->set_character_collision(true);
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 0;
  victim = entity_handle();
  ai_action::stop();
}

}  // namespace zv
