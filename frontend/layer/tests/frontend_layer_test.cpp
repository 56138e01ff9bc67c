// The front end's entries of the game's seam: the layers, bitmaps and texts the game asks for.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/layer/frontend_layer.h"
#include "core/files/file_manager.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/kinds/entity_view_widget.h"
#include "core/signal/signal_manager.h"
#include "frontend/settings/game_settings.h"
#include "frontend/style/style_bonus.h"
#include "frontend/subtitles/subtitles.h"
#include "world/game/bonus_table.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/bitmap_widget.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/timer_widget.h"

namespace zv {
namespace {

// Checks the entries that install_frontend_layer puts into the game's seam by calling them through
// get_frontend_services, as game code would, and looking at the widgets, quads and settings that
// result. The fixture copies the seam and the widgets' game hooks before installing and puts both
// copies back afterwards, so a later test finds the tables as they were. Nothing else is put back:
// a test that creates settings, layouts or subtitles has to take them down itself. Makers hand
// over a raw pointer, which the tests hold in a unique_ptr and cast to the concrete widget type.
class FrontendLayer : public testing_support::widget_test {
protected:
  // The copies are taken in the initialiser list because the body overwrites both tables; saving
  // after the install would preserve the wrong state.
  FrontendLayer() : saved_(get_frontend_services()), saved_hooks_(get_widget_game_hooks()) { install_frontend_layer(); }
  ~FrontendLayer() override {
    set_frontend_services(saved_);
    set_widget_game_hooks(saved_hooks_);
  }
  frontend_services saved_;
  widget_game_hooks saved_hooks_;
};

TEST_F(FrontendLayer, the_script_layer_is_the_holder_with_its_timer_and_the_hud_layer_the_hud) {
  // The fonts are written before the HUD is made; the other tests that make a HUD keep the same
  // order.
  dir.write("frontendfont.fon", testing_support::test_font_text());
  dir.write("interface/font/E_button_icons_PC_36px.fon", testing_support::test_font_text());
  const frontend_services& fs = get_frontend_services();
  std::unique_ptr<ui_widget> holder(fs.make_layer(ui_layer_kind::script_widgets, "script widg holder"));
  auto* h = dynamic_cast<game_timer_widget*>(holder.get());
  // The dynamic_cast gives null for any other widget kind, so this line is the check that the
  // script kind really yields a game_timer_widget, and it stops the test before the pointer is
  // used.
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->get_timer(), nullptr);
  std::unique_ptr<ui_widget> hud(fs.make_layer(ui_layer_kind::hud, "interface"));
  auto* w = dynamic_cast<hud_widget*>(hud.get());
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->get_name().c_str(), "interface");
  EXPECT_EQ(w->children().size(), 6u);
  // Making the HUD layer is enough to make it the current one; no separate call registers it.
  EXPECT_EQ(current_hud(), w);
}

// A widget of another layer, as the hero's panels are: it counts its draws and its end.
class outside_widget : public ui_widget {
public:
  // The flag belongs to the test and has to outlive the widget, since the destructor writes
  // through the pointer. It lets a test see the deletion without touching the widget's freed
  // memory.
  explicit outside_widget(bool* gone) : gone_(gone) {}
  ~outside_widget() override { *gone_ = true; }
  void show() override { shown = true; }
  void hide() override { shown = false; }
  bool is_shown() const override { return shown; }
  void frame_advance(float) override { ++advances; }
  void render() override { ++renders; }
  // Moves are ignored and both coordinates stay 0, so the tests using this class depend only on
  // its shown state, its two counters and its end.
  void set_position(float, float) override {}
  float get_x() const override { return 0.0f; }
  float get_y() const override { return 0.0f; }
  bool shown = true;
  int renders = 0, advances = 0;

private:
  bool* gone_;
};

