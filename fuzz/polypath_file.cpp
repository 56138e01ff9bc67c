// A ".path" navigation mesh in either chunk form, read and linked as the world reads it, then the
// cell look-ups, searches, straight-walk tests and route following between points of the mesh.
#include <memory>

#include "ai/navigation/polypath_mesh.h"
#include "fuzz/chunk_harness.h"
#include "world/testing/fake_level.h"

namespace {

void run_queries(zv::polypath_mesh& mesh, uint32_t seed) {
  // Unsigned arithmetic wraps, as the generator needs. The shift drops the low bits, which repeat
  // soonest: both constants are odd, so the lowest bit of seed just alternates.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // About one point in four falls anywhere in a box, x and z from -100 to 99 and y from -20 to 19;
  // the rest lie within 3 units of a mesh point in x and z, and 1 above it. The empty test comes
  // first because the modulus below would otherwise divide by zero.
  auto some_point = [&]() -> zv::vector3d {
    if (mesh.points.empty() || (next() & 3) == 0) {
      return zv::vector3d(static_cast<float>(next() % 200) - 100.0f, static_cast<float>(next() % 40) - 20.0f,
                          static_cast<float>(next() % 200) - 100.0f);
    }
    const zv::vector3d& p = mesh.points[next() % mesh.points.size()];
    return p + zv::vector3d(static_cast<float>(next() % 7) - 3.0f, 1.0f, static_cast<float>(next() % 7) - 3.0f);
  };
  // One path serves all eight queries, so later searches start with an object that has been used
  // before.
  zv::polypath_path path;
  for (int q = 0; q < 8; ++q) {
    const zv::vector3d a = some_point(), b = some_point();
    zv::polypath_cell* ca = mesh.find_cell(a);
    zv::polypath_cell* cb = mesh.find_cell(b);
    if (ca == nullptr || cb == nullptr) continue;
    mesh.is_straight_walkable(ca, a, cb, b);
    if (!mesh.find_path(path, ca, a, cb, b, 2.0f)) continue;
    path.raw_length();
    path.smoothed_length_sq();
    zv::vector3d at = a, target;
    // Jumps straight to each target; the limit of 64 ends the walk even if next_target keeps
    // answering true.
    for (int step = 0; step < 64 && path.next_target(at, target); ++step) at = target;
  }
  mesh.set_active_within_radius(some_point(), 5.0f, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("polypath_file");
  static zv::testing_support::fake_level level;
  static bool made = [] {
    auto* west = level.add_region("WEST", zv::vector3d(-100, -100, -100), zv::vector3d(0, 100, 100));
    auto* east = level.add_region("EAST", zv::vector3d(0, -100, -100), zv::vector3d(100, 100, 100));
    level.add_portal(west, east, zv::vector3d(0, 0, 0), zv::vector3d(1, 0, 0), 50);
    return true;
  }();
  (void)made;
  const char* name = scratch.write(data, size);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    auto mesh = std::make_unique<zv::polypath_mesh>();
    mesh->read(file);
    file.close();
    mesh->assign_regions(&level);
    uint32_t seed = 0;
    // The same input gives the same seed, so a failing run can be repeated: first bytes 1 and 2
    // give 1 * 31 + 2 = 33.
    for (size_t i = 0; i < size && i < 16; ++i) seed = seed * 31u + data[i];
    run_queries(*mesh, seed);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
