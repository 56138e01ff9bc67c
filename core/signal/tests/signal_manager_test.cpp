// The signal manager: the name table and the per-frame clearing of raised signals.

#include <gtest/gtest.h>

#include <vector>

#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/signal/signaller.h"

namespace zv {
namespace {

class three_signals : public signaller {
public:
  void construct_signal_list() override { make_signal_list(3); }
};

void count_call(signaller*, void* user_data) { ++*static_cast<int*>(user_data); }

TEST(SignalManager, names_resolve_to_their_class_indices) {
  signal_manager m;
  struct row {
    const char* name;
    uint16_t index;
  };
  // Three names share index 0, which is legal because each class numbers from 0; only the full
  // name has to be unique.
  const row rows[] = {
      {"entity::ACTIVATED_BY_CHARACTER", 0}, {"trigger::ENTER", 0},   {"trigger::LEAVE", 1},
      {"script_controller::X_PRESSED", 0},   {"entity::DAMAGED", 7}, {"switch_obj::SWITCH_ON", 39},
  };
  for (const row& r : rows) m.register_signal(pooled_string(r.name), r.index);
  // The loop below still expects 0 for this name, so a table that overwrote the entry would fail
  // with 9.
  m.register_signal(pooled_string("trigger::ENTER"), 9);  // a second registration keeps the first
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(m.find_signal(pooled_string(r.name)), r.index);
  }
}

TEST(SignalManager, names_of_an_index_in_map_order) {
  signal_manager m;
  // Registered out of order; the map sorts byte by byte, a prefix first.
  m.register_signal(pooled_string("trigger::ENTER"), 0);
  m.register_signal(pooled_string("script_controller::X_PRESSED"), 0);
  m.register_signal(pooled_string("entity::ACTIVATED_BY_CHARACTER"), 0);
  m.register_signal(pooled_string("entity::ACTIVATED"), 0);
  m.register_signal(pooled_string("trigger::LEAVE"), 1);
  // Names are joined by newlines with none at the end, and "entity::ACTIVATED" precedes the longer
  // name it begins.
  EXPECT_EQ(m.get_signal_names(0), pooled_string("entity::ACTIVATED\nentity::ACTIVATED_BY_CHARACTER\n"
                                                 "script_controller::X_PRESSED\ntrigger::ENTER"));
  EXPECT_EQ(m.get_signal_names(1), pooled_string("trigger::LEAVE"));
  // Bytes compare as signed characters: a byte above 0x7F sorts before every ASCII one.
  m.register_signal(pooled_string("\xC9vent::X"), 2);
  m.register_signal(pooled_string("event::X"), 2);
  // As a signed character 0xC9 is -55 and 'e' is 101, hence the order; an unsigned comparison
  // would swap the two.
  EXPECT_EQ(m.get_signal_names(2), pooled_string("\xC9vent::X\nevent::X"));
  // An index without names yields this placeholder, which is also the text signal_error prints in
  // its list.
  EXPECT_EQ(m.get_signal_names(200), pooled_string("SIGNAL_NOT_FOUND"));
}

TEST(SignalManagerDeathTest, an_unknown_name_is_fatal) {
  signal_manager m;
  m.register_signal(pooled_string("trigger::ENTER"), 0);
  // The lookup ends the process, so the expectation runs it in a child and matches the exit code
  // and message there.
  EXPECT_EXIT(m.find_signal(pooled_string("trigger::EXIT")), ::testing::ExitedWithCode(255),
              "signal trigger::EXIT not found");
}

TEST(SignalManager, a_frame_clears_what_the_previous_frame_raised_without_running_callbacks) {
  signal_manager m;
  three_signals owner;
  int calls = 0;
  signal* a = owner.get_signal(0);
  signal* b = owner.get_signal(1);
  a->add_callback(count_call, &calls, false);
  for (int i = 0; i < 3; ++i) owner.raise_signal(0);
  owner.raise_signal(1);
  EXPECT_EQ(calls, 3);
  // Signal a was raised three times but is listed once, and the list keeps the order of first
  // raising.
  EXPECT_EQ(m.raised(), (node_vector<signal*>{a, b}));

  m.clear_raised_signals();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(b->flags, 0);
  EXPECT_TRUE(m.raised().empty());
  // Clearing gives back the list's storage as well as its elements.
  EXPECT_EQ(m.raised().capacity(), 0u);

  owner.raise_signal(1);  // the next frame queues afresh
  EXPECT_EQ(m.raised(), node_vector<signal*>{b});
  // Index 0 sets bit 31 and index 1 sets bit 30: 0x80000000 | 0x40000000 = 0xC0000000.
  EXPECT_EQ(owner.raised_mask_low, 0xC0000000u);  // the masks are nobody's to clear here
}

TEST(SignalManager, a_signal_raised_three_times_is_cleared_once) {
  struct counting_signal : signal {
    using signal::signal;
    // Counts the call, then lets the base do the real clearing so that the signal's state still
    // drops.
    void clear() override {
      ++clears;
      signal::clear();
    }
    int clears = 0;
  };
  signal_manager m;
  // Declared after the manager, so it is destroyed while the manager still exists.
  counting_signal s(pooled_string("x"), nullptr);
  for (int i = 0; i < 3; ++i) s.raise();
  EXPECT_EQ(m.raised(), node_vector<signal*>{&s});
  m.clear_raised_signals();
  EXPECT_EQ(s.clears, 1);
  m.clear_raised_signals();  // nothing was raised since
  EXPECT_EQ(s.clears, 1);
}

TEST(SignalManager, reset_drops_the_list_and_a_later_raise_queues_again) {
  signal_manager m;
  three_signals owner;
  signal* s = owner.get_signal(2);
  owner.raise_signal(2);
  m.reset();
  EXPECT_TRUE(m.raised().empty());
  EXPECT_TRUE(s->is_raised());  // reset leaves the raised state alone
  owner.raise_signal(2);
  // The signal was still marked raised here, so being raised must not by itself keep it from being
  // queued again.
  EXPECT_EQ(m.raised(), node_vector<signal*>{s});
  m.clear_raised_signals();
  EXPECT_FALSE(s->is_raised());
}

TEST(SignalManager, a_destroyed_signal_leaves_the_list_at_once) {
  signal_manager m;
  three_signals keep;
  auto* gone = new three_signals;
  gone->get_signal(0);
  keep.get_signal(0);
  gone->raise_signal(0);
  keep.raise_signal(0);
  // The signal dies while it is queued, ahead of the surviving one in the list.
  delete gone;
  EXPECT_EQ(m.raised(), node_vector<signal*>{keep.find_signal(0)});
  // Walks the list once more; an entry left behind for the deleted signal would be used after its
  // memory was freed.
  m.clear_raised_signals();
}

TEST(SignalManager, one_instance_while_it_lives) {
  // Holds only if the managers of earlier tests were destroyed, because instance is shared by the
  // whole process.
  EXPECT_EQ(signal_manager::instance, nullptr);
  {
    signal_manager m;
    EXPECT_EQ(signal_manager::instance, &m);
    // Room for 128 entries is reserved at construction; after a clear the capacity is 0 instead.
    EXPECT_EQ(m.raised().capacity(), 128u);
  }
  EXPECT_EQ(signal_manager::instance, nullptr);
}

}  // namespace
}  // namespace zv