// Follows ownership through adoption: a refusal leaves the widget with the caller, while an
// acceptance passes it to the HUD, which then advances it, draws it while shown and deletes it.
TEST_F(FrontendLayer, the_hero_status_panel_adopts_an_outside_widget_draws_it_and_deletes_it_with_the_hud) {
  dir.write("frontendfont.fon", testing_support::test_font_text());
  dir.write("interface/font/E_button_icons_PC_36px.fon", testing_support::test_font_text());
  const frontend_services& fs = get_frontend_services();
  bool gone = false;
  auto* child = new outside_widget(&gone);
  EXPECT_FALSE(fs.adopt_hero_status_child(child));  // no HUD yet: the caller keeps it
  {
    std::unique_ptr<ui_widget> hud(fs.make_layer(ui_layer_kind::hud, "interface"));
    hud->show();
    // From here the HUD owns the child, so the test must not delete it. The same object that was
    // refused above is used again, which shows that the refusal did not delete it.
    ASSERT_TRUE(fs.adopt_hero_status_child(child));
    hud->frame_advance(0.1f);
    hud->render();
    EXPECT_EQ(child->renders, 1);
    EXPECT_EQ(child->advances, 1);
    child->hide();
    hud->render();
    // The second render finds the child hidden, so the count stays at 1 from the first.
    EXPECT_EQ(child->renders, 1);
    EXPECT_FALSE(gone);
  }
  // The unique_ptr deleted the HUD at the end of the block, and the child with it. The child
  // pointer now dangles, so only the flag may be read.
  EXPECT_TRUE(gone);
}

// The counterpart of adoption: the HUD draws the widget but neither advances nor deletes it, and
// both orders of destruction are tried, first the HUD before the widget, then the widget before a
// second HUD.
TEST_F(FrontendLayer, the_hud_draws_an_outside_widget_it_is_given_without_owning_it_and_either_may_go_first) {
  dir.write("frontendfont.fon", testing_support::test_font_text());
  dir.write("interface/font/E_button_icons_PC_36px.fon", testing_support::test_font_text());
  const frontend_services& fs = get_frontend_services();
  bool gone = false;
  auto* w = new outside_widget(&gone);
  EXPECT_FALSE(fs.draw_with_hud(w)) << "no HUD yet";
  {
    std::unique_ptr<ui_widget> hud(fs.make_layer(ui_layer_kind::hud, "interface"));
    hud->show();
    ASSERT_TRUE(fs.draw_with_hud(w));
    hud->frame_advance(0.1f);
    hud->render();
    EXPECT_EQ(w->renders, 1);
    EXPECT_EQ(w->advances, 0) << "its owner advances it";
    w->hide();
    hud->render();
    EXPECT_EQ(w->renders, 1) << "drawn only while shown";
  }
  EXPECT_FALSE(gone) << "the HUD went first; the widget is its owner's";
  // A new HUD knows nothing of what the earlier one drew, so the widget is handed over again
  // below.
  std::unique_ptr<ui_widget> hud(fs.make_layer(ui_layer_kind::hud, "interface"));
  hud->show();
  ASSERT_TRUE(fs.draw_with_hud(w));
  // The widget is deleted while the HUD still has it on its drawing list. The advance and render
  // that follow must notice this through the handle, as a plain stored pointer would reach freed
  // memory.
  delete w;
  EXPECT_TRUE(gone);
  hud->frame_advance(0.1f);
  hud->render();  // the widget went first: nothing left to draw, and no fault
}

TEST_F(FrontendLayer, the_hero_s_pictures_go_to_the_current_hud_s_status_panel) {
  dir.write("frontendfont.fon", testing_support::test_font_text());
  dir.write("interface/font/E_button_icons_PC_36px.fon", testing_support::test_font_text());
  sized_texture("zelvan_head", 32, 32);
  sized_texture("zelvan_stealth", 32, 32);
  const frontend_services& fs = get_frontend_services();
  fs.set_head_icon("zelvan_head");  // no HUD: nothing to do, and no fault
  std::unique_ptr<ui_widget> hud(fs.make_layer(ui_layer_kind::hud, "interface"));
  // This is the same object that the unique_ptr owns, fetched by its concrete type to reach the
  // hero_status panel; it must not be deleted through this pointer.
  hud_widget* h = current_hud();
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h->hero_status->get_head_icon()->is_valid()) << "no picture before the hero names one";
  fs.set_head_icon("zelvan_head");
  fs.set_stealth_icon("zelvan_stealth");
  EXPECT_TRUE(h->hero_status->get_head_icon()->is_valid());
  EXPECT_TRUE(h->hero_status->get_stealth_icon()->is_valid());
  EXPECT_FALSE(h->hero_status->get_stealth_icon()->is_shown()) << "until the stealth display shows it";
}

