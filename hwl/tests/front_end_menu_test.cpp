// The front end's level "M0menu\menu", the game's start level, in the whole program: each run is a
// fresh program (this test's binary started again in child mode, headless, in a copy of the sample
// game) on the real OpenGL renderer, its menu driven by presses of a scripted pad (the front end's
// controls) or keyboard (the menu keys). The child keeps frames of the menu, the menu script's
// words, the level asked for and the sound layer's music volume; the test reads them back with the
// save file the run left and the program's exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "frontend/settings/save_image.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_api.h"
#include "hwl/tests/program_child.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"

namespace zv {
namespace {

// --- The scripts of presses ----------------------------------------------------------------------------

// One press: the menu frame (counted from the menu level's first running frame; the first ten are
// not drawn) on which the input goes down; it is let go on the next frame.
enum class press { confirm, back, up, down, left, right, key_enter, key_back, key_up, key_down, key_right };
struct step {
  int frame;
  press what;
};

// Pad inputs of the front end's controls (168 confirm, 169 back, 178 the vertical axis, 179 the
// horizontal one) and keyboard keys of the menu controls (150 enter, 151 backspace, 146 up, 147
// down, 149 right).
struct input_of {
  bool keyboard;
  int input;
  float value;
};
input_of input_for(press p) {
  switch (p) {
    case press::confirm: return {false, 10, 1.0f};
    case press::back: return {false, 11, 1.0f};
    case press::up: return {false, 3, -1.0f};
    case press::down: return {false, 3, 1.0f};
    case press::left: return {false, 2, -1.0f};
    case press::right: return {false, 2, 1.0f};
    case press::key_enter: return {true, 45, 1.0f};
    case press::key_back: return {true, 47, 1.0f};
    case press::key_up: return {true, 86, 1.0f};
    case press::key_down: return {true, 85, 1.0f};
    case press::key_right: return {true, 83, 1.0f};
  }
  return {false, 0, 0.0f};
}

// The tour: press start, the options (music a quarter down, effects a quarter down, saved), the
// load page, the bonus gallery and a new game.
const std::vector<step> tour = {
    {20, press::confirm},                                                            // to the main menu
    {40, press::down},    {46, press::down},  {52, press::confirm},                  // OPTIONS
    {60, press::left},    {66, press::down},  {72, press::confirm},                  // music and effects down
    {78, press::down},    {84, press::confirm},                                      // SAVE OPTIONS
    {106, press::back},   {112, press::up},   {118, press::confirm},                 // LOAD GAME
    {136, press::back},   {142, press::down}, {148, press::down}, {154, press::confirm},  // BONUS GALLERY
    {172, press::back},   {178, press::up},   {184, press::up},   {190, press::up},
    {196, press::confirm},                                                           // NEW GAME
};
// Frames of the tour kept as pictures: the press-start page, the main menu before any press moved
// its focus, and the options page after the save.
struct kept {
  const char* name;
  int frame;
};
const std::vector<kept> tour_frames = {{"front_end_press_start", 16}, {"front_end_main_menu", 30},
                                       {"front_end_options_saved", 100}};
// The load: LOAD GAME, the third slot (the seeded save) confirmed; the load page kept once the
// slot is focused.
const std::vector<step> load_run = {{10, press::confirm}, {16, press::down},   {22, press::confirm},
                                    {30, press::down},    {36, press::down},   {48, press::confirm}};
const std::vector<kept> load_frames = {{"front_end_load_game", 42}};
// On the keyboard: OPTIONS, music twice up (past the top), effects confirmed three times (past the
// bottom, round to the top), back (OPTIONS focused), then up three times, past NEW GAME round to
// QUIT.
const std::vector<step> quit_run = {
    {10, press::key_enter}, {16, press::key_down},  {22, press::key_down},  {28, press::key_enter},  // OPTIONS
    {34, press::key_right}, {40, press::key_right}, {46, press::key_down},                          // music
    {52, press::key_enter}, {58, press::key_enter}, {64, press::key_enter},                         // effects
    {70, press::key_back},  {76, press::key_up},    {82, press::key_up},    {88, press::key_up},
    {94, press::key_enter},                                                                          // QUIT
};
// A new game at once.
const std::vector<step> new_game_run = {{10, press::confirm}, {20, press::confirm}};
// Over a saved game (the front end loads it at its start): OPTIONS, music a quarter down, SAVE
// OPTIONS, back, and QUIT (up three times from OPTIONS, round past NEW GAME).
const std::vector<step> keep_run = {
    {10, press::confirm}, {16, press::down}, {22, press::down}, {28, press::confirm},  // OPTIONS
    {34, press::left},    {40, press::down}, {46, press::down}, {52, press::confirm},  // music, SAVE OPTIONS
    {60, press::back},    {66, press::up},   {72, press::up},   {78, press::up},   {84, press::confirm},  // QUIT
};
// The next start in the same folder: the main menu, then QUIT (up from NEW GAME).
const std::vector<step> restart_run = {{10, press::confirm}, {16, press::up}, {22, press::confirm}};

// Presses one after another, every four frames from frame 10.
std::vector<step> in_turn(const std::vector<press>& presses) {
  std::vector<step> steps;
  for (size_t i = 0; i < presses.size(); ++i) steps.push_back({10 + 4 * static_cast<int>(i), presses[i]});
  return steps;
}
// A code typed on the entry matrix of the bonus gallery's code page (rows A-I, J-R, S-Z DEL END;
// a row change keeps the relative place): Y, Z, DEL, I, N, D, R, END; then back to the gallery,
// its BACK, and QUIT from the main menu.
using p = press;
const std::vector<press> code_presses = {
    p::confirm, p::down, p::down, p::down, p::confirm, p::confirm,                             // ENTER A CODE
    p::down, p::down, p::right, p::right, p::right, p::right, p::right, p::right, p::confirm,  // Y
    p::right, p::confirm, p::right, p::confirm,                                               // Z, DEL
    p::down, p::right, p::confirm,                                                            // I
    p::down, p::left, p::left, p::left, p::left, p::confirm,                                  // N
    p::up, p::left, p::confirm,                                                               // D
    p::down, p::right, p::right, p::right, p::right, p::right, p::confirm,                    // R
    p::down, p::confirm,                                                                      // END
    p::back, p::down, p::confirm, p::down, p::confirm,                                        // QUIT
};
const std::vector<step> code_run = in_turn(code_presses);
// The code page kept after the D (the 31st press) is typed.
const std::vector<kept> code_frames = {{"front_end_enter_a_code", 10 + 4 * 30 + 2}};

// --- The child: one run of the program ---------------------------------------------------------------

struct menu_devices : input_device_source {
  testing::scripted_input_device pad{1, 32};
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override {
    m.add_device(&pad);
    m.add_device(&keyboard);
  }
};
using input_layer_of_run = testing_support::scripted_input_layer<menu_devices>;

struct child_run {
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  std::FILE* facts = nullptr;
  const std::vector<step>* steps = nullptr;
  const std::vector<kept>* frames = nullptr;
  int menu_frame = 0;
  int story_frame = 0;
  std::vector<uint32_t> words;  // the menu script's static block, as last seen
  bool request_written = false;
};
child_run run;

constexpr int menu_static_size = 244;
// Static words of the menu script (offsets / 4).
enum word : size_t {
  w_page = 6,
  w_music = 16,
  w_sfx = 17,
  w_save_slot = 18,
  w_saved = 19,
  w_loaded = 20,
  w_music_back = 21,
  w_sfx_back = 22,
  w_slots_used = 23,
  w_slot_chosen = 26,
  w_load_answer = 27,
  w_asked = 39,
  w_quit = 40,
  w_pages_shown = 41,
  w_activations = 42,
  w_save_asks = 49,
  w_secrets = 50,
  w_cheat_answer = 55,
  w_code_length = 56,
  w_codes_tried = 57,
  w_secrets_open = 59,
  w_start_load = 60,
};

bool in_level(const char* part) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && g->level_path.find(part) >= 0;
}

// Every input of both devices each frame, so an input's previous value is always the last frame's.
void set_inputs(int frame) {
  menu_devices& d = *input_layer_of_run::devices;
  std::vector<float> pad(32, 0.0f), keys(128, 0.0f);
  for (const step& s : *run.steps) {
    if (s.frame != frame) continue;
    const input_of in = input_for(s.what);
    (in.keyboard ? keys : pad)[static_cast<size_t>(in.input)] = in.value;
  }
  for (int i = 0; i < 32; ++i) d.pad.set(i, pad[static_cast<size_t>(i)]);
  for (int i = 0; i < 128; ++i) d.keyboard.set(i, keys[static_cast<size_t>(i)]);
}

void keep_words() {
  world_dynamics_system* w = game::instance != nullptr ? game::instance->world : nullptr;
  script_object* o = w != nullptr ? w->scripts.find_script_object(pooled_string("_menu")) : nullptr;
  if (o == nullptr || o->static_data.size < menu_static_size) return;
  run.words.assign(static_cast<size_t>(menu_static_size / 4), 0);
  std::memcpy(run.words.data(), o->static_data.buffer.get(), static_cast<size_t>(menu_static_size));
}

float word_num(size_t i) {
  if (i >= run.words.size()) return -99.0f;
  float f;
  std::memcpy(&f, &run.words[i], 4);
  return f;
}

// The script's words as facts (written again whenever asked, the file kept short).
void write_facts(const char* moment) {
  std::FILE* f = std::fopen((run.out + "/facts_" + moment + ".txt").c_str(), "w");
  if (f == nullptr) return;
  const struct {
    const char* name;
    size_t index;
  } named[] = {{"page", w_page},           {"music", w_music},           {"sfx", w_sfx},
               {"save_slot", w_save_slot}, {"saved", w_saved},           {"loaded", w_loaded},
               {"music_back", w_music_back}, {"sfx_back", w_sfx_back},   {"slots_used", w_slots_used},
               {"slot_chosen", w_slot_chosen}, {"load_answer", w_load_answer}, {"asked", w_asked},
               {"quit", w_quit},           {"pages_shown", w_pages_shown}, {"activations", w_activations},
               {"save_asks", w_save_asks}, {"secrets", w_secrets}, {"cheat_answer", w_cheat_answer},
               {"code_length", w_code_length}, {"codes_tried", w_codes_tried}, {"secrets_open", w_secrets_open},
               {"start_load", w_start_load}};
  for (const auto& n : named) std::fprintf(f, "%s %g\n", n.name, word_num(n.index));
  // The bonus table's titles and descriptions as the gallery shows them: those the language table
  // has no text for keep their "$" key.
  int unresolved = 0;
  for (int i = 0; i < bonus_count; ++i) {
    unresolved += bonus_at(i).title.c_str()[0] == '$' ? 1 : 0;
    unresolved += bonus_at(i).description.c_str()[0] == '$' ? 1 : 0;
  }
  std::fprintf(f, "bonus_texts_unresolved %d\n", unresolved);
  std::fprintf(f, "menu_frames %d\nmusic_volume %g\n", run.menu_frame, audGetTypeVolume(2));
  if (const game* g = game::instance) {
    std::fprintf(f, "level_path %s\nlevel_package %s\nmission %d\nchange_requested %d\n", g->level_path.c_str(),
                 g->level_package.c_str(), g->current_mission, g->level_change_requested ? 1 : 0);
  }
  std::fclose(f);
}

void frame() {
  game* g = game::instance;
  const bool menu = in_level("M0menu\\menu");
  const bool story = in_level("M1origin\\origin_a");
  if (menu) ++run.menu_frame;
  if (story) ++run.story_frame;
  set_inputs(menu ? run.menu_frame : -1);
  run.app.frame();
  if (menu) {
    keep_words();
    for (const kept& k : *run.frames) {
      if (k.frame == run.menu_frame) testing_support::write_frame(*run.device, run.out + "/" + k.name + ".rgba");
    }
  }
  // The level asked for: written before the next play step carries the request out.
  if (run.menu_frame > 0 && g->level_change_requested && !run.request_written) {
    run.request_written = true;
    write_facts("request");
  }
  if (story && run.story_frame == 3) {
    write_facts("story");
    g->quit_requested = true;
  }
  if (run.menu_frame > 1200) g->quit_requested = true;  // the menu never passed on
}

int child_main(const char* work, const char* out, const char* which) {
  if (chdir(work) != 0) return 2;
  run.out = out;
  static const std::vector<kept> no_frames;
  const std::string w = which;
  run.steps = w == "tour"      ? &tour
              : w == "load"    ? &load_run
              : w == "quit"    ? &quit_run
              : w == "code"    ? &code_run
              : w == "keep"    ? &keep_run
              : w == "restart" ? &restart_run
                               : &new_game_run;
  run.frames = w == "tour" ? &tour_frames : w == "load" ? &load_frames : w == "code" ? &code_frames : &no_frames;
  run.device = &testing_support::install_headless_layers();
  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = input_layer_of_run::install;
  const int rc = program_entry("-w", options);
  write_facts("end");
  collision_bank::shutdown();
  return rc;
}

// --- The test ------------------------------------------------------------------------------------------

using facts = std::map<std::string, std::string>;

struct run_result {
  int exit_code = -1;
  std::string log;
  facts request, end, story;
  std::string save;
};

facts read_facts(testing_support::temp_folder& dir, const std::string& file) {
  facts f;
  if (!dir.exists(file)) return f;
  std::istringstream in(dir.read(file));
  std::string key, value;
  while (in >> key >> value) f[key] = value;
  return f;
}

// The save the load run starts from: slot 2 holds a game at level 1 whose music volume is 0.25.
void seed_save(const std::string& game_dir) {
  save_file_image image;
  save_slot slot;
  slot.set_in_use(true);
  slot.set_level_index(1);
  // The volumes (options 0 to 4), then no widescreen, the speaker mode of option 0, no costume.
  const float options[] = {1.0f, 0.25f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
  for (int i = 0; i < 8; ++i) slot.set_option_value(i, options[i]);
  image.write_slot(2, slot);
  image.set_last_slot(2);
  std::filesystem::create_directories(game_dir + "/SavedGames0");
  std::ofstream(game_dir + "/SavedGames0/zelvn.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.bytes()), save_file_image::size);
}

// The story level in the run's copy: taken out, or the game's own where it has one and otherwise
// a stand-in (the title menu's stage and script under the story level's name, and a bare hero of
// the level's costume where the game has none); the sample game has both, so today the test plays
// the game's own.
enum class story_level { removed, kept_or_stand_in };

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void place_story_stand_in(const std::string& data) {
  namespace fs = std::filesystem;
  if (!fs::exists(data + "/M1origin/origin_a.scn")) {
    fs::create_directories(data + "/M1origin");
    write_file(data + "/M1origin/origin_a.scn", "scene\nstage\nscript_file: title.sx\nchunkend\n");
    fs::copy_file(data + "/M0menu/title.sin", data + "/M1origin/origin_a.sin");
    for (const char* f : {"stage.terx", "stageR.pcmesh", "title.sx", "title.sxl"}) {
      fs::copy_file(data + "/M0menu/" + f, data + "/M1origin/" + f);
    }
    fs::copy(data + "/M0menu/tga", data + "/M1origin/tga", fs::copy_options::recursive);
  }
  if (!fs::exists(data + "/characters/zelvywrestle/zelvywrestle.ent")) {
    fs::create_directories(data + "/characters/zelvywrestle");
    write_file(data + "/characters/zelvywrestle/zelvywrestle.ent", "NEWENT node zelvywrestle entity chunkend\n");
  }
}

// A run of the child on the game folder of dir/GAME_OF, its output in dir/NAME.
run_result run_in(testing_support::temp_folder& dir, const std::string& name, const std::string& which,
                  const std::string& game_of) {
  const std::string work = dir.path() + "/" + name;
  std::filesystem::create_directories(work);
  run_result r;
  r.exit_code = testing_support::run_self({"--menu-child", dir.path() + "/" + game_of + "/game", work, which},
                                          work + "/child.log");
  r.log = dir.read(name + "/child.log");
  r.request = read_facts(dir, name + "/facts_request.txt");
  r.end = read_facts(dir, name + "/facts_end.txt");
  r.story = read_facts(dir, name + "/facts_story.txt");
  const std::string save = game_of + "/game/SavedGames0/zelvn.sav";
  r.save = dir.exists(save) ? dir.read(save) : "";
  return r;
}

// One run in its own copy of the game folder; output in dir/NAME.
run_result run_once(testing_support::temp_folder& dir, const std::string& name, const std::string& which,
                    story_level story, bool seeded, const std::string& game_ini = "") {
  const std::string work = dir.path() + "/" + name;
  std::filesystem::create_directories(work);
  testing_support::copy_game_folder(work + "/game");
  if (story == story_level::removed) std::filesystem::remove_all(work + "/game/data/M1origin");
  if (story == story_level::kept_or_stand_in) place_story_stand_in(work + "/game/data");
  std::filesystem::remove_all(work + "/game/SavedGames0");
  if (seeded) seed_save(work + "/game");
  if (!game_ini.empty()) std::ofstream(work + "/game/GAME.INI") << game_ini;
  return run_in(dir, name, which, name);
}

std::string fact(const facts& f, const std::string& key) {
  auto it = f.find(key);
  return it != f.end() ? it->second : "missing";
}

float slot_option(const std::string& save, int slot, int option) {
  float v = -1.0f;
  const size_t at = save_file_image::slots_at + save_slot::size * static_cast<size_t>(slot) + save_slot::option_values_at +
                    4 * static_cast<size_t>(option);
  if (save.size() >= at + 4) std::memcpy(&v, save.data() + at, 4);
  return v;
}

// Each run is made the first time a test of this process asks for it (ctest runs every test in a
// process of its own).
class FrontEndMenu : public ::testing::Test {
protected:
  static void SetUpTestSuite() { folder = new testing_support::temp_folder; }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
    runs.clear();
  }
  static const run_result& made(const std::string& name, story_level story, bool seeded, const std::string& game_ini = "") {
    auto it = runs.find(name);
    if (it == runs.end()) it = runs.emplace(name, run_once(*folder, name, name, story, seeded, game_ini)).first;
    return it->second;
  }
  static const run_result& tour() { return made("tour", story_level::removed, false); }
  // Without SCENE_NAME and STASH_NAME the game starts in the front end all the same.
  static const run_result& load() {
    return made("load", story_level::kept_or_stand_in, true, "[flags]\nRUN_FROM_STASHES = 0\nBUILD_STASHES = 0\nNO_INTRO = 1\n");
  }
  static const run_result& quit() { return made("quit", story_level::removed, false); }
  static const run_result& code() { return made("code", story_level::removed, false); }

  static testing_support::temp_folder* folder;
  static std::map<std::string, run_result> runs;
};
testing_support::temp_folder* FrontEndMenu::folder = nullptr;
std::map<std::string, run_result> FrontEndMenu::runs;

int32_t slot_word(const std::string& save, int slot, size_t at) {
  int32_t v = -1;
  const size_t where = save_file_image::slots_at + save_slot::size * static_cast<size_t>(slot) + at;
  if (save.size() >= where + 4) std::memcpy(&v, save.data() + where, 4);
  return v;
}

TEST_F(FrontEndMenu, the_options_change_the_volumes_and_before_any_game_there_is_none_to_save_them_with) {
  const facts& f = tour().request;
  ASSERT_EQ(fact(f, "save_asks"), "1") << tour().log;
  // From the language's volumes (music and effects 0.65), a quarter down each.
  EXPECT_EQ(fact(f, "music"), "0.4") << "left on MUSIC VOLUME";
  EXPECT_EQ(fact(f, "sfx"), "0.4") << "confirm on EFFECTS VOLUME";
  EXPECT_EQ(fact(f, "start_load"), "-1") << "no saved game to take the options from at the start";
  // Options are kept with a game's progress; a slot of level 0 would be a free one.
  EXPECT_EQ(fact(f, "save_slot"), "-1");
  EXPECT_EQ(fact(f, "saved"), "0");
  EXPECT_TRUE(tour().save.empty()) << "nothing saved";
}

// A saved game's options are the front end's from its start; SAVE OPTIONS keeps the new ones with
// that game, and the next start has them.
TEST_F(FrontEndMenu, the_options_are_saved_with_the_game_the_front_end_loaded_and_come_back_at_the_next_start) {
  const run_result& saved = made("keep", story_level::kept_or_stand_in, true);
  ASSERT_EQ(saved.exit_code, 0) << saved.log;
  EXPECT_EQ(fact(saved.end, "start_load"), "1") << "the seeded game (level 1) loaded at the start";
  EXPECT_EQ(fact(saved.end, "music"), "0") << "its music volume, 0.25, a quarter down";
  EXPECT_EQ(fact(saved.end, "save_slot"), "2") << "the slot of the game loaded";
  EXPECT_EQ(fact(saved.end, "saved"), "1");
  EXPECT_EQ(fact(saved.end, "loaded"), "1");
  EXPECT_EQ(fact(saved.end, "music_back"), "0");
  EXPECT_EQ(slot_word(saved.save, 2, 0), 1) << "the slot keeps its level";
  EXPECT_EQ(saved.save[save_file_image::slots_at + save_slot::size * 2 + 4], 1) << "and stays in use";
  EXPECT_NEAR(slot_option(saved.save, 2, 1), 0.0f, 1e-5f) << "with the new music volume";

  const run_result next = run_in(*folder, "restart", "restart", "keep");
  ASSERT_EQ(next.exit_code, 0) << next.log;
  EXPECT_EQ(fact(next.end, "start_load"), "1");
  EXPECT_EQ(fact(next.end, "music_volume"), "0") << "the sound layer's music volume at the next start";
}

TEST_F(FrontEndMenu, the_tour_passes_every_page_and_a_new_game_asks_for_the_first_story_level) {
  const facts& f = tour().request;
  ASSERT_EQ(fact(f, "change_requested"), "1") << tour().log;
  // Main, options, main, load, main, gallery, main (the press-start page first).
  EXPECT_EQ(fact(f, "pages_shown"), "8");
  EXPECT_EQ(fact(f, "slots_used"), "0") << "no game was saved";
  EXPECT_EQ(fact(f, "secrets"), "8");
  EXPECT_EQ(fact(f, "secrets_open"), "0") << "the gallery counts the secrets open, not only all of them";
  EXPECT_EQ(fact(f, "bonus_texts_unresolved"), "0") << "every title and description the gallery shows has its text";
  EXPECT_EQ(fact(f, "asked"), "1");
  EXPECT_EQ(fact(f, "level_path"), "M1origin\\origin_a");
  EXPECT_EQ(fact(f, "level_package"), "levels\\origin_a");
  EXPECT_EQ(fact(f, "mission"), "1");
}

TEST_F(FrontEndMenu, a_missing_story_level_ends_the_program_with_the_report_naming_its_scene_file) {
  EXPECT_EQ(tour().exit_code, 255) << tour().log;
  EXPECT_NE(tour().log.find("origin_a.scn"), std::string::npos) << tour().log;
  EXPECT_EQ(fact(tour().end, "asked"), "missing") << "the program ended in the fatal report";
}

TEST_F(FrontEndMenu, a_loaded_slot_applies_its_options_and_asks_for_its_level) {
  const facts& f = load().request;
  ASSERT_EQ(fact(f, "change_requested"), "1") << load().log;
  EXPECT_EQ(fact(f, "slots_used"), "1");
  EXPECT_EQ(fact(f, "slot_chosen"), "2");
  EXPECT_EQ(fact(f, "load_answer"), "1");
  EXPECT_EQ(fact(f, "music_volume"), "0.25") << "the slot's music volume, applied by load_game";
  EXPECT_EQ(fact(f, "asked"), "2");
  EXPECT_EQ(fact(f, "level_path"), "M1origin\\origin_a");
  EXPECT_EQ(fact(f, "mission"), "1") << "the slot's level";
  // The level runs with the slot's options.
  EXPECT_EQ(load().exit_code, 0) << load().log;
  EXPECT_EQ(fact(load().story, "level_path"), "M1origin\\origin_a");
  EXPECT_EQ(fact(load().story, "music_volume"), "0.25");
}

TEST_F(FrontEndMenu, without_a_start_level_in_game_ini_the_front_end_starts) {
  EXPECT_GT(std::stoi(fact(load().request, "menu_frames")), 40) << load().log;
}

TEST_F(FrontEndMenu, the_keyboard_keeps_the_volumes_within_0_and_1) {
  ASSERT_EQ(quit().exit_code, 0) << quit().log;
  EXPECT_EQ(fact(quit().end, "music"), "1") << "0.65 up twice stops at the top";
  EXPECT_EQ(fact(quit().end, "sfx"), "1") << "0.65 down three times passes the bottom and comes round";
  EXPECT_EQ(fact(quit().end, "music_volume"), "1") << "the sound layer's music volume";
  EXPECT_EQ(fact(quit().end, "save_asks"), "0") << "nothing saved";
}

TEST_F(FrontEndMenu, quit_from_the_keyboard_ends_the_program_with_0) {
  EXPECT_EQ(quit().exit_code, 0) << quit().log;
  EXPECT_EQ(fact(quit().end, "quit"), "1");
  EXPECT_EQ(fact(quit().end, "activations"), "4") << "effects three times, QUIT";
  EXPECT_EQ(fact(quit().end, "asked"), "0");
  EXPECT_LT(std::stoi(fact(quit().end, "menu_frames")), 110) << "ended by the menu, not the test";
  EXPECT_TRUE(quit().save.empty()) << "quitting saves nothing";
}

TEST_F(FrontEndMenu, a_code_typed_on_the_entry_matrix_goes_to_the_cheat_handling) {
  ASSERT_EQ(code().exit_code, 0) << code().log;
  EXPECT_EQ(fact(code().end, "codes_tried"), "1");
  EXPECT_EQ(fact(code().end, "code_length"), "5") << "Y, Z taken back by DEL, I, N, D, R";
  EXPECT_EQ(fact(code().end, "cheat_answer"), "1") << "the game took the code";
  EXPECT_EQ(fact(code().end, "quit"), "1");
}

TEST_F(FrontEndMenu, menu_frames_match_their_golden_pictures) {
  const struct {
    const char* run;
    const std::vector<kept>& frames;
  } kept_of[] = {{"tour", tour_frames}, {"load", load_frames}, {"code", code_frames}};
  tour();
  load();
  code();
  for (const auto& r : kept_of) {
    for (const kept& k : r.frames) {
      const testing_support::kept_frame f =
          testing_support::read_frame(folder->path() + "/" + r.run + "/" + k.name + ".rgba");
      ASSERT_GT(f.width, 0) << k.name << " was not kept";
      EXPECT_TRUE(testing_support::matches_golden(std::string(k.name) + ".png", f.rgba, f.width, f.height)) << k.name;
    }
  }
}

// The ink of a band of rows of a kept frame: its left, right, top and bottom (right -1: none).
struct ink {
  int left = 10000, right = -1, top = 10000, bottom = -1;
};
ink find_ink(const testing_support::kept_frame& f, int y0, int y1, bool (*is_ink)(const uint8_t*)) {
  ink k;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < f.width; ++x) {
      if (is_ink(&f.rgba[static_cast<size_t>((y * f.width + x) * 4)])) {
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      }
    }
  }
  return k;
}

