#pragma once
// Where a sphere meets the solid behind two or three planes, where a line crosses a plane and where a
// segment crosses a triangle: the primitives under the BSP tree's sphere query, the convex box, the
// portal faces and the collision meshes.
//
// Rules of the room:
// - A plane is {d, unit normal}; the solid lies behind it, where normal . p - d < 0.
// - Each routine returns whether there is a contact and writes its point through out only then;
//   none allocates or keeps state. The comparisons marked strict are part of the behaviour: grazing
//   contacts depend on them.

#include "core/math/plane.h"
#include "core/math/vector3d.h"

namespace zv {

// The nearest point to centre c of the solid behind both f and g, when it lies strictly within r of
// c. Parallel planes facing apart have no common solid.
bool sphere_crease_contact(const vector3d& c, float r, const plane& f, const plane& g, vector3d& out);
// The same for three planes of which f and g are nearly parallel.
bool sphere_wedge_contact(const vector3d& c, float r, const plane& f, const plane& g, const plane& h,
                          vector3d& out);
// The same for three planes; a nearly parallel pair (normals' dot product above 0.999) goes to the
// wedge form. Three planes without a single common point give no contact.
bool sphere_corner_contact(const vector3d& c, float r, const plane& f, const plane& g, const plane& h,
                           vector3d& out);
// The line through a and b (not clamped to the segment) against the plane n . x = d; false when the
// line is parallel to it or a and b coincide.
bool segment_plane_intersection(const vector3d& a, const vector3d& b, float nx, float ny, float nz, float d,
                                vector3d& out);

// Where the segment a-b crosses the triangle of corners p, q, r with unit normal n: its ends must
// lie on different sides of the plane (signs compared, so both on the plane misses), or one on it;
// a point on an edge is inside. out is the crossing of the plane, written also when it falls
// outside the triangle.
bool segment_triangle_crossing(const vector3d& p, const vector3d& q, const vector3d& r, const vector3d& n,
                               const vector3d& a, const vector3d& b, vector3d& out);
// The same for a portal face of corners p, q, r, whose normal is (q - p) x (r - p) made unit length.
bool segment_face_test(const vector3d& p, const vector3d& q, const vector3d& r, const vector3d& a, const vector3d& b,
                       vector3d& out);

}  // namespace zv
