#pragma once
// hero_services: what the application and the game ask of the hero's abilities and camera, which
// sit above them.
//
// Rules of the room:
// - The hero subsystem installs its entries with set_hero_services; tests install the double of
//   hero/testing/hero_double.h. A null entry does nothing.
// - The automatic test mode's control overrides are complete here: with them installed the hero
//   holds control 192 at 1.0 and every other control reads 0.
// - Main thread only.

#include <cstdint>

namespace zv {

class entity;

// The control-state and control-change overrides of the automatic test mode (MONKEY_MODE).
inline float monkey_mode_state_override(int32_t control_id) { return control_id == 192 ? 1.0f : 0.0f; }
inline float monkey_mode_change_override(int32_t control_id) { return control_id == 192 ? 1.0f : 0.0f; }

struct hero_services {
  // Puts a hero camera (kind ZELVAN_CAMERA) back into its normal mode, blending from its current
  // state over blend_time seconds.
  void (*set_camera_mode_normal)(entity* camera, float blend_time, int flag) = nullptr;
  // What the hero's goal (type ZELVANX) says of its mount: riding the glider, and riding it as the
  // other rider.
  bool (*is_glider_rider)(entity* hero) = nullptr;
  // A hero added after the first: its ZELVANX goal and its locomotion take the player index, the
  // locomotion the hero's chase camera.
  void (*set_player_index)(entity* hero, int index, entity* camera) = nullptr;
  // The chase camera's hold byte cleared (the hero was warped).
  void (*clear_camera_hold)(entity* camera) = nullptr;
  bool (*is_alternate_rider)(entity* hero) = nullptr;
  // Registers the hero's game controls 184 to 276 with the input manager (the game's registration
  // calls it last).
  void (*register_game_controls)() = nullptr;
  // Binds the menu controls 168 to 183 to the current controller's inputs (the game's default
  // bindings call it last).
  void (*bind_menu_controls)() = nullptr;
  // The hero goal's overlay, drawn after the world.
  void (*draw_goal_overlay)(entity* hero) = nullptr;
  // The fade (0 to 1) the hero's AI keeps for the camera: the hero is drawn no more opaque.
  float (*camera_fade)(entity* hero) = nullptr;
  // The chase camera places itself behind its target at once.
  void (*snap_chase_camera)(entity* camera) = nullptr;
  // The WEBBING value of the hero's goal (type ZELVANX), which a save keeps; false when the hero
  // has no such goal.
  bool (*goal_webbing)(entity* hero, float& out) = nullptr;
  // The HUD's: the WEBBING minimum and maximum of that goal (false without it), and the MIN_HEIGHT
  // and MAX_HEIGHT of the hero's locomotion (false when its AI has none).
  bool (*goal_webbing_range)(entity* hero, float& min, float& max) = nullptr;
  bool (*locomotion_height_range)(entity* hero, float& lo, float& hi) = nullptr;
  // The hero locomotion's action flag (an action such as flipping a switch owns the body).
  void (*set_locomotion_action)(entity* hero, bool on) = nullptr;
  // The hero's goal (ZELVANX) is in its swing attack; false without one.
  bool (*goal_swing_attack)(entity* hero) = nullptr;
  // The hero locomotion's movement mode (zelvan_mode as a number); -1 when the hero has none.
  int32_t (*locomotion_mode)(entity* hero) = nullptr;
  // The hero goal's (ZELVANX) action-commit flag: he commits to and starts an attack or ability
  // action; false without one.
  bool (*goal_action_committed)(entity* hero) = nullptr;
};

inline hero_services& hero_services_table() {
  static hero_services table;
  return table;
}
inline const hero_services& get_hero_services() { return hero_services_table(); }
inline void set_hero_services(const hero_services& table) { hero_services_table() = table; }

}  // namespace zv
