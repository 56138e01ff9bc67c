#pragma once
// Three floats x, y, z of a chunk file as one vector, the way the terrain's readers take points,
// normals and box corners.

#include "core/files/chunk_file.h"
#include "core/math/vector3d.h"

namespace zv {

inline void read_vector3d(chunk_file& file, vector3d& out) {
  file.read_float(out.x);
  file.read_float(out.y);
  file.read_float(out.z);
}

}  // namespace zv
