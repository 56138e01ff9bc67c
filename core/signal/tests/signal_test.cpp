// Signals and signallers: raising, callbacks of both kinds, the raised masks, callback ids,
// removal from inside a running callback, and compound signals.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "core/signal/signaller.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "core/testing/script_hooks_double.h"

namespace zv {
namespace {

// A signaller class with 38 signals, named like the entity's.
class test_signaller : public signaller {
public:
  // With 38 slots, indices 0 to 31 land in the low mask and 32 to 37 in the high one, so both are
  // exercised; 38 is the first bad index.
  void construct_signal_list() override { make_signal_list(38); }
  pooled_string get_signal_name(int index) override { return pooled_string::format("test::SIGNAL_%d", index); }
};

struct call_log {
  std::vector<std::string> calls;
};

// The user data handed to record_call. Callbacks hold only its address, so it has to outlive each
// raise that can reach it. expected_owner is null when the callback sits on a compound signal,
// which has no signaller of its own.
struct tagged {
  call_log* log;
  const char* tag;
  signaller* expected_owner;
};

void record_call(signaller* owner, void* user_data) {
  auto* t = static_cast<tagged*>(user_data);
  EXPECT_EQ(owner, t->expected_owner);
  t->log->calls.push_back(t->tag);
}

// The manager is declared first and therefore destroyed last, so the signals of owner can still
// leave its raised list as they die. The hooks are installed before each test body, since script
// callbacks are attached and run through them.
class Signal : public ::testing::Test {
protected:
  void SetUp() override { hooks.install(); }
  signal_manager manager;
  test_signaller owner;
  script_hooks_double hooks;
  call_log log;
};

TEST_F(Signal, get_signal_makes_one_named_signal_per_index) {
  signal* s = owner.get_signal(7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, owner.get_signal(7));
  EXPECT_EQ(s->name(), pooled_string("test::SIGNAL_7"));
  EXPECT_EQ(s->owner(), &owner);
  EXPECT_EQ(s->flags, 0);
  EXPECT_EQ(owner.signal_count(), 38);
  // Looking up an unused index makes no signal, so slot 8 stays empty although the list already
  // exists.
  EXPECT_EQ(owner.find_signal(8), nullptr);
}

TEST_F(Signal, raise_runs_callbacks_in_order_and_queues_once_per_frame) {
  tagged a{&log, "a", &owner}, b{&log, "b", &owner};
  signal* s = owner.get_signal(3);
  s->add_callback(record_call, &a, false);
  s->add_callback(record_call, &b, false);

  owner.raise_signal(3);
  owner.raise_signal(3);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(manager.raised(), node_vector<signal*>{s});
  // RAISED and QUEUED are separate flags: both are set by a raise, and QUEUED is what keeps the
  // second raise from adding another entry.
  EXPECT_EQ(s->flags, signal::RAISED | signal::QUEUED);
}

TEST_F(Signal, signal_flags_disable_or_hold) {
  struct row {
    const char* name;
    int flags;
    bool runs;
    bool queued;
  };
  // DISABLED stops the whole raise, while CALLBACKS_HELD stops only the callbacks: the signal is
  // still marked raised and queued for the frame.
  const row rows[] = {
      {"plain", 0, true, true},
      {"disabled", signal::DISABLED, false, false},
      {"callbacks held", signal::CALLBACKS_HELD, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    test_signaller one;
    call_log calls;
    tagged t{&calls, "x", &one};
    signal* s = one.get_signal(0);
    s->add_callback(record_call, &t, false);
    // Overwrites the whole flag word, so each row starts from exactly the flags it names.
    s->flags = r.flags;
    one.raise_signal(0);
    EXPECT_EQ(calls.calls.size(), r.runs ? 1u : 0u);
    EXPECT_EQ((s->flags & signal::QUEUED) != 0, r.queued);
    EXPECT_EQ(s->is_raised(), r.queued);
    // Empties the list before the next row, while this row's signal still exists.
    manager.clear_raised_signals();
  }
}

TEST_F(Signal, disabled_signaller_changes_neither_callbacks_nor_masks) {
  tagged t{&log, "x", &owner};
  // Attached as a one-shot, so the test can tell whether the ignored raise used it up.
  owner.get_signal(5)->add_callback(record_call, &t, true);
  owner.disable_signals();
  owner.raise_signal(5);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(owner.raised_mask_low, 0u);
  EXPECT_EQ(owner.raised_mask_high, 0u);
  // The one-shot is still attached, which shows that a raise on a disabled signaller spends
  // nothing.
  EXPECT_EQ(owner.get_signal(5)->callbacks().size(), 1u);
  EXPECT_TRUE(manager.raised().empty());

  owner.enable_signals();
  owner.raise_signal(5);
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(Signal, raised_masks_record_every_index_until_the_poller_clears_it) {
  struct row {
    int index;
    uint32_t low;
    uint32_t high;
  };
  // The bit is 31 - (index mod 32). Index 5 gives bit 26 of the low mask; index 37 gives 37 mod 32
  // = 5, so bit 26 again but in the high mask. Indices 31 and 32 are the two sides of the switch
  // between masks.
  const row rows[] = {
      {0, 0x80000000u, 0}, {5, 1u << 26, 0}, {8, 1u << 23, 0}, {31, 1u, 0},
      {32, 0, 0x80000000u}, {37, 0, 1u << 26},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    test_signaller one;  // no signal objects: the masks change anyway
    one.raise_signal(r.index);
    EXPECT_EQ(one.raised_mask_low, r.low);
    EXPECT_EQ(one.raised_mask_high, r.high);
    EXPECT_EQ(one.find_signal(r.index), nullptr);
    // The end of a frame must not touch the masks: the bit stays up until the poller itself clears
    // it.
    manager.clear_raised_signals();
    EXPECT_TRUE(one.test_raised(r.index));
    one.clear_raised(r.index);
    EXPECT_EQ(one.raised_mask_low | one.raised_mask_high, 0u);
  }
}

TEST_F(Signal, one_shot_callbacks_run_once_and_disabled_one_shots_are_still_spent) {
  tagged once{&log, "once", &owner}, off{&log, "off", &owner}, again{&log, "again", &owner};
  signal* s = owner.get_signal(1);
  s->add_callback(record_call, &once, true);
  int off_id = s->add_callback(record_call, &off, true);
  // A disabled one-shot does not run, yet the raise still counts as its single use and removes it.
  s->find_callback(off_id)->set_disabled(true);
  int again_id = s->add_callback(record_call, &again, false);
  s->find_callback(again_id)->set_disabled(true);

  owner.raise_signal(1);
  owner.raise_signal(1);
  // Two raises give one call: "once" is gone after the first, "off" was spent silently and "again"
  // is disabled.
  EXPECT_EQ(log.calls, std::vector<std::string>{"once"});
  ASSERT_EQ(s->callbacks().size(), 1u);
  EXPECT_EQ(s->callbacks()[0]->id(), again_id);  // disabled but repeating: kept
}

TEST_F(Signal, callback_ids_come_from_one_counter_over_all_signals) {
  tagged t{&log, "x", &owner};
  int first = owner.get_signal(0)->add_callback(record_call, &t, false);
  int second = owner.get_signal(1)->add_callback(record_call, &t, false);
  test_signaller other;
  // A script callback on another signaller draws from the same counter, so an id identifies one
  // callback across kinds and owners.
  int third = other.get_signal(0)->add_script_callback(1, 2, nullptr, false);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);
  EXPECT_EQ(signal_callback::last_id(), third);
}

TEST_F(Signal, callback_ids_of_a_run_are_1_2_3_in_creation_order) {
  // The counter is global to the process, so it is saved here and put back at the end to keep this
  // test from disturbing the ids of others.
  int saved = signal_callback::last_id();
  signal_callback::set_last_id(0);  // as at program start
  tagged t{&log, "x", &owner};
  test_signaller other;
  EXPECT_EQ(owner.get_signal(3)->add_callback(record_call, &t, true), 1);
  EXPECT_EQ(other.get_signal(0)->add_script_callback(1, 2, nullptr, false), 2);
  EXPECT_EQ(owner.get_signal(0)->add_callback(record_call, &t, false), 3);
  signal_callback::set_last_id(saved);
}

TEST_F(Signal, callback_ids_skip_zero_when_the_counter_wraps) {
  int saved = signal_callback::last_id();
  // From -1 the step gives 0, which is skipped, so the first id is 1 and the next 2. Zero has to
  // stay unused because callers, such as the reentry tests below, take it to mean no callback.
  signal_callback::set_last_id(-1);  // all bits set: the next step wraps to 0
  tagged t{&log, "x", &owner};
  EXPECT_EQ(owner.get_signal(0)->add_callback(record_call, &t, false), 1);
  EXPECT_EQ(owner.get_signal(0)->add_callback(record_call, &t, false), 2);
  signal_callback::set_last_id(saved);
}

TEST_F(Signal, remove_callback_by_id) {
  tagged a{&log, "a", &owner}, b{&log, "b", &owner};
  signal* s = owner.get_signal(2);
  int ia = s->add_callback(record_call, &a, false);
  s->add_callback(record_call, &b, false);
  // An id that is not on this signal changes nothing and is reported by false, not by a fatal
  // error.
  EXPECT_FALSE(s->remove_callback(ia + 100));
  EXPECT_EQ(s->callbacks().size(), 2u);
  EXPECT_TRUE(s->remove_callback(ia));
  // The same id fails the second time, because the first removal already took the callback out of
  // the list.
  EXPECT_FALSE(s->remove_callback(ia));
  owner.raise_signal(2);
  EXPECT_EQ(log.calls, std::vector<std::string>{"b"});
}

// ---- script callbacks through the hook table ----

TEST_F(Signal, script_callbacks_spawn_threads_with_a_copy_of_the_argument_block) {
  // The hook table decides how many argument bytes a function takes: 8 for function 20, so its
  // block is copied, and 0 for function 21, which is why null arguments are accepted for it.
  hooks.block_sizes[20] = 8;
  hooks.block_sizes[21] = 0;
  uint8_t args[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  signal* s = owner.get_signal(4);
  int once = s->add_script_callback(/*instance*/ 10, /*function*/ 20, args, true);
  int repeat = s->add_script_callback(11, 21, nullptr, false);
  std::memset(args, 0xEE, sizeof args);  // the callback keeps its own copy

  owner.raise_signal(4);
  ASSERT_EQ(hooks.spawns.size(), 2u);
  EXPECT_EQ(hooks.spawns[0].instance, 10u);
  EXPECT_EQ(hooks.spawns[0].function, 20u);
  EXPECT_EQ(hooks.spawns[0].callback, nullptr);  // one-shot: the thread records nothing
  EXPECT_EQ(hooks.spawns[0].args, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(hooks.spawns[1].instance, 11u);
  EXPECT_EQ(hooks.spawns[1].function, 21u);
  EXPECT_TRUE(hooks.spawns[1].args.empty());
  ASSERT_NE(hooks.spawns[1].callback, nullptr);
  EXPECT_EQ(hooks.spawns[1].callback->id(), repeat);
  EXPECT_TRUE(hooks.spawns[1].callback->is_script_callback());
  // The one-shot has already left the signal when the raise returns, although its thread was
  // spawned.
  EXPECT_EQ(s->find_callback(once), nullptr);

  // The script machine keeps a repeating callback quiet while its thread lives.
  hooks.spawns[1].callback->set_disabled(true);
  // A disabled repeating callback spawns nothing but stays attached, so enabling it again is
  // enough for the next raise to start a third thread.
  owner.raise_signal(4);
  EXPECT_EQ(hooks.spawns.size(), 2u);
  s->find_callback(repeat)->set_disabled(false);
  owner.raise_signal(4);
  EXPECT_EQ(hooks.spawns.size(), 3u);
}

TEST_F(Signal, destroying_a_script_callback_makes_its_instance_forget_it_while_the_world_exists) {
  signal* s = owner.get_signal(6);
  int in_world = s->add_script_callback(30, 1, nullptr, false);
  signal_callback* cb = s->find_callback(in_world);
  // The instance is told to forget the callback only while a world exists, so the flag is set
  // before the removal.
  hooks.world = true;
  EXPECT_TRUE(s->remove_callback(in_world));
  EXPECT_EQ(hooks.forgotten, (std::vector<std::pair<uint32_t, signal_callback*>>{{30u, cb}}));

  int no_world = s->add_script_callback(31, 1, nullptr, false);
  // Without a world the removal still succeeds but notifies nobody, so the forgotten list keeps
  // its single entry.
  hooks.world = false;
  EXPECT_TRUE(s->remove_callback(no_world));
  EXPECT_EQ(hooks.forgotten.size(), 1u);
}

TEST_F(Signal, clearing_callbacks_by_kind_and_by_function_name) {
  hooks.names[1] = "on_hit";
  hooks.names[2] = "on_die";
  tagged t{&log, "fn", &owner};
  signal* a = owner.get_signal(0);
  signal* b = owner.get_signal(1);
  a->add_script_callback(5, 1, nullptr, false);
  a->add_script_callback(5, 1, nullptr, false);
  a->add_callback(record_call, &t, false);
  b->add_script_callback(5, 2, nullptr, false);
  b->add_script_callback(5, 1, nullptr, false);

  // Signal a goes from 3 callbacks to 2, losing one of its two "on_hit" entries. Signal b goes
  // from 2 to 1, because the search passes over "on_die" and finds "on_hit" behind it.
  owner.clear_callback_by_name(pooled_string("on_hit"));  // the first match in each signal
  EXPECT_EQ(a->callbacks().size(), 2u);
  EXPECT_EQ(b->callbacks().size(), 1u);

  owner.clear_script_callbacks();
  // Only the function callback is left on a: clearing by kind takes the second "on_hit" that
  // clearing by name had spared.
  ASSERT_EQ(a->callbacks().size(), 1u);
  EXPECT_TRUE(a->callbacks()[0]->is_function_callback());
  EXPECT_TRUE(b->callbacks().empty());

  owner.clear_all_callbacks();
  EXPECT_TRUE(a->callbacks().empty());
  EXPECT_EQ(owner.find_signal(0), a);  // the signals stay
}

TEST_F(Signal, destroy_signals_drops_them_from_the_raised_list) {
  owner.get_signal(0);
  owner.raise_signal(0);
  ASSERT_EQ(manager.raised().size(), 1u);
  // The signal is still queued at this point, so its destruction has to take it off the manager's
  // list as well.
  owner.destroy_signals();
  EXPECT_TRUE(manager.raised().empty());
  EXPECT_EQ(owner.find_signal(0), nullptr);
  // The list itself is gone, not just its signals, so the count is back to 0 until something needs
  // a signal again.
  EXPECT_EQ(owner.signal_count(), 0);
}

TEST_F(Signal, the_raised_bit_is_set_once_the_callbacks_have_run) {
  struct seen {
    signaller* owner;
    std::vector<bool> bits;
  } s{&owner, {}};
  // The lambda captures nothing, as a plain function pointer is needed, so its state travels
  // through the user data.
  auto look = [](signaller*, void* p) {
    auto* v = static_cast<seen*>(p);
    v->bits.push_back(v->owner->test_raised(5));
  };
  owner.get_signal(5)->add_callback(look, &s, false);
  owner.raise_signal(5);
  owner.clear_raised(5);  // the poller consumes it
  owner.raise_signal(5);
  // The first look comes before the bit was ever set, the second after the poller cleared it.
  // Without that clear_raised the second entry would be true, left over from the first raise.
  EXPECT_EQ(s.bits, (std::vector<bool>{false, false}));
  EXPECT_TRUE(owner.test_raised(5));
}

TEST_F(Signal, clear_script_callbacks_also_unlinks_the_compounds_fed) {
  tagged t{&log, "either", nullptr};
  test_signaller other;
  signal* a = owner.get_signal(0);
  signal* b = other.get_signal(0);
  signal* either = manager.signal_or(a, b);
  signal* both = manager.signal_and(a, b);
  either->add_callback(record_call, &t, false);
  tagged kept{&log, "a's own", &owner};
  a->add_callback(record_call, &kept, false);

  // Unlinks only the signals of owner, so a no longer feeds the compounds while b, which belongs
  // to other, still does.
  owner.clear_script_callbacks();
  owner.raise_signal(0);
  EXPECT_EQ(log.calls, std::vector<std::string>{"a's own"});  // function callbacks stay
  EXPECT_FALSE(either->is_raised());
  other.raise_signal(0);  // the other operand still feeds the OR; the AND has lost an operand
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a's own", "either"}));
  EXPECT_FALSE(both->is_raised());
  // The old compound has lost a as an operand, so it must not be handed out again for the pair a
  // and b.
  EXPECT_NE(manager.signal_or(a, b), either);  // a new expression makes a new compound
}

// ---- changes made from inside a running callback ----

struct reentry {
  // State for callbacks that change signals while a raise is running. The callbacks are lambdas
  // without captures, so everything they act on is reached through this one pointer.
  signaller* owner;
  signal* sig;
  // The id of the callback to remove; 0 means there is nothing to remove, which works because ids
  // skip 0.
  int target_id = 0;
  call_log* log;
  const char* tag;
};

void log_reentry(reentry* r) { r->log->calls.push_back(r->tag); }

TEST_F(Signal, callbacks_attached_during_a_raise_run_in_the_same_raise) {
  // Static, because a lambda without captures cannot name a local variable; it is assigned again
  // on each run since log and owner belong to the current test object.
  static tagged late;
  late = {&log, "late", &owner};
  reentry r{&owner, owner.get_signal(0), 0, &log, "adder"};
  r.sig->add_callback(
      [](signaller*, void* p) {
        auto* rr = static_cast<reentry*>(p);
        log_reentry(rr);
        // The list grows while the raise is walking it, so the walk has to notice the new end and
        // must survive the storage being moved.
        rr->sig->add_callback(record_call, &late, true);
      },
      &r, true);
  owner.raise_signal(0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"adder", "late"}));
}

TEST_F(Signal, a_callback_may_remove_itself_or_a_later_one) {
  signal* s = owner.get_signal(0);
  reentry self{&owner, s, 0, &log, "self"};
  // The id is known only after add_callback returns. The callback reads it through the pointer
  // during the raise, so filling it in afterwards is early enough.
  self.target_id = s->add_callback(
      [](signaller*, void* p) {
        auto* rr = static_cast<reentry*>(p);
        log_reentry(rr);
        // Removes the callback whose function is executing; the ones behind it must still be
        // called, none skipped and none repeated.
        EXPECT_TRUE(rr->sig->remove_callback(rr->target_id));
      },
      &self, false);
  reentry killer{&owner, s, 0, &log, "killer"};
  s->add_callback(
      [](signaller*, void* p) {
        auto* rr = static_cast<reentry*>(p);
        log_reentry(rr);
        if (rr->target_id != 0) {
          EXPECT_TRUE(rr->sig->remove_callback(rr->target_id));
        }
        // Zeroed so that the second raise below does not try to remove the victim again, which
        // would return false.
        rr->target_id = 0;
      },
      &killer, false);
  tagged victim{&log, "victim", &owner};
  killer.target_id = s->add_callback(record_call, &victim, false);
  tagged last{&log, "last", &owner};
  s->add_callback(record_call, &last, false);

  owner.raise_signal(0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"self", "killer", "last"}));
  // "self" and "victim" are gone, which leaves "killer" and "last".
  EXPECT_EQ(s->callbacks().size(), 2u);
  log.calls.clear();
  owner.raise_signal(0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"killer", "last"}));
}

