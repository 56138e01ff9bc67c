// Material sets (".mts"): named groups of materials that a scene asks for, each read once per
// level; their materials are shared with the rest of the game through the renderer's registry,
// which counts them by name.
#include <algorithm>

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
  // Until the set is listed its materials are counted in the registry only here: the world holds
  // it meanwhile, so a fatal report on the way (which ends the program through the world's end,
  // without unwinding) gives them back as a trap that unwinds does.
  struct pending_set {
    world_dynamics_system& world;
    explicit pending_set(world_dynamics_system& w) : world(w) { world.reading_material_set = new material_set(); }
    ~pending_set() { world.release_reading_material_set(); }
  } pending(*this);
  material_set* reading = reading_material_set;
  reading->name = name;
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
      reading->materials.push_back(gfxAcquireSceneMaterial(file, texture_folder.c_str(), additional_flags));
    }
  }
  reading_material_set = nullptr;
  material_sets.push_back(reading);
  return reading;
}

void world_dynamics_system::release_reading_material_set() {
  material_set* s = reading_material_set;
  if (s == nullptr) return;
  reading_material_set = nullptr;
  for (material_file* m : s->materials) gfxReleaseSceneMaterial(m);
  delete s;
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