TEST_F(FrontendLayer, a_widget_takes_a_look_of_scale_colour_and_layer_in_one_call) {
  sized_texture("webtarget", 64, 48);
  ui_bitmap_desc d;
  d.name = "zip_reticle";
  d.texture = "tga\\webtarget";
  std::unique_ptr<ui_widget> made(get_frontend_services().make_bitmap(d));
  const float rgba[4] = {0.6f, 0.0f, 0.0f, 0.5f};
  // One scale value serves both axes and one colour serves all four corners, which is why the
  // checks below read each axis and loop over the corners.
  made->set_look(0.25f, rgba, 11);
  auto* b = static_cast<bitmap_widget*>(made.get());
  EXPECT_FLOAT_EQ(b->get_scale(0), 0.25f);
  EXPECT_FLOAT_EQ(b->get_scale(1), 0.25f);
  EXPECT_EQ(b->get_layer(), 11);
  for (int corner = 0; corner < 4; ++corner) {
    const float* c = b->get_abs_corner_color(corner);
    EXPECT_FLOAT_EQ(c[0], 0.6f) << corner;
    EXPECT_FLOAT_EQ(c[3], 0.5f) << corner;
  }
}

TEST_F(FrontendLayer, a_hud_bar_is_drawn_from_its_shape_at_its_place_fill_depth_and_colour) {
  const frontend_services& fs = get_frontend_services();
  // The bar's numbers are its left edge, the right end of its top edge, the right end of its
  // bottom edge, its top and its bottom, in 640 by 480 units relative to the bar's place. The two
  // right ends differ, so the bar's end is slanted.
  const ui_bar_shape shape{63.0f, 122.0f, 117.0f, 3.0f, 8.0f};
  ui_bar_draw bar;
  bar.shape = &shape;
  bar.x = 2.0f;
  bar.y = 55.0f;
  bar.fill = 0.5f;
  bar.depth = 9.5f;
  bar.rgba[0] = 0.6f;
  // Emptied first so that the count below covers this one call only.
  gfx.quads.clear();
  fs.draw_hud_bar(bar);
  ASSERT_EQ(gfx.quads.size(), 1u);
  const gfxQuad& q = gfx.quads[0];
  // The expected corners are worked out in 640 by 480 units and scaled to the actual screen, so
  // the test holds at any screen size.
  const float sx = static_cast<float>(gfxGetScreenWidth()) / 640.0f, sy = static_cast<float>(gfxGetScreenHeight()) / 480.0f;
  EXPECT_NEAR(q.corner[0].x, 65.0f * sx, 1e-3f);
  // The fill shortens each edge by its own length. The top edge is 122 - 63 = 59 long, so half of
  // it ends at 65 + 29.5 = 94.5; the bottom edge is 117 - 63 = 54 long and ends at 65 + 27 = 92.
  // The left side stays at 2 + 63 = 65.
  EXPECT_NEAR(q.corner[1].x, (65.0f + 0.5f * 59.0f) * sx, 1e-3f);
  EXPECT_NEAR(q.corner[3].x, (65.0f + 0.5f * 54.0f) * sx, 1e-3f);
  EXPECT_NEAR(q.corner[0].y, 58.0f * sy, 1e-3f);
  EXPECT_NEAR(q.corner[2].y, 63.0f * sy, 1e-3f);
  EXPECT_NEAR(q.depth, 9.5f, 1e-3f);
  ui_bitmap_desc d;
  d.name = "icon";
  d.layer = 2;
  std::unique_ptr<ui_widget> icon(fs.make_bitmap(d));
  EXPECT_FLOAT_EQ(fs.widget_depth(*icon), dynamic_cast<widget*>(icon.get())->layer_z());
}

