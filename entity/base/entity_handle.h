#pragma once
// entity_handle: a checked reference to an entity that may be destroyed while it is held (a
// thrower, the last presser of a switch, a body touched this frame, a hit's source, an item's
// owner, an AI's target). Every holder that outlives one call keeps one of these, never an
// entity pointer.
//
// Rules of the room:
// - Every entity has one live handle value from its construction to its destruction, registered or
//   not: the handle does not go through the entity registry, so entities of id -1 (effects, clones
//   made without a name) are followed exactly like named ones.
// - get() answers the entity while it lives and null from the moment its destruction begins (the
//   value is retired first thing in ~entity, before its components and items go), so code run by
//   a dying entity's destruction never finds it through a handle.
// - An entity the maker takes back into its cache (released) is retired as well: handles taken
//   before the release answer null, also after the cache hands the entity out again.
// - The value is 32 bits: a slot of one program-wide table (core/base/handle_table.h, 20 bits) and
//   that slot's own generation (12 bits), moved on each time the slot's entity is destroyed or
//   released. A stale value can only ever name a later entity of its own slot, once that slot has
//   been retired 4096 times since. A freed slot is taken again only once 1024 slots freed after it
//   wait behind it, so that takes at least 4096 x 1025 (about 4.2 million) destructions and
//   releases after the value went stale; the least is reached only when entities come and go one
//   at a time. Only with about a million entities alive at once (fewer than 1025 slots left free)
//   are slots taken again sooner.
// - Copies are cheap and share nothing; the empty handle answers null. Main thread only.

#include <cstdint>

#include "core/base/handle_table.h"

namespace zv {

class entity;

class entity_handle {
public:
  entity_handle() = default;
  // The handle of e; the empty handle for null.
  entity_handle(entity* e);  // NOLINT(google-explicit-constructor): holders assign entities to it
  entity_handle& operator=(entity* e) { return *this = entity_handle(e); }

  // The entity while it lives (and has not been released to the maker's cache), else null.
  entity* get() const { return value_ != 0 ? live_entities().find(value_) : nullptr; }
  entity* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { value_ = 0; }
  // True when a handle was given (even one whose entity has gone since).
  bool is_set() const { return value_ != 0; }

  // Equal to an entity when it answers that entity: a gone entity's handle equals null.
  friend bool operator==(const entity_handle& h, const entity* e) { return h.get() == e; }
  friend bool operator==(const entity_handle& a, const entity_handle& b) { return a.get() == b.get(); }

  // For the entity's own use: a fresh value at construction and after a release, retired when it
  // is destroyed or released.
  static uint32_t issue(entity* e);
  static void retire(uint32_t value);

private:
  // The table of every live entity's value: it lives as long as the process, since entities owned
  // by static objects die late. Read in place by get, the commonest question an entity is asked.
  static handle_table<entity>& live_entities() {
    static auto* table = new handle_table<entity>("live entities");
    return *table;
  }

  uint32_t value_ = 0;
};

// A handle to an entity of a known class T (derived from entity): the same checked reference,
// answering the entity as a T. T must be complete where get() is used.
template <class T>
class typed_entity_handle : public entity_handle {
public:
  typed_entity_handle() = default;
  typed_entity_handle(T* e) : entity_handle(e) {}  // NOLINT(google-explicit-constructor): as entity_handle
  typed_entity_handle& operator=(T* e) { return *this = typed_entity_handle(e); }

  T* get() const { return static_cast<T*>(entity_handle::get()); }
  T* operator->() const { return get(); }
};

}  // namespace zv
