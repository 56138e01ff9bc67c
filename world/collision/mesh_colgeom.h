#pragma once
// mesh_colgeom: a triangle mesh in its owner's frame, read from a collision mesh file
// (coll_format.h), kind 2 of colgeom. Props, doors, vehicles and level pieces carry one.
//
// Rules of the room:
// - The file's image stays with the file system and is never written: the loader checks every
//   count, offset and vertex index against the file, then keeps its own copy of the triangles
//   sorted by centre x (with their corners looked up) and of the vertex positions. Loading the same
//   image twice therefore reads it twice and changes nothing in it.
// - The sorted triangles are indexed by one-unit x buckets from the smallest triangle lower x
//   bound (centre x - radius): first_triangle(x) .. last_triangle(x) holds every triangle whose
//   x extent meets x's bucket (and some that do not; the tests cull those themselves). A tree of
//   boxes over the triangles lets the tests pass over those a probe cannot reach.
// - A bad file is fatal and names it: no image, a wrong magic (or any count, offset, index or
//   triangle bound the file cannot hold, a vertex or a normal that is not a finite number, a normal
//   whose length strays from 1 by more than 0.01: "corruption collision mesh file '%s'"), a
//   version other than 0x30000. A normal is used as the file stores it, never made unit here. A
//   file without triangles loads with empty tables, whose every range is empty.
// - Copies for another entity share the loaded data; each starts with the default flags 4.
// - A mesh shared through the collision bank may lose its owner (the bank clears it when that
//   entity goes); the queries never rely on it, they take the querying entity's po.
// - Everything but the loader is inline so that the entity system can hold and ask meshes.

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"
#include "world/collision/colgeom.h"

namespace zv {

// One triangle, in sorted order: its unit normal, its centre and the radius about it that holds its
// corners (both as the file gives them: the culls use them), and its corners in index order. One
// cache line.
struct coll_triangle {
  vector3d normal;
  vector3d centre;
  vector3d p, q, r;
  float radius;
};
static_assert(sizeof(coll_triangle) == 64);

// The cull data of one triangle: its centre and the radius about it.
struct coll_bound {
  vector3d centre;
  float radius;
};

// A box around the corners of a run of sorted triangles, padded so that rounding in the exact tests
// can never put a hit or a contact outside it.
struct coll_box {
  vector3d lo, hi;
};

// A node of the mesh's box tree, 16 bytes: its box in steps of the tree's grid (rounded outward), and
// either its two children (adjacent, from first) or count triangles from tree_triangles[first].
struct coll_tree_node {
  uint16_t lo[3];
  uint16_t hi[3];
  uint32_t link;  // count << 29 | first; count 0 for an inner node

  static constexpr uint32_t first_mask = (1u << 29) - 1;
  uint32_t first() const { return link & first_mask; }
  uint32_t count() const { return link >> 29; }
};
static_assert(sizeof(coll_tree_node) == 16);

// A triangle as the box tree keeps it, next to the others of its leaf: the triangle and its place in
// the sorted order.
struct coll_tree_triangle {
  coll_triangle triangle;
  int32_t sorted;
};

// What a loaded file leaves: shared by a mesh and its copies, freed with the last of them.
struct coll_mesh_data {
  int users = 1;
  pooled_string file_name;
  node_vector<vector3d> vertices;        // in file order
  node_vector<coll_triangle> triangles;  // sorted by centre x
  float bucket_origin = 0.0f;
  node_vector<int32_t> first;  // per bucket
  node_vector<int32_t> last;
  int32_t last_bucket = -1;
  float bounding_radius = 0.0f;
  // A tree of boxes over the triangles for the mesh tests, which gather from it the triangles whose
  // box the probe reaches and then test those in sorted order: a triangle whose box the probe does
  // not reach could give nothing, so the answers are exactly those of a walk over every triangle.
  // The tree holds the triangles whose points the tests find within their box (mesh_colgeom::boxed);
  // the others (of no area, or whose stored normal or centre is off their plane) are unboxed and
  // every probe tests them.
  node_vector<coll_tree_node> tree;  // the root first; empty without a boxed triangle
  node_vector<coll_tree_triangle> tree_triangles;
  node_vector<int32_t> unboxed;  // in sorted order
  vector3d tree_origin{0.0f, 0.0f, 0.0f};
  vector3d tree_step{1.0f, 1.0f, 1.0f};
  // The widest sphere the tree answers for; a wider one is tested against every triangle of its range.
  float tree_sphere_reach = std::numeric_limits<float>::max();
};

class mesh_colgeom : public colgeom {
public:
  enum : uint32_t { COLLIDES_WITH_ENTITIES = 0x4, COLLIDES_WITH_CAMERA = 0x8 };
  static constexpr uint32_t default_flags = COLLIDES_WITH_ENTITIES;
  // The widest mesh, in buckets (units of x), the loader accepts.
  static constexpr int32_t max_buckets = 1 << 20;

