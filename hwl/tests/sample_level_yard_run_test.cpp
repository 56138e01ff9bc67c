// The hero on his feet in the sample level's movement yard: a demo recorded once with the input
// layer's demo recorder (hwl/tests/data/yard_run.dem, checked in; ZV_UPDATE_DEMO=1 records it
// again from the key script below) is played back by the input layer in a fresh program (this
// test's binary started again in child mode, headless, with the real OpenGL renderer, in a copy of
// the sample game, FRAME_LOCK 60 until the demo locks its own 20 frames a second). It runs the hero
// round the yard for 20 seconds: he stands, starts, runs, stops, turns about, runs back and turns
// as he runs, the chase camera following him and swinging round behind him. The game copy's level script is the sample level's with its first run
// lengthened (it loads the level again after 300 frames, and its second run ends the game): the
// run starts as the level has loaded, the hero placed in the yard. Every frame the child writes his position, heading, mode and the
// clips on his movement slots, and where the camera stands, with whether it stands inside
// geometry; it keeps the real frames at three checkpoints. Two playbacks must give identical
// traces, and the frames match golden pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/sample_level_demo_child.h"
#include "tools/sxasm/sxasm.h"
#include "visual/entity_anim.h"
#include "world/collision/line_query.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/level_world.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing_support::halved;
using testing_support::kept_frame;
using testing_support::named;
using testing_support::read_frame;

// The run's frames (the demo's 20th of a second each): 20 seconds played back; the recording runs
// longer, so no playback reaches the demo's end (which would ask for the front end's level).
constexpr int demo_frames = 400;
constexpr int recorded_frames = demo_frames + 20;
// Where the hero starts, placed as the level has loaded: in the yard's south-west
// quarter facing north as at the level's start (the chase camera behind him), the open ground
// under the overhang and between the slot and the niche around him.
const vector3d start_at(-40.0f, 1.0f, -24.0f);
const vector3d start_facing(0.0f, 0.0f, 1.0f);
// The frames kept: running north away from the camera, standing after the turn about (facing the
// camera), running on with the camera behind him again.
struct checkpoint {
  const char* name;
  int frame;
};
constexpr checkpoint checkpoints[] = {{"yard_run_running", 60}, {"yard_run_turned", 150}, {"yard_run_back", 205}};

// Keyboard inputs of the default bindings (the key table's W, S, A, D).
constexpr int key_up = 23, key_down = 19, key_right = 4;

// The player's keys by demo frame: stand a second; W, run north three seconds; let go and stop; S,
// turn about; stand; S, run south toward the camera until it has swung round behind him; W, on
// away from it, bearing off with D for the last second; stop; D from standing, then W, run a second
// and a half; stop and stand to the end.
struct key_span {
  int from, to;  // demo frames, to excluded
  int key;
};
constexpr key_span key_script[] = {
    {20, 80, key_up},    {120, 128, key_down}, {160, 176, key_down},  {176, 220, key_up},
    {200, 220, key_right}, {260, 270, key_right}, {270, 300, key_up},
};

// --- The child: one run of the program -----------------------------------------------------------

struct scripted_devices : input_device_source {
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override { m.add_device(&keyboard); }
};
using input_layer_of_run = testing_support::scripted_input_layer<scripted_devices>;

struct child_run {
  bool record = false;
  std::string out;
  std::FILE* trace = nullptr;
  gl_backend* device = nullptr;
  int demo_frame = 0;
  bool placed = false;
};
child_run run;

void script_keys(int frame) {
  if (input_layer_of_run::devices == nullptr) return;
  scripted_devices& d = *input_layer_of_run::devices;
  for (int key : {key_up, key_down, key_right}) {
    bool down = false;
    for (const key_span& s : key_script) down = down || (s.key == key && frame >= s.from && frame < s.to);
    // Only a recording hears the devices; a playback reads the demo.
    d.keyboard.set(key, run.record && down ? 1.0f : 0.0f);
  }
}

