#pragma once
// signaller: the base class of everything that raises numbered signals (entities, triggers, the
// script input objects, the focus manager, the application).
//
// Rules of the room:
// - Each class numbers its own signals from 0 (derived entity kinds continue the entity's numbers)
//   and says how many it has in construct_signal_list. A signal object exists only for an index that
//   somebody listens to (get_signal makes it); raising an index without one costs a flag test and a
//   mask update.
// - Raising index i also sets bit 31 - (i mod 32) of raised_mask_low (i < 32) or raised_mask_high
//   (i >= 32). Nothing in the signal layer clears these bits: code that polls for a signal instead of
//   attaching a callback clears the one bit it acts on (clear_raised). The bit is set once the
//   signal's callbacks have run; a callback may destroy the signaller that raised it.
// - An index outside the class's signal count is a fatal error through signal_error, which lists
//   the names registered for that index.
// - Signals live in the signaller's slots and die with them (destroy_signals, the destructor):
//   nobody else destroys a signal, so a slot never points at a freed one.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/pooled_string.h"
#include "core/signal/signal.h"

namespace zv {

class signaller {
public:
  signaller() = default;
  signaller(const signaller&) = delete;
  signaller& operator=(const signaller&) = delete;
  // Destroys every signal with its callbacks, then the list.
  virtual ~signaller();
  virtual bool is_entity() const { return false; }
  virtual bool is_trigger() const { return false; }
  // What a signal error names first: the base nothing; an entity its name and kind.
  virtual pooled_string signal_error_prefix() const { return pooled_string(); }
  virtual void raise_signal(int index);
  // Makes the class's signal list; the base makes a list of 0 signals.
  virtual void construct_signal_list() { make_signal_list(0); }
  // The name given to a newly made signal; the base gives the empty text.
  virtual pooled_string get_signal_name(int index) { return pooled_string(); }

  // Fatal error with the prefix and text; an index outside the signal count adds the out-of-range
  // report with the names registered for it. Not virtual: it never returns, whoever the caller is.
  [[noreturn]] void signal_error(int index, const pooled_string& text);

  // The signal of an index, made (with the list) on first use. Every attachment goes through here.
  signal* get_signal(int index);
  // The signal of an index when it exists, else null; makes nothing.
  signal* find_signal(int index) const;
  void destroy_signals();
  void clear_all_callbacks();
  // Destroys every script callback of every signal, and unlinks the signals from the compound
  // signals they feed (script function "clear_callbacks()"); function callbacks stay.
  void clear_script_callbacks();
  // In every signal, destroys the first script callback whose function's name equals name.
  void clear_callback_by_name(const pooled_string& name);

  void disable_signals() { flags |= SIGNALS_DISABLED; }
  void enable_signals() { flags &= ~SIGNALS_DISABLED; }
  bool signals_disabled() const { return (flags & SIGNALS_DISABLED) != 0; }

  // The signal count of the class; 0 until the list is made.
  int signal_count() const { return list_ ? list_->count : 0; }

  // The signaller's 4-byte script value, made on first use. The destructor forgets it, so a handle
  // that a script still holds afterwards designates nothing.
  uint32_t script_handle();
  // The live signaller a script value designates, or null (0, the marker, stale handles).
  static signaller* from_script_handle(uint32_t handle);

  // The raised masks (see the rules above).
  static uint32_t raised_bit(int index) { return 0x80000000u >> (index & 31); }
  bool test_raised(int index) const {
    return ((index < 32 ? raised_mask_low : raised_mask_high) & raised_bit(index)) != 0;
  }
  void clear_raised(int index) { (index < 32 ? raised_mask_low : raised_mask_high) &= ~raised_bit(index); }

  enum : int { SIGNALS_DISABLED = 1 };
  int flags = 0;
  uint32_t raised_mask_high = 0;
  uint32_t raised_mask_low = 0;

protected:
  // For construct_signal_list: a list of count empty slots.
  void make_signal_list(int count);

private:
  struct signal_list {
    int count = 0;
    std::unique_ptr<signal*[]> slots;
  };
  // One per raise in progress, innermost first: the destructor marks them all, so a raise whose
  // callbacks destroyed this signaller does not touch it afterwards.
  struct raise_guard;
  void ensure_list();
  void check_index(int index, const char* operation);
  std::unique_ptr<signal_list> list_;
  raise_guard* raising_ = nullptr;
  uint32_t script_handle_ = 0;
};

}  // namespace zv
