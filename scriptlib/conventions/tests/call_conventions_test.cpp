// How every library body meets the data stack, seen through the call harness: where arguments lie,
// what a body leaves, a result or state word that does not fit, a waiting call across frames, the
// handle kinds of entities, widgets and lists, conversions and names of entity classes, the result
// strings and the retired functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "frontend/testing/frontend_double.h"
#include "script/script_binding.h"
#include "scriptlib/classes/script_lists.h"
#include "scriptlib/conventions/interpolating_wait.h"
#include "scriptlib/conventions/retired_functions.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/entity/entity_classes.h"
#include "scriptlib/testing/library_world.h"
#include "scriptlib/widgets/widget_handle.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::library_world;
using testing_support::scoped_instance;

// Members are built in the order declared, so w exists before t asks it for a thread. In the
// tests, w.call lays its words on a stack that starts empty, while w.again runs on the stack as
// the test left it, its last argument telling a first call (false) from a repetition (true).
class CallConventions : public ::testing::Test {
protected:
  library_world w;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  vm_thread* t = w.thread();

  // The offset counts bytes from the bottom of the stack, not down from the top: the deepest word
  // is at 0, the next at 4. It also reads words above the top, which is where a waiting call keeps
  // its state.
  uint32_t stack_word(int offset) const { return t->stack.word_at(offset); }
};

// The 28 bytes are one handle word (4) and two vectors of three words (12 each). Arguments are
// laid deepest first, so the entity is at 0, the first vector at 4 to 12 and the second at 16 to
// 24.
TEST_F(CallConventions, a_global_of_an_entity_and_two_vectors_reads_the_entity_28_bytes_down) {
  entity crate(entity_id("CRATE"), entity_flavor::ENTITY, 0u);
  entity* seen = nullptr;
  vector3d first, second;
  bind_global("aim_between(entity,vector3d,vector3d)", [&](entity& e, vector3d a, vector3d b) {
    seen = &e;
    first = a;
    second = b;
  });
  ASSERT_TRUE(w.call(t, "_global_slc", "aim_between(entity,vector3d,vector3d)",
                     {crate.script_handle(), w.word(1), w.word(2), w.word(3), w.word(4), w.word(5), w.word(6)}));
  EXPECT_EQ(seen, &crate);
  EXPECT_TRUE(test::vec_near(first, vector3d(1, 2, 3), 0.0f));
  EXPECT_TRUE(test::vec_near(second, vector3d(4, 5, 6), 0.0f));
  EXPECT_EQ(t->stack.top, 0) << "all 28 bytes taken";
}

TEST_F(CallConventions, a_member_with_a_vector_takes_its_object_and_16_bytes) {
  ASSERT_TRUE(w.call(t, "_global_slc", "create_vector3d_list()", {}));
  const uint32_t list = stack_word(0);
  // Five words go on, 20 bytes, and the call takes the upper four: the list handle and x, y, z.
  // The 9 at the bottom is not its argument, so a body that took too much would show here.
  ASSERT_TRUE(w.call(t, "vector3d_list", "add(vector3d)", {w.word(9), list, w.word(1), w.word(2), w.word(3)}));
  EXPECT_EQ(t->stack.top, 4) << "the word under the call stays";
  EXPECT_EQ(stack_word(0), w.word(9));
  ASSERT_TRUE(w.call(t, "vector3d_list", "get_index(num)", {list, w.word(0)}));
  // The handle and the index (8 bytes) are taken and a vector of 12 bytes is left in their place,
  // x at 0, y at 4 and z at 8.
  EXPECT_EQ(t->stack.top, 12);
  EXPECT_EQ(w.num(stack_word(0)), 1.0f) << "x deepest";
  EXPECT_EQ(w.num(stack_word(8)), 3.0f);
  script_lists::destroy_all();
}

// Flavor MARKER stands in for a kind of its own, so an ENTITY is the wrong kind for the conversion
// and for the named class further down.
bool is_crate(const entity& e) { return e.flavor == entity_flavor::MARKER; }

