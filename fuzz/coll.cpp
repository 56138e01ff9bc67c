// The collision mesh loader: a "COLL" image, then the mesh tests on whatever loaded.
#include <cstdint>

#include "fuzz/fuzz_files.h"
#include "world/collision/intersections.h"
#include "world/collision/mesh_colgeom.h"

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
        zv::segment_mesh_test(a, b, mesh, hit, normal, 0, dir);
      }
      zv::vector3d point, normal;
      zv::sphere_mesh_contact(a, 2.5f, zv::vector3d(0, -1, 0), mesh, point, normal);
      zv::sphere_mesh_contact(a, 0.5f, zv::zero_vector, mesh, point, normal);
      mesh.support_point(point, a);
    }
    zv::vector3d lo, hi;
    mesh.get_bbox_min(lo);
    mesh.get_bbox_max(hi);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
