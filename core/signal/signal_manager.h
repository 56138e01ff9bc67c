#pragma once
// signal_manager: the one registry of signal names, and the list of signals raised this frame.
//
// Rules of the room:
// - Each signaller class registers the names of its signals once at start-up ("entity::DAMAGED",
//   "trigger::ENTER", ...); several names share an index because every class numbers its own
//   signals. The first registration of a name wins. Scripts resolve names through find_signal when
//   they are linked; an unknown name is fatal.
// - It delivers nothing: callbacks run inside signal::raise. The application frame calls
//   clear_raised_signals first thing, so a signal reads as raised from its raise until the start of
//   the next frame.
// - It owns the compound signals (AND and OR of two signals); see core/signal/signal.h.
// - One instance (instance), made by the application before any class registers its names.
//   Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

class signal;

class signal_manager {
public:
  signal_manager();            // room for 128 raised signals; becomes the instance
  virtual ~signal_manager();   // destroys the compound signals; clears the instance
  signal_manager(const signal_manager&) = delete;
  signal_manager& operator=(const signal_manager&) = delete;

  // Enters name for index; a name already registered keeps its first index.
  void register_signal(const pooled_string& name, uint16_t index);
  // The index of name; fatal "signal <name> not found" when it was never registered.
  uint16_t find_signal(const pooled_string& name) const;
  // Every name registered for index in map order, newline-separated; "SIGNAL_NOT_FOUND" for none.
  pooled_string get_signal_names(int index) const;

  // Called by signal::raise, once per signal per frame.
  void queue(signal* s);
  // Clears RAISED and QUEUED of every signal raised since the last call, in the order of raising,
  // then empties the list and gives its storage back. Runs no callbacks.
  void clear_raised_signals();
  // A signal being destroyed leaves the list.
  void forget(signal* s);
  // Empties the list without clearing the signals' raised state (level unload, after the level's
  // signallers dropped their signals); a signal still listed is queued again by its next raise.
  void reset();
  const node_vector<signal*>& raised() const { return raised_; }

  // The compound signal raised when both of a and b are raised in one frame (AND), or when either
  // is (OR). An existing compound of the same kind and operands (in either order) is reused.
  signal* signal_and(signal* a, signal* b);
  signal* signal_or(signal* a, signal* b);
  // Destroys every compound signal with its callbacks (level unload).
  void destroy_compound_signals();
  int compound_count() const { return static_cast<int>(compounds_.size()); }

  static signal_manager* instance;  // null when none exists

private:
  signal* combine(int kind, signal* a, signal* b);

  node_map<pooled_string, uint16_t> names_;
  node_vector<signal*> raised_;
  node_vector<signal*> compounds_;
};

}  // namespace zv