// The hero at the start, as a warp puts him: still, his motion record and region afresh, the
// chase camera behind him.
void place_hero(world_dynamics_system& world) {
  entity* hero = world.heroes[0];
  if (hero == nullptr) return;
  vector3d x(start_facing.z, 0.0f, -start_facing.x);
  po at;
  at.from_axes(x, vector3d(0.0f, 1.0f, 0.0f), start_facing, start_at);
  hero->set_rel_po(at);
  if (hero->physical) hero->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
  hero->dirty_family(false);
  hero->po_changed();
  hero->update_last_po();
  hero->compute_sector(world.get_terrain(), false);
  if (chase_camera* c = as_chase_camera(world.hero_cameras[0])) c->snap_behind_hero();
}

const char* clip_on(entity& e, int slot) {
  entity_anim* a = e.get_anim(slot);
  return a == nullptr || e.anim_finished(slot) ? "-" : a->name.c_str();
}

// Whether the camera stands inside geometry: outside every region, or behind something seen from
// the hero's aim point.
bool camera_inside_geometry(entity& hero, entity& camera) {
  world_dynamics_system* world = game::instance->world;
  const vector3d eye = camera.get_abs_position();
  if (world->level_terrain_data->find_region_entry(eye) == nullptr) return true;
  line_query q;
  q.start = hero.get_abs_position() + vector3d(0.0f, 0.5f, 0.0f);
  q.end = eye;
  return q.check(level_world::qf_terrain | level_world::qf_colliders | level_world::qf_no_capsules, false);
}

void write_trace() {
  world_dynamics_system* world = game::instance != nullptr ? game::instance->world : nullptr;
  entity* hero = world != nullptr ? world->heroes[0] : nullptr;
  entity* camera = world != nullptr ? world->hero_cameras[0] : nullptr;
  zelvan_locomotion* loco = zelvan_locomotion::of(hero);
  if (hero == nullptr || camera == nullptr || loco == nullptr) return;
  const vector3d p = hero->get_abs_position();
  const vector3d f = hero->get_abs_po()->get_z_facing();
  const vector3d c = camera->get_abs_position();
  std::fprintf(run.trace, "%d %.5f %.5f %.5f %.5f %d %s %s %.5f %.5f %.5f %d\n", run.demo_frame, p.x, p.y, p.z,
               std::atan2(f.x, f.z), static_cast<int>(loco->current_mode), clip_on(*hero, 2), clip_on(*hero, 3), c.x,
               c.y, c.z, camera_inside_geometry(*hero, *camera) ? 1 : 0);
}

void frame() {
  game* g = game::instance;
  const bool demo_on = demo_recorder::instance != nullptr && demo_recorder::instance->get_mode() != demo_recorder::mode_off;
  if (g != nullptr && g->level_running && g->world != nullptr && !run.placed) {
    place_hero(*g->world);
    run.placed = true;
  }
  script_keys(run.demo_frame);
  if (g != nullptr) {
    g->frame_time = 1.0f / 60.0f;
    g->render_send_time = g->other_time = 0.0f;
  }
  testing_support::demo_application().frame();
  if (!demo_on || !run.placed) return;
  write_trace();
  if (!run.record) {
    for (const checkpoint& k : checkpoints) {
      if (k.frame == run.demo_frame) testing_support::write_frame(*run.device, run.out + "/" + k.name + ".rgba");
    }
  }
  if (++run.demo_frame == (run.record ? recorded_frames : demo_frames)) game::instance->quit_requested = true;
}

int child_main(const char* mode, const char* work, const char* out) {
  if (chdir(work) != 0) return 2;
  run.record = std::strcmp(mode, "record") == 0;
  run.out = out;
  run.trace = std::fopen((run.out + "/" + mode + ".txt").c_str(), "w");
  if (run.trace == nullptr) return 3;
  run.device = &testing_support::install_headless_layers();

  const int rc = testing_support::run_sample_level_demo(run.record, frame, input_layer_of_run::install);
  std::fclose(run.trace);
  return rc;
}

