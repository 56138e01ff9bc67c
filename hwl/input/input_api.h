#pragma once
// The input layer as the engine calls it: devices, game controls, controller vibration, key
// bindings and demos.
//
// Rules of the room:
// - The game never reads a device. It registers numbered game controls, binds each to inputs of
//   devices and reads a control's value (the sum over its bindings) or its change since the previous
//   poll. Values are floats: buttons 0 or 1, axes -1 to 1; a digital control reads every binding
//   as -1, 0 or 1 (beyond plus or minus 0.75, strictly).
// - Device numbers: 1 to 8 the joysticks in the order found, 9 the keyboard, 10 the mouse. A binding
//   made with a number below 9 reads the current controller at read time.
// - Every control read passes the demo recorder, which records it or answers with the recorded
//   value; reads of unregistered or unbound controls and reads an override answers do not.
// - Devices are polled once at the start of each application frame (poll_devices); reads during
//   the frame are array look-ups. A device that loses access keeps its values and is retried.
// - The engine sees only the abstract classes below and their process-wide instances; the real
//   layer (hwl/input, on SDL2) installs them, tests install the doubles of hwl/input/testing/.
// - What the layer needs of the game and the world comes through input_host, filled by the game.
// - Main thread only; nothing here is locked.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/signal/signaller.h"

