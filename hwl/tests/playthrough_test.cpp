// The sample game played from its start the way a player goes, each run a fresh program (this test's
// binary started again in child mode, headless, in a copy of the sample game) on the real OpenGL
// renderer: the press-start page and the main menu's NEW GAME by a scripted pad, the story level
// "M1origin\origin_a" behind its loading screen, the hero in it driven by the checked-in demo
// origin_a1.dem (the recorder's own file "DEMO\rigin_a1.dem", its name the scene name's last seven
// letters, made by this program's record mode from scripted keys; ZV_RECORD_PLAYTHROUGH=1 records
// it again): he fights the entry's soldier, picks up the
// health pack, presses the door switch, crosses the checkpoint (the game saved) and walks into the
// boss's arena. The demo's end comes back to the menu, where LOAD GAME loads the checkpoint's save
// and the story level resumes at the checkpoint. Where the scripted keys cannot take him reliably
// the child puts him at fixed demo frames, the same in the recording and the playbacks. The demo is
// played twice; both runs must agree on every entity's position, orientation and velocity at every
// demo frame, and frames of both and a second of the walk's sound match golden ones.
#include <gtest/gtest.h>

#include <unistd.h>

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

#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_names.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "frontend/frontend_services.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/graphics/tests/golden_wave.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/story_level_child.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/yard_demo.h"
#include "items/item/item.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/hero.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::hit_seen;
using testing_support::named;

entity* hero() { return testing_support::story_hero(); }
void put_hero(const vector3d& p) { testing_support::put_story_hero(p); }
float script_word(int offset) { return testing_support::story_script_word(offset); }

constexpr const char* story_path = "M1origin\\origin_a";
constexpr const char* menu_path = "M0menu\\menu";

// The story script's static words (origin_a.sc).
enum script_word : int { SAVES = 4, SAVE_ANSWER = 8, DOOR_OPENED = 12, BOSS_WOKEN = 16, AT_CHECKPOINT = 48 };

// --- The run's scripts ----------------------------------------------------------------------------

// Pad presses on menu frames (counted from each menu load's first running frame): the pad's 10 is
// the front end's confirm, its axis 3 the vertical one.
struct press {
  int frame;
  int input;
  float value;
};
// The first visit: press start, then NEW GAME (focused first).
const std::vector<press> new_game = {{20, 10, 1.0f}, {40, 10, 1.0f}};
// Back from the demo: press start, down to LOAD GAME, its page, the first slot (the checkpoint's).
const std::vector<press> load_game = {{20, 10, 1.0f}, {40, 3, 1.0f}, {50, 10, 1.0f}, {70, 10, 1.0f}};

// The hero's walk in the entry on the default key table's forward key, recorded into the demo.
constexpr int key_forward = 23;
constexpr int walk_from = 15, walk_to = 45;

// The demo's stages, by demo frame.
constexpr int fight_at = 60;        // beside the entry's melee soldier
constexpr int pick_up_at = 360;     // hurt, north through the hall onto the pack
constexpr int door_at = 540;        // by the switch, which he presses
constexpr int checkpoint_at = 580;  // onto the checkpoint
constexpr int arena_at = 640;       // through the vault into the arena's doorway
constexpr int demo_length = 840;    // the recording ends (the menu asked for)

// Frames kept: the main menu, the level's first shown frame, the fight as the soldier turns on the
// hero, the boss in his arena with the hero's bars on the HUD, and the resumed level's.
struct kept {
  const char* name;
  int frame;
};
constexpr int menu_kept_frame = 30;
const std::vector<kept> demo_frames_kept = {{"playthrough_level_first_frame", 12},
                                            {"playthrough_fight", fight_at + 15},
                                            {"playthrough_boss", arena_at + 60}};
constexpr int resumed_kept_frame = 12;
// The second of mixed sound kept: the walk in the entry (the level's music and the hero's steps),
// heard at the hero from the loopback device, one frame's samples a frame.
constexpr int heard_from = walk_from;
constexpr int heard_rate = 44100;

// --- The child: one run of the program -------------------------------------------------------------

