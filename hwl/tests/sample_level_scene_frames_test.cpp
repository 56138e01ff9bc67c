// The sample level's camera scene in the whole program, headless at FRAME_LOCK 60 through the real
// GL renderer: the program runs in a child (this test's binary started again in child mode, in a
// copy of the sample game). In the level's second run (the flow thread loads it again at its frame
// 300), thirty frames in, two level scripts start beside the level's own: the camera scene
// (M1sample\cam_scene.sx) and the east room's beam scene (M1sample\beam_scene.sx), assembled from
// data/M1sample at build time. The child keeps the frames the game draws at four of the camera
// scene's stages (at the balcony; zoomed in at the orbit's end; under the paused fan; looking at the
// beam stopped by the crate) and what the scenes recorded; the test compares the frames with golden
// pictures and checks the rest. The renderer draws neither lighting nor fog, so the light's colour
// and the fog are read from the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/math/colorf.h"
#include "core/signal/signaller.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "visual/view/geometry_manager.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::halved;
using testing_support::kept_frame;
using testing_support::named;
using testing_support::read_frame;

// The camera scene's stages whose frames are kept (the frame drawn once the stage is reached).
struct kept_stage {
  int stage;
  const char* name;
};
constexpr kept_stage kept_stages[] = {
    {1, "scene_balcony"}, {2, "scene_orbit_zoomed"}, {3, "scene_fan_paused"}, {6, "scene_east_beam"}};
constexpr int start_frame = 30;   // of the level's second run
constexpr int frame_limit = 1200;  // the second run's frames before the child gives up

// --- The child: one run of the program ---------------------------------------------------------------

struct child_run {
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  int load = -1;
  int level_frame = 0;
  int last_stage = 0;
  script_executable* cam = nullptr;
  script_executable* beam = nullptr;
  std::map<std::string, std::string> facts;
};
child_run run;

script_object* object_of(script_executable* exe, const char* name) {
  return exe != nullptr ? exe->find_script_object(pooled_string(name)) : nullptr;
}
float word(script_executable* exe, const char* object, int offset) {
  script_object* o = object_of(exe, object);
  if (o == nullptr) return -1.0f;
  float v;
  std::memcpy(&v, o->static_data.buffer.get() + offset, 4);
  return v;
}
entity* held(script_executable* exe, const char* object, int offset) {
  script_object* o = object_of(exe, object);
  if (o == nullptr) return nullptr;
  uint32_t handle;
  std::memcpy(&handle, o->static_data.buffer.get() + offset, 4);
  signaller* s = signaller::from_script_handle(handle);
  return s != nullptr && s->is_entity() ? static_cast<entity*>(s) : nullptr;
}
void fact(const std::string& name, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", value);
  run.facts[name] = buf;
}
void fact(const std::string& name, const vector3d& v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  run.facts[name] = buf;
}

void keep_frame(const char* name) {
  testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba");
}

script_executable* start_scene(const char* file, const char* object) {
  auto* exe = new script_executable;
  exe->load(file);
  exe->link_all();
  exe->frame_dt = 1.0f / 60.0f;
  script_object* o = exe->find_script_object(pooled_string(object));
  if (o != nullptr) {
    script_object_instance* instance = o->find_instance("__auto");
    instance->spawn_thread(o->functions[static_cast<size_t>(o->find_function(pooled_string("run()")))].get());
  }
  return exe;
}

