// The timer: its digits and where it draws them, counting down and up, the callbacks into a level
// script (assembled with sxasm) and their passed and pending records; the script widget holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/timer_widget.h"
#include "script/script_calls.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

// Lists the records' names in the order they are held, so the tests check order as well as
// content.
std::vector<std::string> names(const node_vector<timer_function>& records) {
  std::vector<std::string> out;
  for (const timer_function& f : records) out.push_back(f.name.c_str());
  return out;
}

// Joins a timer to a small level script. The timer finds the script through two globals, and what
// its callbacks do shows up as numbers in script.recorded.
class TimerWidget : public testing_support::widget_test {
protected:
  TimerWidget() {
    // "done()" records 1, "other()" records 2.
    script.load(
        "object _lvl global\nfunc _lvl()\n  RET\n"
        "func done()\n  PSH NUM 1\n  BSL LFR _global_slc record(num)\n  RET\n"
        "func other()\n  PSH NUM 2\n  BSL LFR _global_slc record(num)\n  RET\n");
    // The globals are set after the load, since the object and its instance come from the loaded
    // script.
    global_script_object = script.object("_lvl");
    global_script_instance = script.auto_instance("_lvl");
  }
  ~TimerWidget() override {
    // The globals point into script, which is destroyed after this body, so they are cleared here
    // and do not outlast it.
    global_script_object = nullptr;
    global_script_instance = nullptr;
  }
  // One frame of the timer, then the script's threads.
  void frame(float dt) {
    timer.frame_advance(dt);
    // The timer only starts a callback; its code runs when the script's threads do. Without this
    // step nothing would be recorded.
    script.exe->run(dt, false);
  }
  // The order is minutes, tens of seconds, seconds, tenths.
  std::vector<int> digits() const {
    const int32_t* d = timer.get_shown_digits();
    return {d[0], d[1], d[2], d[3]};
  }

  // Declared before the timer, so it is made first and destroyed last.
  test::script_world script;
  timer_widget timer{"timer", nullptr, 320, 210};
};

TEST_F(TimerWidget, shows_minutes_seconds_and_tenths_with_the_digit_images) {
  // 125.35 seconds are 2:05.3; the tenths are cut, not rounded.
  timer.set_time_left(125.35f);
  timer.show();
  frame(0.0f);
  EXPECT_EQ(digits(), (std::vector<int>{2, 0, 5, 3}));
  timer.render();
  ASSERT_EQ(gfx.quads.size(), 7u) << "the colon, the point and four digits";
  // The colon's dots and the point, 20 pixels square.
  const float pieces[3][2] = {{165, 156}, {165, 247}, {460, 280}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(gfx.quads[i].corner[0].x, pieces[i][0], 1e-3f) << i;
    EXPECT_NEAR(gfx.quads[i].corner[0].y, pieces[i][1], 1e-3f) << i;
    EXPECT_NEAR(gfx.quads[i].corner[3].x - gfx.quads[i].corner[0].x, 20.0f, 1e-3f);
  }
  const struct {
    const char* texture;
    float x;
  } shown[4] = {{"bombnumber2", -1}, {"bombnumber0", 157}, {"bombnumber5", 298}, {"bombnumber3", 447}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // The three fixed pieces are drawn first, so the digits start at quad 3.
    const gfxQuad& q = gfx.quads[3 + k];
    EXPECT_EQ(q.texture, gfxGetTexture(gfxNameKey::make(shown[k].texture)));
    EXPECT_NEAR(q.corner[0].x, shown[k].x, 1e-3f);
    EXPECT_NEAR(q.corner[0].y, 187.0f, 1e-3f);
    EXPECT_NEAR(q.corner[3].x - q.corner[0].x, 190.0f, 1e-3f);
    EXPECT_NEAR(q.corner[3].y - q.corner[0].y, 190.0f, 1e-3f);
  }
  // One image at two places in a frame: 1:11.1.
  timer.set_time_left(71.15f);
  frame(0.0f);
  EXPECT_EQ(digits(), (std::vector<int>{1, 1, 1, 1}));
  gfx.quads.clear();
  timer.render();
  // Four digits share the image for 1, and each still needs a quad of its own; an image that could
  // be in only one place would leave fewer than seven.
  EXPECT_EQ(gfx.quads.size(), 7u);
}

