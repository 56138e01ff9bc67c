#pragma once
// helicopter_locomotion: the kind that hovers and flies nose first (kind 4, types "helicopter"
// and "heli"). It turns toward its steering point with a limit that grows near the destination,
// slows while the point lies off the nose, never moves sideways, pitches its nose down and banks
// into turns; its engine sounds run as a small state machine of loops joined by one-shot
// transitions, each new loop fading in over 2 seconds.
//
// Rules of the room:
// - Sound groups from the entity's sound component: loops "hover", "fly", "turbo"; once "accel",
//   "decel" (0.35 s), "turbo_accel" (0.75 s), "turbo_decel" (0.35 s), "bank_left", "bank_right".
//   A group that fails once is missing for good; with all sounds off nothing is marked missing.
// - "HOVER" and "FLY" play on channel 2 (flags 0xA05), the bank poses "BANK_LEFT" and
//   "BANK_RIGHT" on channel 3 (flags 0x201, time scale 0, posed by the bank's share of max_bank).
//   A vehicle's driver mirrors them under the vehicle link's name and "_" (the gaits under the
//   plain name when the link's name is empty, the poses always prefixed).
// - While the body's physics holds flag 4 the step does nothing at all.
// - Main thread only.

#include "ai/locomotion/flying_locomotion.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class entity_anim;

class helicopter_locomotion : public flying_locomotion {
public:
  explicit helicopter_locomotion(ai_component* owning_ai);
  ~helicopter_locomotion() override;

  locomotion* clone(ai_component* new_owner) const override;
  void begin_move() override;
  void end_move() override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void jockey_step(const vector3d& direction, float dt) override;
  bool kind_step(float dt) override;
  void release_move_anims(bool force) override;
  void first_frame_hook() override { loop_hover(); }
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  static locomotion* make(ai_component* owner) { return new helicopter_locomotion(owner); }

  // Engine sounds.
  bool play_loop(const char* group);
  bool play_transition(const char* group);
  void start_accel_sound();
  void start_decel_sound();
  void start_turbo();
  void end_turbo();
  void loop_hover();
  void loop_fly();
  void loop_turbo();

  // The speed factor of a move whose steering point lies yaw_off radians off the nose, dist away.
  float speed_factor(float yaw_off, float dist) const;

  float walk_pitch = 0.2617994f;
  float run_pitch = 0.5235988f;
  audInstanceId loop_sound = 0;
  audInstanceId transition_sound = 0;
  bool pending_accel = false;
  bool pending_decel = false;
  bool pending_turbo_accel = false;
  bool pending_turbo_decel = false;
  float transition_time = 0.0f;
  bool missing_hover = false;
  bool missing_fly = false;
  bool missing_turbo = false;
  bool missing_accel = false;
  bool missing_decel = false;
  bool missing_bank_left = false;
  bool missing_bank_right = false;
  bool missing_turbo_accel = false;
  bool missing_turbo_decel = false;
  bool bank_sound_armed = true;
  float loop_volume = 0.0f;
  float loop_fade = 0.0f;

private:
  void start_transition(const char* group, bool& missing, bool& pending, float time);
  void start_loop(const char* group, bool& missing);
  // Plays the set on the channel and mirrors it on the driver (see the rules above).
  entity_anim* play_mirrored(int channel, const char* set, uint32_t flags, bool always_prefixed, float timescale);
  void bank_pose(float b0);
};

}  // namespace zv
