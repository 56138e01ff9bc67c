/*
 * Two plain searches narrow a mesh to an x range, reject triangles by their bounds and run the
 * exact test on the rest. Both end with the nearest result: the segment search by cutting the
 * segment short at each hit, the sphere search by comparing squared distances. Neither writes its
 * outputs unless it returns true.
 */
#pragma once
// The mesh routines as the collision geometry defines them, over every triangle of the range in
// sorted order without the box tree: what the tree's walks must answer too. For the tests and the
// harnesses.

#include <cmath>
#include <cstdint>

#include "world/collision/intersections.h"
#include "world/collision/mesh_colgeom.h"

namespace zv::testing_support {

inline bool every_triangle_segment(const vector3d& a, const vector3d& b, const mesh_colgeom& mesh, vector3d& hit,
                                   vector3d& normal) {
  vector3d end = b;
  bool found = false;
  auto xz = [](const vector3d& u, const vector3d& v) {
    return std::sqrt((u.x - v.x) * (u.x - v.x) + (u.z - v.z) * (u.z - v.z));
  };
  vector3d mid = (a + end) * 0.5f;
  const float half = std::fabs(a.x - end.x) / 2.0f;
  const int32_t first = mesh.first_triangle(mid.x - half), last = mesh.last_triangle(mid.x + half);
  float reach = xz(a, end);
  for (int32_t i = first; i <= last; ++i) {
    const coll_bound& bound = mesh.bound(i);
    // Height is ignored, and the whole xz length is measured from the midpoint, so this rejects
    // less than it could.
    const float dx = bound.centre.x - mid.x, dz = bound.centre.z - mid.z;
    if (!(dx * dx + dz * dz < (reach + bound.radius) * (reach + bound.radius))) continue;
    vector3d p;
    if (!segment_triangle_hit(mesh.triangle(i), a, end, p)) continue;
    hit = p;
    normal = mesh.triangle(i).normal;
    found = true;
    // Later triangles must hit what is left of the segment, so the last hit is the nearest; mid
    // and reach have to follow end.
    end = p;
    mid = (a + end) * 0.5f;
    reach = xz(a, end);
  }
  return found;
}

inline bool every_triangle_sphere(const vector3d& c, float r, const mesh_colgeom& mesh, vector3d& point,
                                  vector3d& normal) {
  float best = 3.4028235e38f;
  bool found = false;
  for (int32_t i = mesh.first_triangle(c.x - r); i <= mesh.last_triangle(c.x + r); ++i) {
    const coll_bound& bound = mesh.bound(i);
    if (!((c - bound.centre).length2() < (r + bound.radius) * (r + bound.radius))) continue;
    vector3d p;
    // Strictly nearer, so of equally near contacts the first in sorted order stays.
    if (!sphere_triangle_contact(c, r, mesh.triangle(i), p) || !((c - p).length2() < best)) continue;
    point = p;
    normal = mesh.triangle(i).normal;
    best = (c - p).length2();
    found = true;
  }
  return found;
}

}  // namespace zv::testing_support
