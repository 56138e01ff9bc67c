#pragma once
// cue: a stimulus that AIs can see or hear: a position, a strength that fades, a reach and an
// optional source and voice line.
//
// Rules of the room:
// - A cue is copied by value, id included. The world's cue list holds the level's cues; the AI
//   keeps private ones (its own cue, the scanners' held cues, the alert cue) that never enter the
//   list but take their ids from the same counter and fade by the same rule.
// - The id counter is one int32 for the program: the next id is the counter plus one, which the
//   counter then keeps (the first id is 1). Making or destroying a world cue list sets it to 0.
// - The source is held by handle: a cue outlives the entity that caused it and then has none.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class cue {
public:
  // Flag bits; the others are stored as given (the AI's own cues carry 0x2 and 0x4).
  enum : uint8_t {
    DEAD = 0x80,
    SAY_ONCE = 0x40,  // the reacting AI says the name once instead of looping it
    AUDIBLE = 0x20,   // offered to ears
    VISIBLE = 0x10,   // offered to eyes
  };

  cue() = default;
  cue(const cue&) = default;
  cue& operator=(const cue&) = default;
  virtual ~cue() = default;

  // Ages the cue by dt: its strength falls by dt * decay (not below 0); at 0, or once its age has
  // passed a lifetime that is not negative, it is dead.
  virtual void advance(float dt);

  bool is_dead() const { return (flags & DEAD) != 0; }
  // Strength 0 and the dead flag.
  void kill() {
    strength = 0.0f;
    flags |= DEAD;
  }

  // A fresh id from the counter.
  static int32_t take_id() { return ++id_counter; }
  // A private cue of the AI's with a fresh id, no source, at the origin, of age 0 and no name.
  static cue made(uint8_t flags, float reach, float strength, float decay, float lifetime) {
    cue c;
    c.id = take_id();
    c.flags = flags;
    c.reach = reach;
    c.strength = strength;
    c.decay = decay;
    c.lifetime = lifetime;
    return c;
  }
  static inline int32_t id_counter = 0;

  int32_t id = 0;
  uint8_t flags = 0;
  entity_handle source;
  vector3d position{0.0f, 0.0f, 0.0f};
  float reach = 0.0f;
  float strength = 0.0f;
  float decay = 0.0f;  // strength lost per second
  float age = 0.0f;
  float lifetime = -1.0f;  // negative: no limit
  pooled_string name;      // a voice line the reacting AI says; may be empty
};

}  // namespace zv
