#pragma once
// The device system on SDL2: the keyboard state by scan code, the relative mouse with its wheel
// (120 per notch) and buttons, SDL joysticks packed into the joystick layout (axes X, Y, Z, Rx, Ry,
// Rz, then two sliders; up to four hats; buttons), and joystick rumble for the constant force.
// Access follows the window's input focus (foreground devices); without a window every device
// counts as in the foreground. Mouse motion and wheel notches gathered while the game was not in
// the foreground are dropped when it gets the focus back. A pad unplugged keeps its slot: when SDL
// reports pads plugged in or out, a lost pad re-opens the attached pad of the same GUID that no
// other slot holds. Only this file's source includes SDL.

#include "hwl/input/di_backend.h"

struct SDL_Window;

namespace zv {

class sdl_input_backend final : public di_backend {
public:
  // Starts SDL's joystick and event subsystems (false from ok() when that fails). window may be
  // null (no focus rule, no cursor position).
  sdl_input_backend(SDL_Window* window, bool windowed);
  ~sdl_input_backend() override;
  sdl_input_backend(const sdl_input_backend&) = delete;
  sdl_input_backend& operator=(const sdl_input_backend&) = delete;

  bool ok() const { return ok_; }

  di_result enum_devices(node_vector<di_device_instance>& devices) override;
  di_result create_device(const di_device_instance& instance, di_raw_device*& device) override;
  bool cursor_and_window(int32_t& x, int32_t& y, int32_t& left, int32_t& top, int32_t& width,
                         int32_t& height) override;
  bool windowed() override { return windowed_; }

  // Whether the window has the input focus (true without a window).
  bool foreground() const;

private:
  SDL_Window* window_;
  bool windowed_;
  bool ok_ = false;
};

}  // namespace zv
