/*
 * Checks the focus ring by recording what it does to its widgets and which signals it raises.
 * Focus calls and signal callbacks write to one shared list, so a test sees their order as well as
 * their presence; take returns the list and empties it between steps. Unfocus calls are counted
 * apart, since they go to the whole ring at each change of focus. The fixture starts with the ring
 * A, B, C, where A is current but has not been focused.
 */
#include "frontend/menus/focus_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/testing/report_capture.h"
#include "frontend/widgets/widget.h"

namespace zv {
namespace {

std::vector<std::string>& events() {
  // One list for the whole process, because the captureless signal callback can reach no fixture
  // member by itself; the fixture's constructor clears it for each test.
  static std::vector<std::string> e;
  return e;
}

// A widget that records focus and unfocus.
class ring_widget : public widget {
public:
  explicit ring_widget(const char* name) : widget(name, nullptr, 0.0f, 0.0f) {}
  void focus() override { events().push_back(std::string("focus ") + get_name().c_str()); }
  void unfocus() override { ++unfocused; }
  int unfocused = 0;
};

// Members are built in the order declared, so the signal manager and the widgets exist before fm
// and before the constructor body registers names. They also outlive fm, as destruction runs the
// other way.
class FocusManager : public ::testing::Test {
protected:
  FocusManager() {
    events().clear();
    register_focus_manager_signals();
    // Every signal is heard by a callback that records its registered name.
    for (int i = 0; i < 20; ++i) {
      // The callback receives a pointer to this element, so the id has to live in the fixture and
      // not in the loop variable.
      ids[i] = i;
      fm.get_signal(i)->add_callback(
          [](signaller*, void* data) {
            const int id = *static_cast<int*>(data);
            events().push_back(std::string("focus_manager::") + (id < 10 ? "SELECT_" : "ACTIVATE_") +
                               std::to_string(id % 10));
          },
          &ids[i], false);
    }
    fm.add_widget(&a);
    fm.add_widget(&b);
    fm.add_widget(&c);
  }
  std::vector<std::string> take() {
    std::vector<std::string> e = events();
    events().clear();
    return e;
  }
  int unfocus_total() const { return a.unfocused + b.unfocused + c.unfocused; }