TEST_F(Signal, a_callback_may_destroy_its_own_signal) {
  hooks.world = true;
  signal* s = owner.get_signal(9);
  reentry r{&owner, s, 0, &log, "destroyer"};
  s->add_callback(
      [](signaller*, void* p) {
        auto* rr = static_cast<reentry*>(p);
        log_reentry(rr);
        // Destroys the signal whose raise is on the stack. The raise has to notice this and stop,
        // so "after" is never called.
        rr->owner->destroy_signals();
        // The signal must have left the raised list by now, not only when the interrupted raise
        // has finished.
        EXPECT_TRUE(signal_manager::instance->raised().empty());
      },
      &r, false);
  tagged after{&log, "after", &owner};
  s->add_callback(record_call, &after, false);
  s->add_script_callback(40, 1, nullptr, false);

  owner.raise_signal(9);
  EXPECT_EQ(log.calls, std::vector<std::string>{"destroyer"});
  EXPECT_EQ(hooks.forgotten.size(), 1u);  // the script callback died with the signal
  EXPECT_TRUE(manager.raised().empty());
  EXPECT_EQ(owner.find_signal(9), nullptr);
  // Only the signal died, not its signaller, so the raise carries on and sets the bit for index 9.
  EXPECT_TRUE(owner.test_raised(9));
}