TEST_F(CallConventions, a_conversion_leaves_one_word_and_refuses_another_kind_through_the_thread) {
  entity crate(entity_id("CRATE"), entity_flavor::MARKER, 0u);
  entity post(entity_id("POST"), entity_flavor::ENTITY, 0u);
  bind_global("to_crate(entity)", [](script_call& call, entity& e) -> entity& {
    return convert_entity(call, e, is_crate(e), "to_crate(): ", " is not a crate");
  });
  ASSERT_TRUE(w.call(t, "_global_slc", "to_crate(entity)", {w.word(7), crate.script_handle()}));
  // The 7 stays at 0, and the converted handle replaces the argument at 4, so the top is 8 as it
  // was before the call.
  EXPECT_EQ(t->stack.top, 8);
  EXPECT_EQ(stack_word(4), crate.script_handle());
  // The refusal text is built from the prefix, the entity's name and the suffix given to
  // convert_entity, after the name of the thread and function that ran.
  EXPECT_EQ(library_world::fatal_text([&] { w.call(t, "_global_slc", "to_crate(entity)", {post.script_handle()}); }),
            "__auto: _t::run():\nto_crate(): POST is not a crate\n");
}

// Each case starts with a full stack, so a call fits only if it leaves no more than it takes. For
// sin_cos the top would go from capacity to capacity - 4 + 12, which is 8 bytes too far.
TEST_F(CallConventions, a_result_or_state_word_past_the_end_is_the_overflow_report_and_writes_nothing) {
  struct overflow_case {
    const char* signature;
    int arguments;  // words the call takes from the top of a full stack
    bool overflows;
  } cases[] = {
      {"sin_cos(num)", 1, true},      // takes 4, would leave 12
      {"time_inc()", 0, true},        // no room for the number
      {"delay(num)", 1, true},        // its state word would lie past the end
      {"to_int_str(num)", 1, false},  // the text's handle takes the number's place
  };
  for (const overflow_case& c : cases) {
    t->stack.top = 0;
    // Each filler word carries its own offset, so a word moved or overwritten cannot match by
    // chance. Room for the arguments is left at the top, and the next loop fills it exactly.
    for (int at = 0; at < vm_stack::capacity - 4 * c.arguments; at += 4) t->stack.push_word(0x11110000u + static_cast<uint32_t>(at));
    for (int k = 0; k < c.arguments; ++k) t->stack.push_word(w.word(0.5f));
    // The whole buffer is kept, not just the part a call should touch, so that a partial result
    // written before the overflow was noticed would be found too.
    std::array<uint8_t, vm_stack::capacity> before;
    std::memcpy(before.data(), t->stack.buffer, before.size());
    const std::string report = library_world::fatal_text([&] { w.again(t, "_global_slc", c.signature, false); });
    if (!c.overflows) {
      EXPECT_EQ(report, "") << c.signature;
      continue;
    }
    EXPECT_EQ(report, "__auto: stack overflow in run\n") << c.signature;
    EXPECT_EQ(std::memcmp(before.data(), t->stack.buffer, before.size()), 0) << c.signature << " wrote into the stack";
  }
}

// Five words put the top at 20, with the arguments at 4 to 16. The state words lie directly above
// them, elapsed at 20 and the limit at 24, and must survive from one frame to the next although
// they are beyond the restored top.
TEST_F(CallConventions, a_waiting_call_finds_its_arguments_and_state_words_as_it_left_them) {
  w.exe->frame_dt = 0.25f;
  t->stack.top = 0;
  for (float v : {2.0f, 0.4f, 6.0f, 7.0f, 8.0f}) t->stack.push_word(w.word(v));  // a word under it, then its four
  const int entry = t->stack.top;
  EXPECT_FALSE(w.again(t, "_global_slc", "vo_delay(num,num,num,num)", false));
  for (int frame = 1;; ++frame) {
    // Arguments and state are found relative to the top, so each repetition needs it exactly where
    // the first call had it.
    t->stack.top = entry;  // as the machine puts it back
    EXPECT_EQ(w.num(stack_word(4)), 0.4f) << "the argument is untouched";
    EXPECT_EQ(w.num(stack_word(entry)), 0.25f * static_cast<float>(frame - 1)) << "elapsed so far";
    EXPECT_EQ(w.num(stack_word(entry + 4)), 0.4f) << "the limit";
    if (w.again(t, "_global_slc", "vo_delay(num,num,num,num)", true)) {
      EXPECT_EQ(frame, 2) << "0.25 then 0.5 reaches 0.4";
      break;
    }
    // Ends the loop if the wait never finishes, which would otherwise hang the test.
    ASSERT_LT(frame, 5);
  }
  EXPECT_EQ(t->stack.top, 4) << "the four arguments are taken, the word under them stays";
}