// --- The test ------------------------------------------------------------------------------------

struct trace_line {
  int frame = 0;
  vector3d at, camera;
  float heading = 0.0f;
  int mode = 0;
  std::string slot2, slot3;
  int inside = 0;
};

std::vector<trace_line> read_trace(const std::string& path) {
  std::vector<trace_line> lines;
  std::ifstream in(path);
  trace_line l;
  while (in >> l.frame >> l.at.x >> l.at.y >> l.at.z >> l.heading >> l.mode >> l.slot2 >> l.slot3 >> l.camera.x >>
         l.camera.y >> l.camera.z >> l.inside) {
    lines.push_back(l);
  }
  return lines;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* demo_in_game = "data/DEMO/sample1.dem";

// The sample level's script, its first run (300 frames before it loads the level again) made 100
// times as long, assembled into the level folder; false when that fails.
bool write_level_script(const std::string& level_folder) {
  const std::filesystem::path source = std::filesystem::path(ZV_TEST_DATA) / "../../../data/M1sample/sample.sc";
  std::string text = read_text(source.string());
  const std::string first_run = "  PSH NUM 300\n";
  const size_t at = text.find(first_run);
  if (at == std::string::npos) return false;
  text.replace(at, first_run.size(), "  PSH NUM 30000\n");
  const sxasm::output script = sxasm::assemble(text);
  if (!script.ok) return false;
  std::ofstream(level_folder + "sample.sx", std::ios::binary) << script.sx;
  std::ofstream sxl(level_folder + "sample.sxl", std::ios::binary);
  sxl.write(reinterpret_cast<const char*>(script.sxl.data()), static_cast<std::streamsize>(script.sxl.size()));
  return static_cast<bool>(sxl);
}

int run_child(const char* mode, const std::string& dir) {
  return testing_support::run_self({"--yard-child", mode, dir + "/game", dir}, dir + "/" + mode + ".log");
}

class SampleLevelYardRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    const std::string dir = folder->path();
    testing_support::copy_game_folder(dir + "/game");
    std::filesystem::create_directories(dir + "/game/data/DEMO");
    script_ok = write_level_script(dir + "/game/data/M1sample/");
    if (!script_ok) return;
    const std::string kept = std::string(ZV_TEST_DATA) + "/yard_run.dem";
    const char* update = std::getenv("ZV_UPDATE_DEMO");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
      record_code = run_child("record", dir);
      if (record_code == 0) std::filesystem::copy_file(dir + "/game/" + demo_in_game, kept,
                                                       std::filesystem::copy_options::overwrite_existing);
    }
    demo_kept = std::filesystem::exists(kept);
    if (!demo_kept) return;
    std::filesystem::copy_file(kept, dir + "/game/" + demo_in_game, std::filesystem::copy_options::overwrite_existing);
    // The second playback writes its trace and frames beside the first's.
    std::filesystem::create_directories(dir + "/second");
    play_codes[0] = run_child("play", dir);
    play_codes[1] = testing_support::run_self({"--yard-child", "play", dir + "/game", dir + "/second"},
                                              dir + "/second.log");
    first = read_trace(dir + "/play.txt");
    second = read_trace(dir + "/second/play.txt");
    first_text = read_text(dir + "/play.txt");
    second_text = read_text(dir + "/second/play.txt");
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static std::string log(const char* name) { return folder->read(name); }

  // The first frame from `from` on whose slot `slot` plays `clip` (-1 when none).
  static int first_with(int slot, const std::string& clip, int from = 0) {
    for (const trace_line& l : first) {
      if (l.frame >= from && (slot == 2 ? l.slot2 : l.slot3) == clip) return l.frame;
    }
    return -1;
  }

  static testing_support::temp_folder* folder;
  static bool script_ok;
  static int record_code;
  static bool demo_kept;
  static int play_codes[2];
  static std::vector<trace_line> first, second;
  static std::string first_text, second_text;
};

