#pragma once
// entity_anim: an animation playing on an entity (single or a blended pair), as the entity system,
// its physics and the world frame see it. anim_ctrl: what every animation controller driving an
// entity has (scene animations are controllers too). The animation subsystem builds the real ones
// and derives them from these.
//
// Rules of the room:
// - An instance drives the bones of one entity family; its first track is the root track, which
//   moves the node it is bound to as a whole.
// - The entity's animation slots hold instances; a slot counts as playing only while its instance
//   is attached (ATTACHED; entity::get_anim answers null otherwise). The entity owns the instances
//   of its slots and of its pool and deletes them with itself; a player (the world's animation
//   list, or the entity widget of a menu) only advances them while they are attached.
// - The world keeps every playing instance of the level in its animation list and advances each
//   once a frame with its owner's scaled step; an instance asking for automatic release leaves the
//   list when it has played out (its owner's release_anim gives it back to its pool).
// - Times are seconds: time runs from 0 to end_time going forward, back to 0 reversed.
// - Scripts hold a playing instance by a checked 32-bit handle (script_handle), made on first use.
//   Its owner forgets it when the instance leaves its slot for the pool, and the destructor does
//   too, so a handle kept across a removal designates nothing, even once the instance plays again.
// - Main thread only.

#include <cstdint>

#include "core/base/handle_table.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;

class anim_ctrl {
public:
  // Bits of flags (the play flags handed to an animation, and its state).
  enum : uint32_t {
    REVERSED = 0x2,
    LOOPING = 0x4,
    AUTO_RELEASE = 0x8,  // also copied by a replay of a running instance
    ATTACHED = 0x10,     // playing: its player advances it
    PAUSED = 0x40,
    ALWAYS_ANIMATE = 0x80,
    NO_CULL_SKIP = 0x200,
    ACTIVE = 0x1000,     // set up on its entity, its tracks bound
    SKIP_WHEN_UNSEEN = 0x8000,
  };

  anim_ctrl() = default;
  anim_ctrl(const anim_ctrl&) = delete;
  anim_ctrl& operator=(const anim_ctrl&) = delete;
  virtual ~anim_ctrl() = default;

  // When attached: clears ATTACHED and tells the driven entity that the controller no longer
  // drives it.
  virtual void detach() = 0;

  uint32_t flags = 0;
  int32_t priority = 0;  // a scene animation of lower priority cannot replace a running one
};

class entity_anim : public anim_ctrl {
public:
  // Bit 0 of the control word: the instance drives its owner's root node.
  enum : uint32_t { CONTROL_ROOT = 0x1 };
  static constexpr uint16_t endless_loops = 0xFFFF;  // a loop count of -1

  ~entity_anim() override { forget_script_handle(); }

  // The instance's script value, made on first use.
  uint32_t script_handle() {
    if (script_handle_ == 0) script_handle_ = script_handles().add(this);
    return script_handle_;
  }
  // Every handle given out so far designates nothing from now on.
  void forget_script_handle() {
    if (script_handle_ == 0) return;
    script_handles().remove(script_handle_);
    script_handle_ = 0;
  }
  // The live instance a script value designates, or null (0, the marker, stale handles).
  static entity_anim* from_script_handle(uint32_t handle) { return script_handles().find(handle); }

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
  // The current time of the instance (and of a blend partner) becomes t; every active track is
  // posed at it.
  virtual void set_time(float t) = 0;
  // Binds each active track to its bone of the owner and poses it at the current time.
  virtual void attach() = 0;
  // Detaches all tracks, gives the animations back to the bank and clears ACTIVE.
  virtual void clear() = 0;
  // Sets the instance up again on e with its own name, animations, weights, flags, times and loop
  // count (cleared first when active).
  virtual void rebind(entity* e) = 0;
  // New weights of a blend's two animations while it plays (a single animation has none).
  virtual void set_blend(float weight_a, float weight_b) {}

  // Height of the body's origin above its feet in the animation's units; above 0 only for an
  // animation that carries one.
  float floor_offset = 0.0f;

  entity* owner = nullptr;
  pooled_string name;       // "(a+b)" for a blend of a and b
  uint32_t control = 0;
  uint16_t loop_count = 0;  // loops still to play; endless_loops for ever
  bool timer_expired = false;
  float time = 0.0f;        // the current time
  float end_time = 0.0f;    // the length
  float end_window = 0.5f;  // anim_near_end answers true within this of the end
  int32_t slot = -1;        // the entity's slot that holds it
  float timescale = 1.0f;    // the step's scale

  void set_timescale(float scale) { timescale = scale; }
  // At its end with no loops left: forward at or past its length, reversed at or before 0.
  bool played_out() const {
    if ((flags & LOOPING) != 0 && loop_count != 0) return false;
    return (flags & REVERSED) != 0 ? time <= 0.0f : time >= end_time;
  }
  // The end window kept with the time state (anim_near_end reads it).
  virtual void set_fade_time(float seconds) { end_window = seconds; }

private:
  // Lives as long as the process: instances owned by static objects die late.
  static handle_table<entity_anim>& script_handles() {
    static auto* table = new handle_table<entity_anim>("live script animations");
    return *table;
  }
  uint32_t script_handle_ = 0;
};

}  // namespace zv