// The interpolation rule on one value, through a test function that waits on it.
float interpolated = 0.0f;

// With start 0.1, target 0.3 and duration 1, a step of 0.5 gives t = 0.5 and the value 0.2; the
// next brings elapsed to 1 and applies 0.3. A single step of 5 applies 0.3 as well, with no
// overshoot.
TEST_F(CallConventions, an_interpolating_wait_moves_to_its_target_and_lands_on_it_exactly) {
  bind_global("wait_move(num,num)", [](script_call& call, float target, float duration) {
    interpolating_wait<1>(
        call, duration, {target}, [] { return std::array<float, 1>{interpolated}; },
        [](const std::array<float, 1>& now) { interpolated = now[0]; });
  });
  struct interpolation_case {
    const char* name;
    float start, target, duration;
    std::vector<float> steps;   // the frame steps of the repetitions
    std::vector<float> values;  // the value after the first call, then after each repetition
    int finished_after;         // the call that answered done (0: the first)
  } cases[] = {
      {"halves", 0.1f, 0.3f, 1.0f, {0.5f, 0.5f}, {0.1f, 0.2f, 0.3f}, 2},
      {"a_long_frame_jumps_past_the_end", 0.1f, 0.3f, 1.0f, {5.0f}, {0.1f, 0.3f}, 1},
      {"no_duration_at_once", 4.0f, -2.0f, 0.0f, {}, {-2.0f}, 0},
      {"a_negative_duration_at_once", 4.0f, -2.0f, -1.0f, {}, {-2.0f}, 0},
  };
  for (const interpolation_case& c : cases) {
    interpolated = c.start;
    t->stack.top = 0;
    t->stack.push_word(w.word(c.target));
    t->stack.push_word(w.word(c.duration));
    int finished = -1;
    if (w.again(t, "_global_slc", "wait_move(num,num)", false)) finished = 0;
    // After the first call this is still the start value if the function waits, and already the
    // target if the duration is not above 0.
    std::vector<float> values = {interpolated};
    for (size_t k = 0; finished < 0 && k < c.steps.size(); ++k) {
      w.exe->frame_dt = c.steps[k];
      // Two arguments of 4 bytes each: the top goes back to just above them, where the state words
      // begin.
      t->stack.top = 8;
      if (w.again(t, "_global_slc", "wait_move(num,num)", true)) finished = static_cast<int>(k) + 1;
      values.push_back(interpolated);
    }
    EXPECT_EQ(finished, c.finished_after) << c.name;
    ASSERT_EQ(values.size(), c.values.size()) << c.name;
    for (size_t k = 0; k < values.size(); ++k) EXPECT_FLOAT_EQ(values[k], c.values[k]) << c.name << " value " << k;
    // Stricter than the comparison above, which allows a few units of rounding: the last value
    // must equal the target itself, not a result of start + t x (target - start).
    EXPECT_EQ(values.back(), c.target) << c.name << ": exactly the target";
  }
}

TEST_F(CallConventions, a_waiting_function_at_a_new_call_site_starts_over) {
  // Static 0 serves as a progress mark: 0 before the first delay, 1 between the two and 2 after
  // the second. Elapsed time carried over from the first delay would make the 2 appear before the
  // fifth pass.
  w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  PSH NUM 0\n  POP SDR _t 0\n"
         "  PSH NUM 0.5\n  BSL LFR _global_slc delay(num)\n  PSH NUM 1\n  POP SDR _t 0\n"
         "  PSH NUM 0.5\n  BSL LFR _global_slc delay(num)\n  PSH NUM 2\n  POP SDR _t 0\n  RET\n");
  w.thread();
  std::vector<float> marks;
  // Six passes cover both delays and one pass more, which shows that the mark stays at 2 once run
  // has returned.
  for (int frame = 0; frame < 6; ++frame) {
    w.pass(0.25f);
    marks.push_back(w.static_num(0));
  }
  // First delay: called, 0.25, 0.5 done; the second starts from 0 on that same frame: 0.25, 0.5.
  EXPECT_EQ(marks, (std::vector<float>{0, 0, 1, 1, 2, 2}));
}

