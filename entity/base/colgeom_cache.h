#pragma once
// colgeom_cache: the collision meshes that entities which do not move share, by file name, with a
// reference count per mesh. An entity that takes its mesh from here sets flag word 1 bit 29 and gives
// it back when it is destroyed; the last one to give it back deletes it.
//
// Class-wide state, main thread only.

#include "core/base/pooled_string.h"

namespace zv {

class colgeom;

class colgeom_cache {
public:
  // The geometry cached under name with one more reference; null when there is none.
  static colgeom* acquire(const pooled_string& name);
  // Enters a geometry just loaded for name, with one reference.
  static void insert(const pooled_string& name, colgeom* geometry);
  // Drops one reference to geometry; the last one deletes it with its record. False (and nothing
  // done) for a geometry the cache does not hold.
  static bool release(colgeom* geometry);
  // References held on geometry; 0 when the cache does not hold it.
  static int count(const colgeom* geometry);
  static int size();
};

}  // namespace zv
