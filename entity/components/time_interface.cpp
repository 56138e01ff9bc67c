/*
 * Works out how fast time runs for an entity from its own factor and mode and the world's
 * dilation, and runs the hit slow motion that changes that dilation. The world holds the dilation
 * itself, so a slow motion reaches entities through entity_time_scale without touching their
 * components. The slow motion's only state is the static remaining: start sets it, frame_advance
 * counts it down, and a negative value means idle.
 */
#include "entity/components/time_interface.h"

#include "core/base/ftol.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "world/game_modes.h"
#include "world/level_world.h"

namespace zv {

namespace {

const packed_name& dilation_key() {
  static const packed_name k("TIME_DILATION");
  return k;
}

const packed_name& mode_key() {
  static const packed_name k("TIME_MODE");
  return k;
}

float world_dilation() { return level_world::instance != nullptr ? level_world::instance->get_time_dilation() : 1.0f; }

void restore_world_dilation() {
  if (level_world::instance != nullptr) level_world::instance->set_time_dilation(1.0f);
}

}  // namespace

time_interface::time_interface(entity* owner_entity) : owned_interface(owner_entity) {}

bool time_interface::get_ifc_num(const packed_name& key, float& out) {
  if (key == dilation_key()) {
    out = time_dilation;
  } else if (key == mode_key()) {
    out = static_cast<float>(time_mode);
  } else {
    return false;
  }
  return true;
}

bool time_interface::set_ifc_num(const packed_name& key, float value) {
  if (key == dilation_key()) {
    time_dilation = value;
  } else if (key == mode_key()) {
    time_mode = ftol_truncate(value);
  } else {
    return false;
  }
  return true;
}

time_interface& create_time_interface(entity& owner) {
  if (!owner.time) owner.time.adopt(new time_interface(&owner));
  return *owner.time.get();
}

float entity_time_scale(const entity& e) {
  const time_interface* t = e.time.get();
  if (t == nullptr) return world_dilation();
  // With a world at 0.5 and a factor of 2.0, mode 0 gives 0.5, mode 1 gives 2.0 and mode 2 gives
  // 1.0.
  switch (t->time_mode) {
    case 0: return world_dilation();
    case 1: return t->time_dilation;
    case 2: return world_dilation() * t->time_dilation;
    default: return 1.0f;
  }
}

void slowmo_effect::start(float duration, float dilation) {
  if (!game_slow_motion_enabled() || level_world::instance == nullptr) return;
  remaining = duration;
  level_world::instance->set_time_dilation(dilation);
}

void slowmo_effect::stop() {
  // While idle the world's dilation may have been set by someone else, so it must not be reset
  // here.
  if (remaining < 0.0f) return;
  remaining = -1.0f;
  restore_world_dilation();
}

void slowmo_effect::frame_advance(float dt) {
  if (remaining < 0.0f) return;
  remaining -= dt;
  // Exactly 0 left also ends it. A step past the end, such as 0.1 - 0.25, leaves a negative rest,
  // which is replaced by the idle value.
  if (remaining > 0.0f && game_slow_motion_enabled()) return;
  remaining = -1.0f;
  restore_world_dilation();
}

bool slowmo_effect::is_active() {
  return game_slow_motion_enabled() && level_world::instance != nullptr && remaining >= 0.0f;
}

}  // namespace zv
