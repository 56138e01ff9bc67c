// The HUD bars as the recorded quads show them: the bar routine's corners, the three colours, the
// hero panel's pulse over time, its web bar, the enemy kinds' bars, flips and faces, and the empty
// bars of a zero divisor or a critter that has gone.
#include "frontend/hud/hud_bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/testing/report_capture.h"
#include "entity/base/entity.h"
#include "frontend/hud/tests/hud_fixture.h"

namespace zv {
namespace {

using test_support::report_capture;

// Checks bar geometry, colour and animation by reading back the quads that the recording renderer
// collects in gfx.quads. The tests set plain fixture fields such as hero_hp, web or critters,
// which the HUD reads through the hooks of hud_test. They then step and render a widget and
// measure its untextured quads. The hero tests tell the two bars apart by depth, while the enemy
// tests go by drawing order. Quads pile up from one render to the next, so a test that renders
// again, or counts, clears the list first.
class DrawBarQuad : public testing_support::hud_test {};
// Adds the two measuring helpers to the HUD fixture. The hero's health bar is looked up at 0.95 of
// the background's layer_z and the web bar at 0.99, so changing those factors in the widget makes
// bar_at return null here.
class HeroStatusWidget : public testing_support::hud_test {
protected:
  // The untextured quad drawn at that depth.
  const gfxQuad* bar_at(float depth) const {
    for (const gfxQuad& q : gfx.quads) {
      // The null texture test comes first because the panel's background and icons are textured
      // quads in the same list. The depth is compared with a tolerance of 0.001, and the first
      // match wins, so two plain quads at nearly one depth could not be told apart.
      if (q.texture == nullptr && std::fabs(q.depth - depth) < 1e-3f) return &q;
    }
    return nullptr;
  }
  // The filled length of a bar on its top edge, in pixels.
  static float top_length(const gfxQuad& q) { return std::fabs(q.corner[1].x - q.corner[0].x); }
};
// Derives from HeroStatusWidget to reuse top_length, and adds a live entity for the enemy bars to
// watch.
class EnemyBarWidget : public HeroStatusWidget {
protected:
  // The entity's address is the key under which the critter_hit_points hook finds its pair of hit
  // points and maximum. It starts at full health, 100 of 100; a test that wants other values
  // overwrites the entry.
  EnemyBarWidget() : critter(std::make_unique<entity>(entity_id("CRITTER"), uint32_t{0})) {
    critters[critter.get()] = {100.0f, 100.0f};
  }
  // Must stay declared above critter: members are built in this order and destroyed in reverse, so
  // the registry exists before the entity is made and outlives it.
  testing_support::scoped_instance<entity_registry> registry;
  std::unique_ptr<entity> critter;
};

// The bar is placed at the middle of the screen, (320, 240) at 640 x 480. The upper bar starts 71
// pixels from there and is 76 long on top but 66 at the bottom, giving 391 to 467 and 391 to 457.
// Half full, both edges shrink in proportion, to 429 and 424. Direction -1 mirrors the shape about
// the centre, so the slanted end lies on the left, at 173 and 183.
TEST_F(DrawBarQuad, the_corners_follow_the_shape_the_direction_and_the_fill) {
  struct row {
    const bar_geometry* g;
    float direction, fill;
    int width, height;  // the screen's
    float tl_x, tr_x, bl_x, br_x, top, bottom;
  } rows[] = {
      {&upper_bar_geometry, 1, 1.0f, 640, 480, 391, 467, 391, 457, 271, 281},
      {&upper_bar_geometry, 1, 0.5f, 640, 480, 391, 429, 391, 424, 271, 281},
      {&upper_bar_geometry, -1, 1.0f, 640, 480, 173, 249, 183, 249, 271, 281},
      {&lower_bar_geometry, 1, 0.0f, 640, 480, 387, 387, 387, 387, 285, 289},
      {&lower_bar_geometry, 1, 1.5f, 640, 480, 387, 487.5f, 387, 481.5f, 285, 289},
      {&upper_bar_geometry, 1, 1.0f, 1280, 960, 782, 934, 782, 914, 542, 562},
  };
  // The last rows cover the limits. A fill of 0 still gives one quad, with no width. A fill of 1.5
  // is not cut off at 1: the lower bar's 67 pixels become 100.5, from 387 to 487.5. At 1280 x 960
  // the offsets and lengths double along with the screen.
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.direction << " " << r.fill << " " << r.width);
    gfx.screen_width = r.width, gfx.screen_height = r.height;
    gfx.quads.clear();
    draw_bar_quad(*r.g, 0.5f, 0.5f, r.direction, r.fill, 7.0f, bar_red);
    ASSERT_EQ(gfx.quads.size(), 1u);
    // Corners run top left, top right, bottom left, bottom right, also for a bar that grows to the
    // left. Left and right therefore mean the screen's sides and not the bar's start and end.
    const gfxQuad& q = gfx.quads[0];
    EXPECT_FLOAT_EQ(q.corner[0].x, r.tl_x);
    EXPECT_FLOAT_EQ(q.corner[1].x, r.tr_x);
    EXPECT_FLOAT_EQ(q.corner[2].x, r.bl_x);
    EXPECT_FLOAT_EQ(q.corner[3].x, r.br_x);
    EXPECT_FLOAT_EQ(q.corner[0].y, r.top);
    EXPECT_FLOAT_EQ(q.corner[1].y, r.top);
    EXPECT_FLOAT_EQ(q.corner[2].y, r.bottom);
    EXPECT_FLOAT_EQ(q.corner[3].y, r.bottom);
    EXPECT_FLOAT_EQ(q.depth, 7.0f);
    EXPECT_EQ(q.texture, nullptr);
    EXPECT_FLOAT_EQ(q.corner[3].u, 1.0f);
    EXPECT_FLOAT_EQ(q.corner[3].v, 1.0f);
  }
}