namespace zv {

// Device numbers.
inline constexpr int32_t input_max_joysticks = 8;
inline constexpr int32_t input_keyboard_number = 9;
inline constexpr int32_t input_mouse_number = 10;

// Mouse input codes: 0 x, 1 y, 2 wheel, 3 to 10 the buttons 0 to 7.
inline constexpr int32_t mouse_code_x = 0;
inline constexpr int32_t mouse_code_y = 1;
inline constexpr int32_t mouse_code_wheel = 2;
inline constexpr int32_t mouse_code_first_button = 3;

// One input device: a list of inputs addressed by an input index, each with a current value, the
// value before the last poll and their difference. Callers translate a device-independent input
// code into an index once (find_input) and then read with both, because a hat answers differently
// by code. The virtual operations are in the layer's fixed slot order.
class input_device {
public:
  // Name of a raw key code (a scan code; every device answers from the keyboard's name table).
  virtual const char* get_input_name(int32_t raw_code) = 0;
  virtual const char* get_name() = 0;            // the device's name
  virtual int32_t get_device_number() = 0;       // 1..10, -1 until set
  virtual int32_t get_input_count() = 0;
  // The index of the input an input code names, -1 when the device has no such input.
  virtual int32_t find_input(int32_t input_code) = 0;
  // Reads of one input; an index out of range reads 0.
  virtual float get_value(int32_t index, int32_t input_code) = 0;
  virtual float get_previous_value(int32_t index, int32_t input_code) = 0;
  virtual float get_delta(int32_t index, int32_t input_code) = 0;
  // Reads the device's whole state for this frame.
  virtual void poll() = 0;
  // Key code (0 to 104) to the device's scan code, and back; the base passes the value through.
  virtual uint8_t key_to_scan_code(int32_t key_code) { return static_cast<uint8_t>(key_code); }
  virtual uint8_t scan_code_to_key(int32_t scan_code) { return static_cast<uint8_t>(scan_code); }
  virtual ~input_device() = default;
  virtual bool is_connected() { return true; }
  virtual void device_update_hook() {}
  virtual void play_effect_hook(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  // Motor level 0..1; devices without force feedback ignore it.
  virtual void set_vibration(float level) = 0;
  virtual void stop_vibration() = 0;
  virtual bool supports_vibration() = 0;
};

// One binding of a control to an input.
struct input_binding {
  int32_t device_number = 0;  // below 9: the current controller at read time
  int32_t input_index = 0;    // what the device answered for input_code when the binding was made
  int32_t input_code = 0;     // device-independent code: key code, mouse code or pad code
};

// A control as registered: a unique id, the analog flag (nonzero = analog) and its bindings.
struct game_control {
  int32_t id = 0;
  int32_t analog = 0;
  node_vector<input_binding> bindings;
};

// Answers every state or delta read instead of the bindings while installed.
using control_override = float (*)(int32_t control_id);

// The parameters of one vibration. The reset state is {-1, -1, 0, 0, -1, -1, 0, false, true, 0}.
struct vibration_params {
  float intensity = -1.0f;  // 0..1
  float duration = -1.0f;   // seconds of one pulse
  float fade_in = 0.0f;     // part of the duration over which the level rises
  float fade_out = 0.0f;    // part of the duration, at the end, over which it falls
  int32_t repeats = -1;     // number of pulses
  float pause = -1.0f;      // seconds between pulses
  float level = 0.0f;       // the level last sent to the device
  bool constant = false;    // endless, no timing
  bool resumable = true;    // a constant level that a timed pulse may interrupt and that comes back
  float elapsed = 0.0f;     // seconds since the pulse started
};

// Three presets that nothing starts; kept as the designers left them.
inline constexpr vibration_params vibration_preset_long{1.0f, 8.0f, 0.25f, 0.5f, 1, 0.3f};
inline constexpr vibration_params vibration_preset_triple{0.5f, 0.5f, 0.0f, 0.0f, 3, 0.25f};
inline constexpr vibration_params vibration_preset_fade{1.0f, 4.0f, 0.0f, 0.5f, 1, 0.3f};

// The current controller's vibration: timed pulses with fades, repeats and pauses, or an endless
// constant level. A timed pulse over a resumable constant level saves it and restores it after.
// Start operations do nothing while vibration is disabled, starts are not allowed, or the current
// controller has no device.
class vibration_effect {
public:
  virtual ~vibration_effect() = default;
  // A timed effect; intensity clamped to 0..1. A fade-in starts at level 0.
  virtual void start(float intensity, float duration, float fade_in, float fade_out, int32_t repeats,
                     float pause) = 0;
  // An endless level (clamped to 0..1) replacing the live effect without saving it.
  virtual void start_constant(float intensity, bool resumable) = 0;
  // Restores a complete parameter set, running (a saved effect, or the pause menu's resume).
  virtual void start_params(const vibration_params& params) = 0;
  // The live parameters; reset first when nothing runs.
  virtual vibration_params get_params() = 0;
  // Stops a running effect and the motor; the effect becomes idle.
  virtual void stop() = 0;
  // Scene rumble request: 0 stop, 1 to 3 constant 0.4, 0.7, 1.0; only while the world has a scene
  // camera, whose matching raised signal is taken off.
  virtual void set_level(int32_t level) = 0;
  // One time step; the input manager calls it while the effect is not idle.
  virtual void frame_advance(float dt) = 0;
  virtual bool is_running() const = 0;
  virtual float get_level() const = 0;  // the level last sent
  virtual bool is_idle() const = 0;

  // Switched by the script function set_vibration_resume(num); while false nothing starts.
  bool starts_allowed = true;
};

// The one input manager: devices by number, the controls with their bindings, the current
// controller, the overrides of the automatic test mode and the scene rumble requests.
class input_manager {
public:
  static inline input_manager* instance = nullptr;  // made by the application after the devices

  virtual ~input_manager() = default;

