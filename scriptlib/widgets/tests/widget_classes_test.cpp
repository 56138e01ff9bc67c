// The widget family's classes, the members every widget answers and the family's globals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/script_library.h"
#include "scriptlib/widgets/tests/widget_script_test.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::library_world;

// Covers what the kinds of widget have in common: the table of script classes, the members
// declared on widget, and the globals that create, cast, hide and delete. Widgets hang in a tree
// under the holder, and many checks follow one call down to a child or up to the holder's list of
// children. Timed changes are queued on the widget and advance only when frames are run, mostly
// through the holder. Handles outlive the widgets they name, so the later tests check that a dead,
// mistyped or protected one ends in a fatal report and changes nothing.
class WidgetClasses : public testing_support::widget_script_test {
protected:
  // A bare widget under the holder, as the script sees it.
  uint32_t make() { return (new widget("w", holder, 0.0f, 0.0f))->script_handle(); }
  // Gives the tests a widget that is not a text block, for the casts and the checks on wrong
  // kinds.
  uint32_t make_bitmap() { return global("create_rect_widget()"); }
};

TEST_F(WidgetClasses, the_twenty_classes_stand_in_their_order_with_their_parents) {
  // Each pair is a class and its parent in the script's table. The parent is widget even where the
  // C++ class derives from a more special kind, so a script reaches that kind's members through a
  // cast. Only widget has no parent, and only focus_manager stands outside the family.
  const char* const order[][2] = {
      {"widget", ""}, {"timer_widget", "widget"}, {"text_with_buttons_widget", "widget"},
      {"text_block_widget", "widget"}, {"bitmap_widget", "widget"}, {"bitmap6_widget", "widget"},
      {"fluid_bar_widget", "widget"}, {"vrep_widget", "widget"}, {"focus_toggle_widget", "widget"},
      {"entry_matrix_widget", "widget"}, {"focus_manager", "signaller"}, {"shade_widget", "widget"},
      {"scroll_text_widget", "widget"}, {"scaling_bitmap_widget", "widget"}, {"vibe_text_block_widget", "widget"},
      {"blur_text_widget", "widget"}, {"text_file_widget", "widget"}, {"health_widget", "widget"},
      {"enemy_health_widget", "widget"}, {"enemy_status_widget", "widget"}};
  for (const auto& c : order) {
    script_library_class* cls = w().table.find_class(pooled_string(c[0]));
    ASSERT_NE(cls, nullptr) << c[0];
    // A value of each class is a single handle of 32 bits.
    EXPECT_EQ(cls->value_size, 4) << c[0];
    EXPECT_EQ(cls->parent_name, pooled_string(c[1])) << c[0];
    EXPECT_EQ(cls->find_instance(pooled_string("HUD")), 0u) << c[0];
  }
  // A member of widget serves every kind.
  script_library_class* bar = w().table.find_class(pooled_string("fluid_bar_widget"));
  EXPECT_NE(bar->find_inherited_function(pooled_string("move_to(num,num)")), nullptr);
}

TEST_F(WidgetClasses, set_layer_holds_the_layer_to_0_through_11_and_geometry_does_not) {
  const uint32_t h = make();
  widget* child = new widget("child", as_widget(h), 0.0f, 0.0f);
  // Numbers are truncated toward zero, so 11.9 becomes 11 and -3.7 becomes -3, not -4. set_layer
  // then limits the result to 0 through 11, turning 40 into 11 and -3 into 0; geometry stores it
  // as it is.
  struct row {
    const char* signature;
    std::vector<float> args;
    int layer;
  } rows[] = {
      {"set_layer(num)", {-3.0f}, 0},
      {"set_layer(num)", {11.9f}, 11},
      {"set_layer(num)", {40.0f}, 11},
      {"set_layer(num)", {5.0f}, 5},
      {"geometry(num,num,num,num)", {0.25f, 0.5f, 40.0f, 2.0f}, 40},
      {"geometry(num,num,num,num)", {0.25f, 0.5f, -3.7f, 2.0f}, -3},
  };
  for (const row& r : rows) {
    member(h, r.signature, r.args);
    // The layer is the only argument of set_layer but the third of geometry, after x and y.
    EXPECT_EQ(as_widget(h)->get_layer(), r.layer) << r.signature << " " << r.args[r.args.size() > 1 ? 2 : 0];
    EXPECT_EQ(child->get_layer(), r.layer) << "the children follow";
  }
  // These values were left by the last geometry row, so a row added to the table has to go before
  // it or use the same place and scale. The one scale argument serves both axes.
  EXPECT_FLOAT_EQ(as_widget(h)->get_x(), 0.25f);
  EXPECT_FLOAT_EQ(as_widget(h)->get_y(), 0.5f);
  EXPECT_FLOAT_EQ(as_widget(h)->get_scale(0), 2.0f);
  EXPECT_FLOAT_EQ(as_widget(h)->get_scale(1), 2.0f);
}