TEST_F(CallConventions, handles_that_designate_nothing_are_the_bad_value_report) {
  // Made and deleted on purpose, so that its handle was valid once and is now stale.
  auto* gone = new entity(entity_id("GONE"), entity_flavor::ENTITY, 0u);
  const uint32_t gone_entity = gone->script_handle();
  delete gone;
  testing_support::frontend_double front_end;
  auto* widget = new testing_support::fake_widget("W", "");
  const uint32_t gone_widget = widget->script_handle();
  delete widget;
  // A live object with a real handle that is no entity, so finding an object behind the handle is
  // not enough: its kind must be checked as well.
  signaller not_an_entity;
  auto make = [&](const char* signature) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a lambda that answers a handle.
    EXPECT_TRUE(w.call(t, "_global_slc", signature, {}));
    return stack_word(0);
  };
  const uint32_t entities = make("create_entity_list()");
  const uint32_t widgets = make("create_widget_list()");
  const uint32_t numbers = make("create_num_list()");
  const uint32_t destroyed = make("create_entity_list()");
  ASSERT_TRUE(w.call(t, "_global_slc", "destroy_entity_list(entity_list)", {destroyed}));
  ASSERT_TRUE(w.call(t, "num_list", "begin()", {numbers}));
  const uint32_t number_iterator = stack_word(0);
  // The field what names the type the function expected, not the type the handle really has: a
  // number iterator given to str_list_iterator is reported as a bad str_list_iterator.
  struct bad_case {
    const char* class_name;
    const char* signature;
    std::vector<uint32_t> words;
    const char* what;
  } cases[] = {
      {"entity_list", "add(entity)", {entities, gone_entity}, "entity"},
      {"entity_list", "add(entity)", {entities, not_an_entity.script_handle()}, "entity"},
      {"entity_list", "add(entity)", {entities, 0}, "entity"},
      {"entity_list", "size()", {destroyed}, "entity_list"},
      {"entity_list", "size()", {numbers}, "entity_list"},
      {"entity_list", "size()", {0x7BAD05CFu}, "entity_list"},
      {"widget_list", "add(widget)", {widgets, gone_widget}, "widget"},
      {"num_list_iterator", "get_num()", {0x7BAD05CFu}, "num_list_iterator"},
      {"num_list_iterator", "get_num()", {numbers}, "num_list_iterator"},
      {"str_list_iterator", "get_str()", {number_iterator}, "str_list_iterator"},
  };
  for (const bad_case& c : cases) {
    t->stack.top = 0;
    for (uint32_t v : c.words) t->stack.push_word(v);
    EXPECT_EQ(library_world::fatal_text([&] { w.again(t, c.class_name, c.signature, false); }),
              std::string("__auto: _t::run():\nreference to bad or uninitialized ") + c.what + " value\n")
        << c.class_name << "::" << c.signature;
  }
  // The lists made above belong to no scope of this test, so they have to be destroyed explicitly.
  script_lists::destroy_all();
}

class crate_class : public named_entity_class {
public:
  // The texts end up in two different reports: "crate " opens the one for a name nobody bears, as
  // in "crate GHOST not found", and " is not a crate" closes the one for an entity that fails
  // is_crate.
  crate_class() : named_entity_class("crate", "entity", "crate ", " is not a crate", is_crate) {}
};

TEST_F(CallConventions, named_entity_classes_find_their_instances_and_null_by_name) {
  entity crate(entity_id("CRATE"), entity_flavor::MARKER, 0u);
  entity post(entity_id("POST"), entity_flavor::ENTITY, 0u);
  auto* cls = new crate_class;
  struct name_case {
    const char* name;
    uint32_t handle;
    const char* report;
  } cases[] = {
      {"CRATE", crate.script_handle(), ""},
      {"NULL", 0, ""},
      {"GHOST", 0, "crate GHOST not found\n\n"},
      {"POST", 0, "entity POST is not a crate\n\n"},
  };
  for (const name_case& c : cases) {
    // Starts at 1 so that the NULL case passes only if read_value really writes 0.
    uint32_t found = 1;
    testing_support::one_token source(c.name);
    const std::string report = library_world::fatal_text([&] { cls->read_value(source, &found); });
    EXPECT_EQ(report, c.report) << c.name;
    // The value is compared only when nothing was reported; the handles listed for GHOST and POST
    // are therefore not checked.
    if (*c.report == 0) {
      EXPECT_EQ(found, c.handle) << c.name;
    }
  }
}

