#pragma once
// physical_interface: the component that makes an entity a body moved by physics: its mass, its
// velocity and spin, the forces gathered since the last step, how it bounces and sticks, and its
// floor (height, normal, the entity stood on).
//
// Rules of the room:
// - An entity has at most one; it owns it (entity::physical) and deletes it with itself. The body
//   never owns the floor entity or the touched entity: it holds both through handles, which answer
//   null once the entity is gone.
// - Forces are velocity changes times mass: apply_force gathers force / mass into the pending
//   change, all at once for an impulse or spread over the next step; the step integrates them. With
//   a mass of 0 forces are ignored.
// - The flag word (flags, in the base) holds switches the world and the step read (ENABLED,
//   SUSPENDED, GRAVITY ...), per-frame marks the world clears before each frame of the body, and
//   one-shot requests the step consumes. Bits 16 to 27 mean nothing.
// - Three ways to be made: create_physical_interface (the defaults: not enabled, no mass); from a
//   "physics:" section of an entity or instance file and from a prototype (enabled, gravity,
//   FROM_FILE, mass 1.0; the entity stops being stationary).
// - Keyed accessors answer the upper-case keys of the table in physical_interface.cpp, in that
//   order; any other key is false with the output untouched.
// - The step, the capsule solver and the floor update move the owner only by rewriting its
//   relative po (its parent's frame under a parent); they ask the level through the running world
//   (level_world::instance). Without one a body moves freely and finds no floor.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/math/vector3d.h"
#include "entity/base/entity_components.h"
#include "entity/base/entity_handle.h"

namespace zv {

class chunk_file;
class entity;
class level_region_entry;
class physical_behaviour;

class physical_interface : public physical_interface_base {
public:
  // Flag bits beyond those of physical_interface_base.
  static constexpr uint32_t FROZEN = 0x8;              // the integration zeroes both velocities and moves nothing
  static constexpr uint32_t TOUCHED = 0x20;            // touched another entity this frame (the world's contact passes)
  static constexpr uint32_t COLLIDED = 0x40;           // a collision happened this frame
  static constexpr uint32_t HAS_BOUNCED = 0x80;        // bounced or stuck in this step; cleared at the start of each step
  static constexpr uint32_t IMMOVABLE = 0x100;         // body contacts push only the other body
  static constexpr uint32_t SURFACE_FLOOR = 0x200;     // floor along the body's own down axis, body aligned to it
  static constexpr uint32_t SNAP_TO_FLOOR = 0x400;     // the floor update places the body on any floor in range
  static constexpr uint32_t LAUNCHED = 0x800;          // set by every impulse; cleared when the body lands
  static constexpr uint32_t PUSHED = 0x2000;           // moved by body-contact resolution this frame
  static constexpr uint32_t ONE_SHOT_SOLVE = 0x4000;   // the next integration runs the capsule solver even for no move
  static constexpr uint32_t SKIP_GRAVITY = 0x8000;     // the gravity controller skips its next step and clears this
  static constexpr uint32_t BOUNCY = 0x10000000;
  static constexpr uint32_t STICKY = 0x20000000;       // wins over BOUNCY
  static constexpr uint32_t STICKY_ORIENT = 0x40000000;  // a sticking body turns its z axis to the surface normal
  static constexpr uint32_t IS_STUCK = 0x80000000;

  // Every field at its default: floor following only, mass 0.
  explicit physical_interface(entity* owner_entity);
  ~physical_interface() override;

  bool get_ifc_num(const packed_name& key, float& out) override;
  bool set_ifc_num(const packed_name& key, float value) override;
  bool get_ifc_vec(const packed_name& key, vector3d& out) override;
  bool set_ifc_vec(const packed_name& key, const vector3d& value) override;

  // One step of dt seconds (physics_step.cpp): the behaviour steers, the body integrates, a
  // bouncing or sticking body in flight looks for what it met and bounces off or sticks to it, and
  // a stuck body is let go when what it stuck to dies. An AI body that is not visible only stops.
  void frame_advance(float dt) override;

  // Gathers force / mass (nothing with mass 0): an impulse at once and marked LAUNCHED, otherwise
  // half of it also into the midpoint correction; the owner stops being stationary. An owner with
  // an AI is taken off its parent (keeping its place) and off its floor entity. An upward force
  // takes the body off the floor, whatever the mass. The last two arguments are not used.
  virtual void apply_force(const vector3d& force, bool impulse, const vector3d* unused_point = nullptr,
                           int unused_code = 0);

  // On: flags |= mask; off: flags &= ~mask.
  void set_flag(uint32_t mask, bool on);
  // Reads a "physics:" section (keywords taken lower-case) up to its "chunkend" or the end of the
  // file; an unknown keyword is skipped without a word.
  void read_physics(chunk_file& file);
  // Copies the file-given settings of other: render-scale flag, floor offset scale, mass, volume,
  // slide, bounce and sticky settings, gravity multiplier. Nothing else.
  void copy_settings(const physical_interface& other);
  // The height of the owner's origin above its feet from the first animation (slot 14 down to 0)
  // that carries a floor offset and drives the owner as its root; the last value while none does.
  float get_floor_offset();
  // Makes e (not null) the owner's parent keeping its place in the world, or (null) takes it off
  // its parent; a change of floor entity re-evaluates the root motion of the slots 0-12 playing.
  void set_floor_entity(entity* e);

