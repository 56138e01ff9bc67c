#pragma once
// The current controller's vibration effect: pulses with fades, repeats and pauses, endless levels,
// a resumable level saved under a timed pulse, and the 5-second cut-off of timed effects.

#include <cstdint>

#include "hwl/input/input_api.h"

namespace zv {

class vibration_effect_impl final : public vibration_effect {
public:
  // The manager whose flags, current controller and devices the effect uses.
  explicit vibration_effect_impl(input_manager& manager) : manager_(manager) {}

  void start(float intensity, float duration, float fade_in, float fade_out, int32_t repeats,
             float pause) override;
  void start_constant(float intensity, bool resumable) override;
  void start_params(const vibration_params& params) override;
  vibration_params get_params() override;
  void stop() override;
  void set_level(int32_t level) override;
  void frame_advance(float dt) override;
  bool is_running() const override { return running_; }
  float get_level() const override { return live_.level; }
  bool is_idle() const override { return idle_; }

  const vibration_params& live() const { return live_; }
  const vibration_params& saved() const { return saved_; }
  bool saved_pending() const { return saved_pending_; }
  input_device* device() const { return device_; }

  static constexpr float cut_off_seconds = 5.0f;

private:
  // Vibration on, starts allowed and a current controller device (which becomes the device).
  bool may_start();
  // Step 1 of the timed starts: a constant resumable live effect is saved.
  void save_resumable();
  void send(float level);

  input_manager& manager_;
  input_device* device_ = nullptr;
  vibration_params live_{};
  vibration_params saved_{};
  float remaining_ = 0.0f;
  float pause_left_ = 0.0f;
  float cut_off_ = 0.0f;
  bool running_ = false;
  bool idle_ = true;
  bool saved_pending_ = false;
  bool restart_now_ = false;
};

}  // namespace zv
