#pragma once
// grenade: the flying projectile of a thrown item. Taken from the item's pool and launched, it
// flies under its physical interface, arms, bounces or sticks, waits for its fuse, a contact, a
// target in reach, a laser tripwire or a radio signal, then explodes: the item's explode effect,
// damage in its radius, other volatile grenades set off, switches toggled, sub-munitions launched,
// and back to the pool. All numbers and switches come from the item; the grenade keeps its flight.
//
// Rules of the room:
// - The item, the thrower, the visual entity, the laser beam and whatever the grenade hangs from
//   are held by handles: a destroyed one is null, never a stale pointer.
// - Explosion kinds: 0 proximity, 1 contact or direct hit, 2 fuse or sticky lifetime, 3 laser trip,
//   4 radio, 5 volatile chain, 6 what it stuck to went out of reach. Only 0, 2, 3 and 4 spawn mirvs.
// - Signals: the entity's 38, then "grenade::EXPLODE" (38); the name is registered with the other
//   signaller names by register_grenade_signals.
// - A laser mine arms when it sticks (laser_arming set by the stick).
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/base/entity.h"
#include "entity/base/entity_handle.h"

namespace zv {

class thrown_item;
struct grenade_pool;

class grenade : public entity {
public:
  static constexpr int EXPLODE_SIGNAL = 38;
  static constexpr int SIGNAL_COUNT_WITH_OWN = 39;
  enum kind : int { PROXIMITY = 0, CONTACT = 1, FUSE = 2, LASER = 3, RADIO = 4, CHAIN = 5, LOST_HOLD = 6 };
  static constexpr float laser_reach = 100.0f;
  static constexpr float laser_interval = 0.25f;

  explicit grenade(const entity_id& identity);
  ~grenade() override;

  void construct_signal_list() override { make_signal_list(SIGNAL_COUNT_WITH_OWN); }
  pooled_string get_signal_name(int index) override;
  void frame_advance(float dt) override;
  void render(render_context* context, int pass_flags, float alpha) override;
  bool is_a_grenade() const override { return true; }
  bool is_guided() const override;
  bool needs_frame_advance() const override { return !inactive; }

  entity* find_target(const vector3d& start, const vector3d& end, vector3d& point, int& found_kind);
  bool touches(entity* e, const vector3d& start, const vector3d& end, vector3d& point, int& found_kind);
  // The entity's own reset (by new flags) stays reachable beside the pool's.
  using entity::reset;
  void reset(bool use_up_detonator);
  bool explode(int explosion_kind, entity* hit);
  void intercept();
  // Explodes (radio) when source raises RADIO_DETONATE, once.
  void listen_for_radio(entity* source);
  void stop_listening();
  // "grenade::EXPLODE" as a suffix gives 38, else the entity's answer.
  static int get_signal_id(const char* text);

  thrown_item* get_item() const;
  entity* get_owner() const;
  bool is_stuck() const;

  bool inactive = true;
  bool armed = false;
  bool exploded = false;
  bool clear_of_owner = false;
  bool laser_arming = false;
  bool first_frame = true;
  bool further = true;
  entity_handle item;
  float fuse = 0.0f;
  float arm_time = 0.0f;
  float scale = 1.0f;
  float laser_timer = 0.0f;
  float laser_length = -1.0f;
  entity_handle laser_beam;
  float stuck_time = 0.0f;
  int32_t loop_sound = 0;
  int32_t arm_loop_sound = 0;
  entity_handle radio_source;  // whose RADIO_DETONATE the grenade listens to
  int radio_callback = 0;
  entity_handle visual;
  bool owns_beam = false;    // made while no world stood
  bool owns_visual = false;
  // The pool the grenade was made for, which it rejoins as idle when it resets; null once the pool
  // is gone. The pool outlives the item that threw it while copies of the item share it.
  grenade_pool* home = nullptr;

private:
  void arm();
  void update_laser();
  void stop_sounds();
};

// Enters "grenade::EXPLODE" (38) in the signal manager.
void register_grenade_signals();

}  // namespace zv
