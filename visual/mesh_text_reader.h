#pragma once
// The mesh text reader as the level geometry reaches it.
//
// The terrain's portals are polygons written as mesh blocks of mesh text files (".txtmesh"). The
// mesh reader (pmesh::read) belongs to the visual layer, above the terrain, so the terrain reaches
// it through this table, which the visual layer fills when it starts (pmesh::read_geometry). Only what a portal uses comes
// back: the vertex positions and the faces' corners.
//
// Rules of the room:
// - read takes one mesh block from the open chunk file, from its current position through the
//   mesh's own "chunkend", leaving the file just after it. Bad data is fatal and names the file.
// - A mesh without wedges gives the warning " invalid mesh (no wedges)" after the context text,
//   unless the start-up flag NO_WARNINGS is on (portal meshes have no wedges; the terrain switches
//   the flag on while it reads them).
// - The real reader (pmesh::read_geometry, installed by install_visual_layer) checks every index and
//   count of the mesh against what the file declares; a portal has no wedges, so its corners, which
//   name vertices, are left to the caller to check.
// - Main thread only.

#include <array>
#include <cstdint>

#include "core/base/memory.h"
#include "core/math/vector3d.h"

namespace zv {

class chunk_file;

struct mesh_text_geometry {
  node_vector<vector3d> vertices;               // the "vert" records in file order, pivot taken off
  node_vector<std::array<int16_t, 3>> faces;    // each face's corners as vertex indices
};

struct mesh_text_reader {
  // Empties out, then reads one mesh block into it.
  void (*read)(chunk_file& file, mesh_text_geometry& out) = nullptr;
};

// The installed reader; its entry is null until the visual layer installs it.
inline mesh_text_reader& installed_mesh_text_reader() {
  static mesh_text_reader reader;
  return reader;
}

}  // namespace zv
