#include "script/script_handles.h"

#include <algorithm>
#include <tuple>

#include "core/base/memory.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/signal/signaller.h"

namespace zv {

// The tables live as long as the process: objects destroyed by other static destructors may
// still look a handle up.
handle_table<script_object_instance>& script_instance_handles() {
  static auto* table = new handle_table<script_object_instance>("live script instances");
  return *table;
}

handle_table<script_object_function>& script_function_handles() {
  static auto* table = new handle_table<script_object_function>("live script functions");
  return *table;
}

namespace {

struct signal_entry {
  signal* target;
  uint32_t owner;  // signaller handle; 0 for a compound signal
  int index;       // slot in the owner's signal list
  // Compounds: 1 AND, 2 OR, the operands' handles, and the nesting (1 for two plain signals).
  int kind = 0;
  uint32_t left = 0, right = 0;
  int depth = 0;
};

// Each use of a compound resolves its operands again, so nesting is bounded.
constexpr int max_compound_depth = 64;

handle_table<signal_entry>& signal_table() {
  static auto* table = new handle_table<signal_entry>("live script signals");
  return *table;
}

node_map<const signal*, uint32_t>& signal_index() {
  static auto* index = new node_map<const signal*, uint32_t>;
  return *index;
}

// Compound handles by kind and operand handles.
node_map<std::tuple<int, uint32_t, uint32_t>, uint32_t>& compound_index() {
  static auto* index = new node_map<std::tuple<int, uint32_t, uint32_t>, uint32_t>;
  return *index;
}

void drop_entry(uint32_t handle) {
  delete signal_table().find(handle);
  signal_table().remove(handle);
}

signal* resolve_compound(signal_entry* e) {
  signal* l = find_script_signal(e->left);
  signal* r = find_script_signal(e->right);
  if (!l || !r || !signal_manager::instance) return nullptr;
  e->target = e->kind == 1 ? signal_manager::instance->signal_and(l, r) : signal_manager::instance->signal_or(l, r);
  return e->target;
}

}  // namespace

uint32_t script_signal_handle(signal* s, int slot) {
  auto& index = signal_index();
  const uint32_t owner = s->owner() ? s->owner()->script_handle() : 0;
  auto it = index.find(s);
  if (it != index.end()) {
    // An earlier signal at the same address (of a signaller since gone) may have left its entry.
    signal_entry* e = signal_table().find(it->second);
    if (e && e->owner == owner && e->index == slot && find_script_signal(it->second) == s) return it->second;
    drop_entry(it->second);
    index.erase(it);
  }
  const uint32_t h = signal_table().add(new signal_entry{s, owner, slot});
  index[s] = h;
  return h;
}

uint32_t script_compound_signal_handle(bool both, uint32_t left, uint32_t right) {
  const int kind = both ? 1 : 2;
  auto key = std::make_tuple(kind, left, right);
  auto& index = compound_index();
  auto it = index.find(key);
  if (it != index.end()) return find_script_signal(it->second) ? it->second : 0;
  auto depth_of = [](uint32_t h) {
    signal_entry* operand = signal_table().find(h);
    return operand ? operand->depth : 0;
  };
  const int depth = std::max(depth_of(left), depth_of(right)) + 1;
  if (depth > max_compound_depth) return 0;
  auto* e = new signal_entry{nullptr, 0, 0, kind, left, right, depth};
  if (!resolve_compound(e)) {
    delete e;
    return 0;
  }
  const uint32_t h = signal_table().add(e);
  index[key] = h;
  return h;
}

signal* find_script_signal(uint32_t handle) {
  signal_entry* e = signal_table().find(handle);
  if (!e) return nullptr;
  if (e->kind) return resolve_compound(e);
  if (e->owner) {
    // The signal lives in its owner's list as long as the owner does; a dead owner's handle finds
    // nothing, so its freed signals are never reached.
    signaller* owner = signaller::from_script_handle(e->owner);
    if (!owner || owner->find_signal(e->index) != e->target) return nullptr;
  }
  return e->target;
}

void forget_script_signals() {
  auto& index = signal_index();
  for (auto& [s, h] : index) drop_entry(h);
  index.clear();
  auto& compounds = compound_index();
  for (auto& [key, h] : compounds) drop_entry(h);
  compounds.clear();
}

}  // namespace zv
