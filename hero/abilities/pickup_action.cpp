/*
 * Plays a pickup animation and, at its ANIM_ACTION signal or its end, hangs the object on the
 * hero's hand. The object handle is the state that drives it: set by init and emptied by
 * take_into_hand, so a full handle means the object is still on its way. update does the handover
 * while it is full, and stop smashes whatever it still holds.
 */
#include "hero/abilities/pickup_action.h"

#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/ability_support.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

void pickup_action::init(manip_obj* lifted) { object = entity_handle(lifted); }

manip_obj* pickup_action::held() const { return static_cast<manip_obj*>(object.get()); }

void pickup_action::start() {
  ai_action::start();
  entity* hero = get_entity();
  ai_component* ai = get_ai();
  manip_obj* o = held();
  const bool light = o != nullptr && o->light != 0;
  if (o != nullptr) {
    if (ai != nullptr) {
      ai->play_anim(packed_name(light ? "MANIP_PICKUP_LIGHT" : "MANIP_PICKUP_HEAVY"), channel, 0x209, nullptr, nullptr,
                    nullptr, nullptr, true);
    }
    o->raise_signal(entity::PICKED_UP);
    // Handlers of the signal may remove the object, so it is looked up again before it is touched.
    if ((o = held()) != nullptr) o->flag_word2 |= F2_INVULNERABLE;
  }
  if (ai != nullptr && ai->speech != nullptr) {
    ai->speech->say(pooled_string(light ? "PICKUP_LIGHT" : "PICKUP_HEAVY"), 0.01f, 1.0f);
  }
  if (hero != nullptr) {
    // An ANIM_ACTION left over from an earlier animation would make update hand the object over at
    // once.
    hero->clear_raised(entity::ANIM_ACTION);
    hero->raise_signal(entity::PICKED_UP);
  }
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 1;
}

void pickup_action::take_into_hand(entity& hero, manip_obj& o) {
  // A hero standing on the object must lose it as his floor before it moves into his hand.
  if (physical_interface* p = hero.physical.get(); p != nullptr && p->floor_entity.get() == &o) {
    p->set_floor_entity(nullptr);
  }
  // Without a hand bone the object gets no parent, but the remaining steps still run.
  entity* hand = hero.is_a_conglomerate() ? static_cast<conglomerate&>(hero).get_member(pooled_string("BIP01 R HAND"))
                                          : nullptr;
  if (hand != nullptr && o.link != nullptr) o.link->set_parent(hand);
  if (physical_interface* body = o.physical.get()) body->set_flag(physical_interface::ENABLED, false);
  o.enable_collisions(false, true);
  o.unforce_regions();
  level_world* w = level_world::instance;
  if (level_terrain* t = w != nullptr ? w->get_terrain() : nullptr) o.compute_sector(t, false);
  o.align_to_holder();
  // Emptying the handle keeps update from a second handover and stop from smashing the carried
  // object.
  object = entity_handle();
}

bool pickup_action::update(float) {
  entity* hero = get_entity();
  if (hero == nullptr) return true;
  if (manip_obj* o = held(); o != nullptr && (hero->test_raised(entity::ANIM_ACTION) || hero->anim_finished(channel))) {
    hero->clear_raised(entity::ANIM_ACTION);
    take_into_hand(*hero, *o);
  }
  return hero->anim_finished(channel);
}

void pickup_action::stop() {
  entity* hero = get_entity();
  if (hero != nullptr) hero->kill_anim(channel);
  if (manip_obj* o = held()) o->smash(nullptr, true, true);
  object = entity_handle();
  if (hero != nullptr) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  if (zelvan_locomotion* l = abilities::hero_locomotion_of(*this)) l->controls_suspended = 0;
  ai_action::stop();
}

}  // namespace zv
