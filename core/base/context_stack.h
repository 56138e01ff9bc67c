#pragma once
// context_stack: what the program is working on, as a stack of short names (as a rule the file being
// read). Every error and warning is prefixed with the joined text, "[name]->" per entry from the
// bottom up. One instance, from program start to the application's destruction; main thread only.
// A fatal error does not unwind it, so a report names the whole chain of files open at the time.

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class context_stack {
public:
  context_stack();            // room for 64 names; becomes the global instance
  virtual ~context_stack();   // clears the global instance
  context_stack(const context_stack&) = delete;  // one stack: a copy would not be the instance
  context_stack& operator=(const context_stack&) = delete;

  void push(const pooled_string& name);
  void pop();                 // popping an empty stack does nothing
  // The joined text in a shared static buffer of 1024 characters (cut at 1023); valid until the next
  // call. Empty when the stack is empty.
  const char* get_text() const;
  // True when an entry equals name exactly (the "NOWARN" marker).
  bool contains(const char* name) const;

  node_vector<pooled_string> names;  // the first pushed first; the last is the top

  static context_stack* instance;  // null when none exists
};

// Names on the context stack for as long as the guard lives: it pops back to the depth it found,
// also when a harness's fatal trap unwinds through it. Without a stack it does nothing.
class context_guard {
public:
  context_guard() : depth_(context_stack::instance != nullptr ? context_stack::instance->names.size() : 0) {}
  explicit context_guard(const pooled_string& name) : context_guard() { push(name); }
  ~context_guard() { pop_all(); }
  context_guard(const context_guard&) = delete;
  context_guard& operator=(const context_guard&) = delete;

  void push(const pooled_string& name) {
    if (context_stack::instance != nullptr) context_stack::instance->push(name);
  }
  // The top name becomes name when this guard pushed it.
  void replace_last(const pooled_string& name) {
    context_stack* s = context_stack::instance;
    if (s != nullptr && s->names.size() > depth_) s->names.back() = name;
  }
  // Every name pushed since the guard was made goes.
  void pop_all() {
    context_stack* s = context_stack::instance;
    while (s != nullptr && s->names.size() > depth_) s->pop();
  }

private:
  size_t depth_;
};

}  // namespace zv
