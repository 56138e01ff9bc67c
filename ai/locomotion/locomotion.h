#pragma once
// locomotion: the base of every AI body's movement (direct, walk, crawl, winged, helicopter, the
// hero's). The AI component owns one, made by the "locomotion:" block's type (locomotion_kinds.h)
// or cloned from a prototype's; goals reach it only through the AI component.
//
// Rules of the room:
// - Each frame the AI pass calls release_move_anims (false), then frame_advance; post_frame calls
//   adjust_bones. The kind number tells the concrete class (kind enum below).
// - The settings keys of the "locomotion:" block reach handle_chunk lower-cased, one token at a
//   time; a key a kind does not know is ignored and its value then comes as the next key.
// - This build holds the record's settings, the move order's target, the copy of settings, the
//   release of the move animations and the kind number; steering, the frame step, navigation and
//   the kinds' own behaviour belong to the later items that fill the kinds (a move order is
//   taken and reported done at once).
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;

class locomotion {
public:
  enum : int32_t { BASE = 0, DIRECT = 1, WALK = 2, WINGED = 3, HELICOPTER = 4, CRAWL = 5, HERO = 6 };

  explicit locomotion(ai_component* owning_ai);
  locomotion(const locomotion&) = delete;
  locomotion& operator=(const locomotion&) = delete;
  virtual ~locomotion() = default;

  // A locomotion of the same kind for another AI with the settings of copy_settings.
  virtual locomotion* clone(ai_component* new_owner) const;
  virtual void handle_chunk(chunk_file& file, const pooled_string& key) {}
  // The frame's step; true when the move order is done.
  virtual bool frame_advance(float dt) { return true; }
  // A new move order; the answer is the kind's (the shell takes it and is done at once).
  virtual bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force);
  virtual bool face_point(const vector3d& point, float speed) { return false; }
  virtual bool face_direction(const vector3d& direction, float speed) { return false; }
  virtual bool is_cruising() const { return cruising; }
  // Stops the still-playing animations of channels 2, 3 and 6, once (always with force).
  virtual void release_move_anims(bool force);
  virtual void adjust_bones(float arg) {}
  virtual void first_frame_hook() {}
  virtual bool set_num(const packed_name& name, float value) { return false; }
  virtual bool get_num(const packed_name& name, float& out) { return false; }

  void stop_jockey() { jockeying = false; }
  bool is_jockeying() const { return jockeying; }
  entity* get_entity() const;
  // patrol_radius, patrol_id, xz_movement, the speeds, turn rate, stuck distances, repulsion
  // radius and the three navigation switches.
  void copy_settings(const locomotion& from);

  ai_component* owner;
  float walk_speed = 2.0f;
  float run_speed = 6.0f;
  float turn_rate = 5.0f;
  float run_stuck_distance = 0.5f;
  float walk_stuck_distance = 0.25f;
  float repulsion_radius = 1.25f;
  int32_t patrol_id = 0;
  bool xz_movement = false;
  float patrol_radius = 0.5f;
  vector3d move_target{0.0f, 0.0f, 0.0f};
  float move_radius = 1.0f;
  bool run = false;
  bool forced = false;
  bool cruising = false;
  bool moving = false;
  bool move_anims_released = false;
  int32_t kind = BASE;
  bool jockeying = false;
  bool use_poly_paths = true;
  bool path_cache = true;
  bool path_limited = false;
};

}  // namespace zv
