// The sample level's HUD with the real front end: the program runs in a child (this test's binary
// started again in child mode, headless on the offscreen driver, in a copy of the sample game) at
// FRAME_LOCK 60. The level load reads "interface\global_widgets.fe" and "interface\sample.fe" and
// builds and shows the HUD. Test code stands where the hero's goal and script functions and the
// level script will: in the level's first frame it gives the hero stand-in a damage component and
// hits it down to 30 %, switches the compass and the altimeter on toward a destination 3 units
// away, turns the style score on, lays a button prompt out and hangs an enemy health bar over the
// west crate, which it hits to 60 %. At frame 30 the child notes the HUD's state and the quads of
// the frame; at frame 31 it smashes the crate and three style awards follow within half a second;
// later it notes the chain, the score's count-up and the score hidden while a demo plays, and at
// the unload what is left of the HUD and its layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "frontend/frontend_services.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/hud/widget_layout.h"
#include "frontend/settings/game_settings.h"
#include "frontend/style/style_bonus.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/text_widgets.h"
#include "hero/hero_services.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "frontend/layer/tests/interface_child.h"
#include "hwl/tests/program_child.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

constexpr int kept_frame = 30;
const vector3d destination{3.0f, 0.0f, 0.0f};

using child = testing_support::interface_child;

struct child_run {
  std::FILE*& facts = child::facts;
  int level_frame = 0;
  gfx_api table;
  int mesh_adds = 0;
  void (*add_mesh)(gfxMesh*, const matrix4x4&, const gfxRenderParams*) = nullptr;
  frontend_services seam;
  enemy_health_widget* enemy_bar = nullptr;
};
child_run run;

entity* named(const char* name) {
  return entity_registry::instance != nullptr
             ? entity_registry::instance->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true)
             : nullptr;
}

void hit(entity* e, int amount) {
  if (e == nullptr || e->damage.base() == nullptr) return;
  static_cast<damage_interface*>(e->damage.base())
      ->apply_damage(nullptr, amount, 0, e->get_abs_position(), vector3d(0, 0, 1), 0, packed_name(), vector3d(0, 0, 0));
}

// What the hero's goal, its script functions and the level script will do.
void first_frame(game& g) {
  hud_widget* hud = current_hud();
  if (hud == nullptr) return;
  entity* hero = world_dynamics_system::instance->heroes[0];
  if (hero != nullptr && hero->damage.base() == nullptr) create_damage_interface(*hero);
  hit(hero, 700);
  hud->hero_status->set_head_icon("zelvan_head");
  hud->hero_status->set_stealth_icon("zelvan_stealth");
  if (game_settings::instance != nullptr) game_settings::instance->set_num(packed_name("SHOW_STYLE_SCORE"), 1.0f);
  const vector3d dest = hero != nullptr ? hero->get_abs_position() + destination : destination;
  hud->compass_enabled = hud->altimeter_enabled = true;
  hud->compass->set_dest(dest);
  hud->altimeter->set_dest(dest);
  hud->show();
  hud->set_button_text("Press ~ ~cross ~ to ~ jump");
  hud->button_text->show();
  run.enemy_bar = create_enemy_health_widget(named("CRATE_WEST"));
  run.enemy_bar->move_to(600, 60);
  run.enemy_bar->show();
  hit(named("CRATE_WEST"), 10);
  (void)g;
}

void note_hud(const char* when) {
  hud_widget* hud = current_hud();
  if (hud == nullptr) return;
  std::fprintf(run.facts, "%s pulse %d shown %d compass %d altimeter %d score %d\n", when, hud->hero_status->pulse > 0.0f ? 1 : 0,
               hud->is_shown() ? 1 : 0, hud->compass->is_shown() ? 1 : 0, hud->altimeter->is_shown() ? 1 : 0,
               hud->score_text->is_shown() ? 1 : 0);
}

