#pragma once
// The small blocks of mesh text files (".txtmesh") that carry faces and the level-of-detail data of
// progressive meshes: a face, a vertex split and a texture coordinate pair. The mesh reader calls
// these when it meets their keywords; what the values mean for drawing is the mesh's business.
//
// Rules of the room:
// - Values come in the order and widths below, in the text or the binary chunk form alike; in the
//   binary form every short takes four bytes, of which the low 16 bits are kept.
// - Bad data is fatal and names the file: an unknown keyword inside a face_p block, a negative
//   vsplit count, and (through chunk_file) values that are missing because the file ends. A vsplit
//   grows its entry list one entry at a time, so a count larger than the data can hold ends in the
//   chunk file's end-of-data report instead of sizing anything by the count.
// - Main thread only (the chunk file's token buffer is shared).

#include <cstdint>

#include "core/base/memory.h"

namespace zv {

class chunk_file;
struct chunk_id;

// One triangle: three corner indices, the material (the low 16 bits of the file's int), the detail
// level from which the face is present and its flag bits.
struct mesh_face {
  int16_t corner[3] = {0, 0, 0};
  int16_t material = 0;
  int16_t detail = 0;
  uint16_t flags = 0;
};

// One progressive level: three vertex indices, two 32-bit values and the {first, second} pairs.
struct mesh_vsplit {
  struct entry {
    int16_t first = 0;
    int16_t second = 0;
    node_vector<uint32_t> values;  // left empty by the reader
  };
  int16_t vertex[3] = {0, 0, 0};
  uint32_t value[2] = {0, 0};
  node_vector<entry> entries;
};

// Reads a face block after its keyword (face, face_fl or face_p, passed as keyword): corners and
// material; face_fl adds the flags; face_p reads "flags" and "detail" sub-keys up to chunkend. Detail
// and flags are 0 unless given.
void read_face(chunk_file& file, mesh_face& out, const chunk_id& keyword);
// Reads a vsplit block after its keyword; the entry list is replaced by the one read.
void read_vsplit(chunk_file& file, mesh_vsplit& out);
// Reads u then v.
void read_txtcoord(chunk_file& file, float out[2]);

}  // namespace zv
