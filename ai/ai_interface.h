#pragma once
// ai_interface: the AI component of an entity, as the entity system sees it.
//
// Rules of the room:
// - This is the seam the AI core's component implements: the entity system and the world reach the
//   AI only through these operations, and the AI's data (flags, teams, voice, locomotion, pending
//   hit) lives in the AI's own class.
// - An entity owns at most one AI component (its `ai` slot, as it owns its other components) and
//   deletes it with itself; code all over the game tests the slot against null to ask "has an AI".
// - Making the component sets the owner's flag word 1 bit 27 (movable); the AI core does that in
//   its constructor, so every maker below must too.
// - As every component, it answers the keyed accessors for its own keys only (false and the output
//   untouched for any other key).
// - The AI core installs its maker with set_ai_hooks when it starts; without it (a test that
//   leaves the AI core out) an entity cannot make an AI (create_ai_interface leaves the pointer
//   null) and an "ai:" section is fatal.
// - Hits reach the AI through receive_hit: the damage interface hands over every hit that is to be
//   told to the AI.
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
  // Requests a line of the event at that priority and volume; a silence override of 0 or more
  // replaces the voice's chance to stay silent. False when the request is refused.
  virtual bool say_event(int event, float priority, float volume, float silence_override) = 0;
};

class ai_interface : public owned_interface {
public:
  using owned_interface::owned_interface;

  static constexpr uint32_t ACTIVE = 0x1;  // set by the entity system once it has made the component
  static constexpr uint32_t HIT_RECEIVED = 0x800;  // flags: a hit was written into the pending hit
  static constexpr uint32_t DESTINATION_REACHED = 0x40;
  static constexpr uint32_t COSMETIC = 0x80;        // not advanced with the others: scenery
  static constexpr uint32_t FLAG26 = 0x4000000;     // awake: updated this frame (read by the collision pass's sweep)
  // Second flags word: the AIs whose sweep always tests entities too.
  static constexpr uint32_t SWEEP_IMPORTANT = 0x80 | 0x20 | 0x8000;
  // Locomotion kinds (locomotion_kind): the kind number of the AI's locomotion, NO_LOCOMOTION
  // without one.
  enum : int { NO_LOCOMOTION = -1, BASE = 0, DIRECT = 1, WALK = 2, WINGED = 3, HELICOPTER = 4, CRAWL = 5, HERO = 6 };

  // Reads an "ai:" section of an entity extension file or a scene instance up to its "chunkend".
  virtual void read_ai_file(chunk_file& file) = 0;
  // Takes the file-given set-up of a prototype's AI (for a clone of its entity).
  virtual void copy_from(const ai_interface& prototype) = 0;

  // Raises the disable count and stops the AI where it stands (a go-to of its own position with
  // radius 25). Called when the entity is suspended.
  virtual void push_disable() = 0;
  // Lowers the disable count, never below 0. Called when the entity is unsuspended.
  virtual void pop_disable() = 0;
  // Finds the navigation cell the owner stands in again (a script has just placed it).
  virtual void reset_nav_cell() = 0;
  // Stores the AI's TARGET_PRIORITY; with also_damage the owner's damage component takes the value
  // too, told not to call back.
  virtual void set_target_priority(float value, bool also_damage) = 0;

  // The AI's state that the entity system and the world read and write; it lives in the AI's class.
  // The flag words (the bits above; flags2 is read only here).
  virtual uint32_t get_flags() const = 0;
  virtual void set_flags(uint32_t mask, bool on) = 0;
  virtual uint32_t get_flags2() const = 0;
  // The team word: low byte the team number (0 none), bits 8-31 the teams it belongs to.
  virtual uint32_t get_team() const = 0;
  virtual void set_team(uint32_t team) = 0;
  // The teams it attacks, in the layout of the team word's bits 8-31.
  virtual uint32_t get_enemy_teams() const = 0;
  virtual void set_enemy_teams(uint32_t teams) = 0;
  // The AI's own voice and whether it has a locomotion; null / false when it has none.
  virtual ai_voice* get_voice() const = 0;
  virtual bool has_locomotion() const = 0;
  // A hit told to the AI: its pending hit is overwritten as a whole and HIT_RECEIVED is set.
  virtual void receive_hit(const damage_info& hit) = 0;
  virtual const damage_info& get_last_damage() const = 0;
  // A member of the owner's body (a conglomerate member) is being destroyed: whatever of the AI
  // names it (aim nodes, capsule nodes) lets it go. The conglomerate calls it.
  virtual void forget_member(entity* member) = 0;

  // The collision pass's questions; the AI core answers them.
  virtual int get_disable_count() const { return 0; }
  // This frame's turn token: the AI pass hands it to one AI per frame.
  virtual bool holds_turn_token() const { return false; }
  virtual bool is_jockeying() const { return false; }
  virtual bool is_halted() const { return false; }
  virtual int locomotion_kind() const { return NO_LOCOMOTION; }
};

// The friend test of two AIs: b is a friend of a when both have the same team number (not 0), or
// a attacks none of the teams b belongs to.
inline bool ai_is_friend(const ai_interface& a, const ai_interface& b) {
  const uint32_t team_a = a.get_team() & 0xffu, team_b = b.get_team() & 0xffu;
  if (team_b == team_a && team_b != 0) return true;
  return (a.get_enemy_teams() & b.get_team() & 0xffffff00u) == 0;
}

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
