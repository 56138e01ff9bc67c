#pragma once
// control_processing: turns the player's controller into the hero locomotion's inputs and steers
// the chase camera from the hero's side: which controls the hero reads (configure_controls), the
// stick and button step with its automatic reversals, the stick direction classes, and the
// per-frame camera control (camera stick, combat camera, per-mode distances, heights and heading,
// the automatic turning behind the hero).
//
// Rules of the room:
// - Installed into the locomotion's control hooks (install_control_processing); the locomotion
//   calls them in its frame and mode machine.
// - configure_controls runs every frame but re-targets the records only when the settings it
//   applied, or the controller block, changed; every re-target clears the records.
// - Settings come from the settings store by name; without one they read 0 (RUN_SENSITIVITY 0.5).
// - The camera steered is the locomotion's camera when it is a chase camera; distances and
//   heights go into its NORMAL record, scaled by the hero's render scale (distances by its x,
//   heights by its y).
// - While the start-up option MONKEY_MODE is above 0 random draws hold the stick and now and then
//   press swing or jump, in place of the player.
// - Corner moves are seen through the crawl's crawl_corner() query; without it none runs.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"

namespace zv {

class zelvan_locomotion;

// NONE 0, LEFT 1, RIGHT 2, FORWARD 3, BACK 4: the stick's direction relative to the hero.
enum stick_direction : int32_t { STICK_NONE = 0, STICK_LEFT = 1, STICK_RIGHT = 2, STICK_FORWARD = 3, STICK_BACK = 4 };

void configure_controls(zelvan_locomotion& l);
void update_camera_heading(zelvan_locomotion& l);
void read_move_input(zelvan_locomotion& l, float dt);
void process_controls(zelvan_locomotion& l, float dt);

// The camera-relative stick classed against the hero's heading, within half_angle (at most pi/2).
int32_t classify_stick_turn(zelvan_locomotion& l, float half_angle);
// The screen-relative stick (no reversals) classed within half_angle (at most pi/2).
int32_t get_stick_direction(zelvan_locomotion& l, float half_angle);

// The turn the heading rules ask for this frame (RUN, CRAWL, FALL and JUMP with the stick off
// centre), unclamped and nothing turned: pi for a character-relative about-turn.
float get_steer_turn(zelvan_locomotion& l, float dt);
// Turns the camera behind the hero (or toward autocorrect_point when that target is set) over
// seconds, or at once for no time; autocorrect_camera_to sets the point first.
void autocorrect_camera(zelvan_locomotion& l, float seconds, bool from_hero);
void autocorrect_camera_to(zelvan_locomotion& l, const vector3d& point, float seconds, bool from_hero);
// The camera under a ceiling: close and low when there is room above the hero, else the ceiling
// distances; true when it placed the camera close.
bool update_ceiling_camera(zelvan_locomotion& l, bool force);

// The camera tracks: normal (1) attaches the camera to the world's tracks near it while the mode
// allows, forced (2) to the named one; off (0), or no track found, detaches it.
void update_camera_track(zelvan_locomotion& l);
void set_camera_track_off(zelvan_locomotion& l);
void set_camera_track_normal(zelvan_locomotion& l);
void set_camera_track_forced(zelvan_locomotion& l, const char* name);

// The script-facing setters.
void enable_vent_camera(zelvan_locomotion& l, bool on);
void enable_grelk_camera_boxes(bool on);
void set_floor_camera_y(zelvan_locomotion& l, float height, float seconds);

void install_control_processing();

}  // namespace zv
