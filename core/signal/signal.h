#pragma once
// signal: one numbered signal of a signaller, with the callbacks attached to it.
//
// Rules of the room:
// - Raising a signal runs its callbacks at once, in the order of attachment, and queues the signal
//   once per frame with the signal_manager, which clears the raised state at the start of the next
//   frame. Callbacks attached during a raise run in that same raise when they come after the one
//   running.
// - A function callback calls engine code with (owner, user data). A script callback only asks the
//   script machine for a thread (core/signal/script_hooks.h); the script runs in the next script pass.
// - Callback ids come from one global counter: 1, 2, 3 ... over all signals; 0 is never an id.
// - Removing a callback, or destroying its signal, from inside a callback of that signal is safe:
//   the removal waits until the raise has finished, and a signal destroyed mid-raise runs no further
//   callbacks.
// - A signal may feed compound signals (the AND and OR of two signals, made and owned by the
//   signal_manager): raising an operand raises an OR compound at once, and an AND compound when the
//   other operand is raised too in the same frame. Compound signals have no owner signaller.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/signal/script_hooks.h"

namespace zv {

class signal;
class signaller;

class signal_callback {
public:
  virtual ~signal_callback() = default;
  // A callback is one attachment with its own id: a copy would be a second owner.
  signal_callback(const signal_callback&) = delete;
  signal_callback& operator=(const signal_callback&) = delete;
  virtual void invoke(signaller* owner) = 0;
  virtual bool is_function_callback() const { return false; }
  virtual bool is_script_callback() const { return false; }

  int id() const { return id_; }
  bool one_shot() const { return one_shot_; }
  // A disabled callback is skipped when its signal is raised (a one-shot one is still removed).
  bool disabled() const { return disabled_; }
  void set_disabled(bool disabled) { disabled_ = disabled; }

  // The next id of the global counter (skips 0 when it wraps).
  static int take_next_id();
  // The last id handed out; set only to drive the counter to its wrap in tests.
  static int last_id();
  static void set_last_id(int id);

protected:
  explicit signal_callback(bool one_shot) : one_shot_(one_shot), id_(take_next_id()) {}

private:
  friend class signal;
  bool disabled_ = false;
  bool one_shot_;
  bool removed_ = false;  // waiting to be destroyed once the raise that ran it has finished
  int id_;
};

class function_signal_callback final : public signal_callback {
public:
  using function = void (*)(signaller* owner, void* user_data);
  function_signal_callback(function fn, void* data, bool one_shot)
      : signal_callback(one_shot), callback_fn(fn), user_data(data) {}
  void invoke(signaller* owner) override;
  bool is_function_callback() const override { return true; }

  function callback_fn;
  void* user_data;
};

class script_signal_callback final : public signal_callback {
public:
  // Copies the function's parameter block (its size from the script machine) from args.
  script_signal_callback(script_instance_ref instance, script_function_ref function, const void* args,
                         bool one_shot);
  // Tells the instance to forget the callback while the world exists, then frees the block.
  ~script_signal_callback() override;
  void invoke(signaller* owner) override;
  bool is_script_callback() const override { return true; }

  script_instance_ref instance;
  script_function_ref function;
  node_vector<uint8_t> user_data;  // private copy of the argument block
};

class signal {
public:
  enum : int {
    RAISED = 1,            // raised since the start of this frame
    QUEUED = 2,            // in the signal_manager's raised list
    DISABLED = 4,          // raising does nothing
    CALLBACKS_HELD = 8,    // raising runs no callbacks
  };

  signal(const pooled_string& name, signaller* owner);
  // The signal owns its callbacks; a copy would destroy them twice.
  signal(const signal&) = delete;
  signal& operator=(const signal&) = delete;
  virtual void clear();  // RAISED and QUEUED off
  virtual void raise();

  int add_script_callback(script_instance_ref instance, script_function_ref function, const void* args,
                          bool one_shot);
  int add_callback(function_signal_callback::function fn, void* user_data, bool one_shot);
  // Destroys the first callback with this id; false when there is none.
  bool remove_callback(int id);
  void clear_all_callbacks();
  void clear_script_callbacks();
  // Destroys the first script callback whose function's name equals name; true when one was found.
  bool clear_callback_by_name(const pooled_string& name);
  // Stops feeding compound signals: raising this signal no longer raises them, and they no longer
  // count it as an operand (an AND of it is never raised again).
  void unlink_compounds();

  int flags = 0;
  bool is_raised() const { return (flags & RAISED) != 0; }
  const pooled_string& name() const { return name_; }
  signaller* owner() const { return owner_; }
  // The live callbacks in order of attachment (those waiting for removal left out).
  node_vector<signal_callback*> callbacks() const;
  signal_callback* find_callback(int id) const;

protected:
  // Destroys the callbacks, leaves the manager's raised list and every compound it feeds. Only the
  // owner of the pointer to a signal destroys it (the signaller's slot, the manager's compound
  // list), through destroy(), so nobody is left holding it.
  virtual ~signal();

private:
  friend class signal_manager;
  friend class signaller;
  // Deletes the signal now, or, while it is being raised, detaches it at once (no more callbacks,
  // out of the manager's list, compounds unlinked) and deletes it when the raise has finished.
  static void destroy(signal* s);
  // Ends one raise level, also when a callback leaves by a fatal report (a test's fatal_trap).
  struct raise_scope;
  template <class Pred> int remove_callbacks(Pred pred, bool first_only);
  void drop(signal_callback* cb);
  void finish_raise();  // sweeps removals once the outermost raise has ended
  void detach();        // out of the manager's list and the compound links
  void link(signal* compound);
  void unlink(signal* compound);
  void operand_raised(signal* operand);

  pooled_string name_;
  signaller* owner_;
  node_vector<signal_callback*> callbacks_;
  node_vector<signal*> links_;  // compounds fed by this signal (null: unlinked during a raise)
  // Compounds only: AND or OR, and the two operands (null once an operand is destroyed).
  int compound_kind_ = 0;
  signal* operands_[2] = {nullptr, nullptr};
  int raising_ = 0;      // depth of raises in progress
  bool doomed_ = false;  // destroy() was asked for during a raise
};

}  // namespace zv
