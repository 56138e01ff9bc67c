/*
 * Small helpers that the ability actions call to find the hero's own goal and locomotion, pick and
 * test targets, deal a hit and handle bodies. They keep no state of their own. Most accept a
 * missing part, such as a goal, damage interface, sound or parent link, by returning null or 0 or
 * doing nothing, so callers need not test for it first.
 */
#include "hero/abilities/ability_support.h"

#include <cmath>

#include "ai/actions/ai_action.h"
#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/collision/world_queries.h"

namespace zv::abilities {

namespace {

// A squared distance, compared with length2() without a root; it equals about 0.032 units.
constexpr float same_place_sq = 0.001f;
constexpr uint32_t sight_filter = 0x2007;

}  // namespace

zelvan_ai_goal* hero_goal_of(const ai_action& a) {
  ai_goal* g = a.owner;
  return g != nullptr && g->type_name == packed_name("ZELVANX") ? dynamic_cast<zelvan_ai_goal*>(g) : nullptr;
}

zelvan_locomotion* hero_locomotion_of(const ai_action& a) {
  ai_component* ai = a.get_ai();
  locomotion* l = ai != nullptr ? ai->loco : nullptr;
  // The static_cast relies on the kind test before it; no run-time type check follows.
  return l != nullptr && l->kind == locomotion::HERO ? static_cast<zelvan_locomotion*>(l) : nullptr;
}

// The low byte of team is an id, the upper 24 bits are group bits. With hero team 1 and
// enemy_teams 0x200, a team word of 0x202 is an enemy, but 0x201 is not: the equal ids decide
// before the mask is looked at.
bool is_enemy(const ai_component& hero_ai, const ai_component& other) {
  const uint32_t a = hero_ai.team & 0xffu;
  const uint32_t b = other.team & 0xffu;
  if (a != 0 && b != 0 && a == b) return false;
  return (hero_ai.enemy_teams & other.team & 0xffffff00u) != 0;
}

bool is_down(const ai_component& ai) { return (ai.flags & 0xC000u) != 0; }

bool in_line_of_sight(entity& hero, entity& candidate) {
  vector3d hit_point, hit_normal;
  entity* hit = nullptr;
  if (!world_segment_query(hero.get_abs_position(), candidate.get_abs_position(), hero.get_region(), sight_filter,
                           hit_point, hit_normal, nullptr, &hit)) {
    return true;
  }
  // Something was hit: the view is clear only if that is the candidate itself.
  return hit == &candidate;
}

float hit_radius(const entity& candidate) {
  const float r = candidate.get_radius();
  return r > 2.0f ? r : 2.0f;
}

vector3d hit_direction(entity& hero, entity& victim) {
  vector3d d = victim.get_abs_position() - hero.get_abs_position();
  const float d2 = d.length2();
  // Leaves early so that the division below never meets a length near zero. Otherwise an offset of
  // (3, 0, 4) has d2 25 and gives (0.6, 0, 0.8).
  if (d2 < same_place_sq) return hero.get_abs_po()->get_z_facing();
  return d * (1.0f / std::sqrt(d2));
}

int melee_hit(entity& hero, entity& victim, int amount, int kind, uint32_t hit_flags) {
  damage_interface* d = victim.damage.get();
  if (d == nullptr) return 0;
  const int dealt = d->apply_damage(&hero, amount, kind, hero.get_abs_position(), hit_direction(hero, victim),
                                    static_cast<int>(hit_flags), packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
  if (dealt > 0) play_sound_group(victim, "IMPACT");
  return dealt;
}

void play_sound_group(entity& e, const char* group) {
  if (e.sound != nullptr) e.sound.base()->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
}

void award_style(int bonus, int value) {
  if (auto award = get_frontend_services().award_style_bonus) award(bonus, value);
}

void maybe_slow_motion(float chance, float duration, float dilation) {
  // The comparison is strict, so a chance of 0 never starts the effect, even on a draw of 0.
  if (zv_rand_unit() < chance) slowmo_effect::start(duration, dilation);
}

void hold_still(physical_interface& body) {
  body.velocity = body.pending_change = body.pending_half = body.previous_half = vector3d(0.0f, 0.0f, 0.0f);
}

void unlink_in_place(entity& e) {
  if (e.link == nullptr || e.link->parent == nullptr) return;
  // Copied by value before unlinking: once the parent is gone the relative placement is the world
  // placement, so the saved one is written back as relative.
  const po abs = *e.get_abs_po();
  e.link->unlink();
  e.set_rel_po(abs);
}


}  // namespace zv::abilities