TEST_F(FrontendLayer, the_hud_layouts_are_made_loaded_asked_and_deleted_through_the_seam) {
  dir.write("interface/global_widgets.fe", "widget interface-compass pos_x 550 pos_y 460 layer 2 flags 9 chunkend chunkend");
  // The second layout names the same widget but gives only a width, so the checks can tell merged
  // values from replaced ones.
  dir.write("interface/origin_a.fe", "widget interface-compass width 20 chunkend chunkend");
  file_manager files(file_manager_modes{false, false});
  files.set_root_name(pooled_string(dir.engine().c_str()));
  const frontend_services& fs = get_frontend_services();
  ui_layout_values v;
  EXPECT_FALSE(fs.find_hud_layout("interface-compass", v));  // no layout yet
  fs.create_hud_layouts();
  fs.load_hud_layout("global_widgets", 0);
  fs.load_hud_layout("origin_a", 1);
  // The name is asked for in capitals although the files spell it in small letters: the lookup
  // ignores case.
  ASSERT_TRUE(fs.find_hud_layout("INTERFACE-COMPASS", v));
  // Each load that names the widget pulls its place inwards by 32 and 40, even when the file gives
  // no position: across 550, 518, 486 and down 460, 420, 380. Loading one more file that names it
  // would move it again.
  EXPECT_FLOAT_EQ(v.pos_x, 486.0f);
  EXPECT_FLOAT_EQ(v.pos_y, 380.0f);
  EXPECT_FLOAT_EQ(v.width, 20.0f);
  // Neither file gives a scale, so this is the default, while the layer and flags below survive
  // from the first file.
  EXPECT_FLOAT_EQ(v.scale, 1.0f);
  EXPECT_EQ(v.layer, 2);
  EXPECT_EQ(v.flags, 9u);
  EXPECT_FALSE(fs.find_hud_layout("interface-hero_status", v));
  fs.destroy_hud_layouts();
  EXPECT_FALSE(fs.find_hud_layout("interface-compass", v));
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
  // The width is a fraction of the 640-wide screen, 64 / 640 = 0.1, and does not include the
  // scale; with scale_x of 0.5 it would otherwise read 0.05.
  EXPECT_FLOAT_EQ(b->get_width(), 0.1f);
  EXPECT_EQ(b->get_layer(), 5);
  EXPECT_FLOAT_EQ(b->get_x(), 0.7f);
  EXPECT_FLOAT_EQ(b->get_scale(1), 0.99f);
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(LOADTEX\\)"));
}

TEST_F(FrontendLayer, a_bitmap_sits_at_the_description_s_origin_of_its_picture) {
  // At 640 by 480 this size makes the picture 0.1 of the screen on both axes, so the expected
  // edges are easy to work out.
  sized_texture("webtarget", 64, 48);
  const struct {
    float origin_x, origin_y;
    float left, top;  // of the drawn quad, for a 0.1 x 0.1 picture at (0.5, 0.5)
  } rows[] = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.45f, 0.45f}, {1.0f, 0.0f, 0.4f, 0.5f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.origin_x);
    ui_bitmap_desc d;
    d.name = "zip_reticle";
    d.texture = "tga\\webtarget";
    d.x = 0.5f, d.y = 0.5f;
    d.origin_x = r.origin_x, d.origin_y = r.origin_y;
    std::unique_ptr<ui_widget> made(get_frontend_services().make_bitmap(d));
    auto* b = static_cast<bitmap_widget*>(made.get());
    EXPECT_FLOAT_EQ(b->get_origin_x(), r.origin_x);
    EXPECT_FLOAT_EQ(b->get_origin_y(), r.origin_y);
    EXPECT_NEAR(b->get_scaled_x(), r.left, 1e-6f);
    EXPECT_NEAR(b->get_scaled_y(), r.top, 1e-6f);
  }
}