// Colours are given as float components and reach the quad as one word with alpha in the top byte,
// followed by red, green and blue. Checking four corners rules out a gradient.
TEST_F(DrawBarQuad, the_three_colours_as_colour_words) {
  const struct {
    const float* color;
    uint32_t word;
  } rows[] = {{bar_red, 0xFF990000u}, {bar_yellow, 0xFF999900u}, {bar_blue, 0xFF0F3B7Fu}};
  for (const auto& r : rows) {
    gfx.quads.clear();
    draw_bar_quad(upper_bar_geometry, 0, 0, 1, 1, 1, r.color);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(gfx.quads.at(0).corner[c].color, r.word);
  }
}

TEST_F(HeroStatusWidget, full_health_draws_a_full_red_bar_without_pulse) {
  hero_status_widget panel("interface-hero_status", nullptr, 0, 0);
  panel.show();
  panel.frame_advance(0.1f);
  // Full health is above the threshold of the pulse, so a step of a tenth of a second leaves it at
  // zero and the bar below stays pure red.
  EXPECT_FLOAT_EQ(panel.pulse, 0.0f);
  panel.render();
  const gfxQuad* health = bar_at(panel.get_background()->layer_z() * 0.95f);
  ASSERT_NE(health, nullptr);
  EXPECT_EQ(health->corner[0].color, 0xFF990000u);
  EXPECT_FLOAT_EQ(health->corner[0].x, 71.0f);
  EXPECT_FLOAT_EQ(health->corner[1].x, 147.0f);
  const gfxQuad* web_bar = bar_at(panel.get_background()->layer_z() * 0.99f);
  ASSERT_NE(web_bar, nullptr);
  EXPECT_EQ(web_bar->corner[0].color, 0xFF0F3B7Fu);
  // The fixture's web value is 50 in a range of 0 to 100, so half of the 67 pixel bar is filled,
  // 33.5 pixels.
  EXPECT_FLOAT_EQ(top_length(*web_bar), (134.0f - 67.0f) * 0.5f);
}

// The speed is 0.4 divided by the health fraction, held to 3, and the pulse rises at twice that
// speed per second. At 20 of 100 the speed is 2, so a step of 0.1 gives 0.1 * 2 * 2 = 0.4. Zero
// health gets the top speed instead of a division by zero, and 41 percent shows that the threshold
// itself, 40, still counts as low.
TEST_F(HeroStatusWidget, the_pulse_starts_at_forty_percent_and_runs_faster_as_health_falls) {
  struct row {
    float health;  // of 100
    float dt;      // one step from a fresh panel
    float pulse;
  } rows[] = {
      {41.0f, 0.1f, 0.0f},
      {40.0f, 0.1f, 0.2f},            // speed 0.4 / 0.4 = 1, rate 2
      {20.0f, 0.1f, 0.4f},            // speed 2
      {10.0f, 0.1f, 0.6f},            // 4, held to 3
      {0.0f, 0.1f, 0.6f},             // no health at all: speed 3
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.health);
    hero_hp = r.health;
    hero_status_widget panel("p", nullptr, 0, 0);
    panel.show();
    panel.frame_advance(r.dt);
    EXPECT_NEAR(panel.pulse, r.pulse, 1e-5f);
  }
}