TEST_F(Signal, a_callback_may_destroy_the_signaller_that_raised_it) {
  auto* doomed = new test_signaller;
  // The callback receives the signaller as its first argument, so no user data is needed to delete
  // it.
  doomed->get_signal(2)->add_callback([](signaller* o, void*) { delete o; }, nullptr, false);
  doomed->raise_signal(2);  // must not touch the freed signaller or signal afterwards
  EXPECT_TRUE(manager.raised().empty());
}

TEST_F(Signal, a_callback_may_destroy_the_signaller_from_a_nested_raise) {
  // Signal 1's callback raises signal 2, whose callback deletes the signaller: neither raise may
  // touch it afterwards.
  auto* doomed = new test_signaller;
  // Two guards are on the stack when the delete runs, one for each raise. The destructor marks
  // both; if it marked only the inner one, the outer raise would write its mask bit into freed
  // memory.
  doomed->get_signal(1)->add_callback([](signaller* o, void*) { o->raise_signal(2); }, nullptr, false);
  doomed->get_signal(2)->add_callback([](signaller* o, void*) { delete o; }, nullptr, false);
  doomed->raise_signal(1);
  EXPECT_TRUE(manager.raised().empty());

  // A signaller that survives a nested raise records both indices.
  test_signaller kept;
  kept.get_signal(1)->add_callback([](signaller* o, void*) { o->raise_signal(2); }, nullptr, false);
  // Makes the signal without a callback, so the nested raise passes through a real signal and its
  // guard, not just the mask update.
  kept.get_signal(2);
  kept.raise_signal(1);
  EXPECT_TRUE(kept.test_raised(1));
  EXPECT_TRUE(kept.test_raised(2));
}

