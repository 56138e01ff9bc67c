// What the hero goal shows when his melee blow lands: a hit effect at the contact point, the heavy
// one for heavy blows, and sometimes a grunt; and the motion trails of the striking limbs.
#include <cmath>

#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "items/weapon_queries.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

// The limb that struck, by the blow's flag bits (the first set wins); the hero himself without one.
entity* striking_limb(entity& hero, uint32_t flags) {
  // The order of the table decides when several bits are set: 0x60 gives the right hand. These are
  // the bits that trail_limbs masks with 0x1e0, so the two must stay in step.
  static constexpr struct {
    uint32_t bit;
    const char* member;
  } limbs[] = {{0x20, "BIP01 R HAND"}, {0x40, "BIP01 L HAND"}, {0x80, "BIP01 R FOOT"}, {0x100, "BIP01 L FOOT"}};
  auto* c = dynamic_cast<conglomerate*>(&hero);
  for (const auto& l : limbs) {
    if ((flags & l.bit) == 0) continue;
    entity* m = c != nullptr ? c->get_member(pooled_string(l.member)) : nullptr;
    // A named limb that cannot be found falls back to the hero and the later bits are not tried,
    // so the result is never null.
    return m != nullptr ? m : &hero;
  }
  return &hero;
}

void grunt(ai_component* ai) {
  // Does nothing without an AI or a voice, so callers may pass either state.
  if (ai != nullptr && ai->speech != nullptr) ai->speech->say_event(zelvan_ai_goal::hit_voice_event, 0.9f, 1.0f, -1.0f);
}

}  // namespace

// Heavy by kind or by one of the bits 0x2000 and 0x10, unless 0x1000 or 0x800 is set, which
// overrules both. A DAMAGE_HEAVY blow with 0x1000 is therefore not heavy, and flags 0x10 alone
// are.
bool zelvan_ai_goal::is_heavy_blow(int32_t kind, uint32_t flags) {
  return (kind == DAMAGE_HEAVY || (flags & 0x2010u) != 0) && (flags & 0x1800u) == 0;
}

// Describes both effects before handing them to the cache hook, and has to run before
// on_hit_delivered spawns from them. hit_effect_b is the one for heavy blows. Without a hook the
// descriptions are still filled in.
void zelvan_ai_goal::fill_hit_effects() {
  hit_effect_b.entity_name = pooled_string("fx\\zvhitreactb");
  hit_effect_b.lifetime = 0.15f;
  hit_effect_b.cache_count = 15;
  hit_effect_a.entity_name = pooled_string("fx\\zvhitreacta");
  hit_effect_a.lifetime = 0.1f;
  hit_effect_a.cache_count = 15;
  const effect_hooks& h = get_effect_hooks();
  if (h.fill_cache != nullptr) {
    h.fill_cache(hit_effect_b);
    h.fill_cache(hit_effect_a);
  }
}

void zelvan_ai_goal::release_hit_effects() {
  const effect_hooks& h = get_effect_hooks();
  if (h.release != nullptr) {
    h.release(hit_effect_b);
    h.release(hit_effect_a);
  }
}

void zelvan_ai_goal::age_hit_effects(float dt) {
  const effect_hooks& h = get_effect_hooks();
  if (h.update_cache != nullptr) {
    h.update_cache(hit_effect_b, dt);
    h.update_cache(hit_effect_a, dt);
  }
}

// Picks the contact point, the facing and the effect, spawns it, then decides on the grunt. It
// deals no damage itself.
void zelvan_ai_goal::on_hit_delivered(entity* victim, int32_t, int32_t kind, uint32_t flags) {
  entity* hero = get_entity();
  if (victim == nullptr || hero == nullptr) return;
  // The contact point: where a short segment from the limb toward the victim meets it.
  const vector3d target = victim->get_abs_position();
  const vector3d from = striking_limb(*hero, flags)->get_abs_position();
  vector3d contact = target;
  vector3d dir = target - from;
  dir.normalize();
  vector3d hit_point, hit_normal;
  // The segment runs ten units from the limb. If it misses, for instance because the victim's
  // surface lies farther away, the contact stays at the victim's own position.
  if (segment_entity_test(from, from + dir * 10.0f, victim, hit_point, hit_normal, 0.0f, false)) {
    // Lifted slightly off the surface along its normal, so the effect does not lie exactly in it.
    contact = hit_point + hit_normal * 0.01f;
  }
  // The effect faces the player's camera.
  vector3d facing = -hero->get_abs_po()->get_z_facing();
  const int32_t slot = buttons.controller_index;
  world_dynamics_system* w = world_dynamics_system::instance;
  // The controller index is checked against both ends before it indexes the cameras. Without a
  // camera the effect is turned by the hero's own facing.
  if (w != nullptr && slot >= 0 && slot < world_dynamics_system::hero_slots && w->hero_cameras[slot] != nullptr) {
    facing = -w->hero_cameras[slot]->get_abs_po()->get_z_facing();
  }
  const bool heavy = is_heavy_blow(kind, flags);
  const effect_hooks& h = get_effect_hooks();
  if (h.spawn != nullptr) h.spawn(heavy ? hit_effect_b : hit_effect_a, contact, facing, hero, victim);
  // The tests run left to right, so a random number is drawn for heavy blows only. The grunt needs
  // a draw of at most 0.5 and a voice that is not already speaking.
  if (heavy && zv_rand_unit() <= 0.5f && owner->speech != nullptr && !owner->speech->is_speaking()) grunt(owner);
  // This bit asks for the grunt outright, with neither the draw nor the speaking test.
  if ((flags & 0x200u) != 0) grunt(owner);
}

