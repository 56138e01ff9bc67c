/*
 * Builds small collision meshes in memory, loads them as mesh_colgeom and checks both what is
 * refused and what the loaded mesh answers. A coll_description is filled, often damaged on purpose
 * in one place, and turned into a mesh by make_mesh; a refused mesh ends in a fatal report whose
 * text is captured and compared. The remaining tests look at the triangle order and the buckets
 * along x, the measurements taken from the vertices, the data shared between copies, and the mass
 * worked out from the volume.
 */
#include "world/collision/mesh_colgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/testing/math_expect.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "entity/base/tests/entity_support.h"
#include "world/collision/coll_format.h"
#include "world/collision/tests/coll_fixture.h"

namespace zv {
namespace {

using test::make_mesh;
using test::one_triangle;
using test::vec_near;
using testing_support::fatal_text;

class MeshColgeom : public testing_support::reader_test {
protected:
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
};

// Eight corners and twelve triangles. The valid corner indices are 0 to 7, which makes 8 the first
// one that must be refused.
tools::coll_description unit_cube() {
  tools::coll_description d;
  d.add_box({0, 0, 0}, {1, 1, 1});
  return d;
}

// Each row spoils one field of a good cube. The exact report matters: only an unknown version has
// its own text, and the other faults are reported as corruption.
TEST_F(MeshColgeom, the_header_is_checked_before_anything_is_read) {
  struct row {
    const char* name;
    void (*edit)(tools::coll_description&);
    const char* report;  // empty: loads
  };
  const row rows[] = {
      {"good", [](tools::coll_description&) {}, ""},
      {"magic", [](tools::coll_description& d) { d.magic = {'C', 'O', 'L', 'X'}; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      // 0x30001 also puts a non-zero fifth byte after the magic, which the magic check refuses first.
      {"version 0x30001", [](tools::coll_description& d) { d.version = 0x30001; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"version 0x40000", [](tools::coll_description& d) { d.version = 0x40000; },
       "unsupported collision mesh version in file 'TEST.COLL'\n"},
      {"negative vertex count", [](tools::coll_description& d) { d.vertex_count = -1; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"vertices past the end", [](tools::coll_description& d) { d.vertex_count = 1000; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"triangles past the end", [](tools::coll_description& d) { d.triangle_offset = 0x7ffffff0; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"negative triangle offset", [](tools::coll_description& d) { d.triangle_offset = -48; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"an index past the vertices", [](tools::coll_description& d) { d.faces[3].corners[1] = 8; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"a bound that is not a number", [](tools::coll_description& d) { d.faces[0].radius = NAN; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"a negative bound", [](tools::coll_description& d) { d.faces[0].radius = -1.0f; },
       "corruption collision mesh file 'TEST.COLL'\n"},
      {"wider than the bucket tables allow", [](tools::coll_description& d) { d.faces[0].centre = {3e6f, 0, 0}; },
       "corruption collision mesh file 'TEST.COLL'\n"},
  };
  for (const row& r : rows) {
    // A new cube for each row, so that one row's damage does not carry over to the next.
    tools::coll_description d = unit_cube();
    r.edit(d);
    if (r.report[0] == 0) {
      EXPECT_EQ(make_mesh(d)->triangle_count(), 12) << r.name;
    } else {
      EXPECT_EQ(fatal_text([&] { make_mesh(d); }), r.report) << r.name;
    }
  }
  // Only the four bytes of the magic are given, and the size says so. The length has to be checked
  // before any header field is read, or the read would run past the buffer.
  EXPECT_EQ(fatal_text([&] { mesh_colgeom m(pooled_string("TEST.COLL"), reinterpret_cast<const uint8_t*>("COLL"), 4); }),
            "corruption collision mesh file 'TEST.COLL'\n")
      << "shorter than a header";
}

// A vertex or a normal that is no number would make every test miss or hit at random; a normal that
// is not unit would scale every distance measured along it. Normals within rounding of unit load.
TEST_F(MeshColgeom, vertices_and_normals_must_be_numbers_and_normals_unit) {
  // The rows bracket the tolerance on a normal's length: 0.98 is refused and 1.005 loads. The
  // vertex at 3e38 is a finite float, but its square is not, so no length could be measured from
  // it.
  struct row {
    const char* name;
    void (*edit)(tools::coll_description&);
    bool loads;
  };
  const row rows[] = {
      {"a vertex no triangle uses that is not a number", [](tools::coll_description& d) { d.vertices.push_back({NAN, 0, 0}); },
       false},
      {"a corner at infinity", [](tools::coll_description& d) {
         // Every face gets a fixed normal, so the refusal is due to the infinite corner itself and
         // not to a normal worked out from it.
         for (tools::coll_face& f : d.faces) f.normal = tools::coll_point{0, 1, 0};
         d.vertices[0] = {0, INFINITY, 0};
       }, false},
      {"a vertex too far out to measure", [](tools::coll_description& d) { d.vertices.push_back({3e38f, 3e38f, 0}); },
       false},
      {"a normal that is not a number", [](tools::coll_description& d) { d.faces[2].normal = tools::coll_point{0, NAN, 0}; },
       false},
      {"a normal of no length", [](tools::coll_description& d) { d.faces[2].normal = tools::coll_point{0, 0, 0}; }, false},
      {"a normal of length 100", [](tools::coll_description& d) { d.faces[2].normal = tools::coll_point{0, 100, 0}; },
       false},
      {"a normal 2% short", [](tools::coll_description& d) { d.faces[2].normal = tools::coll_point{0, 0.98f, 0}; }, false},
      {"a normal 0.5% long", [](tools::coll_description& d) { d.faces[2].normal = tools::coll_point{0, 1.005f, 0}; }, true},
      {"a normal unit to rounding", [](tools::coll_description& d) { d.faces[2].normal = tools::coll_point{0.6f, 0.8f, 0}; },
       true},
  };
  for (const row& r : rows) {
    tools::coll_description d = unit_cube();
    r.edit(d);
    if (r.loads) {
      EXPECT_EQ(make_mesh(d)->triangle_count(), 12) << r.name;
    } else {
      EXPECT_EQ(fatal_text([&] { make_mesh(d); }), "corruption collision mesh file 'TEST.COLL'\n") << r.name;
    }
  }
}

// The lookup ignores case and the kind of slash: "CRATE.COLL" in "PROPS\\" finds props/crate.coll.
TEST_F(MeshColgeom, a_file_is_loaded_through_the_file_system_and_left_as_it_was) {
  write("props/crate.coll", tools::coll_bytes(unit_cube()));
  int32_t size = 0;
  const uint8_t* image = files->load("CRATE.COLL", "PROPS\\", size);
  ASSERT_NE(image, nullptr);
  // A copy of the bytes, taken before the two meshes are made. Had the first load changed the
  // image in place, the comparison would show it.
  const std::string before(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
  mesh_colgeom first(pooled_string("props\\crate.coll"));
  mesh_colgeom second(pooled_string("props\\crate.coll"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), static_cast<size_t>(size)), before)
      << "the image is read, never converted";
  EXPECT_EQ(second.triangle_count(), 12);
  EXPECT_EQ(first.get_type(), colgeom::MESH);
  EXPECT_EQ(first.flags, 4u);
  EXPECT_EQ(first.owner, nullptr);
  // A file that cannot be found is fatal, and the report gives the name as it was asked for.
  EXPECT_EQ(fatal_text([] { mesh_colgeom missing(pooled_string("props\\barrel.coll")); }),
            "Couldn't acquire memory image 'props\\barrel.coll' for collision geometry.\n");
}

// Three triangles are added in the order right, left, middle, with centres and radii set by hand,
// so that the sort and the bucket bounds can be worked out on paper. Their spans in x are 1.2 to
// 3.2, -2.5 to -0.5 and -0.15 to 0.35.
TEST_F(MeshColgeom, triangles_are_sorted_by_centre_and_bucketed_by_unit_of_x) {
  tools::coll_description d;
  // Bounds from x = -2.5 to 3.2, given out of order.
  d.add_triangle({2, 0, 0}, {2, 0, 1}, {2.4f, 0, 0});
  d.faces.back().centre = {2.2f, 0, 0};
  d.faces.back().radius = 1.0f;
  d.add_triangle({-2, 0, 0}, {-2, 0, 1}, {-1, 0, 0});
  d.faces.back().centre = {-1.5f, 0, 0};
  d.faces.back().radius = 1.0f;
  d.add_triangle({0, 0, 0}, {0, 0, 1}, {0.2f, 0, 0});
  d.faces.back().centre = {0.1f, 0, 0};
  d.faces.back().radius = 0.25f;
  const auto mesh = make_mesh(d);
  EXPECT_FLOAT_EQ(mesh->bucket_origin(), -2.5f);
  EXPECT_EQ(mesh->last_bucket_index(), 5) << "(3.2 + 2.5 + 1) truncated gives 6 buckets";
  EXPECT_FLOAT_EQ(mesh->bound(0).centre.x, -1.5f);
  EXPECT_FLOAT_EQ(mesh->bound(1).centre.x, 0.1f);
  EXPECT_FLOAT_EQ(mesh->bound(2).centre.x, 2.2f);
  // The corners travel with their triangle.
  EXPECT_FLOAT_EQ(mesh->triangle(2).p.x, 2.0f);
  EXPECT_FLOAT_EQ(mesh->triangle(2).q.z, 1.0f);
  EXPECT_FLOAT_EQ(mesh->triangle(2).r.x, 2.4f);
  // A bucket is x + 2.5 truncated, and it gives the first and last triangle whose bounds reach it.
  // For x = 0.0 that is bucket 2, from -0.5 to 0.5: triangle 0 ends exactly at -0.5 and triangle 1
  // lies inside, so the range is 0 to 1. For x = 0.9 it is bucket 3, which only triangle 2
  // reaches.
  struct row {
    float x;
    int32_t first, last;
  };
  const row rows[] = {
      {-100.0f, 0, 0},  // below the origin: bucket 0
      {-2.0f, 0, 0},    {-1.4f, 0, 0}, {0.0f, 0, 1}, {0.9f, 2, 2},
      {2.0f, 2, 2},     {100.0f, 2, 2},  // past the end: the last bucket
  };
  for (const row& r : rows) {
    EXPECT_EQ(mesh->first_triangle(r.x), r.first) << r.x;
    EXPECT_EQ(mesh->last_triangle(r.x), r.last) << r.x;
  }
}

// The first index is greater than the last for any x, so a loop from first to last runs no times
// and callers need no special case. The radius still counts the vertex that no triangle uses: 1 +
// 4 + 9 = 14.
TEST_F(MeshColgeom, a_mesh_without_triangles_has_only_empty_ranges) {
  tools::coll_description d;
  d.vertices = {{1, 2, 3}};
  const auto mesh = make_mesh(d);
  EXPECT_EQ(mesh->triangle_count(), 0);
  for (float x : {-1e30f, 0.0f, 1e30f}) EXPECT_GT(mesh->first_triangle(x), mesh->last_triangle(x)) << x;
  EXPECT_FLOAT_EQ(mesh->get_radius(), std::sqrt(14.0f));
}

TEST_F(MeshColgeom, measures_its_vertices_in_its_own_frame) {
  tools::coll_description d;
  d.add_box({-6, -1, 2}, {-4, 3, 5});
  const auto mesh = make_mesh(d);
  vector3d lo, hi;
  mesh->get_bbox_min(lo);
  mesh->get_bbox_max(hi);
  EXPECT_TRUE(vec_near(lo, vector3d(-6, -1, 2)));
  EXPECT_TRUE(vec_near(hi, vector3d(-4, 3, 5))) << "a mesh wholly at negative x has a negative maximum";
  // Measured from the mesh's own origin and not from the middle of the box: the farthest corner is
  // (-6, 3, 5).
  EXPECT_FLOAT_EQ(mesh->get_radius(), std::sqrt(36.0f + 9.0f + 25.0f));
  EXPECT_FLOAT_EQ(mesh->get_core_radius(), mesh->get_radius());
  vector3d lowest;
  // Finds the vertex lowest along the given direction. Four corners share y = -1, and the first of
  // them is kept; along (1, 1, 1) the smallest sum is -6 - 1 + 2 = -5, at the same corner.
  mesh->support_point(lowest, vector3d(0, 1, 0));
  EXPECT_TRUE(vec_near(lowest, vector3d(-6, -1, 2))) << "the first of the four lowest corners";
  mesh->support_point(lowest, vector3d(1, 1, 1));
  EXPECT_TRUE(vec_near(lowest, vector3d(-6, -1, 2)));
  mesh_colgeom empty(static_cast<entity*>(nullptr));
  empty.get_bbox_max(hi);
  // With no vertices the maximum keeps its starting value, the most negative float. Starting from
  // 0 would give a wrong maximum for a mesh that lies wholly at negative x.
  EXPECT_FLOAT_EQ(hi.x, -3.4028235e38f);
  empty.support_point(lowest, vector3d(0, 1, 0));
  EXPECT_TRUE(vec_near(lowest, vector3d(0, 0, 0)));
}

// The source is given flags other than the default and marked as transformed before it is cloned,
// which shows what is carried over: the transformed state is, the flags are not, and the owner is
// the one passed to clone.
TEST_F(MeshColgeom, a_copy_shares_the_triangles_and_starts_with_the_default_flags) {
  entity a(entity_id(), uint32_t{0}), b(entity_id(), uint32_t{0});
  auto mesh = make_mesh(unit_cube());
  mesh->owner = &a;
  mesh->flags = 0x8;
  mesh->transform(po());
  std::unique_ptr<colgeom> copy(mesh->clone(&b));
  auto* m = static_cast<mesh_colgeom*>(copy.get());
  EXPECT_EQ(m->owner, &b);
  EXPECT_EQ(m->flags, 4u);
  EXPECT_TRUE(m->transformed);
  // The same address, not just equal values: the triangles are shared and not copied.
  EXPECT_EQ(&m->triangle(0), &mesh->triangle(0));
  EXPECT_FALSE(mesh->collides_with_entities());
  EXPECT_TRUE(mesh->collides_with_cameras());
  // The source goes first, so the shared data must last until its last user is gone.
  mesh.reset();
  EXPECT_EQ(m->triangle_count(), 12) << "the copy keeps the data alive";
}

// Keeps the mass and volume it is given.
class body : public physical_interface_base {
public:
  using physical_interface_base::physical_interface_base;
  // Stands in for real physics and records the two values the mesh sends. Any other key is
  // accepted and ignored.
  bool set_ifc_num(const packed_name& key, float value) override {
    if (key == packed_name("MASS")) mass = value;
    if (key == packed_name("VOLUME")) volume = value;
    return true;
  }
  float volume = 0.0f;
};

TEST_F(MeshColgeom, the_mass_comes_from_the_enclosed_volume) {
  entity e(entity_id(), uint32_t{0});
  auto* physics = new body(&e);
  // The entity holds the physics from here on; the plain pointer is kept only to read the values
  // back while `e` is alive.
  e.physical.adopt(physics);
  tools::coll_description d;
  d.add_box({0, 0, 0}, {2, 1, 3});
  // The box encloses 2 * 1 * 3 = 6, and at density 0.5 that is a mass of 3. The entity's radius is
  // set as well, from the far corner: 4 + 1 + 9 = 14.
  make_mesh(d)->compute_mass_properties(&e, 0.5f);
  EXPECT_FLOAT_EQ(physics->volume, 6.0f);
  EXPECT_FLOAT_EQ(physics->mass, 3.0f);
  EXPECT_FLOAT_EQ(e.get_radius(), std::sqrt(14.0f));
  // A single flat triangle encloses no volume, so there is no mass to give and the call ends in a
  // fatal report.
  EXPECT_EQ(fatal_text([&] { make_mesh(one_triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}))->compute_mass_properties(&e, 1); }),
            "No mass in collision geometry of file \n\n");
}

}  // namespace
}  // namespace zv
