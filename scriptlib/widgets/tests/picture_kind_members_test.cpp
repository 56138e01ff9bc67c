// The picture-like kinds' members as scripts call them: bitmaps, the scaling bitmap, the fluid
// bar, the shade and the enemy bars reached as "health_widget".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "scriptlib/widgets/tests/widget_script_test.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::library_world;

// Plays the part of a script: a widget is made through a global creator, kept as a 32-bit handle,
// and driven by naming a class and an exact member signature. The outcome is then read back along
// one of two paths, through another script member or by turning the handle into the C++ widget
// with as(). Positions and sizes come back as fractions of a 640 by 480 screen, so the expected
// values are often written as pixel divisions. The last test checks that a handle of the wrong
// kind is reported before a member can act on it.
class PictureKindMembers : public testing_support::widget_script_test {
protected:
  // Gives null both when the handle resolves to no widget and when the widget is not a T, so a
  // caller unsure of the kind checks the pointer before using it.
  template <class T>
  static T* as(uint32_t h) {
    return dynamic_cast<T*>(ui_widget::from_script_handle(h));
  }
  uint32_t square() { return global("create_bitmap_widget(str)", {text("tga\\square")}); }
  // The fluid bar tests rely on a bar made here having a full value of 1.0: a later set_val(2.0)
  // is held to 1.0.
  uint32_t bar() { return global("create_fluid_bar_widget(num)", {library_world::word(1.0f)}); }
};

// The recorder's textures are 64 by 64 pixels.
TEST_F(PictureKindMembers, resize_scales_a_bitmap_to_the_size_asked_in_pixels) {
  const uint32_t b = square();
  ASSERT_TRUE(as<bitmap_widget>(b)->is_valid());
  on_nums("bitmap_widget", b, "resize(num,num)", {32.0f, 16.0f});
  // The scale is the size asked over the texture's size: 32 / 64 = 0.5 across and 16 / 64 = 0.25
  // down.
  EXPECT_FLOAT_EQ(as<widget>(b)->get_scale(0), 0.5f);
  EXPECT_FLOAT_EQ(as<widget>(b)->get_scale(1), 0.25f);
  // Only the scaled width follows the resize, giving 0.05; get_width() still answers the texture's
  // own 0.1.
  EXPECT_FLOAT_EQ(num_of("bitmap_widget", b, "get_scaled_width()"), 32.0f / 640.0f);
  EXPECT_FLOAT_EQ(num_of("bitmap_widget", b, "get_width()"), 64.0f / 640.0f);

  // A delay of one second and a duration of zero come before the size. Eleven frames of 0.1 second
  // run past the delay, and the scale then lands at once on 128 / 64 = 2.
  on_nums("bitmap_widget", b, "resize(num,num,num,num)", {1.0f, 0.0f, 128.0f, 128.0f});
  EXPECT_TRUE(as<widget>(b)->is_wevents_pending()) << "the timed form queues its scale";
  for (int i = 0; i < 11; ++i) as<widget>(b)->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(as<widget>(b)->get_scale(0), 2.0f);
  EXPECT_FLOAT_EQ(as<widget>(b)->get_scale(1), 2.0f);
}

TEST_F(PictureKindMembers, flips_origin_subrect_colour_and_the_drawn_edges) {
  const uint32_t b = square();
  on("bitmap_widget", b, "flip_horiz()");
  on("bitmap_widget", b, "flip_vert()");
  // A horizontal flip alone takes corner 0 to corner 1; the vertical flip on top of it takes it on
  // to the opposite corner, 3.
  EXPECT_EQ(as<bitmap_widget>(b)->get_corner_map(0), 3) << "corner 0 shows the texture's bottom right";
  // Set before the colour, so that the check on c[3] can show the three-part colour leaving the
  // fourth component alone.
  as<widget>(b)->set_alpha(0.5f);
  on_nums("bitmap_widget", b, "set_color(vector3d)", {0.25f, 0.5f, 0.75f});
  const float* c = as<widget>(b)->get_rel_corner_color(3);
  EXPECT_FLOAT_EQ(c[2], 0.75f);
  EXPECT_FLOAT_EQ(c[3], 0.5f) << "keeps the alpha";
  member(b, "move_to(num,num)", {0.5f, 0.5f});
  on_nums("bitmap_widget", b, "set_origin(num,num)", {0.5f, 0.5f});
  // The texture is 64 / 640 = 0.1 wide, so an origin at half its width puts the left edge 0.05
  // before the widget's place.
  EXPECT_FLOAT_EQ(num_of("bitmap_widget", b, "get_scaled_x()"), 0.5f - 0.05f);
  on_nums("bitmap_widget", b, "set_subrect(num,num,num,num)", {0.0f, 0.0f, 0.1f, 0.1f});
  EXPECT_FLOAT_EQ(as<widget>(b)->get_subrect()[2], 0.1f) << "no pixel rule";
  // With the texture's own height, 64 / 480, the edge would be near 0.433. The subrect's 0.1
  // replaces that height and gives 0.45.
  EXPECT_FLOAT_EQ(num_of("bitmap_widget", b, "get_scaled_y()"), 0.5f - 0.05f) << "the subrect's height";
}