// What a reader needs of the main menu's frame: the title centred across the screen, and the hint
// line's letters full height and light on a dark ground.
TEST_F(FrontEndMenu, the_title_is_centred_and_the_hint_line_is_full_size_on_a_dark_ground) {
  tour();
  const testing_support::kept_frame f = testing_support::read_frame(folder->path() + "/tour/front_end_main_menu.rgba");
  ASSERT_EQ(f.width, 640) << tour().log;
  auto at = [&](int x, int y) { return &f.rgba[static_cast<size_t>((y * f.width + x) * 4)]; };
  const ink title = find_ink(f, 20, 80, [](const uint8_t* c) { return c[0] > 180 && c[1] > 140 && c[2] < 140; });
  ASSERT_GE(title.right, 0) << "no title drawn";
  EXPECT_NEAR((title.left + title.right) / 2.0, 320.0, 2.0) << "the title's ink from " << title.left << " to " << title.right;
  const ink hint = find_ink(f, 430, 480, [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; });
  ASSERT_GE(hint.right, 0) << "no hint line drawn";
  EXPECT_GE(hint.bottom - hint.top + 1, 9) << "the hint line's capitals";
  // The ground, most of the row through the middle of the letters: its median brightness.
  const int row = (hint.top + hint.bottom) / 2;
  std::vector<int> sums;
  for (int x = hint.left; x <= hint.right; ++x) {
    const uint8_t* px = at(x, row);
    sums.push_back(px[0] + px[1] + px[2]);
  }
  std::nth_element(sums.begin(), sums.begin() + static_cast<long>(sums.size() / 2), sums.end());
  EXPECT_LT(sums[sums.size() / 2], 3 * 48) << "the hint line's ground is dark";
}

