#pragma once
// The geometric tests under the world queries, the BSP sphere query and the collision pairs: a
// segment against a sphere, a capsule, a triangle of a collision mesh and a whole collision mesh; a
// sphere against a triangle and a whole collision mesh; and two small helpers. The tests of a sphere
// against the solid behind two or three planes, and of a line against a plane, live with the
// terrain that uses them (world/terrain/plane_contacts.h), as do the segment tests of a triangle given
// by its corners and of a portal face.
//
// Rules of the room:
// - Free functions on vector3d values in single precision: each returns whether there is a hit or
//   a contact and writes its point through an output argument; none allocates or keeps state.
// - Whether a comparison at a threshold is strict is part of the behaviour (grazing contacts depend
//   on it) and is given with each routine.
// - The mesh routines work in the mesh's own frame: they take the triangles of the mesh's x buckets
//   that the probe can reach (found through the mesh's box tree, with those the tree leaves out
//   because their points may lie off their corners) and cull each by its bounding circle (segment)
//   or sphere (sphere) before the exact test. The segment test answers the nearest hit; the sphere
//   test tests what it reaches in sorted order, so the earlier of two equally near contacts stays.

#include "core/math/vector3d.h"

namespace zv {

class mesh_colgeom;
struct coll_triangle;

// Squared distance from p to the segment a-b.
float point_segment_distance_sq(const vector3d& a, const vector3d& b, const vector3d& p);

// Where the segment a-b enters the sphere (a tangent segment misses). A start inside reports the
// entry point behind it; a segment shorter than 1e-3 hits only when a lies strictly inside, at a.
// A value that is no number, or a segment too long to square in floats, misses.
bool segment_sphere_hit(const vector3d& a, const vector3d& b, const vector3d& centre, float radius, vector3d& out);

// The first point of the segment a-b within radius of the segment base-end: the wall when it is hit
// strictly between the segment's ends and within the axis's half length (the end line counts),
// else the nearer end sphere. A capsule whose ends coincide is a sphere.
bool segment_capsule_hit(const vector3d& a, const vector3d& b, const vector3d& base, const vector3d& end, float radius,
                         vector3d& out);

// segment_triangle_crossing (plane_contacts.h) for a triangle of a collision mesh, with its stored
// normal.
bool segment_triangle_hit(const coll_triangle& t, const vector3d& a, const vector3d& b, vector3d& out);

// The nearest crossing of the segment a-b with the mesh's triangles (the segment is cut at each hit,
// so later triangles are tested against the shorter one). With flags bit 0x2 only triangles facing
// against direction (normal . direction <= 0) are tested. In the mesh's frame.
bool segment_mesh_test(const vector3d& a, const vector3d& b, const mesh_colgeom& mesh, vector3d& hit, vector3d& normal,
                       int flags, const vector3d& direction);

// The nearest point of the triangle to a sphere that cuts its plane strictly (|d| < r): a point of
// an edge, a corner, or the centre's foot inside. A sphere exactly touching the plane, or reaching
// an edge's line at exactly the cut circle's radius, has no contact.
bool sphere_triangle_contact(const vector3d& c, float r, const coll_triangle& t, vector3d& out);

// The nearest contact of the sphere with the mesh's triangles, among those facing against direction
// (normal . direction < 0.0001; a zero direction passes all); on equal distances the earlier
// triangle in sorted order stays. In the mesh's frame.
bool sphere_mesh_contact(const vector3d& c, float r, const vector3d& direction, const mesh_colgeom& mesh,
                         vector3d& point, vector3d& normal);

// The point of the segment a-b nearest p, and its distance from p.
float closest_point_on_segment(const vector3d& p, const vector3d& a, const vector3d& b, vector3d& out);

}  // namespace zv