TEST_F(Signal, a_one_shot_raising_its_own_signal_runs_once) {
  reentry r{&owner, owner.get_signal(0), 0, &log, "nested"};
  r.sig->add_callback(
      [](signaller*, void* p) {
        auto* rr = static_cast<reentry*>(p);
        log_reentry(rr);
        // The one-shot must count as spent before its function runs. Otherwise this nested raise
        // would call it again, and so on without end.
        rr->owner->raise_signal(0);
      },
      &r, true);
  owner.raise_signal(0);
  EXPECT_EQ(log.calls, std::vector<std::string>{"nested"});
  // The spent callback is swept once the raises are over, although it was executing when the
  // nested raise came by.
  EXPECT_TRUE(r.sig->callbacks().empty());
}

// A fatal report inside a callback unwinds the raise (a test's or harness's fatal_trap): the signal
// is left as after any raise, its spent callbacks freed (the leak checker sees the rest).
TEST_F(Signal, a_callback_leaving_by_a_fatal_report_leaves_the_signal_whole) {
  signal* s = owner.get_signal(4);
  tagged spent{&log, "spent", &owner};
  s->add_callback(record_call, &spent, true);
  // Sits between the two others, so the raise is cut off with one callback already spent and one
  // not yet reached.
  const int fatal_id = s->add_callback([](signaller*, void*) { fatal_error_cstr("bad data in a.ent"); }, nullptr, false);
  tagged after{&log, "after", &owner};
  s->add_callback(record_call, &after, false);
  {
    test_support::report_capture capture;
    // With the capture in place the fatal report arrives as a fatal_trap exception, so the stack
    // unwinds through the raise instead of the process ending.
    EXPECT_THROW(owner.raise_signal(4), fatal_trap);
    EXPECT_EQ(capture.debug_output, "bad data in a.ent\n");
  }
  // "after" was never reached, because the exception left the walk at the second callback.
  EXPECT_EQ(log.calls, std::vector<std::string>{"spent"});
  EXPECT_EQ(s->callbacks().size(), 2u);  // the one-shot is gone

  // No raise is left in progress: a removal takes effect at once and the next raise runs normally.
  EXPECT_TRUE(s->remove_callback(fatal_id));
  log.calls.clear();
  owner.raise_signal(4);
  EXPECT_EQ(log.calls, std::vector<std::string>{"after"});
  // This bit comes from the second raise: the first one was left by the exception before reaching
  // the mask update.
  EXPECT_TRUE(owner.test_raised(4));
  owner.destroy_signals();  // deleted now, not kept for a raise that never ends
  EXPECT_EQ(owner.find_signal(4), nullptr);
}

