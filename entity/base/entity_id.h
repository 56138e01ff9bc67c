#pragma once
// Entity identities and the registries that find entities by name.
//
// Rules of the room:
// - An entity_id is a number that stands for a unique name. Names are entered once, case-sensitive
//   and byte for byte ("door" and "DOOR" are two names), numbered 0, 1, 2 ... in order of first use;
//   "UNREG" is -1, the id of an entity that is never registered.
// - Names read from data files are upper-cased first, so file names meet only in upper case.
// - A name leaves the name registry only with the live entity that carries it (entity_registry::
//   remove), so a name can be given to a new entity once the old one is destroyed.
// - entity_registry is one object, made by the application at start-up and destroyed at exit; it
//   maps the ids of live entities to the entities and keeps the name registry. Every name operation
//   needs it, except those of id -1.
// - Registry failures are fatal: a missing entity ("Unable to find entity "), an entity of another
//   kind ("Entity <name> is not a <flavor>"), a second live entity with one id ("Same entity name
//   appears twice: ") and forgetting a number that has no name ("Tried to delete unrecognized
//   entity_id: ").
// - Main thread only.

#include <cstdint>
#include <functional>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "entity/base/entity_names.h"

namespace zv {

class chunk_file;
class entity;

class entity_id {
public:
  static constexpr int32_t unregistered = -1;

  entity_id() = default;  // -1, "UNREG"
  // The number of name, entered with the next number when new.
  explicit entity_id(const char* name) { set(name); }
  explicit entity_id(const pooled_string& name) { set(name.c_str()); }
  static entity_id from_number(int32_t n) {
    entity_id id;
    id.number = n;
    return id;
  }

  void set(const char* name);
  // Reads a string from the chunk file, upper-cases it, then as set.
  void read(chunk_file& file);
  // The name of the number; "garbage" when no name has it.
  pooled_string get_name() const;
  bool is_registered() const { return number != unregistered; }

  // Enters "_ENTID_" followed by the next number of the unique counter (0, 1, 2 ... for the run)
  // and answers its id; an existing name of that text is reused.
  static entity_id make_unique();
  // The next number of the counter behind make_unique, for the other makers of "_ENTID_" names.
  static int take_unique_number();
  // Erases the name that has this number; fatal "Tried to delete unrecognized entity_id: <n>" when
  // no name has it.
  static void forget(int32_t n);

  bool operator==(const entity_id& o) const { return number == o.number; }
  bool operator!=(const entity_id& o) const { return number != o.number; }
  bool operator<(const entity_id& o) const { return number < o.number; }

  int32_t number = unregistered;
};

class entity_registry {
public:
  // Enters "UNREG" as -1 (the counter stays at 0); becomes the instance.
  entity_registry();
  ~entity_registry();  // frees every name; clears the instance
  entity_registry(const entity_registry&) = delete;
  entity_registry& operator=(const entity_registry&) = delete;

  // Enters a live entity under its id; nothing for id -1. Fatal "Same entity name appears twice: "
  // and the name when the id is already present.
  void add(entity* e);
  // Takes a live entity out (nothing for id -1): its name is forgotten, then its entry erased.
  void remove(entity* e);
  // The entity of id. Missing: null when may_be_missing, else fatal "Unable to find entity <name>".
  // Present: the entity when flavor is IGNORE_FLAVOR or its own, else fatal "Entity <name> is not a
  // <flavor name>" (also when may_be_missing).
  entity* find_entity(const entity_id& id, entity_flavor flavor, bool may_be_missing) const;

  // The name registry: find-or-add, lookups and erasure by number.
  int32_t find_or_add_name(const char* name);
  const node_string* find_name(int32_t number) const;  // null when no name has it
  bool forget_name(int32_t number);                     // false when no name has it
  int name_count() const { return static_cast<int>(numbers_.size()); }
  int live_count() const { return static_cast<int>(by_id_.size()); }

  static entity_registry* instance;  // null when none exists

private:
  node_map<int32_t, entity*> by_id_;
  node_map<node_string, int32_t, std::less<>> numbers_;
  node_unordered_map<int32_t, node_string> names_;  // looked up by every name asked for
  int32_t next_number_ = 0;
};

// A heap copy of a C string (the registry's names, the script class registry's texts).
char* entity_string_copy(const char* text);

}  // namespace zv
