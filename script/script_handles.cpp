#include "script/script_handles.h"

#include <map>

#include "core/error_report.h"
#include "core/signal.h"
#include "core/signaller.h"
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
};

handle_table<signal_entry>& signal_table() {
  static auto* table = new handle_table<signal_entry>("signals");
  return *table;
}

std::map<const signal*, uint32_t>& signal_index() {
  static auto* index = new std::map<const signal*, uint32_t>;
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
  auto it = index.find(s);
  if (it != index.end()) return it->second;
  uint32_t owner = s->owner() ? register_script_signaller(s->owner()) : 0;
  uint32_t h = signal_table().add(new signal_entry{s, owner, slot});
  index[s] = h;
  return h;
}

signal* find_script_signal(uint32_t handle) {
  signal_entry* e = signal_table().find(handle);
  if (!e) return nullptr;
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
}

}  // namespace zv
