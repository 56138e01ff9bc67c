/*
 * Registers the numbered hero and front-end controls with the input manager, binds them to
 * keyboard, mouse and pad inputs, and points the hero's action buttons at one controller block.
 * The tables at the top carry the numbers: ranges drive registration, slot and fixed lists drive
 * the bindings, and the four blocks serve both the pad bindings and the button mapping.
 * Registration and binding do nothing without an input manager. The mapping assigns fresh buttons
 * from the block, then exchanges whole buttons by layout, and remembers what it applied so that
 * options_changed can tell when to map again.
 */
#include "hero/controls/game_controls.h"

#include <utility>

#include "core/base/error_report.h"
#include "core/text/packed_name.h"
#include "frontend/settings_store.h"
#include "hwl/input/input_api.h"

namespace zv {

namespace {

constexpr int32_t pad_device_first = 1;
constexpr int32_t keyboard_device = 9;
constexpr int32_t mouse_device = 10;

// Each row is filled in the field order of control_block, so kick stands before punch and web.
// Block 0 has its two system buttons apart, at 215 and 216; blocks 1 to 3 each take twenty numbers
// in a row, so block 2 runs from 237 to 256.
constexpr control_block blocks[4] = {
    {184, 185, 186, 187, 188, 189, 190, 191, 192, 193, {194, 195, 196, 197, 198, 199, 200, 201}, 215, 216},
    {217, 218, 219, 220, 221, 222, 223, 224, 225, 226, {227, 228, 229, 230, 231, 232, 233, 234}, 235, 236},
    {237, 238, 239, 240, 241, 242, 243, 244, 245, 246, {247, 248, 249, 250, 251, 252, 253, 254}, 255, 256},
    {257, 258, 259, 260, 261, 262, 263, 264, 265, 266, {267, 268, 269, 270, 271, 272, 273, 274}, 275, 276},
};

struct control_range {
  int32_t first, last;
  bool analog;
};

// Both ends are inclusive, and neighbouring blocks share an entry where their kinds agree: 235 to
// 246 covers block 1's two system buttons and block 2's ten action buttons.
constexpr control_range hero_ranges[] = {
    {184, 193, false}, {194, 201, true}, {215, 216, false}, {202, 209, true}, {217, 226, false}, {227, 234, true},
    {235, 246, false}, {247, 254, true}, {255, 266, false}, {267, 274, true}, {275, 276, false},
};
constexpr control_range frontend_ranges[] = {
    {168, 177, false}, {178, 179, true}, {180, 181, false}, {182, 183, true},
};

// Slots of the player's key table (keyboard 0..18, mouse buttons 0..10).
enum key_slot : int32_t {
  // These values index the player's key table, so a slot added in the middle would shift the ones
  // after it onto other keys.
  slot_jump = 0, slot_punch, slot_kick, slot_web, slot_crouch, slot_start, slot_web_swing, slot_web_zip,
  slot_web_modifier, slot_camera_lock, slot_target_camera, slot_up, slot_down, slot_left, slot_right,
  slot_r_up, slot_r_down, slot_r_left, slot_r_right,
};

struct slot_binding {
  int32_t control, slot;
};
// The same eleven controls take the keyboard's and the mouse's slots.
constexpr slot_binding button_slots[] = {
    {184, slot_jump},         {185, slot_kick},          {187, slot_web},     {186, slot_punch},
    {188, slot_web_modifier}, {189, slot_camera_lock},   {190, slot_crouch},  {191, slot_web_zip},
    {192, slot_web_swing},    {193, slot_target_camera},
};
constexpr slot_binding direction_slots[] = {
    {202, slot_up},   {203, slot_down},   {204, slot_left},   {205, slot_right},
    {206, slot_r_up}, {207, slot_r_down}, {208, slot_r_left}, {209, slot_r_right},
};

struct fixed_binding {
  int32_t control, input;
};
constexpr fixed_binding fixed_keys[] = {{210, 83}, {211, 84}, {212, 86}, {213, 85}, {214, 48}};

// A block's axes take these pad inputs, in axis order; the last two axes take two inputs each.
constexpr int32_t axis_inputs[8][2] = {{5, -1}, {4, -1}, {8, -1}, {7, -1}, {1, -1}, {0, -1}, {3, 1}, {2, 0}};

void add_ranges(input_manager& im, const control_range* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    for (int32_t id = ranges[i].first; id <= ranges[i].last; ++id) {
      game_control c;
      c.id = id;
      c.analog = ranges[i].analog ? 1 : 0;
      im.add_control(c);
    }
  }
}

// Zero is a real input (the last axis takes 2 and 0), so only the -1 filler is skipped. Axis 6 of
// block 0, control 200, gets two bindings: inputs 3 and 1.
void bind_axes(input_manager& im, const control_block& b, int32_t device) {
  for (int a = 0; a < 8; ++a) {
    for (int32_t input : axis_inputs[a]) {
      if (input >= 0) im.bind_control(b.axes[a], device, input);
    }
  }
}

// The fresh record drops any held state along with the old control id, so a press made under the
// former mapping does not carry over.
void assign(axis_button& button, int32_t control) {
  button = axis_button{};
  button.control_id = control;
}

}  // namespace

