// The HUD drawn in a level, in the whole program on the real OpenGL renderer: each run is a fresh
// program (this test's binary started again in child mode, headless, in a copy of the sample game)
// playing the sample level with the hero the level table gives the story level "M1origin\origin_a"
// (the wrestling costume "zelvywrestle"). Test code stands where the player's option, the level
// script and the fights will: in the level's first frame it turns the style score on and the compass
// on toward a point ahead of the hero; after frame 30 it hurts him to half his hit points and awards
// a style bonus. The child keeps two frames (before and after) with the HUD's health bar and score,
// what the level made of the hero, and the story level's layout over the global one; the test
// compares the frames (at half size) with golden pictures and two runs with each other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "ai/component/ai_component.h"
#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/damage/damage_interface.h"
#include "frontend/frontend_services.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/hud/widget_layout.h"
#include "frontend/settings/game_settings.h"
#include "frontend/style/style_bonus.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/program_entry.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/program_runs.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

// --- The child: one run of the program ---------------------------------------------------------------

constexpr int before_frame = 30;
// Three quarters of a second after the hurt and the award: the chain has ended half a second after
// its award, the score has counted up, and the chain's text is still on the subtitle line.
constexpr int after_frame = before_frame + 45;
constexpr int hurt = 250;
struct kept {
  const char* name;
  int frame;
};
constexpr kept kept_frames[] = {{"hud_full_health", before_frame}, {"hud_hurt_and_scored", after_frame}};

struct child_run : testing_support::facts_child {
  int level_frame = 0;
  bool recording = false;
  float health_bar_right = -1.0f;  // the top right corner of the frame's health bar, in pixels
};
child_run run;

// The health bar: the untextured quad whose top edge is 31 pixels under the status panel's place.
gfx_api g_table;
void (*g_add_quad)(const gfxQuad&) = nullptr;
void note_quad(const gfxQuad& q) {
  if (run.recording && q.texture == nullptr) {
    const hud_layout_values& v = hud_values();
    const float top = v.hero_status_y + 31.0f, left = v.hero_status_x + 71.0f;
    if (std::fabs(q.corner[0].y - top) < 0.01f && std::fabs(q.corner[0].x - left) < 0.01f) {
      run.health_bar_right = q.corner[1].x;
    }
  }
  g_add_quad(q);
}

entity* hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

void note_hero() {
  entity* h = hero();
  if (h == nullptr) return;
  const frontend_services& fs = get_frontend_services();
  ai_component* ai = ai_component::ai_of_entity(h);
  std::fprintf(run.facts, "hero_name %s\nhero_mesh %s\nhero_hit_points %g\nhero_goal %d\nhero_locomotion %d\n",
               fs.get_hero_name != nullptr ? fs.get_hero_name() : "none", h->get_mesh() != nullptr ? h->get_mesh()->name : "none",
               h->damage.base() != nullptr ? h->get_max_hit_points() : -1.0f,
               ai != nullptr && ai->find_goal(packed_name("ZELVANX")) != nullptr ? 1 : 0,
               zelvan_locomotion::of(h) != nullptr ? 1 : 0);
  hud_widget* hud = current_hud();
  const bitmap_widget* head = hud != nullptr ? hud->hero_status->get_head_icon() : nullptr;
  std::fprintf(run.facts, "hero_portrait %d %g\n", head != nullptr && head->is_valid() ? 1 : 0,
               head != nullptr ? head->get_texture_width() : 0.0f);
}

// The story level's layout over the global one, read from the game folder as its load reads it.
void note_story_layout() {
  widget_layout layout;
  layout.load("global_widgets");
  layout.load("origin_a");
  std::fprintf(run.facts, "origin_a_status %g %g %g %g\norigin_a_compass %g %g\n", layout.get_pos_x("interface-hero_status"),
               layout.get_pos_y("interface-hero_status"), layout.get_width("interface-hero_status"),
               layout.get_height("interface-hero_status"), layout.get_pos_x("interface-compass"),
               layout.get_pos_y("interface-compass"));
}

void note_frame(const char* name) {
  hud_widget* hud = current_hud();
  std::fprintf(run.facts, "%s_bar %.2f\n%s_score %s\n", name, run.health_bar_right, name,
               hud != nullptr && hud->score_text->is_shown() ? hud->score_text->get_text() : "hidden");
  testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba");
}