// At speed 3 the pulse rises by 6 a second and falls by 3, hence a sixth and a third of a second.
// The steps stop one millisecond short of an end and then go one past it, which brackets the
// turning point from both sides.
TEST_F(HeroStatusWidget, the_pulse_rises_in_a_sixth_of_a_second_and_falls_in_a_third) {
  hero_hp = 10.0f;  // speed 3
  hero_status_widget panel("p", nullptr, 0, 0);
  panel.show();
  const float ms = 0.001f;
  struct step {
    float dt;
    bool at_end;  // the pulse has reached the end it was heading for
    bool rising;
  } steps[] = {{1.0f / 6 - ms, false, true}, {2 * ms, true, false}, {1.0f / 3 - ms, false, false},
               {2 * ms, true, true}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.dt);
    // The direction is read before the step because the step that reaches an end also turns the
    // pulse round; afterwards pulse_rising already names the next direction.
    const bool was_rising = panel.pulse_rising;
    panel.frame_advance(s.dt);
    // The exact comparison works because the pulse is held at its end and the overshoot dropped.
    // After the first step it is 0.994, and the next 2 ms would carry it to 1.006, yet it must
    // read exactly 1.
    EXPECT_EQ(panel.pulse == (was_rising ? 1.0f : 0.0f), s.at_end) << panel.pulse;
    EXPECT_EQ(panel.pulse_rising, s.rising);
  }
  // Half-way the bar is half yellow, half red.
  panel.pulse = 0.5f;
  gfx.quads.clear();
  panel.render();
  const gfxQuad* health = bar_at(panel.get_background()->layer_z() * 0.95f);
  ASSERT_NE(health, nullptr);
  // Red and yellow share the red part 0x99 and differ in the green one. Half of 0x99 is 76.5,
  // which becomes 76, or 0x4C.
  EXPECT_EQ(health->corner[0].color, 0xFF994C00u);
  EXPECT_FLOAT_EQ(top_length(*health), (147.0f - 71.0f) * 0.1f);
  // Healed, the pulse stops at once.
  hero_hp = 80.0f;
  // Health at 80 percent clears both parts of the state, the value and the direction, so a later
  // pulse starts from zero and rising again.
  panel.frame_advance(0.01f);
  EXPECT_FLOAT_EQ(panel.pulse, 0.0f);
  EXPECT_TRUE(panel.pulse_rising);
}

TEST_F(HeroStatusWidget, a_hidden_panel_keeps_its_pulse) {
  hero_hp = 10.0f;
  hero_status_widget panel("p", nullptr, 0, 0);
  // There is no show() before this step. Health is at 10 percent, so a visible panel would have
  // reached 0.6 here.
  panel.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(panel.pulse, 0.0f);
}

