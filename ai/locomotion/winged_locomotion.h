#pragma once
// winged_locomotion: the kind of flapping and soaring fliers (kind 3, type "winged"). Level flight
// goes at forward_speed, a climb at up_speed and a dive at down_speed, blended by the steepness of
// the flight whatever the run flag; the vertical step is smoothed by the air brakes. The body
// moves itself (slid along walls): the physics velocity never moves it.
//
// Rules of the room:
// - Channel 2 blends two of the flight animations (table below, flags 0xA05) by the smoothed
//   steepness. Level flight soars or flaps, picked at random on entering it, and may switch only
//   after min_flap_loop completed loops, with a chance per loop of (loops + 1) / the modulus.
//   A loop is complete when the channel's time runs back (it wrapped since the last frame).
// - A vehicle's driver blends the same animations under the vehicle link's name and "_".
// - The three integer settings truncate through ftol_truncate; the two moduli are at least 1
//   however they are set, so the switch test never divides by 0.
// - Random picks come from the program-wide generator (zv_rand).
// - Main thread only.

#include "ai/locomotion/flying_locomotion.h"

namespace zv {

class winged_locomotion : public flying_locomotion {
public:
  enum : int32_t {
    FLY_IDLE,
    FLY_FORWARD,
    FLY_FORWARD_FLAP,
    FLY_FORWARD_45_UP,
    FLY_FORWARD_45_DOWN,
    FLY_ASCEND,
    FLY_DESCEND,
    FLY_BACKWARD
  };
  static const char* const flight_anims[8];

  explicit winged_locomotion(ai_component* owning_ai);

  locomotion* clone(ai_component* new_owner) const override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  bool kind_step(float dt) override;
  bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  static locomotion* make(ai_component* owner) { return new winged_locomotion(owner); }

  // Picks and blends the channel-2 flight animations for this frame's motion.
  void update_flight_animation(const vector3d& motion, float dt);

  float weight_a = 0.0f;
  float weight_b = 1.0f;
  float vertical_step = 0.0f;
  float steepness = 1.0f;
  float blend_speed = 0.75f;
  float air_brakes = 0.125f;
  float forward_speed = 10.0f;
  float backward_speed = 6.0f;
  float up_speed = 4.0f;
  float down_speed = 8.0f;
  float turn_factor = 0.125f;
  // Factors on the seven speed settings above (1.0: as set), which goals change to fit a flight to
  // the distance it covers; not read from files and not copied by clone.
  struct speed_modifiers {
    float blend_speed = 1.0f;
    float air_brakes = 1.0f;
    float forward_speed = 1.0f;
    float backward_speed = 1.0f;
    float up_speed = 1.0f;
    float down_speed = 1.0f;
    float turn_factor = 1.0f;
  } mods;
  int32_t loop_count = 0;
  int32_t min_flap_loop = 3;
  int32_t flap_loop_mod = 15;
  int32_t soar_loop_mod = 10;
  bool hovering = true;
  int32_t anim_a = FLY_FORWARD;
  int32_t anim_b = FLY_IDLE;
  // The channel-2 time seen last frame, by which a completed loop shows.
  float last_flight_time = 0.0f;

private:
  void restart_flight_animation();
};

}  // namespace zv
