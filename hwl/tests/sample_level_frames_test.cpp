// The sample level on screen: the program runs in a child (this test's binary started again in
// child mode, headless, in a copy of the sample game) with the real OpenGL renderer on Mesa, its
// frame rate locked and the frame-rate and debug-position lines on, the way ./build.sh run runs it.
// The child keeps the frames of three camera placements (the hall from CHASE_CAM behind the hero
// standing at the start; the chase camera held in the hall looking through the west door; in the
// east room with the crate near and far), the level of detail the crate's mesh chooses in each, and the banks
// after the unload; the test compares the frames with golden pictures and checks the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "frontend/frontend_services.h"
#include "hero/camera/chase_camera.h"
#include "hwl/fonts/font.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/visual_reps.h"
#include "visual/visual_rep.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::halved;
using testing_support::kept_frame;
using testing_support::named;
using testing_support::read_frame;

// --- The child: one run of the program ---------------------------------------------------------------

// The frames kept, by the number of frames run since the level was loaded (the crates have come to
// rest), and where the current camera stands for each (none: where the level set-up left it).
struct placement {
  const char* name;
  int frame;
  bool placed;
  vector3d eye, target;
};
const placement placements[] = {
    {"hall_from_chase_cam", 150, false, {}, {}},
    {"hall_through_west_door", 151, true, vector3d(2.5f, 1.6f, 0.5f), vector3d(-8.0f, 0.8f, 0.0f)},
    {"east_room_crate_near", 152, true, vector3d(9.5f, 1.5f, 0.2f), vector3d(8.0f, 0.5f, -2.0f)},
    {"east_room_crate_far", 153, true, vector3d(11.5f, 2.2f, 5.5f), vector3d(8.0f, 0.5f, -2.0f)},
};
constexpr int last_frame = 153;

struct child_run {
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  int level_frame = -1;
  std::FILE* facts = nullptr;
  font* sample_font = nullptr;
};
child_run run;

// Which of the crate's detail meshes the geometry manager's view picks.
const char* crate_detail() {
  entity* crate = named("CRATE_EAST");
  if (crate == nullptr || crate->vrep == nullptr || crate->vrep->get_kind() != visual_rep::MESH) return "none";
  auto* mesh = static_cast<pmesh*>(crate->vrep);
  draw_record record;
  record.world = *crate->get_abs_po();
  pmesh* detail = mesh->lods.select(&record);
  auto* entry = detail != nullptr ? mesh->lods.bank.find_instance(detail) : nullptr;
  return entry != nullptr ? entry->name.c_str() : "none";
}