struct run_devices : input_device_source {
  testing::scripted_input_device pad{1, 32};
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override {
    m.add_device(&pad);
    m.add_device(&keyboard);
  }
};
using input_layer_of_run = testing_support::scripted_input_layer<run_devices>;

enum class stage { first_menu, story, back_at_menu, resumed, done };

struct child_run {
  bool record = false;
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  std::FILE* facts = nullptr;
  std::FILE* trace = nullptr;
  stage at = stage::first_menu;
  int stage_frame = 0;  // running frames of the stage's level
  int demo_frame = -1;  // frames of the demo, -1 before it starts
  int loading_frames = 0;
  std::vector<hit_seen> hits;
  int health_before = 0;
  size_t hits_before = 0;
  bool pack_taken = false;
  long healed = 0;
  void (*render_begin)() = nullptr;
  std::vector<float> heard;
};
child_run run;
aud_pc loopback{aud_output_options{aud_output_options::device_kind::loopback, 1, heard_rate}};

void fact(const char* key, long value) { std::fprintf(run.facts, "%s %ld\n", key, value); }

bool in_level(const char* path) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && !g->level_change_requested && g->level_path_copy == pooled_string(path);
}

// In the arena facing the boss (east), the chase camera turned behind him: put there through the
// vault's wall, he would leave the camera on the far side. Five in, so that the camera is inside
// the arena too, not above the vault's lower ceiling.
void put_hero_facing_the_boss(const vector3d& p) {
  entity* h = hero();
  if (h == nullptr || game::instance->world == nullptr) return;
  po where = h->rel_po;
  where.from_axes(vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0),
                  p + vector3d(0.0f, tools::hero::floor_offset, 0.0f));
  h->set_abs_po(where);
  h->update_last_po();
  h->compute_sector(game::instance->world->get_terrain(), false);
  testing_support::turn_camera_behind_hero(*game::instance->world, 0.5f * pi_f);
}

int hits_from(const char* source) {
  int n = 0;
  for (const hit_seen& h : run.hits) n += h.source == source && h.amount > 0 ? 1 : 0;
  return n;
}

