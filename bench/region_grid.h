#pragma once
// The benchmarks' level of rooms: a side x side grid of box regions of cell x cell units (from y -10
// to 10) in a fake level, each joined to its neighbours by a square portal as wide as a cell.

#include <vector>

#include "world/testing/fake_level.h"

namespace zv::bench_support {

// The grid's region entries, row by row (z outer, x inner).
inline std::vector<testing_support::fake_region_entry*> add_region_grid(testing_support::fake_level& level, int side,
                                                                        float cell) {
  std::vector<testing_support::fake_region_entry*> entries;
  for (int z = 0; z < side; ++z) {
    for (int x = 0; x < side; ++x) {
      const vector3d min(x * cell, -10.0f, z * cell);
      entries.push_back(level.add_region("R", min, min + vector3d(cell, 20.0f, cell)));
    }
  }
  auto at = [&](int x, int z) { return entries[static_cast<size_t>(z * side + x)]; };
  for (int z = 0; z < side; ++z) {
    for (int x = 0; x < side; ++x) {
      const float cx = x * cell, cz = z * cell;
      if (x + 1 < side)
        level.add_portal(at(x, z), at(x + 1, z), vector3d(cx + cell, 0.0f, cz + cell / 2), vector3d(1, 0, 0), cell / 2);
      if (z + 1 < side)
        level.add_portal(at(x, z), at(x, z + 1), vector3d(cx + cell / 2, 0.0f, cz + cell), vector3d(0, 0, 1), cell / 2);
    }
  }
  return entries;
}

}  // namespace zv::bench_support