  // Loads the collision file through the file system (no owner yet).
  explicit mesh_colgeom(const pooled_string& file_name);
  // The same from an image in memory; file_name is for the reports.
  mesh_colgeom(const pooled_string& file_name, const uint8_t* image, int32_t size);
  // A mesh without triangles, for the test doubles.
  explicit mesh_colgeom(entity* geometry_owner) : colgeom(geometry_owner), data_(new coll_mesh_data) {}
  ~mesh_colgeom() override {
    if (--data_->users == 0) delete data_;
  }

  colgeom* clone(entity* new_owner) const override { return new mesh_colgeom(*this, new_owner); }
  float get_radius() const override { return data_->bounding_radius; }
  float get_core_radius() const override { return data_->bounding_radius; }
  // The volume from the triangles (each adds area * (n . P) / 3); the physical component takes
  // mass and volume, the entity the bounding radius. No volume is fatal.
  void compute_mass_properties(entity* e, float density) override {
    float volume = 0.0f;
    for (const coll_triangle& t : data_->triangles) {
      const vector3d e1 = t.q - t.p;
      if (e1.length2() == 0.0f) continue;
      const vector3d n = vector3d_cross(e1, t.r - t.p);
      const float twice_area = n.length();
      if (twice_area == 0.0f) continue;
      volume += 0.5f * twice_area * vector3d_dot(n * (1.0f / twice_area), t.p) / 3.0f;
    }
    if (data_->triangles.empty() || volume == 0.0f) {
      fatal_error(pooled_string("No mass in collision geometry of file ") + e->get_visual_rep_name());
    }
    if (e->physical) {
      e->physical.base()->set_ifc_num(packed_name("MASS"), volume * density);
      e->physical.base()->set_ifc_num(packed_name("VOLUME"), volume);
    }
    e->set_radius(data_->bounding_radius);
  }
  // The vertex with the smallest projection on direction, the first of equals; the origin for a
  // mesh without vertices.
  void support_point(vector3d& out, const vector3d& direction) override {
    out = zero_vector;
    float best = 0.0f;
    bool any = false;
    for (const vector3d& v : data_->vertices) {
      const float d = vector3d_dot(v, direction);
      if (!any || d < best) {
        best = d;
        out = v;
        any = true;
      }
    }
  }
  void get_bbox_min(vector3d& out) const override {
    out = vector3d(max_float, max_float, max_float);
    for (const vector3d& v : data_->vertices) {
      out.x = v.x < out.x ? v.x : out.x;
      out.y = v.y < out.y ? v.y : out.y;
      out.z = v.z < out.z ? v.z : out.z;
    }
  }
  void get_bbox_max(vector3d& out) const override {
    out = vector3d(-max_float, -max_float, -max_float);
    for (const vector3d& v : data_->vertices) {
      out.x = v.x > out.x ? v.x : out.x;
      out.y = v.y > out.y ? v.y : out.y;
      out.z = v.z > out.z ? v.z : out.z;
    }
  }
  int get_type() const override { return MESH; }
  bool collides_with_entities() const override { return (flags & COLLIDES_WITH_ENTITIES) != 0; }
  bool collides_with_cameras() const override { return (flags & COLLIDES_WITH_CAMERA) != 0; }

