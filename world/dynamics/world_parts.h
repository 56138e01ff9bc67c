#pragma once
// world_parts: the world's operations that are built in files of their own (the scene reader, the
// render, the level set-up's loops and camera rigs, scene animations, the collision pass and its
// contact lists), reached through one table until they are.
//
// Rules of the room:
// - world_dynamics_system's member of the same name calls its entry when one is installed. For the
//   operations the world builds itself (the scene load, the render, the preload scripts, the
//   refiling, the camera rigs, the collision pass) an entry stands in for them (tests of the game install one);
//   without one the world's own code runs. For the others a null entry does nothing and a null
//   query answers false.
// - Tests install the double of world/dynamics/testing/world_parts_double.h.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;
class level_region_entry;
class world_dynamics_system;

struct world_part_hooks {
  // Reads the level's scene and instance files into the world; the hero name goes to the set-up.
  void (*load_scene)(world_dynamics_system& world, const pooled_string& level_path,
                     const pooled_string& hero_name) = nullptr;
  // Stands in for the world's render of the level seen from camera.
  void (*render)(world_dynamics_system& world, entity* camera, int hero_index) = nullptr;
  // Every queued entity's "_auto_preload(entity)" script function.
  void (*run_preload_scripts)(world_dynamics_system& world) = nullptr;
  // Every entity of the main list filed in its regions again.
  void (*recompute_all_sectors)(world_dynamics_system& world) = nullptr;
  // The free camera rigs' steps while the world is frozen.
  void (*update_user_camera_rig)(world_dynamics_system& world, float dt) = nullptr;
  void (*update_scene_analyzer_rig)(world_dynamics_system& world, float dt) = nullptr;
  // Switches the scripted camera QUILLO_CAM on or off against its priority.
  void (*set_quillo_camera)(world_dynamics_system& world, bool on, float priority) = nullptr;
  // The entities driven by scene animations; true while any still plays.
  bool (*update_scene_anims)(world_dynamics_system& world) = nullptr;
  // The collision pass of the frame's collision candidates.
  void (*resolve_collisions)(world_dynamics_system& world, float dt) = nullptr;
  // Room for that many entries in each of the collision pass's three contact lists.
  void (*reserve_contact_lists)(int entries) = nullptr;
  // Empties the program-wide collision bank (level unload).
  void (*clear_collision_bank)() = nullptr;
};

inline world_part_hooks& world_part_hooks_table() {
  static world_part_hooks table;
  return table;
}
inline const world_part_hooks& get_world_part_hooks() { return world_part_hooks_table(); }
inline void set_world_part_hooks(const world_part_hooks& table) { world_part_hooks_table() = table; }

}  // namespace zv
