/*
 * Gives an object a fixed-size table of signals that are created slot by slot on demand, and
 * raises them by index. Raising and attaching both pass through check_index, which builds the list
 * through the virtual construct_signal_list on first use and turns a bad index into a fatal
 * report. A raise runs the slot's signal, if there is one, and then records the index in the
 * masks. Because callbacks may delete the signaller in mid-raise, a chain of guards on the stack
 * tells each raise whether its object still exists.
 */
#include "core/signal/signaller.h"

#include "core/base/error_report.h"
#include "core/base/handle_table.h"
#include "core/signal/signal_manager.h"

namespace zv {

struct signaller::raise_guard {
  explicit raise_guard(signaller* s) : owner(s), outer(s->raising_) { s->raising_ = this; }
  ~raise_guard() {
    // A dead owner's memory must not be written, so the chain is restored only while the owner
    // lives.
    if (alive) owner->raising_ = outer;
  }
  raise_guard(const raise_guard&) = delete;
  raise_guard& operator=(const raise_guard&) = delete;
  signaller* owner;
  raise_guard* outer;
  bool alive = true;
};

namespace {

// Lives as long as the process: signallers owned by static objects die late.
handle_table<signaller>& script_handles() {
  static auto* table = new handle_table<signaller>("live script signallers");
  return *table;
}

}  // namespace

signaller::~signaller() {
  // Guards sit in the stack frames of the running raises, so nested raises on this object are all
  // reached through outer.
  for (raise_guard* g = raising_; g != nullptr; g = g->outer) g->alive = false;
  // Handle 0 means none was asked for; skipping it also avoids creating the table just to remove
  // nothing.
  if (script_handle_ != 0) script_handles().remove(script_handle_);
  destroy_signals();
}

uint32_t signaller::script_handle() {
  if (script_handle_ == 0) script_handle_ = script_handles().add(this);
  return script_handle_;
}

signaller* signaller::from_script_handle(uint32_t handle) { return script_handles().find(handle); }

void signaller::make_signal_list(int count) {
  if (count < 0) count = 0;
  list_ = std::make_unique<signal_list>();
  list_->count = count;
  list_->slots = std::make_unique<signal*[]>(static_cast<size_t>(count));  // zero-filled
}

void signaller::signal_error(int index, const pooled_string& text) {
  ensure_list();  // the class's count, also when nothing has asked for a signal yet
  int count = signal_count();
  if (index < 0 || index >= count) {
    pooled_string names = signal_manager::instance != nullptr ? signal_manager::instance->get_signal_names(index)
                                                              : pooled_string("SIGNAL_NOT_FOUND");
    pooled_string report = signal_error_prefix() + text;
    report += pooled_string::format("\nSignal %d out of range (%d max)\n\n\nPossible signals for id %d:\n\n%s",
                                    index, count, index, names.c_str());
    fatal_error(report);
  }
  fatal_error(signal_error_prefix() + text);
}

void signaller::ensure_list() {
  if (!list_) construct_signal_list();
  if (!list_) make_signal_list(0);  // a derived list maker that made nothing
}

void signaller::check_index(int index, const char* operation) {
  ensure_list();
  if (index < 0 || index >= list_->count) {
    signal_error(index, pooled_string::format("%s: bad signal index", operation));
  }
}

void signaller::raise_signal(int index) {
  // Tested before the index, so a disabled signaller ignores even a bad index instead of reporting
  // it.
  if (signals_disabled()) return;
  check_index(index, "raise_signal");
  if (signal* s = list_->slots[index]) {
    raise_guard guard(this);
    s->raise();
    // After destroy_signals alone the guard is still alive and the bit below is set; only the
    // signaller's own death skips it.
    if (!guard.alive) return;
  }
  (index < 32 ? raised_mask_low : raised_mask_high) |= raised_bit(index);
}

signal* signaller::get_signal(int index) {
  check_index(index, "get_signal");
  signal*& slot = list_->slots[index];
  if (slot == nullptr) slot = new signal(get_signal_name(index), this);
  return slot;
}

signal* signaller::find_signal(int index) const {
  if (!list_ || index < 0 || index >= list_->count) return nullptr;
  return list_->slots[index];
}

void signaller::destroy_signals() {
  if (!list_) return;
  // Detached first, so whatever runs while the signals die finds no list: find_signal gives null
  // and signal_count 0.
  std::unique_ptr<signal_list> list = std::move(list_);
  for (int i = 0; i < list->count; ++i) signal::destroy(list->slots[i]);
}

template <class Fn>
static void for_each_signal(const std::unique_ptr<signal*[]>& slots, int count, Fn fn) {
  for (int i = 0; i < count; ++i) {
    if (slots[i] != nullptr) fn(slots[i]);
  }
}

void signaller::clear_all_callbacks() {
  if (list_) for_each_signal(list_->slots, list_->count, [](signal* s) { s->clear_all_callbacks(); });
}

void signaller::clear_script_callbacks() {
  if (!list_) return;
  for_each_signal(list_->slots, list_->count, [](signal* s) {
    s->clear_script_callbacks();
    s->unlink_compounds();
  });
}

void signaller::clear_callback_by_name(const pooled_string& name) {
  if (list_) for_each_signal(list_->slots, list_->count, [&name](signal* s) { s->clear_callback_by_name(name); });
}

}  // namespace zv