void frame() {
  game* g = game::instance;
  const bool running = g != nullptr && g->level_running;
  if (running) ++run.level_frame;
  if (running && run.level_frame == 1) {
    hud_widget* hud = current_hud();
    std::fprintf(run.facts, "loaded hud %d shown %d layout %d compass_x %.1f\n", hud != nullptr ? 1 : 0,
                 hud != nullptr && hud->is_shown() ? 1 : 0, hud_layouts() != nullptr ? 1 : 0,
                 get_widget_pos_x("interface-compass"));
    first_frame(*g);
  }
  child::recording = running && run.level_frame == kept_frame;
  child::app.frame();
  child::recording = false;
  if (!running) return;
  hud_widget* hud = current_hud();
  if (run.level_frame == kept_frame && hud != nullptr) {
    note_hud("frame30");
    std::fprintf(run.facts, "compass yaw %.4f blue %d\n", hud->compass->get_yaw(), hud->compass->blue_arrow_visible() ? 1 : 0);
    std::fprintf(run.facts, "altimeter dest %g height %g\n", hud->altimeter->dest_step(), hud->altimeter->height_step());
    std::fprintf(run.facts, "prompt [%s] [%s] [%s] x %.4f y %.4f\n", hud->button_text->segment(0)->get_text(),
                 hud->button_text->button(0)->get_text(), hud->button_text->segment(1)->get_text(), hud->button_text->get_x(),
                 hud->button_text->get_y());
    std::fprintf(run.facts, "enemy fill %.2f\n", run.enemy_bar->health_fill());
    std::fprintf(run.facts, "meshes %d\n", run.mesh_adds);
    for (const gfxQuad& q : child::quads) {
      std::fprintf(run.facts, "quad %s %.3f %.3f %.3f %.3f %08X %.4f\n", q.texture != nullptr ? q.texture->name.text().s : "none",
                   q.corner[0].x, q.corner[0].y, q.corner[3].x, q.corner[3].y, q.corner[0].color, q.depth);
    }
  }
  // The smashed crate and two more awards within half a second.
  if (run.level_frame == kept_frame + 1) {
    hit(named("CRATE_WEST"), 25);
    if (run.seam.award_style_bonus != nullptr) run.seam.award_style_bonus(1, 10);
  }
  if ((run.level_frame == kept_frame + 5 || run.level_frame == kept_frame + 10) && run.seam.award_style_bonus != nullptr) {
    run.seam.award_style_bonus(1, 10);
  }
  if (run.level_frame == kept_frame + 12) {
    const text_block_widget* subtitle = subtitle_widget();
    std::fprintf(run.facts, "chain [%s] subtitle %d\n", style_bonus_chain_text(),
                 subtitle != nullptr && subtitle->is_shown() ? 1 : 0);
    std::fprintf(run.facts, "smashed enemy fill %.2f\n", run.enemy_bar->health_fill());
  }
  if (run.level_frame == 150) {
    std::fprintf(run.facts, "score [%s] points %u\n", hud != nullptr ? hud->score_text->get_text() : "", style_bonus_get_points());
    g->demo_playing = true;
    if (hud != nullptr) hud->show();
    note_hud("demo");
    g->demo_playing = false;
    g->quit_requested = true;
  }
}

int child_main(const char* work, const char* facts) {
  return child::run(work, facts, frame, [] {
    // The hero's goal and locomotion as the hero will answer them: web energy 40 of 0 to 100, heights
    // from -10 to 100.
    hero_services hero = get_hero_services();
    hero.goal_webbing = [](entity*, float& out) { return out = 40.0f, true; };
    hero.goal_webbing_range = [](entity*, float& lo, float& hi) { return lo = 0.0f, hi = 100.0f, true; };
    hero.locomotion_height_range = [](entity*, float& lo, float& hi) { return lo = -10.0f, hi = 100.0f, true; };
    set_hero_services(hero);
    // The compass's meshes of the recorded frame are counted.
    run.table = *gfx_installed_api();
    run.add_mesh = run.table.list_add_mesh;
    run.table.list_add_mesh = [](gfxMesh* mesh, const matrix4x4& m, const gfxRenderParams* params) {
      if (child::recording && mesh != nullptr && std::strncmp(mesh->name, "compass", 7) == 0) ++run.mesh_adds;
      run.add_mesh(mesh, m, params);
    };
    gfx_install_api(&run.table);
    // The unload, once the layouts are gone: what is left of the HUD.
    run.seam = get_frontend_services();
    frontend_services fs = run.seam;
    fs.destroy_hud_layouts = [] {
      run.seam.destroy_hud_layouts();
      if (run.level_frame > 0) {
        std::fprintf(run.facts, "after_unload hud %d layout %d\n", current_hud() != nullptr ? 1 : 0,
                     hud_layouts() != nullptr ? 1 : 0);
      }
    };
    set_frontend_services(fs);
  });
}

// --- The test --------------------------------------------------------------------------------------------

struct kept_quad {
  std::string texture;
  float x0, y0, x3, y3;
  uint32_t color;
  float depth;
};

class SampleLevelHud : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    exit_code = child::start(*folder, "--hud-child", log, [](const std::string& kind, std::istringstream& in,
                                                              const std::string& line) {
      if (kind == "quad") {
        kept_quad q;
        std::string color;
        in >> q.texture >> q.x0 >> q.y0 >> q.x3 >> q.y3 >> color >> q.depth;
        q.color = static_cast<uint32_t>(std::stoul(color, nullptr, 16));
        quads.push_back(q);
      } else {
        others[kind] = line;
      }
    });
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static std::string fact(const std::string& kind) {
    auto it = others.find(kind);
    return it == others.end() ? "" : it->second;
  }
  static const kept_quad* first_of(const std::string& texture, uint32_t color = 0) {
    for (const kept_quad& q : quads)
      if (q.texture == texture && (color == 0 || q.color == color)) return &q;
    return nullptr;
  }

  static testing_support::temp_folder* folder;
  static int exit_code;
  static std::string log;
  static std::vector<kept_quad> quads;
  static std::map<std::string, std::string> others;
};

