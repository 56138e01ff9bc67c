/*
 * Reads a six-plane volume and tests points and segments against it. exit_point moves the segment
 * into the box's frame, intersects it with the planes in order, and uses contains to tell a way
 * out from a way in before moving the hit back to world space.
 */
#include "world/terrain/convex_box.h"

#include <limits>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "world/terrain/chunk_vector.h"
#include "world/terrain/plane_contacts.h"

namespace zv {

namespace {

constexpr float float_max = std::numeric_limits<float>::max();

vector3d normal_of(const vector4d& p) { return vector3d(p.x, p.y, p.z); }

}  // namespace

convex_box::convex_box()
    : bbox_min(float_max, float_max, float_max), bbox_max(-float_max, -float_max, -float_max) {
  // With all planes zero, contains accepts any finite point, since 0 - 0 is not above 0.
  for (vector4d& p : planes) p = vector4d(0, 0, 0, 0);
}

void convex_box::read(chunk_file& file) {
  chunk_id id;
  for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
    if (id == "planes") {
      for (vector4d& p : planes) {
        file.read_float(p.x);
        file.read_float(p.y);
        file.read_float(p.z);
        file.read_float(p.w);
      }
    } else if (id == "bbox") {
      read_vector3d(file, bbox_min);
      read_vector3d(file, bbox_max);
    } else {
      fatal_error(pooled_string("unknown chunk type '") + id.c_str() + "' in '" + file.get_name());
    }
  }
}

bool convex_box::contains(const vector3d& local) const {
  for (const vector4d& p : planes) {
    if (vector3d_dot(normal_of(p), local) - p.w > 0.0f) return false;
  }
  return true;
}

bool convex_box::exit_point(const vector3d& from, const vector3d& to, const vector3d& origin, vector3d& hit,
                            bool skip_bottom) const {
  // No plane has index -1, so without skip_bottom all six are tested.
  int skipped = -1;
  if (skip_bottom) {
    skipped = 0;
    for (int i = 1; i < 6; ++i) {
      if (planes[i].y < planes[skipped].y) skipped = i;
    }
  }
  const vector3d a = from - origin;
  const vector3d b = to - origin;
  const vector3d dir = b - a;
  const float dir2 = dir.length2();
  vector3d unit = dir;
  unit.normalize();
  for (int i = 0; i < 6; ++i) {
    if (i == skipped) continue;
    const vector4d& pl = planes[i];
    vector3d p;
    if (!segment_plane_intersection(a, b, pl.x, pl.y, pl.z, pl.w, p)) continue;
    const vector3d v = p - a;
    // Drops crossings behind the start or beyond the end of the segment.
    if (vector3d_dot(v, dir) < 0.0f || v.length2() > dir2) continue;
    // Stepping back toward the start leaves an exit point inside the box and an entry point outside.
    if (!contains(p - unit * 0.001f)) continue;
    hit = p + origin;
    return true;
  }
  return false;
}

}  // namespace zv
