/*
 * Runs one pistol shot in three phases that share a weapon handle and two flags. start notes
 * whether a bit of the weapon's flag word was set, update polls the animation and fires, and stop
 * undoes the changes to the weapon and the AI. stop depends on start having run first, because the
 * saved bit comes from there.
 */
#include "bosses/thug/bossthug_actions.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "items/weapon_queries.h"

namespace zv {

namespace {

constexpr uint32_t reaction_bits = ai_component::START_BIT | ai_component::EXPLOSION_REACTS;

const pooled_string& pistol_id() {
  static const pooled_string id(bossthug_pistol_id);
  return id;
}

}  // namespace

void require_bossthug_pistol(const entity* thug, const char* label) {
  if (thug == nullptr || thug->find_handheld_by_id(pistol_id()) != nullptr) return;
  fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", label, thug->id.get_name().c_str(), "item",
               bossthug_pistol_id, thug->file_name.c_str());
}

void bossthug_pistol_action::start() {
  ai_action::start();
  ai_component* ai = get_ai();
  entity* e = get_entity();
  fired = false;
  saved_item_flag = false;
  if (ai == nullptr || e == nullptr) return;
  ai->flags = (ai->flags & ~reaction_bits) | ai_component::HEAD_OFF;
  entity* gun = e->find_handheld_by_id(pistol_id());
  pistol = gun;
  if (gun != nullptr) {
    const uint32_t f = weapon::handheld_flags(*gun);
    saved_item_flag = (f & self_targeting) != 0;
    weapon::set_handheld_flags(*gun, f & ~self_targeting);
  }
  static const packed_name shot("CAP_YO_ASS");
  ai->play_anim(shot, slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
  // Cleared once the animation is started, so that a mark left by an earlier one is not taken for
  // this shot's.
  e->clear_raised(entity::ANIM_ACTION);
}

void bossthug_pistol_action::fire(entity& thug, entity& gun) {
  fired = true;
  const vector3d from = thug.get_abs_position();
  const vector3d nose = thug.get_abs_po()->get_z_facing();
  const vector3d aim = from + nose * aim_reach;
  vector3d direction = aim - from;
  const float l2 = direction.length2();
  // With a unit nose l2 is 300 * 300 = 90000, so the factor is 1/300 and direction is the nose
  // again. The test keeps a zero length out of the division.
  if (l2 > 1e-10f) direction = direction * (1.0f / std::sqrt(l2));
  weapon::set_launch(gun, nullptr, aim, direction);
  weapon::activate(gun, &thug);
}

bool bossthug_pistol_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  const bool ended = e->anim_finished(slot);
  entity* gun = pistol.get();
  const bool strike = e->test_raised(entity::ANIM_ACTION);
  // fired holds back the shot at the end, not the marks: a second mark fires again. A mark in the
  // same update as the end gives one shot.
  if (gun != nullptr && (strike || (!fired && ended))) fire(*e, *gun);
  if (strike) e->clear_raised(entity::ANIM_ACTION);
  return ended;
}

void bossthug_pistol_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(slot);
  if (entity* gun = pistol.get()) {
    const uint32_t f = weapon::handheld_flags(*gun);
    // The flag word is read afresh and one bit changed, so other bits altered during the action
    // are kept.
    weapon::set_handheld_flags(*gun, saved_item_flag ? f | self_targeting : f & ~self_targeting);
  }
  pistol = nullptr;
  if (ai_component* ai = get_ai()) ai->flags = (ai->flags & ~ai_component::HEAD_OFF) | reaction_bits;
  ai_action::stop();
}

}  // namespace zv
