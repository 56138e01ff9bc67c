#pragma once
// ai_interface: the AI component of an entity, as the entity system sees it.
//
// Rules of the room:
// - An entity owns at most one AI component (its `ai` pointer) and deletes it with itself; code all
//   over the game tests that pointer for null to ask "has an AI".
// - Making the component sets the owner's flag word 1 bit 27 (movable); the AI core does that in
//   its constructor, so every maker below must too.
// - As every component, it answers the keyed accessors for its own keys only (false and the output
//   untouched for any other key).
// - The AI core installs its maker with set_ai_hooks when it starts; until then an entity cannot
//   make an AI (create_ai_interface leaves the pointer null).
// - Hits reach the AI through its hit record: the damage interface overwrites it as a whole and
//   sets HIT_RECEIVED for every hit that is to be told to the AI.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity_interface.h"
#include "hero/goal/damage_info.h"

namespace zv {

class chunk_file;
class ai_locomotion;  // the AI's movement; the entity system only tests it for null

// The lines an AI says. Events are numbered; TAUNT is the one the entity system asks for.
class ai_voice {
public:
  enum : int { TAUNT = 11 };

  ai_voice() = default;
  ai_voice(const ai_voice&) = delete;
  ai_voice& operator=(const ai_voice&) = delete;
  virtual ~ai_voice() = default;

  // True while a line is playing or pending.
  virtual bool is_speaking() const = 0;
  // Says a line of the event at that volume and pitch after delay seconds.
  virtual void say_event(int event, float volume, float pitch, float delay) = 0;
};

class ai_interface : public owned_interface {
public:
  using owned_interface::owned_interface;

  static constexpr uint32_t ACTIVE = 0x1;  // set by the entity system once it has made the component
  static constexpr uint32_t HIT_RECEIVED = 0x800;  // flags: a hit was written into hit_record
  static constexpr uint32_t DESTINATION_REACHED = 0x40;
  static constexpr uint32_t COSMETIC = 0x80;        // not advanced with the others: scenery
  static constexpr uint32_t FLAG26 = 0x4000000;     // read by the collision pass's sweep
  // Second flags word: the AIs whose sweep always tests entities too.
  static constexpr uint32_t SWEEP_IMPORTANT = 0x80 | 0x20 | 0x8000;
  // Locomotion kinds (locomotion_kind).
  enum : int { NO_LOCOMOTION = -1, DIRECT = 1, WALK = 2, WINGED = 3, HELICOPTER = 4, CRAWL = 5 };

  // Reads an "ai:" section of an entity extension file or a scene instance up to its "chunkend".
  virtual void read_ai_file(chunk_file& file) = 0;
  // Takes the file-given set-up of a prototype's AI (for a clone of its entity).
  virtual void copy_from(const ai_interface& prototype) = 0;

  // Raises the disable count and stops the AI where it stands (a go-to of its own position with
  // radius 25). Called when the entity is suspended.
  virtual void push_disable() = 0;
  // Lowers the disable count, never below 0. Called when the entity is unsuspended.
  virtual void pop_disable() = 0;
  // Stores the AI's TARGET_PRIORITY; with also_damage the owner's damage component takes the value
  // too, told not to call back.
  virtual void set_target_priority(float value, bool also_damage) = 0;

  // The collision pass's questions; the AI core answers them.
  virtual int get_disable_count() const { return 0; }
  // This frame's turn token: the AI pass hands it to one AI per frame.
  virtual bool holds_turn_token() const { return false; }
  virtual bool is_jockeying() const { return false; }
  virtual bool is_halted() const { return false; }
  virtual int locomotion_kind() const { return NO_LOCOMOTION; }

  uint32_t flags = 0;
  uint32_t team = 0;        // low byte: team number (0 none); bits 8-31: the teams it belongs to
  uint32_t enemy_mask = 0;  // the teams it attacks, in the layout of team's bits 8-31
  ai_voice* voice = nullptr;            // the AI's own; null when it has none
  ai_locomotion* locomotion = nullptr;  // the AI's own; null when it has none
  damage_info hit_record;               // the last hit told to the AI
  uint32_t flags2 = 0;
};

struct ai_hooks {
  // Makes the AI component of an entity (owner set, the owner's flag word 1 bit 27 set).
  ai_interface* (*make_ai_interface)(entity* owner) = nullptr;
};

namespace ai_detail {
inline ai_hooks installed_hooks;
}
// Replaces the whole table.
inline void set_ai_hooks(const ai_hooks& hooks) { ai_detail::installed_hooks = hooks; }
inline const ai_hooks& get_ai_hooks() { return ai_detail::installed_hooks; }

}  // namespace zv
