#pragma once
// lod_info: a mesh's levels of detail: up to four detail meshes, each with the camera distance from
// which it is drawn. The detail meshes come from the mesh's list file (its base name followed by
// "L", extension ".txtmesh") into a bank of the mesh's own; "lod" tags of the mesh file pick them.
//
// Rules of the room:
// - Nothing is drawn nearer than the first range; beyond it, the entry with the largest range the
//   distance is strictly beyond.
// - Every mesh reads its own copies of its list file's meshes (the banks are private).
// - Bad tags and list files are fatal with the messages of lod_info.cpp; the context names the file.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "visual/mesh/instance_bank.h"

namespace zv {

class chunk_file;
class pmesh;
struct draw_record;

class lod_info {
public:
  static constexpr int max_entries = 4;
  static constexpr float free_range = 3.4028235e38f;

  lod_info() { clear_entries(); }
  ~lod_info();
  lod_info(const lod_info&) = delete;
  lod_info& operator=(const lod_info&) = delete;

  // Every entry free, every detail mesh deleted.
  void clear();
  // Reads the list file of the mesh file open in mesh_file, when there is one.
  void setup_bank(chunk_file& mesh_file);
  // One "lod" tag of the mesh file, after its keyword.
  void read_tag(chunk_file& file);
  // Entries by range, nearest first; equal ranges keep their order.
  void sort();
  // The detail mesh for a record, by the distance from the geometry manager's eye; null for none.
  pmesh* select(const draw_record* record) const;

  float ranges[max_entries];
  pmesh* meshes[max_entries];
  int32_t count = 0;
  instance_bank<pmesh> bank;
  pooled_string list_name;

private:
  void clear_entries();
};

}  // namespace zv
