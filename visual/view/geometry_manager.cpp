/*
 * Stores the view's factor matrices and rebuilds the products that depend on a factor whenever
 * that factor is set. The view, viewport and projection methods each build one matrix and pass it
 * to set_xform, which does the multiplying. A projection rebuild reads the static zoom and far
 * distance, so a value written there has no effect until a rebuild runs. The same rebuild refills
 * the frustum and hands a perspective to the renderer.
 */
#include "visual/view/geometry_manager.h"

#include <cmath>

#include "core/config/startup_options.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

float geometry_manager::zoom = 1.0f;
float geometry_manager::far_distance = 300.0f;
geometry_manager* geometry_manager::instance = nullptr;

geometry_manager::geometry_manager() {
  frustum.planes.reserve(6);
  instance = this;
}

geometry_manager::~geometry_manager() {
  frustum.clear();
  // A newer manager may have taken over the pointer, and destroying an older one must not clear
  // it.
  if (instance == this) instance = nullptr;
}

void geometry_manager::set_xform(int index, const matrix4x4& m) {
  if (index < 0 || index >= XFORM_COUNT) return;
  if (index == VIEW) {
    xforms[RENDER_VIEW] = m;
    xforms[RENDER_VIEW].inverse(xforms[INVERSE_VIEW]);
  }
  xforms[index] = m;
  // This product comes before the next block, which multiplies the render view by it to get the
  // world-to-screen matrix.
  if (index == PROJECTION || index == VIEWPORT) xforms[PROJECTION_VIEWPORT] = xforms[PROJECTION] * xforms[VIEWPORT];
  if (index == VIEW || index == PROJECTION || index == VIEWPORT) {
    xforms[WORLD_TO_SCREEN] = xforms[RENDER_VIEW] * xforms[PROJECTION_VIEWPORT];
    xforms[VIEW_PROJECTION] = xforms[RENDER_VIEW] * xforms[PROJECTION];
  }
}

matrix4x4 geometry_manager::look_at(const vector3d& eye_at, const vector3d& target, const vector3d& up_hint) {
  // Worked in double, so the rows stay orthonormal to the last bit of the floats they end in.
  struct v3 {
    double x, y, z;
    v3 operator-(const v3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    v3 operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const v3& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
  };
  const v3 e{eye_at.x, eye_at.y, eye_at.z}, t{target.x, target.y, target.z}, u{up_hint.x, up_hint.y, up_hint.z};
  v3 z = t - e;
  const double length = z.length();
  z = length <= 1e-6 ? v3{0.0, 0.0, 1.0} : z * (1.0 / length);
  v3 y = u - z * u.dot(z);
  // An up hint parallel to the view leaves nothing once its part along z is removed, so world y is
  // tried, then world z. Looking straight up, z is (0, 1, 0), a y hint and world y both give zero,
  // and y becomes (0, 0, 1).
  if (y.length() < 1e-6) {
    y = v3{0.0, 1.0, 0.0} - z * z.y;
    if (y.length() < 1e-6) y = v3{0.0, 0.0, 1.0} - z * z.z;
  }
  y = y * (1.0 / y.length());
  const v3 x{y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x};
  const double rows[4][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}, {-e.dot(x), -e.dot(y), -e.dot(z)}};
  matrix4x4 m;
  // Only three columns are written; the fourth keeps the identity's 0, 0, 0, 1.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m.m[4 * r + c] = static_cast<float>(rows[r][c]);
  return m;
}

void geometry_manager::set_view(const vector3d& eye_at, const vector3d& target, const vector3d& up_hint) {
  eye = eye_at;
  up = up_hint;
  const vector3d d = target - eye_at;
  const float length = d.length();
  view_direction = length <= 1e-6f ? vector3d(0.0f, 0.0f, 1.0f) : d * (1.0f / length);
  set_xform(VIEW, look_at(eye_at, target, up_hint));
}

