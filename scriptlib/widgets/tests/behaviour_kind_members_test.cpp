// The timer, the focus manager and the entry matrix as scripts drive them: the timed callbacks
// against the countdown, the focus ring's positions, wraps and signals, and the matrix's selection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_calls.h"
#include "scriptlib/widgets/tests/widget_script_test.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::library_world;
using testing_support::raise_log;

// Points the global script object and instance at the test world's for the length of a test, then
// puts the old ones back, so the globals are not left pointing into a world that is gone. The
// helpers create things through script calls and pass handles around, while those ending in _of
// turn a handle into the C++ object, so a test can act as a script and check the state behind it.
class BehaviourKindMembers : public testing_support::widget_script_test {
protected:
  BehaviourKindMembers() {
    saved_object_ = global_script_object;
    saved_instance_ = global_script_instance;
    global_script_object = w().object();
    global_script_instance = w().instance();
  }
  ~BehaviourKindMembers() override {
    global_script_object = saved_object_;
    global_script_instance = saved_instance_;
  }
  // The level's timer, shown (which sets it running) at that time left, counting down.
  uint32_t timer_at(float t) {
    const uint32_t h = global("create_timer_widget()");
    // The time is set before show(), so the timer starts running with t already in place.
    on("timer_widget", h, "set_time_left(num)", {n(t)});
    member(h, "show()");
    return h;
  }
  // The holder keeps the level's timer, so this reaches the one that create_timer_widget()
  // answered without needing its handle.
  timer_widget& timer() { return *holder->get_timer(); }
  static std::vector<std::string> names(const node_vector<timer_function>& list) {
    std::vector<std::string> out;
    for (const timer_function& f : list) out.emplace_back(f.name.c_str());
    return out;
  }
  // The report text builds up over calls, so a test clears it before the part it wants to check.
  static std::string& reports() { return test_support::report_capture::debug_output; }

  uint32_t matrix() {
    // Each vector3d is spread over three words, so the two of them add six to the string and the
    // two numbers: nine words in all.
    std::vector<uint32_t> args{text("wfont"), n(1.5f), n(1.0f)};
    for (int i = 0; i < 6; ++i) args.push_back(n(1.0f));
    return global("create_entry_matrix_widget(str,num,num,vector3d,vector3d)", args);
  }
  void add(uint32_t m, const char* t, float type) { on("entry_matrix_widget", m, "add_item(str,num)", {text(t), n(type)}); }
  // Row 0: "A", "B" and a back entry; row 1: the finishing entry.
  uint32_t letters() {
    // Types in use are 0 for a plain letter, 1 for back and 2 for finishing. done() comes last,
    // because a matrix does not answer to selection calls until it is built.
    const uint32_t m = matrix();
    add(m, "A", 0);
    add(m, "B", 0);
    add(m, "<", 1);
    on("entry_matrix_widget", m, "start_new_row()");
    add(m, "OK", 2);
    on("entry_matrix_widget", m, "done()");
    return m;
  }
  entry_matrix_widget& matrix_of(uint32_t h) { return *dynamic_cast<entry_matrix_widget*>(ui_widget::from_script_handle(h)); }

  uint32_t manager() { return global("create_focus_manager()"); }
  // A focus manager is found through its own kind of handle, not through ui_widget as the matrix
  // is.
  focus_manager& manager_of(uint32_t h) { return *script_handle_kind<focus_manager>::find(h); }
  uint32_t rect() { return global("create_rect_widget()"); }

private:
  script_object* saved_object_;
  script_object_instance* saved_instance_;
};

