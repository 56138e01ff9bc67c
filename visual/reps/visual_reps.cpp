/*
 * Hands out counted reps from two banks, one for meshes and one for billboards. A file name is
 * classified, then cut down to its base name, and that key either finds an entry whose count goes
 * up or leads to a new rep and entry. Unloading works by pointer: it searches the bank for the
 * rep, not for its name. Cloned billboards get no entry; a separate list keeps them so that
 * clearing the billboard bank can delete them.
 */
#include "visual/reps/visual_reps.h"

#include <cstring>

#include "core/base/context_stack.h"
#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/text/split_path.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/billboard.h"

namespace zv {

namespace {

pooled_string key_of(const pooled_string& name) {
  path_parts parts;
  split_path(parts, name);
  return parts.name;
}

node_vector<billboard*>& private_copies() {
  static node_vector<billboard*> copies;
  return copies;
}

template <class T>
visual_rep* add_ref(instance_bank<T>& bank, visual_rep* rep) {
  if (auto* e = bank.find_instance(static_cast<T*>(rep))) ++e->count;
  return rep;
}

// An entry starts at 1, so a count below 2 means that this is the last reference. Three loads give
// 3, two unloads leave 1, and the third erases the entry and deletes the rep.
template <class T>
void unload(instance_bank<T>& bank, T* rep) {
  auto* e = bank.find_instance(rep);
  if (e == nullptr) return;  // a shared rep outside its bank is left alone
  if (e->count < 2) {
    bank.erase(e);
    delete rep;
  } else {
    --e->count;
  }
}

}  // namespace

instance_bank<pmesh>& mesh_bank() {
  static instance_bank<pmesh> bank;
  return bank;
}

instance_bank<billboard>& billboard_bank() {
  static instance_bank<billboard> bank;
  return bank;
}

// The search is for a substring, not for an ending, so a.tbb.bak is a billboard. find gives a
// negative index when there is no match.
int visual_rep_kind_of_file(const pooled_string& name) {
  const pooled_string lower = lower_case(name);
  for (const char* mesh : {".tpm", ".txtmesh", ".ter"})
    if (lower.find(mesh) >= 0) return visual_rep::MESH;
  if (lower.find(".tbb") >= 0) return visual_rep::BILLBOARD;
  fatal_error(pooled_string("Unknown 3D file extension: ") + name);
}

// flags matter only when a mesh is actually built: if the key is banked, the rep comes back as
// first loaded. The insert follows the constructor, so a key enters the bank only once its rep is
// complete.
visual_rep* load_new_visual_rep(const pooled_string& file_name, int flags) {
  const context_guard context(file_name);
  const int kind = visual_rep_kind_of_file(file_name);
  const pooled_string key = key_of(file_name);
  if (kind == visual_rep::MESH) {
    if (auto* e = mesh_bank().find(key)) {
      ++e->count;
      return e->instance;
    }
    auto* m = new pmesh(file_name, static_cast<uint32_t>(flags));
    mesh_bank().insert(key, m);
    return m;
  }
  if (auto* e = billboard_bank().find(key)) {
    ++e->count;
    return e->instance;
  }
  auto* b = new billboard(file_name, 0);
  billboard_bank().insert(key, b);
  return b;
}

// name is the key as it stands, without key_of, so a folder or extension in it would become part
// of the key.
visual_rep* load_visual_rep_from_chunk(chunk_file& file, const pooled_string& name, int kind, int shared) {
  const context_guard context(name);
  if (kind == visual_rep::BILLBOARD) {
    if (auto* e = billboard_bank().find(name)) {
      billboard skipped(file, false);  // the keys are read all the same
      ++e->count;
      return e->instance;
    }
    auto* b = new billboard(file, shared != 0);
    billboard_bank().insert(name, b);
    return b;
  }
  if (kind == visual_rep::MESH) {
    if (auto* e = mesh_bank().find(name)) {
      // Built only to move the file past the mesh's keys, and destroyed on return, so that the
      // caller goes on reading right behind the block.
      pmesh skipped(file, static_cast<uint32_t>(shared));
      ++e->count;
      return e->instance;
    }
    auto* m = new pmesh(file, static_cast<uint32_t>(shared));
    mesh_bank().insert(name, m);
    return m;
  }
  return nullptr;
}

visual_rep* get_loaded_visual_rep(const pooled_string& file_name) {
  const int kind = visual_rep_kind_of_file(file_name);
  const pooled_string key = key_of(file_name);
  if (kind == visual_rep::MESH) {
    if (auto* e = mesh_bank().find(key); e != nullptr && e->instance != nullptr) {
      ++e->count;
      return e->instance;
    }
  } else if (auto* e = billboard_bank().find(key); e != nullptr && e->instance != nullptr) {
    ++e->count;
    return e->instance;
  }
  fatal_error(pooled_string("3D Animation hasn't been loaded: ") + file_name);
}

// Either way the caller gets a reference of its own: a new load starts at 1, a found rep is
// counted up.
visual_rep* find_visual_rep(const pooled_string& file_name) {
  const int kind = visual_rep_kind_of_file(file_name);
  const pooled_string key = key_of(file_name);
  const bool loaded = kind == visual_rep::MESH ? mesh_bank().find(key) != nullptr : billboard_bank().find(key) != nullptr;
  return loaded ? get_loaded_visual_rep(file_name) : load_new_visual_rep(file_name, 2);
}

visual_rep* visual_rep_add_ref(visual_rep* rep) {
  if (rep == nullptr) return nullptr;
  if (rep->get_kind() == visual_rep::MESH) return add_ref(mesh_bank(), rep);
  if (rep->get_kind() == visual_rep::BILLBOARD) return add_ref(billboard_bank(), rep);
  return nullptr;
}

visual_rep* clone_visual_rep(visual_rep* rep) {
  if (rep == nullptr || rep->get_kind() != visual_rep::BILLBOARD) return nullptr;
  auto* copy = new billboard(*static_cast<billboard*>(rep));
  private_copies().push_back(copy);
  return copy;
}

void Unload_visual_rep(visual_rep* rep) {
  if (rep == nullptr) return;
  // A rep with flags 0 is deleted here without looking at a count. Its pointer must leave the list
  // first, or clear_billboard_bank would delete it a second time.
  if (rep->get_flags() == 0) {
    node_vector<billboard*>& copies = private_copies();
    for (size_t i = 0; i < copies.size(); ++i) {
      if (copies[i] == rep) {
        copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    // An unshared billboard read inline is in the bank as well: its entry goes with it.
    if (rep->get_kind() == visual_rep::BILLBOARD) {
      if (auto* e = billboard_bank().find_instance(static_cast<billboard*>(rep))) billboard_bank().erase(e);
    }
    delete rep;
    return;
  }
  const int kind = rep->get_kind();
  if (kind == visual_rep::MESH) return unload(mesh_bank(), static_cast<pmesh*>(rep));
  if (kind == visual_rep::BILLBOARD) return unload(billboard_bank(), static_cast<billboard*>(rep));
  debug_print("Unload_visual_rep doesn't know how to handle type %d\n", kind);
}

void clear_mesh_bank() { mesh_bank().delete_all(); }

// The list is swapped into a local before its billboards are deleted, so private_copies is already
// empty while their destructors run.
void clear_billboard_bank() {
  billboard_bank().delete_all();
  node_vector<billboard*> copies;
  copies.swap(private_copies());
  for (billboard* b : copies) delete b;
}

}  // namespace zv
