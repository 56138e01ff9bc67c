/*
 * Keeps one counted record per collision mesh, found by upper-case base name when an entity asks
 * for a file and by pointer when a reference is added or returned. A miss in acquire goes through
 * load_mesh to the installed loader and then into insert. The count alone decides when a mesh is
 * deleted; the owner field only names one of the entities using it.
 */
#include "entity/base/collision_bank.h"

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "world/collision/colgeom.h"

namespace zv {

namespace {

struct record {
  pooled_string name;
  colgeom* geometry;
  int count;
};

struct bank_maps {
  node_map<pooled_string, record*> by_name;
  node_map<const colgeom*, record*> by_geometry;
  collision_bank::mesh_loader loader = nullptr;
};

bank_maps& maps() {
  static bank_maps m;
  return m;
}

}  // namespace

// Folder and extension are dropped and the rest upper-cased: "props/box.col" gives "BOX".
pooled_string collision_bank::key_of(const pooled_string& file_name) {
  path_parts parts;
  split_path(parts, file_name);
  pooled_string key = parts.name;
  key.to_upper();
  return key;
}

colgeom* collision_bank::acquire(const pooled_string& file_name, entity* e) {
  const pooled_string key = key_of(file_name);
  colgeom* g;
  auto it = maps().by_name.find(key);
  if (it != maps().by_name.end()) {
    ++it->second->count;
    g = it->second->geometry;
  } else {
    // The loader gets the full file name, not the key, which has lost the folder and extension.
    g = load_mesh(file_name);
    insert(key, g);
  }
  e->flag_word1 |= F1_SHARED_COLGEOM;
  // Each acquire overwrites the owner, so with several users it is the one that acquired last.
  g->owner = e;
  return g;
}

// A geometry not held here is ignored, so an entity's private mesh gains no count.
void collision_bank::share(colgeom* geometry) {
  auto it = maps().by_geometry.find(geometry);
  if (it != maps().by_geometry.end()) ++it->second->count;
}

bool collision_bank::release(colgeom* geometry, const entity* leaving) {
  auto it = maps().by_geometry.find(geometry);
  if (it == maps().by_geometry.end()) return false;
  record* r = it->second;
  if (r->count < 2) {
    maps().by_geometry.erase(it);
    maps().by_name.erase(r->name);
    delete r->geometry;
    delete r;
    return true;
  }
  --r->count;
  // Other users remain, so the mesh lives on and must not point at the entity that is going;
  // another entity's ownership is left alone.
  if (leaving != nullptr && geometry->owner == leaving) geometry->owner = nullptr;
  return true;
}

// Counts are ignored: meshes still in use are deleted too, and a later release of one finds no
// entry and answers false.
void collision_bank::clear() {
  for (auto& [name, r] : maps().by_name) {
    delete r->geometry;
    delete r;
  }
  maps().by_name.clear();
  maps().by_geometry.clear();
}

void collision_bank::shutdown() {
  for (auto& [name, r] : maps().by_name) {
    debug_print("WARNING: Unreleased instance.");
    delete r;
  }
  maps().by_name.clear();
  maps().by_geometry.clear();
}

void collision_bank::insert(const pooled_string& file_name, colgeom* geometry) {
  const pooled_string key = key_of(file_name);
  auto* r = new record{key, geometry, 1};
  maps().by_name.emplace(key, r);
  maps().by_geometry.emplace(geometry, r);
}

colgeom* collision_bank::load_mesh(const pooled_string& file_name) {
  if (maps().loader == nullptr) {
    fatal_errorf("Couldn't load collision mesh '%s': no collision mesh loader is installed", file_name.c_str());
  }
  return maps().loader(file_name);
}

void collision_bank::set_mesh_loader(mesh_loader loader) { maps().loader = loader; }

int collision_bank::count(const colgeom* geometry) {
  auto it = maps().by_geometry.find(geometry);
  return it != maps().by_geometry.end() ? it->second->count : 0;
}

int collision_bank::size() { return static_cast<int>(maps().by_name.size()); }

}  // namespace zv