// What the world shows as the camera scene reaches a stage.
void record_stage(int stage, world_dynamics_system& w) {
  entity* fan = held(run.cam, "_cam_scene", 20);
  const std::string s = "stage" + std::to_string(stage) + "_";
  if (fan != nullptr) fact(s + "fan_x", fan->get_abs_po()->get_x_facing());
  if (stage == 1) {
    fact("claimed", w.scripted_camera ? 1 : 0);
    fact("priority", w.quillo_priority);
    if (w.quillo_cam != nullptr) fact("balcony_camera", w.quillo_cam->get_abs_position());
    fact("slide_arrived", word(run.cam, "_cam_scene", 4));
    fact("slide_calls", word(run.cam, "_cam_scene", 8));
  } else if (stage == 2) {
    fact("zoom_in", geometry_manager::zoom);
  } else if (stage == 3) {
    fact("fog_far", word(run.cam, "_cam_scene", 32));
    fact("fog_color", vector3d(w.fog_color[0], w.fog_color[1], w.fog_color[2]));
    if (entity* light = held(run.cam, "_cam_scene", 16)) {
      const colorf c = light->get_light_color();
      fact("light_color", vector3d(c.r, c.g, c.b));
      fact("light_at", light->get_abs_position());
    }
    fact("door_overrun", word(run.cam, "_cam_scene", 12));
    if (entity* door = named("DOOR_WEST")) fact("door_x", door->get_abs_po()->get_x_facing());
    fact("zoom_back", geometry_manager::zoom);
  } else if (stage == 6) {
    fact("east_arrived", word(run.cam, "_cam_scene", 36));
    fact("beam_done", word(run.beam, "_beam_scene", 36));
    fact("beam_hit_world", word(run.beam, "_beam_scene", 20));
    fact("beam_impact", vector3d(word(run.beam, "_beam_scene", 24), word(run.beam, "_beam_scene", 28),
                                 word(run.beam, "_beam_scene", 32)));
  } else if (stage == 7) {
    fact("released", w.scripted_camera ? 0 : 1);
  }
}

void write_facts() {
  std::ofstream out(run.out + "/facts.txt");
  for (const auto& [name, value] : run.facts) out << name << " " << value << "\n";
}

void end_scenes() {
  delete run.cam;
  delete run.beam;
  run.cam = run.beam = nullptr;
}

void frame() {
  game* g = game::instance;
  const bool running = g != nullptr && g->level_running && g->world != nullptr;
  if (running && world_dynamics_system::load_count != run.load) {
    run.load = world_dynamics_system::load_count;
    run.level_frame = 0;
  }
  if (running) ++run.level_frame;
  const bool second_run = running && run.load >= 2;
  const float stage_word = run.cam != nullptr ? word(run.cam, "_cam_scene", 0) : 0.0f;
  const int stage = stage_word >= 0.0f && stage_word <= 7.0f ? static_cast<int>(stage_word) : -1;
  run.app.frame();
  if (!second_run || g->world == nullptr) return;
  if (stage != run.last_stage) {
    for (const kept_stage& k : kept_stages) {
      if (k.stage == stage) keep_frame(k.name);
    }
    record_stage(stage, *g->world);
    run.last_stage = stage;
  }
  if (run.level_frame == start_frame) {
    run.cam = start_scene("M1sample\\cam_scene.sx", "_cam_scene");
    run.beam = start_scene("M1sample\\beam_scene.sx", "_beam_scene");
  }
  if (run.cam != nullptr) {
    run.cam->run(1.0f / 60.0f, false);
    run.beam->run(1.0f / 60.0f, false);
  }
  if (stage == 7 || run.level_frame == frame_limit) {
    fact("frames", run.level_frame);
    end_scenes();
    g->quit_requested = true;
  }
}

int child_main(const char* work, const char* out) {
  if (chdir(work) != 0) return 2;
  setenv("ALSOFT_DRIVERS", "null", 1);
  run.out = out;
  run.device = &testing_support::install_headless_layers();

  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.create = [] {
    startup_options::instance->strings[startup_string::SCENE_NAME] = "M1sample\\sample";  // not the title menu
    startup_options::instance->ints[startup_int::FRAME_LOCK] = 60;
    run.app.create();
  };
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = testing_support::scripted_input_layer<testing_support::no_devices>::install;
  const int rc = program_entry("-w", options);
  write_facts();
  end_scenes();
  collision_bank::shutdown();
  return rc;
}

// --- The test ------------------------------------------------------------------------------------------

vector3d vector_of(const std::string& text) {
  vector3d v(0, 0, 0);
  std::sscanf(text.c_str(), "%f,%f,%f", &v.x, &v.y, &v.z);
  return v;
}

class SampleLevelSceneFrames : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    testing_support::copy_game_folder(folder->path() + "/game");
    exit_code = testing_support::run_self({"--scene-child", folder->path() + "/game", folder->path()},
                                           folder->path() + "/child.log");
    log = folder->read("child.log");
    std::istringstream in(folder->read("facts.txt"));
    std::string name, value;
    while (in >> name >> value) facts[name] = value;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static std::string text(const std::string& name) {
    auto it = facts.find(name);
    return it != facts.end() ? it->second : "missing";
  }
  static float num(const std::string& name) {
    auto it = facts.find(name);
    return it != facts.end() ? std::stof(it->second) : NAN;
  }

  static testing_support::temp_folder* folder;
  static int exit_code;
  static std::string log;
  static std::map<std::string, std::string> facts;
};

