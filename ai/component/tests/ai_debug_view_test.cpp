// The AI debug view: the text of each AI in its kind's colour, the eye node's axes and the eye's
// fan by level, and the choice of one AI by index.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/senses/ai_scanner.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_parts.h"
#include "core/testing/call_log.h"
#include "entity/damage/damage_interface.h"
#include "visual/testing/visual_services_double.h"

namespace zv {
namespace {

// Places AIs in the test world, calls debug_draw or debug_draw_all_ais and reads what was drawn as
// strings from the call log, filtered by the name of the drawing call. The log does not belong to
// the fixture, so the constructor clears it, and the table-driven tests clear it again for each
// row; otherwise the counts would add up. The world's hero slot and the debug index are not part
// of an AI either, so the tests that set them put them back themselves.
class AiDebugView : public testing_support::ai_test {
protected:
  AiDebugView() { testing_support::call_log().clear(); }
  static std::vector<std::string> drawn(const char* prefix) { return testing_support::calls_with_prefix({prefix}); }
  // The position is fixed because the tests compare whole logged strings: an AI at (1,0,2) has its
  // text at (1,1,2), one unit above it.
  ai_component& viewed(const char* name) {
    ai_component& ai = make_ai(name);
    ai.owner->set_visible(true);
    ai.owner->set_abs_position(vector3d(1, 0, 2));
    return ai;
  }

