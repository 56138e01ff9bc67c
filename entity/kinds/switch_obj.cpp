/*
 * Implements a two-state entity whose toggle flips the state, then raises a general signal
 * followed by the one for the new state, and plays the matching sound. One name table serves
 * signal lookup in both directions and the registration, so its order has to follow the signal
 * numbers of the class. Settings come from extension file labels and travel to copies through
 * copy_instance_data. The registration needs a living signal manager, while the chunk reader files
 * its switch only when the world's entity lists exist.
 */
#include "entity/kinds/switch_obj.h"

#include <cstring>
#include <memory>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal_manager.h"
#include "world/entity_lists.h"

namespace zv {

namespace {

// Entry i names signal SWITCH_TOGGLE + i, so "switch_obj::SWITCH_OFF" at index 2 is signal 40.
// Reordering the entries would shift names and ids apart from the enum.
constexpr const char* switch_signal_names[] = {
    "switch_obj::SWITCH_TOGGLE",
    "switch_obj::SWITCH_ON",
    "switch_obj::SWITCH_OFF",
};

}  // namespace

switch_obj::switch_obj(const entity_id& identity, uint32_t construction_flags)
    : entity(identity, entity_flavor::SWITCH, construction_flags) {
  set_defaults();
}

switch_obj::switch_obj(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags)
    : entity(identity, kind, construction_flags) {
  read_entity_chunk(file);
  // Runs after the chunk is read, so the flavor ends as SWITCH whatever kind was passed; the
  // special target bit is added to the flags already there.
  set_defaults();
}

void switch_obj::set_defaults() {
  flavor = entity_flavor::SWITCH;
  flag_word2 |= F2_SPECIAL_TARGET;
}

pooled_string switch_obj::get_signal_name(int index) {
  // Only the low 16 bits count: -1 becomes 65535 and gets the empty text.
  const int i = static_cast<uint16_t>(index);
  if (i < SWITCH_TOGGLE) return entity::get_signal_name(index);
  if (i < SWITCH_SIGNAL_COUNT) return pooled_string(switch_signal_names[i - SWITCH_TOGGLE]);
  return pooled_string();
}

// Compares text with the tail of each name, so both "SWITCH_ON" and "ON" give 39. The length test
// keeps the start of the comparison inside the name; text must not be null.
int switch_obj::get_signal_id(const char* text) {
  const size_t n = std::strlen(text);
  for (int i = 0; i < SWITCH_SIGNAL_COUNT - SWITCH_TOGGLE; ++i) {
    const char* name = switch_signal_names[i];
    const size_t length = std::strlen(name);
    if (length >= n && std::memcmp(name + length - n, text, n) == 0) return SWITCH_TOGGLE + i;
  }
  return entity::get_signal_id(text);
}

bool switch_obj::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "alarm") {
    alarm = true;
  } else if (label == "non_alarm") {
    alarm = false;
  } else if (label == "no_web_target") {
    no_web_target = true;
  } else if (label == "web_target") {
    no_web_target = false;
  } else if (label == "ignore_hero") {
    ignore_hero = true;
  } else if (label == "radius_mod") {
    file.read_float(radius_mod);
  } else if (label == "single_flip") {
    single_use = true;
  } else if (label == "multi_flip") {
    single_use = false;
  } else {
    return entity::handle_enx_chunk(file, label);
  }
  return true;
}

entity* switch_obj::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<switch_obj>(identity, construction_flags);
  copy->copy_instance_data(*this);
  return copy.release();
}

void switch_obj::copy_instance_data(switch_obj& prototype) {
  alarm = prototype.alarm;
  no_web_target = prototype.no_web_target;
  ignore_hero = prototype.ignore_hero;
  single_use = prototype.single_use;
  radius_mod = prototype.radius_mod;
  entity::copy_instance_data(*this, prototype);
}

void switch_obj::toggle(entity* who) {
  state = state != 1 ? 1 : 0;
  // Kept in a local because a callback may change state; the second signal and the sound still
  // belong to this flip.
  const bool on = state == 1;
  pressed_by = who;
  ready = false;
  // A callback may destroy the switch: the toggle then ends with that raise.
  const entity_handle self(this);
  raise_signal(SWITCH_TOGGLE);
  if (self == nullptr) return;
  raise_signal(on ? SWITCH_ON : SWITCH_OFF);
  if (self == nullptr) return;
  if (sound.base() != nullptr) sound.base()->play_3d_sound_grp(packed_name(on ? "switch_on" : "switch_off"), 1.0f, 1.0f);
}

void register_switch_signal_names() {
  // The manager has to exist before this call, as there is nowhere else to put the names.
  if (signal_manager::instance == nullptr) fatal_error_cstr("register_switch_signal_names: no signal manager");
  for (int i = 0; i < switch_obj::SWITCH_SIGNAL_COUNT - switch_obj::SWITCH_TOGGLE; ++i) {
    signal_manager::instance->register_signal(pooled_string(switch_signal_names[i]),
                                              static_cast<uint16_t>(switch_obj::SWITCH_TOGGLE + i));
  }
}

entity* read_switch_obj(chunk_file& file, const entity_id& id, uint32_t construction_flags) {
  auto s = std::make_unique<switch_obj>(file, id, entity_flavor::SWITCH, construction_flags);
  if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_entity_to_list(s.get());
  return s.release();
}

}  // namespace zv
