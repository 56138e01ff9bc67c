/*
 * Speaks a voice line on a random timer and exposes four tuning floats. One settings table serves
 * chunk reading, access by name and cloning, so these paths cover the same fields.
 * compute_priority runs the timer down, activate draws its first value, and think speaks once it
 * reaches zero and then draws the next delay and volume.
 */
#include "enemies/robots/animal_sounds_goal.h"

#include <algorithm>
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"

namespace zv {

using goal_bits::float_setting;

namespace {

// A row added here is picked up by clone, handle_chunk, set_num and get_num with no change to
// them.
const float_setting<animal_sounds_goal> settings[] = {
    {"sound_delay", "SOUND_DELAY", &animal_sounds_goal::sound_delay},
    {"sound_delay_var", "SOUND_DELAY_VAR", &animal_sounds_goal::sound_delay_var},
    {"volume", "VOLUME", &animal_sounds_goal::volume},
    {"volume_var", "VOLUME_VAR", &animal_sounds_goal::volume_var},
};

}  // namespace

animal_sounds_goal::animal_sounds_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("ANIMAL_SOUNDS");
}

ai_goal* animal_sounds_goal::clone(ai_component* new_owner) {
  auto* g = new animal_sounds_goal(new_owner);
  for (const float_setting<animal_sounds_goal>& s : settings) g->*s.field = this->*s.field;
  return g;
}

void animal_sounds_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!goal_bits::read_setting(*this, settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool animal_sounds_goal::set_num(const packed_name& name, float value) {
  return goal_bits::set_setting(*this, settings, name, value) || ai_goal::set_num(name, value);
}

bool animal_sounds_goal::get_num(const packed_name& name, float& out) {
  return goal_bits::get_setting(*this, settings, name, out) || ai_goal::get_num(name, out);
}

void animal_sounds_goal::update_timers(float dt) { sound_timer = std::fmax(0.0f, sound_timer - dt); }

float animal_sounds_goal::compute_priority(float dt) {
  // The qualified name bypasses virtual dispatch, so an override in a derived class is not called
  // from here.
  animal_sounds_goal::update_timers(dt);
  priority = 0.01f;
  return priority;
}

void animal_sounds_goal::activate() {
  ai_goal::activate();
  sound_timer = zv_rand_unit() * (sound_delay + sound_delay_var);
  // The tuned field itself moves, so later activations, get_num and clone start from the drifted
  // volume.
  volume = std::clamp(volume + zv_rand_signed() * volume_var, 0.0f, 1.0f);
}

float animal_sounds_goal::think(float dt) {
  if (sound_timer <= 0.0f) {
    // Without a voice the line is skipped, but the volume and timer still advance.
    if (owner->speech != nullptr) owner->speech->say(pooled_string("HOWL"), howl_level, volume);
    volume += zv_rand_signed() * volume_var;
    sound_timer = sound_delay + zv_rand_signed() * sound_delay_var;
  }
  return ai_goal::think(dt);
}

}  // namespace zv
