/*
 * Checks a scrolling text block through what can be seen of it: which string sits in each of the
 * six slots, how high each slot stands and which string widgets are shown. The fixture gives every
 * test eight strings, two more than the slots, so that a rotation has something to bring in. Tests
 * of movement call prepare_to_render to place the strings and then step the block by hand or by
 * frame_advance; one test checks that nothing moves without it. The expected heights rest on a gap
 * of 0.05 between neighbouring slots.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "frontend/menus/menu_widgets.h"
#include "frontend/testing/widget_test_fixture.h"

namespace zv {
namespace {

class ScrollTextWidget : public testing_support::widget_test {
protected:
  ScrollTextWidget() {
    // String i reads "line i", so a test can tell from the text which index it was given.
    for (int i = 0; i < 8; ++i) scroll.add_string(("line " + std::to_string(i)).c_str(), "wfont");
  }
  // Copies the string index held by each slot, in slot order, so that a whole rotation compares as
  // one vector.
  std::vector<int> slot_strings() const {
    std::vector<int> out;
    for (const auto& s : scroll.slots) out.push_back(s.string);
    return out;
  }

  test_support::report_capture reports;
  // Declared before the scroll widget that takes its address, so it is built first and destroyed
  // after it.
  widget holder{"script widg holder", nullptr, 0.0f, 0.0f};
  scroll_text_widget scroll{"script scroll_text_block widg", &holder, &holder};
};

TEST_F(ScrollTextWidget, strings_are_hidden_blocks_under_the_holder) {
  ASSERT_EQ(scroll.string_count, 8);
  EXPECT_EQ(holder.children().size(), 9u);  // the scroll widget and its eight strings
  text_block_widget* s = scroll.string_widget(3);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->get_name().c_str(), "scrolling text_block_widget");
  EXPECT_STREQ(s->get_text(), "line 3");
  EXPECT_FALSE(s->is_shown());
}

TEST_F(ScrollTextWidget, prepare_places_six_strings_and_the_rotations_run_the_ring) {
  scroll.prepare_to_render();
  const float ys[6] = {0.0f, -0.05f, -0.1f, -0.15f, -0.2f, -0.25f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(scroll.slots[i].y, ys[i]) << i;
  EXPECT_EQ(slot_strings(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // next_string names the last string placed, not the one to come: slots filled with 0 to 5 leave
  // it at 5.
  EXPECT_EQ(scroll.next_string, 5);
  // Every step pushes the first slot past a display of 0.1.
  scroll.set_display_area(1.0f, 0.1f);
  scroll.set_scroll_speed(0.1f);
  // With eight strings in six slots, the three steps bring in 6, then 7, then 0 again, which had
  // left in the first step.
  const std::vector<int> after[3] = {{1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, 7}, {3, 4, 5, 6, 7, 0}};
  for (const auto& expected : after) {
    scroll.scroll_up();
    EXPECT_EQ(slot_strings(), expected);
    EXPECT_FLOAT_EQ(scroll.slots[5].y, 0.0f);
    EXPECT_TRUE(scroll.string_widget(expected[5])->is_shown());
  }
  EXPECT_EQ(scroll.next_string, 0);
  EXPECT_FALSE(scroll.string_widget(2)->is_shown());  // rolled off
}

TEST_F(ScrollTextWidget, auto_scroll_moves_every_slot_six_steps_a_frame_whatever_the_frame_time) {
  scroll.prepare_to_render();
  scroll.set_display_area(1.0f, 10.0f);
  scroll.show();
  // Both frame times must give the same rise: six steps of 0.0005 make 0.003 for 0.016 as for 0.5.
  for (float dt : {0.016f, 0.5f}) {
    const float before = scroll.slots[2].y;
    scroll.frame_advance(dt);
    EXPECT_NEAR(scroll.slots[2].y - before, 0.003f, 1e-6f) << dt;
    EXPECT_NEAR(scroll.slots[0].y, scroll.slots[2].y + 0.1f, 1e-6f);
  }
  scroll.set_scroll_method(false);
  const float kept = scroll.slots[0].y;
  // With the automatic scroll off a frame moves nothing, while the two direct calls below still
  // add 0.0005 each.
  scroll.frame_advance(0.016f);
  EXPECT_EQ(scroll.slots[0].y, kept);
  scroll.scroll_up();
  EXPECT_NEAR(scroll.slots[0].y, kept + 0.0005f, 1e-6f);
  scroll.scroll_down();
  EXPECT_NEAR(scroll.slots[0].y, kept + 0.001f, 1e-6f);
  // A hidden scroll does not roll.
  scroll.set_scroll_method(true);
  scroll.hide();
  scroll.frame_advance(0.016f);
  EXPECT_NEAR(scroll.slots[0].y, kept + 0.001f, 1e-6f);
}

TEST_F(ScrollTextWidget, scroll_up_hides_strings_above_the_area_and_scroll_down_hides_nothing) {
  scroll.prepare_to_render();
  scroll.show();
  // scroll_down has to be tried first, while all six strings are shown; scroll_up then hides five
  // of them.
  scroll.scroll_down();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(scroll.string_widget(i)->is_shown()) << i;
  scroll.scroll_up();
  EXPECT_TRUE(scroll.string_widget(0)->is_shown());
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(scroll.string_widget(i)->is_shown()) << i;
}

TEST_F(ScrollTextWidget, placement_follows_the_widgets_position) {
  scroll.prepare_to_render();
  scroll.move_to(0.2f, 0.3f);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(scroll.string_widget(i)->get_x(), 0.2f) << i;
    EXPECT_FLOAT_EQ(scroll.string_widget(i)->get_y(), 0.3f - 0.05f * static_cast<float>(i)) << i;
  }
  EXPECT_FLOAT_EQ(scroll.string_widget(6)->get_y(), 0.0f);  // not in a slot
}

TEST_F(ScrollTextWidget, colours_change_at_once_on_every_string) {
  // Halves, quarters and eighths are exact in a float, so the slot colours can be compared with
  // EXPECT_EQ.
  scroll.color_to(1.0f, 2.0f, 0.5f, 0.25f, 0.125f, 0.75f);
  for (const auto& s : scroll.slots) {
    EXPECT_EQ(s.color[0], 0.5f);
    EXPECT_EQ(s.color[3], 0.75f);
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(scroll.string_widget(i)->is_wevents_pending()) << i;
    ASSERT_FALSE(scroll.string_widget(i)->children().empty());
    EXPECT_FLOAT_EQ(scroll.string_widget(i)->children()[0]->get_corner_color(0).y, 0.25f) << i;
  }
  // The other twelve values are zero, so an alpha of 0.4 in the slot can only come from the first
  // corner.
  float corners[16] = {0.1f, 0.2f, 0.3f, 0.4f};
  scroll.set_corner_colors(corners);
  EXPECT_FLOAT_EQ(scroll.string_widget(7)->children()[0]->get_corner_color(0).x, 0.1f);
  EXPECT_EQ(scroll.slots[5].color[3], 0.4f);
}

TEST_F(ScrollTextWidget, a_layer_reaches_every_string) {
  scroll.set_layer(7);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(scroll.string_widget(i)->get_layer(), 7) << i;
  EXPECT_EQ(scroll.get_layer(), 7);
}

TEST_F(ScrollTextWidget, the_limits_move_nothing) {
  // Before prepare_to_render.
  scroll.scroll_up();
  EXPECT_EQ(scroll.slots[0].y, 0.0f);
  // Fewer than six strings.
  scroll_text_widget few("few", &holder, &holder);
  for (int i = 0; i < 4; ++i) few.add_string("x", "wfont");
  few.prepare_to_render();
  // A height of 0 tempts the first slot to leave, but four strings leave no spare one to rotate
  // in.
  few.set_display_area(1.0f, 0.0f);
  few.scroll_up();
  few.scroll_down();
  EXPECT_EQ(few.slots[0].y, 0.0f);
  EXPECT_EQ(few.next_string, 3);
  // Without strings.
  scroll_text_widget none("none", &holder, &holder);
  none.prepare_to_render();
  none.show();
  none.frame_advance(0.1f);
  none.scroll_up();
  EXPECT_EQ(none.slots[0].y, 0.0f);
  // A 33rd string is ignored with a warning.
  for (int i = 8; i < 33; ++i) scroll.add_string("more", "wfont");
  EXPECT_EQ(scroll.string_count, 32);
  EXPECT_NE(test_support::report_capture::debug_output.find("no room for a string after 32"), std::string::npos);
}

TEST_F(ScrollTextWidget, a_destroyed_string_is_skipped) {
  scroll.prepare_to_render();
  // The string goes through its holder, so the calls after this meet a slot whose widget no longer
  // exists.
  holder.delete_child(scroll.string_widget(1));
  EXPECT_EQ(scroll.string_widget(1), nullptr);
  scroll.show();
  scroll.set_display_area(1.0f, 0.0f);
  scroll.scroll_up();
  scroll.move_to(0.1f, 0.1f);
  scroll.set_color(1.0f, 0.0f, 0.0f, 1.0f);
  // The ring still counts the destroyed string: index 1 moves up into slot 0 as it would with a
  // widget.
  EXPECT_EQ(scroll.slots[0].string, 1);
}

}  // namespace
}  // namespace zv
