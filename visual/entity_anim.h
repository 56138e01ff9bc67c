#pragma once
// entity_anim: an animation playing on an entity (single or a blended pair), as the entity system,
// its physics and the world frame see it. The animation subsystem builds the real one and derives
// it from this.
//
// Rules of the room:
// - An instance drives the bones of one entity family; its first track is the root track, which
//   moves the node it is bound to as a whole.
// - The entity's animation slots hold instances; a slot counts as playing only while its instance
//   is attached (entity::get_anim answers null otherwise).
// - The world keeps every playing instance of the level in its animation list and advances each
//   once a frame with its owner's scaled step; an instance asking for automatic release leaves the
//   list when it has played out (its owner's release_anim gives it back to its pool).
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"

namespace zv {

class entity;

class entity_anim {
public:
  // Bits of flags.
  enum : uint32_t {
    REVERSED = 0x2,
    LOOPING = 0x4,
    AUTO_RELEASE = 0x8,
    PAUSED = 0x40,
    ALWAYS_ANIMATE = 0x80,
    NO_CULL_SKIP = 0x200,
    ACTIVE = 0x1000,
    SKIP_WHEN_UNSEEN = 0x8000,
  };
  // Bit 0 of the control word: the instance drives its owner's root node.
  enum : uint32_t { CONTROL_ROOT = 0x1 };
  static constexpr uint16_t endless_loops = 0xFFFF;

  entity_anim() = default;
  entity_anim(const entity_anim&) = delete;
  entity_anim& operator=(const entity_anim&) = delete;
  virtual ~entity_anim() = default;

  // True when e is the node that the first (root) track drives.
  virtual bool is_root(const entity* e) const = 0;
  // Evaluates the root track (and a blend partner's) at the current time into the driven entity's
  // po, so that root motion relative to a new parent is taken in the new frame.
  virtual void update_root() = 0;
  // When the root track is active and can be evaluated: its position at the current time into
  // position; otherwise position stays as it was.
  virtual void get_root_position(vector3d& position) = 0;
  // Bit 0 of the state byte: the instance is set up and running.
  virtual bool is_active() const = 0;
  // Advances the time by dt (0 applies the pose at the current time); a culled instance moves its
  // time without posing the owner.
  virtual void frame_advance(float dt, bool culled) = 0;

  // Height of the body's origin above its feet in the animation's units; above 0 only for an
  // animation that carries one.
  float floor_offset = 0.0f;

  entity* owner = nullptr;
  uint32_t flags = 0;
  uint32_t control = 0;
  uint16_t loop_count = 0;  // loops still to play; endless_loops for ever
  bool timer_expired = false;
  float time = 0.0f;
  float end_time = 0.0f;
};

}  // namespace zv