TEST_F(BehaviourKindMembers, a_callback_fires_as_the_countdown_passes_its_time_and_one_above_it_never) {
  timer_at(30.0f);
  on("timer_widget", timer().script_handle(), "add_function(str,num)", {text("at_ten"), n(10.0f)});
  // With 30 s left, 45 already lies behind the countdown, so this one goes to the passed list at
  // once and is not called.
  on("timer_widget", timer().script_handle(), "add_function(str,num)", {text("at_45"), n(45.0f)});
  EXPECT_EQ(names(timer().get_passed()), std::vector<std::string>{"at_45"}) << "at or above the time left";
  reports().clear();
  // Nineteen steps of 1 s take 30 down to 11, one short of the callback.
  for (int i = 0; i < 19; ++i) timer().frame_advance(1.0f);
  EXPECT_THAT(reports(), Not(HasSubstr("at_ten"))) << "at 11 s";
  // The twentieth step reaches exactly 10, which is enough to fire. The script has no function of
  // that name, so the "not found" report is the sign that the timer tried to call it.
  timer().frame_advance(1.0f);
  EXPECT_THAT(reports(), HasSubstr("Timer widget: script function 'at_ten()' not found"));
  // Fifteen more seconds from 10 would be -5; the time left stops at 0 instead.
  for (int i = 0; i < 15; ++i) timer().frame_advance(1.0f);
  EXPECT_THAT(reports(), Not(HasSubstr("at_45")));
  EXPECT_FLOAT_EQ(num_of("timer_widget", timer().script_handle(), "get_time_left()"), 0.0f);
}

TEST_F(BehaviourKindMembers, set_time_left_below_a_callback_skips_it_and_raising_the_time_rearms_it) {
  const uint32_t t = timer_at(30.0f);
  on("timer_widget", t, "add_function(str,num)", {text("at_ten"), n(10.0f)});
  reports().clear();
  // Setting the time from 30 to 5 jumps over 10. The callback moves to the passed list without a
  // call, unlike a countdown that runs through it.
  on("timer_widget", t, "set_time_left(num)", {n(5.0f)});
  EXPECT_EQ(names(timer().get_passed()), std::vector<std::string>{"at_ten"});
  EXPECT_THAT(reports(), Not(HasSubstr("at_ten"))) << "skipped, not called";
  // 20 is above 10 again, so the callback returns to the pending list and can fire once more.
  on("timer_widget", t, "set_time_left(num)", {n(20.0f)});
  EXPECT_EQ(names(timer().get_pending()), std::vector<std::string>{"at_ten"});
  // The step may be negative: 20 - 12 leaves 8.
  on("timer_widget", t, "inc_time_left(num)", {n(-12.0f)});
  EXPECT_FLOAT_EQ(timer().get_time_left(), 8.0f);
  // A negative time is held at 0.
  on("timer_widget", t, "set_time_left(num)", {n(-3.0f)});
  EXPECT_FLOAT_EQ(timer().get_time_left(), 0.0f);
}

TEST_F(BehaviourKindMembers, remove_function_and_clear_functions_take_the_callbacks_in_their_range) {
  const uint32_t t = timer_at(30.0f);
  // The callbacks share one name, so the time alone tells them apart. With 30 s left, 40 starts in
  // the passed list and the other four are pending.
  for (float at : {-2.0f, -1.0f, 5.0f, 12.0f, 40.0f}) on("timer_widget", t, "add_function(str,num)", {text("f"), n(at)});
  // Both ends of the range are included, so 5 and 12 go while -2, -1 and 40 stay. The sizes of
  // both lists are added because 40 is not among the pending ones.
  on("timer_widget", t, "remove_function(num,num)", {n(5.0f), n(12.0f)});
  EXPECT_EQ(timer().get_pending().size() + timer().get_passed().size(), 3u);
  // Clearing takes -1 as well as 40, which puts its lower end at -1 inclusive and leaves just the
  // callback at -2.
  on("timer_widget", t, "clear_functions()");
  ASSERT_EQ(timer().get_pending().size(), 1u);
  EXPECT_FLOAT_EQ(timer().get_pending()[0].time, -2.0f) << "below -1 stays";
  EXPECT_TRUE(timer().get_passed().empty());
}