TEST_F(CallConventions, the_static_reset_empties_every_result_string_and_keeps_none) {
  script_string& info = static_result_string(static_result::game_info);
  script_string& none = static_result_string(static_result::entity_none);
  EXPECT_EQ(none.text, pooled_string("none"));
  const uint32_t info_handle = info.handle();
  info.text = "level 3";
  // The "none" object can be overwritten like the others, so the reset has to write its text back
  // and not merely skip it.
  none.text = "CRATE";
  result_string(pooled_string("in the ring"));
  slf_clear_static_strings();
  // Asking for as many results as the ring has slots visits each slot once, wherever the ring
  // stood before.
  for (int i = 0; i < result_ring_size; ++i) EXPECT_TRUE(next_result_string().text.empty()) << "slot " << i;
  for (int i = 0; i < static_cast<int>(static_result::count); ++i) {
    const script_string& s = static_result_string(static_cast<static_result>(i));
    if (i == static_cast<int>(static_result::entity_none)) {
      EXPECT_EQ(s.text, pooled_string("none"));
    } else {
      EXPECT_TRUE(s.text.empty()) << "static " << i;
    }
  }
  EXPECT_EQ(script_string::find(info_handle), &info) << "the object lives on";
}

// Results 0 to 63 take 64 different slots and result 64 comes round to the first, so a script
// still holding the first handle now reads "64".
TEST_F(CallConventions, the_ring_gives_the_65th_text_the_first_ones_slot_and_lock_string_pool_restarts_it) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < result_ring_size + 1; ++i) {
    ASSERT_TRUE(w.call(t, "_global_slc", "to_int_str(num)", {w.word(static_cast<float>(i))}));
    handles.push_back(stack_word(0));
  }
  EXPECT_EQ(handles[64], handles[0]);
  EXPECT_NE(handles[63], handles[0]);
  EXPECT_EQ(script_string::find(handles[0])->text, pooled_string("64")) << "the first result's text is replaced";
  ASSERT_TRUE(w.call(t, "_global_slc", "lock_string_pool()", {}));
  ASSERT_TRUE(w.call(t, "_global_slc", "to_int_str(num)", {w.word(5)}));
  // Sends the ring back to its start from this side, so that the next slot is known to be slot 0.
  // The handle on the stack, from the call made after the lock, must be that same slot.
  restart_result_ring();
  EXPECT_EQ(stack_word(0), next_result_string().handle()) << "slot 0";
  ASSERT_TRUE(w.call(t, "_global_slc", "unlock_string_pool()", {}));
  EXPECT_EQ(t->stack.top, 0);
}

TEST_F(CallConventions, retired_functions_end_the_program_or_warn_with_their_texts) {
  EXPECT_EQ(library_world::fatal_text([&] {
              // A function bound with bind_fatal_retired never reads the stack, so the 1 need not
              // designate a character; the report is the bare text, with no complaint about a bad
              // value.
              w.call(t, "_global_slc", "localize_thread_to_character(character)", {1});
            }),
            "This script function is out of date\n");
  bind_global("get_level_high_score()", [] {
    warn_dead_function("get_level_high_score()");
    return 0.0f;
  });
  // The captured output is cleared first, so that the warning found below can only come from this
  // call.
  test_support::report_capture::debug_output.clear();
  ASSERT_TRUE(w.call(t, "_global_slc", "get_level_high_score()", {}));
  EXPECT_EQ(w.num(stack_word(0)), 0.0f);
  EXPECT_THAT(test_support::report_capture::debug_output, HasSubstr("This function is DEAD [get_level_high_score()]"));
}

}  // namespace
}  // namespace zv