  test_support::report_capture reports;
  signal_manager signals;
  int ids[20] = {};
  ring_widget a{"A"}, b{"B"}, c{"C"};
  focus_manager fm;
};

using V = std::vector<std::string>;

// Name lookup must give the same numbers that raise_for computes from base and position.
TEST_F(FocusManager, registers_twenty_names_in_id_order) {
  EXPECT_EQ(signals.find_signal(pooled_string("focus_manager::SELECT_0")), 0);
  EXPECT_EQ(signals.find_signal(pooled_string("focus_manager::SELECT_9")), 9);
  EXPECT_EQ(signals.find_signal(pooled_string("focus_manager::ACTIVATE_0")), 10);
  EXPECT_EQ(signals.find_signal(pooled_string("focus_manager::ACTIVATE_9")), 19);
  EXPECT_EQ(fm.signal_count(), 20);
}

TEST_F(FocusManager, the_focus_runs_round_the_ring) {
  EXPECT_EQ(fm.index(), 0);
  EXPECT_EQ(take(), V{});
  fm.focus();
  EXPECT_EQ(take(), (V{"focus A", "focus_manager::SELECT_0"}));
  fm.focus_next();
  EXPECT_EQ(take(), (V{"focus B", "focus_manager::SELECT_1"}));
  // All three widgets are told on a single move, not just A, which had the focus; the plain focus
  // call before it unfocused nobody.
  EXPECT_EQ(unfocus_total(), 3);
  fm.focus_next();
  EXPECT_EQ(take(), (V{"focus C", "focus_manager::SELECT_2"}));
  fm.focus_next();
  EXPECT_EQ(take(), (V{"focus A", "focus_manager::SELECT_0"}));
  fm.focus_prev();
  EXPECT_EQ(take(), (V{"focus C", "focus_manager::SELECT_2"}));
  fm.activate();
  EXPECT_EQ(take(), (V{"focus_manager::ACTIVATE_2"}));
  const int before = unfocus_total();
  fm.unfocus();
  EXPECT_EQ(unfocus_total(), before + 3);
  fm.focus();
  // Unfocusing keeps the current index, so focus comes back to C.
  EXPECT_EQ(take(), (V{"focus C", "focus_manager::SELECT_2"}));
}

TEST_F(FocusManager, adding_and_removing_widgets) {
  struct row {
    const char* what;
    std::vector<std::string> ring;
    int index;
    std::vector<std::string> raised;
  };
  // remove B while A is current: nothing raised; C moves to 1.
  fm.remove_widget(&b);
  EXPECT_EQ(fm.index(), 0);
  EXPECT_EQ(take(), V{});
  ASSERT_EQ(fm.widgets().size(), 2u);
  EXPECT_EQ(fm.widgets()[1], &c);
  // remove the current A: everything unfocused, C current and focused, SELECT 0.
  fm.add_widget(&b);  // A, C, B
  take();
  const int before = unfocus_total();
  fm.remove_widget(&a);
  // The count includes A, which is still in the ring when the unfocusing happens. C then inherits
  // index 0 and therefore raises SELECT_0, although it stood at 1 before.
  EXPECT_EQ(unfocus_total(), before + 3);
  EXPECT_EQ(take(), (V{"focus C", "focus_manager::SELECT_0"}));
  EXPECT_EQ(fm.widgets(), (node_vector<widget*>{&c, &b}));
  // re-adding a widget that is not current moves it to the end.
  fm.add_widget(&a);
  // The ring is C, B, A here. Taking out the current C leaves B first, and C joins the end only
  // after B has been focused, giving B, A, C.
  fm.add_widget(&c);  // C is current: the new first entry B is focused
  EXPECT_EQ(take(), (V{"focus B", "focus_manager::SELECT_0"}));
  EXPECT_EQ(fm.widgets(), (node_vector<widget*>{&b, &a, &c}));
  EXPECT_EQ(fm.index(), 0);
  fm.add_widget(&a);  // B current: A moves, nothing raised
  EXPECT_EQ(take(), V{});
  EXPECT_EQ(fm.widgets(), (node_vector<widget*>{&b, &c, &a}));
  // remove_all: no current entry, nobody unfocused, an empty ring does nothing.
  const int kept = unfocus_total();
  fm.remove_all();
  EXPECT_EQ(fm.index(), -1);
  // Clearing the ring tells the widgets nothing, so one that was lit stays as it was.
  EXPECT_EQ(unfocus_total(), kept);
  fm.focus();
  fm.focus_next();
  fm.focus_prev();
  fm.activate();
  fm.show_all();
  EXPECT_EQ(take(), V{});
  EXPECT_EQ(unfocus_total(), kept);
}

TEST_F(FocusManager, the_first_entry_of_a_new_ring_is_current_but_not_focused) {
  // The recording callbacks hang on fm alone, so an event here could come only from a focus call
  // on b.
  focus_manager other;
  EXPECT_EQ(other.index(), -1);
  other.add_widget(&b);
  EXPECT_EQ(other.index(), 0);
  EXPECT_EQ(take(), V{});
}

TEST_F(FocusManager, show_and_hide_all) {
  fm.show_all();
  EXPECT_TRUE(a.is_shown() && b.is_shown() && c.is_shown());
  fm.hide_all();
  EXPECT_FALSE(a.is_shown() || b.is_shown() || c.is_shown());
}

TEST_F(FocusManager, a_destroyed_widget_leaves_the_ring) {
  auto d = std::make_unique<ring_widget>("D");
  fm.add_widget(d.get());
  // Going back from entry 0 wraps to 3, the last of four.
  fm.focus_prev();  // from A to D
  EXPECT_EQ(take(), (V{"focus D", "focus_manager::SELECT_3"}));
  // The manager holds a handle and no pointer, so the next operation drops D. The index falls from
  // 3 to 0 without an event, and focus_next then moves on from A to B.
  d.reset();
  EXPECT_EQ(fm.index(), 0);
  EXPECT_EQ(fm.widgets(), (node_vector<widget*>{&a, &b, &c}));
  fm.focus_next();
  EXPECT_EQ(take(), (V{"focus B", "focus_manager::SELECT_1"}));
}

TEST_F(FocusManager, entries_past_the_tenth_raise_nothing_and_warn_once) {
  std::vector<std::unique_ptr<ring_widget>> more;
  static const char* names[] = {"D", "E", "F", "G", "H", "I", "J", "K"};
  for (const char* n : names) {
    // The widgets are held by pointer, so their addresses stay the same when the vector grows.
    more.push_back(std::make_unique<ring_widget>(n));
    fm.add_widget(more.back().get());
  }
  // Three widgets plus eight make eleven, so stepping back from entry 0 reaches index 10, the
  // first without a signal. K still gets its focus call; only the signal is left out.
  fm.focus_prev();  // entry 10, K
  fm.activate();
  fm.focus_prev();  // entry 9
  EXPECT_EQ(take(), (V{"focus K", "focus J", "focus_manager::SELECT_9"}));
  const std::string& out = test_support::report_capture::debug_output;
  const std::string warning = "Focus manager: entry 10 has no signal";
  const size_t first = out.find(warning);
  EXPECT_NE(first, std::string::npos);
  // Both the focus and the activation of entry 10 lacked a signal, so a second warning would be
  // found after the first.
  EXPECT_EQ(out.find(warning, first + 1), std::string::npos);
}

}  // namespace
}  // namespace zv
