// The player's settings in the sample game, over two runs of the program (each this test's binary
// started again in child mode, headless, in the same copy of the sample game). Test code stands
// where the menu scripts will: in the first run it types cheat codes, sets options and game info
// values, saves to slot 3 of port 0 and drives a menu of three texts under a focus manager and an
// entry matrix that takes a name; the second run loads the most recent save and notes what came
// back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "core/signal/signal.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "frontend/menus/focus_manager.h"
#include "frontend/menus/menu_widgets.h"
#include "frontend/settings/game_settings.h"
#include "frontend/widgets/text_widgets.h"
#include "hero/hero_services.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/program_entry.h"
#include "hwl/sound/aud_api.h"
#include "hwl/sound/aud_pc.h"
#include "hwl/tests/program_child.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"
#include "world/game/game_services.h"

namespace zv {
namespace {

// Each child run installs headless devices, wraps the game's create and frame hooks, and plays a
// few level frames while writing one fact per line to a text file. The global run carries the
// state between those hooks, since they are plain callbacks. The suite's set-up runs the two
// children in order, because the second loads the save the first leaves in the shared game folder,
// and then joins both fact files into one list. The tests start no program of their own and only
// compare that list, the exit codes and the bytes of the save file.
struct no_devices : input_device_source {
  void enumerate(input_manager&) override {}
};

// --- The child: one run of the program -----------------------------------------------------------------

struct child_run {
  // Keeps the game's own hooks, so that the replaced create and frame can still call them.
  application_hooks app;
  std::FILE* facts = nullptr;
  bool second = false;
  int level_frame = 0;
  focus_manager* menu = nullptr;
  text_widget* items[3] = {};
  entry_matrix_widget* matrix = nullptr;
  pooled_string typed;
  // One id per focus manager signal. The callbacks get pointers into this array, so it has to
  // outlive the menu, which a member of a global does.
  int ids[20] = {};
};
child_run run;

void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Adds the line end itself, so a caller's format must not have one. The text may stay in the stdio
// buffer until the file is closed at the end of child_main.
void note(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(run.facts, fmt, args);
  va_end(args);
  std::fputc('\n', run.facts);
}

// The result of get_num is not looked at: a name that leaves v unwritten shows up as -1 in the
// facts.
float num(const char* name) {
  float v = -1.0f;
  game_settings::instance->get_num(packed_name(name), v);
  return v;
}

void first_run_settings() {
  game_settings& s = *game_settings::instance;
  note("bonus_table %s", bonus_at(9).cheat_code.c_str());
  // Cheats: a costume (which takes the hero name), the bowling level, unlimited webbing.
  for (const char* code : {"brimvoth", "sumbrivatol", "plimsoduvertak"}) note("cheat %s %g", code, process_cheat(pooled_string(code)));
  // The second run sees these two options again as music volume 0.40 and widescreen 1.
  s.set_option(1, 0.4f);
  s.set_option(5, 1.0f);
  s.set_num(packed_name("CHECKPOINT"), 7.0f);
  // Set in lower case here and read back as M1A_BONUS1 in the second run, so the test also holds
  // packed_name to treating both spellings as one name.
  s.set_num(packed_name("m1a_bonus1"), 500.0f);
  s.set_num(packed_name("HERO_HEALTH"), 150.25f);
  // The mission a level request records: the level the running game is on.
  game::instance->current_mission = 5;
  s.reload_storage_unit(0);
  // Everything the second run expects back has to be set before this call.
  note("save %d", s.save_game(0, 3));
  note("saved_games %d", s.get_saved_games(0));
  // The hero's live hit points, when the level's hero has a damage interface, else the value set.
  note("health %g", num("HERO_HEALTH"));
  note("web %g", num("HERO_WEB"));
}

void make_menu(game& g) {
  auto* holder = static_cast<widget*>(g.script_widget_layer);
  run.menu = new focus_manager;
  // Signals 0 to 9 are noted as SELECT and 10 to 19 as ACTIVATE, with the last digit as the item:
  // id 1 gives "signal SELECT_1" and id 11 gives "signal ACTIVATE_1".
  for (int i = 0; i < 20; ++i) {
    run.ids[i] = i;
    run.menu->get_signal(i)->add_callback(
        [](signaller*, void* data) {
          const int id = *static_cast<int*>(data);
          note("signal %s_%d", id < 10 ? "SELECT" : "ACTIVATE", id % 10);
        },
        &run.ids[i], false);
  }
  const char* labels[3] = {"New Game", "Options", "Gallery"};
  for (int i = 0; i < 3; ++i) {
    run.items[i] = new text_widget("script text widg", holder, 0.5f, 0.3f + 0.1f * static_cast<float>(i), 1.0f,
                                   labels[i], "frontendfont", 0.0f);
    run.menu->add_widget(run.items[i]);
  }
  const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1};
  // Two rows of unequal length: Z, E, L above and <, END below. The second argument of add_item
  // tells the kinds apart: 0 for a letter, 1 for the delete key, 2 for the end key.
  run.matrix = new entry_matrix_widget("script entry matrix widg", holder, 0.0f, 0.0f, "frontendfont", 1.0f, 1.5f, white, red);
  for (const char* t : {"Z", "E", "L"}) run.matrix->add_item(t, 0);
  run.matrix->start_new_row();
  run.matrix->add_item("<", 1);
  run.matrix->add_item("END", 2);
  run.matrix->done();
}

// The menu controls of each frame, as a script reads them: down, down, up, select; then the name.
void menu_step(int frame) {
  // Steps start at frame 2, so the game has run one whole frame with the new widgets before the
  // first focus. Frames 2 to 5 put the focus on items 0, 1, 2 and 1, and frame 6 activates item 1.
  switch (frame) {
    case 2: run.menu->focus(); break;
    case 3: run.menu->focus_next(); break;
    case 4: run.menu->focus_next(); break;
    case 5: run.menu->focus_prev(); break;
    case 6: run.menu->activate(); break;
    case 7:
      run.matrix->select(run.typed);  // Z
      run.matrix->move_selection(1, 0);
      run.matrix->select(run.typed);  // E
      run.matrix->move_selection(1, 0);
      run.matrix->select(run.typed);  // L
      // The second L makes the text ZELL, so that the delete key below has a letter to take away.
      run.matrix->select(run.typed);  // L
      run.matrix->move_selection(0, 1);  // trunc(2 * 2.5 / 3) = 1: END
      run.matrix->move_selection(-1, 0);  // back
      // The selection is on < here, which cuts ZELL back to ZEL. The next move and select reach
      // END, and finished turns to 1.
      run.matrix->select(run.typed);
      run.matrix->move_selection(1, 0);
      run.matrix->select(run.typed);
      note("typed %s finished %d", run.typed.c_str(), run.matrix->finished() ? 1 : 0);
      note("menu_index %d", run.menu->index());
      break;
    default: break;
  }
}

void second_run_load() {
  game_settings& s = *game_settings::instance;
  // Must come first: the notes below read what the load has put into the settings, the sound layer
  // and the game.
  note("load_most_recent %d", s.load_most_recent());
  note("music %.2f widescreen %d", sound_get_type_volume(AUD_TYPE_MUSIC), get_widescreen() ? 1 : 0);
  note("bonuses 0:%d 9:%d 15:%d", s.get_bonus(0), s.get_bonus(9), s.get_bonus(15));
  note("hero_name %s", get_frontend_services().get_hero_name());
  note("checkpoint %g bonus %g", num("CHECKPOINT"), num("M1A_BONUS1"));
  note("health %g", num("HERO_HEALTH"));
  // Both runs install the same hero goal in child_main, so HERO_WEB can read 42 without a load;
  // the pending value is noted beside it.
  note("web %g pending %d", num("HERO_WEB"), game_settings::pending_hero_webbing);
  note("last %d %d", s.last_save_port, s.last_save_slot);
  note("mission %d", game::instance->current_mission);
}

// Counts only frames in which a level is running, so loading time does not shift the script. The
// test's steps come before the game's own frame, which then works on what they changed.
void frame() {
  game* g = game::instance;
  const bool running = g != nullptr && g->level_running;
  if (running) ++run.level_frame;
  if (running && run.level_frame == 1) {
    if (run.second) {
      second_run_load();
      g->quit_requested = true;
    } else {
      first_run_settings();
      make_menu(*g);
    }
  }
  if (running && !run.second) menu_step(run.level_frame);
  run.app.frame();
  // One more game frame has passed since the last menu step. Only the focus manager is deleted
  // here; the texts and the matrix were made under the script widget layer. Later frames fall to
  // the default case of menu_step and don't touch the null pointer.
  if (running && !run.second && run.level_frame == 8) {
    delete run.menu;
    run.menu = nullptr;
    g->quit_requested = true;
  }
}

int child_main(const char* work, const char* facts, bool second) {
  // From here on relative paths mean the copy of the game. The codes 2 and 3 tell a failed folder
  // change and a failed fact file apart in the parent's exit code check.
  if (chdir(work) != 0) return 2;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  run.second = second;
  run.facts = std::fopen(facts, "a");
  if (run.facts == nullptr) return 3;
  // Static, as is the sound layer below, because the program is handed their addresses and they
  // must last until the process ends.
  static gl_backend device;
  gfx_install_renderer(&device);
  static aud_pc sound;
  set_aud_layer(&sound);
  install_game_services();
  // The hero's goal, which comes with the hero: its webbing.
  hero_services hero = get_hero_services();
  // The services are fetched, changed in this one entry and set again, so the other entries stay
  // as installed.
  hero.goal_webbing = [](entity*, float& out) {
    out = 42.0f;
    return true;
  };
  set_hero_services(hero);
  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  // Replaced only in options; run.app still has the original create, which is called once the
  // scene and frame rate are set, because it is to start with them.
  options.application.create = [] {
    startup_options::instance->strings[startup_string::SCENE_NAME] = "M1sample\\sample";  // not the title menu
    startup_options::instance->ints[startup_int::FRAME_LOCK] = 60;
    run.app.create();
    note("settings_made %d", game_settings::instance != nullptr ? 1 : 0);
  };
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = testing_support::scripted_input_layer<no_devices>::install;
  const int rc = program_entry("", options);
  // Noted after program_entry has returned, so it shows whether the settings went away with the
  // game. The fact file therefore has to stay open until here.
  note("settings_after_end %d", game_settings::instance != nullptr ? 1 : 0);
  collision_bank::shutdown();
  std::fclose(run.facts);
  return rc;
}

// --- The test --------------------------------------------------------------------------------------------

// Each run appends its output to child.log.
int run_child(const std::string& work, const std::string& facts, const char* mode) {
  // With the program name these three arguments make the argc of 4 that main checks for. run.log
  // holds one run's output, and child.log gathers both for the failure messages.
  const int rc = testing_support::run_self({mode, work + "/game", facts}, work + "/run.log");
  std::ofstream(work + "/child.log", std::ios::app) << testing_support::temp_folder::read_host(work + "/run.log");
  return rc;
}

class SettingsScenario : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    testing_support::copy_game_folder(folder->path() + "/game");
    first_exit = run_child(folder->path(), folder->path() + "/first.txt", "--settings-first");
    // Read before the second run starts, so the tests see the bytes just as the first run left
    // them.
    save_file = folder->read("game/SavedGames0/zelvn.sav");
    second_exit = run_child(folder->path(), folder->path() + "/second.txt", "--settings-second");
    log = folder->read("child.log");
    for (const char* name : {"first.txt", "second.txt"}) {
      std::istringstream facts(folder->read(name));
      for (std::string line; std::getline(facts, line);) lines.push_back(line);
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  // Returns matches in file order, the first run's before the second's.
  static std::vector<std::string> starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Looks only at the first line that begins with the text, which must equal it in full. "web 42"
  // thus matches the first run's line, although the second run's "web 42 pending 42" begins the
  // same way.
  static bool has(const std::string& line) { return !starting(line).empty() && starting(line)[0] == line; }

  static testing_support::temp_folder* folder;
  static int first_exit, second_exit;
  static std::string log, save_file;
  static std::vector<std::string> lines;
};

testing_support::temp_folder* SettingsScenario::folder = nullptr;
int SettingsScenario::first_exit = -1;
int SettingsScenario::second_exit = -1;
std::string SettingsScenario::log;
std::string SettingsScenario::save_file;
std::vector<std::string> SettingsScenario::lines;

TEST_F(SettingsScenario, the_game_makes_the_settings_and_the_cheats_reach_them) {
  ASSERT_EQ(first_exit, 0) << log;
  // One entry from each run, as the facts of both are in one list.
  EXPECT_EQ(starting("settings_made"), (std::vector<std::string>{"settings_made 1", "settings_made 1"}));
  EXPECT_EQ(starting("settings_after_end"),
            (std::vector<std::string>{"settings_after_end 0", "settings_after_end 0"}));
  EXPECT_TRUE(has("bonus_table brimvoth"));
  EXPECT_EQ(starting("cheat"),
            (std::vector<std::string>{"cheat brimvoth 1", "cheat sumbrivatol 1", "cheat plimsoduvertak 1"}));
}

TEST_F(SettingsScenario, the_save_is_written_to_slot_3_of_port_0) {
  ASSERT_EQ(first_exit, 0) << log;
  EXPECT_TRUE(has("save 1"));
  EXPECT_TRUE(has("saved_games 1"));
  EXPECT_TRUE(has("web 42"));  // from the hero's goal
  ASSERT_EQ(save_file.size(), 4792u);
  EXPECT_EQ(save_file.substr(0, 8), "09:18:13");
  // Slots count from 0 in steps of 592 bytes after the first 32, so this is byte 32 + 1776 + 4 =
  // 1812.
  EXPECT_EQ(save_file[32 + 592 * 3 + 4], 1);
  // 4768 is 32 + 592 * 8, just past eight such steps; the byte there is the number of the slot
  // saved last.
  EXPECT_EQ(save_file[4768], 3);
}

TEST_F(SettingsScenario, the_menu_raises_its_signals_and_the_matrix_takes_a_name) {
  ASSERT_EQ(first_exit, 0) << log;
  EXPECT_EQ(starting("signal"), (std::vector<std::string>{"signal SELECT_0", "signal SELECT_1", "signal SELECT_2",
                                                          "signal SELECT_1", "signal ACTIVATE_1"}));
  EXPECT_TRUE(has("typed ZEL finished 1")) << folder->read("first.txt");
  EXPECT_TRUE(has("menu_index 1"));
}

TEST_F(SettingsScenario, the_next_run_loads_the_most_recent_save) {
  ASSERT_EQ(second_exit, 0) << log;
  // 5 is the mission number the first run put into current_mission before it saved.
  EXPECT_TRUE(has("load_most_recent 5")) << folder->read("second.txt");
  EXPECT_TRUE(has("music 0.40 widescreen 1"));
  // The costume of a cheat is not one the save restores; the name it gave is.
  EXPECT_TRUE(has("bonuses 0:1 9:0 15:1"));
  EXPECT_TRUE(has("hero_name thugzelvy"));
  EXPECT_TRUE(has("checkpoint 7 bonus 500"));
  const std::vector<std::string> health = starting("health");
  ASSERT_EQ(health.size(), 2u);
  // The two runs are compared with each other and not with 150.25, because a hero with a damage
  // interface reports live hit points instead.
  EXPECT_EQ(health[0], health[1]);
  EXPECT_TRUE(has("web 42 pending 42"));
  EXPECT_TRUE(has("last 0 3"));
  EXPECT_TRUE(has("mission 5"));
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  // Child mode is settled before the test framework starts, so a child plays its run and exits
  // without starting the tests, and with them more children.
  if (argc == 4 && std::strcmp(argv[1], "--settings-first") == 0) return zv::child_main(argv[2], argv[3], false);
  if (argc == 4 && std::strcmp(argv[1], "--settings-second") == 0) return zv::child_main(argv[2], argv[3], true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
