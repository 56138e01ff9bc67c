#pragma once
// game_controls: the hero's numbered game controls (184 to 276) and the front end's (168 to 183),
// their registration with the input manager, their default bindings for the keyboard, the mouse
// and four pads, and the mapping of the hero goal's eight action buttons onto one controller block.
//
// Rules of the room:
// - Four controller blocks: block 0 is shared by the keyboard, the mouse and the first pad; blocks
//   1 to 3 belong to pads 2 to 4. A controller index outside 1..3 reads block 0.
// - Devices: 1 to 4 the pads (the controller the game assigns), 9 the keyboard, 10 the mouse. The
//   input manager drops a binding whose device lacks the input.
// - Options (CLASSIC_CONTROLS, CONTROL_CONFIG, SWAP_L1_L2) are read by name from the settings
//   store; without one they read 0.
// - Main thread only.

#include <cstdint>

#include "world/game/game_services.h"

namespace zv {

// The roles of one controller block, as offsets from the block's first control.
struct control_block {
  int32_t jump, kick, punch, web, web_modifier, camera_lock, crouch, web_zip, web_swing, target_camera;
  int32_t axes[8];
  int32_t start, second_system;
};

// The block of a controller index; an index outside 1..3 gives block 0.
const control_block& controller_block(int32_t controller_index);

// Adds controls 184 to 276 with their kinds (empty bindings), in the order the game expects.
void register_game_controls();
// Appends the default keyboard, mouse, fixed-key and pad bindings of the hero's controls.
void bind_default_controls();
// The front end's controls 168 to 183: registration and their pad bindings.
void register_frontend_controls();
void bind_frontend_controls();

// A game setting by name from the settings store; otherwise when there is no store or no such name.
float game_setting(const char* name, float otherwise = 0.0f);

// The option values the button mapping depends on.
struct control_options {
  bool classic = false;
  int32_t control_config = 0;
  bool swap_l1_l2 = false;
};
// The options as the settings store holds them now (all off without one).
control_options read_control_options();

// The hero goal's eight action buttons and what was applied to them.
struct hero_action_buttons {
  axis_button web, punch, kick, jump, modifier, lock, target, classic_alt;

  int32_t controller_index = 0;
  bool classic_override = false;
  bool classic_in_force = false;
  int32_t applied_control_config = 0;
  bool applied_swap = false;

  // Maps the buttons onto the block of controller_index by the options; every assignment clears
  // the button's state. An invalid CONTROL_CONFIG warns and keeps the unswapped mapping.
  void apply_control_config(const control_options& options);
  // Stores the index and maps again.
  void set_controller_index(int32_t index, const control_options& options);
  // True when the options differ from what was applied (the mapping is due again).
  bool options_changed(const control_options& options) const;
};

}  // namespace zv