TEST_F(BehaviourKindMembers, the_timers_flags_and_colours) {
  const uint32_t t = timer_at(0.0f);
  on("timer_widget", t, "count_up()");
  timer().frame_advance(1.0f);
  EXPECT_FLOAT_EQ(timer().get_time_left(), 0.0f) << "counting needs a time above 0";
  // Counting up is still set, and one second from 599.5 would make 600.5. That is past the timer's
  // top, so it reports itself halted.
  on("timer_widget", t, "set_time_left(num)", {n(599.5f)});
  timer().frame_advance(1.0f);
  EXPECT_FLOAT_EQ(num_of("timer_widget", t, "is_timer_halted()"), 1.0f);
  on("timer_widget", t, "count_down()");
  // freeze() and run() change just whether the timer runs: the direction set before the freeze is
  // still there after it.
  on("timer_widget", t, "freeze()");
  EXPECT_FALSE(timer().running);
  on("timer_widget", t, "run()");
  EXPECT_TRUE(timer().running);
  EXPECT_TRUE(timer().counting_down);
  // The four numbers all differ, so a swapped order would show. Entries 1 and 3 of a corner's
  // colour are checked against the second and fourth number.
  on("timer_widget", t, "set_digit_color(num,num,num,num)", {n(0.5f), n(0.25f), n(1.0f), n(0.75f)});
  EXPECT_FLOAT_EQ(timer().digit(7)->get_rel_corner_color(0)[1], 0.25f);
  EXPECT_FLOAT_EQ(timer().digit(7)->get_rel_corner_color(0)[3], 0.75f);
  on("timer_widget", t, "set_bg_color(num,num,num,num)", {n(0.0f), n(1.0f), n(0.0f), n(0.5f)});
  EXPECT_FLOAT_EQ(timer().background()->get_rel_corner_color(0)[1], 1.0f);
}

