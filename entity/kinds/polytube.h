#pragma once
// polytube: an entity drawn as a textured tube, or a flat ribbon, along a curve: web lines, zip
// lines, cables and beams. Its shape is a spline whose control points lie in the polytube's own
// space.
//
// Rules of the room:
// - Every frame it is drawn, one scratch mesh of quads is built along the curve (or the control
//   points when use_curve is 0) and handed to the renderer with the absolute po; nothing is kept
//   between frames.
// - 3 to 60 sides make a tube (more are drawn as 60); 1 or 2 sides a ribbon turned toward the
//   player's hero; fewer than 1 side or fewer than 2 points draw nothing.
// - Control points can be animated one by one: a straight back-and-forth or a random wander about
//   their start. The records live until kill_point_anim with a negative index.
// - The polytube is filed exactly in the regions that hold its control points.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/spline.h"
#include "entity/base/entity.h"

namespace zv {

class chunk_file;
class material;

// The animation of one control point.
struct point_anim {
  enum : int32_t { RUNNING = 0x1, REPEAT = 0x2, REPEAT_DOUBLE = 0x4, RANDOM = 0x8 };
  int32_t flags = 0;
  vector3d origin{0.0f, 0.0f, 0.0f};     // the point when the animation started
  vector3d direction{0.0f, 0.0f, 0.0f};  // unit direction of the current leg
  float distance = 0.0f;                 // the offset's length, or the wander range
  float duration = 0.0f;                 // seconds per leg
  float time_left = 0.0f;
  float speed = 0.0f;                    // units per second of the current leg
};

class polytube : public entity {
public:
  static constexpr int max_sides = 60;

  polytube(const entity_id& identity, uint32_t construction_flags);
  // Reads the rest of an entity chunk (the file stands after its "polytube" keyword).
  polytube(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags);
  ~polytube() override;

  // The texture scroll and point animations, then the entity's frame advance.
  void frame_advance(float dt) override;
  // This frame's mesh along the curve (or the control points).
  void render(render_context* context, int pass_flags, float alpha) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  uint32_t get_render_passes() override { return static_cast<uint32_t>(render_passes()); }
  bool needs_frame_advance() const override { return animates() || entity::needs_frame_advance(); }
  // The regions of the control points; nothing while the regions are forced.
  void compute_sector(level_terrain* terrain, bool filter) override;

  // The prototype's material (a copy), spline, looks and scrolling, then the entity's instance
  // data; point animations are not copied.
  virtual void copy_instance_data(polytube& prototype);

  // The texture scroll and the running point animations for dt seconds (the frame advance's own
  // part).
  void advance(float dt);
  // Builds this frame's mesh (the drawing's own part).
  void draw();
  // Translucent (2) with a translucent material, a render alpha below 255 or additive blending;
  // else opaque (1).
  int render_passes();
  // Scrolling or animating.
  bool animates() const { return v_speed != 0.0f || !point_anims.empty(); }

  // A copy of m becomes the material (null: none).
  void set_material(material* m);
  // The texture of that name on the material (made when missing).
  void set_material_texture(const pooled_string& name);
  // Starts the animation of control point index from point along vector for duration seconds;
  // flags are point_anim's bits (RANDOM: vector.x is the range).
  void start_point_anim(int index, const vector3d& point, const vector3d& vector, float duration, int32_t anim_flags);
  // Stops the animation of a control point (every one for a negative index, and frees the records);
  // with snap the point goes back to its origin. Indexes past the records are ignored.
  void kill_point_anim(int index, bool snap);
  // Gives every control point a record once any exists (or with force).
  void sync_point_anims(bool force);
  // Appends a control point (the script's add_control_pt).
  void add_control_pt(const vector3d& p);

  uint8_t use_curve = 1;
  uint8_t additive = 0;
  spline curve;
  material* mat = nullptr;  // owned
  float tube_radius = 0.025f;
  int32_t num_sides = 5;
  float tiles_per_meter = 1.0f;
  float max_length = -1.0f;  // below 0: no limit
  float v_speed = 0.0f;      // v units per second
  float start_v = 0.0f;
  node_vector<point_anim> point_anims;

private:
  void set_defaults();
  void advance_anim(point_anim& a, vector3d& p, float dt);
};

// Builds and submits one scratch mesh of quads through count points (in the space of placement):
// a tube of sides quads per segment, or a ribbon for 1 or 2 sides.
void draw_polytube(const vector3d* points, int count, float radius, int sides, color32 color, material* m,
                   float tiles_per_meter, const po& placement, float max_length, float start_v);

// The world's reader of a "polytube" chunk, and its maker of polytubes without a file.
entity* read_polytube(chunk_file& file, const entity_id& id, uint32_t construction_flags);
entity* new_polytube(const entity_id& id, uint32_t construction_flags);

}  // namespace zv