TEST_F(WidgetClasses, get_color_answers_a_corner_and_black_outside_0_to_3) {
  const uint32_t h = make();
  as_widget(h)->set_color(0.25f, 0.5f, 0.75f, 1.0f);
  // The corner is truncated too: 3.9 is still corner 3, while 4.0 is past the end. An index out of
  // range gives zeros and no report.
  struct row {
    float corner;
    vector3d color;
  } rows[] = {{0.0f, {0.25f, 0.5f, 0.75f}}, {3.9f, {0.25f, 0.5f, 0.75f}}, {4.0f, {0, 0, 0}}, {-1.0f, {0, 0, 0}}};
  for (const row& r : rows) {
    const std::vector<uint32_t> out = call("widget", "get_color(num)", {h, library_world::word(r.corner)});
    // A vector3d comes back as three separate words.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(library_world::num(out[0]), r.color.x) << r.corner;
    EXPECT_FLOAT_EQ(library_world::num(out[1]), r.color.y) << r.corner;
    EXPECT_FLOAT_EQ(library_world::num(out[2]), r.color.z) << r.corner;
  }
}

TEST_F(WidgetClasses, move_to_takes_fractions_and_pixels_by_the_pixel_rule) {
  const uint32_t h = make();
  // Numbers from -1.0 to 1.99 in these rows are taken as fractions of the screen. Those beyond are
  // pixels: 320 / 640 and 240 / 480 both give 0.5, and -1.5 becomes -1.5 / 640. Each coordinate is
  // judged by itself.
  struct row {
    float x, y, want_x, want_y;
  } rows[] = {
      {320.0f, 240.0f, 0.5f, 0.5f},
      {1.5f, 0.5f, 1.5f, 0.5f},
      {-1.5f, 0.0f, -1.5f / 640.0f, 0.0f},
      {-1.0f, 1.99f, -1.0f, 1.99f},
  };
  for (const row& r : rows) {
    member(h, "move_to(num,num)", {r.x, r.y});
    EXPECT_FLOAT_EQ(as_widget(h)->get_x(), r.want_x) << r.x;
    EXPECT_FLOAT_EQ(as_widget(h)->get_y(), r.want_y) << r.y;
    EXPECT_FLOAT_EQ(member_num(h, "get_abs_x()"), r.want_x);
  }
}

TEST_F(WidgetClasses, a_timed_move_waits_its_delay_then_runs_its_duration) {
  const uint32_t h = make();
  // The arguments are a delay of 1 second, a duration of 2 seconds and a target in pixels that
  // stands for 0.5, 0.5.
  member(h, "move_to(num,num,num,num)", {1.0f, 2.0f, 320.0f, 240.0f});
  EXPECT_EQ(member_num(h, "is_wevents_pending()"), 1.0f);
  widget& wd = *as_widget(h);
  // Frames are run on the holder, which passes them on to the widgets below it.
  const auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) holder->frame_advance(0.1f);
  };
  // Nine frames end at 0.9 seconds, inside the delay. Eleven more reach 2.0, one second into the
  // move, where x should be near 0.25. The last eleven reach 3.1, just past the end at 3.0.
  run(9);
  EXPECT_FLOAT_EQ(wd.get_x(), 0.0f) << "still in its delay";
  run(11);
  // A band and not an exact value, because the frame in which the delay runs out may or may not
  // count toward the move.
  EXPECT_GT(wd.get_x(), 0.2f);
  EXPECT_LT(wd.get_x(), 0.3f) << "about half way through its two seconds";
  run(11);
  EXPECT_FLOAT_EQ(wd.get_x(), 0.5f);
  EXPECT_FLOAT_EQ(wd.get_y(), 0.5f);
  EXPECT_EQ(member_num(h, "is_wevents_pending()"), 0.0f);

  member(h, "move_to(num,num,num,num)", {1.0f, 2.0f, 0.0f, 0.0f});
  member(h, "remove_wevents()");
  EXPECT_EQ(member_num(h, "is_wevents_pending()"), 0.0f);
  // One frame of five seconds would have carried the move to its end at 0.0 had it still been
  // queued.
  holder->frame_advance(5.0f);
  EXPECT_FLOAT_EQ(wd.get_x(), 0.5f) << "a removed move never runs";
}