void keep_frame(const char* name) {
  if (!testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba")) return;
  std::fprintf(run.facts, "%s %s\n", name, crate_detail());
}

// A line in the sample game's own font, drawn with the interface's texts.
void draw_font_line() {
  if (run.sample_font == nullptr && font_manager::instance != nullptr && run.level_frame < last_frame) {
    run.sample_font = font_manager::instance->load_font(pooled_string("fonts\\sample"));
  }
  if (run.sample_font != nullptr) run.sample_font->draw_text("Zelvan: the sample level", 0xFFFFD040, 40.0f, 420.0f, 0.5f, 2.0f, 2.0f);
}

void frame() {
  game* g = game::instance;
  const bool running = g != nullptr && g->level_running;
  if (running) ++run.level_frame;
  // The chase camera is placed by its fixed-direction mode: it places itself every frame.
  for (const placement& p : placements) {
    chase_camera* chase = g != nullptr ? as_chase_camera(g->current_camera.get()) : nullptr;
    if (running && p.frame == run.level_frame && p.placed && chase != nullptr) {
      chase->set_mode_fixed_dir(p.eye, p.target - p.eye, 0.0f);
    }
  }
  // The frame-rate line reads the same in every run: a 60th of a second, all of it work.
  if (g != nullptr) {
    g->frame_time = 1.0f / 60.0f;
    g->render_send_time = g->other_time = 0.0f;
  }
  run.app.frame();
  for (const placement& p : placements) {
    if (running && p.frame == run.level_frame) keep_frame(p.name);
  }
  if (running && run.level_frame == last_frame) {
    // The font stays held across the level's unload, which releases every texture, and goes with
    // the font manager at the program's end.
    g->quit_requested = true;
  }
}

int child_main(const char* work, const char* out) {
  if (chdir(work) != 0) return 2;
  run.out = out;
  run.facts = std::fopen((run.out + "/facts.txt").c_str(), "w");
  if (run.facts == nullptr) return 3;
  run.device = &testing_support::install_headless_layers();
  frontend_services fs = get_frontend_services();
  fs.draw_messages = draw_font_line;
  set_frontend_services(fs);

  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.create = [] {
    startup_options::instance->strings[startup_string::SCENE_NAME] = "M1sample\\sample";  // not the title menu
    startup_options& o = *startup_options::instance;
    o.ints[startup_int::FRAME_LOCK] = 60;
    o.flags[startup_flag::SHOW_FPS] = true;
    o.flags[startup_flag::SHOW_DEBUG_INFO] = true;
    run.app.create();
  };
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = testing_support::scripted_input_layer<testing_support::no_devices>::install;
  const int rc = program_entry("-w", options);
  // The level's unload emptied the banks.
  std::fprintf(run.facts, "banks %zu %zu\n", mesh_bank().size(), billboard_bank().size());
  collision_bank::shutdown();
  std::fclose(run.facts);
  return rc;
}

// --- The test ------------------------------------------------------------------------------------------

// The child's exit code; its output in work/child.log.
int run_child(const std::string& work) {
  return testing_support::run_self({"--frames-child", work + "/game", work}, work + "/child.log");
}

class SampleLevelFrames : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    testing_support::copy_game_folder(folder->path() + "/game");
    exit_code = run_child(folder->path());
    log = folder->read("child.log");
    std::istringstream facts(folder->read("facts.txt"));
    std::string name, value;
    while (facts >> name >> value) {
      if (name == "banks") {
        std::string billboards;
        facts >> billboards;
        value += " " + billboards;
      }
      details.emplace_back(name, value);
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static std::string fact(const std::string& name) {
    for (const auto& [n, v] : details) {
      if (n == name) return v;
    }
    return "missing";
  }

  static testing_support::temp_folder* folder;
  static int exit_code;
  static std::string log;
  static std::vector<std::pair<std::string, std::string>> details;
};

testing_support::temp_folder* SampleLevelFrames::folder = nullptr;
int SampleLevelFrames::exit_code = -1;
std::string SampleLevelFrames::log;
std::vector<std::pair<std::string, std::string>> SampleLevelFrames::details;

TEST_F(SampleLevelFrames, the_three_placements_draw_their_golden_frames) {
  ASSERT_EQ(exit_code, 0) << log;
  for (const placement& p : placements) {
    SCOPED_TRACE(p.name);
    const kept_frame f = read_frame(folder->path() + "/" + p.name + ".rgba");
    ASSERT_FALSE(f.rgba.empty()) << log;
    // Every picture shows a lit room, not a black screen: most of it is drawn.
    long lit = 0;
    for (size_t i = 0; i < f.rgba.size(); i += 4) lit += f.rgba[i] + f.rgba[i + 1] + f.rgba[i + 2] > 60 ? 1 : 0;
    EXPECT_GT(lit, static_cast<long>(f.width) * f.height / 2);
    const kept_frame small = halved(f);
    EXPECT_TRUE(testing_support::matches_golden(std::string(p.name) + ".png", small.rgba, small.width, small.height, 8));
  }
}

TEST_F(SampleLevelFrames, the_crate_s_level_of_detail_follows_the_distance_from_the_eye) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_EQ(fact("east_room_crate_near"), "crate_near");
  EXPECT_EQ(fact("east_room_crate_far"), "crate_far");
}

TEST_F(SampleLevelFrames, the_level_load_finds_every_texture_of_the_level_s_folder) {
  ASSERT_EQ(exit_code, 0) << log;
  // The game's own "alpha" material among them.
  EXPECT_NE(log.find("Level load time:"), std::string::npos) << log;
  EXPECT_EQ(log.find("Cannot load tga\\"), std::string::npos) << log;
}

TEST_F(SampleLevelFrames, the_level_unload_leaves_every_bank_empty) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_EQ(fact("banks"), "0 0");
  EXPECT_EQ(log.find("WARNING: Unreleased instance."), std::string::npos) << log;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--frames-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
