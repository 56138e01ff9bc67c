#pragma once
// physical_behaviour: what steers a body before each step of its physical interface, which owns
// it. The plain behaviour only launches the body; homing_behaviour is the guidance of rockets and
// other guided thrown items.
//
// Rules of the room:
// - A behaviour lives inside its interface (physical_interface::create_behaviour) and is deleted
//   with it; the step calls update before the integration whenever the body is not stuck.
// - A homing body flies along its own facing (its absolute z axis) without gravity: every step its
//   velocity is zeroed and an impulse of speed along the facing is given while thrust remains; it
//   looks for a target among the damageable entities within 35 units (guided, mode bit 0) or flies
//   at a fixed point (point guided, bit 1), turns by its accuracy and wobbles at random.
// - The target and the launching item are other entities, which may be destroyed during the flight:
//   each is held through an entity_handle and answers null once it is gone, named or not.
// - Random draws use the program-wide generator (0..32767): a value r in [-1, 1] is
//   draw * 2 / 32767 - 1, a random sign is +1 for an odd draw.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class entity;
class physical_interface;

class physical_behaviour {
public:
  enum : uint32_t { GUIDED = 0x1, POINT_GUIDED = 0x2 };

  explicit physical_behaviour(physical_interface* owner_interface) : owner(owner_interface) {}
  physical_behaviour(const physical_behaviour&) = delete;
  physical_behaviour& operator=(const physical_behaviour&) = delete;
  virtual ~physical_behaviour() { owner = nullptr; }

  virtual bool is_homing() const { return false; }
  // Once per step, before the integration; nothing here.
  virtual void update(float dt) {}
  // Starts the body afresh: every motion vector zeroed, then an impulse of direction * speed.
  virtual void launch(const vector3d& direction, float speed);

  physical_interface* owner;  // not owned
  uint32_t mode_flags = 0;
};

class homing_behaviour : public physical_behaviour {
public:
  using physical_behaviour::physical_behaviour;

  bool is_homing() const override { return true; }
  // Timers, target upkeep and search, steering, propulsion (homing_behaviour.cpp).
  void update(float dt) override;
  // Draws the first guidance and acceleration delays, clears GRAVITY and launches as the base does.
  void launch(const vector3d& direction, float speed) override;
  // The target (null: none); a target also gives the target point its position.
  void set_target(entity* e);
  // The launching item whose target test filters the candidates (null: none).
  void set_owner_item(entity* item);

  static constexpr float search_radius = 35.0f;

  vector3d target_point{0.0f, 0.0f, 0.0f};  // followed to the target entity while guided
  entity_handle target;                      // not owned
  float speed = 0.0f;                        // the velocity is speed / mass along the facing
  float wobble_timer = 0.0f;
  float guidance_timer = 0.0f;      // steering and searching wait for it
  float acceleration_timer = 0.0f;  // the speed grows once it has run out
  // Below 0 the facing snaps to the target; 1 or more a turn limited by the turn factor; between 0
  // and 1 a constant spin while the target lies outside that cosine; 0 only wobbles.
  float accuracy = 1.0f;
  float turn_factor = 0.35f;  // half turns per second
  float acceleration = 0.0f;  // speed gained per second
  float wobble_interval = 2.0f;
  float guidance_delay = 0.0f;
  float acceleration_delay = 0.0f;
  float wobble_variation = 0.0f;
  float guidance_delay_variation = 0.0f;
  float acceleration_delay_variation = 0.0f;
  float thrust_time = -1.0f;     // seconds of propulsion left; below 0 unlimited
  entity_handle owner_item;  // the launching item, whose target test filters candidates
};

}  // namespace zv
