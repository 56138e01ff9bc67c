/*
 * Keeps a ring of widget handles and the index of the current one, telling widgets and signal
 * listeners when that index moves. Public operations that use the ring call prune first, so the
 * code after it can index with current_ and find live widgets. A change of focus then runs in a
 * fixed order: unfocus the whole ring, set current_, and let focus_current call the widget and
 * raise its signal. The signal number is the entry's position in the ring, so it changes for a
 * widget when others before it leave.
 */
#include "frontend/menus/focus_manager.h"

#include <cstdio>

#include "core/base/error_report.h"
#include "core/signal/signal_manager.h"
#include "frontend/widgets/widget.h"

namespace zv {
namespace {

widget* live(uint32_t handle) { return dynamic_cast<widget*>(ui_widget::from_script_handle(handle)); }

}  // namespace

void focus_manager::prune() {
  // Running backwards keeps an erase from shifting entries not yet visited. An index above the gap
  // moves down with its widget; if the current widget itself died, entry 0 becomes current without
  // being focused or signalled.
  for (size_t i = ring_.size(); i-- > 0;) {
    if (live(ring_[i]) != nullptr) continue;
    ring_.erase(ring_.begin() + static_cast<std::ptrdiff_t>(i));
    if (current_ > static_cast<int32_t>(i)) --current_;
    else if (current_ == static_cast<int32_t>(i)) current_ = 0;
  }
  if (ring_.empty()) current_ = -1;
}

void focus_manager::unfocus_all() {
  for (uint32_t h : ring_)
    if (widget* w = live(h)) w->unfocus();
}

// Drops every entry of the widget, keeping the current entry where it stands.
void focus_manager::erase(uint32_t handle) {
  // If the erased entry is the current one, current_ is not adjusted here, so callers assign it
  // straight afterwards.
  for (size_t i = ring_.size(); i-- > 0;) {
    if (ring_[i] != handle) continue;
    ring_.erase(ring_.begin() + static_cast<std::ptrdiff_t>(i));
    if (current_ > static_cast<int32_t>(i)) --current_;
  }
}

void focus_manager::raise_for(int base, int entry) {
  // The bound keeps the two signal ranges apart: activating entry 3 raises 10 + 3 = 13, while
  // selecting entry 10 would otherwise raise 10, which is ACTIVATE_0.
  if (entry < signal_entries) {
    raise_signal(base + entry);
    return;
  }
  if (!warned_) {
    warned_ = true;
    warningf("Focus manager: entry %d has no signal (only entries 0 to %d have)", entry, signal_entries - 1);
  }
}

void focus_manager::focus_current() {
  if (current_ < 0) return;
  if (widget* w = live(ring_[static_cast<size_t>(current_)])) w->focus();
  raise_for(select_signal, current_);
}

void focus_manager::add_widget(widget* w) {
  if (w == nullptr) return;
  prune();
  const uint32_t handle = w->script_handle();
  // Re-adding the current widget hands the focus to the first remaining entry before the widget
  // goes to the end: A, B, C with A current becomes B, C, A with B focused. If it stood alone, it
  // becomes current again without a focus call.
  if (current_ >= 0 && ring_[static_cast<size_t>(current_)] == handle) {
    unfocus_all();
    erase(handle);
    current_ = ring_.empty() ? -1 : 0;
    focus_current();
  } else {
    erase(handle);
  }
  ring_.push_back(handle);
  // The first widget of an empty ring becomes current silently; focus() has to be called to light
  // it.
  if (current_ < 0) current_ = 0;
}

void focus_manager::remove_widget(widget* w) {
  if (w == nullptr) return;
  prune();
  const uint32_t handle = w->script_handle();
  if (current_ < 0 || ring_[static_cast<size_t>(current_)] != handle) {
    erase(handle);
    return;
  }
  // Unfocusing comes before the erase so that the departing widget is told as well. The focus then
  // goes to entry 0, not to a neighbour.
  unfocus_all();
  erase(handle);
  current_ = ring_.empty() ? -1 : 0;
  focus_current();
}

void focus_manager::remove_all() {
  while (!ring_.empty()) ring_.pop_back();
  current_ = -1;
}

void focus_manager::focus() {
  prune();
  focus_current();
}

void focus_manager::unfocus() {
  prune();
  unfocus_all();
}

void focus_manager::focus_next() {
  prune();
  unfocus_all();
  if (current_ < 0) return;
  // A current index implies a non-empty ring, so the modulo is defined; from entry 2 of 3 it gives
  // 3 % 3 = 0.
  current_ = (current_ + 1) % static_cast<int32_t>(ring_.size());
  focus_current();
}

void focus_manager::focus_prev() {
  prune();
  unfocus_all();
  if (current_ < 0) return;
  current_ = current_ == 0 ? static_cast<int32_t>(ring_.size()) - 1 : current_ - 1;
  focus_current();
}

void focus_manager::activate() {
  prune();
  if (current_ >= 0) raise_for(activate_signal, current_);
}

int32_t focus_manager::index() {
  prune();
  return current_;
}

void focus_manager::show_all() {
  prune();
  for (uint32_t h : ring_)
    if (widget* w = live(h)) w->show();
}

void focus_manager::hide_all() {
  prune();
  for (uint32_t h : ring_)
    if (widget* w = live(h)) w->hide();
}

node_vector<widget*> focus_manager::widgets() {
  prune();
  node_vector<widget*> out;
  for (uint32_t h : ring_) out.push_back(live(h));
  return out;
}

void register_focus_manager_signals() {
  if (signal_manager::instance == nullptr) return;
  char name[64];
  // The ids must agree with select_signal and activate_signal: 3 becomes SELECT_3 and 13 becomes
  // ACTIVATE_3.
  for (int i = 0; i < 2 * focus_manager::signal_entries; ++i) {
    std::snprintf(name, sizeof name, "focus_manager::%s_%d", i < focus_manager::signal_entries ? "SELECT" : "ACTIVATE",
                  i % focus_manager::signal_entries);
    signal_manager::instance->register_signal(pooled_string(name), static_cast<uint16_t>(i));
  }
}

}  // namespace zv
