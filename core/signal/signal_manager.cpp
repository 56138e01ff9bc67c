#include "core/signal/signal_manager.h"

#include <algorithm>

#include "core/base/error_report.h"
#include "core/signal/signal.h"

namespace zv {

signal_manager* signal_manager::instance = nullptr;

signal_manager::signal_manager() {
  raised_.reserve(128);
  instance = this;
}

signal_manager::~signal_manager() {
  destroy_compound_signals();
  if (instance == this) instance = nullptr;
}

void signal_manager::register_signal(const pooled_string& name, uint16_t index) { names_.emplace(name, index); }

uint16_t signal_manager::find_signal(const pooled_string& name) const {
  auto it = names_.find(name);
  if (it == names_.end()) fatal_error("signal " + name + " not found");
  return it->second;
}

pooled_string signal_manager::get_signal_names(int index) const {
  pooled_string result;
  bool any = false;
  for (const auto& [name, i] : names_) {
    if (i != index) continue;
    if (any) result += "\n";
    result += name;
    any = true;
  }
  return any ? result : pooled_string("SIGNAL_NOT_FOUND");
}

void signal_manager::queue(signal* s) { raised_.push_back(s); }

void signal_manager::clear_raised_signals() {
  // Swapped out first: nothing raised while clearing can be lost or cleared early.
  node_vector<signal*> raised;
  raised.swap(raised_);
  for (signal* s : raised) s->clear();
}

void signal_manager::forget(signal* s) { raised_.erase(std::remove(raised_.begin(), raised_.end(), s), raised_.end()); }

void signal_manager::reset() {
  // Every signal still listed is alive (a destroyed one leaves at once). It keeps its raised flag,
  // but must be queued again by its next raise, or it would read as raised for ever.
  for (signal* s : raised_) s->flags &= ~signal::QUEUED;
  node_vector<signal*>().swap(raised_);
}

}  // namespace zv
