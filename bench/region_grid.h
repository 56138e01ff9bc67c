#pragma once
// The benchmarks' level of rooms: a grid of box regions of cell x cell units (from y -10 to 10) in a
// fake level, each joined to its neighbours by a square portal as wide as a cell.

#include <string>
#include <vector>

#include "world/testing/fake_level.h"

namespace zv::bench_support {

// A columns x rows grid, each region named name(its index); the entries row by row (z outer, x
// inner).
template <class Name>
std::vector<testing_support::fake_region_entry*> add_region_grid(testing_support::fake_level& level, int columns,
                                                                 int rows, float cell, Name&& name) {
  std::vector<testing_support::fake_region_entry*> entries;
  for (int z = 0; z < rows; ++z) {
    for (int x = 0; x < columns; ++x) {
      const vector3d min(x * cell, -10.0f, z * cell);
      entries.push_back(level.add_region(name(z * columns + x), min, min + vector3d(cell, 20.0f, cell)));
    }
  }
  auto at = [&](int x, int z) { return entries[static_cast<size_t>(z * columns + x)]; };
  for (int z = 0; z < rows; ++z) {
    for (int x = 0; x < columns; ++x) {
      const float cx = x * cell, cz = z * cell;
      if (x + 1 < columns)
        level.add_portal(at(x, z), at(x + 1, z), vector3d(cx + cell, 0.0f, cz + cell / 2), vector3d(1, 0, 0), cell / 2);
      if (z + 1 < rows)
        level.add_portal(at(x, z), at(x, z + 1), vector3d(cx + cell / 2, 0.0f, cz + cell), vector3d(0, 0, 1), cell / 2);
    }
  }
  return entries;
}

// The square grid, every region named "R".
inline std::vector<testing_support::fake_region_entry*> add_region_grid(testing_support::fake_level& level, int side,
                                                                        float cell) {
  return add_region_grid(level, side, side, cell, [](int) { return std::string("R"); });
}

}  // namespace zv::bench_support