// After nine frames of 0.5 there is half a second left, and the tenth reaches 0 and calls the
// function. Its record then moves to the passed ones, which keeps the following frames at 0 from
// calling it again. "Done" finds the script's "done", so capitals do not matter.
TEST_F(TimerWidget, a_countdown_calls_its_function_once_when_it_reaches_zero) {
  timer.set_time_left(5.0f);
  timer.add_function("Done", 0.0f);
  timer.show();
  for (int i = 0; i < 9; ++i) frame(0.5f);
  EXPECT_TRUE(script.recorded.empty());
  frame(0.5f);
  EXPECT_EQ(script.recorded, std::vector<float>{1});
  for (int i = 0; i < 5; ++i) frame(0.5f);
  EXPECT_EQ(script.recorded, std::vector<float>{1});
  EXPECT_FLOAT_EQ(timer.get_time_left(), 0.0f);
  EXPECT_EQ(digits(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(names(timer.get_passed()), std::vector<std::string>{"Done"});
}

// A record above the current time counts as passed when it is added, so running from 5 down to 0
// does not call it. Raising the time to 11 makes it pending; 10.5 is still above it, and reaching
// exactly 10 calls it. The timer needs no new show() after having stood at 0.
TEST_F(TimerWidget, a_function_above_the_time_waits_until_the_time_is_raised_past_it) {
  timer.set_time_left(5.0f);
  timer.add_function("other", 10.0f);
  timer.show();
  for (int i = 0; i < 12; ++i) frame(0.5f);
  EXPECT_TRUE(script.recorded.empty());
  timer.set_time_left(11.0f);
  EXPECT_EQ(names(timer.get_pending()), std::vector<std::string>{"other"});
  frame(0.5f);
  EXPECT_TRUE(script.recorded.empty());
  frame(0.5f);
  EXPECT_EQ(script.recorded, std::vector<float>{2});
}

TEST_F(TimerWidget, set_time_left_passes_over_records_and_raising_it_makes_them_pending_again) {
  timer.set_time_left(30.0f);
  for (const auto& [name, t] : std::vector<std::pair<const char*, float>>{{"a", 10}, {"b", 20}, {"c", 29}, {"d", 30}})
    timer.add_function(name, t);
  EXPECT_EQ(names(timer.get_pending()), (std::vector<std::string>{"a", "b", "c"}));
  // A record at exactly the current time is already passed.
  EXPECT_EQ(names(timer.get_passed()), std::vector<std::string>{"d"});
  timer.set_time_left(10.0f);
  EXPECT_TRUE(timer.get_pending().empty());
  // Lowering the time moves the records over at once, without a frame, and appends them behind
  // those already there.
  EXPECT_EQ(names(timer.get_passed()), (std::vector<std::string>{"d", "a", "b", "c"}));
  timer.set_time_left(30.0f);
  EXPECT_EQ(names(timer.get_pending()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names(timer.get_passed()), std::vector<std::string>{"d"});
  timer.set_time_left(-3.0f);
  // The time does not go below 0.
  EXPECT_FLOAT_EQ(timer.get_time_left(), 0.0f);
  timer.inc_time_left(2.5f);
  EXPECT_FLOAT_EQ(timer.get_time_left(), 2.5f);
}

TEST_F(TimerWidget, counting_up_stops_at_its_cap_and_halts) {
  timer.count_up();
  // The count must start above 0, because a timer at 0 does not move.
  timer.set_time_left(0.5f);
  timer.show();
  for (int i = 0; i < 6; ++i) frame(100.0f);
  // Five frames reach 500.5 and the sixth would reach 600.5, so the cap applies. The value is 600
  // - 1/1024, which a float holds exactly, so it is compared without tolerance.
  EXPECT_EQ(timer.get_time_left(), 599.9990234375f);
  EXPECT_TRUE(timer.is_timer_halted());
  EXPECT_EQ(digits(), (std::vector<int>{9, 5, 9, 9}));
  frame(1.0f);
  EXPECT_EQ(timer.get_time_left(), 599.9990234375f);
  // At 0 the time stands in either direction.
  timer_widget still{"still", nullptr, 0, 0};
  still.count_up();
  still.show();
  still.frame_advance(1.0f);
  EXPECT_FLOAT_EQ(still.get_time_left(), 0.0f);
}

// There is one digit for the minutes, and 700 seconds would be 11:40, so the display stays at the
// largest time it can show.
TEST_F(TimerWidget, ten_minutes_and_more_show_nine_fifty_nine_point_nine) {
  timer.set_time_left(700.0f);
  timer.show();
  frame(0.0f);
  EXPECT_EQ(digits(), (std::vector<int>{9, 5, 9, 9}));
  timer.render();
  EXPECT_EQ(gfx.quads.size(), 7u);
}

// show() starts the count only when it changes the timer from hidden to shown. After freeze() on a
// visible timer it therefore changes nothing, and the timer has to be hidden first.
TEST_F(TimerWidget, show_starts_a_hidden_timer_only) {
  timer.set_time_left(10.0f);
  timer.show();
  EXPECT_TRUE(timer.running);
  timer.freeze();
  timer.show();
  EXPECT_FALSE(timer.running) << "already shown";
  frame(1.0f);
  EXPECT_FLOAT_EQ(timer.get_time_left(), 10.0f);
  timer.hide();
  // A frame spent hidden takes nothing off the time, which is still 10 below.
  frame(1.0f);
  timer.show();
  EXPECT_TRUE(timer.running);
  // While paused the count stands.
  paused = true;
  frame(1.0f);
  EXPECT_FLOAT_EQ(timer.get_time_left(), 10.0f);
  paused = false;
  frame(1.0f);
  EXPECT_FLOAT_EQ(timer.get_time_left(), 9.0f);
}

// "high" is above the time and so already passed, and it is cleared just like the pending "zero".
// "low" stays pending at -2, a time the count cannot reach because it stops at 0.
TEST_F(TimerWidget, clear_functions_leaves_the_records_below_minus_one) {
  timer.set_time_left(5.0f);
  timer.add_function("low", -2.0f);
  timer.add_function("zero", 0.0f);
  timer.add_function("high", 50.0f);
  timer.clear_functions();
  EXPECT_EQ(names(timer.get_pending()), std::vector<std::string>{"low"});
  EXPECT_TRUE(timer.get_passed().empty());
  timer.add_function("x", 1.0f);
  timer.add_function("y", 2.0f);
  // The upper bound is included: "y" at 2.0 goes, and "x" at 1.0 lies below the range.
  timer.remove_functions(1.5f, 2.0f);
  EXPECT_EQ(names(timer.get_pending()), (std::vector<std::string>{"low", "x"}));
}

// The pieces get the given layer plus one, so 3 becomes 4, while 20 is held at 11. The timer's own
// layer and its background's are not changed.
TEST_F(TimerWidget, set_layer_puts_the_pieces_one_above_at_most_eleven) {
  const int layer = timer.get_layer();
  timer.set_layer(20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(timer.digit(i)->get_layer(), 11);
  EXPECT_EQ(timer.get_layer(), layer);
  EXPECT_EQ(timer.background()->get_layer(), 0);
  timer.set_layer(3);
  EXPECT_EQ(timer.digit(0)->get_layer(), 4);
}

TEST_F(TimerWidget, a_function_the_script_lacks_is_warned_about_and_passed) {
  test_support::report_capture reports;
  timer.set_time_left(1.0f);
  timer.add_function("Nothing", 0.5f);
  timer.add_function("", 0.5f);
  timer.show();
  // One frame from 1.0 to 0.25 passes both records at 0.5. The warning shows the name in lower
  // case, as it is looked up, while the record keeps its spelling.
  frame(0.75f);
  EXPECT_NE(reports.debug_output.find("Timer widget: script function 'nothing()' not found"), std::string::npos)
      << reports.debug_output;
  EXPECT_EQ(names(timer.get_passed()), (std::vector<std::string>{"Nothing", ""}));
  EXPECT_TRUE(timer.get_pending().empty());
  // Without a level script nothing is started or reported.
  global_script_object = nullptr;
  reports.debug_output.clear();
  timer.add_function("done", 0.0f);
  timer.add_function("done", 0.1f);
  // The time falls from 0.25 to 0, past both new records, so a callback would be due if there were
  // a script object.
  frame(1.0f);
  EXPECT_TRUE(reports.debug_output.empty());
  EXPECT_TRUE(script.recorded.empty());
}

using GameTimerWidget = testing_support::widget_test;

// The holder makes its own timer, at 320/640 = 0.5 and 210/480 = 0.4375. Showing the holder leaves
// the timer hidden until it is shown itself, whereas hide_all_widgets() hides it along with the
// other children.
TEST_F(GameTimerWidget, the_holder_keeps_its_timer_hidden_when_shown_and_forgets_it_once_it_is_gone) {
  game_timer_widget holder("script widg holder", nullptr, 0, 0);
  timer_widget* timer = holder.get_timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_STREQ(timer->get_name().c_str(), "timer");
  EXPECT_FLOAT_EQ(timer->get_x(), 0.5f);
  EXPECT_FLOAT_EQ(timer->get_y(), 0.4375f);
  EXPECT_EQ(timer->digit(0)->get_layer(), 1);
  holder.show();
  EXPECT_TRUE(holder.is_shown());
  EXPECT_FALSE(timer->is_shown());
  timer->show();
  auto* other = new widget("script bitmap widg", &holder, 0, 0);
  other->show();
  holder.hide_all_widgets();
  EXPECT_FALSE(other->is_shown());
  EXPECT_FALSE(timer->is_shown());
  holder.delete_child(timer);
  // The holder drops its pointer when the child is deleted, so callers have to expect null here.
  // The local timer pointer is dangling by now.
  EXPECT_EQ(holder.get_timer(), nullptr);
}

}  // namespace
}  // namespace zv
