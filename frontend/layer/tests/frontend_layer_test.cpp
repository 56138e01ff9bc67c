// The front end's entries of the game's seam: the layers, bitmaps and texts the game asks for.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/frontend_services.h"
#include "frontend/layer/frontend_layer.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"

namespace zv {
namespace {

class FrontendLayer : public testing_support::widget_test {
protected:
  FrontendLayer() : saved_(get_frontend_services()), saved_hooks_(get_widget_game_hooks()) { install_frontend_layer(); }
  ~FrontendLayer() override {
    set_frontend_services(saved_);
    set_widget_game_hooks(saved_hooks_);
  }
  frontend_services saved_;
  widget_game_hooks saved_hooks_;
};

TEST_F(FrontendLayer, the_script_layer_is_the_holder_with_its_timer_and_the_hud_layer_a_plain_root) {
  const frontend_services& fs = get_frontend_services();
  std::unique_ptr<ui_widget> holder(fs.make_layer(ui_layer_kind::script_widgets, "script widg holder"));
  auto* h = dynamic_cast<game_timer_widget*>(holder.get());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->get_timer(), nullptr);
  std::unique_ptr<ui_widget> hud(fs.make_layer(ui_layer_kind::hud, "interface"));
  auto* w = dynamic_cast<widget*>(hud.get());
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->get_name().c_str(), "interface");
  EXPECT_TRUE(w->children().empty());
}

TEST_F(FrontendLayer, a_bitmap_takes_the_description_s_texture_layer_place_and_scale) {
  sized_texture("rzelvar", 64, 32);
  ui_bitmap_desc d;
  d.name = "Loading Zelvar";
  d.texture = "LOADTEX\\rzelvar";
  d.layer = 5;
  d.x = 0.7f, d.y = 0.2f;
  d.scale_x = 0.5f, d.scale_y = 0.99f;
  std::unique_ptr<ui_widget> made(get_frontend_services().make_bitmap(d));
  auto* b = static_cast<bitmap_widget*>(made.get());
  EXPECT_TRUE(b->is_valid());
  EXPECT_FLOAT_EQ(b->get_width(), 0.1f);
  EXPECT_EQ(b->get_layer(), 5);
  EXPECT_FLOAT_EQ(b->get_x(), 0.7f);
  EXPECT_FLOAT_EQ(b->get_scale(1), 0.99f);
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(LOADTEX\\)"));
}

TEST_F(FrontendLayer, a_text_takes_the_justification_as_its_anchor_and_the_colour_and_scales) {
  struct row {
    int justify_x, justify_y;
    int align_x, align_y;
  } rows[] = {{0, 0, 0, 2}, {1, 1, 1, 0}, {2, 2, 2, 1}};
  for (const row& r : rows) {
    ui_text_desc d;
    d.name = "Please Wait";
    d.text = "wait";
    d.font = "wfont";
    d.x = 0.5f, d.y = 0.85f;
    d.layer = 4;
    d.color = 0x80FF0000u;
    d.scale = 0.5f;
    d.text_scale_x = 2.0f, d.text_scale_y = 3.0f;
    d.justify_x = r.justify_x, d.justify_y = r.justify_y;
    std::unique_ptr<ui_widget> made(get_frontend_services().make_text(d));
    auto* t = static_cast<text_widget*>(made.get());
    EXPECT_EQ(t->align_x, r.align_x);
    EXPECT_EQ(t->align_y, r.align_y);
    EXPECT_EQ(t->get_layer(), 4);
    EXPECT_FLOAT_EQ(t->get_scale(0), 1.0f);
    EXPECT_FLOAT_EQ(t->get_scale(1), 1.5f);
    EXPECT_FLOAT_EQ(t->get_rel_corner_color(0)[0], 1.0f);
    EXPECT_NEAR(t->get_rel_corner_color(0)[3], 128.0f / 255, 1e-6f);
  }
}

TEST_F(FrontendLayer, the_interface_projection_and_the_subtitle_entries_are_the_front_end_s) {
  const frontend_services& fs = get_frontend_services();
  EXPECT_EQ(fs.interface_render_begin, &interface_render_begin);
  EXPECT_NE(fs.setup_subtitles, nullptr);
  EXPECT_NE(fs.clear_subtitles, nullptr);
  EXPECT_NE(fs.advance_subtitles, nullptr);
  EXPECT_NE(fs.render_subtitle, nullptr);
  EXPECT_EQ(get_widget_game_hooks().state_step(), 0) << "no game";
  EXPECT_FLOAT_EQ(get_widget_game_hooks().world_time(), 0.0f) << "no world";
}

}  // namespace
}  // namespace zv
