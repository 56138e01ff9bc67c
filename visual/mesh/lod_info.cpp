/*
 * Fills and queries a mesh's table of detail meshes. setup_bank loads the meshes of the list file,
 * read_tag then looks names up in that bank, and sort must run after the last tag because select
 * relies on ascending ranges. The bank owns the meshes; the table borrows their pointers.
 */
#include "visual/mesh/lod_info.h"

#include <cmath>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "visual/mesh/pmesh.h"
#include "visual/view/geometry_manager.h"

namespace zv {

// The bank's own destructor frees just the records and leaves the meshes alone, so they are
// deleted here first.
lod_info::~lod_info() {
  bank.delete_all();
  list_name = pooled_string();
}

void lod_info::clear_entries() {
  for (int i = 0; i < max_entries; ++i) {
    ranges[i] = free_range;
    meshes[i] = nullptr;
  }
  count = 0;
}

void lod_info::clear() {
  clear_entries();
  bank.delete_all();
}

void lod_info::setup_bank(chunk_file& mesh_file) {
  path_parts parts;
  split_path(parts, mesh_file.get_name());
  list_name = parts.name + "L";
  file_manager* files = file_manager::instance;
  if (files == nullptr) return;
  path_parts list;
  list.directory = files->strip_root(parts.directory);
  list.name = list_name;
  list.extension = pooled_string(".txtmesh");
  if (!files->exists_parts(list)) return;
  chunk_file file;
  file.open(list.directory + list.name + list.extension, chunk_file::open_read);
  chunk_id id;
  file.read_id(id);
  if (id != "nomeshes") {
    file.close();
    return;
  }
  int32_t n = 0;
  file.read_int(n);
  for (int32_t i = 0; i < n; ++i) {
    file.read_id(id);
    if (id != "mesh") fatal_error_cstr("Expected 'mesh' chunk in lod_info::setup_bank");
    pooled_string name;
    file.read_id(id);
    file.read_string(name);
    if (id != "meshname") fatal_error_cstr("Unexpected chunk in lod_info::setup_bank");
    if (bank.find(name) != nullptr) break;  // the list was read before
    // The pmesh reads on from this open file up to its own chunkend, which is why one more
    // chunkend is read after it.
    bank.insert(name, new pmesh(file, 2));
    file.read_id(id);  // the "chunkend" of the entry
  }
  file.close();
}

void lod_info::read_tag(chunk_file& file) {
  float range = free_range;
  pooled_string name;
  chunk_id id;
  for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
    if (id == "range") {
      file.read_float(range);
    } else if (id == "name") {
      file.read_string(name);
    } else {
      fatal_error_cstr("unknown chunk parsing lod tag");
    }
  }
  // A fifth tag is read to its end and dropped before its name is looked up, so an unknown name
  // there is not fatal.
  if (count >= max_entries) return;
  if (name.empty()) fatal_error_cstr("name is empty in lod tag");
  const instance_bank<pmesh>::entry* e = bank.find(name);
  if (e == nullptr || e->instance == nullptr) fatal_error_cstr("NULL instance returned in lod tag");
  ranges[count] = range;
  meshes[count] = e->instance;
  ++count;
}

// Sorts the free slots too: their range is the largest float, so they stay behind the filled ones.
void lod_info::sort() {
  for (int i = 0; i < max_entries - 1; ++i) {
    for (int j = i + 1; j < max_entries; ++j) {
      if (ranges[j] < ranges[i]) {
        std::swap(ranges[i], ranges[j]);
        std::swap(meshes[i], meshes[j]);
      }
    }
  }
}

pmesh* lod_info::select(const draw_record* record) const {
  if (record == nullptr) return nullptr;
  const geometry_manager* gm = geometry_manager::instance;
  const vector3d eye = gm != nullptr ? gm->eye : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d at = record->world.get_position();
  const float dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d < ranges[0]) return nullptr;
  // With ranges 10 and 50, a distance of 30 or exactly 50 gives the first mesh, 60 the second, and
  // exactly 10 none.
  for (int i = count - 1; i >= 0; --i)
    if (d > ranges[i]) return meshes[i];
  return nullptr;
}

}  // namespace zv
