#pragma once
// game_services: the game's small queries and commands, most of them the engine side of script
// functions: the hero freeze, the grelk modes, the view camera, the HUD layout values, the fog
// pass-throughs to the world, the console-platform questions this platform answers with no, and
// the axis-button record that turns an analog control into button state.
//
// Rules of the room:
// - Everything reads or changes game::instance and its world; without a game the queries answer
//   their "nothing" values and the commands do nothing.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"

namespace zv {

class entity;
class game;

// Flag word 1 bit 13 of a hero entity: held by the game's freeze.
constexpr uint32_t hero_frozen_flag = 0x2000;

// When on differs from the game's hero-frozen flag: every hero's frozen bit set or cleared and its
// AI's disable count raised or lowered; then the flag is on.
void freeze_hero(game& g, bool on);

// The player plays the grelk. False for a special hero outside the front end; true with the grelk
// bonus on; while no level runs, whether the settings' hero is "plrgrelk" (any case); while a level
// runs, whether the hero's goal reports the grelk rider. Otherwise the last answer.
bool in_grelk_mode(game& g);
// The same for the grelk in the tamm costume ("plrtammgrelk"), without the bonus rule.
bool in_tamm_grelk_mode(game& g);
// The tamm grelk appears as an enemy: in the packages bridge_a, bridge_c, bridge_z, city_b, city_d
// and city_r (any case), when a costume bonus 5 is on for an ordinary hero or the settings' hero is
// exactly "tammzelvy".
bool use_tamm_grelk_as_enemy(game& g);

// The current camera, or the hero camera of that slot when the current one is slot 0's.
entity* get_view_camera(game& g, int index);

// The named widget's HUD layout values; 0 (scale 1.0) without a layout.
enum class layout_value { pos_x, pos_y, width, height, scale, layer, flags };
float get_widget_value(const char* name, layout_value which);

// The world's fog: colour (r, g, b, a) and the near and far distances.
void set_fog_color(game& g, float r, float g_, float b, float a);
void set_fog_distances(game& g, float near_distance, float far_distance);
void get_fog_color(game& g, float out[4]);
float get_fog_near(game& g);
float get_fog_distance(game& g);  // the far distance

// Questions of other platforms.
inline bool is_pal_allowed() { return false; }
inline bool is_pal_enabled() { return false; }
inline bool is_refresh_at_50hz() { return false; }
inline void enable_pal(float) {}
inline int get_platform() { return 1; }
inline bool was_start_pressed() { return false; }
inline bool was_a_pressed() { return false; }
inline bool was_b_pressed() { return false; }
void set_widescreen(bool on);
bool get_widescreen();

// Every control binding cleared, the devices enumerated again and the default bindings set.
void reset_control_mappings();

// An analog control read as a button.
struct axis_button {
  int32_t control_id = 0;
  uint8_t down = 0;      // |value| >= 0.5
  uint8_t positive = 0;  // change >= 0.5
  uint8_t negative = 0;  // change <= -0.5
  float change = 0.0f;
  float value = 0.0f;
  float held_time = 0.0f;  // seconds down; kept through the frame of its release

  // Reads the control from the input manager; answers negative.
  bool update(float dt);
  // The same with the value and change given.
  void update(float dt, float new_value, float new_change);
};

}  // namespace zv