testing_support::temp_folder* SampleLevelSceneFrames::folder = nullptr;
int SampleLevelSceneFrames::exit_code = -1;
std::string SampleLevelSceneFrames::log;
std::map<std::string, std::string> SampleLevelSceneFrames::facts;

TEST_F(SampleLevelSceneFrames, the_four_stages_draw_their_golden_frames) {
  ASSERT_EQ(exit_code, 0) << log;
  for (const kept_stage& k : kept_stages) {
    SCOPED_TRACE(k.name);
    const kept_frame f = read_frame(folder->path() + "/" + k.name + ".rgba");
    ASSERT_FALSE(f.rgba.empty()) << log;
    const kept_frame small = halved(f);
    EXPECT_TRUE(testing_support::matches_golden(std::string(k.name) + ".png", small.rgba, small.width, small.height, 8));
  }
}

TEST_F(SampleLevelSceneFrames, the_scripted_camera_is_claimed_slid_to_the_balcony_and_released) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_LT(num("frames"), 1200) << "the scene ended by itself";
  EXPECT_EQ(num("claimed"), 1.0f);
  EXPECT_EQ(num("priority"), 5.0f) << "the claim at the thread's priority";
  EXPECT_EQ(num("slide_arrived"), 1.0f) << "camera_slide_to answered its arrival";
  EXPECT_GT(num("slide_calls"), 10.0f) << "one step a call, a frame apart";
  EXPECT_LE((vector_of(text("balcony_camera")) - vector3d(3.3f, 2.6f, -5.3f)).length(), 0.02f);
  EXPECT_EQ(num("east_arrived"), 1.0f);
  EXPECT_EQ(num("released"), 1.0f);
}

TEST_F(SampleLevelSceneFrames, the_zoom_fog_and_light_reach_their_targets) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_NEAR(num("zoom_in"), 0.5f, 1e-4f);
  EXPECT_NEAR(num("zoom_back"), 1.0f, 1e-4f);
  EXPECT_NEAR(num("fog_far"), 40.0f, 1e-3f);
  EXPECT_LE((vector_of(text("fog_color")) - vector3d(0.35f, 0.35f, 0.4f)).length(), 1e-3f);
  EXPECT_LE((vector_of(text("light_color")) - vector3d(1, 0, 0)).length(), 1e-3f) << "faded from white to red";
  EXPECT_LE((vector_of(text("light_at")) - vector3d(0.5f, 2.2f, 2.5f)).length(), 1e-3f);
}

TEST_F(SampleLevelSceneFrames, the_door_opens_in_its_clip_and_the_fan_pauses_and_resumes) {
  ASSERT_EQ(exit_code, 0) << log;
  // The wait ends in the first frame the clip's time is at or past its length: at most a frame over
  // (sixty steps of a 60th add up to a hair under one second in floats, so it is the 61st).
  EXPECT_GE(num("door_overrun"), 0.0f);
  EXPECT_LT(num("door_overrun"), 1.0f / 60.0f + 1e-4f);
  const vector3d door_x = vector_of(text("door_x"));
  EXPECT_NEAR(door_x.y, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(door_x.z), 1.0f, 1e-3f) << "a quarter turn about y";
  const vector3d paused = vector_of(text("stage3_fan_x")), held = vector_of(text("stage4_fan_x")),
                 resumed = vector_of(text("stage5_fan_x"));
  // A spinning frame turns it by about 0.1; paused, it creeps by rounding alone.
  EXPECT_LE((held - paused).length(), 1e-2f) << "paused for a third of a second";
  EXPECT_GT((resumed - held).length(), 0.1f) << "turning again after play()";
}

TEST_F(SampleLevelSceneFrames, the_beam_scene_beside_it_records_its_hit) {
  ASSERT_EQ(exit_code, 0) << log;
  EXPECT_EQ(num("beam_done"), 1.0f);
  EXPECT_EQ(num("beam_hit_world"), 1.0f);
  const vector3d impact = vector_of(text("beam_impact"));
  EXPECT_NEAR(impact.x, 6.0f, 1e-3f);
  EXPECT_LT(impact.z, -2.0f) << "short of the crate it slid into";
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--scene-child") == 0) return zv::child_main(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
