// Timed changes: the step value, the paces of moves and fades, the queue's order and the cutting of
// overlapping changes of one kind, finishing against dropping.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/widget.h"
#include "frontend/widgets/widget_event.h"

namespace zv {
namespace {

using WidgetEvent = testing_support::widget_test;

TEST_F(WidgetEvent, a_move_steps_evenly_and_arrives_one_frame_early) {
  widget w("w", nullptr, 0, 0);
  w.move_to(0, 1, 1.0f, 0.0f);
  const float want[] = {0.3333333f, 0.6666667f, 1.0f, 1.0f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(w.is_wevents_pending()) << i;
    w.frame_advance(0.25f);
    EXPECT_NEAR(w.get_x(), want[i], 1e-5f) << "step " << i;
  }
  EXPECT_FALSE(w.is_wevents_pending());
}

TEST_F(WidgetEvent, a_fade_starts_each_frame_from_its_stored_colours) {
  widget w("w", nullptr, 0, 0);
  w.fade_to(0, 1, 0.0f);
  const float want[] = {0.8888889f, 0.875f, 0.8571429f, 0.8333333f, 0.8f, 0.75f, 0.6666667f, 0.5f, 0.0f, 0.0f};
  for (size_t i = 0; i < 10; ++i) {
    w.frame_advance(0.1f);
    EXPECT_NEAR(w.get_abs_corner_color(0)[3], want[i], 2e-5f) << "step " << i;
  }
  EXPECT_FALSE(w.is_wevents_pending());
}

TEST_F(WidgetEvent, an_event_without_delay_or_duration_lands_on_the_next_frame) {
  widget w("w", nullptr, 0, 0);
  w.move_to(0, 0, 320, 240);
  EXPECT_FLOAT_EQ(w.get_x(), 0.0f);
  w.frame_advance(0.01f);
  EXPECT_FLOAT_EQ(w.get_x(), 0.5f);
  EXPECT_FLOAT_EQ(w.get_y(), 0.5f);
  EXPECT_FALSE(w.is_wevents_pending());
  w.scale_to(0, 0, 2.0f);
  w.rotate_to(0, 0, 1.0f);
  w.frame_advance(0.01f);
  EXPECT_FLOAT_EQ(w.get_scale(1), 2.0f);
  EXPECT_FLOAT_EQ(w.get_rotation(), 1.0f);
}

// A script's 0 / 0 or 1 / 0 as a start or a duration used to leave the event pending for good,
// stepping the widget by NaN, so a script waiting for it never woke. Each counts as 0.
TEST_F(WidgetEvent, a_start_or_duration_that_is_not_finite_counts_as_none) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* what;
    float start, duration;
    int frames;  // of 0.25 s until the changes are done
  };
  const row rows[] = {{"nan_start", nan, 1.0f, 4},          {"nan_duration", 0.0f, nan, 1},
                      {"infinite_start", inf, 1.0f, 4},     {"infinite_duration", 0.5f, inf, 2},
                      {"minus_infinite_duration", 0.0f, -inf, 1}, {"both_nan", nan, nan, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    widget w("w", nullptr, 0, 0);
    w.move_to(r.start, r.duration, 320, 240);
    w.fade_to(r.start, r.duration, 0.25f);
    w.rotate_to(r.start, r.duration, 1.0f);
    w.scale_to(r.start, r.duration, 2.0f);
    int frames = 0;
    while (w.is_wevents_pending() && frames < 40) {
      w.frame_advance(0.25f);
      ++frames;
    }
    EXPECT_EQ(frames, r.frames);
    EXPECT_FLOAT_EQ(w.get_x(), 0.5f);
    EXPECT_FLOAT_EQ(w.get_y(), 0.5f);
    EXPECT_FLOAT_EQ(w.get_abs_corner_color(0)[3], 0.25f);
    EXPECT_FLOAT_EQ(w.get_rotation(), 1.0f);
    EXPECT_FLOAT_EQ(w.get_scale(0), 2.0f);
  }
}

TEST_F(WidgetEvent, a_new_move_cuts_the_overlapping_one_so_each_ends_where_the_next_begins) {
  struct row {
    const char* what;
    float first_start, first_duration;    // queued first, to x = 0.5
    float wait;                           // seconds before the second
    float second_start, second_duration;  // to x = 1
    float x[8];                           // after each 0.25 s frame from the second's queuing
  } rows[] = {
      // The first jumps to its target on the next frame, the second runs on from there.
      {"queued while the first runs", 0, 2, 0.5f, 0, 1, {0.6666667f, 0.8333333f, 1, 1, 1, 1, 1, 1}},
      // The first ends at 1 s, where the second begins.
      {"a later start cuts the first", 0, 4, 0, 1, 1, {0.1666667f, 0.3333333f, 0.5f, 0.625f, 0.75f, 0.875f, 1, 1}},
      // The second would still run at 1 s, when the first begins: it reaches its target by then.
      {"the new one runs into a later one", 1, 1, 0, 0, 2, {0.3333333f, 0.6666667f, 1, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f}},
      // The first becomes a jump to its target at the shared start.
      {"equal starts", 1, 1, 0, 1, 1, {0, 0, 0, 0.625f, 0.75f, 0.875f, 1, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    widget w("w", nullptr, 0, 0);
    w.move_to(r.first_start, r.first_duration, 0.5f, 0.0f);
    if (r.wait > 0) w.frame_advance(r.wait);
    w.move_to(r.second_start, r.second_duration, 1.0f, 0.0f);
    for (int i = 0; i < 8; ++i) {
      w.frame_advance(0.25f);
      EXPECT_NEAR(w.get_x(), r.x[i], 1e-5f) << "frame " << i;
    }
    EXPECT_FALSE(w.is_wevents_pending());
  }
}

TEST_F(WidgetEvent, events_of_different_kinds_never_cut_each_other) {
  widget w("w", nullptr, 0, 0);
  w.move_to(0, 1, 1.0f, 0.0f);
  w.fade_to(0, 1, 0.0f);
  w.scale_to(0.5f, 1, 3.0f);
  for (int i = 0; i < 4; ++i) w.frame_advance(0.25f);
  EXPECT_FLOAT_EQ(w.get_x(), 1.0f);
  EXPECT_FLOAT_EQ(w.get_abs_corner_color(0)[3], 0.0f);
  EXPECT_TRUE(w.is_wevents_pending()) << "the scale runs on";
  w.frame_advance(0.5f);
  EXPECT_FLOAT_EQ(w.get_scale(0), 3.0f);
}

TEST_F(WidgetEvent, hide_finishes_a_fade_and_remove_wevents_leaves_it_where_it_is) {
  widget hidden("hidden", nullptr, 0, 0), dropped("dropped", nullptr, 0, 0);
  for (widget* w : {&hidden, &dropped}) {
    w->show();
    w->fade_to(0, 1, 0.0f);
    w->frame_advance(0.25f);
    w->frame_advance(0.25f);
  }
  hidden.hide();
  dropped.remove_wevents();
  EXPECT_FLOAT_EQ(hidden.get_abs_corner_color(0)[3], 0.0f);
  EXPECT_FLOAT_EQ(dropped.get_abs_corner_color(0)[3], 0.5f);
  EXPECT_FALSE(hidden.is_wevents_pending());
  EXPECT_FALSE(dropped.is_wevents_pending());
}

TEST_F(WidgetEvent, a_colour_event_waiting_for_its_start_puts_back_the_colours_it_began_with) {
  widget w("w", nullptr, 0, 0);
  w.color_to(2, 1, 0.0f, 0.0f, 0.0f, 1.0f);
  w.frame_advance(0.5f);
  w.set_color(0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(w.get_abs_corner_color(0)[0], 0.0f);
  w.frame_advance(0.5f);
  EXPECT_FLOAT_EQ(w.get_abs_corner_color(0)[0], 1.0f) << "set back to white before the start";
}

TEST_F(WidgetEvent, a_null_event_is_ignored) {
  widget w("w", nullptr, 0, 0);
  w.add_event(nullptr);
  EXPECT_FALSE(w.is_wevents_pending());
}

}  // namespace
}  // namespace zv