TEST_F(PictureKindMembers, the_scaling_bitmap_answers_the_bitmap_members_through_the_cast) {
  const uint32_t s = global("create_scaling_bitmap_widget(str)", {text("tga\\square")});
  // The script class scaling_bitmap_widget has widget as its parent, so the flips of bitmap_widget
  // are reached through this cast, which keeps pointing at the same widget.
  const uint32_t cast = global("to_bitmap_widget(widget)", {s});
  on("bitmap_widget", cast, "flip_horiz()");
  EXPECT_EQ(as<bitmap_widget>(s)->get_corner_map(0), 1);
  on_nums("scaling_bitmap_widget", s, "resize(num,num)", {32.0f, 32.0f});
  // The current width is kept in pixels while the scale is relative to the texture: 32 and 32 /
  // 64.
  EXPECT_FLOAT_EQ(as<scaling_bitmap_widget>(s)->get_current_w(), 32.0f);
  EXPECT_FLOAT_EQ(as<widget>(s)->get_scale(0), 0.5f);
  on_nums("scaling_bitmap_widget", s, "set_desired_scale(num,num,num)", {128.0f, 128.0f, 4.0f});
  EXPECT_FLOAT_EQ(as<scaling_bitmap_widget>(s)->get_steps(), 4.0f);
}

TEST_F(PictureKindMembers, the_fluid_bars_values_are_held_to_zero_and_its_full_value) {
  struct row {
    const char* signature;
    float value;
    float target;
    float shown;  // -1: not checked
  } rows[] = {
      {"set_val(num)", -5.0f, 0.0f, -1.0f},
      {"set_val(num)", 2.0f, 1.0f, -1.0f},
      {"set_abs_val(num)", 0.5f, 0.5f, 0.5f},
      {"set_full_val(num)", 0.5f, 0.5f, -1.0f},
  };
  // A fresh bar for each row keeps one row's limits out of the next. Lowering the full value to
  // 0.5 also pulls down the target the bar started with, and set_abs_val moves the shown value
  // together with the target.
  for (const row& r : rows) {
    const uint32_t b = bar();
    on_nums("fluid_bar_widget", b, r.signature, {r.value});
    EXPECT_FLOAT_EQ(as<fluid_bar_widget>(b)->get_target_val(), r.target) << r.signature << " " << r.value;
    if (r.shown >= 0.0f) {
      EXPECT_FLOAT_EQ(as<fluid_bar_widget>(b)->get_current_val(), r.shown) << r.signature;
    }
  }
}

TEST_F(PictureKindMembers, the_fluid_bar_runs_toward_its_target_at_its_rates) {
  const uint32_t b = bar();
  // Empties the shown value as well as the target, so the fill that follows starts from zero.
  on_nums("fluid_bar_widget", b, "set_abs_val(num)", {0.0f});
  on_nums("fluid_bar_widget", b, "set_fill_rate(num)", {0.5f});
  on_nums("fluid_bar_widget", b, "set_val(num)", {1.0f});
  as<widget>(b)->show();
  // One second at a fill rate of 0.5 covers half the way to 1.0. Later, 0.1 second at an empty
  // rate of 2.0 takes off 0.2 and leaves 0.3.
  as<widget>(b)->frame_advance(1.0f);
  EXPECT_FLOAT_EQ(as<fluid_bar_widget>(b)->get_current_val(), 0.5f);
  on_nums("fluid_bar_widget", b, "set_empty_rate(num)", {2.0f});
  on_nums("fluid_bar_widget", b, "set_val(num)", {0.0f});
  as<widget>(b)->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(as<fluid_bar_widget>(b)->get_current_val(), 0.3f);
  on_nums("fluid_bar_widget", b, "resize(num,num)", {320.0f, 24.0f});
  EXPECT_FLOAT_EQ(num_of("fluid_bar_widget", b, "get_width()"), 0.5f);
  EXPECT_FLOAT_EQ(num_of("fluid_bar_widget", b, "get_height()"), 0.05f);
}

