/*
 * Runs the animation that grows web gloves on the hero, hands the gloves to a level hook and
 * charges the webbing. init has to come before start, because it copies the handles, flags and
 * animation name that start relies on. start suspends the locomotion's controls and stop gives
 * them back, so a started action needs its stop.
 */
#include "hero/abilities/web_spikes_action.h"

#include "ai/component/ai_component.h"
#include "entity/base/entity.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

void web_spikes_action::init(const entity_handle (&glove_set)[8], bool adv, bool nuke) {
  for (int i = 0; i < 8; ++i) gloves[i] = glove_set[i];
  advanced = adv;
  nuked = nuke;
  const pooled_string name(adv ? "ADV_WEB_SPIKES_CREATE" : "WEB_SPIKES_CREATE");
  anim_action::init(name, channel_used, name, false, false, true, true, false, 1.0f);
}

// The kind tag is checked first because static_cast has no check of its own; null means there is
// no hero locomotion to suspend or restore.
zelvan_locomotion* web_spikes_action::live_locomotion() const {
  ai_component* ai = get_ai();
  locomotion* l = ai != nullptr ? ai->loco : nullptr;
  return l != nullptr && l->kind == locomotion::HERO ? static_cast<zelvan_locomotion*>(l) : nullptr;
}

void web_spikes_action::start() {
  anim_action::start();
  entity* hero = get_entity();
  bool all = true;
  // All eight handles must resolve, even for the plain spikes: the sector loop and the hook
  // arguments use get() with no further null check.
  for (const entity_handle& g : gloves) all = all && g.get() != nullptr;
  if (all && hero != nullptr) {
    level_world* w = level_world::instance;
    if (level_terrain* t = w != nullptr ? w->get_terrain() : nullptr) {
      for (const entity_handle& g : gloves) g.get()->compute_sector(t, false);
    }
    const float n = nuked ? 1.0f : 0.0f;
    if (advanced) {
      call_level_hook(adv_init_hook, {hero, gloves[0].get(), gloves[1].get(), gloves[2].get(), gloves[3].get(),
                                      gloves[4].get(), gloves[5].get(), gloves[6].get(), gloves[7].get(), n});
    } else {
      call_level_hook(init_hook, {hero, gloves[0].get(), gloves[1].get(), gloves[2].get(), gloves[3].get(), n});
    }
  }
  hero_goal = owner != nullptr && owner->type_name == packed_name("ZELVANX") ? dynamic_cast<zelvan_ai_goal*>(owner)
                                                                            : nullptr;
  if (zelvan_locomotion* l = live_locomotion()) l->controls_suspended = 1;
  if (hero_goal != nullptr) {
    // With a cost of 10 and a web_cost_mod of 0.5, 5 units are spent.
    const float cost = advanced ? hero_goal->adv_web_spikes_cost : hero_goal->web_spikes_cost;
    hero_goal->spend_webbing(cost * hero_goal->web_cost_mod);
  }
}

void web_spikes_action::stop() {
  if (zelvan_locomotion* l = live_locomotion()) l->controls_suspended = 0;
  if (entity* hero = get_entity()) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  anim_action::stop();
}

}  // namespace zv
