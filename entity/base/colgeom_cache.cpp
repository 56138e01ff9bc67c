/*
 * Hands one loaded collision mesh to several entities and deletes it when the last reference is
 * dropped. Each mesh has one record, reachable by file name for acquire and by pointer for release
 * and count. A caller asks acquire first, and only on null loads the mesh and passes it to insert.
 */
#include "entity/base/colgeom_cache.h"

#include "core/base/memory.h"
#include "world/collision/colgeom.h"

namespace zv {

namespace {

struct record {
  pooled_string name;
  colgeom* geometry;
  int count;
};

struct cache_maps {
  node_map<pooled_string, record*> by_name;
  node_map<const colgeom*, record*> by_geometry;
};

cache_maps& maps() {
  static cache_maps m;
  return m;
}

}  // namespace

colgeom* colgeom_cache::acquire(const pooled_string& name) {
  auto it = maps().by_name.find(name);
  if (it == maps().by_name.end()) return nullptr;
  ++it->second->count;
  return it->second->geometry;
}

void colgeom_cache::insert(const pooled_string& name, colgeom* geometry) {
  // The count starts at 1 for the loader itself, so no acquire follows an insert.
  auto* r = new record{name, geometry, 1};
  maps().by_name.emplace(name, r);
  maps().by_geometry.emplace(geometry, r);
}

bool colgeom_cache::release(colgeom* geometry) {
  auto it = maps().by_geometry.find(geometry);
  if (it == maps().by_geometry.end()) return false;
  record* r = it->second;
  if (r->count > 1) {
    --r->count;
    return true;
  }
  maps().by_geometry.erase(it);
  // The name is read from the record, so this entry goes before the record is deleted.
  maps().by_name.erase(r->name);
  delete r->geometry;
  delete r;
  return true;
}

int colgeom_cache::count(const colgeom* geometry) {
  auto it = maps().by_geometry.find(geometry);
  return it != maps().by_geometry.end() ? it->second->count : 0;
}

int colgeom_cache::size() { return static_cast<int>(maps().by_name.size()); }

}  // namespace zv
