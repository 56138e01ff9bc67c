#pragma once
// time_interface: how one entity takes part in the world's time dilation (slow motion): it follows
// it, ignores it and runs at its own factor, or both multiplied. slowmo_effect: the one timer of the
// hit slow motion, which lowers the world's dilation for some real seconds and then restores it.
//
// Rules of the room:
// - The entity's time scale multiplies every step the world takes for it (its lifetime, its clock,
//   its animations, its frame advance, its AI). By TIME_MODE: 0 the world's dilation, 1 the
//   entity's own TIME_DILATION, 2 (the default) their product, any other mode 1.0. An entity
//   without the component follows the world; without a world the world's dilation counts as 1.0.
// - The slow motion runs only while the game exists with the player's slow-motion option on and a
//   world exists; it counts down real (undilated) seconds, and its end always sets the world's
//   dilation back to exactly 1.0.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity_interface.h"

namespace zv {

class time_interface : public owned_interface {
public:
  // TIME_DILATION 1.0, TIME_MODE 2: the entity follows the world.
  explicit time_interface(entity* owner_entity);

  // TIME_DILATION, TIME_MODE (as a float).
  bool get_ifc_num(const packed_name& key, float& out) override;
  // TIME_DILATION stores the value; TIME_MODE stores it truncated toward zero.
  bool set_ifc_num(const packed_name& key, float value) override;

  float time_dilation = 1.0f;
  int32_t time_mode = 2;
};

// Makes the entity's time interface when it has none; answers it.
time_interface& create_time_interface(entity& owner);

// The factor of every step the world takes for e (see the rules above).
float entity_time_scale(const entity& e);

class slowmo_effect {
public:
  // Starts (or restarts) a slow motion of duration real seconds at dilation; nothing unless the
  // game's option is on and the world exists.
  static void start(float duration, float dilation);
  // Ends a running slow motion at once (dilation back to 1.0).
  static void stop();
  // Counts dt real seconds down; at the end, or once the option is off, the dilation goes back to
  // 1.0. The world frame calls it first, with its undilated step.
  static void frame_advance(float dt);
  static bool is_active();

  // Seconds left; -1.0 while idle.
  static inline float remaining = -1.0f;
};

}  // namespace zv