// Two separate paths. A nonzero code_combo applies the damage at once and returns apply_damage's
// result; zero fires the impact web at the victim and returns 0, whether or not a shot was made.
int32_t zelvan_ai_goal::deliver_hit(int32_t code_combo, const combo_move* move, entity* victim, int32_t amount,
                                    int32_t kind, const vector3d& direction) {
  entity* hero = get_entity();
  if (hero == nullptr) return 0;
  if (code_combo != 0) {
    damage_interface* d = victim != nullptr ? victim->damage.get() : nullptr;
    if (d == nullptr) return 0;
    return d->apply_damage(hero, amount, kind, hero->get_abs_position(), direction,
                           move != nullptr ? static_cast<int>(move->flags) : 0,
                           move != nullptr ? move->wounded_anim : packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
  }
  entity* item = impact_web_item.get();
  if (!can_impact_web() || item == nullptr) return 0;
  // Capped at what is left, so a shot can drain the webbing but not overdraw it: a cost of 10 with
  // a modifier of 1.5 and 12 left spends 12.
  const float cost = std::fmin(impact_web_cost * web_cost_mod, webbing_value);
  const vector3d from = hero->get_abs_position();
  const vector3d forward = hero->get_abs_po()->get_z_facing();
  const vector3d aim = victim != nullptr ? victim->get_abs_position() : from + forward * 1000.0f;
  vector3d along = aim - from;
  // A victim practically at the hero's own position gives no direction and would divide by zero,
  // so the hero's facing is used instead.
  along = along.length2() > 1e-8f ? along * (1.0f / along.length()) : forward;
  vector3d saved_direction(0.0f, 0.0f, 0.0f);
  float saved_speed = 0.0f;
  // The item's aim is borrowed for this one shot: saved here, replaced with the direction in the
  // holder's space, and put back after activation. The speed stays as it was.
  weapon::get_aim(*item, saved_direction, saved_speed);
  weapon::set_aim(*item, weapon::world_to_holder(*item, along), saved_speed);
  // Set before activate, so the target and direction are in place when the shot starts.
  weapon::set_launch_globals(victim, aim, along * -1.0f);
  weapon::activate(*item, hero);
  spend_webbing(cost);
  weapon::set_aim(*item, saved_direction, saved_speed);
  return 0;
}

// --- Limb trails ------------------------------------------------------------------------------------

uint32_t zelvan_ai_goal::trail_limbs() const {
  // A running melee action decides alone, even if its move has none of the four limb bits, which
  // then gives 0. has_action is asked first because the pointer is about to be used as a
  // melee_attack_action.
  if (melee_action != nullptr && has_action(melee_action)) {
    return static_cast<const melee_attack_action*>(melee_action)->move.flags & 0x1e0u;
  }
  if (swing_attack_trail) return 0x180;  // both feet
  if (flying_attack_trail) return flying_attack_punch ? 0x40 : 0x80;
  return 0;
}

// Brings the trails in line with trail_limbs. Running trails are left alone, so repeated calls do
// not restart them.
void zelvan_ai_goal::update_limb_trails() {
  const uint32_t limbs = trail_limbs();
  if (limbs == 0) {
    trails_off();
    return;
  }
  // Right hand, left hand, right foot, left foot: each a marker pair (limb, then its upper part).
  for (int i = 0; i < 4; ++i) {
    entity* from = trail_markers[2 * i].get();
    entity* to = trail_markers[2 * i + 1].get();
    if (from == nullptr) continue;
    // Bit 0x20 shifted by i follows the marker order. Limbs 0x120 light i = 0, the right hand, and
    // i = 3, the left foot.
    const bool on = (limbs & (0x20u << i)) != 0;
    if (on && !from->has_motion_trail() && to != nullptr) {
      from->compute_sector(nullptr, false);
      color32 first, second;
      first.word = trail_colors[2 * i];
      second.word = trail_colors[2 * i + 1];
      from->motion_trail_on_two_colors(from, to, first, second, trail_alpha, 0.05f, 6, trail_blend != 0);
    } else if (!on && from->has_motion_trail()) {
      from->delete_motion_trail();
    }
  }
}

// Ends the trails with motion_trail_off, while the loop above uses delete_motion_trail for a limb
// that drops out as another still strikes.
void zelvan_ai_goal::trails_off() {
  for (int i = 0; i < 4; ++i) {
    entity* from = trail_markers[2 * i].get();
    if (from != nullptr && from->has_motion_trail()) from->motion_trail_off();
  }
}

}  // namespace zv