void geometry_manager::rebuild_projection(bool same_scales) {
  // 1/tan(fov/2) stays finite and positive only for a field of view inside (0, 180) degrees.
  if (!(zoom >= min_zoom)) zoom = min_zoom;
  if (zoom > max_zoom) zoom = max_zoom;
  const bool envmap = startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::ENVMAP_TOOL];
  const float fov = envmap ? quarter_turn : quarter_turn * zoom;
  const float aspect = envmap ? 1.0f : 0.75f;
  const float far_z = far_distance;
  matrix4x4 p;
  // Depth after the divide by w is q * (1 - near / z), which gives 0 at z = near and 1 at z = far.
  const float q = far_z / (far_z - near_distance);
  p.m[0] = 1.0f / std::tan(fov * 0.5f);
  p.m[5] = p.m[0] / aspect;
  p.m[10] = q;
  p.m[11] = 1.0f;
  p.m[14] = -near_distance * q;
  p.m[15] = 0.0f;
  camera_projection = p;

  // The frustum in camera space, normals inward; there is no near plane.
  const float h = quarter_turn * zoom * 0.5f;
  const float c = std::cos(h), s = std::sin(h);
  const float vertical = envmap ? 1.0f : 0.75f;
  const vector3d origin(0.0f, 0.0f, 0.0f);
  frustum.planes.clear();
  plane side;
  // With half angle h, one side edge runs along (-sin h, 0, cos h), and its dot product with this
  // normal is zero.
  frustum.add_plane(side.set(origin, vector3d(c, 0.0f, s)));
  frustum.add_plane(side.set(origin, vector3d(-c, 0.0f, s)));
  frustum.add_plane(side.set(vector3d(0.0f, 0.0f, far_z), vector3d(0.0f, 0.0f, -1.0f)));
  frustum.add_plane(side.set(origin, vector3d(0.0f, c, vertical * s)));
  frustum.add_plane(side.set(origin, vector3d(0.0f, -c, vertical * s)));

  set_xform(PROJECTION, p);

  // The screen scales use the field of view the renderer still holds from the previous rebuild.
  const float w = static_cast<float>(gfxGetScreenWidth()), ht = static_cast<float>(gfxGetScreenHeight());
  float previous_fov = 0.0f;
  gfxGetProjectionParams(&previous_fov, nullptr, nullptr, nullptr, nullptr);
  const float a = previous_fov * 0.008726646f * zoom;
  screen_scale_1 = 0.5f * w * std::cos(a);
  // At 640 by 480 the factor is 2560 / 1440, so the second scale is about 1.78 times the first; a
  // zero height would divide by zero.
  screen_scale_2 = same_scales || ht == 0.0f ? screen_scale_1 : screen_scale_1 * 4.0f * w / (3.0f * ht);
  inverse_zoom = 1.0f / zoom;

  const int bw = gfxGetScreenWidth(), bh = gfxGetScreenHeight();
  // This replaces the field of view read above, so it has to come after that read.
  gfxSetPerspectiveMatrix(quarter_turn * zoom * 57.29577791868204f, static_cast<float>(bw / 2),
                          static_cast<float>(bh / 2), near_distance, far_z, 0.0f, 1.0f);
}

void geometry_manager::set_far_plane(float distance) {
  far_distance = distance;
  update_projection();
}

void geometry_manager::set_viewport(float centre_x, float centre_y, float min_z, float max_z) {
  viewport_centre_x = centre_x;
  viewport_centre_y = centre_y;
  viewport_min_z = min_z;
  viewport_max_z = max_z;
  viewport_depth = max_z - min_z;
  const float w = static_cast<float>(gfxGetScreenWidth()), h = static_cast<float>(gfxGetScreenHeight());
  matrix4x4 v;
  v.m[0] = w / 2.0f;
  // Clip y points up and pixel y down, hence the minus: at 640 by 480 with centre (320, 240), clip
  // (1, 1) lands on pixel (640, 0).
  v.m[5] = -h / 2.0f;
  v.m[10] = 1.0f;
  v.m[15] = 1.0f;
  v.m[12] = centre_x;
  v.m[13] = centre_y;
  set_xform(VIEWPORT, v);
}

}  // namespace zv
