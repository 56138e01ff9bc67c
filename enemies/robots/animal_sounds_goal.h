#pragma once
// animal_sounds_goal: ANIMAL_SOUNDS ("animal_sounds:"), an animal's calls: at random intervals the
// AI's voice says HOWL at a volume that drifts from call to call.
//
// Rules of the room:
// - A background goal: its priority is always 0.01, so it runs only while nothing else wants to.
// - The timer runs down in compute_priority whether the goal runs or not; only the running goal's
//   think calls. A call draws the next delay (sound_delay + u x sound_delay_var, which may be
//   negative: the next think calls again) and moves the volume one unclamped step; activation draws
//   the first delay in 0..sound_delay + sound_delay_var and moves the volume one step clamped to
//   0..1.
// - Random draws come from the program-wide generator. A clone carries the four tuning values.
// - Main thread only.

#include "ai/goals/ai_goal.h"

namespace zv {

class animal_sounds_goal : public ai_goal {
public:
  static constexpr float howl_level = 1.3f;

  explicit animal_sounds_goal(ai_component* owning_ai);

  float think(float dt) override;
  ai_goal* clone(ai_component* new_owner) override;
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  void update_timers(float dt) override;
  float compute_priority(float dt) override;
  void activate() override;
  bool set_num(const packed_name& name, float value) override;
  bool get_num(const packed_name& name, float& out) override;

  float sound_timer = 0.0f;
  float sound_delay = 2.0f;
  float sound_delay_var = 1.0f;
  float volume = 0.8f;
  float volume_var = 0.2f;
};

}  // namespace zv
