/*
 * Turns start requests into motor levels for one input device, moved on step by step by
 * frame_advance. live_ describes the current effect, while remaining_ and pause_left_ time its
 * pulses. A timed effect runs a pulse, stops the motor, waits out the pause and asks through
 * restart_now_ for the next pulse in the following step. When no repeats are left, a constant
 * level set aside in saved_ is started again; without one the effect goes idle.
 */
#include "hwl/input/vibration_effect_impl.h"

#include <algorithm>

namespace zv {

// device_ changes only when a start is accepted, so a running effect keeps its device when
// current_controller changes.
bool vibration_effect_impl::may_start() {
  if (manager_.vibration_disabled() || !starts_allowed) return false;
  input_device* d = manager_.device(manager_.current_controller);
  if (!d) return false;
  device_ = d;
  return true;
}

void vibration_effect_impl::send(float level) {
  live_.level = level;
  if (device_) device_->set_vibration(level);
}

// Must run before live_ is overwritten. Both flags are tested because start clears constant but
// leaves resumable as it was. There is one slot, so a later save replaces an earlier one.
void vibration_effect_impl::save_resumable() {
  if (!(live_.constant && live_.resumable)) return;
  if (!running_) live_ = vibration_params{};
  saved_ = live_;
  saved_pending_ = true;
}

void vibration_effect_impl::start(float intensity, float duration, float fade_in, float fade_out,
                                  int32_t repeats, float pause) {
  if (!may_start()) return;
  save_resumable();
  live_.intensity = std::clamp(intensity, 0.0f, 1.0f);
  live_.duration = duration;
  live_.fade_in = fade_in;
  live_.fade_out = fade_out;
  live_.repeats = repeats;
  live_.pause = pause;
  live_.elapsed = 0.0f;
  live_.constant = false;
  remaining_ = duration;
  idle_ = false;
  running_ = true;
  // A fade-in begins at 0; its first ramp value is sent by the next frame_advance.
  send(fade_in > 0.0f ? 0.0f : live_.intensity);
  cut_off_ = cut_off_seconds;
}

// Saves nothing and leaves cut_off_ alone: the new level replaces the live one, and frame_advance
// returns before the cut-off test while the effect is constant.
void vibration_effect_impl::start_constant(float intensity, bool resumable) {
  if (!may_start()) return;
  const float level = std::clamp(intensity, 0.0f, 1.0f);
  live_ = vibration_params{level, -1.0f, 0.0f, 0.0f, -1, -1.0f, level, true, resumable, 0.0f};
  idle_ = false;
  running_ = true;
  send(level);
}

void vibration_effect_impl::start_params(const vibration_params& params) {
  if (!may_start()) return;
  save_resumable();
  live_ = params;
  // Params taken 0.5 s into a 2 s pulse leave 1.5 s to run. The stored level is sent, not the
  // intensity, so a fade goes on from where it was, while the cut-off starts afresh.
  remaining_ = params.duration - params.elapsed;
  idle_ = false;
  running_ = true;
  send(live_.level);
  cut_off_ = cut_off_seconds;
}

vibration_params vibration_effect_impl::get_params() {
  if (!running_) live_ = vibration_params{};
  return live_;
}

void vibration_effect_impl::stop() {
  if (!running_) return;
  live_ = vibration_params{};
  remaining_ = 0.0f;
  running_ = false;
  idle_ = true;
  if (device_) device_->stop_vibration();
}

void vibration_effect_impl::set_level(int32_t level) {
  const input_host& host = input_host_hooks();
  signaller* camera = host.scene_camera ? host.scene_camera() : nullptr;
  // Without a scene camera even a request to stop is ignored.
  if (!camera) return;
  switch (level) {
    case 0:
      camera->clear_raised(rumble_signal_stop);
      stop();
      break;
    case 1:
      camera->clear_raised(rumble_signal_low);
      start_constant(0.4f, true);
      break;
    case 2:
      camera->clear_raised(rumble_signal_medium);
      start_constant(0.7f, true);
      break;
    case 3:
      camera->clear_raised(rumble_signal_high);
      start_constant(1.0f, true);
      break;
    default:
      break;
  }
}

void vibration_effect_impl::frame_advance(float dt) {
  if (manager_.vibration_disabled()) return;
  cut_off_ = std::max(0.0f, cut_off_ - dt);
  if (restart_now_) {
    restart_now_ = false;
    if (live_.repeats > 0) {
      remaining_ = live_.duration;
      running_ = true;
      live_.elapsed = 0.0f;
      send(live_.intensity);
    } else if (saved_pending_) {
      // Copied because start_params takes a reference and may write saved_ through save_resumable
      // before it reads its argument.
      const vibration_params saved = saved_;
      start_params(saved);
      saved_pending_ = false;
    }
    return;
  }
  // A constant effect has no timers to run, so it passes by the cut-off and the hero test too and
  // lasts until a stop or another start.
  if (live_.constant) return;
  remaining_ = std::max(0.0f, remaining_ - dt);
  pause_left_ = std::max(0.0f, pause_left_ - dt);
  live_.elapsed += dt;
  if (cut_off_ == 0.0f && running_) {
    remaining_ = 0.0f;
    live_.repeats = 0;
  }
  // Each ramp is tested once per step.
  if (remaining_ > 0.0f) {
    const float intensity = live_.intensity;
    if (live_.fade_in > 0.0f) {
      const float t = live_.duration * live_.fade_in;
      if (live_.elapsed <= t) send(std::min(live_.elapsed / t * intensity, intensity));
    }
    // For a 4 s pulse with fade_out 0.25 and intensity 0.6, s is 3 s, and at 3.5 s the level is
    // 0.6 - 0.6 * 0.5 / 3 = 0.5.
    if (live_.fade_out > 0.0f) {
      const float s = live_.duration - live_.fade_out * live_.duration;
      // The fall is measured against the fade's start, so a short fade ends above 0.
      if (live_.elapsed >= s) send(std::max(0.0f, intensity - intensity * (live_.elapsed - s) / s));
    }
  }
  const input_host& host = input_host_hooks();
  if (host.hero_dead && host.hero_dead()) {
    remaining_ = 0.0f;
    live_.repeats = 0;
  }
  if (remaining_ == 0.0f) {
    // running_ is still true only in the step that ends a pulse, so the motor stop and the
    // countdown of repeats happen once per pulse, not in each step of the pause.
    if (running_) {
      if (device_) device_->stop_vibration();
      pause_left_ = live_.pause;
      live_.repeats -= 1;
      running_ = false;
    }
    if (live_.repeats > 0) {
      // The pulse itself starts in the next step, so even a zero pause leaves the motor off for
      // one step.
      if (pause_left_ == 0.0f) restart_now_ = true;
    } else if (saved_pending_) {
      restart_now_ = true;
    } else {
      live_ = vibration_params{};
      running_ = false;
      idle_ = true;
    }
  }
}

}  // namespace zv
