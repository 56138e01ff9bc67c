#pragma once
// geometry_manager: the transforms of the 3-D view: the world, view, projection and viewport
// matrices and the products the renderer and the game need, the eye and its view direction, the
// projection settings (zoom and far distance) and the view frustum in camera space.
//
// Rules of the room:
// - One instance, made at start-up and reached through geometry_manager::instance (null before it
//   is made and after it is destroyed).
// - Direct3D's conventions: left-handed, points as row vectors (in A x B the factor A applies
//   first), depth 0 at the near plane and 1 at the far plane; the GL renderer converts.
// - Slots: 0 world, 1 view, 2 inverse view, 3 projection, 4 viewport, 5 render view (a copy of the
//   view), 6 projection x viewport, 7 render view x projection, 8 render view x projection x
//   viewport. The products are rebuilt only when a factor changes, so setting the world matrix is a
//   single store.
// - The zoom is the field-of-view factor (90 degrees horizontally times zoom); it is held within
//   0.01 to 1.99 whenever the projection is rebuilt, so the projection stays finite and forward.
// - Main thread only.

#include "core/math/convex_volume.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

namespace zv {

class geometry_manager {
public:
  enum : int {
    WORLD = 0, VIEW = 1, INVERSE_VIEW = 2, PROJECTION = 3, VIEWPORT = 4, RENDER_VIEW = 5,
    PROJECTION_VIEWPORT = 6, VIEW_PROJECTION = 7, WORLD_TO_SCREEN = 8, XFORM_COUNT = 9,
  };
  static constexpr float near_distance = 0.02f;
  static constexpr float quarter_turn = 1.570795f;  // the horizontal field of view at zoom 1
  static constexpr float min_zoom = 0.01f, max_zoom = 1.99f;

  // Every matrix the identity, the eye at the origin looking down +z with y up, an empty frustum.
  geometry_manager();
  virtual ~geometry_manager();
  geometry_manager(const geometry_manager&) = delete;
  geometry_manager& operator=(const geometry_manager&) = delete;

  void set_xform(int index, const matrix4x4& m);
  const matrix4x4& get_xform(int index) const { return xforms[index]; }
  // Records eye, up and the view direction and sets the view to the look-at matrix.
  void set_view(const vector3d& eye_at, const vector3d& target, const vector3d& up_hint);
  // Rebuilds the projection, the frustum, the screen scales and the renderer's projection from the
  // zoom, the far distance and the screen size; the game's first rebuild gives both screen scales
  // the same value.
  void update_projection() { rebuild_projection(false); }
  void update_projection_at_start() { rebuild_projection(true); }
  void set_far_plane(float distance);
  // The viewport in pixels: centre, and the depth range.
  void set_viewport(float centre_x, float centre_y, float min_z, float max_z);

  // The look-at matrix of Direct3D for row vectors, with its fallbacks for degenerate input.
  static matrix4x4 look_at(const vector3d& eye_at, const vector3d& target, const vector3d& up_hint);

  matrix4x4 xforms[XFORM_COUNT];
  vector3d eye{0.0f, 0.0f, 0.0f};
  vector3d up{0.0f, 1.0f, 0.0f};
  vector3d view_direction{0.0f, 0.0f, 1.0f};
  float viewport_centre_x = 0.0f, viewport_centre_y = 0.0f;
  float viewport_min_z = 0.0f, viewport_max_z = 0.0f, viewport_depth = 0.0f;
  convex_volume frustum;
  // The screen scales of billboards and the inverse of the zoom, from the last rebuild.
  float screen_scale_1 = 0.0f, screen_scale_2 = 0.0f;
  float inverse_zoom = 1.0f;
  // The 3-D projection as the last rebuild made it (the interface pass puts its own in slot 3).
  matrix4x4 camera_projection;

  // The field-of-view factor and the far clipping distance (every writer of the zoom rebuilds).
  static float zoom;
  static float far_distance;
  static geometry_manager* instance;

private:
  void rebuild_projection(bool same_scales);
};

}  // namespace zv
