#pragma once
// Checked 32-bit references for script values.
//
// A script value is four bytes, so instances, script functions, signallers and signals are known to
// scripts by a handle into a table of live objects: the slot index plus one in the low 16 bits and
// the slot's generation in the high 16 bits. A slot freed and reused gets a new generation, so a
// stale handle finds nothing. 0 is never a handle, nor is the never-written marker 0x7BAD05CF.
// find() answers null for anything that is not a live handle; nothing here is fatal except running
// out of the 65535 slots of a table. Main thread only.

#include <cstdint>
#include <vector>

namespace zv {

class script_object_instance;
class script_object_function;
class signaller;
class signal;

class handle_table_base {
public:
  explicit handle_table_base(const char* what) : what_(what) {}
  uint32_t add(void* object);
  void remove(uint32_t handle);
  void* find(uint32_t handle) const {
    uint32_t index = (handle & 0xFFFF) - 1;
    if (index >= slots_.size()) return nullptr;
    const slot& s = slots_[index];
    return s.generation == (handle >> 16) ? s.object : nullptr;
  }
  int live_count() const { return live_; }

private:
  struct slot {
    void* object = nullptr;
    uint32_t generation = 1;
  };
  const char* what_;
  std::vector<slot> slots_;
  std::vector<uint32_t> free_;
  int live_ = 0;
};

template <class T>
class handle_table : public handle_table_base {
public:
  using handle_table_base::handle_table_base;
  uint32_t add(T* object) { return handle_table_base::add(object); }
  T* find(uint32_t handle) const { return static_cast<T*>(handle_table_base::find(handle)); }
};

handle_table<script_object_instance>& script_instance_handles();
handle_table<script_object_function>& script_function_handles();

// Signallers reachable from scripts (entities, triggers, the application): the owner registers one
// when it is made and forgets it before it is destroyed; the handle is the signaller's script value.
uint32_t register_script_signaller(signaller* s);
void forget_script_signaller(signaller* s);
uint32_t script_signaller_handle(const signaller* s);  // 0 when not registered
signaller* find_script_signaller(uint32_t handle);

// Signals on script stacks (pushed by SIG/PSIG, combined by LND/LOR, consumed by the callback
// instructions). A signal keeps one handle while its owner is registered; a handle whose owner has
// been forgotten, or whose slot no longer holds that signal, finds nothing. slot is the signal's
// index in its owner's list (ignored for compound signals, which have no owner).
uint32_t script_signal_handle(signal* s, int slot);
// The AND (both) or OR of two signal handles, as a handle; 0 when an operand finds nothing, no
// signal_manager exists or the expression nests deeper than 64. The compound is asked of the signal_manager again at each use: it owns
// its compounds and destroys them at level unload, and the manager's answer is then a new compound
// of the same operands, never a freed one.
uint32_t script_compound_signal_handle(bool both, uint32_t left, uint32_t right);
signal* find_script_signal(uint32_t handle);
// Drops every signal handle (level unload, when signallers drop their signals).
void forget_script_signals();

}  // namespace zv