const control_block& controller_block(int32_t controller_index) {
  return blocks[controller_index >= 1 && controller_index <= 3 ? controller_index : 0];
}

void register_game_controls() {
  if (input_manager* im = input_manager::instance) add_ranges(*im, hero_ranges, std::size(hero_ranges));
}

void register_frontend_controls() {
  if (input_manager* im = input_manager::instance) add_ranges(*im, frontend_ranges, std::size(frontend_ranges));
}

void bind_default_controls() {
  input_manager* im = input_manager::instance;
  if (im == nullptr) return;
  key_bindings* keys = key_bindings::instance;
  auto key = [keys](int32_t kind, int32_t slot) { return keys != nullptr ? keys->get(kind, 1, slot) : 0; };

  // 1. Keyboard, from the player's key table.
  for (const slot_binding& s : button_slots) im->bind_control(s.control, keyboard_device, key(key_bindings::kind_keyboard, s.slot));
  for (const slot_binding& s : direction_slots) im->bind_control(s.control, keyboard_device, key(key_bindings::kind_keyboard, s.slot));
  im->bind_control(215, keyboard_device, key(key_bindings::kind_keyboard, slot_start));

  // 2. Mouse buttons from the same slots, then the two mouse axes.
  for (const slot_binding& s : button_slots) im->bind_control(s.control, mouse_device, key(key_bindings::kind_mouse, s.slot));
  im->bind_control(215, mouse_device, key(key_bindings::kind_mouse, slot_start));
  im->bind_control(166, mouse_device, 0);
  im->bind_control(167, mouse_device, 1);

  // 3. Keys that no table changes.
  for (const fixed_binding& f : fixed_keys) im->bind_control(f.control, keyboard_device, f.input);

  // 4. The first pad on block 0 (no second system button there).
  const control_block& b0 = blocks[0];
  const fixed_binding pad1[] = {{b0.jump, 10},          {b0.punch, 13},      {b0.kick, 11},    {b0.web, 14},
                                {b0.crouch, 6},         {b0.start, 20},      {b0.web_swing, 19}, {b0.web_zip, 17},
                                {b0.web_modifier, 18},  {b0.camera_lock, 16}, {b0.target_camera, 9}};
  for (const fixed_binding& f : pad1) im->bind_control(f.control, pad_device_first, f.input);
  bind_axes(*im, b0, pad_device_first);

  // 5. Pads 2 to 4, each on its own block.
  for (int32_t pad = 1; pad < 4; ++pad) {
    const control_block& b = blocks[pad];
    // Pad 3 in this loop is the fourth pad: device 4 on block 3, so its jump is control 257.
    const int32_t device = pad_device_first + pad;
    const fixed_binding buttons[] = {{b.jump, 10},         {b.kick, 11},        {b.web, 14},       {b.punch, 13},
                                     {b.web_modifier, 18}, {b.camera_lock, 16}, {b.crouch, 6},     {b.web_zip, 17},
                                     {b.web_swing, 19},    {b.target_camera, 9}};
    for (const fixed_binding& f : buttons) im->bind_control(f.control, device, f.input);
    bind_axes(*im, b, device);
    im->bind_control(b.start, device, 20);
    im->bind_control(b.second_system, device, 21);
  }
}

