// The collision mesh loader: a "COLL" image, then the mesh tests on whatever loaded. Through the box
// tree the tests must find what a test of every triangle finds: the same contact for a sphere, a
// hit for a segment whenever there is one.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_files.h"
#include "world/collision/intersections.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/testing/every_triangle.h"

namespace {

bool same(const zv::vector3d& a, const zv::vector3d& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = zv::fuzzing::scratch_data_folder("coll");
  if (size > 1 << 22) return 0;
  try {
    zv::mesh_colgeom mesh(zv::pooled_string("FUZZ.COLL"), data, static_cast<int32_t>(size));
    const zv::vector3d points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 7}, {100, -100, 0}, {0.5f, 10, 0.5f}};
    for (const zv::vector3d& a : points) {
      for (const zv::vector3d& b : points) {
        zv::vector3d hit(0, 0, 0), normal(0, 1, 0);
        zv::vector3d dir = b - a;
        dir.normalize();
        zv::segment_mesh_test(a, b, mesh, hit, normal, 0x2, dir);
        zv::vector3d ref_hit, ref_normal;
        if (zv::segment_mesh_test(a, b, mesh, hit, normal, 0, dir) !=
            zv::testing_support::every_triangle_segment(a, b, mesh, ref_hit, ref_normal)) {
          __builtin_trap();
        }
      }
      zv::vector3d point, normal;
      zv::sphere_mesh_contact(a, 2.5f, zv::vector3d(0, -1, 0), mesh, point, normal);
      for (float r : {0.5f, 2.5f}) {
        zv::vector3d p(0, 0, 0), n(0, 0, 0), ref_p(0, 0, 0), ref_n(0, 0, 0);
        const bool touched = zv::sphere_mesh_contact(a, r, zv::zero_vector, mesh, p, n);
        if (touched != zv::testing_support::every_triangle_sphere(a, r, mesh, ref_p, ref_n) ||
            (touched && (!same(p, ref_p) || !same(n, ref_n)))) {
          __builtin_trap();
        }
      }
      mesh.support_point(point, a);
    }
    zv::vector3d lo, hi;
    mesh.get_bbox_min(lo);
    mesh.get_bbox_max(hi);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