testing_support::temp_folder* SampleLevelYardRun::folder = nullptr;
bool SampleLevelYardRun::script_ok = false;
int SampleLevelYardRun::record_code = 0;
bool SampleLevelYardRun::demo_kept = false;
int SampleLevelYardRun::play_codes[2] = {-1, -1};
std::vector<trace_line> SampleLevelYardRun::first, SampleLevelYardRun::second;
std::string SampleLevelYardRun::first_text, SampleLevelYardRun::second_text;

TEST_F(SampleLevelYardRun, two_playbacks_of_the_demo_give_identical_traces) {
  ASSERT_TRUE(script_ok) << "the level script's variant";
  ASSERT_EQ(record_code, 0) << log("record.log");
  ASSERT_TRUE(demo_kept) << "hwl/tests/data/yard_run.dem is missing: ZV_UPDATE_DEMO=1 records it";
  ASSERT_EQ(play_codes[0], 0) << log("play.log");
  ASSERT_EQ(play_codes[1], 0) << log("second.log");
  ASSERT_EQ(first.size(), static_cast<size_t>(demo_frames));
  EXPECT_EQ(first.back().frame, demo_frames - 1);
  EXPECT_EQ(first_text, second_text);
}

TEST_F(SampleLevelYardRun, the_hero_starts_runs_stops_and_turns_about) {
  ASSERT_EQ(first.size(), static_cast<size_t>(demo_frames)) << log("play.log");
  const float pi = 3.14159265f;
  auto at = [](int f) -> const trace_line& { return first[static_cast<size_t>(f)]; };
  // Standing still for the first second, in RUN from his first frame on.
  for (int f = 1; f < 20; ++f) {
    EXPECT_LT((at(f).at - start_at).length(), 0.05f) << "frame " << f;
    EXPECT_EQ(at(f).mode, static_cast<int>(zelvan_mode::RUN)) << "frame " << f;
  }
  // W: he starts (IDLE_TO_RUN on slot 3), then runs (RUN on slot 2) straight ahead, north, at the
  // clip's 6 units a second.
  const int started = first_with(3, "z_idle_to_run.anml", 20);
  ASSERT_GE(started, 20);
  EXPECT_LE(started, 22);
  const int running = first_with(2, "z_run.anml", started);
  ASSERT_GT(running, 0);
  EXPECT_LT(running, 40);
  EXPECT_NEAR(at(79).at.z - at(60).at.z, 6.0f * 19 / 20, 0.3f) << "running north";
  EXPECT_NEAR(at(79).at.x, start_at.x, 0.05f) << "straight ahead";
  // Let go: a stop clip, then he stands still.
  bool stopped = false;
  for (int f = 80; f < 100; ++f) stopped = stopped || at(f).slot3.rfind("z_run_to_idle_", 0) == 0;
  EXPECT_TRUE(stopped) << "a RUN_TO_IDLE clip on slot 3";
  const vector3d rest = at(118).at;
  EXPECT_LT((at(100).at - rest).length(), 0.01f) << "standing";
  EXPECT_NEAR(at(118).heading, 0.0f, 0.01f) << "facing north";
  // S: he turns about on the spot with IDLE_180_TURN, its clip turning him, and then faces south.
  const int turned = first_with(3, "z_idle_180_turn.anml", 120);
  ASSERT_GE(turned, 120);
  EXPECT_LE(turned, 122);
  EXPECT_NEAR(std::fabs(at(155).heading), pi, 0.01f) << "facing south";
  EXPECT_LT((at(155).at - rest).length(), 0.05f) << "on the spot";
  // S again: he runs south, toward the camera, which swings round behind him; W then (away from
  // the camera now) turns him about as he runs, and he runs on, bearing off with D, then stops.
  EXPECT_LT(at(175).at.z, rest.z - 3.0f) << "running south";
  EXPECT_GT(first_with(3, "z_idle_180_turn.anml", 176), 0) << "turned about as he ran";
  EXPECT_LT(first_with(3, "z_idle_180_turn.anml", 176), 190);
  EXPECT_GT((at(219).at - at(200).at).length(), 0.8f * 6.0f * 19 / 20) << "running";
  bool stopped_again = false;
  for (int f = 220; f < 235; ++f) stopped_again = stopped_again || at(f).slot3.rfind("z_run_to_idle_", 0) == 0;
  EXPECT_TRUE(stopped_again);
  // Stopped, D from standing and then W start him again; he runs two seconds and stops.
  EXPECT_LT((at(240).at - at(259).at).length(), 0.01f) << "standing";
  const int again = first_with(3, "z_idle_to_run.anml", 259);
  EXPECT_GE(again, 259);
  EXPECT_LE(again, 262);
  EXPECT_GT((at(299).at - at(259).at).length(), 0.8f * 6.0f * 1.5f);
  EXPECT_LT((at(320).at - at(399).at).length(), 0.01f) << "standing to the end";
  // All along he is on his feet in the yard.
  for (const trace_line& l : first) {
    EXPECT_LT(l.at.x, -12.5f) << "frame " << l.frame;
    EXPECT_GT(l.at.x, -71.5f) << "frame " << l.frame;
    EXPECT_GT(l.at.z, -29.5f) << "frame " << l.frame;
    EXPECT_LT(l.at.z, 29.5f) << "frame " << l.frame;
    EXPECT_NEAR(l.at.y, 1.0f, 0.05f) << "on his feet, frame " << l.frame;
    EXPECT_EQ(l.mode, l.frame == 0 ? static_cast<int>(zelvan_mode::AUTO) : static_cast<int>(zelvan_mode::RUN))
        << "frame " << l.frame;
  }
}

