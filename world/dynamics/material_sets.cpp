// Material sets (".mts"): named groups of materials that a scene asks for, each read once per
// level; their materials are shared with the rest of the game through the renderer's registry,
// which counts them by name.
#include <algorithm>
#include <memory>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "hwl/graphics/gfx_api.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

material_set* world_dynamics_system::load_material_set(const pooled_string& path) {
  chunk_file file;
  open_scene_file(file, path, ".mts", chunk_file::open_read | chunk_file::text_only);
  pooled_string word;
  if (file.at_end()) return nullptr;
  file.read_string(word);
  if (word != "mat_set") return nullptr;
  pooled_string name;
  file.read_string(name);
  if (find_material_set(name) != nullptr) return nullptr;
  path_parts parts;
  split_path(parts, path);
  const pooled_string texture_folder = parts.directory + "tga\\";
  // Until the set is listed its materials are counted in the registry only here.
  struct pending_set {
    std::unique_ptr<material_set> set = std::make_unique<material_set>();
    ~pending_set() {
      if (set != nullptr) {
        for (material_file* m : set->materials) gfxReleaseSceneMaterial(m);
      }
    }
  } pending;
  pending.set->name = name;
  uint32_t additional_flags = 0;
  // Only "chunkend" ends the set: a file cut before it is not a set.
  for (;;) {
    if (file.at_end()) fatal_error(pooled_string("unexpected end of ") + file.get_name());
    file.read_string(word);
    if (word == "chunkend") break;
    if (word == "additional_flags") {
      file.read_uint(additional_flags);
      pooled_string ignored;
      file.read_string(ignored);
    } else if (word == "material") {
      pending.set->materials.push_back(gfxAcquireSceneMaterial(file, texture_folder.c_str(), additional_flags));
    }
  }
  material_set* set = pending.set.release();
  material_sets.push_back(set);
  return set;
}

void world_dynamics_system::add_material_set(material_set* set) {
  if (set != nullptr && std::find(material_sets.begin(), material_sets.end(), set) == material_sets.end()) {
    material_sets.push_back(set);
  }
}

void world_dynamics_system::remove_material_set(material_set* set) {
  auto it = std::find(material_sets.begin(), material_sets.end(), set);
  if (it != material_sets.end()) material_sets.erase(it);
}

void world_dynamics_system::remove_material_set_by_name(const pooled_string& name) {
  remove_material_set(find_material_set(name));
}

material_set* world_dynamics_system::find_material_set(const pooled_string& name) const {
  for (material_set* s : material_sets) {
    if (s->name == name) return s;
  }
  return nullptr;
}

}  // namespace zv