  // The first and the last sorted triangle that may reach x: its bucket, clamped to the table.
  int32_t first_triangle(float x) const {
    if (data_->last_bucket < 0) return 0;
    return data_->first[static_cast<size_t>(bucket_of(x))];
  }
  int32_t last_triangle(float x) const {
    if (data_->last_bucket < 0) return -1;
    return data_->last[static_cast<size_t>(bucket_of(x))];
  }

  static constexpr int32_t leaf_size = 4;
  int32_t triangle_count() const { return static_cast<int32_t>(data_->triangles.size()); }
  std::span<const coll_tree_node> tree() const { return data_->tree; }
  // A value measured in grid steps as a grid cell: truncated, clamped to 0 .. 65535.
  static uint16_t grid_cell(float q) {
    if (!(q > 0.0f)) return 0;
    if (q >= 65535.0f) return 65535;
    return static_cast<uint16_t>(ftol_truncate(q));
  }
  const vector3d& tree_origin() const { return data_->tree_origin; }
  const vector3d& tree_step() const { return data_->tree_step; }
  // A node's box in the mesh's frame.
  coll_box tree_box(const coll_tree_node& n) const {
    const vector3d& o = data_->tree_origin;
    const vector3d& st = data_->tree_step;
    return {vector3d(o.x + n.lo[0] * st.x, o.y + n.lo[1] * st.y, o.z + n.lo[2] * st.z),
            vector3d(o.x + n.hi[0] * st.x, o.y + n.hi[1] * st.y, o.z + n.hi[2] * st.z)};
  }
  std::span<const coll_tree_triangle> tree_triangles() const { return data_->tree_triangles; }
  std::span<const int32_t> unboxed_triangles() const { return data_->unboxed; }
  float tree_sphere_reach() const { return data_->tree_sphere_reach; }
  const coll_triangle& triangle(int32_t i) const { return data_->triangles[static_cast<size_t>(i)]; }
  coll_bound bound(int32_t i) const {
    const coll_triangle& t = triangle(i);
    return {t.centre, t.radius};
  }
  std::span<const vector3d> vertices() const { return data_->vertices; }
  float bucket_origin() const { return data_->bucket_origin; }
  int32_t last_bucket_index() const { return data_->last_bucket; }
  const pooled_string& file_name() const { return data_->file_name; }

  uint32_t flags = default_flags;

private:
  static constexpr float max_float = std::numeric_limits<float>::max();

  mesh_colgeom(const mesh_colgeom& source, entity* new_owner) : colgeom(new_owner), data_(source.data_) {
    ++data_->users;
    transformed = source.transformed;
  }
  // x - origin truncated toward zero and clamped to 0 .. last bucket, without leaving the integer
  // range on the way.
  int32_t bucket_of(float x) const {
    const float d = x - data_->bucket_origin;
    if (!(d > 0.0f)) return 0;
    if (d >= static_cast<float>(data_->last_bucket)) return data_->last_bucket;
    return ftol_truncate(d);
  }
  void load(const pooled_string& file_name, const uint8_t* image, int32_t size);
  static void build(coll_mesh_data& d, const pooled_string& file_name, const uint8_t* image, int32_t size);
  static bool boxed(const coll_triangle& t, float pad, float& steepest);
  static void build_tree(coll_mesh_data& d, float pad, const node_vector<int32_t>& members);
  static void build_node(coll_mesh_data& d, node_vector<int32_t>& order, const node_vector<vector3d>& middles,
                         size_t node, int32_t lo, int32_t hi, float pad);

  coll_mesh_data* data_;
};

// Lets the collision bank load meshes (collision_bank::load_mesh); the program installs it at
// start-up, tests and harnesses before they load one.
void install_collision_mesh_loader();

}  // namespace zv
