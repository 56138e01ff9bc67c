#pragma once
// world_parts: stand-ins for the world's own operations, which only tests install.
//
// Rules of the room:
// - The program installs nothing here: every entry is null and the world's own code runs (the
//   scene reader, the render, the preload scripts and refiling, the camera rigs, the scripted
//   camera's switch, the scene animations, the collision pass). The game's tests install the double
//   of world/dynamics/testing/world_parts_double.h, so that a level loads and plays without data
//   and each operation shows in the call log.
// - The member of world_dynamics_system of the same name calls its entry first when one is
//   installed, and then does nothing else.
// - What the program wires for real is called directly: the collision pass's contact lists are
//   reserved by the application, the collision bank is emptied by the level unload.
// - Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

class entity;
class world_dynamics_system;

struct world_part_hooks {
  // The scene load: the level's scene and instance files read into the world and the level set up
  // for the hero of that name.
  void (*load_scene)(world_dynamics_system& world, const pooled_string& level_path,
                     const pooled_string& hero_name) = nullptr;
  // The render of the level seen from camera.
  void (*render)(world_dynamics_system& world, entity* camera, int hero_index) = nullptr;
  // Every queued entity's "_auto_preload(entity)" script function.
  void (*run_preload_scripts)(world_dynamics_system& world) = nullptr;
  // Every entity of the main list filed in its regions again.
  void (*recompute_all_sectors)(world_dynamics_system& world) = nullptr;
  // The free camera rigs' steps while the world is frozen.
  void (*update_user_camera_rig)(world_dynamics_system& world, float dt) = nullptr;
  void (*update_scene_analyzer_rig)(world_dynamics_system& world, float dt) = nullptr;
  // The scripted camera QUILLO_CAM switched on or off against its priority.
  void (*set_quillo_camera)(world_dynamics_system& world, bool on, float priority) = nullptr;
  // The frame's step of the entities driven by scene animations; true while any still plays.
  bool (*update_scene_anims)(world_dynamics_system& world) = nullptr;
  // The collision pass of the frame's collision candidates.
  void (*resolve_collisions)(world_dynamics_system& world, float dt) = nullptr;
};

inline world_part_hooks& world_part_hooks_table() {
  static world_part_hooks table;
  return table;
}
inline const world_part_hooks& get_world_part_hooks() { return world_part_hooks_table(); }
inline void set_world_part_hooks(const world_part_hooks& table) { world_part_hooks_table() = table; }

}  // namespace zv
