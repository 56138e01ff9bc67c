#pragma once
// A function callback on an entity's DAMAGED signal that lives as long as its holder: attaching
// again replaces the earlier one, and the destructor removes it, so a goal or an action freed (or
// handed to another AI) before its entity is never called with a stale pointer.

#include <cstdint>

#include "core/signal/signal.h"

namespace zv {

class entity;

class damaged_callback {
public:
  damaged_callback() = default;
  ~damaged_callback() { detach(); }
  damaged_callback(const damaged_callback&) = delete;
  damaged_callback& operator=(const damaged_callback&) = delete;

  // Hangs fn (with data) on e's DAMAGED signal, made if missing; a null entity attaches nothing.
  void attach(entity* e, function_signal_callback::function fn, void* data);
  // Removes the callback from the entity it was attached to (gone signals are skipped).
  void detach();
  bool attached() const { return id_ != 0; }
  int32_t id() const { return id_; }  // the signal's callback id, 0 when none

private:
  entity* entity_ = nullptr;
  int32_t id_ = 0;
};

}  // namespace zv