TEST_F(FrontendLayer, an_entity_widget_takes_the_description_s_name_layer_and_place) {
  ui_entity_desc d;
  d.name = "TEST_1";
  d.entity_file = "items\\entities\\flyingenemybar";
  d.layer = 7;
  d.x = 0.5f, d.y = 0.25f;
  std::unique_ptr<ui_widget> made(get_frontend_services().make_entity_widget(d));
  auto* w = dynamic_cast<entity_view_widget*>(made.get());
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->get_name().c_str(), "TEST_1");
  EXPECT_EQ(w->get_layer(), 7);
  EXPECT_FLOAT_EQ(w->get_x(), 0.5f);
  EXPECT_FLOAT_EQ(w->get_y(), 0.25f);
  EXPECT_EQ(w->get_entity(), nullptr) << "no entity maker here: a widget without an entity";
  // Showing, advancing and drawing must all cope with the null entity; there is nothing to
  // compare, the calls only have to return.
  w->show();
  w->frame_advance(0.1f);
  w->render();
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
    // The colour is packed with alpha in the top byte, then red: 0x80 is 128 of 255 and 0xFF is a
    // full 1.0, as the corner colour checks below expect.
    d.color = 0x80FF0000u;
    d.scale = 0.5f;
    d.text_scale_x = 2.0f, d.text_scale_y = 3.0f;
    d.justify_x = r.justify_x, d.justify_y = r.justify_y;
    std::unique_ptr<ui_widget> made(get_frontend_services().make_text(d));
    auto* t = static_cast<text_widget*>(made.get());
    EXPECT_EQ(t->align_x, r.align_x);
    EXPECT_EQ(t->align_y, r.align_y);
    EXPECT_EQ(t->get_layer(), 4);
    // The overall scale multiplies each axis's text scale: 0.5 * 2 = 1 across and 0.5 * 3 = 1.5
    // down.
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

