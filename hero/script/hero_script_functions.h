#pragma once
// hero_script_functions: the 90 global functions ("_global_slc") through which level scripts steer
// the hero, his chase camera and the HUD's compass, altimeter and status panel.
//
// Rules of the room:
// - register_hero_functions makes them once, in their fixed order; install_hero_script_functions
//   puts it into the hero step of the script library's master registration (scriptlib_services.h)
//   and leaves every other step as it is.
// - "The hero" is the world's first hero slot; "each player" is every hero slot from the first up
//   to the world's hero count that holds a hero; "the camera" is the first player's chase camera.
//   Without a world, hero, locomotion, goal, camera or HUD a function does nothing of its own and
//   answers 0, a false truth value or the zero vector; truth values are 1.0 and 0.0.
// - Every function finishes in the frame it is called. A result that does not fit the calling
//   stack ends the program with "<signature>: stack overflow in <running script function>".
// - Targets are checked where the function says so: no entity, a stale one or one without an AI is
//   the fatal script error "Target must have an AI interface", another locomotion than the hero's
//   "Target is not a 'zelvan'"; an unknown forced camera track "I need a path_graph upon which to
//   be forced." (all with the thread's prefix).
// - The retired functions ("zelvan_resurrect()", "zelvan_lock_out(num)" and
//   "zelvan_set_falling_camera_XZ(num,num)") warn the first time after a registration and do
//   nothing else.
// - Lock-on is switched through lock_on_hooks(), by default the goal's own operations (tests
//   record through them); a null entry does nothing. The current view camera is read through view_camera(), by default the game's.
// - Main thread only.

namespace zv {

class entity;
class zelvan_ai_goal;

void default_enable_lock_on(zelvan_ai_goal& goal, bool allowed);
void default_set_lock_on(zelvan_ai_goal& goal, bool on, entity* target);

// The hero goal's lock-on operations the script functions call.
struct hero_lock_on_hooks {
  // Allows or forbids lock-on.
  void (*enable_lock_on)(zelvan_ai_goal& goal, bool allowed) = default_enable_lock_on;
  // Switches lock-on on (onto target, or a picked one for null) or off.
  void (*set_lock_on)(zelvan_ai_goal& goal, bool on, entity* target) = default_set_lock_on;
};
hero_lock_on_hooks& lock_on_hooks();

// The camera the game shows (null without a game); "zelvy_can_see(vector3d)" looks from it.
using view_camera_query = entity* (*)();
view_camera_query& view_camera();

void register_hero_functions();
void install_hero_script_functions();

}  // namespace zv