TEST_F(Signal, a_fatal_report_in_a_nested_raise_unwinds_both) {
  signal* outer = owner.get_signal(1);
  signal* inner = owner.get_signal(2);
  // The exception thrown under signal 2 has to pass through two raises, each of which must restore
  // its own state on the way out.
  outer->add_callback([](signaller* o, void*) { o->raise_signal(2); }, nullptr, false);
  inner->add_callback([](signaller*, void*) { fatal_error_cstr("stop"); }, nullptr, true);
  {
    test_support::report_capture capture;
    EXPECT_THROW(owner.raise_signal(1), fatal_trap);
  }
  EXPECT_TRUE(inner->callbacks().empty());  // the spent one-shot was swept by the unwinding raise
  // The signaller is not left thinking a raise is running: destroying it now frees everything.
  auto* doomed = new test_signaller;
  doomed->get_signal(0)->add_callback([](signaller*, void*) { fatal_error_cstr("stop"); }, nullptr, false);
  {
    test_support::report_capture capture;
    EXPECT_THROW(doomed->raise_signal(0), fatal_trap);
  }
  // The guard of the failed raise was unwound with the stack. Had it stayed in the chain, this
  // destructor would follow a pointer into a frame that no longer exists.
  delete doomed;
}

// ---- bad indices ----

