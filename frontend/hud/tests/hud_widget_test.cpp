// The HUD widget: its parts placed from the layouts, their names, fonts and layers, show and hide
// with the compass, altimeter and score switches, the button-prompt line, the enemy bars' makers and
// what the unload leaves.
#include "frontend/hud/hud_widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "entity/base/entity.h"
#include "frontend/hud/tests/hud_fixture.h"
#include "frontend/subtitles/subtitles.h"

namespace zv {
namespace {

// Builds a complete hud_widget from layout files and checks what its constructor, show, hide,
// render and destructor do to the parts. The layouts are loaded first, the constructor copies
// positions from them into the shared hud_values() and places the children, and the switches on
// the HUD then decide what show() makes visible. While a HUD lives it is the one current_hud()
// returns, which the enemy bar makers rely on to find a parent. The two constants turn pixels of a
// 640 x 480 screen into the fractions that widgets use.
constexpr float px = 1.0f / 640.0f, py = 1.0f / 480.0f;

// Puts two layout files and the subtitles in place before a test body runs, so a test can build
// its HUD at once.
class HudWidget : public testing_support::hud_test {
protected:
  HudWidget() {
    // The layouts are read through the file manager, which works on the temporary folder, so the
    // test data has to be copied there before hud_layouts_load() can find it.
    for (const char* name : {"global_widgets", "level_a"}) {
      dir.write(std::string("interface/") + name + ".fe",
                testing_support::temp_folder::read_host(std::string(ZV_TEST_DATA) + "/interface/" + name + ".fe"));
    }
    hud_layouts_create();
    hud_layouts_load("global_widgets");
    hud_layouts_load("level_a");
    subtitles_init();
  }
  // Runs before the base destructor, so the subtitles go while the hooks and the layouts are still
  // in place.
  ~HudWidget() override { subtitles_clear(); }
};

TEST_F(HudWidget, the_layout_values_before_the_first_hud) {
  // A fresh object is looked at and not the shared hud_values(), which a HUD built earlier would
  // have changed.
  const hud_layout_values v;
  EXPECT_FLOAT_EQ(v.hero_status_x, 0.0f);
  EXPECT_FLOAT_EQ(v.hero_status_y, 0.0f);
  EXPECT_FLOAT_EQ(v.hero_status_width, 64.0f);
  EXPECT_FLOAT_EQ(v.hero_status_height, 64.0f);
  EXPECT_FLOAT_EQ(v.compass_x, 550.0f);
  EXPECT_FLOAT_EQ(v.compass_y, 460.0f);
}

TEST_F(HudWidget, the_parts_are_placed_from_the_layout) {
  // Building the HUD overwrites the shared values: the compass moves from its default of 550, 460
  // to the layout's 486, 380. The panel's width stays at 64.
  hud_widget hud("interface", nullptr, 0, 0);
  EXPECT_EQ(current_hud(), &hud);
  const hud_layout_values& v = hud_values();
  EXPECT_FLOAT_EQ(v.hero_status_x, 132.0f);
  EXPECT_FLOAT_EQ(v.hero_status_y, 140.0f);
  EXPECT_FLOAT_EQ(v.hero_status_width, 64.0f);
  EXPECT_FLOAT_EQ(v.compass_x, 486.0f);
  EXPECT_FLOAT_EQ(v.compass_y, 380.0f);
  // In this layout the altimeter shares the compass's x and stands 177 pixels above it, at 380 -
  // 177 = 203. The score shares the hero panel's x and stands 232 below it, at 140 + 232 = 372.
  // The combo parts have fixed places.
  struct row {
    widget* part;
    const char* name;
    float x, y;
  } rows[] = {
      {hud.hero_status, "interface-hero_status", 132 * px, 140 * py},
      {hud.altimeter, "interface-altimeter", 486 * px, 203 * py},
      {hud.compass, "interface-compass", 486 * px, 380 * py},
      {hud.score_text, "score", 132 * px, 372 * py},
      {hud.combo_text, "combotext", 0.5f, 210 * py},
      {hud.combo_buttons, "combobuttons", 0.0f, 0.1f},
  };
  ASSERT_EQ(hud.children().size(), 6u);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.part->get_name().c_str(), r.name);
    EXPECT_EQ(r.part->get_parent(), &hud);
    EXPECT_FLOAT_EQ(r.part->get_x(), r.x);
    EXPECT_FLOAT_EQ(r.part->get_y(), r.y);
  }
  EXPECT_STREQ(hud.score_text->get_text(), "0");
  EXPECT_FLOAT_EQ(hud.score_text->get_scale(0), 1.5f);
  EXPECT_EQ(hud.score_text->align_x, 0);
  EXPECT_EQ(hud.score_text->align_y, 1);
  EXPECT_EQ(hud.combo_text->align_x, 2);
  EXPECT_EQ(hud.combo_text->align_y, 0);
  EXPECT_FLOAT_EQ(hud.combo_buttons->get_scale(0), 0.66f);
  EXPECT_EQ(hud.score_text->get_font(), hud.combo_text->get_font());
  EXPECT_NE(hud.combo_buttons->get_font(), hud.combo_text->get_font());
  EXPECT_EQ(hud.combo_buttons->get_font(), hud.button_text->button(0)->get_font());
  // The casts give the list one element type; with different pointer types the loop could not
  // deduce it.
  for (widget* w : {static_cast<widget*>(hud.score_text), static_cast<widget*>(hud.combo_text),
                    static_cast<widget*>(hud.combo_buttons), static_cast<widget*>(hud.button_text)}) {
    EXPECT_EQ(w->get_layer(), 8) << w->get_name().c_str();
  }
  EXPECT_TRUE(hud.combo_text->keeps_visibility());
  EXPECT_TRUE(hud.combo_buttons->keeps_visibility());
  // The prompt line is owned, not a child.
  EXPECT_STREQ(hud.button_text->get_name().c_str(), "strbuttonstext");
  // Having no parent, the prompt line is not reached through the children, so the HUD has to draw
  // it itself.
  EXPECT_EQ(hud.button_text->get_parent(), nullptr);
  EXPECT_FALSE(hud.compass_enabled);
  EXPECT_FALSE(hud.altimeter_enabled);
  // The HUD counts as shown in the pause step, its parts do not.
  EXPECT_EQ(hud.get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
  EXPECT_NE(hud.hero_status->get_flags() & WIDGET_HIDDEN_DURING_PAUSE, 0u);
}

TEST_F(HudWidget, a_level_without_layout_puts_everything_at_the_origin) {
  hud_layouts_destroy();
  hud_widget hud("interface", nullptr, 0, 0);
  EXPECT_FLOAT_EQ(hud.hero_status->get_x(), 0.0f);
  EXPECT_FLOAT_EQ(hud.compass->get_x(), 0.0f);
  EXPECT_FLOAT_EQ(hud.compass->get_y(), 0.0f);
  hud.hero_status->set_head_icon("zelvan_head");
  // Without a layout the icon size becomes 0 and does not fall back to the default of 64, because
  // the constructor writes the missing values as zeros.
  EXPECT_FLOAT_EQ(hud.hero_status->get_head_icon()->get_scaled_width(), 0.0f);
  EXPECT_FLOAT_EQ(hud.hero_status->get_head_icon()->get_scaled_height(), 0.0f);
}

// A missing element is reported but does not stop the HUD from being built. Both names are looked
// for in every row, so a warning too many fails as well as one too few. The misspelt row shows
// that a name must match in full.
TEST_F(HudWidget, layout_files_that_leave_out_a_hud_element_are_told) {
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> missing;
  } rows[] = {
      {"a misspelt compass", "widget interface-hero_status pos_x 8 chunkend widget interface-compas pos_x 500 chunkend chunkend",
       {"interface-compass"}},
      {"no hero status", "widget interface-compass pos_x 500 chunkend chunkend", {"interface-hero_status"}},
      {"neither", "widget banner pos_x 5 chunkend chunkend", {"interface-hero_status", "interface-compass"}},
      {"both", "widget interface-hero_status chunkend widget interface-compass chunkend chunkend", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    dir.write("interface/broken.fe", r.text);
    // The fixture has already loaded two files, so the layouts are made anew for each row before
    // the broken one is read.
    hud_layouts_create();
    hud_layouts_load("broken");
    // Opened just before the HUD is built, since it is the constructor that tells of missing
    // elements and not the load.
    test_support::report_capture capture;
    hud_widget hud("interface", nullptr, 0, 0);
    const std::string& told = test_support::report_capture::debug_output;
    for (const char* element : {"interface-hero_status", "interface-compass"}) {
      const bool warned = told.find(std::string("interface\\broken.fe: no HUD element '") + element + "'") != std::string::npos;
      EXPECT_EQ(warned, std::find(r.missing.begin(), r.missing.end(), element) != r.missing.end()) << element << ": " << told;
    }
  }
}

// The score is shown when the option is on and no demo is playing; the third row has both on and
// expects it hidden. The gauges follow their own switches.
TEST_F(HudWidget, show_keeps_the_gauges_as_the_switches_say_and_the_score_as_the_option_says) {
  struct row {
    bool compass, altimeter, option, demo;
    bool score_shown;
  } rows[] = {
      {false, false, false, false, false}, {true, false, true, false, true}, {false, true, true, true, false},
      {true, true, false, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.compass << r.altimeter << r.option << r.demo);
    show_style_score = r.option, demo_playing = r.demo;
    hud_widget hud("interface", nullptr, 0, 0);
    hud.compass_enabled = r.compass;
    hud.altimeter_enabled = r.altimeter;
    // The second pass shows the HUD again after a hide, which must bring back the same parts and
    // not everything that was hidden.
    for (int pass = 0; pass < 2; ++pass) {
      hud.show();
      EXPECT_TRUE(hud.is_shown());
      EXPECT_TRUE(hud.hero_status->is_shown());
      EXPECT_EQ(hud.compass->is_shown(), r.compass);
      EXPECT_EQ(hud.altimeter->is_shown(), r.altimeter);
      EXPECT_EQ(hud.score_text->is_shown(), r.score_shown);
      EXPECT_FALSE(hud.combo_text->is_shown());  // kept hidden until a script shows it
      EXPECT_TRUE(subtitle_widget()->is_shown());
      hud.hide();
      EXPECT_FALSE(hud.compass->is_shown());
    }
  }
}

TEST_F(HudWidget, the_altimeter_is_given_its_destination_again_when_shown) {
  hud_widget hud("interface", nullptr, 0, 0);
  hud.altimeter_enabled = true;
  // The destination is 50 below the origin. The pointers are looked at after a hide and a show, so
  // show() must restore the right one: pointer 3 is visible and pointer 1 is not.
  hud.altimeter->set_dest(vector3d(0, -50, 0));
  hud.hide();
  hud.show();
  EXPECT_TRUE(hud.altimeter->dest_pointer(3)->is_shown());
  EXPECT_FALSE(hud.altimeter->dest_pointer(1)->is_shown());
}

TEST_F(HudWidget, a_hidden_hud_advances_nothing_and_the_prompt_line_draws_first) {
  // At 10 percent health one step is enough to start the hero panel's pulse, which serves here as
  // the sign that a step reached the children.
  hero_hp = 10.0f;
  hud_widget hud("interface", nullptr, 0, 0);
  hud.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(hud.hero_status->pulse, 0.0f);
  hud.show();
  hud.frame_advance(0.1f);
  EXPECT_GT(hud.hero_status->pulse, 0.0f);
  hud.set_button_text("Jump ~cross");
  EXPECT_NEAR(hud.button_text->get_x(), 0.5f - hud.button_text->get_width() / 2, 1e-6f);
  // Made visible by its own call, as it is not one of the HUD's children.
  hud.button_text->show();
  gfx.quads.clear();
  hud.render();
  ASSERT_FALSE(gfx.quads.empty());
  // "Jump" in the test font: its first glyph leads the frame.
  EXPECT_NEAR(gfx.quads[0].corner[0].x, hud.button_text->get_x() * 640.0f, 1e-2f);
}

TEST_F(HudWidget, the_enemy_bars_hang_under_the_current_hud) {
  testing_support::scoped_instance<entity_registry> registry;
  // Without a current HUD there is nothing to hang the bar under, so the maker returns null.
  EXPECT_EQ(create_enemy_health_widget(nullptr), nullptr);  // no HUD yet
  auto critter = std::make_unique<entity>(entity_id("GRUNT"), uint32_t{0});
  {
    // The inner block ends the HUD's life before the critter's and the registry's. The bars hang
    // under the HUD, so the test does not delete them.
    hud_widget hud("interface", nullptr, 0, 0);
    enemy_bar_widget* bars[] = {create_enemy_health_widget(critter.get()), create_enemy_status_widget(critter.get()),
                                create_one_bar_enemy_status_widget(critter.get())};
    const char* names[] = {"Enemy Health Widget", "interface-enemy_status", "interface-enemy_status"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(bars[i], nullptr);
      EXPECT_EQ(bars[i]->get_parent(), &hud);
      EXPECT_STREQ(bars[i]->get_name().c_str(), names[i]);
      EXPECT_EQ(bars[i]->get_critter(), critter.get());
    }
    EXPECT_FLOAT_EQ(get_hero_status_widget_bottom(), hud.hero_status->get_background()->get_bottom());
  }
  // The destructor must withdraw the HUD as the current one; asking for the panel's bottom edge
  // then gives 0 instead of reaching into a destroyed widget.
  EXPECT_EQ(current_hud(), nullptr);
  EXPECT_FLOAT_EQ(get_hero_status_widget_bottom(), 0.0f);
}

}  // namespace
}  // namespace zv