void bind_frontend_controls() {
  input_manager* im = input_manager::instance;
  if (im == nullptr) return;
  constexpr int32_t two[][3] = {{178, 3, 1}, {179, 2, 0}};
  constexpr fixed_binding before[] = {{168, 10}, {169, 11}, {170, 14}, {171, 13},
                                      {172, 16}, {173, 18}, {175, 17}, {176, 19}};
  constexpr fixed_binding after[] = {{182, 8}, {183, 7}, {180, 20}, {181, 21}};
  for (const fixed_binding& f : before) im->bind_control(f.control, pad_device_first, f.input);
  for (const auto& t : two) {
    im->bind_control(t[0], pad_device_first, t[1]);
    im->bind_control(t[0], pad_device_first, t[2]);
  }
  for (const fixed_binding& f : after) im->bind_control(f.control, pad_device_first, f.input);
}

float game_setting(const char* name, float otherwise) {
  settings_store* s = get_settings_store();
  float v = otherwise;
  // A failed lookup puts the fallback back into v, so nothing the call may have written there is
  // returned.
  if (s == nullptr || !s->get_num(packed_name(name), v)) v = otherwise;
  return v;
}

control_options read_control_options() {
  control_options o;
  o.classic = game_setting("CLASSIC_CONTROLS") != 0.0f;
  o.control_config = static_cast<int32_t>(game_setting("CONTROL_CONFIG"));
  o.swap_l1_l2 = game_setting("SWAP_L1_L2") != 0.0f;
  return o;
}

// The buttons are first assigned from the block and only then exchanged, so every call starts from
// the plain layout and swaps never pile up. On block 0, layout 1 leaves web on 184 and jump on
// 187.
void hero_action_buttons::apply_control_config(const control_options& options) {
  classic_in_force = !classic_override && options.classic;
  if (controller_index < 1 || controller_index > 3) controller_index = 0;
  const control_block& b = controller_block(controller_index);
  assign(web, b.web);
  assign(punch, b.punch);
  assign(kick, b.kick);
  assign(jump, b.jump);
  assign(modifier, b.web_modifier);
  assign(lock, b.camera_lock);
  assign(target, b.target_camera);
  // Outside classic controls the alternate button reads control 262 for every controller.
  assign(classic_alt, classic_in_force ? b.web_modifier : 262);

  // Recorded even when the value is invalid, so options_changed stays false afterwards and the
  // warning is not repeated until an option changes.
  applied_control_config = options.control_config;
  switch (options.control_config) {
    case 0: break;
    case 1: std::swap(web, jump); break;
    case 2: std::swap(punch, kick); break;
    case 3:
      std::swap(web, jump);
      std::swap(punch, kick);
      break;
    default: warningf("Invalid control config '%d' Valid are 0-3!", options.control_config); break;
  }
  applied_swap = options.swap_l1_l2;
  // Comes after classic_alt took its control from the block, so this swap does not move it: on
  // block 0 with classic controls, modifier becomes 189 and lock 188 while classic_alt stays on
  // 188.
  if (applied_swap) std::swap(modifier, lock);
}

void hero_action_buttons::set_controller_index(int32_t index, const control_options& options) {
  controller_index = index;
  apply_control_config(options);
}

// The override is applied to the new value as it was to the stored one, so toggling
// CLASSIC_CONTROLS under an override asks for no new mapping. The controller index is not
// compared, because set_controller_index maps at once.
bool hero_action_buttons::options_changed(const control_options& options) const {
  return (!classic_override && options.classic) != classic_in_force ||
         options.control_config != applied_control_config || options.swap_l1_l2 != applied_swap;
}

}  // namespace zv
