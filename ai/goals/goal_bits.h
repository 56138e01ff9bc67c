#pragma once
// What the generic goals share: the AI flag bits they hand each other and the small steps every
// reaction takes (an animation through the AI, a pooled animation action, a radio broadcast, the
// held partner put down, the vehicle left, a turn along a direction).
//
// Rules of the room: for the goals' own files only; main thread only.

#include <cstdint>

#include <cstddef>

#include "core/base/pooled_string.h"
#include "core/files/chunk_file.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_component;
class ai_goal;
class anim_action;

namespace goal_bits {

// AI flags.
inline constexpr uint32_t REACHED = 0x40;              // bit 6: the destination is reached
inline constexpr uint32_t INVESTIGATED = 0x100;         // bit 8: an investigation ended (cleared by the goal choice)
inline constexpr uint32_t WOUNDS_ALLOWED = 0x200;      // bit 9
inline constexpr uint32_t HOLDS_NOISE = 0x400;         // bit 10: the AI holds a cue it noticed
inline constexpr uint32_t HIT_RECEIVED = 0x800;        // bit 11: a new hit
inline constexpr uint32_t LYING_WOUNDED = 0x1000;      // bit 12
inline constexpr uint32_t WOUND_AGAIN = 0x2000;        // bit 13
inline constexpr uint32_t LYING_FRONT = 0x4000;        // bit 14
inline constexpr uint32_t LYING_BACK = 0x8000;         // bit 15
inline constexpr uint32_t THROWN_DOWN = 0x10000;       // bit 16
inline constexpr uint32_t REACTION_RUNNING = 0x40000;  // bit 18 (the head aimer is off meanwhile)
inline constexpr uint32_t CROUCHED = 0x1000000;        // bit 24
inline constexpr uint32_t LAUNCHABLE = 0x2000000;      // bit 25
inline constexpr uint32_t GIVEN_VELOCITY = 0x10000000;  // bit 28
inline constexpr uint32_t MELEE_PRONE = 0x20000000;    // bit 29: the AI's prone time was stored
// Second flags word.
inline constexpr uint32_t F2_FALL_DAMAGE = 0x8;        // bit 3
inline constexpr uint32_t F2_PRONE_RUNNING = 0x10;     // bit 4: WOUNDED stays at 0
inline constexpr uint32_t F2_WOUNDED_RUNNING = 0x20;   // bit 5
inline constexpr uint32_t F2_EXPLODE_CHECK = 0x40;     // bit 6
inline constexpr uint32_t F2_EXPLODED = 0x80;          // bit 7
inline constexpr uint32_t F2_REACTION = 0x100;         // bit 8
inline constexpr uint32_t F2_STAND_UP = 0x200;         // bit 9
// Entity flag word 1 bit 26: slot 0 keeps playing when a goal ends.
inline constexpr uint32_t KEEP_SLOT0 = 0x4000000;

inline constexpr int voice_silence = 0;

// The AI's play_anim of the set, clearing the slot when it is missing.
bool play(ai_goal& g, const char* set, int slot, uint32_t play_flags);
// A pooled animation action of the set on the channel (option_200 on), started by the goal.
anim_action* start_anim(ai_goal& g, const char* set, int channel, bool tween);
// A radio message of the type with value 1.0 to mask 2: this AI, its entity, its position, the
// direction.
void broadcast(ai_goal& g, int32_t type, const vector3d& direction);
// The partner the AI carries is told PUT_DOWN and let go.
void put_down_held(ai_component& ai);
bool holds_someone(const ai_component& ai);
bool on_vehicle(const ai_component& ai);
void dismount(ai_component& ai);
// Turns the AI to face along the direction.
void turn_along(ai_component& ai, const vector3d& along);

// A goal's float setting: its key in the goal's block and its upper-case named value.
template <class Goal>
struct float_setting {
  const char* key;
  const char* name;
  float Goal::*field;
};
// Reads the key's value when the table has the key; false otherwise.
template <class Goal, size_t N>
bool read_setting(Goal& g, const float_setting<Goal> (&table)[N], chunk_file& file, const pooled_string& key) {
  for (const float_setting<Goal>& s : table) {
    if (key == s.key) {
      file.read_float(g.*s.field);
      return true;
    }
  }
  return false;
}
// The field the named value names, or null.
template <class Goal, size_t N>
float* find_setting(Goal& g, const float_setting<Goal> (&table)[N], const packed_name& name) {
  for (const float_setting<Goal>& s : table) {
    if (name == packed_name(s.name)) return &(g.*s.field);
  }
  return nullptr;
}
// The named value set or read when the table names it; false otherwise.
template <class Goal, size_t N>
bool set_setting(Goal& g, const float_setting<Goal> (&table)[N], const packed_name& name, float value) {
  float* f = find_setting(g, table, name);
  if (f != nullptr) *f = value;
  return f != nullptr;
}
template <class Goal, size_t N>
bool get_setting(Goal& g, const float_setting<Goal> (&table)[N], const packed_name& name, float& out) {
  float* f = find_setting(g, table, name);
  if (f != nullptr) out = *f;
  return f != nullptr;
}

}  // namespace goal_bits
}  // namespace zv
