/*
 * Turns a widget's screen place into a translation combined with the caller's base, and makes a
 * rotation from an axis of any length.
 */
#include "frontend/kinds/widget_world_matrix.h"

#include <cmath>

namespace zv {

matrix4x4 widget_world_matrix(const widget& w, const matrix4x4& base) {
  matrix4x4 t;
  t.make_translate(vector3d((w.get_abs_x() - 0.5f) * 2.0f, (0.5f - w.get_abs_y()) * 2.0f, w.layer_z()));
  matrix4x4 out{matrix4x4::uninitialized_tag{}};
  return matrix4x4_multiply(out, base, t);
}

matrix4x4 widget_axis_rotation(const vector3d& axis, float angle) {
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  matrix4x4 r;
  // A zero axis skips the division and leaves the matrix as constructed.
  if (length > 0.0f) r.make_rotate_axis(vector3d(axis.x / length, axis.y / length, axis.z / length), angle);
  return r;
}

}  // namespace zv
