// The keyboard and the mouse as signallers: each frame's key and button changes of their devices
// become signals.
#include "hwl/input/input_api.h"
#include "scriptlib/signals/script_signallers.h"
#include "world/game/game.h"

namespace zv {

namespace {

// Keys 1 to 26 are the letters, and adding 64 gives their ASCII capitals: key 1 gives 65, "A", and
// key 26 gives 90, "Z".
constexpr int32_t letter_a = 1;
constexpr int32_t letter_z = 26;
constexpr int32_t letter_to_character = 64;  // key 1 is "A"

// What a mouse scan reads: x, y, then the buttons 1 to 8.
constexpr int32_t mouse_codes[] = {mouse_code_x,
                                   mouse_code_y,
                                   mouse_code_first_button,
                                   mouse_code_first_button + 1,
                                   mouse_code_first_button + 2,
                                   mouse_code_first_button + 3,
                                   mouse_code_first_button + 4,
                                   mouse_code_first_button + 5,
                                   mouse_code_first_button + 6,
                                   mouse_code_first_button + 7};
constexpr int mouse_code_count = sizeof mouse_codes / sizeof mouse_codes[0];

bool in_menus(const game& g) { return g.in_front_end || g.menu_flag; }

// Gives null without an input manager; both scans then leave without raising anything.
input_device* device_of(int32_t number) {
  return input_manager::instance != nullptr ? input_manager::instance->device(number) : nullptr;
}

}  // namespace

void keyboard_signaller::poll() {
  if (game::instance != nullptr) scan(in_menus(*game::instance));
}

// Stops at the first key it reports, so a second change in the same frame raises nothing. In the
// menus, a release of key 5 hides a press of key 9 in that frame.
void keyboard_signaller::scan(bool menus) {
  input_device* d = device_of(device_number);
  if (d == nullptr) return;
  const int32_t count = d->get_input_count();
  if (count <= 0) return;
  // A key's number is also its input code, so the list is simply 0, 1, 2 and so on. It is rebuilt
  // when the number of inputs changes, which also makes the index cache look up again.
  if (static_cast<int32_t>(codes_.size()) != count) {
    codes_.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) codes_[static_cast<size_t>(k)] = k;
  }
  const int32_t* index = keys_.indices(*d, codes_.data(), count);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t change = input_change(*d, index[k], k);
    if (change == 1) {
      // Stored before the raise, so that a callback on KEY_DOWN already reads the new key.
      last_key_down = k;
      raise_signal(KEY_DOWN);
      // One press in the menus gives two signals, KEY_DOWN and then CHARACTER: key 3 raises the
      // second with last_character 67, "C".
      if (menus && k >= letter_a && k <= letter_z) {
        last_character = k + letter_to_character;
        raise_signal(CHARACTER);
      }
      return;
    }
    // Outside the menus a release does not end the scan, so a press of a higher-numbered key in
    // the same frame is still found.
    if (change == -1 && menus) {
      last_key_up = k;
      raise_signal(KEY_UP);
      return;
    }
  }
}

void mouse_signaller::poll() {
  if (game::instance != nullptr && in_menus(*game::instance)) scan();
}

void mouse_signaller::scan() {
  input_device* d = device_of(device_number);
  if (d == nullptr) return;
  const int32_t* index = inputs_.indices(*d, mouse_codes, mouse_code_count);
  for (int b = 1; b <= 8; ++b) {
    // The two axes take the first two places of the list, so button b is at b + 1. Button 3 is
    // read at place 4 and raises 5 when pressed and 6 when released. Unlike the keyboard, the loop
    // goes on after a change.
    const int32_t change = input_change(*d, index[b + 1], mouse_codes[b + 1]);
    if (change == 1) {
      raise_signal(2 * b - 1);
    } else if (change == -1) {
      raise_signal(2 * b);
    }
  }
  // One signal covers both axes, after the buttons. The change is one of rounded values, so a move
  // from 0.2 to 0.4 raises nothing.
  if (input_change(*d, index[0], mouse_codes[0]) != 0 || input_change(*d, index[1], mouse_codes[1]) != 0) {
    raise_signal(MSE_MOVED);
  }
}

}  // namespace zv
