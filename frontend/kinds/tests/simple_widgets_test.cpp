// The small widget kinds: the mesh widget's matrix and draw parameters, the six-tile picture, the
// fluid bar's run toward its value in each fill direction, the scaling bitmap's growth and its end,
// the shade's quad, and the script's makers.
#include "frontend/kinds/simple_widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frontend/testing/widget_test_fixture.h"

namespace zv {
namespace {

// Single precision, so the half turn passed to set_rotation has the type the widget takes.
constexpr float pi = std::numbers::pi_v<float>;

// Draws nothing and counts its render calls, so a test can tell that a parent's render reached its
// children even when the parent itself put nothing on the screen.
class counting_widget : public widget {
public:
  explicit counting_widget(widget* parent) : widget("counted", parent, 0.0f, 0.0f) {}
  void render() override { ++draws; }
  int draws = 0;
};

// One fixture serves all the suites. The aliases below only give each widget kind its own suite
// name in the test report, with the same set-up and the same graphics recorder.
class SimpleWidgets : public testing_support::widget_test {};

using VrepWidget = SimpleWidgets;
using Bitmap6Widget = SimpleWidgets;
using FluidBarWidget = SimpleWidgets;
using ScalingBitmapWidget = SimpleWidgets;
using ShadeWidget = SimpleWidgets;

TEST_F(VrepWidget, the_mesh_draws_at_the_widgets_place_with_its_scales) {
  widget parent("parent", nullptr, 0.0f, 0.0f);
  parent.set_scale(0.5f, 2.0f);
  // The constructor splits the file name: the folder goes to the mesh path and the bare name,
  // without its extension, to the load, as the next two checks show.
  auto* w = new vrep_widget("interface\\meshes\\dial.pcmesh", "dial", &parent, 0.25f, 0.75f);
  EXPECT_TRUE(gfx.called("gfxSetMeshPath(interface\\meshes\\)"));
  EXPECT_TRUE(gfx.called("gfxLoadMesh(dial)"));
  ASSERT_NE(w->get_mesh(), nullptr);
  parent.show();
  w->set_scale(0.2f, 0.4f);
  w->render();
  ASSERT_EQ(gfx.mesh_adds.size(), 1u);
  const auto& add = gfx.mesh_adds[0];
  ASSERT_TRUE(add.has_params);
  EXPECT_EQ(add.params.flags, GFX_RP_SCALE);
  // The widget's scales are multiplied by the parent's: 0.5 * 0.2 = 0.1 across and 2.0 * 0.4 = 0.8
  // down. Depth takes the parent's 0.5 alone.
  EXPECT_FLOAT_EQ(add.params.scale[0], 0.1f);
  EXPECT_FLOAT_EQ(add.params.scale[1], 0.8f);
  EXPECT_FLOAT_EQ(add.params.scale[2], 0.5f) << "the parent's absolute x scale";
  // The position row: ((x - 0.5) * 2, (0.5 - y) * 2, layer_z); no turn at rotation 0.
  EXPECT_NEAR(add.matrix.m[12], -0.5f, 1e-5f);
  // Screen y runs down and interface y runs up, so 0.75 gives (0.5 - 0.75) * 2 = -0.5, in the
  // lower half.
  EXPECT_NEAR(add.matrix.m[13], -0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(add.matrix.m[14], w->layer_z());
  // The scale travels in the draw parameters and not in the matrix, so this entry is 1 although
  // the x scale is 0.1.
  EXPECT_FLOAT_EQ(add.matrix.m[0], 1.0f);
  // The turn shows in get_world at once, with no frame or render in between.
  w->set_rotation(pi);
  EXPECT_NEAR(w->get_world().m[0], -1.0f, 1e-5f) << "half a turn about (0, -1, 0) flips x";
  EXPECT_NEAR(w->get_world().m[5], 1.0f, 1e-5f);
  // Both axes are vertical, so m[5] keeps its 1 through both turns while m[0] goes to -1 and back.
  w->rotate_about(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  w->frame_advance(1.0f);
  EXPECT_NEAR(w->get_world().m[0], 1.0f, 1e-5f) << "turned back about the new axis";
  EXPECT_NEAR(w->get_world().m[5], 1.0f, 1e-5f);
  parent.delete_child(w);
  EXPECT_EQ(gfx.mesh_count("dial"), 0) << "released with the widget";
}

TEST_F(VrepWidget, a_mesh_that_does_not_load_leaves_only_the_children_drawn) {
  // The name must be on the missing list before the widget is made, because the constructor does
  // the loading.
  gfx.missing.push_back("gone");
  vrep_widget w("gone.pcmesh", "vrep", nullptr, 0.0f, 0.0f);
  auto* child = new counting_widget(&w);
  w.show();
  w.render();
  EXPECT_EQ(w.get_mesh(), nullptr);
  EXPECT_TRUE(gfx.mesh_adds.empty());
  EXPECT_EQ(child->draws, 1);
}

TEST_F(Bitmap6Widget, six_tiles_of_the_base_name_cover_the_screen) {
  bitmap6_widget w("backdrop", nullptr, 0.0f, 0.0f, "B");
  // The tiles are B0 to B5, each loaded once by the constructor, before anything is shown or
  // drawn.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(gfx.texture_count(("B" + std::to_string(i)).c_str()), 1) << i;
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(tga\\)"));
  ASSERT_EQ(w.children().size(), 6u);
  EXPECT_STREQ(w.children()[3]->get_name().c_str(), "bg");
  w.show();
  w.render();
  ASSERT_EQ(gfx.quads.size(), 6u);
  // Left, top, right and bottom in pixels, row by row in the order the tiles draw. The widths 128
  // + 256 + 256 make the 640 of the screen; two rows of 256 reach 512, so the lower row runs 32
  // pixels past the bottom edge at 480.
  const float want[6][4] = {{0, 0, 128, 256},   {128, 0, 384, 256},   {384, 0, 640, 256},
                            {0, 256, 128, 512}, {128, 256, 384, 512}, {384, 256, 640, 512}};
  for (int i = 0; i < 6; ++i) {
    // Corner 0 is the top left and corner 3 the bottom right, so these two are enough to fix the
    // whole rectangle.
    const gfxQuad& q = gfx.quads[static_cast<size_t>(i)];
    EXPECT_NEAR(q.corner[0].x, want[i][0], 0.01f) << i;
    EXPECT_NEAR(q.corner[0].y, want[i][1], 0.01f) << i;
    EXPECT_NEAR(q.corner[3].x, want[i][2], 0.01f) << i;
    EXPECT_NEAR(q.corner[3].y, want[i][3], 0.01f) << i;
  }
}

TEST_F(Bitmap6Widget, a_missing_tile_is_undrawn_and_the_others_still_draw) {
  gfx.missing.push_back("B2");
  bitmap6_widget w("backdrop", nullptr, 0.0f, 0.0f, "B");
  w.show();
  w.render();
  EXPECT_EQ(gfx.quads.size(), 5u);
}

// The recorder's textures are 64 x 64: the map is 0.1 x 0.1333 of the screen before its scale.
TEST_F(FluidBarWidget, a_bar_filling_rightward_grows_from_its_left_end_to_half_width_in_half_a_second) {
  // Direction 1 fills rightward. The bar starts empty and moves one full value a second: 0.25 s
  // shows a quarter of the 0.1 width, 0.025, and the next 0.25 s reaches 0.05. The third row
  // checks that it stops at its target and does not run past it.
  fluid_bar_widget bar("bar", nullptr, 0.0f, 0.0f, 1, 64.0f, 64.0f, "tga\\alpha");
  bar.show();
  bar.set_val(0.5f);
  struct row {
    float dt;
    float want_x1;
  } rows[] = {{0.25f, 0.025f}, {0.25f, 0.05f}, {0.25f, 0.05f}};
  for (const row& r : rows) {
    bar.frame_advance(r.dt);
    // The sub-rectangle is left, top, right, bottom in fractions of the screen, measured within
    // the map.
    const float* s = bar.get_map()->get_subrect();
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[2], r.want_x1, 1e-6f);
    EXPECT_FLOAT_EQ(bar.get_map()->get_x(), 0.0f) << "the left end stays";
  }
  bar.render();
  ASSERT_EQ(gfx.quads.size(), 1u);
  EXPECT_NEAR(gfx.quads[0].corner[1].x - gfx.quads[0].corner[0].x, 32.0f, 0.01f) << "half of 64 pixels";
}

TEST_F(FluidBarWidget, each_fill_direction_shows_its_part_where_it_lies_on_the_full_bar) {
  // Half a bar in each direction: 0 keeps the right half, 1 the left, 2 the bottom and 3 the top.
  // Where the part cut off lies to the left or above, the map moves by that amount, 0.05 or
  // 0.0667, so the rest stays where it would be on a full bar.
  struct row {
    int direction;
    float subrect[4];
    float map_x, map_y;
  } rows[] = {
      {0, {0.05f, 0.0f, 0.1f, 0.13333334f}, 0.05f, 0.0f},
      {1, {0.0f, 0.0f, 0.05f, 0.13333334f}, 0.0f, 0.0f},
      {2, {0.0f, 0.06666667f, 0.1f, 0.13333334f}, 0.0f, 0.06666667f},
      {3, {0.0f, 0.0f, 0.1f, 0.06666667f}, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    fluid_bar_widget bar("bar", nullptr, 0.0f, 0.0f, r.direction, 64.0f, 64.0f, "tga\\alpha");
    bar.show();
    // set_abs_val puts the bar at the value with no run toward it, so a frame of no time is enough
    // to lay out the map.
    bar.set_abs_val(0.5f);
    bar.frame_advance(0.0f);
    const float* s = bar.get_map()->get_subrect();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s[k], r.subrect[k], 1e-6f) << "direction " << r.direction << " [" << k << "]";
    EXPECT_NEAR(bar.get_map()->get_x(), r.map_x, 1e-6f) << r.direction;
    EXPECT_NEAR(bar.get_map()->get_y(), r.map_y, 1e-6f) << r.direction;
  }
}

TEST_F(FluidBarWidget, the_value_setters_hold_the_values_to_the_full_value) {
  fluid_bar_widget bar("bar", nullptr, 0.0f, 0.0f, 1, 40.0f, 10.0f, "tga\\alpha");
  bar.show();
  bar.set_abs_val(0.8f);
  // Lowering the full value pulls both the target and the current value down from 0.8 to 0.5.
  bar.set_full_val(0.5f);
  EXPECT_FLOAT_EQ(bar.get_target_val(), 0.5f);
  EXPECT_FLOAT_EQ(bar.get_current_val(), 0.5f);
  bar.set_val(2.0f);
  EXPECT_FLOAT_EQ(bar.get_target_val(), 0.5f);
  bar.set_val(-1.0f);
  EXPECT_FLOAT_EQ(bar.get_target_val(), 0.0f);
  // The rate is in full bars a second, so the full value of 0.5 scales it: the bar falls from 0.5
  // to 0.25 in this quarter second.
  bar.set_empty_rate(2.0f);
  bar.frame_advance(0.25f);  // 2 * 0.5 * 0.25 down
  EXPECT_FLOAT_EQ(bar.get_current_val(), 0.25f);
}

TEST_F(FluidBarWidget, a_full_value_of_zero_shows_an_empty_bar) {
  // A share worked out as value over full would be 0 / 0 at the first of these. A NaN could spread
  // to the map's place as well as its width, hence the check on x.
  for (float full : {0.0f, -1.0f}) {
    fluid_bar_widget bar("bar", nullptr, 0.0f, 0.0f, 1, 64.0f, 64.0f, "tga\\alpha");
    bar.show();
    bar.set_full_val(full);
    bar.frame_advance(0.1f);
    const float* s = bar.get_map()->get_subrect();
    EXPECT_EQ(s[2], 0.0f) << full;
    EXPECT_FALSE(std::isnan(bar.get_map()->get_x())) << full;
  }
}

TEST_F(FluidBarWidget, changes_made_while_hidden_wait_for_the_first_shown_frame) {
  fluid_bar_widget bar("bar", nullptr, 0.0f, 0.0f, 1, 64.0f, 64.0f, "tga\\alpha");
  bar.set_val(0.5f);
  bar.frame_advance(1.0f);
  EXPECT_FLOAT_EQ(bar.get_current_val(), 0.0f);
  bar.show();
  // The hidden second is not made up: 0.1 s of shown time gives 0.1, not the target of 0.5.
  bar.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(bar.get_current_val(), 0.1f);
}

TEST_F(ScalingBitmapWidget, it_grows_toward_the_desired_size_and_stops_when_its_steps_are_done) {
  // Growth goes by whole steps, one a frame. With 2.5 steps each is 0.1 / 2.5 = 0.04 and a third
  // frame is needed, so the width ends at 0.22, past the desired 0.2. With 0 steps it stays at
  // 0.1.
  struct row {
    float steps;
    int growing_frames;
  } rows[] = {{2.0f, 2}, {2.5f, 3}, {0.0f, 0}};
  for (const row& r : rows) {
    scaling_bitmap_widget w("grow", nullptr);
    w.set_texture("icon");
    w.show();
    w.resize(0.1f, 0.1f);
    w.set_desired_scale(0.2f, 0.3f, r.steps);
    // Ten frames are more than the longest row needs, so the test also sees that nothing grows
    // after the end.
    for (int frame = 0; frame < 10; ++frame) w.frame_advance(0.01f);
    const float step = r.steps > 0.0f ? 0.1f / r.steps : 0.0f;
    EXPECT_NEAR(w.get_current_w(), 0.1f + step * static_cast<float>(r.growing_frames), 1e-5f) << r.steps;
    EXPECT_FLOAT_EQ(w.get_steps(), 0.0f) << "done: back to 0";
    EXPECT_FLOAT_EQ(w.get_step_count(), 0.0f);
    // 0.1 is the width of the 64-pixel texture on a 640-pixel screen, so the scale is the current
    // width over it.
    EXPECT_NEAR(w.get_abs_scale(0), w.get_current_w() / 0.1f, 1e-4f) << r.steps;
  }
}

TEST_F(ScalingBitmapWidget, a_growth_step_moves_it_as_the_step_says) {
  scaling_bitmap_widget w("grow", nullptr);
  w.set_texture("icon");
  w.show();
  w.move_to(0.5f, 0.5f);
  w.resize(0.1f, 0.1f);
  w.set_desired_scale(0.2f, 0.1f, 2.0f);  // no growth down: y stays
  w.frame_advance(0.01f);
  // A step of 0.05 on a width of 0.1 is growth by half; x moves back by half of that share of
  // itself, from 0.5 to 0.375.
  EXPECT_NEAR(w.get_x(), 0.5f - 0.5f * 0.05f / 0.1f / 2.0f, 1e-6f);
  EXPECT_FLOAT_EQ(w.get_y(), 0.5f);
  EXPECT_NEAR(w.get_current_h(), 0.1f, 1e-6f);
}

TEST_F(ScalingBitmapWidget, a_growth_toward_a_size_in_pixels_scales_from_the_bitmaps_width_and_its_y) {
  scaling_bitmap_widget w("grow", nullptr);
  w.set_texture("icon");  // 64 x 64: 0.1 x 0.1333 of the screen
  w.show();
  w.move_to(0.0f, 0.25f);
  w.resize(64.0f, 64.0f);
  w.set_desired_scale(128.0f, 96.0f, 2.0f);  // steps of 32 and 16 pixels
  w.frame_advance(0.01f);
  EXPECT_NEAR(w.get_abs_scale(0), (0.1f + 32.0f) / 640.0f / 0.1f, 1e-5f);
  EXPECT_NEAR(w.get_abs_scale(1), (0.25f + 16.0f) / 480.0f / (64.0f / 480.0f), 1e-5f);
  EXPECT_FLOAT_EQ(w.get_current_w(), 64.0f) << "the current size is the last resize's";
  EXPECT_FLOAT_EQ(w.get_y(), 0.25f) << "not moved";
}

TEST_F(ShadeWidget, the_shade_is_one_quad_of_its_colour_over_its_rectangle) {
  widget holder("holder", nullptr, 0.0f, 0.0f);
  shade_widget* s = create_script_shade_widget(&holder);
  EXPECT_STREQ(s->get_name().c_str(), "script shade widg");
  // Showing the holder is enough: the shade is never shown by itself, yet it draws.
  holder.show();
  s->render();
  ASSERT_EQ(gfx.quads.size(), 1u);
  const gfxQuad& q = gfx.quads[0];
  EXPECT_FLOAT_EQ(q.corner[0].x, 0.0f);
  EXPECT_FLOAT_EQ(q.corner[0].y, 0.0f);
  EXPECT_FLOAT_EQ(q.corner[3].x, 640.0f);
  EXPECT_FLOAT_EQ(q.corner[3].y, 480.0f);
  // Opaque black, with alpha in the top byte.
  EXPECT_EQ(q.corner[0].color, 0xFF000000u);
  EXPECT_FLOAT_EQ(q.depth, (1.0f - s->layer_z() / 0.02f) + 16777214.0f);
  // The two sizes are read separately: 320 is in pixels and becomes 0.5 of the width, while 0.25
  // is already a fraction of the height.
  s->resize(320.0f, 0.25f);
  s->set_rotation(1.0f);
  // Emptied so that the count below is of the second render alone.
  gfx.quads.clear();
  s->render();
  ASSERT_EQ(gfx.quads.size(), 1u);
  // Rotated corners still give one axis-aligned quad from corner 0 to corner 2.
  EXPECT_FLOAT_EQ(gfx.quads[0].corner[1].y, gfx.quads[0].corner[0].y);
  EXPECT_FLOAT_EQ(gfx.quads[0].corner[2].x, gfx.quads[0].corner[0].x);
  // The turn works on fractions before they become pixels: 0.5 * cos 1 - 0.25 * sin 1 is about
  // 0.0598, or 38.3 pixels.
  EXPECT_NEAR(gfx.quads[0].corner[3].x, (0.5f * std::cos(1.0f) - 0.25f * std::sin(1.0f)) * 640.0f, 0.01f);
}

TEST_F(ShadeWidget, a_shade_with_clear_corners_draws_only_its_children) {
  shade_widget s("shade", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  auto* child = new counting_widget(&s);
  s.show();
  s.render();
  EXPECT_TRUE(gfx.quads.empty());
  EXPECT_EQ(child->draws, 1);
}

TEST_F(SimpleWidgets, the_script_makers_name_their_widgets_and_put_them_on_layer_0) {
  widget holder("script widg holder", nullptr, 0.0f, 0.0f);
  // A layer other than 0 on the holder proves that the makers set layer 0 themselves and the
  // widgets do not take the holder's.
  holder.set_layer(4);
  // The names are part of what scripts can rely on, so they are checked letter by letter; the
  // scaling bitmap's is not formed from its kind.
  struct row {
    widget* made;
    const char* name;
  } rows[] = {
      {create_script_vrep_widget(&holder, "dial"), "script vrep widg"},
      {create_script_bitmap6_widget(&holder, "B"), "script bitmap6 widg"},
      {create_script_fluid_bar_widget(&holder, 2.7f), "script fluid_bar widg"},
      {create_script_scaling_bitmap_widget(&holder, "icon"), "script scroll_text_block widg"},
      {create_script_shade_widget(&holder), "script shade widg"},
  };
  for (const row& r : rows) {
    EXPECT_STREQ(r.made->get_name().c_str(), r.name);
    EXPECT_EQ(r.made->get_parent(), &holder);
    EXPECT_EQ(r.made->get_layer(), 0) << r.name;
  }
  // The script gives the direction as a float and the fraction is dropped toward zero: 2.7 is 2
  // and -0.5 is 0. A result outside 0 to 3, as from 4.0 or -1.0, becomes 1.
  struct direction_row {
    float given;
    int32_t direction;
  } directions[] = {{2.7f, 2}, {0.0f, 0}, {-0.5f, 0}, {3.9f, 3}, {4.0f, 1}, {-1.0f, 1}, {99.0f, 1}};
  for (const direction_row& d : directions) {
    fluid_bar_widget* bar = create_script_fluid_bar_widget(&holder, d.given);
    EXPECT_EQ(bar->get_fill_direction(), d.direction) << d.given;
    // The maker's bar is 40 by 10 pixels, kept as fractions of a 640 by 480 screen.
    EXPECT_NEAR(bar->get_width(), 40.0f / 640.0f, 1e-7f);
    EXPECT_NEAR(bar->get_height(), 10.0f / 480.0f, 1e-7f);
  }
  EXPECT_GT(gfx.texture_count("alpha"), 0);
}

}  // namespace
}  // namespace zv
