#pragma once
// The components an entity owns whose classes live above this library (script data, time, physics,
// damage, the animation table, sound). The entity holds each through its owned_interface, so it can
// ask it the keyed accessors and delete it without knowing its class; what the entity's own
// operations read of the physical and damage components is in their bases below, from which
// physical_interface, damage_interface and sound_ifc derive. Each of those three has a frame step
// that the entity's own frame advance runs.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/base/clamped_int.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_handle.h"
#include "entity/base/entity_interface.h"

namespace zv {

struct sound_entry;

// The state of a physical body that the entity itself reads and sets: its flag word (the bits
// below; physical_interface names the rest), its mass and its motion.
class physical_interface_base : public owned_interface {
public:
  using owned_interface::owned_interface;

  static constexpr uint32_t ENABLED = 0x1;           // the entity's frame update runs the physics step
  static constexpr uint32_t SUSPENDED = 0x2;         // the step and the floor update skip the body
  static constexpr uint32_t GRAVITY = 0x4;           // the world's gravity pulls the body
  static constexpr uint32_t FROM_FILE = 0x10;        // made from an entity file or copied from a prototype
  static constexpr uint32_t FLOOR_FOLLOWING = 0x1000;

  uint32_t flags = FLOOR_FOLLOWING;
  float mass = 0.0f;                            // 0: forces are ignored
  vector3d velocity{0.0f, 0.0f, 0.0f};          // units per second
  vector3d angular_velocity{0.0f, 0.0f, 0.0f};  // world-space axis, length in radians per second
  entity_handle floor_entity;                   // the entity the body stands on; null once it is gone

  // The physics step of dt seconds; run by the entity's frame advance while ENABLED and not
  // SUSPENDED. Nothing here.
  virtual void frame_advance(float dt) {}
};

class damage_interface;

// The hit points that the entity reads for is_alive and get_hit_points.
class damage_interface_base : public owned_interface {
public:
  using owned_interface::owned_interface;

  clamped_int hit_points{1000, 0, 1000};  // value; max is the maximum hit points

  // The component as a registered damage_interface (the area search's candidates); null here.
  virtual damage_interface* as_registered() { return nullptr; }

  // The frame step of dt seconds (the hit bits follow the frame). Nothing here.
  virtual void frame_advance(float dt) {}
};

// What the entity's frame advance and its footstep callbacks ask of the sound component.
class sound_ifc_base : public owned_interface {
public:
  using owned_interface::owned_interface;

  // The frame step of dt seconds (the emitter follows the owner). Nothing here.
  virtual void frame_advance(float dt) {}
  // Plays a random sound of the named group from the owner's emitter, volume and pitch scaled by
  // the factors; answers the entry played, or null. Nothing here.
  virtual sound_entry* play_3d_sound_grp(const packed_name& group, float volume_factor, float pitch_factor) {
    return nullptr;
  }
};

// An owned component known here only by its base B: T is complete only where T's own code is used.
// The slot deletes through B's virtual destructor.
template <class T, class B = owned_interface>
class component_slot {
public:
  component_slot() = default;
  component_slot(const component_slot&) = delete;
  component_slot& operator=(const component_slot&) = delete;
  ~component_slot() { destroy(); }

  // Takes ownership of a new component (the slot must be empty).
  void adopt(B* component) { ptr_ = component; }
  // Takes ownership of component, deleting the one held before (e.ai = new some_ai(&e)); null
  // empties the slot.
  component_slot& operator=(B* component) {
    if (component != ptr_) {
      destroy();
      ptr_ = component;
    }
    return *this;
  }
  // Deletes the component; the slot is empty afterwards.
  void destroy() {
    B* doomed = ptr_;
    ptr_ = nullptr;
    delete doomed;
  }

  B* base() const { return ptr_; }
  // The component as its own class (T complete here).
  T* get() const {
    static_assert(std::is_base_of_v<B, T>);
    return static_cast<T*>(ptr_);
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return ptr_ != nullptr; }
  friend bool operator==(const component_slot& s, std::nullptr_t) { return s.ptr_ == nullptr; }

private:
  B* ptr_ = nullptr;
};

}  // namespace zv
