#pragma once
// The class caches of pooled objects: AI actions (ai_action) and locomotion commands
// (locomotion_command) keep their instances the same way.
//
// Rules of the room:
// - Every concrete class C has a free list (constructed instances no user holds) and a used list
//   (instances a user holds now), both of base pointers, kept as stacks whose front is the latest
//   entry: an acquire or a release costs no container node once a level's counts are reached. The registry of the root class lists the
//   lists of every class that has been used since program start or since the last release of the
//   caches; a class enters its two lists (free first, then used, each at the front) when its
//   cache is first used while both lists are empty.
// - Acquire takes the first free instance (or constructs one), hands it its owner and puts it at
//   the front of the used list: reuse is last released, first taken. Release searches the used
//   list from the front; an instance not there is fatal ("Tried to release an unused ai_action",
//   for commands too), and otherwise moves to the front of the free list, keeping its id and fields.
// - Releasing the caches (the last AI going) deletes every instance of every registered list,
//   also those still in a used list, and empties the lists and the registry; fatal while an AI is
//   left ("Tried to release AI caches when there are AI's still about!").
// - Root names its users' class as owner_type (an action's goal, a command's locomotion).
// - A class derived from another concrete class still has a cache of its own: cached<C, Base>
//   gives C its lists whatever Base is.
// - The lists give their nodes back when the program ends; instances left in them are not deleted.
// - Main thread only.

#include <iterator>

#include "core/base/error_report.h"
#include "core/base/memory.h"

namespace zv {

// A list of instances whose front is the entry put in last (a vector's back), iterated from the
// front: front, push_front and pop_front are a vector's back operations.
template <class T>
class instance_stack {
public:
  using iterator = typename node_vector<T>::reverse_iterator;
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  T& front() { return items_.back(); }
  void push_front(const T& item) { items_.push_back(item); }
  void pop_front() { items_.pop_back(); }
  iterator begin() { return items_.rbegin(); }
  iterator end() { return items_.rend(); }
  void erase(iterator it) { items_.erase(std::next(it).base()); }
  void clear() { items_.clear(); }

private:
  node_vector<T> items_;
};

template <class Root>
class cache_registry {
public:
  using cache_list = instance_stack<Root*>;
  static node_list<cache_list*>& lists() {
    static node_list<cache_list*> registered;
    return registered;
  }
  // Deletes every registered instance and empties every list and the registry (the caller has
  // checked that no AI is left).
  static void release_all() {
    node_list<cache_list*>& all = lists();
    for (cache_list* list : all) {
      for (Root* instance : *list) {
        if (instance != nullptr) delete instance;
      }
      list->clear();
    }
    all.clear();
  }
};

// The cache of one class C (derived from Root), with Root's registry.
template <class C, class Root>
class class_cache {
public:
  using cache_list = instance_stack<Root*>;

  static cache_list& free_list() {
    static cache_list free_instances;
    return free_instances;
  }
  static cache_list& used_list() {
    static cache_list used_instances;
    return used_instances;
  }
  // Enters both lists into the registry when both are empty.
  static void register_lists() {
    if (!free_list().empty() || !used_list().empty()) return;
    cache_registry<Root>::lists().push_front(&free_list());
    cache_registry<Root>::lists().push_front(&used_list());
  }
  // A free instance (or a new one) now in use, with the owner given to it by set_owner.
  static C* acquire(typename Root::owner_type* owner) {
    cache_list& free = free_list();
    if (free.empty()) return acquire_new(owner);
    C* instance = static_cast<C*>(free.front());
    free.pop_front();
    instance->set_owner(owner);
    used_list().push_front(instance);
    return instance;
  }
  // The usual release is of the instance taken last (actions end in the order they began or the
  // reverse): that one is at the front and costs no search.
  static void release(Root* instance) {
    cache_list& used = used_list();
    if (!used.empty() && used.front() == instance) {
      used.pop_front();
      free_list().push_front(instance);
      return;
    }
    release_searched(instance);
  }
private:
  [[gnu::noinline]] static C* acquire_new(typename Root::owner_type* owner) {
    register_lists();
    C* instance = new C(owner);
    instance->set_owner(owner);
    used_list().push_front(instance);
    return instance;
  }
  [[gnu::noinline]] static void release_searched(Root* instance) {
    cache_list& used = used_list();
    for (auto it = used.begin(); it != used.end(); ++it) {
      if (*it == instance) {
        used.erase(it);
        free_list().push_front(instance);
        return;
      }
    }
    fatal_error_cstr("Tried to release an unused ai_action");
  }

public:
  // Free plus used instances.
  static int count() { return static_cast<int>(free_list().size() + used_list().size()); }
  static int used_count() { return static_cast<int>(used_list().size()); }
  // Constructs instances without an owner into the free list until the class holds n.
  static void top_up(int n) {
    int have = count();
    if (have >= n) return;
    register_lists();
    for (; have < n; ++have) free_list().push_front(new C(nullptr));
  }
};

// Base of a concrete class C that derives from Base (Root or another concrete class): C's own
// cache and the release into it.
template <class C, class Base, class Root>
class cached : public Base {
public:
  using Base::Base;
  using cache = class_cache<C, Root>;
  void release() override { cache::release(this); }
};

}  // namespace zv
