#pragma once
// convex_volume: the intersection of the positive half-spaces of a list of planes; the normals point
// into the volume. A point is inside when its signed distance to every plane is zero or more, and an
// empty volume contains everything. Culling tests spheres against it with touches_sphere.
//
// The tests visit the planes in order and stop at the first one that fails. Plane storage comes from
// the pooled node allocator and doubles when full (capacities 1, 2, 4, 8 ...).

#include "core/base/memory.h"
#include "core/math/plane.h"
#include "core/math/vector3d.h"

namespace zv {

using polygon3d = node_vector<vector3d>;

class convex_volume {
public:
  node_vector<plane> planes;

  void add_plane(const plane& p) {
    if (planes.size() == planes.capacity()) planes.reserve(planes.empty() ? 1 : 2 * planes.capacity());
    planes.push_back(p);
  }
  // Removes every plane and gives the storage back.
  void clear() { node_vector<plane>().swap(planes); }

  bool contains_point(const vector3d& p) const;
  // The whole sphere inside every plane.
  bool contains_sphere(const sphere& s) const;
  // Some part of the sphere inside every plane (true for an empty volume).
  bool touches_sphere(const sphere& s) const;

  // Clips the closed polygon in (vertices in order, the last joined back to the first) by every plane
  // in turn, keeping the part on each plane's non-positive side (normal.p <= d); vertices on a plane
  // stay and make no crossing. Stops as soon as the result is empty. in and out may be the same.
  void clip_polygon(const polygon3d& in, polygon3d& out) const;
};

}  // namespace zv
