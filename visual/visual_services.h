#pragma once
// visual_services: what the application, the game and the world ask of the animation and visual
// representation subsystem, which sits above them (visual/'s folders fill it): its global
// managers, its shared banks, the geometry manager's transforms and the frame's debug lines.
//
// Rules of the room:
// - The subsystem installs its entries with set_visual_services when it starts; tests install the
//   double of visual/testing/visual_services_double.h. A null entry does nothing (a query answers
//   false or null).
// - The banks are emptied entry by entry, each entry's object deleted with its name, at every level
//   unload; what a bank gives out is counted, and its owner releases it.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;
class material;

// The level's playing lip-sync clips, advanced once a world frame.
class lipsync_player_list {
public:
  virtual ~lipsync_player_list() = default;
  virtual void frame_advance(float dt) = 0;
  // A clip of the lip-sync data file data_file for e, which loads the animation anim_name for it:
  // its index, or -1 (with the list's warning) when the file cannot be found or loaded.
  virtual int create(const char* anim_name, const char* data_file, entity* e) { return -1; }
  // Starts the clip's playback (false when it cannot start); stops it. Indices the list lacks are
  // left alone.
  virtual bool start(int index) { return false; }
  virtual void stop(int index) {}
};
// The level's bank of loaded animation images, counted by file name.
class anim_bank {
public:
  virtual ~anim_bank() = default;
};
// One loaded scene animation.
class scene_anim_data {
public:
  virtual ~scene_anim_data() = default;
};
// How a scene animation plays.
enum class scene_anim_mode { forward, reverse, loop };

// The view of the frame as the geometry manager holds it: world to view (left-handed, the eye
// looking along view z), the projection (depth 0 at the near distance) and that distance.
struct view_transforms {
  matrix4x4 world_to_view;
  matrix4x4 projection;
  float near_distance = 0.02f;
};

struct visual_services {
  // The geometry manager: the world, view, projection and viewport transforms.
  void (*create_geometry_manager)() = nullptr;
  void (*destroy_geometry_manager)() = nullptr;
  // Its defaults at the game's construction.
  void (*set_geometry_defaults)() = nullptr;
  // The viewport centred at (cx, cy) in screen fractions, depth near to far.
  void (*set_viewport)(float cx, float cy, float near_z, float far_z) = nullptr;
  // Transform slot index (0 world, 1 view, 2 projection, 3 the 2-D scale) becomes m.
  void (*set_xform)(int index, const matrix4x4& m) = nullptr;
  // The shared vertex buffers of meshes.
  void (*alloc_mesh_buffers)() = nullptr;
  void (*free_mesh_buffers)() = nullptr;
  // The level's shared banks.
  void (*clear_mesh_bank)() = nullptr;
  void (*clear_visual_rep_bank)() = nullptr;
  void (*clear_texture_bank)() = nullptr;
  // A material of one texture layer with a blend mode; deleted by its maker's owner.
  material* (*new_material)(const char* texture, int blend_mode) = nullptr;
  void (*delete_material)(material* m) = nullptr;
  // Draws the debug lines queued this frame.
  void (*draw_debug_lines)() = nullptr;
  // Queues a debug line as a camera-facing quad in a packed ARGB colour; nothing for ends closer
  // than 1e-9.
  void (*draw_debug_line)(const vector3d& from, const vector3d& to, uint32_t color, float width) = nullptr;
  // Debug text at a world position in a packed ARGB colour, shown while the debug text switch is on.
  void (*draw_debug_text)(const vector3d& position, uint32_t color, const char* text) = nullptr;
  // A translucent debug triangle in a packed ARGB colour.
  void (*draw_debug_triangle)(const vector3d& a, const vector3d& b, const vector3d& c, uint32_t color) = nullptr;
  // A camera's microphone entity (null when it has none); clearing the auto flag of a camera of a
  // kind that has one.
  entity* (*camera_microphone)(entity* camera) = nullptr;
  void (*clear_camera_auto_flag)(entity* camera) = nullptr;
  // The camera's hold flag: set, control does not go back to the hero cameras.
  bool (*camera_is_held)(entity* camera) = nullptr;
  // The camera takes over from another: that entity's frame, relative to the camera's parent.
  void (*camera_sync_to)(entity* camera, entity* from) = nullptr;
  // The camera hands its position, the point ahead of it and its up direction to the geometry
  // manager: which 0 as the view, 1 as the scene analyzer's view.
  void (*camera_view)(entity* camera, int which) = nullptr;
  // A camera's priority (the scripted camera switches only against it) and its blend time (what
  // the hero cameras blend over when control comes back to them).
  float (*camera_priority)(entity* camera) = nullptr;
  float (*camera_blend_time)(entity* camera) = nullptr;
  void (*set_camera_blend_time)(entity* camera, float seconds) = nullptr;
  // The geometry manager's scene-analyzer flag.
  bool (*scene_analyzer_mode)() = nullptr;
  // The geometry manager's view of the frame (set by the current camera's view); false without one.
  bool (*get_view)(view_transforms& out) = nullptr;
  // A neolight entity's neolight type.
  int (*neolight_type)(entity* neolight) = nullptr;
  // The world's lip-sync clip list and animation bank, made by the world and deleted with it.
  lipsync_player_list* (*make_lipsync_players)() = nullptr;
  anim_bank* (*make_anim_bank)() = nullptr;
  // The scene animation of the file at path, read whole; null when it cannot be read.
  scene_anim_data* (*load_scene_anim)(const char* path) = nullptr;
  // Starts a scene animation: every entity it drives (appended to driven) gets its scene slot's
  // animation started, the AIs are switched off, the input manager's scene byte is set, and the
  // scripted camera is switched on for a camera track.
  void (*start_scene_anim)(scene_anim_data* anim, scene_anim_mode mode, node_vector<entity*>& driven) = nullptr;
  // The debug font of the world's debug text.
  void (*release_debug_font)() = nullptr;
  // Loads the debug text font (the end of a scene load).
  void (*load_debug_font)() = nullptr;
  // The camera zoom back to 1.0 and the projection rebuilt from it.
  void (*reset_camera_zoom)() = nullptr;
  // The geometry manager's scene-analyzer switch (the analyzer camera rig runs while it is on).
  bool (*scene_analyzer_on)() = nullptr;
  // A particle generator reads its particle file again.
  void (*reload_particle_file)(entity* generator) = nullptr;
  // The signal names of the beam class.
  void (*register_beam_signal_names)() = nullptr;
  // The end of the world frame: generators neither active nor drawn give up their particle memory.
  void (*prune_particle_generators)() = nullptr;
};

inline visual_services& visual_services_table() {
  static visual_services table;
  return table;
}
inline const visual_services& get_visual_services() { return visual_services_table(); }
inline void set_visual_services(const visual_services& table) { visual_services_table() = table; }

}  // namespace zv
