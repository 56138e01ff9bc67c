// The sample game's start-up in the whole program, the intro on: the legal page, the makers'
// movies and the intro, the press-start page, then the start level's loading screen (the front
// end's: its tips are read, but the front end's own loading screen draws none).
// Each run is a fresh program (this test's binary started again in child mode, headless, in a copy
// of the sample game) on the real OpenGL renderer. The child watches the pages, texts and movies
// through the front end's and the movie player's service tables, holds a skip key on its scripted
// keyboard when a run asks for one, and keeps a frame of each page; the test checks the order, the
// waits and the texts, and compares the frames with golden pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "frontend/frontend_services.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/movie/movie_api.h"
#include "hwl/program_entry.h"
#include "hwl/tests/program_child.h"
#include "world/game/game.h"
#include "world/game/startup_screens.h"

namespace zv {
namespace {

// --- The child: one run of the program ---------------------------------------------------------------

struct keyboard_only : input_device_source {
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  void enumerate(input_manager& m) override { m.add_device(&keyboard); }
};
using input_layer_of_run = testing_support::scripted_input_layer<keyboard_only>;

// Frames of the start level after which the child quits.
constexpr int level_frames = 3;

struct child_run {
  std::string out;
  gl_backend* device = nullptr;
  application_hooks app;
  frontend_services front;
  movie_services movies;
  std::FILE* events = nullptr;
  int skip_key = 0;  // held from the first movie's opening until the loading screen
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double legal_at = -1.0, press_start_at = -1.0, loading_at = -1.0;
  bool legal_kept = false, press_start_kept = false, loading_kept = false;
  int loading_frames = 0;
  int frames_in_level = 0;
  int movie_updates = 0;  // frames the open movie was asked to show
};
child_run run;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count(); }

// One event a line: kind, then its fields, separated by "|".
void note(const std::string& line) {
  std::fprintf(run.events, "%s|%.3f\n", line.c_str(), now());
  std::fflush(run.events);
}

void hold_skip_key(bool held) {
  if (run.skip_key == 0 || input_layer_of_run::devices == nullptr) return;
  input_layer_of_run::devices->keyboard.set(run.skip_key, held ? 1.0f : 0.0f);
}

void keep_frame(const char* name) { testing_support::write_frame(*run.device, run.out + "/" + name + ".rgba"); }

void watch_services() {
  run.front = get_frontend_services();
  frontend_services f = run.front;
  f.make_bitmap = [](const ui_bitmap_desc& d) {
    const std::string name = d.name != nullptr ? d.name : "";
    note("bitmap|" + name + "|" + (d.texture != nullptr ? d.texture : ""));
    if (name == "legal bg") run.legal_at = now();
    if (name == "press start bg") run.press_start_at = now();
    if (name == "loading bg") {
      run.loading_at = now();
      hold_skip_key(false);
    }
    return run.front.make_bitmap(d);
  };
  f.make_text = [](const ui_text_desc& d) {
    note(std::string("text|") + (d.name != nullptr ? d.name : "") + "|" + (d.text != nullptr ? d.text : ""));
    return run.front.make_text(d);
  };
  // A 2D frame begins: the one before it is whole on the screen.
  f.interface_render_begin = [] {
    const double t = now();
    if (!run.legal_kept && run.legal_at >= 0.0 && run.press_start_at < 0.0 && t - run.legal_at > 3.0) {
      keep_frame("startup_legal_page");
      run.legal_kept = true;
    }
    if (!run.press_start_kept && run.press_start_at >= 0.0 && run.loading_at < 0.0 && t - run.press_start_at > 1.0) {
      keep_frame("startup_press_start_page");
      run.press_start_kept = true;
    }
    if (run.loading_at >= 0.0 && !run.loading_kept && game::instance != nullptr) {
      loading_screen& screen = game::instance->loading;
      // The tip is the game's random pick; the picture is kept with the first one.
      if (++run.loading_frames == 1) {
        note("tip|" + std::to_string(screen.tip_shown) + "|" + std::to_string(screen.tip_count));
        screen.tip_shown = 0;
      }
      if (run.loading_frames == 4) {
        keep_frame("startup_loading_screen");
        run.loading_kept = true;
      }
    }
    run.front.interface_render_begin();
  };
  set_frontend_services(f);

  run.movies = get_movie_services();
  movie_services m = run.movies;
  m.open = [](const char* name, bool video, bool sound) {
    note(std::string("open|") + name);
    run.movie_updates = 0;
    hold_skip_key(true);
    run.movies.open(name, video, sound);
  };
  m.update = [] {
    ++run.movie_updates;
    run.movies.update();
  };
  m.close = [] {
    note("close|" + std::to_string(run.movie_updates));
    run.movies.close();
  };
  set_movie_services(m);
}

void frame() {
  run.app.frame();
  const game* g = game::instance;
  if (g != nullptr && g->level_running && ++run.frames_in_level == level_frames) {
    note(std::string("level|") + g->level_path.c_str());
    game::instance->quit_requested = true;
  }
}

int child_main(const char* work, const char* out, int skip_key) {
  if (chdir(work) != 0) return 2;
  run.out = out;
  run.skip_key = skip_key;
  run.events = std::fopen((run.out + "/events.txt").c_str(), "w");
  if (run.events == nullptr) return 3;
  run.device = &testing_support::install_headless_layers();
  watch_services();
  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = input_layer_of_run::install;
  const int rc = program_entry("-w", options);
  collision_bank::shutdown();
  std::fclose(run.events);
  return rc;
}

// --- The test ------------------------------------------------------------------------------------------

struct event {
  std::string kind;
  std::vector<std::string> fields;
  double at = 0.0;
};

struct run_result {
  int exit_code = -1;
  std::string log;
  std::vector<event> events;