namespace zv {
namespace {

TEST_F(FrontendLayer, the_settings_entries_reach_the_real_flags_and_hero_name) {
  const frontend_services& fs = get_frontend_services();
  fill_bonus_table();
  fs.create_settings();
  ASSERT_NE(game_settings::instance, nullptr);
  // Another flag is set beforehand to show that switching a costume on by cheat clears it: below,
  // flag 9 is on and flag 3 is off.
  game_settings::instance->bonus_flags[3] = 1;
  // A cheat code toggles its costume, which takes the hero name.
  EXPECT_EQ(process_cheat(pooled_string("brimvoth")), 1.0f);
  EXPECT_EQ(fs.get_bonus(9), 1);
  EXPECT_EQ(fs.get_bonus(3), 0);
  EXPECT_STREQ(fs.get_hero_name(), "thugzelvy");
  // The same code again switches the costume off, and the answer is still 1, so it reports that
  // the code was recognised and not the new state.
  EXPECT_EQ(process_cheat(pooled_string("brimvoth")), 1.0f);
  EXPECT_EQ(fs.get_bonus(9), 0);
  fs.set_bonus(15, true);
  EXPECT_EQ(game_settings::instance->bonus_flags[15], 1);
  const std::string long_name(40, 'n');
  fs.set_hero_name(long_name.c_str());
  // The name's field has 32 bytes including the ending zero, so 40 letters are cut to 31.
  EXPECT_EQ(std::string(fs.get_hero_name()), std::string(31, 'n'));
  // A record read from a file may fill all 32 bytes: the answer still ends.
  for (uint32_t i = 0; i < 32; ++i) game_settings::instance->current.set_u8(save_slot::hero_name_at + i, 'z');
  EXPECT_EQ(std::string(fs.get_hero_name()), std::string(31, 'z'));
  // The unlocked level is kept per difficulty. The difficulty is set first so that the entry
  // writes and reads the record for 3, which the next check reads directly.
  game_settings::instance->set_num(packed_name("DIFFICULTY"), 3.0f);
  fs.set_max_level_unlocked(14);
  EXPECT_EQ(game_settings::instance->current.max_level_unlocked(3), 14);
  EXPECT_EQ(fs.get_max_level_unlocked(), 14);
  // The scripts' widescreen switch is the one option 5 reads.
  fs.set_widescreen(true);
  EXPECT_EQ(game_settings::instance->get_option(5), 1.0f);
  game_settings::instance->set_option(5, 0.0f);
  EXPECT_FALSE(fs.get_widescreen());
  fs.destroy_settings();
  // After this the entries must still be callable: with no settings they answer 0 or an empty
  // name, never null.
  EXPECT_EQ(game_settings::instance, nullptr);
  EXPECT_EQ(fs.get_max_level_unlocked(), 0);
  EXPECT_EQ(fs.get_bonus(15), 0);
  EXPECT_STREQ(fs.get_hero_name(), "");
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The input layer's enable_vibration asks for the player's VIBRATION option through this entry.
TEST_F(FrontendLayer, the_vibration_option_is_the_settings_vibration_value) {
  const frontend_services& fs = get_frontend_services();
  // An assertion rather than an expectation, because the next line calls through this pointer.
  ASSERT_NE(fs.vibration_option, nullptr);
  EXPECT_FALSE(fs.vibration_option()) << "no settings";
  fill_bonus_table();
  fs.create_settings();
  game_settings::instance->set_num(packed_name("VIBRATION"), 1.0f);
  EXPECT_TRUE(fs.vibration_option());
  game_settings::instance->set_num(packed_name("VIBRATION"), 0.0f);
  EXPECT_FALSE(fs.vibration_option());
  fs.destroy_settings();
}

TEST_F(FrontendLayer, the_focus_managers_signal_names_are_registered) {
  signal_manager signals;
  // Only the class's name is passed, so the signal manager has to exist before this call; the
  // names are then looked up in that same object.
  get_frontend_services().register_signal_names("focus_manager");
  EXPECT_EQ(signals.find_signal(pooled_string("focus_manager::SELECT_3")), 3);
  EXPECT_EQ(signals.find_signal(pooled_string("focus_manager::ACTIVATE_2")), 12);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(FrontendLayer, style_bonuses_through_the_seam_show_their_chain_only_with_the_players_option_on) {
  const frontend_services& fs = get_frontend_services();
  dir.write("frontendfont.fon", testing_support::test_font_text());
  fs.setup_subtitles();
  fs.create_settings();
  style_bonus_restore_table();
  fs.reset_bonus_messages();
  struct row {
    float option;
    const char* subtitle;
  } rows[] = {{1.0f, "$Punch (10)"}, {0.0f, ""}};
  for (const row& r : rows) {
    game_settings::instance->set_num(packed_name("SHOW_STYLE_SCORE"), r.option);
    fs.award_style_bonus(1, 10);
    const text_block_widget* line = subtitle_widget();
    // A hidden line counts as empty whatever text it still holds, which is what the row with the
    // option off expects.
    EXPECT_EQ(line->is_shown() ? std::string(line->get_text()) : std::string(), r.subtitle) << r.option;
    // The line is cleared and set up again so that the second row cannot pass or fail on the first
    // row's text.
    subtitles_clear();
    fs.setup_subtitles();
  }
  // Without a world its clock stands at 0: one chain of both awards.
  fs.advance_bonus_messages(1.0f / 60.0f);
  // The chain's worth is the sum of its awards times their number. The repeated award is halved
  // from 10 to 5, so two awards give (10 + 5) * 2 = 30, and the single 1/60 second step is too
  // short to end the chain.
  EXPECT_EQ(style_bonus_pending_points(), 2 * (10 + 5)) << "the award with the option off counts too";
  fs.reset_bonus_messages();
  EXPECT_EQ(style_bonus_pending_points(), 0);
  // The message list is an empty board: every entry is there and does nothing.
  fs.create_message_list();
  fs.post_message("note", 2.0f, 0xFFFFFFFFu);
  fs.update_messages();
  fs.draw_messages();
  fs.destroy_message_list();
  // Nothing in this test renders the subtitle or a HUD, so a single quad here would have come from
  // the message list.
  EXPECT_TRUE(gfx.quads.empty());
  subtitles_clear();
  fs.destroy_settings();
}

}  // namespace
}  // namespace zv