using SignalDeathTest = Signal;

TEST_F(SignalDeathTest, an_index_outside_the_class_is_fatal_and_lists_the_names_of_that_index) {
  manager.register_signal(pooled_string("trigger::LEAVE"), 1);
  manager.register_signal(pooled_string("entity::ACTIVATED_BY_WORLD"), 1);
  // The death expectations run their statement in a child process, so the fatal error leaves owner
  // and the manager of this process unchanged.
  EXPECT_EXIT(owner.raise_signal(38), ::testing::ExitedWithCode(255),
              "Signal 38 out of range \\(38 max\\)");
  EXPECT_EXIT(owner.get_signal(40), ::testing::ExitedWithCode(255),
              "Possible signals for id 40:\n\nSIGNAL_NOT_FOUND");
  EXPECT_EXIT(owner.get_signal(-1), ::testing::ExitedWithCode(255), "Signal -1 out of range");
  // A class with fewer signals, to show that the limit in the report is the class's own count and
  // not a common one.
  class two_signals : public signaller {
    void construct_signal_list() override { make_signal_list(2); }
  } two;
  EXPECT_EXIT(two.raise_signal(33), ::testing::ExitedWithCode(255), "Signal 33 out of range \\(2 max\\)");
  // Index 1 is valid for this class, so only the caller's text is reported, without the range
  // lines.
  EXPECT_EXIT(two.signal_error(1, pooled_string("custom text")), ::testing::ExitedWithCode(255), "custom text");
  // The names registered for the index, one per line.
  EXPECT_EXIT(signaller().raise_signal(1), ::testing::ExitedWithCode(255),
              "Possible signals for id 1:\n\nentity::ACTIVATED_BY_WORLD\ntrigger::LEAVE");
}

