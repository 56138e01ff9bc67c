#pragma once
// portal: the planar opening that joins two regions of the terrain.
//
// Rules of the room:
// - A portal's shape is read as a polygon from a mesh block of a mesh text file (the visual layer's
//   mesh reader, reached through visual/mesh_text_reader.h). Once read, the bounds step measures
//   the polygon (centre, normal, radius, thickness) and replaces it by the rectangle that bounds it
//   in its own plane, enlarged about the centre by 2.5 * flatness + 0.00005 of its size; that
//   rectangle (four vertices, faces 0 1 2 and 0 2 3) is what is drawn, clipped and tested.
// - Polygons that are too complex (more than 32 vertices) or not flat enough (thickness / radius
//   above 0.1) are warned about and still used.
// - A face corner that names no vertex is fatal and names the file. A polygon without an area (no
//   vertices, no faces, faces that are lines or points, a vertex that is not finite) still gets
//   the bounds step's values (an empty one, or one whose vertices all coincide, the fixed radius
//   1, so no value is NaN), and shape_fault() says what is wrong: the terrain refuses it.
// - The terrain owns its portals; a door entity sets closed while it is shut, and the visibility
//   walk does not pass a closed portal.
// - Main thread only.

#include <array>
#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/plane.h"
#include "core/math/vector3d.h"
#include "world/level_space.h"

namespace zv {

class chunk_file;
class region_entry;

class portal : public level_portal {
public:
  // Not yet joined; reads its mesh from the open chunk file (the terrain's shared portal file).
  explicit portal(chunk_file& file);
  // Joined to two regions, with no mesh yet: the terrain then reads it with read_mesh.
  portal(region_entry* first_entry, region_entry* second_entry);
  ~portal() override;

  // Reads one mesh block from the open chunk file, then runs the bounds step.
  void read_mesh(chunk_file& file);
  // The bounds step over the polygon just read (see the rules above).
  void compute_bounds();
  // What makes the polygon read last unfit to be a portal, or null.
  const char* shape_fault() const { return shape_fault_; }

  // False when the sphere is farther from the centre than both radii together; otherwise whether
  // it reaches within its radius plus the portal's thickness of the portal's plane.
  bool touches_sphere(const sphere& s) const;
  bool touches_sphere(const vector3d& c, float r) const override { return touches_sphere(sphere{c, r}); }
  // Whether the segment crosses the portal's plane inside its bounding disc. A segment in the plane
  // does not; one ending on the plane inside the disc does.
  bool segment_passes(const vector3d& from, const vector3d& to) const;
  // Whether the segment crosses face i (a point on an edge counts; a segment in the face's plane
  // does not). hit is the crossing of the face's plane, written whenever the ends lie on two sides.
  bool segment_face_test(int i, const vector3d& from, const vector3d& to, vector3d& hit) const override;

  // What the rest of the level reads (level_portal): the polygon's centre and radius.
  vector3d get_center() const override { return centre; }
  float get_radius() const override { return radius; }
  float get_thickness() const override { return thickness; }
  vector3d get_normal() const override { return normal; }
  bool is_closed() const override { return closed; }
  void set_closed(bool c) override { closed = c; }

  // The mesh: its vertices and faces (after the bounds step, the rectangle) and its bounding sphere
  // bound_centre, bound_radius (the middle of the vertices' box and the farthest vertex from it).
  int get_face_count() const { return static_cast<int>(faces.size()); }
  int get_triangle_count() const override { return get_face_count(); }
  int16_t get_face_vert(int face, int corner) const { return faces[static_cast<size_t>(face)][corner]; }

  vector3d centre = vector3d(0, 0, 0);   // average of the polygon's vertices
  float radius = 1.0f;                   // farthest vertex of the polygon from the centre
  float thickness = 0.0f;                // farthest vertex from the plane
  vector3d normal = vector3d(0, 0, 0);   // normalised sum of the faces' normals
  float margin_factor = -0.0001f;        // -5 * thickness / radius - 0.0001
  region_entry* first = nullptr;
  region_entry* second = nullptr;
  plane face_plane = plane();            // through the centre with the normal
  bool closed = false;

  node_vector<vector3d> vertices;
  node_vector<std::array<int16_t, 3>> faces;
  vector3d bound_centre = vector3d(0, 0, 0);
  float bound_radius = 0.0f;

private:
  void mesh_bounds();
  const char* shape_fault_ = nullptr;
  pooled_string region_names() const;
};

// Cuts a portal quad by a plane, keeping the part where normal . v - d >= 0. vertices holds five
// places of which the first four name the quad's corners in order; new corners are written into the
// two spare records and named from vertices. Afterwards the places in use come first: five (one
// corner was cut off), four, three (the fourth place null) or none (all five null). The fifth place
// is null unless a corner was cut off.
void clip_quad_by_plane(const vector3d* vertices[5], const plane& p, vector3d spare[2]);

}  // namespace zv
