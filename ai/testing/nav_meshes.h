#pragma once
// Navigation meshes for the locomotion and navigation tests: a mesh built straight from a writer's
// description (no file), and the L of three floor squares the tests walk round.

#include <memory>

#include "ai/navigation/polypath_mesh.h"
#include "tools/polypath/polypath_writer.h"

namespace zv::testing_support {

// The mesh of the description, its cells linked (no regions).
inline std::unique_ptr<polypath_mesh> mesh_of(const tools::polypath_description& d) {
  auto mesh = std::make_unique<polypath_mesh>();
  mesh->points.reserve(d.points.size());
  for (const auto& p : d.points) mesh->points.push_back(vector3d(p[0], p[1], p[2]));
  mesh->cells.reserve(d.tris.size());
  for (const auto& t : d.tris) mesh->add_cell(t[0], t[1], t[2]);
  mesh->build_links();
  return mesh;
}

// Squares of 10 units at height 0: south-west (0..10, 0..10), north-west (0..10, 10..20) and
// north-east (10..20, 10..20); the south-east square is missing.
inline tools::polypath_description l_shape() {
  tools::polypath_description d;
  d.add_floor(0, 0, 10, 10, 0, 10);
  d.add_floor(0, 10, 10, 20, 0, 10);
  d.add_floor(10, 10, 20, 20, 0, 10);
  return d;
}

}  // namespace zv::testing_support