void frame() {
  game* g = game::instance;
  const bool running = g != nullptr && g->level_running;
  if (running) ++run.level_frame;
  if (running && run.level_frame == 1) {
    note_hero();
    note_story_layout();
    // The player's style score option, on.
    if (game_settings::instance != nullptr) game_settings::instance->set_num(packed_name("SHOW_STYLE_SCORE"), 1.0f);
    // The compass switched on toward a point ahead of the hero, as the level script does.
    if (hud_widget* hud = current_hud(); hud != nullptr && hero() != nullptr) {
      hud->compass_enabled = true;
      hud->compass->set_dest(hero()->get_abs_position() + vector3d(0.0f, 0.0f, 20.0f));
      hud->show();
    }
  }
  const kept* keeping = nullptr;
  for (const kept& k : kept_frames) {
    if (running && k.frame == run.level_frame) keeping = &k;
  }
  run.recording = keeping != nullptr;
  run.health_bar_right = -1.0f;
  run.app.frame();
  run.recording = false;
  if (keeping != nullptr) note_frame(keeping->name);
  if (running && run.level_frame == before_frame) {
    entity* h = hero();
    if (h != nullptr && h->damage.base() != nullptr) {
      static_cast<damage_interface*>(h->damage.base())
          ->apply_damage(nullptr, hurt, 0, h->get_abs_position(), vector3d(0, 0, 1), 0, packed_name(), vector3d(0, 0, 0));
    }
    if (auto award = get_frontend_services().award_style_bonus) award(1, 10);
  }
  if (running && run.level_frame == after_frame) {
    std::fprintf(run.facts, "points %u\n", style_bonus_get_points());
    g->quit_requested = true;
  }
  if (run.level_frame > 2000) g->quit_requested = true;
}

int child_main(const char* work, const char* out) {
  const auto note_quads = [] {
    g_table = *gfx_installed_api();
    g_add_quad = g_table.list_add_quad;
    g_table.list_add_quad = note_quad;
    gfx_install_api(&g_table);
  };
  const auto create = [] {
    startup_options& o = *startup_options::instance;
    o.ints[startup_int::FRAME_LOCK] = 60;
    o.strings[startup_string::SCENE_NAME] = "M1sample\\sample";
    // The story level's hero in the sample level.
    o.strings[startup_string::HERO_NAME] = game::costume_for_level(pooled_string("M1origin\\origin_a"));
    run.app.create();
  };
  return testing_support::run_facts_child(run, work, out, create, frame,
                                          testing_support::scripted_input_layer<testing_support::no_devices>::install,
                                          note_quads);
}

// --- The test ------------------------------------------------------------------------------------------

struct run_result {
  int exit_code = -1;
  std::string log;
  std::map<std::string, std::string> facts;  // the first word of each line and the rest
};

run_result run_once(testing_support::temp_folder& dir, const std::string& name) {
  const std::string work = dir.path() + "/" + name;
  std::filesystem::create_directories(work);
  std::filesystem::copy(ZV_GAME_DIR, work + "/game", std::filesystem::copy_options::recursive);
  run_result r;
  r.exit_code = testing_support::run_self({"--hud-frames-child", work + "/game", work}, work + "/child.log");
  r.log = dir.read(name + "/child.log");
  std::istringstream facts(dir.read(name + "/facts.txt"));
  for (std::string line; std::getline(facts, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) r.facts[line.substr(0, space)] = line.substr(space + 1);
  }
  return r;
}

class SampleLevelHudFrames : public testing_support::two_runs_test<run_result, run_once> {
protected:
  static std::string fact(const std::string& key) {
    auto it = first.facts.find(key);
    return it != first.facts.end() ? it->second : "missing";
  }
};

TEST_F(SampleLevelHudFrames, the_story_level_s_hero_choice_loads_the_wrestling_costume_with_the_hero_s_ai) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  EXPECT_EQ(fact("hero_name"), "zelvywrestle");
  EXPECT_EQ(fact("hero_mesh"), "zelvywrestle") << "his own figure, not the hero's";
  EXPECT_EQ(fact("hero_hit_points"), "500");
  EXPECT_EQ(fact("hero_goal"), "1");
  EXPECT_EQ(fact("hero_locomotion"), "1");
  // His AI file names his portrait, a picture 32 pixels across, for the status panel.
  EXPECT_EQ(fact("hero_portrait"), "1 32");
}

TEST_F(SampleLevelHudFrames, the_health_bar_shrinks_when_the_hero_is_hurt_and_the_score_counts_a_style_bonus) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  // The panel at (32, 40): the bar from 103 runs 76 pixels along its top edge at full health.
  EXPECT_EQ(fact("hud_full_health_bar"), "179.00");
  EXPECT_EQ(fact("hud_full_health_score"), "0");
  // 250 of 500 hit points left.
  EXPECT_EQ(fact("hud_hurt_and_scored_bar"), "141.00");
  // One award of 10 points at full worth, its chain ended and counted up.
  EXPECT_EQ(fact("hud_hurt_and_scored_score"), "10");
  EXPECT_EQ(fact("points"), "10");
}

TEST_F(SampleLevelHudFrames, the_story_level_s_layout_places_the_panel_and_the_compass_over_the_global_one) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  // "origin_a" names both again; each block's end pulls the place into the safe area.
  EXPECT_EQ(fact("origin_a_status"), "40 48 48 48");
  EXPECT_EQ(fact("origin_a_compass"), "528 390");
}

TEST_F(SampleLevelHudFrames, hud_frames_match_their_golden_pictures_in_both_runs) {
  ASSERT_EQ(first.exit_code, 0) << first.log;
  ASSERT_EQ(second.exit_code, 0) << second.log;
  for (const kept& k : kept_frames) {
    ASSERT_NO_FATAL_FAILURE(testing_support::expect_kept_frame_golden(*folder, k.name, true));
  }
  EXPECT_EQ(first.facts, second.facts);
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hud-frames-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
