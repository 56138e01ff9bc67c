#pragma once
// Collision meshes for the tests, built in memory through the COLL writer.

#include <memory>
#include <string>

#include "core/base/pooled_string.h"
#include "tools/coll/coll_writer.h"
#include "world/collision/mesh_colgeom.h"

namespace zv::test {

// A mesh loaded from the bytes of d (reports name the file "TEST.COLL").
inline std::unique_ptr<mesh_colgeom> make_mesh(const tools::coll_description& d) {
  const std::string bytes = tools::coll_bytes(d);
  return std::make_unique<mesh_colgeom>(pooled_string("TEST.COLL"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<int32_t>(bytes.size()));
}

// One triangle over three corners, wound as given.
inline tools::coll_description one_triangle(const tools::coll_point& a, const tools::coll_point& b,
                                            const tools::coll_point& c) {
  tools::coll_description d;
  d.add_triangle(a, b, c);
  return d;
}

}  // namespace zv::test