// A timed change with a NaN or infinite time or target (a script's 0 / 0) would step the widget by
// NaN, or never end, so a script waiting on is_wevents_pending() never woke.
TEST_F(WidgetClasses, a_timed_change_with_a_value_that_is_not_finite_is_the_threads_fatal_report) {
  const uint32_t h = make();
  const float nan = std::nanf("");
  const float inf = HUGE_VALF;
  // The move_to rows put the bad number in each of the four places in turn: delay, duration, x and
  // y. The other members get it among their times and their targets.
  struct row {
    const char* signature;
    std::vector<float> args;
    const char* shown;
  } rows[] = {
      {"move_to(num,num,num,num)", {nan, 1.0f, 0.5f, 0.5f}, "nan"},
      {"move_to(num,num,num,num)", {0.0f, inf, 0.5f, 0.5f}, "inf"},
      {"move_to(num,num,num,num)", {0.0f, 1.0f, nan, 0.5f}, "nan"},
      {"move_to(num,num,num,num)", {0.0f, 1.0f, 0.5f, -inf}, "-inf"},
      {"scale_to(num,num,num)", {0.0f, nan, 2.0f}, "nan"},
      {"scale_to(num,num,num)", {0.0f, 1.0f, inf}, "inf"},
      {"scale_to(num,num,num,num)", {inf, 1.0f, 2.0f, 2.0f}, "inf"},
      {"scale_to(num,num,num,num)", {0.0f, 1.0f, 2.0f, nan}, "nan"},
      {"rotate_to(num,num,num)", {0.0f, 1.0f, nan}, "nan"},
      {"rotate_to(num,num,num)", {-inf, 1.0f, 1.0f}, "-inf"},
      {"fade_to(num,num,num)", {0.0f, nan, 0.0f}, "nan"},
      {"fade_to(num,num,num)", {0.0f, 1.0f, nan}, "nan"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    // The widget's own handle goes first, as the object the member is called on, and the packed
    // numbers follow.
    std::vector<uint32_t> words{h};
    for (float f : r.args) words.push_back(library_world::word(f));
    EXPECT_THAT(fatal_of("widget", r.signature, words),
                HasSubstr(std::string("non-finite num ") + r.shown + " passed to " + r.signature));
    // The same widget serves all rows, so this also shows that no earlier row left anything
    // behind.
    EXPECT_EQ(member_num(h, "is_wevents_pending()"), 0.0f) << "nothing was queued";
  }
}

TEST_F(WidgetClasses, is_faded_compares_every_absolute_alpha_with_exactly_one) {
  const uint32_t parent = make();
  widget* child = new widget("child", as_widget(parent), 0.0f, 0.0f);
  const uint32_t c = child->script_handle();
  // The alpha compared is the widget's own multiplied by its parent's: 0.5 times 1.0 counts as
  // faded although the child is opaque. As the test is for exactly 1.0 and not for less, 1.5
  // counts as faded as well.
  struct row {
    float parent_alpha, child_alpha;
    float faded;
  } rows[] = {{1.0f, 1.0f, 0.0f}, {1.0f, 0.99f, 1.0f}, {0.5f, 1.0f, 1.0f}, {1.0f, 1.5f, 1.0f}, {1.0f, 0.0f, 1.0f}};
  for (const row& r : rows) {
    // The form with one number takes effect at once, so no frame has to run before the check.
    member(parent, "fade_to(num)", {r.parent_alpha});
    member(c, "fade_to(num)", {r.child_alpha});
    EXPECT_EQ(member_num(c, "is_faded()"), r.faded) << r.parent_alpha << " " << r.child_alpha;
  }
}

TEST_F(WidgetClasses, the_now_and_timed_forms_of_scale_rotate_and_fade_reach_their_targets) {
  const uint32_t h = make();
  widget& wd = *as_widget(h);
  member(h, "scale_to(num)", {3.0f});
  EXPECT_FLOAT_EQ(wd.get_scale(0), 3.0f);
  EXPECT_FLOAT_EQ(wd.get_scale(1), 3.0f);
  // The number of arguments picks the form: one scale for both axes, two for x and y, three for
  // delay, duration and a common scale, four for delay, duration, x and y.
  member(h, "scale_to(num,num)", {2.0f, 4.0f});
  EXPECT_FLOAT_EQ(wd.get_scale(0), 2.0f);
  EXPECT_FLOAT_EQ(wd.get_scale(1), 4.0f);
  member(h, "rotate_to(num)", {1.25f});
  EXPECT_FLOAT_EQ(wd.get_rotation(), 1.25f);
  // Three changes of different sorts wait on the widget together and run side by side. A single
  // frame of 2 seconds overshoots their duration of 1, and each must stop exactly on its target.
  member(h, "scale_to(num,num,num)", {0.0f, 1.0f, 0.5f});
  member(h, "rotate_to(num,num,num)", {0.0f, 1.0f, 0.5f});
  member(h, "fade_to(num,num,num)", {0.0f, 1.0f, 0.25f});
  holder->frame_advance(2.0f);
  EXPECT_FLOAT_EQ(wd.get_scale(0), 0.5f);
  EXPECT_FLOAT_EQ(wd.get_scale(1), 0.5f);
  EXPECT_FLOAT_EQ(wd.get_rotation(), 0.5f);
  EXPECT_FLOAT_EQ(wd.get_rel_corner_color(2)[3], 0.25f);
  member(h, "scale_to(num,num,num,num)", {0.0f, 0.0f, 1.0f, 2.0f});
  // Even with no delay and no duration the change is queued, so it needs one frame, however short,
  // to land.
  holder->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(wd.get_scale(1), 2.0f) << "a duration of 0 lands at once";
}

TEST_F(WidgetClasses, edges_come_from_the_absolute_place_size_scale_and_origin) {
  const uint32_t h = make();
  widget& wd = *as_widget(h);
  member(h, "move_to(num,num)", {0.5f, 0.25f});
  member(h, "scale_to(num,num)", {2.0f, 4.0f});
  // The origin is the fraction of the size that lies before the widget's place. Across, 2.0 * 0.25
  // = 0.5 lies to the left and 1.5 to the right, so the edges are 0.0 and 2.0. Down, 4.0 * 0.5
  // lies on either side, so they are -1.75 and 2.25.
  wd.set_origin(0.25f, 0.5f);
  // A bare widget is 1 by 1.
  EXPECT_FLOAT_EQ(member_num(h, "get_left()"), 0.5f - 2.0f * 0.25f);
  EXPECT_FLOAT_EQ(member_num(h, "get_right()"), 0.5f + 0.75f * 2.0f);
  EXPECT_FLOAT_EQ(member_num(h, "get_top()"), 0.25f - 4.0f * 0.5f);
  EXPECT_FLOAT_EQ(member_num(h, "get_bottom()"), 0.25f + 0.5f * 4.0f);
  // The place itself is answered here, untouched by scale and origin, and so it differs from the
  // left and top edges.
  EXPECT_FLOAT_EQ(member_num(h, "get_x()"), 0.5f);
  EXPECT_FLOAT_EQ(member_num(h, "get_y()"), 0.25f);
}

TEST_F(WidgetClasses, show_hide_and_pause_hiding_reach_the_children) {
  const uint32_t h = make();
  widget* child = new widget("child", as_widget(h), 0.0f, 0.0f);
  EXPECT_EQ(member_num(h, "is_shown()"), 0.0f) << "a new widget starts hidden";
  member(h, "show()");
  EXPECT_EQ(member_num(h, "is_shown()"), 1.0f);
  EXPECT_TRUE(child->is_shown());
  // Zero clears the flag and a number other than zero, such as the 2.0 below, sets it, on the
  // widget and on its children.
  member(h, "set_hidden_during_pause(num)", {0.0f});
  EXPECT_EQ(child->get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
  member(h, "set_hidden_during_pause(num)", {2.0f});
  EXPECT_NE(child->get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
  member(h, "hide()");
  EXPECT_EQ(member_num(h, "is_shown()"), 0.0f);
  EXPECT_FALSE(child->is_shown());
}

TEST_F(WidgetClasses, get_text_answers_the_text_or_the_null_string) {
  const uint32_t bare = make();
  // A widget without text answers handle 0 and not a handle to an empty string.
  EXPECT_EQ(call("widget", "get_text()", {bare}), std::vector<uint32_t>{0u});
  const uint32_t block = global("create_text_block_widget(str,str)", {text("wfont"), text("two words")});
  const std::vector<uint32_t> out = call("widget", "get_text()", {block});
  ASSERT_EQ(out.size(), 1u);
  script_string* s = script_string::find(out[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->text, pooled_string("two words"));
}

TEST_F(WidgetClasses, hide_all_widgets_hides_the_holders_children_and_leaves_grandchildren_their_flag) {
  const uint32_t a = make();
  const uint32_t b = make();
  // New widgets start hidden, so without showing them first the checks would pass even if hiding
  // did nothing.
  member(a, "show()");
  member(b, "show()");
  widget* grandchild = new widget("grandchild", as_widget(a), 0.0f, 0.0f);
  grandchild->set_detached();  // keeps its own visibility through its parent's hide
  grandchild->show();
  global_void("hide_all_widgets()");
  EXPECT_FALSE(as_widget(a)->is_shown());
  EXPECT_FALSE(as_widget(b)->is_shown());
  // Looks at the grandchild's own flag, because its parent is hidden by now and the question is
  // only whether the call wrote to it.
  EXPECT_NE(grandchild->get_flags() & WIDGET_SHOWN, 0u);
}

TEST_F(WidgetClasses, delete_widget_deletes_the_widget_and_its_children_and_ignores_null) {
  const uint32_t h = make();
  // Only handles are kept, since pointers to the two widgets would dangle after the delete.
  const uint32_t child = (new widget("child", as_widget(h), 0.0f, 0.0f))->script_handle();
  const size_t before = holder->children().size();
  // Null is accepted quietly: there is no result, no report, and the holder keeps its children.
  EXPECT_TRUE(call("_global_slc", "delete_widget(widget)", {0u}).empty());
  EXPECT_EQ(holder->children().size(), before);
  call("_global_slc", "delete_widget(widget)", {h});
  EXPECT_EQ(ui_widget::from_script_handle(h), nullptr);
  EXPECT_EQ(ui_widget::from_script_handle(child), nullptr);
  // The count drops by one and not by two, as the second widget hung under the first and not under
  // the holder.
  EXPECT_EQ(holder->children().size(), before - 1);
}

TEST_F(WidgetClasses, a_stale_or_wrong_kind_value_is_the_bindings_fatal_report) {
  const uint32_t gone = make();
  call("_global_slc", "delete_widget(widget)", {gone});
  const uint32_t plain = make();
  const uint32_t bitmap = make_bitmap();
  // A member of one kind bound here for the check: the same rule holds for every class.
  script_library_class* cls = w().table.find_class(pooled_string("text_block_widget"));
  // The bound function does nothing, so what is tested is the check on its argument, made before
  // it would run.
  bind_member(cls, "probe_text_block()", [](text_block_widget&) {});
  // Two ways to fail: the value leads to no live widget, or it leads to one of another kind. The
  // globals check their argument against the class in their signature, so they report a widget
  // value even when casting to a bitmap.
  struct row {
    const char* cls;
    const char* signature;
    uint32_t value;
    const char* report;
  } rows[] = {
      {"widget", "show()", gone, "reference to bad or uninitialized widget value"},
      {"widget", "get_x()", 0x12345u, "reference to bad or uninitialized widget value"},
      {"text_block_widget", "probe_text_block()", bitmap, "reference to bad or uninitialized text_block_widget value"},
      {"text_block_widget", "probe_text_block()", plain, "reference to bad or uninitialized text_block_widget value"},
      {"_global_slc", "delete_widget(widget)", gone, "reference to bad or uninitialized widget value"},
      {"_global_slc", "to_bitmap_widget(widget)", gone, "reference to bad or uninitialized widget value"},
  };
  for (const row& r : rows) EXPECT_THAT(fatal_of(r.cls, r.signature, {r.value}), HasSubstr(r.report)) << r.signature;
}

TEST_F(WidgetClasses, the_casts_answer_the_same_handle_whatever_its_kind) {
  const uint32_t bitmap = make_bitmap();
  const uint32_t plain = make();
  // A cast only changes the class the script sees and does not test the kind. A mistaken cast
  // therefore goes unnoticed until a member of that class is called.
  for (const char* cast : {"to_bitmap_widget(widget)", "to_text_block_widget(widget)"}) {
    EXPECT_EQ(global(cast, {bitmap}), bitmap) << cast;
    EXPECT_EQ(global(cast, {plain}), plain) << cast;
    EXPECT_EQ(global(cast, {0u}), 0u) << cast;
  }
}

TEST_F(WidgetClasses, delete_widget_refuses_the_two_containers) {
  // The two entries need one common type for the braced list, hence the cast on the holder.
  for (widget* container : {static_cast<widget*>(holder), hud}) {
    EXPECT_THAT(fatal_of("_global_slc", "delete_widget(widget)", {container->script_handle()}),
                HasSubstr("delete_widget(widget)"));
    EXPECT_EQ(ui_widget::from_script_handle(container->script_handle()), container) << "still there";
  }
}

TEST_F(WidgetClasses, delete_widget_refuses_the_parts_of_other_widgets) {
  // Three sorts of protected part: a digit inside the holder's timer, a widget under the HUD and
  // not the holder, and a line that a text block made for itself.
  const widget* digit = holder->get_timer()->digit(3);
  widget* hud_part = new widget("panel", hud, 0.0f, 0.0f);
  const uint32_t block = global("create_text_block_widget(str,str)", {text("wfont"), text("two words")});
  // Null if the block made no children; the loop then skips this case.
  const widget* line = as_widget(block)->children().empty() ? nullptr : as_widget(block)->children()[0];
  for (const widget* part : {digit, static_cast<const widget*>(hud_part), line}) {
    if (part == nullptr) continue;
    EXPECT_THAT(fatal_of("_global_slc", "delete_widget(widget)", {part->script_handle()}),
                HasSubstr("delete_widget(widget): "))
        << part->get_name().c_str();
    EXPECT_NE(ui_widget::from_script_handle(part->script_handle()), nullptr) << "still there";
  }
  // The timer itself is the holder's child and goes; the holder forgets it.
  call("_global_slc", "delete_widget(widget)", {global("create_timer_widget()")});
  // create_timer_widget() hands out the timer the holder already has and does not build one. Once
  // that timer is deleted, the next call has only null to give.
  EXPECT_EQ(holder->get_timer(), nullptr);
  EXPECT_EQ(global("create_timer_widget()"), 0u);
}

TEST_F(WidgetClasses, the_holder_and_the_screen_safe_values) {
  EXPECT_EQ(global("get_widget_holder()"), holder->script_handle());
  // These are pixels and not fractions: the safe area leaves 60 of 640 on the left and right and
  // 40 of 480 at the top and bottom.
  struct row {
    const char* signature;
    float value;
  } rows[] = {{"get_screensafe_left()", 60.0f},
              {"get_screensafe_top()", 40.0f},
              {"get_screensafe_right()", 580.0f},
              {"get_screensafe_bottom()", 440.0f},
              {"get_hero_status_widget_bottom()", 0.0f}};  // no HUD of the hero here
  for (const row& r : rows) EXPECT_EQ(library_world::num(global(r.signature)), r.value) << r.signature;
}

TEST_F(WidgetClasses, without_a_level_the_holder_is_null_and_hiding_all_does_nothing) {
  delete lg.g().script_widget_layer;
  // The game's pointer and the fixture's own are both cleared after the delete, so nothing that
  // runs later can reach the dead holder through them.
  lg.g().script_widget_layer = nullptr;
  holder = nullptr;
  EXPECT_EQ(global("get_widget_holder()"), 0u);
  global_void("hide_all_widgets()");
  // Asking for the holder or hiding everything copes without one, but a new widget needs a parent,
  // so creating is refused with a report that names the call.
  EXPECT_THAT(fatal_of("_global_slc", "create_rect_widget()", {}), HasSubstr("create_rect_widget()"));
}

}  // namespace
}  // namespace zv
