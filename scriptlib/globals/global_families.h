#pragma once
// The families of global library functions ("_global_slc"), each registered by its routine.
// register_global_functions (scriptlib/install_script_library.h) calls them in the order of their
// families: game flow, saved games, options, controls, display, camera, time, world queries, text.
// Every body follows the library's conventions (script/script_library.h, script/script_binding.h):
// numbers used as counts are truncated toward zero, flags are true when not 0, truth values are
// pushed as 1.0 or 0.0 and computed texts go into the result ring.

namespace zv {

// Game flow, level and movie functions: the level-complete screens, load_level and load_demo, the
// movie queue, exit_game, the in-game menu, pause and interface switches, the progress values and
// the platform's answers.
void register_flow_functions();
// Control, binding and vibration functions: control reads and triggers, wait_keypress(str), the
// key, button and mouse bindings, the controller type, key names and the keyboard's last keys, the
// mouse, the fixed control ids and the vibration of the current controller.
void register_control_functions();
// Display and renderer functions: display modes and depths, the texture, lighting, detail, shadow
// and environment settings, the depth-buffer screen's latch, widescreen, the fixed PAL answers,
// preload_texture(str), clear_screen() and wait_fps_test(num,num,vector3d,vector3d).
void register_display_functions();
// Time, waiting and thread functions: wait_frame(), delay(num), abs_delay(num), dilated_delay(num),
// vo_delay(num,num,num,num), the frame times, the world's time dilation and its wait, the calendar,
// suspendable threads, threads bound to regions.
void register_time_functions();
// Text, number, message and debugging functions: comparisons and conversions of texts, the string
// pool pair, random numbers and trigonometry, post_message, the HUD layout reads, and the debugging
// aids that do nothing.
void register_text_functions();

}  // namespace zv
