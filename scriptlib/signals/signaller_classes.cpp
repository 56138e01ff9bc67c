// The classes "signaller", "script_keyboard", "script_mouse" and "script_mfg", the signal names of
// the library's signal sources, and the maker of the game's input objects.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/error_report.h"
#include "core/signal/signal_manager.h"
#include "scriptlib/signals/script_signallers.h"
#include "world/game/game.h"

namespace zv {

namespace {

// The pad's named signals, in number order from 0; each name gives a PRESSED and a RELEASED.
const char* const pad_signal_names[] = {"X",  "SQUARE", "TRIANGLE", "CIRCLE", "L1",   "L2",    "R1",    "R2",
                                        "L3", "R3",     "LEFT",     "RIGHT",  "UP",   "DOWN",  "START", "SELECT"};
// Without a signal manager the name is dropped silently, so the manager must exist before the
// registration. The index is narrowed to 16 bits; the largest one used for the pad is 63.
void register_signal(const char* name, int index) {
  if (signal_manager::instance != nullptr) signal_manager::instance->register_signal(pooled_string(name), static_cast<uint16_t>(index));
}

// The format must hold exactly one %d. The names made here are well under 64 characters; a longer
// one would be cut by snprintf and registered under the shortened name.
void register_formatted(const char* format, int number, int index) {
  char name[64];
  std::snprintf(name, sizeof name, format, number);
  register_signal(name, index);
}

// The numbers come from counting, not from the enum of script_controller, so the order of
// pad_signal_names must match it. Entry i, from 0, takes 2i and 2i + 1: LEFT is entry 10 and gets
// 20 and 21.
void register_controller_names() {
  int index = 0;
  for (const char* button : pad_signal_names) {
    register_signal((std::string("script_controller::") + button + "_PRESSED").c_str(), index++);
    register_signal((std::string("script_controller::") + button + "_RELEASED").c_str(), index++);
  }
  // The 16 named inputs use up 0 to 31, and this loop goes on from there: DI_B0 gets 32 and DI_B31
  // gets 63, the last number of the signal list.
  for (int b = 0; index < script_controller::SIGNAL_COUNT; ++b) register_formatted("script_controller::DI_B%d_PRESSED", b, index++);
}

void register_mouse_names() {
  register_signal("script_mouse::MSE_MOVED", mouse_signaller::MSE_MOVED);
  // The same formula as in mouse_signaller::scan(), which raises by number: button 1 has 1 and 2,
  // button 8 has 15 and 16, and 0 is left for the movement.
  for (int b = 1; b <= 8; ++b) {
    register_formatted("script_mouse::B%d_PRESSED", b, 2 * b - 1);
    register_formatted("script_mouse::B%d_RELEASED", b, 2 * b);
  }
}

void register_keyboard_names() {
  register_signal("script_keyboard::KEY_DOWN", keyboard_signaller::KEY_DOWN);
  register_signal("script_keyboard::KEY_UP", keyboard_signaller::KEY_UP);
  register_signal("script_keyboard::CHARACTER", keyboard_signaller::CHARACTER);
}

void register_mfg_names() {
  // The number in the name is the signal's index, so SIGNAL_5 is the signal that raise_signal(5)
  // raises from a script.
  for (int i = 0; i < mfg_signaller::SCRIPT_SIGNALS; ++i) register_formatted("script_mfg::SIGNAL_%d", i, i);
  register_signal("script_mfg::MUSIC_TRACK_SWITCH", mfg_signaller::MUSIC_TRACK_SWITCH);
  register_signal("script_mfg::MUSIC_FINISHED", mfg_signaller::MUSIC_FINISHED);
}

// The test for the game comes first because the answer reads a member of it. Without a game the
// name is unknown, like any other text.
signaller* find_keyboard(const pooled_string& name) {
  return game::instance != nullptr && name == "KEYBOARD_1" ? game::instance->keyboard_signaller : nullptr;
}
signaller* find_mouse(const pooled_string& name) {
  return game::instance != nullptr && name == "MOUSE_1" ? game::instance->mouse_signaller : nullptr;
}
// The MFG is a part of the game object and not a pointer in it, so its address is valid whenever
// there is a game, and for as long as that game lives.
signaller* find_mfg(const pooled_string& name) {
  return game::instance != nullptr && name == "MFG" ? &game::instance->mfg : nullptr;
}

}  // namespace

// The cast checks the real type: a handle that belongs to another kind of signaller, such as the
// mouse, gives null instead of a wrongly typed object.
mfg_signaller* script_handle_kind<mfg_signaller>::find(uint32_t handle) {
  return dynamic_cast<mfg_signaller*>(signaller::from_script_handle(handle));
}
uint32_t script_handle_kind<mfg_signaller>::handle_of(mfg_signaller& m) { return m.script_handle(); }

// The 4 is the size of a value in bytes and must agree with what read_value writes: one 32-bit
// handle.
named_signaller_class::named_signaller_class(const char* class_name, lookup find)
    : script_library_class(class_name, 4, "signaller"), find_(find) {}

// Turns the lookup's null into the handle 0, so a caller need not tell an unknown name from an
// object that is not there at present.
uint32_t named_signaller_class::find_instance(const pooled_string& instance_name) {
  signaller* s = find_(instance_name);
  return s != nullptr ? s->script_handle() : 0;
}

// The upper-casing happens here and not in find_instance, so "mouse_1" read as a value finds
// MOUSE_1, while the same text given to find_instance directly answers 0.
void named_signaller_class::read_value(script_value_source& source, void* destination) {
  const uint32_t handle = find_instance(upper_case(source.read_string()));
  // The destination has no type, so the handle is copied as bytes, which asks nothing of its
  // alignment. An unknown name also writes, storing 0 over the old value.
  std::memcpy(destination, &handle, 4);
}

// The caller owns the new object. Both controllers are of the same class and do not know their
// number; which one a script gets depends on the place in the game's controller_signallers where
// it is kept.
script_input_signaller* make_script_input_signaller(script_input_kind kind) {
  switch (kind) {
    case script_input_kind::controller_1:
    case script_input_kind::controller_2: return new script_controller();
    case script_input_kind::mouse: return new mouse_signaller();
    case script_input_kind::keyboard: return new keyboard_signaller();
  }
  // Reached only with a value that is none of the enumerators, since each of those returns above.
  return nullptr;
}

void register_script_signal_names(const char* class_name) {
  const pooled_string name(class_name);
  if (name == "script_controller") {
    register_controller_names();
  } else if (name == "script_mouse") {
    register_mouse_names();
  } else if (name == "script_keyboard") {
    register_keyboard_names();
  } else if (name == "script_mfg") {
    register_mfg_names();
  }
}

void clear_script_keyboard_input() {}

// The members take the base type signaller, so they work through its interface alone and need no
// knowledge of whether a pad, the keyboard or another source is behind the handle.
void register_signaller_class() {
  auto* cls = new script_library_class("signaller", 4);
  bind_member(cls, "enable_signals()", [](signaller& s) { s.enable_signals(); });
  bind_member(cls, "disable_signals()", [](signaller& s) { s.disable_signals(); });
  bind_member(cls, "clear_callbacks()", [](signaller& s) { s.clear_script_callbacks(); });
  bind_member(cls, "clear_callback(str)", [](signaller& s, const pooled_string& function_name) {
    s.clear_callback_by_name(function_name);
  });
}

void register_script_keyboard_class() { new named_signaller_class("script_keyboard", find_keyboard); }

void register_script_mouse_class() { new named_signaller_class("script_mouse", find_mouse); }

void register_script_mfg_class() {
  auto* cls = new named_signaller_class("script_mfg", find_mfg);
  // Signals 32 and 33 are the music's, never a script's.
  bind_member(cls, "raise_signal(num)", [](mfg_signaller& mfg, int index) {
    // The lower bound matters as well, since a script can pass a negative number. With 31 the
    // signal is raised; with 32 or -1 there is a warning and no signal.
    if (index >= 0 && index < mfg_signaller::SCRIPT_SIGNALS) {
      mfg.raise_signal(index);
    } else {
      warningf("The MFG only has 0-31 as valid signals, you passed in %d", index);
    }
  });
}

}  // namespace zv
