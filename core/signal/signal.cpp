/*
 * Keeps the callbacks attached to a signal and runs them when it is raised, then passes the raise
 * on to the compound signals it feeds. The depth count raising_ ties the parts together: while it
 * is above zero, callbacks are only marked, links only nulled and the signal itself only doomed,
 * so the index walks in raise stay valid. finish_raise settles those debts when the outermost
 * level ends. Signals and compounds point at each other, so detach and combine must keep both
 * directions in step. Script callbacks reach the script machine through a single installed table
 * of hooks.
 */
#include "core/signal/signal.h"

#include <algorithm>
#include <cstring>

#include "core/base/error_report.h"
#include "core/signal/signal_manager.h"

namespace zv {

namespace {

// Unsigned, so that running past INT_MAX wraps instead of overflowing; ids are its bits as int.
uint32_t callback_id_counter = 0;

script_hooks installed_hooks;

// Callers test only the entry they are about to use, so a partly filled table serves until a
// missing entry is needed.
const script_hooks& required_hooks(bool present, const char* entry) {
  if (!present) fatal_errorf("script callback: no script machine for %s", entry);
  return installed_hooks;
}

}  // namespace

void set_script_hooks(const script_hooks& hooks) { installed_hooks = hooks; }
const script_hooks& get_script_hooks() { return installed_hooks; }

// ---- callbacks ---------------------------------------------------------------------------------

int signal_callback::take_next_id() {
  ++callback_id_counter;
  // Keeps 0 from being handed out: after set_last_id(-1) the counter holds 4294967295, the
  // increment gives 0, and the second one makes the next id 1. Past 2147483647 the ids turn
  // negative, so an id's sign says nothing about its validity.
  if (callback_id_counter == 0) ++callback_id_counter;
  return static_cast<int>(callback_id_counter);
}

int signal_callback::last_id() { return static_cast<int>(callback_id_counter); }
void signal_callback::set_last_id(int id) { callback_id_counter = static_cast<uint32_t>(id); }

void function_signal_callback::invoke(signaller* owner) {
  if (disabled()) return;
  callback_fn(owner, user_data);
}

script_signal_callback::script_signal_callback(script_instance_ref inst, script_function_ref fn,
                                               const void* args, bool is_one_shot)
    : signal_callback(is_one_shot), instance(inst), function(fn) {
  const script_hooks& hooks = required_hooks(installed_hooks.param_block_size != nullptr, "param_block_size");
  int size = hooks.param_block_size(fn);
  if (size < 0) fatal_errorf("script callback: bad parameter block size %d", size);
  if (size > 0) {
    if (args == nullptr) fatal_errorf("script callback: no arguments for a %d-byte parameter block", size);
    user_data.assign(static_cast<const uint8_t*>(args), static_cast<const uint8_t*>(args) + size);
  }
}

script_signal_callback::~script_signal_callback() {
  // Asked of the table afresh, since the hooks may have been cleared after the callback was made;
  // a missing entry here skips the notice instead of being fatal.
  if (installed_hooks.world_exists != nullptr && installed_hooks.world_exists() &&
      installed_hooks.forget_callback != nullptr) {
    installed_hooks.forget_callback(instance, this);
  }
}

void script_signal_callback::invoke(signaller* owner) {
  if (disabled()) return;
  const uint8_t* args = user_data.empty() ? nullptr : user_data.data();
  int size = static_cast<int>(user_data.size());
  // A one-shot callback is destroyed once the raise ends, so its thread is not given a pointer to
  // it; a repeating one passes itself so that the thread can record it.
  if (one_shot()) {
    const script_hooks& hooks = required_hooks(installed_hooks.spawn_thread_args != nullptr, "spawn_thread_args");
    hooks.spawn_thread_args(instance, function, args, size);
  } else {
    const script_hooks& hooks =
        required_hooks(installed_hooks.spawn_callback_thread != nullptr, "spawn_callback_thread");
    hooks.spawn_callback_thread(instance, this, function, args, size);
  }
}

// ---- signal ------------------------------------------------------------------------------------

enum : int { COMPOUND_AND = 1, COMPOUND_OR = 2 };

struct signal::raise_scope {
  explicit raise_scope(signal* raised) : s(raised) { ++s->raising_; }
  ~raise_scope() { s->finish_raise(); }  // may delete the signal: the last thing done with it
  raise_scope(const raise_scope&) = delete;
  raise_scope& operator=(const raise_scope&) = delete;
  signal* s;
};

signal::signal(const pooled_string& name, signaller* owner) : name_(name), owner_(owner) {}

signal::~signal() {
  detach();
  for (signal_callback* cb : callbacks_) delete cb;
}

void signal::destroy(signal* s) {
  if (s == nullptr) return;
  if (s->raising_ == 0) {
    delete s;
    return;
  }
  // Detaching at once takes the signal out of the raised list and its compounds, while the object
  // stays alive for the raise levels still on the stack.
  s->detach();
  s->doomed_ = true;
}

void signal::detach() {
  if (signal_manager::instance != nullptr && (flags & QUEUED) != 0) signal_manager::instance->forget(this);
  flags &= ~QUEUED;
  unlink_compounds();
  for (signal* operand : operands_) {
    // When both operands are the same signal this runs twice; the second call finds nothing to
    // unlink.
    if (operand != nullptr) operand->unlink(this);
  }
  operands_[0] = operands_[1] = nullptr;
}

void signal::unlink_compounds() {
  for (signal*& compound : links_) {
    if (compound == nullptr) continue;
    signal* c = compound;
    compound = nullptr;
    // Checks both slots, because a compound of a signal with itself holds it twice. The nulled
    // operand also keeps combine from matching this compound to a later signal at the same
    // address.
    for (signal*& operand : c->operands_) {
      if (operand == this) operand = nullptr;
    }
  }
  if (raising_ == 0) links_.clear();
}

void signal::link(signal* compound) { links_.push_back(compound); }

void signal::unlink(signal* compound) {
  for (signal*& c : links_) {
    if (c == compound) c = nullptr;
  }
  // Erasing during a raise would shift the walk: with links A, B, C and A being visited at index
  // 0, removing A moves B to 0, and index 1 then reaches C, skipping B.
  if (raising_ == 0) links_.erase(std::remove(links_.begin(), links_.end(), nullptr), links_.end());
}

void signal::clear() { flags &= ~(RAISED | QUEUED); }

void signal::raise() {
  if ((flags & DISABLED) != 0 || doomed_) return;
  flags |= RAISED;
  // Tests QUEUED and not RAISED, because signal_manager::reset drops the first and keeps the
  // second; such a signal has to enter the list again to be cleared.
  if ((flags & QUEUED) == 0 && signal_manager::instance != nullptr) {
    flags |= QUEUED;
    signal_manager::instance->queue(this);
  }
  raise_scope scope(this);
  // Held callbacks are not spent, one-shot ones included, yet the signal still counts as raised
  // and still feeds its compounds.
  if ((flags & CALLBACKS_HELD) == 0) {
    // By index: callbacks attached meanwhile are appended and run in this walk.
    for (size_t i = 0; i < callbacks_.size() && !doomed_; ++i) {
      signal_callback* cb = callbacks_[i];
      if (cb->removed_) continue;
      // A one-shot callback is spent before it runs, so a raise from inside it cannot run it again.
      if (cb->one_shot()) cb->removed_ = true;
      cb->invoke(owner_);
    }
  }
  for (size_t i = 0; i < links_.size() && !doomed_; ++i) {
    if (links_[i] != nullptr) links_[i]->operand_raised(this);
  }
}

void signal::operand_raised(signal* operand) {
  if (compound_kind_ == COMPOUND_OR) {
    raise();
    return;
  }
  // For an AND of a and b: raising a finds b unraised and does nothing; raising b then finds a
  // raised and fires. Raising a again in that frame fires once more. With a combined with itself,
  // the other operand is a, already marked raised, so each raise fires.
  signal* other = operands_[0] == operand ? operands_[1] : operands_[0];
  if (other != nullptr && other->is_raised()) raise();
}

void signal::finish_raise() {
  // A nested raise leaves the sweep to the outer one, which is still indexing the same vectors.
  if (--raising_ > 0) return;
  if (doomed_) {
    delete this;
    return;
  }
  // Stable, so the survivors keep their order of attachment: A, B (removed), C becomes A, C, with
  // B in the dead list. The dead are taken out of callbacks_ before being deleted, so the hook
  // their destructors may call never meets a half-swept list.
  auto removed = std::stable_partition(callbacks_.begin(), callbacks_.end(),
                                       [](signal_callback* cb) { return !cb->removed_; });
  node_vector<signal_callback*> dead(removed, callbacks_.end());
  callbacks_.erase(removed, callbacks_.end());
  links_.erase(std::remove(links_.begin(), links_.end(), nullptr), links_.end());
  for (signal_callback* cb : dead) delete cb;
}

void signal::drop(signal_callback* cb) {
  if (raising_ > 0) {
    cb->removed_ = true;
    return;
  }
  callbacks_.erase(std::find(callbacks_.begin(), callbacks_.end(), cb));
  delete cb;
}

template <class Pred>
int signal::remove_callbacks(Pred pred, bool first_only) {
  // Collects first and drops afterwards, since drop may erase from the vector being walked.
  // Callbacks already waiting for removal are not counted again.
  node_vector<signal_callback*> hits;
  for (signal_callback* cb : callbacks_) {
    if (cb->removed_ || !pred(cb)) continue;
    hits.push_back(cb);
    if (first_only) break;
  }
  for (signal_callback* cb : hits) drop(cb);
  return static_cast<int>(hits.size());
}

int signal::add_script_callback(script_instance_ref instance, script_function_ref function, const void* args,
                                bool one_shot) {
  // Attached only after construction has succeeded, so a callback whose parameter block was
  // refused never enters the list.
  auto* cb = new script_signal_callback(instance, function, args, one_shot);
  callbacks_.push_back(cb);
  return cb->id();
}

int signal::add_callback(function_signal_callback::function fn, void* user_data, bool one_shot) {
  auto* cb = new function_signal_callback(fn, user_data, one_shot);
  callbacks_.push_back(cb);
  return cb->id();
}

bool signal::remove_callback(int id) {
  return remove_callbacks([id](signal_callback* cb) { return cb->id() == id; }, true) > 0;
}

void signal::clear_all_callbacks() {
  remove_callbacks([](signal_callback*) { return true; }, false);
}

void signal::clear_script_callbacks() {
  remove_callbacks([](signal_callback* cb) { return cb->is_script_callback(); }, false);
}

bool signal::clear_callback_by_name(const pooled_string& name) {
  auto matches = [&name](signal_callback* cb) {
    // Must come before the cast below, which is valid only for script callbacks.
    if (!cb->is_script_callback()) return false;
    const script_hooks& hooks =
        required_hooks(installed_hooks.function_name != nullptr, "function_name");
    pooled_string fn_name = hooks.function_name(static_cast<script_signal_callback*>(cb)->function);
    return fn_name.buffer().equals(name.buffer());
  };
  return remove_callbacks(matches, true) > 0;
}

// Returns a snapshot of borrowed pointers; the signal still owns the callbacks, so an entry
// dangles once its callback is destroyed.
node_vector<signal_callback*> signal::callbacks() const {
  node_vector<signal_callback*> live;
  for (signal_callback* cb : callbacks_) {
    if (!cb->removed_) live.push_back(cb);
  }
  return live;
}

signal_callback* signal::find_callback(int id) const {
  for (signal_callback* cb : callbacks_) {
    if (!cb->removed_ && cb->id() == id) return cb;
  }
  return nullptr;
}

// ---- compounds (owned by the manager) ----------------------------------------------------------

signal* signal_manager::combine(int kind, signal* a, signal* b) {
  if (a == nullptr || b == nullptr) fatal_errorf("signal expression with a missing operand");
  // Operand order does not matter, so (a, b) and (b, a) share one compound per kind, along with
  // its callbacks.
  for (signal* c : compounds_) {
    if (c->compound_kind_ != kind) continue;
    if ((c->operands_[0] == a && c->operands_[1] == b) || (c->operands_[0] == b && c->operands_[1] == a)) {
      return c;
    }
  }
  auto* c = new signal(pooled_string(), nullptr);
  c->compound_kind_ = kind;
  c->operands_[0] = a;
  c->operands_[1] = b;
  a->link(c);
  // One link is enough when a and b are the same; a second would raise the compound twice per
  // raise.
  if (b != a) b->link(c);
  compounds_.push_back(c);
  return c;
}

signal* signal_manager::signal_and(signal* a, signal* b) { return combine(COMPOUND_AND, a, b); }
signal* signal_manager::signal_or(signal* a, signal* b) { return combine(COMPOUND_OR, a, b); }

void signal_manager::destroy_compound_signals() {
  node_vector<signal*> doomed;
  // Emptied first, so combine cannot hand out a compound that is being destroyed. One in mid-raise
  // outlives this loop and deletes itself when its raise ends.
  doomed.swap(compounds_);
  for (signal* c : doomed) signal::destroy(c);
}

}  // namespace zv