// The press-start page's line stands in the middle of the screen, as the title does.
TEST_F(FrontEndMenu, press_start_is_centred_across_the_screen) {
  tour();
  const testing_support::kept_frame f = testing_support::read_frame(folder->path() + "/tour/front_end_press_start.rgba");
  ASSERT_EQ(f.width, 640) << tour().log;
  // Its pale yellow letters, in the panel's rows (the title and the hint line are above and below).
  const ink press = find_ink(f, 240, 400, [](const uint8_t* c) { return c[0] > 180 && c[1] > 180 && c[2] < 160; });
  ASSERT_GE(press.right, 0) << "no PRESS START drawn";
  EXPECT_NEAR((press.left + press.right) / 2.0, 320.0, 2.0) << "its ink from " << press.left << " to " << press.right;
}

// A new game plays the story level (the game's own, which the sample game has).
TEST_F(FrontEndMenu, a_new_game_loads_and_runs_the_story_level) {
  const run_result r = run_once(*folder, "story", "new_game", story_level::kept_or_stand_in, false);
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(fact(r.story, "level_path"), "M1origin\\origin_a") << r.log;
  EXPECT_EQ(fact(r.story, "level_package"), "levels\\origin_a");
  EXPECT_EQ(fact(r.story, "mission"), "1");
  EXPECT_EQ(fact(r.story, "change_requested"), "0");
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--menu-child") == 0) return zv::child_main(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
