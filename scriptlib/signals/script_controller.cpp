// The game pads as signallers (CONTROLLER_1 and CONTROLLER_2) and the class "script_controller".
#include <cmath>

#include "core/base/ftol.h"
#include "hwl/input/input_api.h"
#include "scriptlib/signals/script_signallers.h"
#include "world/game/game.h"

namespace zv {

namespace {

// Ties an input of the pad to its pair of signals: the START row has code 20 and raises 28 when
// pressed and 29 when released.
struct pad_button {
  int32_t code;  // the pad's input code
  int pressed;   // its PRESSED signal; RELEASED is the next
};

// In scan order.
constexpr pad_button pad_buttons[] = {
    {20, script_controller::START_PRESSED}, {21, script_controller::SELECT_PRESSED},
    {10, script_controller::X_PRESSED},     {11, script_controller::CIRCLE_PRESSED},
    {13, script_controller::SQUARE_PRESSED}, {14, script_controller::TRIANGLE_PRESSED},
    {16, script_controller::L1_PRESSED},    {18, script_controller::L2_PRESSED},
    {17, script_controller::R1_PRESSED},    {19, script_controller::R2_PRESSED},
    {6, script_controller::L3_PRESSED},     {9, script_controller::R3_PRESSED},
};
// scan() uses the same index for a row here and for its code in scan_codes, so both lists must
// keep the same order and length; a button added to one needs its place in the other.
constexpr int button_count = sizeof pad_buttons / sizeof pad_buttons[0];
// What a scan reads of a pad: the buttons in scan order, then the two stick axes.
constexpr int32_t scan_codes[button_count + 2] = {20, 21, 10, 11, 13, 14, 16, 18, 17, 19, 6, 9,
                                                  script_controller::stick_x_code, script_controller::stick_y_code};
constexpr int scan_code_count = button_count + 2;

// Shared by both controllers: the signals the all-controllers scan produced, raised after it.
bool pending[script_controller::SIGNAL_COUNT] = {};

// The polled devices in number order: the joysticks 1 to 8 in all-controllers mode, else the
// current controller; absent devices and devices without a number are skipped. visit(device,
// number) answers true to stop.
template <class Visit>
bool for_polled_devices(input_manager& im, bool all_controllers, Visit visit) {
  // An absent device answers false, as a visitor that wants to go on does, so the loop below moves
  // on to the next joystick.
  auto one = [&](int32_t number) {
    input_device* d = im.device(number);
    return d != nullptr && d->get_device_number() != -1 && visit(*d, number);
  };
  if (!all_controllers) return one(im.current_controller);
  for (int32_t n = 1; n <= input_max_joysticks; ++n) {
    if (one(n)) return true;
  }
  return false;
}

// Without a game the static queries fall back to the current controller alone.
bool polled_all() { return game::instance != nullptr && game::instance->all_controllers; }

signaller* find_controller(const pooled_string& name) {
  game* g = game::instance;
  if (g == nullptr) return nullptr;
  if (name == "CONTROLLER_1") return g->controller_signallers[0];
  if (name == "CONTROLLER_2") return g->controller_signallers[1];
  return nullptr;
}

}  // namespace

// Looks up again when the device, its input count or the length of the list changes. The codes
// themselves are not compared, so one cache must be used with one list of codes. The pointer given
// back is into the cache and holds until the next lookup that resizes it.
const int32_t* input_index_cache::indices(input_device& device, const int32_t* codes, int count) {
  const int32_t inputs = device.get_input_count();
  if (&device != device_ || inputs != inputs_ || static_cast<int>(indices_.size()) != count) {
    indices_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) indices_[static_cast<size_t>(i)] = device.find_input(codes[i]);
    device_ = &device;
    inputs_ = inputs;
  }
  return indices_.data();
}

int32_t rounded_change(input_device& device, int32_t index, int32_t code) {
  return ftol_truncate(std::round(device.get_value(index, code))) -
         ftol_truncate(std::round(device.get_previous_value(index, code)));
}

void script_controller::poll() {
  const game* g = game::instance;
  if (g == nullptr || !g->active || g->paused) return;
  scan(g->all_controllers);
}