  // Stores the device under its number (replacing an earlier one) and, for 1 to 10, in its slot.
  virtual void add_device(input_device* device) = 0;
  // The device of that number, or null.
  virtual input_device* find_device(int32_t number) = 0;
  // Asks the system for every attached device again and adds each (joysticks numbered from 1).
  virtual void enumerate_devices() = 0;
  // Registers a control under its id; an existing one is replaced whole.
  virtual void add_control(const game_control& control) = 0;
  // Appends a binding when the device of exactly that number exists, has the input and the control
  // is registered; otherwise nothing changes.
  virtual void bind_control(int32_t control_id, int32_t device_number, int32_t input_code) = 0;
  // Empties every control's binding list; the controls stay registered.
  virtual void clear_bindings() = 0;
  // Polls every device in ascending number; once at the start of every application frame.
  virtual void poll_devices() = 0;
  // The sum over the control's bindings, through the demo recorder; 0 for an unregistered or
  // unbound control.
  virtual float get_control_state(int32_t control_id) = 0;
  // The change since the previous poll: digital bindings give -1, 0 or 1 each.
  virtual float get_control_delta(int32_t control_id) = 0;
  // The delta when it equals the state (the frame a digital control left 0), else 0.
  virtual float control_pressed(int32_t control_id) = 0;
  // Install (or remove, with null) the function that answers every state or delta read.
  virtual void set_state_override(control_override fn) = 0;
  virtual void set_delta_override(control_override fn) = 0;
  // Scene rumble requests, then the vibration effect's time step.
  virtual void frame_advance(float dt) = 0;
  // Clears the disabled bit, only while the player's VIBRATION option is on.
  virtual void enable_vibration() = 0;
  // Stops the effect and sets the disabled bit.
  virtual void disable_vibration() = 0;
  // Asked to swap two button functions: no effect, 0.
  int32_t swap_buttons(int32_t, int32_t) { return 0; }

  // The device of a number: slots 1 to 10 directly, others through find_device.
  input_device* device(int32_t number) {
    return number >= 1 && number <= 10 ? slots[number] : find_device(number);
  }
  bool vibration_disabled() const { return (flags & flag_vibration_disabled) != 0; }

  static constexpr uint32_t flag_vibration_disabled = 2;

  // Fields the game, the world and the script library read and write directly.
  input_device* slots[11] = {};        // by device number 1 to 10; [0] unused
  int32_t current_controller = 1;      // a device number, chosen by the game
  uint32_t flags = 0;
  uint8_t scene_requests_enabled = 0;  // set by the scene-animation player, cleared by the world frame
  uint8_t scene_requests_were_enabled = 0;
  vibration_effect* vibration = nullptr;  // owned by the manager; null when there is none
};

// The player's choice of key, joystick button and mouse button per action, kept in Game.ini
// (sections KEYBOARD, JOYSTICK and MOUSE). Kinds: 1 keyboard (19 slots), 2 joystick (11),
// 3 mouse (11). Slots outside a table's range read 0 and are never written.
class key_bindings {
public:
  static inline key_bindings* instance = nullptr;  // made and loaded by the program entry

  virtual ~key_bindings() = default;
  // Defaults, then every key of the three sections that the file holds; then writes all keys.
  virtual void load() = 0;
  // Writes all 19 + 11 + 11 keys.
  virtual void save() = 0;
  // Keyboard: the key code. Joystick: form nonzero the state offset (button + 48), form 0 the stored
  // form (button + 1, or the negative button). Mouse: form nonzero the mouse input code (button + 3
  // for 0 to 7, else -1), form 0 the stored form. Other kinds 0.
  virtual int32_t get(int32_t kind, int32_t form, int32_t slot) = 0;
  // Binds a key code or 0-based button to a slot; the first other slot that held it takes the old
  // value (a mouse button below 0 changes no other slot).
  virtual void set(int32_t kind, int32_t slot, int32_t value) = 0;
  // 0 keyboard slots 0-10, 1 the joystick table, 2 keyboard slots 11-18, 3 the mouse table.
  virtual void reset_defaults(int32_t kind) = 0;

  enum : int32_t { kind_keyboard = 1, kind_joystick = 2, kind_mouse = 3 };
  static constexpr int32_t keyboard_slots = 19;
  static constexpr int32_t button_slots = 11;
};

// Records the values the game reads from its controls frame by frame, or replays them.
class demo_recorder {
public:
  static inline demo_recorder* instance = nullptr;

  enum : int32_t { mode_off = 0, mode_recording = 1, mode_playback = 2 };