  testing_support::visual_services_double visuals;
};

TEST_F(AiDebugView, an_ai_without_locomotion_or_goals_prints_its_name_and_fear_in_blue) {
  ai_component& ai = viewed("GRUNT");
  ai.group_fear = 1.5f;
  ai.damage_fear = 0.25f;
  ai.current_goal = nullptr;
  ai.debug_draw(0);
  // The fear line gives the sum first and then its two parts, group fear before damage fear: 1.50
  // + 0.25 = 1.75.
  EXPECT_EQ(drawn("debug_print_3d"),
            (std::vector<std::string>{"debug_print_3d(1,1,2,FF0000FF,GRUNT\nNo Goals\nNo Locomotion\nFear 1.75 (1.50 : 0.25))"}));
  EXPECT_TRUE(drawn("debug_draw_").empty()) << "level 0: text only";
}

TEST_F(AiDebugView, the_goal_text_shows_the_current_goal_and_at_level_2_every_scoring_goal) {
  ai_component& ai = viewed("GRUNT");
  auto* patrol = new testing_support::scored_goal(&ai, "PATROL", 2.0f);
  auto* idle = new testing_support::scored_goal(&ai, "IDLE", 0.0f);
  auto* guard = new testing_support::scored_goal(&ai, "GUARD", 0.5f);
  // No frame is advanced here, so the priorities that the text prints have to be computed by hand.
  for (ai_goal* g : {static_cast<ai_goal*>(patrol), static_cast<ai_goal*>(idle), static_cast<ai_goal*>(guard)}) {
    ai.add_goal(g);
    g->compute_priority(0.0f);
  }
  // The printed score is the goal's own score times this factor: 2.0 * 1.5 = 3.00.
  patrol->priority_mod = 1.5f;
  ai.current_goal = patrol;
  ai.debug_draw(1);
  ai.debug_draw(2);
  const auto text = drawn("debug_print_3d");
  ASSERT_EQ(text.size(), 2u);
  EXPECT_NE(text[0].find("GRUNT\nPATROL (3.00)  \n"), std::string::npos) << text[0];
  // PATROL appears twice at level 2, once as the current goal and once in the list. The search is
  // for one unbroken run of text, so it also shows that IDLE, with a score of 0, is left out
  // between PATROL and GUARD.
  EXPECT_NE(text[1].find("GRUNT\nPATROL (3.00)  \nPATROL (3.00)  \nGUARD (0.50)  \n"), std::string::npos) << text[1];
}

TEST_F(AiDebugView, the_colour_tells_hero_cosmetic_alive_and_dead_and_the_cosmetic_show_no_fear) {
  ai_component& cosmetic = viewed("PROP");
  cosmetic.set_flags(ai_interface::COSMETIC, true);
  ai_component& dead = viewed("CORPSE");
  create_damage_interface(*dead.owner).hit_points.value = 0;
  ai_component& hero = viewed("HERO");
  world->heroes[0] = hero.owner;
  world->hero_count = 1;
  for (ai_component* ai : {&cosmetic, &dead, &hero}) ai->debug_draw(3);
  const auto text = drawn("debug_print_3d");
  ASSERT_EQ(text.size(), 3u);
  // The whole string is compared, closing bracket included, to show that no fear line follows for
  // the cosmetic AI. The two checks below look for just the colour and the name.
  EXPECT_EQ(text[0], "debug_print_3d(1,1,2,FF00FF00,PROP\nNo Goals\nNo Locomotion)");
  EXPECT_NE(text[1].find(",FFFFFFFF,CORPSE\n"), std::string::npos);
  EXPECT_NE(text[2].find(",FFFF00FF,HERO\n"), std::string::npos);
  EXPECT_EQ(drawn("debug_draw_triangle").size(), 12u + 26u) << "only the dead AI's fan: no fan for the hero or a prop";
  world->heroes[0] = nullptr;
  world->hero_count = 0;
}

TEST_F(AiDebugView, the_levels_add_the_axes_the_fan_and_its_vertical_extent) {
  // The levels are cumulative: 1 adds three axis lines, 2 adds four lines and the 12 triangles of
  // the fan, 3 adds 26 more triangles. A negative level draws no shapes but still prints the text.
  const struct {
    int level;
    size_t lines, triangles;
  } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 3, 0}, {2, 3 + 4, 12}, {3, 3 + 4, 12 + 24 + 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    testing_support::call_log().clear();
    ai_component& ai = viewed("SENTRY");
    ai.eye->node = ai.owner;
    // The level is kept as an int in the table so that the trace prints a number; an int8_t would
    // be printed as a character.
    ai.debug_draw(static_cast<int8_t>(c.level));
    EXPECT_EQ(drawn("debug_draw_line").size(), c.lines);
    EXPECT_EQ(drawn("debug_draw_triangle").size(), c.triangles);
    EXPECT_EQ(drawn("debug_print_3d").size(), 1u);
    entities.clear();
  }
  testing_support::call_log().clear();
  ai_component& ai = viewed("SENTRY");
  ai.eye->node = ai.owner;
  ai.debug_draw(1);
  // Each axis starts at the eye's node and is 0.65 long, so x runs from 1 to 1.65 and z from 2 to
  // 2.65. The colours have alpha first: red for x, green for y, blue for z.
  EXPECT_EQ(drawn("debug_draw_line"), (std::vector<std::string>{"debug_draw_line(1,0,2,1.65,0,2,C4FF0000,0.1)",
                                                               "debug_draw_line(1,0,2,1,0.65,2,C400FF00,0.1)",
                                                               "debug_draw_line(1,0,2,1,0,2.65,C40000FF,0.1)"}));
}

TEST_F(AiDebugView, the_fan_spans_the_eyes_arc_and_reach_scaled_by_the_heros_visibility) {
  // The reach is 20 times the visibility and is not capped: a factor of 2 gives 40. The arc
  // narrows less and is capped: half of 2.0943952 is scaled by (1 + visibility) / 2, at most 1, so
  // 0.5 gives 0.75 and 0 still leaves one half.
  const struct {
    float hero_visibility;
    float length, half_arc;
  } cases[] = {{1.0f, 20.0f, 2.0943952f / 2}, {0.0f, 0.0f, 2.0943952f / 4}, {0.5f, 10.0f, 0.75f * 2.0943952f / 2},
               {2.0f, 40.0f, 2.0943952f / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hero_visibility);
    testing_support::call_log().clear();
    ai_component& hero = make_ai("HERO");
    hero.visibility_factor = c.hero_visibility;
    world->heroes[0] = hero.owner;
    ai_component& ai = viewed("SENTRY");
    // At the origin a vertex's x and z are its offset from the AI, so length and angle can be
    // taken from them directly.
    ai.owner->set_abs_position(vector3d(0, 0, 0));
    ai.debug_draw(2);
    const auto triangles = drawn("debug_draw_triangle");
    ASSERT_EQ(triangles.size(), 12u);
    for (const std::string& t : triangles) EXPECT_NE(t.find(",8000FF00)"), std::string::npos) << t;
    // The last sector's far edge: F turned by the whole half arc.
    float v[9];
    // The text lists three vertices in a row, so v[6] and v[8] are the x and z of the third. Fewer
    // than 9 values read would leave part of v unset, hence the assertion.
    ASSERT_EQ(std::sscanf(triangles.back().c_str(), "debug_draw_triangle(%g,%g,%g,%g,%g,%g,%g,%g,%g", &v[0], &v[1],
                          &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
              9);
    EXPECT_NEAR(std::sqrt(v[6] * v[6] + v[8] * v[8]), c.length, 1e-3f);
    // With a reach of 0 the vertex falls on the origin and has no direction to measure.
    if (c.length > 0.0f) {
      EXPECT_NEAR(std::fabs(std::atan2(v[6], v[8])), c.half_arc, 1e-3f);
    }
    // The hero slot is emptied before the entities are cleared, so that it does not point at one
    // that is gone.
    world->heroes[0] = nullptr;
    entities.clear();
  }
}

TEST_F(AiDebugView, all_ais_are_drawn_unless_the_index_names_one) {
  viewed("A");
  viewed("B");
  viewed("C");
  // The index counts from 0, so 1 picks B. With three AIs, 3 is just past the end and selects none
  // of them; like a negative index, it draws all.
  const struct {
    int index;
    size_t texts;
  } cases[] = {{-1, 3}, {1, 1}, {3, 3}, {-7, 3}};
  for (const auto& c : cases) {
    testing_support::call_log().clear();
    debug_ai_index = c.index;
    debug_draw_all_ais(0);
    const auto text = drawn("debug_print_3d");
    EXPECT_EQ(text.size(), c.texts) << c.index;
    if (c.texts == 1) {
      EXPECT_NE(text[0].find(",B\n"), std::string::npos);
    }
  }
  // The index is a global, so it goes back to -1 for whatever runs next.
  debug_ai_index = -1;
  entities.clear();
  testing_support::call_log().clear();
  debug_draw_all_ais(0);
  EXPECT_TRUE(testing_support::call_log().empty()) << "no AI list";
}

}  // namespace
}  // namespace zv
