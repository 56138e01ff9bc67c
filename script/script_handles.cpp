#include "script/script_handles.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/base/error_report.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/signal/signaller.h"
#include "script/vm_opcodes.h"

namespace zv {

uint32_t handle_table_base::add(void* object) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= 0xFFFF) fatal_errorf("too many live script %s (65535)", what_);
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back(slot{});
  }
  slot& s = slots_[index];
  s.object = object;
  uint32_t handle = (s.generation << 16) | (index + 1);
  if (handle == VM_MARKER) {  // never hand out the marker
    s.generation = (s.generation + 1) & 0xFFFF;
    if (s.generation == 0) s.generation = 1;
    handle = (s.generation << 16) | (index + 1);
  }
  ++live_;
  return handle;
}

void handle_table_base::remove(uint32_t handle) {
  uint32_t index = (handle & 0xFFFF) - 1;
  if (index >= slots_.size()) return;
  slot& s = slots_[index];
  if (s.generation != (handle >> 16) || !s.object) return;
  s.object = nullptr;
  s.generation = (s.generation + 1) & 0xFFFF;
  if (s.generation == 0) s.generation = 1;
  free_.push_back(index);
  --live_;
}

// The tables live as long as the process: objects destroyed by other static destructors may
// still look a handle up.
handle_table<script_object_instance>& script_instance_handles() {
  static auto* table = new handle_table<script_object_instance>("instances");
  return *table;
}

handle_table<script_object_function>& script_function_handles() {
  static auto* table = new handle_table<script_object_function>("functions");
  return *table;
}

namespace {

handle_table<signaller>& signaller_table() {
  static auto* table = new handle_table<signaller>("signallers");
  return *table;
}

std::map<const signaller*, uint32_t>& signaller_index() {
  static auto* index = new std::map<const signaller*, uint32_t>;
  return *index;
}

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
  static auto* table = new handle_table<signal_entry>("signals");
  return *table;
}

std::map<const signal*, uint32_t>& signal_index() {
  static auto* index = new std::map<const signal*, uint32_t>;
  return *index;
}

// Compound handles by kind and operand handles.
std::map<std::tuple<int, uint32_t, uint32_t>, uint32_t>& compound_index() {
  static auto* index = new std::map<std::tuple<int, uint32_t, uint32_t>, uint32_t>;
  return *index;
}

void forget_signals_of(uint32_t owner) {
  auto& index = signal_index();
  for (auto it = index.begin(); it != index.end();) {
    signal_entry* e = signal_table().find(it->second);
    if (!e || e->owner == owner) {
      delete e;
      signal_table().remove(it->second);
      it = index.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

uint32_t register_script_signaller(signaller* s) {
  auto& index = signaller_index();
  auto it = index.find(s);
  if (it != index.end()) return it->second;
  uint32_t h = signaller_table().add(s);
  index[s] = h;
  return h;
}

void forget_script_signaller(signaller* s) {
  auto& index = signaller_index();
  auto it = index.find(s);
  if (it == index.end()) return;
  uint32_t h = it->second;
  signaller_table().remove(h);
  index.erase(it);
  forget_signals_of(h);
}

uint32_t script_signaller_handle(const signaller* s) {
  auto& index = signaller_index();
  auto it = index.find(s);
  return it == index.end() ? 0 : it->second;
}

signaller* find_script_signaller(uint32_t handle) { return signaller_table().find(handle); }

uint32_t script_signal_handle(signal* s, int slot) {
  auto& index = signal_index();
  uint32_t owner = s->owner() ? register_script_signaller(s->owner()) : 0;
  auto it = index.find(s);
  if (it != index.end()) {
    // An earlier signal at the same address may have left its entry behind.
    signal_entry* e = signal_table().find(it->second);
    if (e && e->owner == owner && e->index == slot && find_script_signal(it->second) == s) return it->second;
    delete e;
    signal_table().remove(it->second);
    index.erase(it);
  }
  uint32_t h = signal_table().add(new signal_entry{s, owner, slot});
  index[s] = h;
  return h;
}

namespace {

signal* resolve_compound(signal_entry* e) {
  signal* l = find_script_signal(e->left);
  signal* r = find_script_signal(e->right);
  if (!l || !r || !signal_manager::instance) return nullptr;
  e->target = e->kind == 1 ? signal_manager::instance->signal_and(l, r) : signal_manager::instance->signal_or(l, r);
  return e->target;
}

}  // namespace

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
  uint32_t h = signal_table().add(e);
  index[key] = h;
  return h;
}

signal* find_script_signal(uint32_t handle) {
  signal_entry* e = signal_table().find(handle);
  if (!e) return nullptr;
  if (e->kind) return resolve_compound(e);
  if (e->owner) {
    // The signal lives in its owner's list as long as the owner does.
    signaller* owner = find_script_signaller(e->owner);
    if (!owner || owner->find_signal(e->index) != e->target) return nullptr;
  }
  return e->target;
}

void forget_script_signals() {
  auto& index = signal_index();
  for (auto& [s, h] : index) {
    delete signal_table().find(h);
    signal_table().remove(h);
  }
  index.clear();
  auto& compounds = compound_index();
  for (auto& [key, h] : compounds) {
    delete signal_table().find(h);
    signal_table().remove(h);
  }
  compounds.clear();
}

}  // namespace zv