// An empty bar is still drawn, as a quad without length, so bar_at must find both in every row.
// Zero divisors and a failing hero_webbing hook lead to length 0. The last row is the ordinary
// case: web (30 - 20) / (60 - 20) = 0.25 of 67 is 16.75, and health 0.25 of 76 is 19.
TEST_F(HeroStatusWidget, empty_ranges_and_missing_values_draw_empty_bars) {
  struct row {
    const char* what;
    float hp, max_hp;
    bool goal;
    float web, lo, hi;
    float health_length, web_length;
  } rows[] = {
      {"no maximum hit points", 50, 0, true, 5, 5, 5, 0, 0},
      {"a web range of zero width", 100, 100, true, 5, 5, 5, 76, 0},
      {"no web goal", 100, 100, false, 0, 0, 0, 76, 0},
      {"web a quarter up its range", 25, 100, true, 30, 20, 60, 19, 16.75f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hero_hp = r.hp, hero_max_hp = r.max_hp;
    has_goal = r.goal, web = r.web, web_min = r.lo, web_max = r.hi;
    hero_status_widget panel("p", nullptr, 0, 0);
    panel.show();
    gfx.quads.clear();
    panel.render();
    const gfxQuad* health = bar_at(panel.get_background()->layer_z() * 0.95f);
    const gfxQuad* web_bar = bar_at(panel.get_background()->layer_z() * 0.99f);
    ASSERT_NE(health, nullptr);
    ASSERT_NE(web_bar, nullptr);
    EXPECT_FLOAT_EQ(top_length(*health), r.health_length);
    EXPECT_FLOAT_EQ(top_length(*web_bar), r.web_length);
    // A 0 / 0 that slipped through would put NaN into the corners, so they are tested for it
    // directly, in both bars.
    for (const gfxQuad* q : {health, web_bar})
      for (int c = 0; c < 4; ++c) EXPECT_FALSE(std::isnan(q->corner[c].x));
  }
}

TEST_F(HeroStatusWidget, the_icons_sit_beside_the_panel_sized_from_the_layout) {
  // The size has to be in the layout values before the icons are set. 32 and 48 differ from each
  // other and from the default 64, so swapped or ignored values would show. The fixture puts the
  // old values back.
  hud_values().hero_status_width = 32.0f;
  hud_values().hero_status_height = 48.0f;
  hero_status_widget panel("p", nullptr, 0, 0);
  panel.set_head_icon("zelvan_head");
  panel.set_stealth_icon("zelvan_stealth");
  EXPECT_EQ(panel.get_head_icon()->get_material().get_layer0_texture(),
            gfxGetTexture(gfxNameKey::make("zelvan_head")));
  for (bitmap_widget* icon : {panel.get_head_icon(), panel.get_stealth_icon()}) {
    EXPECT_FLOAT_EQ(icon->get_x(), 38.0f / 640.0f);
    EXPECT_FLOAT_EQ(icon->get_y(), 0.0f);
    EXPECT_FLOAT_EQ(icon->get_scaled_width(), 32.0f / 640.0f);
    EXPECT_FLOAT_EQ(icon->get_scaled_height(), 48.0f / 480.0f);
    EXPECT_FLOAT_EQ(icon->get_origin_x(), 0.5f);
  }
  EXPECT_EQ(panel.get_head_icon()->get_layer(), 8);
  EXPECT_EQ(panel.get_stealth_icon()->get_layer(), 9);
  EXPECT_EQ(panel.get_background()->get_layer(), 1);
  // The stealth icon waits hidden for whatever shows it.
  panel.show();
  EXPECT_TRUE(panel.get_head_icon()->is_shown());
  EXPECT_FALSE(panel.get_stealth_icon()->is_shown());
}

TEST_F(HeroStatusWidget, icons_without_their_pictures_draw_nothing) {
  hero_status_widget panel("p", nullptr, 0, 0);
  panel.show();
  panel.render();
  // A quad whose bottom right corner lies at x = 640 would be an icon without a texture stretched
  // to the screen's edge.
  for (const gfxQuad& q : gfx.quads) EXPECT_NE(q.corner[3].x, 640.0f) << "a plain quad over the screen";
  EXPECT_EQ(gfx.quads.size(), 3u);  // the background and the two bars
  gfx.quads.clear();
  panel.set_head_icon("zelvan_head");
  panel.render();
  // Just the head icon is added to the three quads; no picture has been given to the stealth icon.
  EXPECT_EQ(gfx.quads.size(), 4u);
}

TEST_F(HeroStatusWidget, an_icon_path_over_255_characters_is_refused_with_a_warning) {
  report_capture capture;
  hero_status_widget panel("p", nullptr, 0, 0);
  // 14 characters are left for what is put in front of the name, so the finished paths are 255 and
  // 256 characters long, either side of the limit.
  const std::string fits(255 - 14, 'a'), too_long(256 - 14, 'b');
  panel.set_head_icon(fits.c_str());
  EXPECT_FLOAT_EQ(panel.get_head_icon()->get_x(), 38.0f / 640.0f);
  hero_status_widget other("q", nullptr, 0, 0);
  other.set_stealth_icon(too_long.c_str());
  // A refused path leaves the icon unplaced at x = 0 instead of 38 pixels. A second panel is used
  // so that nothing from the accepted call can affect the result.
  EXPECT_FLOAT_EQ(other.get_stealth_icon()->get_x(), 0.0f);
  EXPECT_FALSE(other.get_stealth_icon()->keeps_visibility());
  EXPECT_NE(report_capture::debug_output.find("HUD icon '" + too_long + "'"), std::string::npos);
}

// The status kind has separate bars, and its armour is not capped: 150 of 100 fills 1.5 lengths,
// while a maximum of 0 gives 0. The one bar kind shares a single length between health and armour.
// With 50 health and 100 armour of 100 each, blue reaches (50 + 100) / 200 = 0.75 and red 50 / 200
// = 0.25. A second fill of -1 means that no second bar is expected.
TEST_F(EnemyBarWidget, each_kind_draws_its_bars_from_its_critter_and_armour) {
  struct row {
    const char* kind;
    float hp, armour, max_armour;
    // fill lengths of the upper bar's top edge, then a second bar (0 when none)
    uint32_t first_color;
    float first_fill;
    uint32_t second_color;
    float second_fill;
  } rows[] = {
      {"health", 50, 100, 100, 0xFF990000u, 0.5f, 0, -1},
      {"status", 100, 150, 100, 0xFF990000u, 1.0f, 0xFF0F3B7Fu, 1.5f},
      {"status", 100, 50, 0, 0xFF990000u, 1.0f, 0xFF0F3B7Fu, 0.0f},
      {"one bar", 100, 0, 100, 0xFF0F3B7Fu, 0.5f, 0xFF990000u, 0.5f},
      {"one bar", 50, 100, 100, 0xFF0F3B7Fu, 0.75f, 0xFF990000u, 0.25f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << " " << r.hp << " " << r.armour);
    critters[critter.get()] = {r.hp, 100.0f};
    std::unique_ptr<enemy_bar_widget> bar;
    const std::string kind = r.kind;
    if (kind == "health") bar = std::make_unique<enemy_health_widget>("Enemy Health Widget", nullptr, 0, 0, critter.get());
    else if (kind == "status") bar = std::make_unique<enemy_status_widget>("interface-enemy_status", nullptr, 0, 0, critter.get());
    else bar = std::make_unique<one_bar_enemy_status_widget>("interface-enemy_status", nullptr, 0, 0, critter.get());
    bar->set_max_armor(r.max_armour);
    bar->set_current_armor(r.armour);
    // Whole numbers are pixels here, so the bars below are measured from x = 320.
    bar->move_to(320, 100);
    bar->show();
    gfx.quads.clear();
    bar->render();
    std::vector<const gfxQuad*> bars;
    for (const gfxQuad& q : gfx.quads)
      if (q.texture == nullptr) bars.push_back(&q);
    ASSERT_EQ(bars.size(), r.second_fill < 0 ? 1u : 2u);
    // The bars grow to the left from the widget's position.
    EXPECT_EQ(bars[0]->corner[0].color, r.first_color);
    // The right end is the fixed one while the direction is -1, so it is checked first and the
    // fill is then read from the length.
    EXPECT_FLOAT_EQ(bars[0]->corner[1].x, 320.0f - 71.0f);
    EXPECT_NEAR(top_length(*bars[0]), 76.0f * r.first_fill, 1e-3f);
    EXPECT_FLOAT_EQ(bars[0]->depth, bar->get_border()->layer_z() * 0.99f);
    if (r.second_fill >= 0) {
      EXPECT_EQ(bars[1]->corner[0].color, r.second_color);
      const float length = kind == "status" ? 67.0f : 76.0f;
      EXPECT_NEAR(top_length(*bars[1]), length * r.second_fill, 1e-3f);
      // The status kind's armour bar takes its depth from the widget itself, whereas the one bar
      // kind draws its red bar at the border's depth, a step below the blue one's 0.99.
      EXPECT_FLOAT_EQ(bars[1]->depth, kind == "status" ? bar->layer_z() * 0.99f : bar->get_border()->layer_z() * 0.98f);
    }
  }
}

TEST_F(EnemyBarWidget, a_critter_that_has_gone_leaves_the_bar_empty) {
  enemy_health_widget bar("Enemy Health Widget", nullptr, 0, 0, critter.get());
  bar.show();
  bar.render();
  ASSERT_FALSE(gfx.quads.empty());
  EXPECT_FLOAT_EQ(top_length(gfx.quads.back()), 76.0f);
  // The hook's entry goes as well as the entity, so neither the hit points nor the critter can be
  // found. The widget must notice this by itself, since nobody tells it, and get_critter() then
  // gives null and not the old address.
  critters.clear();
  critter.reset();
  gfx.quads.clear();
  bar.render();
  EXPECT_EQ(bar.get_critter(), nullptr);
  EXPECT_FLOAT_EQ(top_length(gfx.quads.back()), 0.0f);
}

TEST_F(EnemyBarWidget, nothing_is_drawn_while_hidden_or_in_the_pause_step) {
  enemy_status_widget bar("interface-enemy_status", nullptr, 0, 0, critter.get());
  bar.render();
  EXPECT_TRUE(gfx.quads.empty());
  bar.show();
  // With the flag off, the empty result in the pause step has to come from the bar's own check of
  // the step.
  bar.set_flag(WIDGET_HIDDEN_DURING_PAUSE, false);
  state_step = game_pause_step;
  bar.render();
  EXPECT_TRUE(gfx.quads.empty());
  state_step = 1;
  bar.render();
  EXPECT_FALSE(gfx.quads.empty());
}

TEST_F(EnemyBarWidget, flipping_twice_restores_the_bar_the_face_and_the_origins) {
  one_bar_enemy_status_widget bar("interface-enemy_status", nullptr, 0, 0, critter.get());
  bar.set_head_icon("interface\\tga\\enemy_face");
  // Gathers what a flip changes: direction, the two origins, the side the face is on and the
  // border's mirrored corners. The vectors are compared exactly, so two flips must bring back the
  // very same floats.
  auto state = [&] {
    return std::vector<float>{static_cast<float>(bar.get_direction()), bar.get_origin_x(), bar.get_border()->get_origin_x(),
                              bar.get_face()->get_x(), static_cast<float>(bar.get_border()->get_corner_map(0))};
  };
  const std::vector<float> before = state();
  EXPECT_EQ(before, (std::vector<float>{-1.0f, 1.0f, 1.0f, -38.0f / 640.0f, 1.0f}));
  bar.flip_horiz();
  EXPECT_EQ(state(), (std::vector<float>{1.0f, 0.0f, 0.0f, 38.0f / 640.0f, 0.0f}));
  bar.move_to(100, 100);
  bar.show();
  bar.render();
  // The last quad is a bar, and its left corner is now the fixed end, 71 pixels to the right of
  // the widget.
  EXPECT_FLOAT_EQ(gfx.quads.back().corner[0].x, 100.0f + 71.0f);  // growing to the right now
  bar.flip_horiz();
  EXPECT_EQ(state(), before);
}

TEST_F(EnemyBarWidget, faces_layers_and_scales) {
  enemy_health_widget bar("Enemy Health Widget", nullptr, 0, 0, critter.get());
  bar.scale_head_icon(2.0f);  // no face yet: nothing to scale
  EXPECT_EQ(bar.get_face(), nullptr);
  EXPECT_EQ(bar.children().size(), 1u);
  bar.set_head_icon("interface\\tga\\enemy_face");
  bitmap_widget* first = bar.get_face();
  EXPECT_FLOAT_EQ(first->get_scaled_width(), 64.0f / 640.0f);
  EXPECT_EQ(first->get_layer(), 3);
  bar.set_head_icon("interface\\tga\\enemy_face");
  // A new face is made even for the same picture. The first pointer stays usable because that
  // widget remains among the children: border, old face, new face.
  EXPECT_NE(bar.get_face(), first);
  EXPECT_EQ(bar.children().size(), 3u);  // the earlier face stays a child
  bar.scale_head_icon(0.5f);
  EXPECT_FLOAT_EQ(bar.get_face()->get_scale(0), 0.5f);
  const int own = bar.get_layer();
  bar.set_layer(4);
  // set_layer() passes the layer on to the parts and leaves the widget's own alone. The border
  // gets 4 and the face 4 + 2 = 6, which keeps the face above the border.
  EXPECT_EQ(bar.get_layer(), own);
  EXPECT_EQ(bar.get_face()->get_layer(), 6);
  EXPECT_EQ(bar.get_border()->get_layer(), 4);
  EXPECT_FLOAT_EQ(bar.get_width(), bar.get_border()->get_width());
  EXPECT_FLOAT_EQ(bar.get_height(), bar.get_border()->get_height());
}

}  // namespace
}  // namespace zv
