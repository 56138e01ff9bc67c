#pragma once
// instance_bank: shared instances of one type by name, each with a reference count: the mesh and
// billboard banks of visual reps and the private bank of a mesh's detail meshes.
//
// Rules of the room:
// - Names are exact: ordered by their bytes taken as signed characters, a shorter name before a
//   longer one it begins, so "Crate" and "crate" are two entries.
// - An entry is made with count 1 and is in both maps (by name, by instance) for its whole life.
// - The bank never deletes an instance on its own: erase removes the entry record only;
//   delete_all deletes the instances too (the banks' emptying at level unload). An entry still
//   there when the bank is destroyed is reported ("WARNING: Unreleased instance.") and its record
//   freed, its instance left alone.
// - Main thread only.

#include <cstdint>

#include "core/base/debug_print.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

struct instance_name_less {
  bool operator()(const pooled_string& a, const pooled_string& b) const {
    const signed char* p = reinterpret_cast<const signed char*>(a.c_str());
    const signed char* q = reinterpret_cast<const signed char*>(b.c_str());
    for (;; ++p, ++q) {
      if (*p == 0 || *q == 0) return *p == 0 && *q != 0;
      if (*p != *q) return *p < *q;
    }
  }
};

template <class T>
class instance_bank {
public:
  struct entry {
    pooled_string name;
    T* instance;
    int32_t count;
  };

  instance_bank() = default;
  instance_bank(const instance_bank&) = delete;
  instance_bank& operator=(const instance_bank&) = delete;
  ~instance_bank() {
    for (auto& [name, e] : by_name) {
      debug_print("WARNING: Unreleased instance.");
      delete e;
    }
    by_name.clear();
    by_instance.clear();
  }

  entry* insert(const pooled_string& name, T* instance) {
    auto* e = new entry{name, instance, 1};
    by_name[name] = e;
    by_instance[instance] = e;
    return e;
  }
  entry* find(const pooled_string& name) const {
    auto it = by_name.find(name);
    return it != by_name.end() ? it->second : nullptr;
  }
  entry* find_instance(const T* instance) const {
    auto it = by_instance.find(const_cast<T*>(instance));
    return it != by_instance.end() ? it->second : nullptr;
  }
  void erase(entry* e) {
    by_name.erase(e->name);
    by_instance.erase(e->instance);
    delete e;
  }
  // Every instance and entry deleted, both maps empty.
  void delete_all() {
    auto names = std::move(by_name);
    by_name.clear();
    by_instance.clear();
    for (auto& [name, e] : names) {
      delete e->instance;
      delete e;
    }
  }
  size_t size() const { return by_name.size(); }

  node_map<pooled_string, entry*, instance_name_less> by_name;
  node_map<T*, entry*> by_instance;
};

}  // namespace zv