TEST_F(BehaviourKindMembers, an_empty_focus_manager_has_no_index_and_activates_nothing) {
  const uint32_t f = manager();
  raise_log log;
  log.watch(manager_of(f), 20);
  // -1 stands for no position, as 0 would mean the first widget.
  EXPECT_FLOAT_EQ(num_of("focus_manager", f, "index()"), -1.0f);
  for (const char* op : {"activate()", "focus()", "focus_next()", "focus_prev()", "unfocus()"}) on("focus_manager", f, op);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(BehaviourKindMembers, the_focus_moves_round_the_ring_raising_select_and_activate_by_position) {
  const uint32_t f = manager();
  raise_log log;
  // Twenty signals cover both groups: position p raises p when selected and 10 + p when activated.
  log.watch(manager_of(f), 20);
  const uint32_t a = rect(), b = rect(), c = rect();
  for (uint32_t w : {a, b, c}) on("focus_manager", f, "add_widget(widget)", {w});
  // The steps run in order, and each starts from the position the one before it left. From 0,
  // focus_prev() wraps to 2, and from there focus_next() wraps back to 0.
  struct step {
    const char* op;
    float index;
    std::vector<int> raised;
  } steps[] = {
      {"index()", 0.0f, {}},        {"focus()", 0.0f, {0}},       {"focus_prev()", 2.0f, {2}},
      {"activate()", 2.0f, {12}},   {"focus_next()", 0.0f, {0}},  {"focus_next()", 1.0f, {1}},
      {"activate()", 1.0f, {11}},   {"remove_all()", -1.0f, {}},
  };
  for (const step& s : steps) {
    on("focus_manager", f, s.op);
    EXPECT_FLOAT_EQ(num_of("focus_manager", f, "index()"), s.index) << s.op;
    // Taking the log also empties it, so each step is compared with its own signals. The first
    // step's empty list shows as well that adding widgets raises nothing.
    EXPECT_EQ(log.take(), s.raised) << s.op;
  }
}

TEST_F(BehaviourKindMembers, removing_the_current_widget_focuses_the_first_remaining) {
  const uint32_t f = manager();
  raise_log log;
  log.watch(manager_of(f), 20);
  const uint32_t a = rect(), b = rect();
  for (uint32_t w : {a, b}) on("focus_manager", f, "add_widget(widget)", {w});
  // Moves the focus to b at position 1; the signal this raises is then dropped, so the later check
  // sees just what the removal raises.
  on("focus_manager", f, "focus_next()");
  log.take();
  // Position 1 no longer exists once b is gone, so the focus returns to 0 and signal 0 is raised
  // for it.
  on("focus_manager", f, "remove_widget(widget)", {b});
  EXPECT_FLOAT_EQ(num_of("focus_manager", f, "index()"), 0.0f);
  EXPECT_EQ(log.take(), std::vector<int>{0});
  // b was created hidden and has left the ring, so showing all the ring's widgets does not reach
  // it.
  on("focus_manager", f, "show_all()");
  EXPECT_TRUE(as_widget(a)->is_shown());
  EXPECT_FALSE(as_widget(b)->is_shown());
  on("focus_manager", f, "hide_all()");
  EXPECT_FALSE(as_widget(a)->is_shown());
}

TEST_F(BehaviourKindMembers, positions_of_ten_or_more_raise_no_signal) {
  const uint32_t f = manager();
  raise_log log;
  log.watch(manager_of(f), 20);
  for (int i = 0; i < 11; ++i) on("focus_manager", f, "add_widget(widget)", {rect()});
  // Eleven widgets hold positions 0 to 10, and one step back from 0 wraps to 10.
  on("focus_manager", f, "focus_prev()");
  EXPECT_FLOAT_EQ(num_of("focus_manager", f, "index()"), 10.0f);
  // Selecting position 10 would raise signal 10, which already means that position 0 was
  // activated, and activating it would raise 20, past the last signal. Neither is raised.
  on("focus_manager", f, "focus()");
  on("focus_manager", f, "activate()");
  EXPECT_TRUE(log.take().empty()) << "no ACTIVATE in place of a SELECT, nothing past the list";
}

TEST_F(BehaviourKindMembers, select_builds_the_scripts_own_string_and_back_tells_the_back_entry) {
  const uint32_t m = letters();
  script_string typed(pooled_string(""));
  // Holds the text that typed has after the second step, to show that select finds its string by
  // handle and not by equal text.
  script_string other(pooled_string("AB"));
  const uint32_t s = typed.handle();
  auto back = [&] { return library_world::num(on("entry_matrix_widget", m, "back(str)", {s})[0]); };
  // Each step moves first, reads the entry it landed on and then selects it. The row is "A", "B",
  // back: the third step takes the "B" off "AB", and the fourth wraps to column 0 and adds another
  // "A".
  struct step {
    float dx, dy;
    const char* text;  // after select
    float back;
    float type;
  } steps[] = {
      {0, 0, "A", 0, 0}, {1, 0, "AB", 0, 0}, {1, 0, "A", 1, 1}, {1, 0, "AA", 0, 0},
  };
  for (const step& st : steps) {
    on("entry_matrix_widget", m, "move_selection(num,num)", {n(st.dx), n(st.dy)});
    EXPECT_FLOAT_EQ(back(), st.back) << st.text;
    EXPECT_FLOAT_EQ(num_of("entry_matrix_widget", m, "selection_type()"), st.type) << st.text;
    on("entry_matrix_widget", m, "select(str)", {s});
    EXPECT_EQ(typed.text, pooled_string(st.text));
  }
  EXPECT_EQ(other.text, pooled_string("AB")) << "another string of the same text keeps it";
  // The widget library's rule: the entry's text is added to the string.
  on("entry_matrix_widget", m, "get_selected_text(str)", {s});
  EXPECT_EQ(typed.text, pooled_string("AAA"));
  // The selection stands at column 0 already, so the emptied string is the visible effect here,
  // with row and column checked as the state to start again from.
  on("entry_matrix_widget", m, "reset(str)", {s});
  EXPECT_EQ(typed.text, pooled_string(""));
  EXPECT_EQ(matrix_of(m).row, 0);
  EXPECT_EQ(matrix_of(m).column, 0);
}

TEST_F(BehaviourKindMembers, move_selection_wraps_rows_and_the_finishing_entry_is_read_once) {
  const uint32_t m = letters();
  // Starts with a text so that it shows when the finishing entry adds or removes anything.
  script_string typed(pooled_string("x"));
  on("entry_matrix_widget", m, "move_selection(num,num)", {n(0.0f), n(-1.0f)});
  EXPECT_EQ(matrix_of(m).row, 1) << "from row 0 up to the last row";
  on("entry_matrix_widget", m, "select(str)", {typed.handle()});
  // Reading the flag also clears it, so the second read answers 0 without another selection in
  // between.
  EXPECT_FLOAT_EQ(num_of("entry_matrix_widget", m, "finished()"), 1.0f);
  EXPECT_FLOAT_EQ(num_of("entry_matrix_widget", m, "finished()"), 0.0f);
  EXPECT_EQ(typed.text, pooled_string("x"));
  // 1.9 counts as a step of 1, which from row 1 leads past the last row and so to row 0.
  on("entry_matrix_widget", m, "move_selection(num,num)", {n(0.0f), n(1.9f)});
  EXPECT_EQ(matrix_of(m).row, 0) << "past the last row to row 0, the step truncated";
}

TEST_F(BehaviourKindMembers, a_matrix_without_entries_or_not_built_does_nothing_and_answers_0) {
  const uint32_t empty = matrix();
  // Two different ways to have nothing to select: this matrix is built but has no entries, the
  // next has an entry but is not built.
  on("entry_matrix_widget", empty, "done()");
  const uint32_t unbuilt = matrix();
  // A back entry on purpose: back(str) would answer 1 if the matrix read its entries before
  // done().
  add(unbuilt, "A", 1);
  for (uint32_t m : {empty, unbuilt}) {
    script_string s(pooled_string("keep"));
    on("entry_matrix_widget", m, "move_selection(num,num)", {n(1.0f), n(1.0f)});
    on("entry_matrix_widget", m, "select(str)", {s.handle()});
    on("entry_matrix_widget", m, "get_selected_text(str)", {s.handle()});
    EXPECT_EQ(s.text, pooled_string("keep"));
    EXPECT_FLOAT_EQ(library_world::num(on("entry_matrix_widget", m, "back(str)", {s.handle()})[0]), 0.0f);
    EXPECT_FLOAT_EQ(num_of("entry_matrix_widget", m, "finished()"), 0.0f);
  }
}

TEST_F(BehaviourKindMembers, done_lays_the_entries_out_over_the_area) {
  const uint32_t m = matrix();
  on("entry_matrix_widget", m, "resize(num,num)", {n(320.0f), n(0.75f)});
  add(m, "A", 0);
  add(m, "B", 0);
  on("entry_matrix_widget", m, "done()");
  const text_widget* b = matrix_of(m).entry_widget(0, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->get_name(), pooled_string("entry matrix widg"));
  // Two entries split the width into three parts and the second stands at two of them: with 0.5 as
  // the width that 320 comes to, 2 * 0.5 / 3 is about 0.333.
  EXPECT_FLOAT_EQ(b->get_x(), 2.0f * 0.5f / 3.0f) << "the second of two entries";
  EXPECT_FLOAT_EQ(b->get_y(), 0.0f);
  // The two scales are the numbers matrix() passed: 1.0 for ordinary entries and 1.5 for the
  // selected one, which is the first after done().
  EXPECT_FLOAT_EQ(b->get_scale(0), 1.0f);
  EXPECT_FLOAT_EQ(matrix_of(m).entry_widget(0, 0)->get_scale(0), 1.5f) << "the selected entry";
}

}  // namespace
}  // namespace zv
