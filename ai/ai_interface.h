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
// - Main thread only.

#include <cstdint>

#include "entity/base/entity_interface.h"

namespace zv {

class chunk_file;

class ai_interface : public owned_interface {
public:
  using owned_interface::owned_interface;

  static constexpr uint32_t ACTIVE = 0x1;  // set by the entity system once it has made the component

  // Reads an "ai:" section of an entity extension file or a scene instance up to its "chunkend".
  virtual void read_ai_file(chunk_file& file) = 0;
  // Takes the file-given set-up of a prototype's AI (for a clone of its entity).
  virtual void copy_from(const ai_interface& prototype) = 0;

  // Raises the disable count and stops the AI where it stands (a go-to of its own position with
  // radius 25). Called when the entity is suspended.
  virtual void push_disable() = 0;
  // Lowers the disable count, never below 0. Called when the entity is unsuspended.
  virtual void pop_disable() = 0;

  uint32_t flags = 0;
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