TEST_F(Signal, out_of_range_reports_carry_the_exact_suffix) {
  manager.register_signal(pooled_string("trigger::LEAVE"), 1);
  manager.register_signal(pooled_string("entity::ACTIVATED_BY_WORLD"), 1);
  // Index 40 is beyond the 38 signals of the test class but has a registered name. The report
  // lists names by index alone, whichever class they belong to.
  manager.register_signal(pooled_string("entity::DAMAGED"), 40);
  struct row {
    const char* name;
    int index;
    const char* text;  // null: raise the index
    const char* report;
  };
  const row rows[] = {
      {"raise past the end", 38, nullptr,
       "raise_signal: bad signal index\nSignal 38 out of range (38 max)\n\n\nPossible signals for id 38:\n\n"
       "SIGNAL_NOT_FOUND\n"},
      {"names of the index", 40, nullptr,
       "raise_signal: bad signal index\nSignal 40 out of range (38 max)\n\n\nPossible signals for id 40:\n\n"
       "entity::DAMAGED\n"},
      {"in range: the text alone", 1, "custom text", "custom text\n"},
      {"out of range by a direct call", 38, "custom text",
       "custom text\nSignal 38 out of range (38 max)\n\n\nPossible signals for id 38:\n\nSIGNAL_NOT_FOUND\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The count of 38 in the reports shows that signal_error builds the list before comparing;
    // with the count of a missing list, 0, even index 1 would be called out of range.
    test_signaller fresh;  // no list yet: the class's count still holds
    test_support::report_capture capture;
    if (r.text == nullptr) {
      EXPECT_THROW(fresh.raise_signal(r.index), fatal_trap);
    } else {
      EXPECT_THROW(fresh.signal_error(r.index, pooled_string(r.text)), fatal_trap);
    }
    EXPECT_EQ(capture.debug_output, r.report);
  }
  test_support::report_capture capture;
  // A plain signaller has an empty list, so even index 1 is out of range and the maximum is given
  // as 0.
  EXPECT_THROW(signaller().get_signal(1), fatal_trap);
  EXPECT_EQ(capture.debug_output,
            "get_signal: bad signal index\nSignal 1 out of range (0 max)\n\n\nPossible signals for id 1:\n\n"
            "entity::ACTIVATED_BY_WORLD\ntrigger::LEAVE\n");
}

// An entity names itself before every signal error; the prefix is all a class changes.
TEST_F(Signal, a_signal_error_starts_with_the_class_prefix) {
  class named : public test_signaller {
    // Being private does not matter here: signal_error calls it through the base class, where it
    // is public and virtual.
    pooled_string signal_error_prefix() const override { return pooled_string("Entity: door\nFlavor: switch_obj\n"); }
  };
  struct row {
    int index;
    const char* report;
  };
  // The prefix comes first in both forms of the report; the range lines for index 38 follow the
  // caller's text.
  const row rows[] = {
      {2, "Entity: door\nFlavor: switch_obj\nstuck\n"},
      {38, "Entity: door\nFlavor: switch_obj\nstuck\nSignal 38 out of range (38 max)\n\n\nPossible signals for "
           "id 38:\n\nSIGNAL_NOT_FOUND\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    named door;
    test_support::report_capture capture;
    EXPECT_THROW(door.signal_error(r.index, pooled_string("stuck")), fatal_trap);
    EXPECT_EQ(capture.debug_output, r.report);
  }
}

TEST_F(Signal, a_script_callback_without_its_argument_block_is_fatal) {
  // Function 1 needs 8 bytes but is attached with null arguments below; function 2 claims a
  // negative size, which is rejected on its own account.
  hooks.block_sizes[1] = 8;
  hooks.block_sizes[2] = -4;
  struct row {
    script_function_ref function;
    const char* report;
  };
  const row rows[] = {
      {1, "script callback: no arguments for a 8-byte parameter block\n"},
      {2, "script callback: bad parameter block size -4\n"},
  };
  signal* s = owner.get_signal(0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.report);
    test_support::report_capture capture;
    EXPECT_THROW(s->add_script_callback(7, r.function, nullptr, false), fatal_trap);
    EXPECT_EQ(capture.debug_output, r.report);
  }
  // Both errors are raised before anything is attached, so the signal keeps no half-made callback.
  EXPECT_TRUE(s->callbacks().empty());
}

TEST(ScriptCallbackDeathTest, a_script_callback_without_a_script_machine_is_fatal) {
  // Replaces the hook table by an empty one for this test. Attaching a script callback asks the
  // machine for the parameter block size first, so that is the hook named in the message.
  testing_support::scoped_script_hooks no_machine{script_hooks{}};
  test_signaller owner;
  EXPECT_EXIT(owner.get_signal(0)->add_script_callback(1, 2, nullptr, false), ::testing::ExitedWithCode(255),
              "no script machine for param_block_size");
}

// ---- ownership ----

// A signal owns its callbacks and a signaller's slot owns the signal: nothing else may copy or
// destroy them, so no slot is left pointing at a freed signal.
template <class T>
concept deletable_from_outside = requires(T* p) { delete p; };
// Asks whether code outside the class may name destroy at all; signaller calls it, so the function
// exists and it is access that is being tested.
template <class T>
concept destroyable_from_outside = requires(T* p) { T::destroy(p); };

TEST(SignalOwnership, signals_and_the_globals_cannot_be_copied_or_destroyed_behind_their_owner) {
  // These are checked at compile time: breaking one stops the build of this test, and nothing is
  // left to do at run time.
  static_assert(!std::is_copy_constructible_v<signal> && !std::is_copy_assignable_v<signal>);
  static_assert(!std::is_copy_constructible_v<signal_callback> && !std::is_copy_assignable_v<signal_callback>);
  static_assert(!std::is_copy_constructible_v<signal_manager> && !std::is_copy_assignable_v<signal_manager>);
  static_assert(!std::is_copy_constructible_v<signaller> && !std::is_copy_assignable_v<signaller>);
  // A plain delete from elsewhere would leave the owning slot pointing at freed memory, so it must
  // not compile.
  static_assert(!deletable_from_outside<signal>);
  static_assert(!destroyable_from_outside<signal>);
  SUCCEED();
}

// ---- compound signals ----

TEST_F(Signal, or_compound_is_raised_by_either_operand) {
  // A compound belongs to no signaller, so its callbacks are expected to receive a null owner.
  tagged t{&log, "either", nullptr};
  signal* a = owner.get_signal(0);
  signal* b = owner.get_signal(1);
  signal* either = manager.signal_or(a, b);
  either->add_callback(record_call, &t, false);
  // The same pair in either order returns the existing compound, so asking repeatedly for one
  // expression does not pile up copies.
  EXPECT_EQ(manager.signal_or(b, a), either);
  EXPECT_NE(manager.signal_and(a, b), either);

  owner.raise_signal(1);
  EXPECT_EQ(log.calls.size(), 1u);
  EXPECT_TRUE(either->is_raised());
  owner.raise_signal(0);
  // A second operand raised in the same frame runs the callbacks again; they are not limited to
  // once per frame.
  EXPECT_EQ(log.calls.size(), 2u);
  manager.clear_raised_signals();
  // The compound was raised in its own right, so the end of the frame clears it together with its
  // operands.
  EXPECT_FALSE(either->is_raised());
}

TEST_F(Signal, and_compound_needs_both_operands_in_one_frame) {
  tagged t{&log, "both", nullptr};
  signal* a = owner.get_signal(0);
  signal* b = owner.get_signal(1);
  signal* c = owner.get_signal(2);
  signal* both = manager.signal_and(a, b);
  both->add_callback(record_call, &t, false);
  // A compound can be an operand itself, so a raise of a or b may travel two levels up.
  signal* nested = manager.signal_or(both, c);  // (a && b) || c
  tagged n{&log, "nested", nullptr};
  nested->add_callback(record_call, &n, false);

  owner.raise_signal(0);
  manager.clear_raised_signals();
  owner.raise_signal(1);  // a was in the previous frame
  EXPECT_TRUE(log.calls.empty());
  // Signal b is still raised in this frame, so raising a completes the pair. The AND runs its own
  // callbacks first and then feeds the OR, which gives the order below.
  owner.raise_signal(0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"both", "nested"}));
  EXPECT_TRUE(both->is_raised());
  log.calls.clear();
  owner.raise_signal(2);
  // Signal c feeds only the OR. The AND is still marked raised in this frame, but it is not raised
  // again.
  EXPECT_EQ(log.calls, std::vector<std::string>{"nested"});
}