// With one controller each signal is raised as it is found. With all controllers the signals are
// first collected in pending, so the same button pressed on joysticks 2 and 5 gives one signal,
// and callbacks run after every device has been read.
void script_controller::scan(bool all_controllers) {
  input_manager* im = input_manager::instance;
  if (im == nullptr) return;
  bool queued = false;
  auto raise = [&](int signal, int32_t number) {
    if (!all_controllers) {
      raise_signal(signal);
      return;
    }
    // Each device that produces a signal overwrites the number, so with changes on joysticks 2 and
    // 5 the current controller ends as 5, before the first callback runs.
    im->current_controller = number;
    pending[signal] = true;
    queued = true;
  };
  // The stick's PRESSED when the axis passes the threshold outward, RELEASED when it comes back.
  auto stick = [&](input_device& d, int32_t index, int32_t code, int positive, int negative, int32_t number) {
    if (d.get_delta(index, code) == 0.0f) return;  // a stick that stayed put passed no threshold
    // With the threshold 0.8, a move from 0.5 to 0.9 raises the positive PRESSED and one from 0.9
    // to 0.3 its RELEASED.
    const float v = d.get_value(index, code);
    const float p = d.get_previous_value(index, code);
    if (p < stick_threshold && v >= stick_threshold) {
      raise(positive, number);
    } else if (p > stick_threshold && v <= stick_threshold) {
      raise(positive + 1, number);
    }
    // The negative side is tested on its own and not as an else of the positive one: a stick
    // thrown from 0.9 to -0.9 in one frame must raise both RIGHT's RELEASED and LEFT's PRESSED.
    if (p > -stick_threshold && v <= -stick_threshold) {
      raise(negative, number);
    } else if (p < -stick_threshold && v >= -stick_threshold) {
      raise(negative + 1, number);
    }
  };
  for_polled_devices(*im, all_controllers, [&](input_device& d, int32_t number) {
    // Each joystick has its own cache, because a shared one would look up all codes again at each
    // change of device during the all-controllers scan.
    input_index_cache& cache = pads_[number >= 1 && number <= input_max_joysticks ? number : 0];
    const int32_t* index = cache.indices(d, scan_codes, scan_code_count);
    for (int b = 0; b < button_count; ++b) {
      const int32_t change = input_change(d, index[b], scan_codes[b]);
      if (change == 1) {
        raise(pad_buttons[b].pressed, number);
      } else if (change == -1) {
        raise(pad_buttons[b].pressed + 1, number);
      }
    }
    // The positive direction is passed first: RIGHT for x and DOWN for y, since the y axis grows
    // downward.
    stick(d, index[button_count], stick_x_code, RIGHT_PRESSED, LEFT_PRESSED, number);
    stick(d, index[button_count + 1], stick_y_code, DOWN_PRESSED, UP_PRESSED, number);
    // Answering false keeps the visit going, so a signal on one joystick does not hide those of
    // the next.
    return false;
  });
  // With a single controller nothing is queued, as its signals were raised during the scan.
  if (!queued) return;
  for (int s = 0; s < SIGNAL_COUNT; ++s) {
    if (!pending[s]) continue;
    // Cleared before the raise, so the flag is already down while the callbacks of this signal
    // run, and it does not carry over into the next scan.
    pending[s] = false;
    raise_signal(s);
  }
}

// True in the frame of the press and false again while the button is held, because it tests the
// change and not the value. It looks the input up on each call, without the caches of scan(), and
// does not test whether the game is active or paused.
bool script_controller::is_button_down(int32_t code) {
  input_manager* im = input_manager::instance;
  return im != nullptr && for_polled_devices(*im, polled_all(), [code](input_device& d, int32_t) {
           return input_change(d, d.find_input(code), code) == 1;
         });
}

// Tests the present value, not a crossing, so a stick held at -0.9 passes a limit of -0.8 in each
// frame, whereas scan() raises PRESSED once. The limit itself passes.
bool script_controller::axis_at_or_below(int32_t code, float limit) {
  input_manager* im = input_manager::instance;
  return im != nullptr && for_polled_devices(*im, polled_all(), [code, limit](input_device& d, int32_t) {
           return d.get_value(d.find_input(code), code) <= limit;
         });
}

bool script_controller::axis_at_or_above(int32_t code, float limit) {
  input_manager* im = input_manager::instance;
  return im != nullptr && for_polled_devices(*im, polled_all(), [code, limit](input_device& d, int32_t) {
           return d.get_value(d.find_input(code), code) >= limit;
         });
}

void register_script_controller_class() {
  auto* cls = new named_signaller_class("script_controller", find_controller);
  // None of them looks at the controller it was called on.
  bind_member(cls, "is_button_pressed(num)",
              [](script_controller*, int code) { return script_controller::is_button_down(code); });
  // These four use the threshold of scan(), so the queries and the stick signals agree on how far
  // a stick must be pushed.
  bind_member(cls, "is_up_pressed()", [](script_controller*) {
    return script_controller::axis_at_or_below(script_controller::stick_y_code, -script_controller::stick_threshold);
  });
  bind_member(cls, "is_down_pressed()", [](script_controller*) {
    return script_controller::axis_at_or_above(script_controller::stick_y_code, script_controller::stick_threshold);
  });
  bind_member(cls, "is_left_pressed()", [](script_controller*) {
    return script_controller::axis_at_or_below(script_controller::stick_x_code, -script_controller::stick_threshold);
  });
  bind_member(cls, "is_right_pressed()", [](script_controller*) {
    return script_controller::axis_at_or_above(script_controller::stick_x_code, script_controller::stick_threshold);
  });
}

}  // namespace zv