testing_support::temp_folder* SampleLevelHud::folder = nullptr;
int SampleLevelHud::exit_code = -1;
std::string SampleLevelHud::log;
std::vector<kept_quad> SampleLevelHud::quads;
std::map<std::string, std::string> SampleLevelHud::others;

TEST_F(SampleLevelHud, the_level_load_builds_and_shows_the_hud_from_both_layouts) {
  ASSERT_EQ(exit_code, 0) << log;
  // "global_widgets" puts the compass at 550, pulled to 518; "sample" names it again: 486.
  EXPECT_EQ(fact("loaded"), "loaded hud 1 shown 1 layout 1 compass_x 486.0");
}

TEST_F(SampleLevelHud, frame_30_shows_the_panel_pulsing_the_gauges_the_prompt_and_the_enemy_bar) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_EQ(fact("frame30"), "frame30 pulse 1 shown 1 compass 1 altimeter 1 score 1");
  // The destination 3 units along +x: yaw 0, within 5 units and in the hero's region.
  EXPECT_EQ(fact("compass"), "compass yaw 0.0000 blue 1");
  // The locomotion's range -10 to 100; both at the hero's height 0: step trunc(19.7).
  EXPECT_EQ(fact("altimeter"), "altimeter dest 19 height 19");
  EXPECT_EQ(fact("prompt").rfind("prompt [Press ] [#] [ to jump] x ", 0), 0u) << fact("prompt");
  EXPECT_NE(fact("prompt").find(" y 0.3850"), std::string::npos) << fact("prompt");
  EXPECT_EQ(fact("enemy"), "enemy fill 0.60");
  // The compass's dial: the shell entity's four members, drawn as meshes.
  EXPECT_EQ(fact("meshes"), "meshes 4");
}

TEST_F(SampleLevelHud, frame_30_s_quads_hold_the_bars_as_the_hits_left_them) {
  ASSERT_EQ(exit_code, 0) << log;
  struct row {
    const char* what;
    const char* texture;
    uint32_t color;  // 0: any
    float x0, y0, x3, y3;
  } table[] = {
      // The panel at (32, 40) (the layout's (0, 0) pulled into the safe area).
      {"status frame", "e_healthbar_2_rows", 0, 32, 40, 192, 104},
      // Web energy 40 of 0 to 100: 67 + 0.4 * 67 along the top edge, 67 + 0.4 * 63 along the bottom.
      {"web bar", "none", 0xFF0F3B7F, 99, 85, 99 + 0.4f * 63, 89},
      // The enemy bar grows to the left from (600, 60): 15 of 25 hit points.
      {"enemy frame", "e_healthbar_1_row", 0, 440, 60, 600, 108},
      {"head icon", "zelvan_head", 0, 70 - 16, 40, 70 + 16, 72},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.what);
    const kept_quad* q = first_of(r.texture, r.color);
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR(q->x0, r.x0, 0.01f);
    EXPECT_NEAR(q->y0, r.y0, 0.01f);
    EXPECT_NEAR(q->x3, r.x3, 0.01f);
    EXPECT_NEAR(q->y3, r.y3, 0.01f);
  }
  // The health bar's colour is part way from red to yellow: the pulse runs.
  bool health = false, enemy = false;
  for (const kept_quad& q : quads) {
    if (q.texture != "none") continue;
    if (std::fabs(q.x0 - 103.0f) < 0.01f && std::fabs(q.y0 - 71.0f) < 0.01f) {
      health = true;
      EXPECT_NEAR(q.x3, 103.0f + 0.3f * 66.0f, 0.01f);
      EXPECT_NE(q.color, 0xFF990000u);
      EXPECT_EQ(q.color & 0xFFFF00FFu, 0xFF990000u);
    }
    if (q.color == 0xFF990000u && std::fabs(q.x3 - 529.0f) < 0.01f) {
      enemy = true;
      EXPECT_NEAR(q.x0, 529.0f - 0.6f * 76.0f, 0.01f);
    }
  }
  EXPECT_TRUE(health);
  EXPECT_TRUE(enemy);
}

TEST_F(SampleLevelHud, the_smashed_crate_empties_its_bar_and_the_awards_chain_and_count_up) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_EQ(fact("smashed"), "smashed enemy fill 0.00");
  // Three awards of 10 in one chain: 10, then 5 and 5 (worths halved, at least 5), times three;
  // without a localised table the entry's text reads "$Punch".
  EXPECT_EQ(fact("chain"), "chain [$Punch + $Punch + $Punch (60)] subtitle 1");
  // The chain ended half a second after its last award and the score counted up to its points.
  EXPECT_EQ(fact("score"), "score [60] points 60");
  EXPECT_EQ(fact("demo"), "demo pulse 1 shown 1 compass 1 altimeter 1 score 0");
}

TEST_F(SampleLevelHud, the_unload_deletes_the_hud_and_the_layout) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_EQ(fact("after_unload"), "after_unload hud 0 layout 0");
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hud-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