TEST_F(PictureKindMembers, the_shade_resizes_from_scale_one_and_takes_its_colour) {
  const uint32_t s = global("create_shade_widget()");
  // Without the reset to scale one, this factor of 3 would turn the width of 320 / 640 = 0.5 into
  // 1.5. The height of 0.5 is already a fraction and is kept as it is.
  member(s, "scale_to(num)", {3.0f});
  on_nums("shade_widget", s, "resize(num,num)", {320.0f, 0.5f});
  EXPECT_FLOAT_EQ(as<widget>(s)->get_scale(0), 1.0f);
  EXPECT_FLOAT_EQ(num_of("shade_widget", s, "get_width()"), 0.5f);
  EXPECT_FLOAT_EQ(num_of("shade_widget", s, "get_height()"), 0.5f);
  on_nums("shade_widget", s, "set_color(vector3d,num)", {1.0f, 0.0f, 0.0f, 0.25f});
  EXPECT_FLOAT_EQ(as<widget>(s)->get_rel_corner_color(1)[0], 1.0f);
  EXPECT_FLOAT_EQ(as<widget>(s)->get_rel_corner_color(1)[3], 0.25f);
}

TEST_F(PictureKindMembers, health_widget_members_reach_every_enemy_bar) {
  entity* enemy = new entity(entity_id(), entity_flavor::ENTITY, 0u);
  entity* other = new entity(entity_id(), entity_flavor::ENTITY, 0u);
  // The three creators make different bars, yet each must be an enemy_bar_widget underneath and
  // answer to the one script class health_widget.
  for (const char* creator : {"create_enemy_health_widget(entity)", "create_enemy_status_widget(entity)",
                              "create_one_bar_enemy_status_widget(entity)"}) {
    const uint32_t h = global(creator, {enemy->script_handle()});
    auto* bar = as<enemy_bar_widget>(h);
    ASSERT_NE(bar, nullptr) << creator;
    on_nums("health_widget", h, "scale_head_icon(num)", {2.0f});  // no icon yet: nothing
    // The maximum is set first because the fill is a ratio: 25 / 50 = 0.5.
    on_nums("health_widget", h, "set_max_armor(num)", {50.0f});
    on_nums("health_widget", h, "set_current_armor(num)", {25.0f});
    EXPECT_FLOAT_EQ(bar->armor_fill(), 0.5f) << creator;
    call("health_widget", "set_critter(entity)", {h, other->script_handle()});
    EXPECT_EQ(bar->get_critter(), other);
    call("health_widget", "set_head_icon(str)", {h, text("face")});
    ASSERT_NE(bar->get_face(), nullptr);
    // Taken before the flips, as the bars need not start in the same direction. One flip must
    // negate it, and a second must bring back both the direction and the icon's place.
    const float icon_x = bar->get_face()->get_x();
    const int direction = bar->get_direction();
    on("health_widget", h, "flip_horiz()");
    EXPECT_EQ(bar->get_direction(), -direction);
    on("health_widget", h, "flip_horiz()");
    EXPECT_EQ(bar->get_direction(), direction) << creator;
    EXPECT_FLOAT_EQ(bar->get_face()->get_x(), icon_x) << creator;
    EXPECT_FLOAT_EQ(bar->get_origin_x(), direction == 1 ? 0.0f : 1.0f);
  }
  delete enemy;
  delete other;
}

TEST_F(PictureKindMembers, a_bar_member_on_another_kind_is_the_bindings_fatal_report) {
  const uint32_t b = square();
  const uint32_t text_block = global("create_text_block_widget(str,str)", {text("wfont"), text("x")});
  // These handles are live; only their kind is wrong. The report names the class the member was
  // called on, not the class of the widget that was passed.
  EXPECT_THAT(fatal_of("fluid_bar_widget", "set_val(num)", {b, library_world::word(1.0f)}),
              HasSubstr("reference to bad or uninitialized fluid_bar_widget value"));
  EXPECT_THAT(fatal_of("health_widget", "flip_horiz()", {b}), HasSubstr("reference to bad or uninitialized health_widget value"));
  EXPECT_THAT(fatal_of("bitmap_widget", "flip_vert()", {text_block}),
              HasSubstr("reference to bad or uninitialized bitmap_widget value"));
}

}  // namespace
}  // namespace zv
