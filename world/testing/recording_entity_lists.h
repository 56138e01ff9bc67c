/*
 * Installs itself as the current entity lists for its lifetime and keeps every list in public
 * containers that a test can read directly. Mutating calls are logged first and then applied; the
 * lookups leave no entry. Removal empties a slot instead of shortening the list, and a later add
 * fills the first empty one, so readers of the entity lists must expect nulls.
 */
#pragma once
// Test double of the world's entity lists (world/entity_lists.h): plain lists and a prototype map,
// every call noted in `calls`; the entities of the main list and the item list are the world's and
// are deleted with it.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entity/base/entity.h"
#include "world/entity_lists.h"

namespace zv::testing_support {

class recording_entity_lists : public world_entity_lists {
public:
  // saved_ takes the previous instance before the body overwrites it, so nested doubles must be
  // destroyed in reverse order of creation.
  recording_entity_lists() : saved_(instance) { instance = this; }
  ~recording_entity_lists() override {
    instance = saved_;
    // As the world does: members are their conglomerate's to delete, and conglomerates go first.
    std::set<entity*> owned;
    // The set makes an entity found on both lists be deleted once.
    for (entity* e : main_list) if (e != nullptr && (e->flag_word2 & F2_MEMBER) == 0) owned.insert(e);
    for (entity* e : items) if (e != nullptr) owned.insert(e);
    std::vector<entity*> first, rest;
    for (entity* e : owned) (e->flavor == entity_flavor::CONGLOMERATE ? first : rest).push_back(e);
    for (entity* e : first) delete e;
    for (entity* e : rest) delete e;
  }

  void add_entity_to_list(entity* e) override {
    note("add_entity_to_list", e);
    put(main_list, e);
  }
  void forget_entity(entity* e) override {
    note("forget_entity", e);
    drop(always_active, e);
  }
  bool remove_entity(entity* e) override {
    note("remove_entity", e);
    drop(always_active, e);
    for (auto it = prototypes.begin(); it != prototypes.end();) {
      // erase returns the following iterator, so the walk stays valid while an entity stored under
      // several keys loses them all.
      it = it->second == e ? prototypes.erase(it) : std::next(it);
    }
    const bool owned = drop(e->is_an_item() ? items : main_list, e);
    // Only an entity found in its list is deleted; otherwise the result is false and it stays
    // alive. After true, the caller's pointer is dangling.
    if (owned) delete e;
    return owned;
  }
  void add_item(entity* item) override {
    note("add_item", item);
    put(items, item);
    if (item->is_a_handheld_item()) put(always_active, item);
    item->post_frame();
  }
  bool remove_item(entity* item) override {
    note("remove_item", item);
    drop(always_active, item);
    // Nothing is deleted here: once off the list, the item is no longer freed by the destructor
    // through it.
    return drop(items, item);
  }
  void add_always_active_entity(entity* e) override {
    note("add_always_active_entity", e);
    put(always_active, e);
  }
  void add_to_light_list(entity* light) override {
    note("add_to_light_list", light);
    lights.push_back(light);
  }
  void note_entity_file(entity* e, const pooled_string& base_name) override {
    note("note_entity_file", e);
    noted_files.emplace_back(e, base_name.c_str());
  }
  entity* find_prototype(const pooled_string& key) const override {
    auto it = prototypes.find(key.c_str());
    return it != prototypes.end() ? it->second : nullptr;
  }
  void insert_prototype(const pooled_string& key, entity* prototype) override {
    note("insert_prototype", prototype);
    // emplace keeps the first prototype of a key; a repeated insert is logged but changes nothing.
    prototypes.emplace(key.c_str(), prototype);
  }
  bool sector_filter() const override { return filter; }

  // True when the list holds x (an entity not nulled, or a call).
  template <class T, class U>
  static bool holds(const std::vector<T>& list, const U& x) {
    return std::find(list.begin(), list.end(), x) != list.end();
  }

  std::vector<std::string> calls;  // "<operation> <entity name>"
  std::vector<entity*> main_list;
  std::vector<entity*> items;
  std::vector<entity*> always_active;
  std::vector<entity*> lights;
  std::vector<std::pair<entity*, std::string>> noted_files;
  std::map<std::string, entity*> prototypes;
  bool filter = false;

private:
  // Copies the name, so the entry outlives the entity; e must not be null.
  void note(const char* what, const entity* e) { calls.push_back(std::string(what) + " " + e->id.get_name().c_str()); }
  static void put(std::vector<entity*>& list, entity* e) {
    if (holds(list, e)) return;
    // With {A, null, C}, adding D gives {A, D, C}; adding A again changes nothing.
    auto slot = std::find(list.begin(), list.end(), nullptr);
    if (slot != list.end()) {
      *slot = e;
    } else {
      list.push_back(e);
    }
  }
  static bool drop(std::vector<entity*>& list, const entity* e) {
    bool found = false;
    for (entity*& x : list) {
      if (x == e) {
        x = nullptr;
        found = true;
      }
    }
    return found;
  }

  world_entity_lists* saved_;
};

}  // namespace zv::testing_support