TEST_F(Signal, compounds_outlive_their_operands_safely) {
  tagged t{&log, "either", nullptr};
  auto* other = new test_signaller;
  signal* a = owner.get_signal(0);
  signal* either = manager.signal_or(a, other->get_signal(0));
  signal* both = manager.signal_and(a, other->get_signal(0));
  either->add_callback(record_call, &t, false);
  // The dying signal detaches itself from both compounds, so neither keeps a pointer to it.
  delete other;  // its signal goes; the compounds keep the other operand
  owner.raise_signal(0);
  EXPECT_EQ(log.calls.size(), 1u);
  // An AND that has lost an operand is not satisfied by the remaining one, while the OR still
  // fires.
  EXPECT_FALSE(both->is_raised());

  manager.destroy_compound_signals();
  EXPECT_EQ(manager.compound_count(), 0);
  // Destroying the compounds has to unlink them from their operands too, or this raise would reach
  // freed signals.
  owner.raise_signal(0);  // a no longer feeds anything
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(Signal, a_compound_callback_may_destroy_the_compounds) {
  hooks.world = true;
  signal* a = owner.get_signal(0);
  signal* either = manager.signal_or(a, owner.get_signal(1));
  // Destroys the compound while its own raise is running, one level below the raise of a.
  either->add_callback([](signaller*, void*) { signal_manager::instance->destroy_compound_signals(); }, nullptr,
                       false);
  tagged t{&log, "after", nullptr};
  either->add_callback(record_call, &t, false);
  either->add_script_callback(50, 1, nullptr, false);
  owner.raise_signal(0);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(manager.compound_count(), 0);
  // Only the compound leaves the raised list; a is an ordinary signal of owner and stays queued
  // for the frame.
  EXPECT_EQ(manager.raised(), node_vector<signal*>{a});
  // The script callback never ran, but it died with its compound, and its instance was told so
  // because a world exists.
  EXPECT_EQ(hooks.forgotten.size(), 1u);
  // A further raise shows that a was unlinked even though the compounds went away in the middle of
  // its previous raise.
  owner.raise_signal(0);
}

}  // namespace
}  // namespace zv
