// The widget base: the pixel rule, the tree's layers and depths, absolute geometry and colour,
// show and hide with kept visibility, pause hiding, drawing by layer, layer_z, to_screen, the
// interface projection and what a widget's end does to its tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/widget.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

// A widget that notes its name when it is drawn.
class drawn_widget : public widget {
public:
  // The log is kept by reference, so the vector must outlive the widget; the tests declare it
  // before the root widget that owns the rest.
  drawn_widget(const char* name, widget* parent, std::vector<std::string>& log) : widget(name, parent, 0, 0), log_(log) {}
  void render() override {
    // Noted before the children are drawn, so a parent's name stands ahead of its subtree's in the
    // log. Without the render_children call below, nothing under this widget would be logged.
    log_.push_back(get_name().c_str());
    render_children();
  }

private:
  std::vector<std::string>& log_;
};

using Widget = testing_support::widget_test;

TEST_F(Widget, positions_follow_the_pixel_rule) {
  // Inputs and the fractions they must become. From -1 up to just below 2 a value is kept as a
  // fraction; at 2 or at -1.5 it counts as pixels of a 640 x 480 screen: 2 / 640 = 0.003125, -1.5
  // / 640 = -0.00234375, 480 / 480 = 1. The rows don't pin down where between -1.5 and -1 the
  // change falls.
  struct row {
    float x, y;
    float want_x, want_y;
  } rows[] = {
      {320, 240, 0.5f, 0.5f}, {1.5f, -1.0f, 1.5f, -1.0f}, {2.0f, 0.0f, 0.003125f, 0.0f},
      {-1.5f, 0.0f, -0.00234375f, 0.0f}, {1.999f, -0.999f, 1.999f, -0.999f}, {0.0f, 480.0f, 0.0f, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
    // The constructor and move_to must convert alike, so each row goes through both. Without a
    // parent the absolute position equals the relative one.
    widget made("w", nullptr, r.x, r.y);
    EXPECT_FLOAT_EQ(made.get_x(), r.want_x);
    EXPECT_FLOAT_EQ(made.get_y(), r.want_y);
    widget moved("w", nullptr, 0, 0);
    moved.move_to(r.x, r.y);
    EXPECT_FLOAT_EQ(moved.get_abs_x(), r.want_x);
    EXPECT_FLOAT_EQ(moved.get_abs_y(), r.want_y);
  }
}

TEST_F(Widget, a_child_takes_its_parent_s_layer_one_level_deeper_and_set_layer_moves_the_subtree) {
  widget root("root", nullptr, 0, 0);
  root.set_layer(3);
  // Children are made with new and never deleted here, because the parent deletes them at its own
  // end. The layer is set on the root first, so the child has to pick up the 3 while it is
  // constructed.
  auto* child = new widget("child", &root, 0, 0);
  auto* grandchild = new widget("grandchild", child, 0, 0);
  EXPECT_EQ(child->get_layer(), 3);
  EXPECT_EQ(child->get_depth(), 1);
  EXPECT_EQ(grandchild->get_depth(), 2);
  root.set_layer(5);
  EXPECT_EQ(child->get_layer(), 5);
  EXPECT_EQ(grandchild->get_layer(), 5);
  // A layer set further down spreads only downwards: the root stays on 5 while the grandchild
  // follows to 7.
  child->set_layer(7);
  EXPECT_EQ(root.get_layer(), 5);
  EXPECT_EQ(grandchild->get_layer(), 7);
  // Any integer: only the script function holds layers to 0..11.
  child->set_layer(40);
  EXPECT_EQ(grandchild->get_layer(), 40);
}

TEST_F(Widget, a_child_s_absolute_geometry_adds_positions_and_rotations_and_multiplies_scales) {
  widget parent("parent", nullptr, 0.25f, 0.25f);
  parent.set_scale(2.0f);
  parent.set_rotation(0.5f);
  auto* child = new widget("child", &parent, 0.1f, 0.1f);
  child->set_scale(0.5f);
  child->set_rotation(0.25f);
  // 0.25 + 0.1: the parent's scale of 2 and its rotation of 0.5 neither stretch nor turn the
  // child's offset. The scales give 2 * 0.5 = 1, the rotations 0.5 + 0.25 = 0.75.
  EXPECT_FLOAT_EQ(child->get_abs_x(), 0.35f);
  EXPECT_FLOAT_EQ(child->get_abs_y(), 0.35f);
  EXPECT_FLOAT_EQ(child->get_abs_scale(0), 1.0f);
  EXPECT_FLOAT_EQ(child->get_abs_scale(1), 1.0f);
  EXPECT_FLOAT_EQ(child->get_abs_rotation(), 0.75f);
  // Moving the parent refreshes the child at once, with no frame in between: 0.5 + 0.1 = 0.6.
  parent.move_to(0.5f, 0.0f);
  EXPECT_FLOAT_EQ(child->get_abs_x(), 0.6f);
  // A detached child takes nothing more from its parent.
  child->set_detached();
  parent.move_to(0.0f, 0.0f);
  parent.set_scale(4.0f);
  // Both updates are asked for explicitly, so the unchanged values prove that detaching holds even
  // against a recomputation and not just against the parent's own push.
  child->update_abs_position();
  child->update_abs_scale();
  EXPECT_FLOAT_EQ(child->get_abs_x(), 0.6f);
  EXPECT_FLOAT_EQ(child->get_abs_scale(0), 1.0f);
}

TEST_F(Widget, corner_colours_multiply_corner_by_corner) {
  widget parent("parent", nullptr, 0, 0);
  // Four corners of r, g, b, a: red, green, blue, and white at half alpha. Each corner differs, so
  // a mix-up of corners would show. With the child's 0.5 on every channel, corner 3 becomes 0.5,
  // 0.5, 0.5 and alpha 0.5 * 0.5 = 0.25.
  float colors[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5f};
  parent.set_corner_colors(colors);
  auto* child = new widget("child", &parent, 0, 0);
  child->set_color(0.5f, 0.5f, 0.5f, 0.5f);
  const float want[4][4] = {{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.25f}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(child->get_abs_corner_color(c)[k], want[c][k]) << c << " " << k;
  // set_color of three channels keeps corner 0's alpha on every corner.
  child->set_alpha(0.5f);
  child->set_color(0.2f, 0.3f, 0.4f);
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(child->get_rel_corner_color(c)[3], 0.5f);
  EXPECT_FLOAT_EQ(child->get_corner_color(2).z, 0.4f);
  EXPECT_FLOAT_EQ(child->get_corner_color(4).x, 0.0f) << "black outside 0..3";
  // fade_to takes corner 0's r, g, b to every corner.
  float mixed[16] = {0.1f, 0.2f, 0.3f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  widget faded("faded", nullptr, 0, 0);
  faded.set_corner_colors(mixed);
  // With no start delay and no duration the fade lands on the next frame, so one frame_advance of
  // any length is enough. Corners 1 to 3 were white and must now carry 0.1 in red as corner 0
  // does.
  faded.fade_to(0, 0, 0.25f);
  faded.frame_advance(0.1f);
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(faded.get_rel_corner_color(c)[0], 0.1f);
    EXPECT_FLOAT_EQ(faded.get_rel_corner_color(c)[3], 0.25f);
  }
}

TEST_F(Widget, a_child_that_keeps_its_visibility_comes_back_only_when_it_was_shown) {
  // A child that keeps its visibility returns to what it was before the parent was hidden. One
  // that doesn't is shown with the parent even if it had been hidden by itself, as the last row
  // has it.
  struct row {
    bool keeps, shown_before, shown_after;
  } rows[] = {{true, true, true}, {true, false, false}, {false, true, true}, {false, false, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "keeps " << r.keeps << ", shown before " << r.shown_before);
    widget parent("parent", nullptr, 0, 0);
    auto* child = new widget("child", &parent, 0, 0);
    if (r.keeps) child->set_keeps_visibility();
    parent.show();  // passes a child that keeps its visibility by
    if (r.keeps && r.shown_before) child->show();
    if (!r.keeps && !r.shown_before) child->hide();
    EXPECT_EQ(child->is_shown(), r.shown_before);
    parent.hide();
    EXPECT_FALSE(child->is_shown());
    parent.show();
    EXPECT_EQ(child->is_shown(), r.shown_after);
  }
}

TEST_F(Widget, hide_finishes_the_pending_moves_of_the_subtree) {
  widget parent("parent", nullptr, 0, 0);
  auto* child = new widget("child", &parent, 0, 0);
  parent.show();
  // Both moves have run for only 0.5 s of their 2 s when the parent is hidden, so finding the
  // exact targets afterwards means hide jumped there.
  parent.move_to(0, 2, 0.5f, 0.5f);
  child->move_to(0, 2, 0.25f, 0);
  parent.frame_advance(0.5f);
  parent.hide();
  EXPECT_FLOAT_EQ(parent.get_x(), 0.5f);
  EXPECT_FLOAT_EQ(parent.get_y(), 0.5f);
  EXPECT_FLOAT_EQ(child->get_x(), 0.25f);
  EXPECT_FALSE(parent.is_wevents_pending());
  EXPECT_FALSE(child->is_wevents_pending());
}

TEST_F(Widget, the_pause_step_hides_flagged_widgets_and_a_root_that_cleared_the_flag_draws_only_its_other_children) {
  std::vector<std::string> drawn;
  drawn_widget hud("hud", nullptr, drawn);
  // Cleared on the root as well, or the pause would stop the root's drawing and with it the whole
  // tree. The child named flagged needs no call, since a new widget carries the flag from the
  // start.
  hud.set_flag(WIDGET_HIDDEN_DURING_PAUSE, false);
  new drawn_widget("flagged", &hud, drawn);
  auto* plain = new drawn_widget("unflagged", &hud, drawn);
  plain->set_flag(WIDGET_HIDDEN_DURING_PAUSE, false);
  hud.show();
  EXPECT_EQ(hud.get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
  widget fresh("fresh", nullptr, 0, 0);
  EXPECT_EQ(fresh.get_flags(), static_cast<uint32_t>(WIDGET_HIDDEN_DURING_PAUSE)) << "a new widget: hidden, the pause flag alone";
  // The pause only withholds drawing: the root still counts as shown. state_step is shared by the
  // whole program, so it is set back to 1 below, before the second drawing.
  state_step = game_pause_step;
  ASSERT_TRUE(hud.is_shown());
  hud.render();
  EXPECT_EQ(drawn, (std::vector<std::string>{"hud", "unflagged"}));
  state_step = 1;
  drawn.clear();
  hud.render();
  EXPECT_EQ(drawn, (std::vector<std::string>{"hud", "flagged", "unflagged"}));
}

TEST_F(Widget, is_faded_unless_every_corner_s_alpha_is_exactly_one) {
  widget w("w", nullptr, 0, 0);
  EXPECT_FALSE(w.is_faded());
  // The test is for exactly 1, without tolerance: even 0.999 counts as faded.
  w.set_alpha(0.999f);
  EXPECT_TRUE(w.is_faded());
  w.set_alpha(1.0f);
  EXPECT_FALSE(w.is_faded());
}

TEST_F(Widget, the_edges_take_the_origin_and_the_scale) {
  // The numbers fit a widget of size 1 by 1. With its origin in the middle, the left edge is 0.5 -
  // 0.5 * 1 = 0; at scale 0.5 the top is 0.5 - 0.5 * 0.5 = 0.25.
  widget w("w", nullptr, 0.5f, 0.5f);
  w.set_origin(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(w.get_left(), 0.0f);
  EXPECT_FLOAT_EQ(w.get_right(), 1.0f);
  w.set_scale(0.5f);
  EXPECT_FLOAT_EQ(w.get_top(), 0.25f);
  EXPECT_FLOAT_EQ(w.get_bottom(), 0.75f);
}

TEST_F(Widget, children_draw_by_layer_in_the_order_they_were_added) {
  std::vector<std::string> drawn;
  widget root("root", nullptr, 0, 0);
  const struct {
    const char* name;
    int layer;
  } kids[] = {{"first on 2", 2}, {"on 0", 0}, {"second on 2", 2}};
  for (const auto& k : kids) new drawn_widget(k.name, &root, drawn);
  // Layers are set after construction because a new child takes its parent's layer. The children
  // stay in the order they were added, so index i matches the table's row.
  for (size_t i = 0; i < 3; ++i) root.children()[i]->set_layer(kids[i].layer);
  root.show();
  root.render();
  // Drawn twice, so that anything the first pass left behind in the ordering would show in the
  // second.
  root.render();
  EXPECT_EQ(drawn, (std::vector<std::string>{"on 0", "first on 2", "second on 2", "on 0", "first on 2", "second on 2"}));
}

TEST_F(Widget, layer_z_falls_by_layer_and_by_depth) {
  widget root("root", nullptr, 0, 0);
  auto* child = new widget("child", &root, 0, 0);
  auto* grandchild = new widget("grandchild", child, 0, 0);
  // The expected values follow (12 - layer) * 83.33333 - depth * 0.8333333 + 0.0001. The root on
  // layer 0 at depth 0 gives 1000.0001; on layer 11 it gives 83.33343, and the grandchild at depth
  // 2 lies 1.6666666 below that.
  EXPECT_FLOAT_EQ(root.layer_z(), 1000.0001f);
  EXPECT_FLOAT_EQ(child->layer_z(), 12 * 83.33333f - 0.8333333f + 0.0001f);
  root.set_layer(11);
  EXPECT_FLOAT_EQ(root.layer_z(), 83.33343f);
  EXPECT_FLOAT_EQ(grandchild->layer_z(), 83.33333f - 2 * 0.8333333f + 0.0001f);
}

TEST_F(Widget, to_screen_scales_turns_moves_and_tints_a_corner) {
  widget w("w", nullptr, 0.5f, 0.25f);
  w.set_scale(2.0f, 1.0f);
  w.set_rotation(1.5707964f);
  // Only corner 1 is at half strength, so the tint read back at the end shows that the last
  // argument of to_screen picks the corner.
  float colors[16] = {1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1};
  w.set_corner_colors(colors);
  float p[2] = {0.1f, 0.0f};
  float c[4] = {1, 1, 1, 1};
  // The point and the colour are both changed in place. The turn is made in screen fractions,
  // before the step to pixels, so no aspect ratio enters into it.
  w.to_screen(p, c, 1);
  // (0.2, 0) turned a quarter: (0, 0.2), then at (0.5, 0.45) of a 640 x 480 screen.
  EXPECT_NEAR(p[0], 320.0f, 1e-3f);
  EXPECT_NEAR(p[1], 216.0f, 1e-3f);
  EXPECT_FLOAT_EQ(c[3], 0.5f);
}

TEST_F(Widget, a_delayed_show_or_hide_happens_when_its_time_has_run_out) {
  widget w("w", nullptr, 0, 0);
  // 1 asks for showing and 2, further down, for hiding. Two frames of 0.25 s use up the 0.5 s
  // exactly, and the change falls on that second frame.
  w.set_delayed_visibility(1, 0.5f);
  w.frame_advance(0.25f);
  EXPECT_FALSE(w.is_shown());
  w.frame_advance(0.25f);
  EXPECT_TRUE(w.is_shown());
  w.set_delayed_visibility(2, 0.1f);
  w.clear_events();
  w.frame_advance(1.0f);
  EXPECT_TRUE(w.is_shown()) << "clear_events cancelled the hide";
}

TEST_F(Widget, a_widget_s_end_takes_it_off_its_parent_and_ends_its_children) {
  // On the heap, since the test itself ends the root and looks at what remains.
  auto* root = new widget("root", nullptr, 0, 0);
  auto* a = new widget("a", root, 0, 0);
  auto* b = new widget("b", root, 0, 0);
  auto* under_b = new widget("under b", b, 0, 0);
  // Handles are taken while the widgets live: after the deletion the pointers may no longer be
  // used, but a handle can still be looked up and must then answer null.
  const uint32_t b_handle = b->script_handle(), under_handle = under_b->script_handle();
  // A deleted child has to leave its parent's list, or the root would delete it a second time at
  // its own end.
  delete a;
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(root->children()[0], b);
  root->delete_child(under_b);  // not root's child: nothing happens
  EXPECT_NE(ui_widget::from_script_handle(under_handle), nullptr);
  delete root;
  EXPECT_EQ(ui_widget::from_script_handle(b_handle), nullptr);
  EXPECT_EQ(ui_widget::from_script_handle(under_handle), nullptr);
}

TEST_F(Widget, the_interface_projection_is_set_for_the_interface_and_given_back) {
  testing_support::scoped_instance<geometry_manager> geometry;
  matrix4x4 camera;
  // A scale unlike the identity in each axis, so it is visible whether a matrix was replaced,
  // restored or left alone.
  camera.make_scale(vector3d(3.0f, 2.0f, 0.5f));
  geometry->set_xform(geometry_manager::PROJECTION, camera);
  geometry->set_xform(geometry_manager::WORLD, camera);
  interface_render_begin();
  // The renderer's scene too: an entity widget's mesh is placed in the interface space.
  EXPECT_TRUE(gfx.called("gfxSetViewMatrix"));
  const matrix4x4& p = geometry->get_xform(geometry_manager::PROJECTION);
  EXPECT_FLOAT_EQ(p.m[0], 1.0f);
  // 640 / 480 = 1.3333334, the screen's aspect ratio on the y axis.
  EXPECT_FLOAT_EQ(p.m[5], 1.3333334f);
  EXPECT_FLOAT_EQ(p.m[10], 1.0f);
  EXPECT_FLOAT_EQ(geometry->get_xform(geometry_manager::WORLD).m[0], 1.0f);
  // Only the projection comes back to the caller's 3. The world matrix keeps the identity that the
  // begin call set.
  interface_render_end();
  EXPECT_FLOAT_EQ(geometry->get_xform(geometry_manager::PROJECTION).m[0], 3.0f);
  EXPECT_FLOAT_EQ(geometry->get_xform(geometry_manager::WORLD).m[0], 1.0f) << "world and view are the caller's";
}

}  // namespace
}  // namespace zv