TEST_F(SampleLevelYardRun, the_chase_camera_follows_him_and_never_ends_inside_geometry) {
  ASSERT_EQ(first.size(), static_cast<size_t>(demo_frames)) << log("play.log");
  for (const trace_line& l : first) {
    EXPECT_EQ(l.inside, 0) << "frame " << l.frame << " camera at " << l.camera.x << " " << l.camera.y << " "
                           << l.camera.z;
    const float d = (l.camera - l.at).length();
    EXPECT_GT(d, 1.2f) << "frame " << l.frame;
    EXPECT_LT(d, 6.0f) << "frame " << l.frame;
    EXPECT_GT(l.camera.y, l.at.y) << "above his origin, frame " << l.frame;
  }
  // Once he has stopped after a run, the camera stands behind him.
  for (int f : {118, 240, 340}) {
    const trace_line& l = first[static_cast<size_t>(f)];
    const vector3d facing(std::sin(l.heading), 0.0f, std::cos(l.heading));
    const vector3d back = l.at - l.camera;
    EXPECT_GT(back.x * facing.x + back.z * facing.z, 1.5f) << "frame " << f;
  }
}

TEST_F(SampleLevelYardRun, the_checkpoint_frames_match_their_golden_pictures) {
  ASSERT_EQ(play_codes[0], 0) << log("play.log");
  for (const checkpoint& k : checkpoints) {
    SCOPED_TRACE(k.name);
    const kept_frame f = read_frame(folder->path() + "/" + k.name + ".rgba");
    ASSERT_FALSE(f.rgba.empty());
    const kept_frame again = read_frame(folder->path() + "/second/" + k.name + ".rgba");
    EXPECT_EQ(f.rgba, again.rgba) << "both playbacks drew the same frame";
    const kept_frame small = halved(f);
    EXPECT_TRUE(testing_support::matches_golden(std::string(k.name) + ".png", small.rgba, small.width, small.height, 8));
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--yard-child") == 0) return zv::child_main(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