void keep_frame(const char* name) { testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba"); }

// The loading screen's frames: each one it draws begins the interface's drawing with its meter up.
void count_loading_frame() {
  const game* g = game::instance;
  if (g != nullptr && !g->level_running && g->loading.progress != nullptr) ++run.loading_frames;
  if (run.render_begin != nullptr) run.render_begin();
}

void set_inputs(const std::vector<press>* presses, int frame) {
  run_devices& d = *input_layer_of_run::devices;
  std::vector<float> pad(32, 0.0f);
  if (presses != nullptr) {
    for (const press& p : *presses) {
      if (p.frame == frame) pad[static_cast<size_t>(p.input)] = p.value;
    }
  }
  for (int i = 0; i < 32; ++i) d.pad.set(i, pad[static_cast<size_t>(i)]);
  const bool walk = run.at == stage::story && run.demo_frame >= walk_from && run.demo_frame < walk_to;
  for (int i = 0; i < 128; ++i) d.keyboard.set(i, i == key_forward && walk ? 1.0f : 0.0f);
}

// The hero made hurtable without dying, his hits recorded.
void ready_hero() {
  entity* h = hero();
  if (h == nullptr) return;
  damage_interface_base* d = h->damage.base() != nullptr ? h->damage.base() : &create_damage_interface(*h);
  d->hit_points.set_max(100000);
  d->hit_points.set(100000);
  testing_support::record_hits(*h, run.hits);
}

// One demo frame of the story level: the places and the switch at their frames, what each stage
// saw as it ends.
void play_demo_frame(int d) {
  entity* h = hero();
  if (h == nullptr) return;
  if (d == 0) ready_hero();
  if (d == walk_from) {
    const vector3d p = h->get_abs_position();
    fact("walk_from_x_cm", std::lround(p.x * 100.0f));
  }
  if (d == walk_to) {
    const vector3d p = h->get_abs_position();
    fact("walk_to_x_cm", std::lround(p.x * 100.0f));
  }
  if (d == fight_at) put_hero(vector3d(-7.5f, 0.0f, 2.5f));
  if (d == pick_up_at) {
    fact("soldier_a_hits", hits_from("SOLDIER_A"));
    // The fight is over: the soldier stays in the entry.
    if (entity* soldier = named("SOLDIER_A")) soldier->suspend();
    damage_interface_base* dmg = h->damage.base();
    dmg->hit_points.set(dmg->hit_points.max - 40);
  }
  if (d > pick_up_at && d < door_at && !run.pack_taken) {
    // What the pack gave: the change of his hit points over the frame it went, the hits he took in
    // that frame put back.
    damage_interface_base* dmg = h->damage.base();
    auto* pack = dynamic_cast<item*>(named("PICKUP_HEALTH"));
    if (pack != nullptr && pack->get_count() == 0) {
      run.pack_taken = true;
      run.healed = dmg->hit_points.value - run.health_before;
      for (size_t i = run.hits_before; i < run.hits.size(); ++i) run.healed += run.hits[i].amount;
    } else {
      run.health_before = dmg->hit_points.value;
      run.hits_before = run.hits.size();
      const float z = std::fmin(-1.0f + 1.5f * static_cast<float>(d - pick_up_at) / 60.0f, 3.0f);
      put_hero(vector3d(-2.0f, 0.0f, z));
    }
  }
  if (d == door_at) {
    fact("pack_taken", run.pack_taken);
    fact("healed_by", run.healed);
    put_hero(vector3d(3.0f, 0.0f, -4.0f));
    if (auto* s = dynamic_cast<switch_obj*>(named("DOOR_SWITCH"))) s->toggle(h);
  }
  if (d == checkpoint_at) {
    fact("door_opened", std::lround(script_word(DOOR_OPENED)));
    put_hero(vector3d(0.0f, 0.0f, 0.0f));
  }
  if (d == arena_at) {
    fact("saves", std::lround(script_word(SAVES)));
    fact("save_answer", std::lround(script_word(SAVE_ANSWER)));
    put_hero(vector3d(8.0f, 0.0f, 0.0f));
  }
  if (d == arena_at + 30) put_hero(vector3d(13.5f, 0.0f, 0.0f));  // onto the arena's trigger
  if (d == arena_at + 40) put_hero_facing_the_boss(vector3d(17.5f, 0.0f, 0.0f));
  if (d == demo_length - 10) {
    fact("boss_woken", std::lround(script_word(BOSS_WOKEN)));
    fact("boss_hits", hits_from("BOSS"));
    fact("hits", static_cast<long>(run.hits.size()));
  }
}

// Every demo frame: each entity's state hash (what two playbacks must agree on).
void trace_demo_frame(int d) {
  world_dynamics_system* world = game::instance->world;
  if (world == nullptr) return;
  for (entity* e : world->entities) {
    if (e == nullptr) continue;
    std::fprintf(run.trace, "%d %s/%s %016llx\n", d, e->id.get_name().c_str(), entity_flavor_name(e->flavor),
                 static_cast<unsigned long long>(testing_support::entity_state_hash(*e)));
  }
}

void next(stage s) {
  run.at = s;
  run.stage_frame = 0;
}

void frame() {
  game* g = game::instance;
  // The frame-rate and timing lines read the same in every run.
  g->frame_time = 1.0f / 60.0f;
  g->render_send_time = g->other_time = 0.0f;
  testing_support::frame_clock::advance(16);
  const bool menu = in_level(menu_path);
  const bool story = in_level(story_path);
  if ((run.at == stage::first_menu || run.at == stage::back_at_menu) && menu) ++run.stage_frame;
  if ((run.at == stage::story || run.at == stage::resumed) && story) ++run.stage_frame;
  const demo_recorder* recorder = demo_recorder::instance;
  const bool demo_on = recorder != nullptr && recorder->get_mode() != demo_recorder::mode_off;
  if (run.at == stage::story && story && demo_on) ++run.demo_frame;
  const std::vector<press>* presses = run.at == stage::first_menu   ? &new_game
                                      : run.at == stage::back_at_menu ? &load_game
                                                                      : nullptr;
  set_inputs(presses, run.stage_frame);

  if (run.at == stage::story && story && run.stage_frame == 1) {
    // Only the story level's first visit is recorded or played.
    startup_options& o = *startup_options::instance;
    o.ints[startup_int::RECORD_DEMO] = -1;
    fact("loading_frames", run.loading_frames);
    fact("demo_started", demo_on);
  }
  if (run.at == stage::story && story && run.demo_frame >= 0) play_demo_frame(run.demo_frame);
  run.app.frame();
  if (run.at == stage::story && story && run.demo_frame >= 0) trace_demo_frame(run.demo_frame);
  if (run.at == stage::story && story && run.demo_frame >= heard_from && run.demo_frame < heard_from + 60) {
    std::vector<float> samples(static_cast<size_t>(heard_rate / 60));
    loopback.render(samples.data(), static_cast<int>(samples.size()));
    run.heard.insert(run.heard.end(), samples.begin(), samples.end());
  }

  switch (run.at) {
    case stage::first_menu:
      if (menu && run.stage_frame == menu_kept_frame) keep_frame("playthrough_main_menu");
      // NEW GAME asked for the story level: the demo is set for its load.
      if (g->level_path == pooled_string(story_path)) {
        startup_options& o = *startup_options::instance;
        o.ints[run.record ? startup_int::RECORD_DEMO : startup_int::PLAYBACK_DEMO] = 1;
        run.loading_frames = 0;
        next(stage::story);
      }
      break;
    case stage::story:
      for (const kept& k : demo_frames_kept) {
        if (story && k.frame == run.demo_frame) keep_frame(k.name);
      }
      // The recording ends with a quit to the menu; a playback's end asks for the menu itself.
      if (run.record && story && run.demo_frame == demo_length) {
        g->request_level_load(pooled_string(menu_path), pooled_string("bonus\\menu"), -1);
      }
      // The playback's end may ask for the menu and load it within one frame: the level's path says.
      if (g->level_path == pooled_string(menu_path)) {
        fact("demo_frames", run.demo_frame + 1);
        fact("playback_ended", recorder == nullptr || recorder->get_mode() == demo_recorder::mode_off);
        next(stage::back_at_menu);
      }
      break;
    case stage::back_at_menu:
      if (g->level_path == pooled_string(story_path)) {
        fact("load_asked", 1);
        run.loading_frames = 0;
        // The draws of the fight before it differ from run to run; the resumed level's start from
        // one seed, as a demo's do, so its frame can be compared.
        zv_srand(1);
        next(stage::resumed);
      }
      break;
    case stage::resumed:
      if (story && run.stage_frame == 1) {
        fact("resume_loading_frames", run.loading_frames);
        fact("resumed_at_checkpoint", std::lround(script_word(AT_CHECKPOINT)));
        if (entity* h = hero()) {
          const vector3d p = h->get_abs_position();
          fact("resumed_x_cm", std::lround(p.x * 100.0f));
          fact("resumed_z_cm", std::lround(p.z * 100.0f));
        }
      }
      if (story && run.stage_frame == resumed_kept_frame) {
        keep_frame("playthrough_resumed");
        fact("resumed_saves", std::lround(script_word(SAVES)));
        next(stage::done);
        g->quit_requested = true;
      }
      break;
    case stage::done:
      break;
  }
  if (run.stage_frame > 60 * 60) g->quit_requested = true;  // a stage never passed on
}

// mode: "record" or "play"; the game folder; the run's output folder.
int child_main(const char* mode, const char* work, const char* out) {
  if (chdir(work) != 0) return 2;
  run.record = std::strcmp(mode, "record") == 0;
  run.out = out;
  run.facts = std::fopen((run.out + "/facts.txt").c_str(), "w");
  run.trace = std::fopen((run.out + "/trace.txt").c_str(), "w");
  if (run.facts == nullptr || run.trace == nullptr) return 3;
  std::setvbuf(run.facts, nullptr, _IOLBF, 0);
  run.device = &testing_support::install_headless_layers();
  // Time is the frames' time: the resumed level, which no demo paces, comes out the same each run.
  testing_support::frame_clock::install();
  set_aud_layer(&loopback);
  frontend_services fs = get_frontend_services();
  run.render_begin = fs.interface_render_begin;
  fs.interface_render_begin = count_loading_frame;
  set_frontend_services(fs);

  const int rc = testing_support::run_game_program(
      run.app,
      [] {
        // The level table's hero for the story level, or the sample hero where the game has none.
        if (!std::filesystem::exists("data/characters/zelvywrestle/zelvywrestle.ent")) {
          startup_options::instance->strings[startup_string::HERO_NAME] = "zelvan";
        }
        run.app.create();
      },
      frame, input_layer_of_run::install);
  std::fclose(run.facts);
  std::fclose(run.trace);
  std::ofstream(run.out + "/heard.f32", std::ios::binary)
      .write(reinterpret_cast<const char*>(run.heard.data()), static_cast<std::streamsize>(run.heard.size() * 4));
  set_aud_layer(nullptr);
  return rc;
}

// --- The test ----------------------------------------------------------------------------------------

struct run_result {
  int exit_code = -1;
  std::string dir, log, trace;
  std::map<std::string, long> facts;

  long fact(const std::string& key) const {
    auto it = facts.find(key);
    return it != facts.end() ? it->second : -1;
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of the child in a copy of the game folder of its own below dir, with the demo (when
// there is one) in its DEMO folder.
run_result run_child(const std::string& dir, const char* mode, const std::string& demo) {
  run_result r;
  r.dir = dir;
  std::filesystem::create_directories(dir);
  testing_support::copy_game_folder(dir + "/game");
  std::filesystem::remove_all(dir + "/game/SavedGames0");
  std::filesystem::create_directories(dir + "/game/data/DEMO");
  if (!demo.empty() && std::filesystem::exists(demo)) {
    std::filesystem::copy_file(demo, dir + "/game/data/DEMO/rigin_a1.dem");
  }
  r.exit_code = testing_support::run_self({"--playthrough-child", mode, dir + "/game", dir}, dir + "/child.log");
  // The log's end is what a failure needs.
  r.log = read_file(dir + "/child.log");
  if (r.log.size() > 4000) r.log = r.log.substr(r.log.size() - 4000);
  r.trace = read_file(dir + "/trace.txt");
  std::istringstream in(read_file(dir + "/facts.txt"));
  std::string key;
  long value = 0;
  while (in >> key >> value) r.facts[key] = value;
  return r;
}

class Playthrough : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    const std::string demo = std::string(ZV_TEST_DATA) + "/origin_a1.dem";
    if (std::getenv("ZV_RECORD_PLAYTHROUGH") != nullptr) {
      recorded = run_child(folder->path() + "/record", "record", "");
      const std::string made = folder->path() + "/record/game/data/DEMO/rigin_a1.dem";
      if (recorded.exit_code == 0 && std::filesystem::exists(made)) {
        std::filesystem::copy_file(made, demo, std::filesystem::copy_options::overwrite_existing);
      }
    }
    for (int i = 0; i < 2; ++i) plays[i] = run_child(folder->path() + "/play" + std::to_string(i), "play", demo);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  static inline testing_support::temp_folder* folder = nullptr;
  static inline run_result recorded;
  static inline run_result plays[2];
};

TEST_F(Playthrough, new_game_from_the_menu_loads_the_story_level_behind_its_loading_screen_and_plays_the_demo) {
  const run_result& r = plays[0];
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_GT(r.fact("loading_frames"), 3) << "the loading screen's frames";
  EXPECT_EQ(r.fact("demo_started"), 1) << "the playback of DEMO\\rigin_a1.dem" << r.log;
  EXPECT_GE(r.fact("demo_frames"), demo_length - 2) << "played to its end";
}

TEST_F(Playthrough, the_recorded_keys_walk_the_hero) {
  const run_result& r = plays[0];
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_GT(r.fact("walk_to_x_cm") - r.fact("walk_from_x_cm"), 50) << "he walks east from the start";
}

TEST_F(Playthrough, the_hero_fights_picks_up_the_pack_opens_the_door_and_meets_the_boss) {
  const run_result& r = plays[0];
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_GT(r.fact("soldier_a_hits"), 0) << "the melee soldier's punches land";
  EXPECT_EQ(r.fact("pack_taken"), 1);
  EXPECT_GT(r.fact("healed_by"), 0);
  EXPECT_EQ(r.fact("door_opened"), 1);
  EXPECT_EQ(r.fact("boss_woken"), 1);
  EXPECT_GT(r.fact("hits"), r.fact("soldier_a_hits")) << "the hall's and the arena's shots as well";
}

TEST_F(Playthrough, the_checkpoint_saves_the_game) {
  const run_result& r = plays[0];
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(r.fact("saves"), 1);
  EXPECT_EQ(r.fact("save_answer"), 1) << "the store wrote it";
}

TEST_F(Playthrough, the_end_of_the_demo_comes_back_to_the_menu_and_load_game_resumes_at_the_checkpoint) {
  const run_result& r = plays[0];
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(r.fact("playback_ended"), 1) << "the menu asked for by the playback's end";
  EXPECT_EQ(r.fact("load_asked"), 1) << r.log;
  EXPECT_GT(r.fact("resume_loading_frames"), 3);
  EXPECT_EQ(r.fact("resumed_at_checkpoint"), 1) << "the level script read CHECKPOINT from the loaded save";
  // CHECKPOINT_START, beside the checkpoint.
  EXPECT_NEAR(r.fact("resumed_x_cm"), 0, 30);
  EXPECT_NEAR(r.fact("resumed_z_cm"), -350, 30);
  EXPECT_EQ(r.fact("resumed_saves"), 0) << "off the checkpoint: no second save";
  const testing_support::kept_frame f = testing_support::read_frame(r.dir + "/playthrough_resumed.rgba");
  ASSERT_FALSE(f.rgba.empty());
  long lit = 0;
  for (size_t i = 0; i < f.rgba.size(); i += 4) lit += f.rgba[i] + f.rgba[i + 1] + f.rgba[i + 2] > 60 ? 1 : 0;
  EXPECT_GT(lit, static_cast<long>(f.width) * f.height / 2) << "the lit hall, not a black screen";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Playthrough, two_playbacks_in_fresh_programs_agree_on_every_entity_at_every_frame) {
  ASSERT_EQ(plays[0].exit_code, 0) << plays[0].log;
  ASSERT_EQ(plays[1].exit_code, 0) << plays[1].log;
  const std::vector<std::string> a = lines_of(plays[0].trace), b = lines_of(plays[1].trace);
  ASSERT_FALSE(a.empty());
  EXPECT_GE(std::atoi(a.back().c_str()), demo_length - 2) << "traced to the demo's end";
  EXPECT_NE(plays[0].trace.find("\n" + std::to_string(arena_at) + " BOSS/"), std::string::npos);
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i;
  EXPECT_EQ(a.size(), b.size());
}

TEST_F(Playthrough, a_second_of_the_walk_sounds_as_its_golden_wave) {
  const run_result& r = plays[0];
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::string bytes = read_file(r.dir + "/heard.f32");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(heard_rate) * 4) << "a second at 44100 Hz";
  std::vector<float> heard(static_cast<size_t>(heard_rate));
  std::memcpy(heard.data(), bytes.data(), bytes.size());
  double energy = 0.0;
  for (float v : heard) energy += static_cast<double>(v) * v;
  EXPECT_GT(std::sqrt(energy / heard_rate), 0.01) << "the second is not silent";
  EXPECT_TRUE(testing_support::matches_golden_wave("playthrough_walk_second.wav", heard, 1, heard_rate));
}

TEST_F(Playthrough, frames_of_both_runs_match_their_golden_pictures) {
  std::vector<std::string> names = {"playthrough_main_menu"};
  for (const kept& k : demo_frames_kept) names.emplace_back(k.name);
  names.emplace_back("playthrough_resumed");
  for (const run_result& r : plays) {
    ASSERT_EQ(r.exit_code, 0) << r.log;
    for (const std::string& name : names) {
      const testing_support::kept_frame f = testing_support::read_frame(r.dir + "/" + name + ".rgba");
      ASSERT_GT(f.width, 0) << name << " was not kept";
      const testing_support::kept_frame small = testing_support::halved(f);
      EXPECT_TRUE(testing_support::matches_golden(name + ".png", small.rgba, small.width, small.height, 8))
          << r.dir << " " << name;
    }
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--playthrough-child") == 0) return zv::child_main(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
