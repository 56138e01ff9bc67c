#pragma once
// Pair contacts: where two collision geometries touch and which way to push them apart, for the
// world's collision pass and the physics. A dispatch on the two kinds (capsule and capsule, capsule
// and mesh, mesh and mesh) appends every contact it finds to three lists.
//
// Rules of the room:
// - The three lists are program-wide and grow as needed: entry i of each belongs to contact i (its
//   point, the unit direction from the first geometry of the pair towards the second, and the
//   opposite direction). Callers empty them between uses; the application reserves room for 1024
//   entries each once.
// - Capsules take part in their world form; meshes in their stored coordinates (a level piece's
//   entity sits at the origin without rotation).
// - Bounding spheres reject distant pairs first; the capsule and mesh tests use the meshes' x
//   buckets unless told to scan every triangle.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class capsule_colgeom;
class colgeom;
class mesh_colgeom;

struct contact_lists {
  node_vector<vector3d> points;
  node_vector<vector3d> normals_ab;  // from the first geometry towards the second
  node_vector<vector3d> normals_ba;  // the opposite
  void clear() {
    points.clear();
    normals_ab.clear();
    normals_ba.clear();
  }
  // Empties them and gives their storage back.
  void release() {
    node_vector<vector3d>().swap(points);
    node_vector<vector3d>().swap(normals_ab);
    node_vector<vector3d>().swap(normals_ba);
  }
  size_t size() const { return points.size(); }
};

// The pair flags.
enum : uint32_t {
  pair_first_contact_only = 0x1,  // mesh-mesh: one contact per triangle of the second mesh
  pair_facing_tests = 0x2,        // mesh-mesh: only triangles facing the direction (see below)
  pair_scan_all = 0x4,            // capsule-mesh: every triangle, not the x bucket range
};

// The program-wide lists.
contact_lists& pair_contact_lists();
// Room for 1024 entries in each (when a list holds less).
void reserve_contact_lists();

// Appends every contact of a and b to lists; true when at least one was appended. direction (the
// first's velocity relative to the second) orients the facing tests.
bool colgeom_pair_contacts(colgeom* a, colgeom* b, contact_lists& lists, uint32_t flags, const vector3d& direction);

// The distance between the centres; for two capsules whose bounding spheres overlap, the distance
// between their axes. 9999 when either is null. delta (may be null): centre a - centre b, or the
// axes' closest points' difference.
float colgeom_pair_distance(colgeom* a, colgeom* b, vector3d* delta);

// The tests the dispatch uses.
// Two capsules touch when their axes come closer than the sum of their radii (strict): one contact
// between the axes' closest points, split in proportion to the radii. distance and delta (may be
// null) receive the axes' distance and closest-points difference whether or not they touch.
bool capsule_capsule_contact(const capsule_colgeom& a, const capsule_colgeom& b, contact_lists& lists,
                             float* distance = nullptr, vector3d* delta = nullptr);
// One contact per touching triangle of the mesh, the capsule first (its direction is into the
// triangle: minus the triangle's normal). all: every triangle, else the capsule's x bucket range.
bool capsule_mesh_contacts(const capsule_colgeom& capsule, const mesh_colgeom& mesh, contact_lists& lists, bool all);
bool mesh_mesh_contacts(const mesh_colgeom& a, const mesh_colgeom& b, contact_lists& lists, uint32_t flags,
                        const vector3d& direction);

// The closest points of the segments a0-a1 and b0-b1: parameters clamped to 0 .. 1, a segment of
// squared length 0.0001 or less taken as a point, a pair whose determinant is 0.0001 or less as
// parallel.
void segment_segment_closest(const vector3d& a0, const vector3d& a1, const vector3d& b0, const vector3d& b1,
                             vector3d& on_a, vector3d& on_b);

}  // namespace zv
