#pragma once
// collision_bank: the program's one store of shared collision meshes, counted by reference. The
// entity file reader takes a stationary entity's mesh from here; entities copied from a prototype
// share it; an entity that took one gives it back when it is destroyed, and the last one to give
// it back deletes it. The level unload empties the bank.
//
// Rules of the room:
// - A mesh is registered under its collision file's base name in upper case (no folder, no
//   extension): the file system finds files by that name, so two paths of one name are one file
//   and one mesh.
// - An entity whose geometry came from here has flag word 1 bit 29 (F1_SHARED_COLGEOM).
// - Loading a mesh file belongs to the collision library above this one, which installs its loader
//   (install_collision_mesh_loader) at start-up; acquiring a mesh the bank does not hold before
//   then is fatal.
// - The bank owns what it holds; nothing else deletes a registered geometry.
// - Class-wide state, main thread only.

#include "core/base/pooled_string.h"

namespace zv {

class colgeom;
class entity;

class collision_bank {
public:
  using mesh_loader = colgeom* (*)(const pooled_string& file_name);

  // The mesh registered under file_name's key with one more reference, or a mesh loaded from the
  // file now and registered with one. Sets bit 29 of e's flag word 1 and makes e the mesh's owner.
  static colgeom* acquire(const pooled_string& file_name, entity* e);
  // One more reference, for an entity copied from a prototype whose geometry is shared.
  static void share(colgeom* geometry);
  // Gives one reference back: the last one deletes the geometry and its entry. When leaving is the
  // geometry's owner, the owner is cleared. False (and nothing done) for a geometry not held here.
  static bool release(colgeom* geometry, const entity* leaving = nullptr);
  // The level unload: every held geometry deleted, the bank emptied.
  static void clear();
  // Program exit: each entry still held is reported ("WARNING: Unreleased instance.") and dropped
  // without deleting its geometry.
  static void shutdown();

  // Registers a geometry just made for file_name with one reference.
  static void insert(const pooled_string& file_name, colgeom* geometry);
  // An unshared mesh loaded from the file, for an entity that moves.
  static colgeom* load_mesh(const pooled_string& file_name);
  static void set_mesh_loader(mesh_loader loader);

  // References held on geometry; 0 when the bank does not hold it.
  static int count(const colgeom* geometry);
  static int size();
  // The key of a collision file's name.
  static pooled_string key_of(const pooled_string& file_name);
};

}  // namespace zv