  // ---- The step (physics_step.cpp) ----

  // Gathered forces into the velocity, the move (and a scripted move of this frame) through the
  // capsule solver, the spin applied; consumes the pending changes. Marks the owner moved.
  void integrate(float dt);
  // What a bouncing or sticking body does on meeting a surface at point with normal (hit: the
  // entity met, null for level geometry): it sticks (STICKY) or bounces (BOUNCY), then HAS_BOUNCED
  // and the owner's BOUNCED signal.
  void respond_to_hit(const vector3d& point, const vector3d& normal, entity* hit);
  // A stationary body that is not a capsule takes the velocity of this frame's scripted move (0
  // without one), so riders and contacts can read it. A step of 0 leaves the velocity as it was.
  void update_stationary_velocity(float dt);
  // Puts the owner on its floor when floor following is on: along its own down axis with
  // SURFACE_FLOOR (turned to the surface), else under gravity straight down; lands, takes off or
  // stays, and keeps on_floor, the floor height and normal and (for an AI) the floor entity.
  // force (like SNAP_TO_FLOOR) lands on any floor in reach.
  void update_floor(bool force);

  // ---- The capsule solver (capsule_solver.cpp) ----

  // Moves the owner by displacement, kept out of the level geometry when its collision geometry is
  // a capsule. displacement comes back corrected (0 when every iteration met a contact or the
  // solver gave up). True when the move ended free. Giving up on a contact no probe can leave
  // answers true, with the velocity zeroed and the owner where it was: its callers treat false as
  // "blocked every time" only. With force, runs even for a zero displacement (to push a body out of
  // the geometry it was placed in).
  bool collide(vector3d& displacement, bool force);

  // ---- Contacts (body_contacts.cpp) ----

  void set_contact_normal(const vector3d& n) { contact_normal = n; }

  // ---- Behaviour (physical_behaviour.cpp) ----

  // 0: a physical_behaviour (it only launches); 1: a homing_behaviour. Either replaces (and
  // deletes) the behaviour there was; any other kind changes nothing. Answers the behaviour.
  physical_behaviour* create_behaviour(int kind);

  // Flags (in the base): ENABLED, SUSPENDED, GRAVITY ... ; mass, velocity, angular velocity and the
  // floor entity are in the base too.
  float volume = 0.0f;                          // stored and reported only
  vector3d pending_change{0.0f, 0.0f, 0.0f};    // sum of force / mass since the last integration
  vector3d pending_half{0.0f, 0.0f, 0.0f};      // half of the non-impulse part (midpoint correction)
  vector3d previous_half{0.0f, 0.0f, 0.0f};     // pending_half of the last integration
  vector3d contact_normal{0.0f, 0.0f, 0.0f};    // of the last contact found
  bool stuck_parent_alive = true;               // the entity stuck to was alive last step
  float slide_factor = 0.65f;                   // horizontal share of the speed a bounce keeps
  float bounce_factor = 0.5f;                   // vertical share of the speed a bounce keeps
  float sticky_offset = 0.025f;                 // distance kept from a surface stuck to
  // The last bounce or stick; (0, 0, 0) until the first one.
  vector3d bounce_position{0.0f, 0.0f, 0.0f};
  vector3d bounce_normal{0.0f, 0.0f, 0.0f};
  entity_handle bounce_entity;                  // the entity of the last bounce or stick; null for the level
  entity_handle touched_entity;                 // capsule entity touched this frame; not owned
  float floor_offset_scale = 1.0f;
  bool floor_offset_uses_render_scale = false;
  float gravity_multiplier = 1.0f;
  std::unique_ptr<physical_behaviour> behaviour;  // steers the body; owned
  float previous_floor_height = 0.0f;
  float floor_height = 0.0f;                    // -10000: no floor found
  bool on_floor = false;
  bool was_on_floor = false;
  vector3d floor_normal{0.0f, 1.0f, 0.0f};
  float floor_offset = 0.0f;                    // the last get_floor_offset answer

private:
  // update_root on the instance of each slot 0-12 that is still playing.
  void update_root_anims();
  // The re-parenting of set_floor_entity: e (not null) becomes the parent keeping the owner's
  // place in the world; null takes the owner off its parent the same way.
  void attach_in_place(entity* e);
  // update_floor's two modes: the owner at position searches from probe_from in region.
  void land_on_surface(const vector3d& position, const vector3d& probe_from, level_region_entry* region, bool snap);
  void land_under_gravity(const vector3d& position, const vector3d& probe_from, level_region_entry* region,
                          bool snap);
};

// Makes the owner's physical interface with its defaults when it has none; answers it.
physical_interface& create_physical_interface(entity& owner);
// The component made for a "physics:" section or a prototype: made when missing and then enabled
// with gravity, FROM_FILE and mass 1.0, the owner no longer stationary; an existing one is answered
// as it is.
physical_interface& make_file_physical_interface(entity& owner);
// The entity's physical interface, or null.
physical_interface* get_physical_interface(const entity& e);
// Puts the physics' entry into the entity services the world frame calls: a body's motion velocity
// after its frame (update_stationary_velocity). The program calls it once at start-up.
void install_physics_services();

}  // namespace zv