  virtual ~demo_recorder() = default;
  virtual int32_t get_mode() const = 0;
  // list 0 state reads, 1 delta reads: playback answers the recorded value (0 when none); recording
  // keeps a nonzero value. Nothing while off or while no level is loaded.
  virtual void filter_value(int32_t control_id, float& value, int32_t list) = 0;
  // Once per application frame, after the devices are polled: writes the previous frame's reads or
  // reads the next frame's values.
  virtual void frame_advance() = 0;
  // The level-load step: starts recording (RECORD_DEMO above 0) or playback (PLAYBACK_DEMO above 0)
  // for the level of this scene path; true when a playback started.
  virtual bool start_for_level(const pooled_string& scene_path) = 0;
  // Mode off, no file name, no stream, empty lists, the random generator seeded with 1.
  virtual void reset() = 0;
  // Starts the next attract demo of the demo table (loads its level) when its file exists.
  virtual void play_next_demo() = 0;
  // While the mode is not off: waits until 0.05 s have passed since the previous call.
  virtual void pace_frame() = 0;
};

// An analog control watched for leaving a band around 0, with the time spent outside.
struct axis_deadband {
  int32_t control_id = 0;
  uint8_t inside = 1;
  float threshold = 0.0f;
  float delta = 0.0f;
  float value = 0.0f;
  float time = 0.0f;

  void update(float dt) {
    input_manager* m = input_manager::instance;
    update_values(dt, m ? m->get_control_state(control_id) : 0.0f,
                  m ? m->get_control_delta(control_id) : 0.0f);
  }
  void update_values(float dt, float v, float d) {
    value = v;
    delta = d;
    const bool was_inside = inside != 0;
    inside = (-threshold <= value && value <= threshold) ? 1 : 0;
    if (inside && was_inside) {
      time = 0.0f;
    } else if (!inside && was_inside) {
      time += dt;
    }
  }
};

// What the input layer needs of the game and the world; the game fills it. A null entry answers
// false (or null) and does nothing.
struct input_host {
  // The world's scene camera entity; its raised rumble signals (entity signals 11 to 14) are the
  // scene's vibration requests. Null without a world or a scene camera.
  signaller* (*scene_camera)() = nullptr;
  // True when the world has a hero entity and it is not alive.
  bool (*hero_dead)() = nullptr;
  // The game's level-loaded flag.
  bool (*level_loaded)() = nullptr;
  // Asks the game to load a level at its next opportunity.
  void (*request_level_load)(const char* scene, const char* package, int32_t mission) = nullptr;
  // The game's demo-playing flag.
  void (*set_demo_playing)(bool playing) = nullptr;
  // The player's VIBRATION option.
  bool (*vibration_option)() = nullptr;
};

// Entity signal numbers of the scene rumble requests.
inline constexpr int rumble_signal_low = 11;
inline constexpr int rumble_signal_medium = 12;
inline constexpr int rumble_signal_high = 13;
inline constexpr int rumble_signal_stop = 14;

inline input_host& input_host_hooks() {
  static input_host hooks;
  return hooks;
}
inline void set_input_host(const input_host& host) { input_host_hooks() = host; }

// The makers of the input layer, installed by the program entry; the application calls them.
struct input_layer_table {
  // Reads CONTROLLER_TYPE (section "Flags" of Game.ini, default 0) into the layer's controller type
  // and returns it. The joystick layout is applied when a binding is made.
  int32_t (*load_controller_type)() = nullptr;
  // Makes the device system, then the input manager (which enumerates the devices and becomes
  // input_manager::instance).
  void (*create)() = nullptr;
  // Destroys the input manager, then the device system.
  void (*destroy)() = nullptr;
};
inline input_layer_table& input_layer() {
  static input_layer_table table;
  return table;
}
inline void install_input_layer(const input_layer_table& table) { input_layer() = table; }

}  // namespace zv
