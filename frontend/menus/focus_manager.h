#pragma once
// focus_manager: an ordered ring of widgets with one current entry. The scripts move the focus
// round the ring and activate the current entry; the manager tells the widgets through focus and
// unfocus and raises "focus_manager::SELECT_i" when entry i receives the focus and
// "focus_manager::ACTIVATE_i" when it is activated.
//
// Rules of the room:
// - A signaller, not a widget: it reads no controls and owns none of its widgets. It holds them by
//   their script handles, so a widget destroyed meanwhile leaves the ring at the next operation.
// - A widget stands in the ring at most once. A ring with entries always has a current entry; the
//   index of none is -1.
// - Signals 0..9 are SELECT_0..9, 10..19 ACTIVATE_0..9: an entry at position 10 or more raises
//   nothing (warned once per manager).
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/signal/signaller.h"

namespace zv {

class widget;

class focus_manager : public signaller {
public:
  static constexpr int signal_entries = 10;
  static constexpr int select_signal = 0;
  static constexpr int activate_signal = 10;

  focus_manager() = default;
  ~focus_manager() override = default;

  void construct_signal_list() override { make_signal_list(2 * signal_entries); }

  void add_widget(widget* w);
  void remove_widget(widget* w);
  void remove_all();
  void focus();
  void unfocus();
  void focus_next();
  void focus_prev();
  void activate();
  int32_t index();
  void show_all();
  void hide_all();

  // The ring's widgets in order (destroyed ones dropped).
  node_vector<widget*> widgets();

private:
  void prune();
  void unfocus_all();
  void erase(uint32_t handle);
  void focus_current();
  void raise_for(int base, int entry);

  node_vector<uint32_t> ring_;
  int32_t current_ = -1;
  bool warned_ = false;
};

// Registers the 20 signal names with the signal manager, in id order.
void register_focus_manager_signals();

}  // namespace zv