  // The time of the first event of that kind (and first field), -1 when there is none.
  double first(const std::string& kind, const std::string& field = "") const {
    for (const event& e : events)
      if (e.kind == kind && (field.empty() || (!e.fields.empty() && e.fields[0] == field))) return e.at;
    return -1.0;
  }
  std::vector<std::string> movies() const {
    std::vector<std::string> names;
    for (const event& e : events)
      if (e.kind == "open") names.push_back(e.fields.at(0));
    return names;
  }
  // How long each movie was open, and how many frames it was asked to show.
  std::vector<double> movie_times() const {
    std::vector<double> times;
    double opened = -1.0;
    for (const event& e : events) {
      if (e.kind == "open") opened = e.at;
      if (e.kind == "close" && opened >= 0.0) times.push_back(e.at - opened), opened = -1.0;
    }
    return times;
  }
  std::vector<int> movie_frames() const {
    std::vector<int> frames;
    for (const event& e : events)
      if (e.kind == "close" && !e.fields.empty()) frames.push_back(std::atoi(e.fields[0].c_str()));
    return frames;
  }
  // The texts made under that widget name, in order.
  std::vector<std::string> texts(const std::string& name) const {
    std::vector<std::string> found;
    for (const event& e : events)
      if (e.kind == "text" && e.fields.size() == 2 && e.fields[0] == name) found.push_back(e.fields[1]);
    return found;
  }
};

run_result run_once(testing_support::temp_folder& dir, const std::string& name, int skip_key) {
  const std::string work = dir.path() + "/" + name;
  std::filesystem::create_directories(work);
  std::filesystem::copy(ZV_GAME_DIR, work + "/game", std::filesystem::copy_options::recursive);
  testing_support::set_game_flag(work + "/game", "NO_INTRO", false);
  run_result r;
  r.exit_code = testing_support::run_self({"--startup-child", work + "/game", work, std::to_string(skip_key)},
                                          work + "/child.log");
  r.log = dir.read(name + "/child.log");
  std::istringstream lines(dir.read(name + "/events.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    event e;
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) parts.push_back(line.substr(at, bar - at));
    e.at = std::atof(line.substr(at).c_str());
    if (parts.empty()) continue;
    e.kind = parts[0];
    e.fields.assign(parts.begin() + 1, parts.end());
    r.events.push_back(e);
  }
  return r;
}

// The lines of a text file of the game folder's data, empty ones dropped.
std::vector<std::string> data_lines(const std::string& name) {
  std::ifstream in(std::string(ZV_GAME_DIR) + "/data/" + name, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

const std::vector<std::string> all_movies = {"MOVIES\\KARVELIN", "MOVIES\\MORVANE", "MOVIES\\TOLSENDA", "MOVIES\\ORIGIN1"};

// Each run is made the first time a test asks for it (ctest runs every test in a program of its own).
class StartupRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() { folder = new testing_support::temp_folder; }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static const run_result& run_named(const char* name, int skip_key) {
    static std::map<std::string, run_result> runs;
    auto it = runs.find(name);
    if (it == runs.end()) it = runs.emplace(name, run_once(*folder, name, skip_key)).first;
    return it->second;
  }
  static const run_result& watched() { return run_named("watched", 0); }
  static testing_support::temp_folder* folder;
};
testing_support::temp_folder* StartupRun::folder = nullptr;

TEST_F(StartupRun, legal_page_then_every_movie_to_its_end_then_press_start_then_the_start_level) {
  const run_result& r = watched();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const double legal = r.first("bitmap", "legal bg"), movie = r.first("open");
  const double press = r.first("bitmap", "press start bg"), loading = r.first("bitmap", "loading bg");
  ASSERT_GE(legal, 0.0);
  ASSERT_GE(movie, 0.0);
  ASSERT_GE(press, 0.0);
  ASSERT_GE(loading, 0.0);
  EXPECT_GE(r.first("level", "M0menu\\menu"), loading) << r.log;
  EXPECT_GE(movie - legal, 5.0) << "the legal page stays five seconds";
  EXPECT_GE(loading - press, 2.0) << "the press-start page stays two seconds";
  EXPECT_LT(legal, movie);
  EXPECT_LT(movie, press);
  EXPECT_EQ(r.movies(), all_movies);
  // Each maker's clip is 18 frames (1.2 s), the intro 45 (3 s): all of them played through.
  const std::vector<double> times = r.movie_times();
  const std::vector<int> frames = r.movie_frames();
  ASSERT_EQ(times.size(), 4u);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(times[i], 1.0) << all_movies[i];
    EXPECT_EQ(frames[i], 18) << all_movies[i];
  }
  EXPECT_GE(times[3], 2.8) << all_movies[3];
  EXPECT_EQ(frames[3], 45) << all_movies[3];
}

TEST_F(StartupRun, the_legal_page_shows_each_line_of_the_legal_text_and_the_press_start_page_its_text) {
  const run_result& r = watched();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  const std::vector<std::string> legal = data_lines("legalpc.txt");
  ASSERT_FALSE(legal.empty());
  EXPECT_EQ(r.texts("legal text"), legal);
  EXPECT_EQ(r.texts("press START wid"), std::vector<std::string>{""});
}

TEST_F(StartupRun, the_loading_screen_of_the_start_level_has_the_front_end_tips_and_its_localised_wait) {
  const run_result& r = watched();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  // The start level's package is a bonus one with no training tips: the menu's three tips.
  const std::vector<std::string> tips = data_lines("tips/english/menu.txt");
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_EQ(r.texts("Tips"), tips);
  bool picked = false;
  for (const event& e : r.events) {
    if (e.kind != "tip") continue;
    picked = true;
    ASSERT_EQ(e.fields.size(), 2u);
    EXPECT_EQ(e.fields[1], "3");
    const int shown = std::atoi(e.fields[0].c_str());
    EXPECT_TRUE(shown >= 0 && shown < 3) << "the tip shown is one of the three: " << shown;
  }
  EXPECT_TRUE(picked) << "no loading frame was drawn";
  EXPECT_EQ(r.texts("Please Wait"), std::vector<std::string>{"$Please Wait"});
}

TEST_F(StartupRun, skip_keys_end_one_movie_or_every_movie_and_leave_the_pages_their_time) {
  struct skip_case {
    const char* name;
    const run_result* r;
    std::vector<std::string> movies;
  };
  const skip_case cases[] = {{"skip all movies (46)", &run_named("skip_all", skip_all_movies_key), {all_movies[0]}},
                             {"skip each movie (49)", &run_named("skip_each", skip_movie_key), all_movies}};
  for (const skip_case& c : cases) {
    const run_result& r = *c.r;
    ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.log;
    EXPECT_EQ(r.movies(), c.movies) << c.name;
    const std::vector<int> frames = r.movie_frames();
    EXPECT_EQ(frames, std::vector<int>(c.movies.size(), 0)) << c.name << ": a skipped movie ends before its first frame";
    EXPECT_GE(r.first("open") - r.first("bitmap", "legal bg"), 5.0) << c.name;
    // The key is still held on the press-start page: it does not shorten it.
    EXPECT_GE(r.first("bitmap", "loading bg") - r.first("bitmap", "press start bg"), 2.0) << c.name;
    EXPECT_GE(r.first("level", "M0menu\\menu"), 0.0) << c.name;
  }
}

TEST_F(StartupRun, the_pages_and_the_loading_screen_match_their_golden_pictures) {
  ASSERT_EQ(watched().exit_code, 0) << watched().log;
  for (const char* name : {"startup_legal_page", "startup_press_start_page", "startup_loading_screen"}) {
    const testing_support::kept_frame f =
        testing_support::halved(testing_support::read_frame(folder->path() + "/watched/" + name + ".rgba"));
    ASSERT_GT(f.width, 0) << name << " was not kept";
    EXPECT_TRUE(testing_support::matches_golden(std::string(name) + ".png", f.rgba, f.width, f.height)) << name;
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--startup-child") == 0) return zv::child_main(argv[2], argv[3], std::atoi(argv[4]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
