/*
 * Plays release animations and ties their effects to the moment the item leaves the hand. The
 * bladewing release calls back into its owner goal at the animation's event, while the throw and
 * the launch wrap the base item actions and charge webbing once the base update has set used. The
 * launched and paid latches let each effect happen once per start, so start must reset them on a
 * reused pooled instance.
 */
#include "hero/goal/player_grelk_actions.h"

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "entity/base/entity.h"
#include "hero/goal/player_grelk_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/carried_item.h"

namespace zv {

namespace {

// The ZELVANX goal of the action's entity, the one that pays.
zelvan_ai_goal* paying_goal(const ai_action& a) { return zelvan_ai_goal::of(a.get_entity()); }

void take_out_of_hand(entity* item) {
  if (carried_item* c = as_carried_item(item)) c->hide();
}

}  // namespace

// --- bladewing_release_action ---------------------------------------------------------------------

void bladewing_release_action::start() {
  flags |= RUNNING;
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (ai == nullptr || e == nullptr) return;
  const bool riding = ai->vehicle_link != nullptr && ai->vehicle_link->vehicle != nullptr;
  auto* l = ai->loco != nullptr && ai->loco->kind == locomotion::HERO ? static_cast<zelvan_locomotion*>(ai->loco)
                                                                       : nullptr;
  const bool flying = riding || (l != nullptr && !l->is_on_ground());
  const char* name = flying ? (right_hand ? "FLY_RELEASE_R" : "FLY_RELEASE_L") : (right_hand ? "RELEASE_R" : "RELEASE_L");
  ai->play_anim(packed_name(name), channel, play_flags, nullptr, nullptr, nullptr, nullptr, true);
  // An event still raised from an earlier animation would otherwise launch on the first update.
  e->clear_raised(entity::ANIM_ACTION);
  launched = false;
}

bool bladewing_release_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  const bool ended = e->anim_finished(channel);
  // The end of the animation stands in for an event that did not come.
  if (!launched && (e->test_raised(entity::ANIM_ACTION) || ended)) {
    e->clear_raised(entity::ANIM_ACTION);
    launched = true;
    if (auto* g = dynamic_cast<player_grelk_goal*>(owner)) g->launch_bladewing();
  }
  // Returns ended rather than launched, so the rest of the animation plays out after the launch.
  return ended;
}

void bladewing_release_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(channel);
  ai_action::stop();
}

// --- The gourdel throw and launch -----------------------------------------------------------------

void player_throw_action::start() {
  paid = false;
  take_out_of_hand(item.get());
  item_throw_action::start();
}

bool player_throw_action::update(float dt) {
  const bool done = item_throw_action::update(dt);
  // Tested after the base update, so payment falls in the frame the item goes; an action stopped
  // earlier costs nothing.
  if (used && !paid) {
    paid = true;
    if (zelvan_ai_goal* g = paying_goal(*this)) g->spend_webbing(cost);
  }
  return done;
}

void player_launch_action::start() {
  paid = false;
  take_out_of_hand(item.get());
  item_launch_action::start();
}

bool player_launch_action::update(float dt) {
  const bool done = item_launch_action::update(dt);
  if (used && !paid) {
    paid = true;
    if (zelvan_ai_goal* g = paying_goal(*this)) g->spend_webbing(cost);
  }
  return done;
}

}  // namespace zv
