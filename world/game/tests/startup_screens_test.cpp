/*
 * Drives the start-up sequence on doubles: the legal page, the movies and the press start page,
 * and also the movie player by itself. Drawing is checked through the log of graphics calls, and
 * the release of pages through counts of live fake widgets. The waits run on the platform double's
 * clock, which moves with each read, so seconds of waiting cost no real time. Start-up options,
 * keys and controls set before a run decide which parts appear and how early a movie ends.
 */
#include "world/game/startup_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/files/host_path.h"
#include "core/testing/temp_folder.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/game/game.h"
#include "world/game/tests/game_fixture.h"

namespace zv {
namespace {

using testing_support::fake_widget;

// The keyboard of the scripted input, which a pump can press.
testing::scripted_input_device* g_keyboard = nullptr;

class StartupScreens : public ::testing::Test {
protected:
  StartupScreens() {
    set_data_folder(pooled_string(dir.engine().c_str()));
    files->set_root_name(pooled_string(dir.engine().c_str()));
    // The data folder has just moved to this test's temporary one, so what was remembered about
    // the previous folder must go.
    forget_host_folders();
    input.add_device(&keyboard);
    g_keyboard = &keyboard;
    doubles.platform.step_per_read_ms = 50;  // the waits see time pass
    doubles.movies.frames_per_movie = 3;
    // The flag outlives a single game, so it is cleared both before and after each test; left set,
    // it would keep later tests from playing their movies.
    set_movies_skipped(false);
    the_game = std::make_unique<game>();
    // Drops the calls logged while the game was built, so the tests count only their own.
    doubles.gfx.calls.clear();
  }
  ~StartupScreens() override {
    // The game goes first, while the keyboard pointer and the data folder are still in place.
    the_game.reset();
    g_keyboard = nullptr;
    set_movies_skipped(false);
    set_data_folder(pooled_string());
  }
  int count(const std::string& line) const {
    // Compares whole lines, arguments included, so "render(legal bg)" does not match a call for
    // another widget.
    return static_cast<int>(std::count(doubles.gfx.calls.begin(), doubles.gfx.calls.end(), line));
  }

  testing_support::temp_folder dir;
  testing_support::scoped_instance<file_manager> files{file_manager_modes{false, false}};
  testing_support::game_doubles doubles;
  testing_support::logged_input_manager input;
  testing::scoped_input_manager installed_input{&input};
  testing::scripted_input_device keyboard{input_keyboard_number, 128};
  std::unique_ptr<game> the_game;
};

TEST_F(StartupScreens, the_legal_page_shows_each_line_of_the_legal_text) {
  dir.write("legalpc.txt", "First line\r\n\r\nSecond line\nThird\xff never shown\r\n");
  // The file was written after the constructor made this call, so it is repeated before the page
  // looks for the text.
  forget_host_folders();
  startup_page* page = build_legal_screen();
  ASSERT_NE(page->background, nullptr);
  EXPECT_EQ(static_cast<fake_widget*>(page->background)->detail, "interface\\tga\\legal_0");
  EXPECT_TRUE(page->background->is_shown());
  std::vector<std::string> texts;
  std::vector<float> ys;
  for (ui_widget* w : page->texts) {
    texts.push_back(static_cast<fake_widget*>(w)->detail);
    ys.push_back(w->get_y());
    EXPECT_EQ(static_cast<fake_widget*>(w)->name, "legal text");
    EXPECT_FLOAT_EQ(w->get_x(), 0.5f);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"First line", "Second line", "Third"}));
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_FLOAT_EQ(ys[0], 0.21f);
  // Lines are 0.04 apart, so the third sits at 0.21 + 2 * 0.04. The blank line in the file takes
  // no row; otherwise this would be 0.33.
  EXPECT_FLOAT_EQ(ys[2], 0.29f);
  // The caller owns the page, and deleting it takes its widgets along.
  delete page;
  EXPECT_EQ(fake_widget::count("legal text"), 0);
}

// The last row shows the length limit: of 1500 characters the first 1022 are kept and the rest up
// to the line end is dropped, not carried over into a second line. The literals after byte 255 are
// split because a hex escape would otherwise swallow the letter that follows.
TEST(LegalText, lines_are_split_at_line_ends_and_end_at_byte_255) {
  struct row {
    std::string bytes;
    std::vector<std::string> lines;
  } const rows[] = {
      {"", {}},
      {"a\rb\nc\r\n\r\nd", {"a", "b", "c", "d"}},
      {"\xff" "a", {}},
      {"a\xff" "b\r\nc", {"a"}},
      {std::string(1500, 'x') + "\ny", {std::string(1022, 'x'), "y"}},
  };
  for (const row& r : rows) {
    std::vector<std::string> got;
    for (const pooled_string& l :
         legal_text_lines(reinterpret_cast<const uint8_t*>(r.bytes.data()), static_cast<int32_t>(r.bytes.size()))) {
      got.push_back(l.c_str());
    }
    EXPECT_EQ(got, r.lines) << r.bytes.substr(0, 20);
  }
}

TEST_F(StartupScreens, without_a_legal_text_the_page_has_no_lines) {
  // The temporary folder holds no legal text here; the page is still built, only without lines.
  startup_page* page = build_legal_screen();
  EXPECT_TRUE(page->texts.empty());
  delete page;
  page = build_press_start_screen();
  EXPECT_EQ(static_cast<fake_widget*>(page->background)->detail, "interface\\tga\\pressstart0");
  ASSERT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(static_cast<fake_widget*>(page->texts[0])->name, "press START wid");
  delete page;
}

TEST_F(StartupScreens, the_sequence_shows_the_legal_page_the_movies_and_press_start) {
  const uint32_t start = doubles.platform.now_ms;
  run_startup_screens(*the_game);
  EXPECT_EQ(doubles.movies.opened,
            (std::vector<std::string>{"MOVIES\\KARVELIN", "MOVIES\\MORVANE", "MOVIES\\TOLSENDA", "MOVIES\\ORIGIN1"}));
  EXPECT_GT(doubles.platform.now_ms - start, 7000u);  // 5 s of legal page and 2 s of press start
  EXPECT_GT(count("render(legal bg)"), 10);
  EXPECT_GT(count("render(press start bg)"), 10);
  EXPECT_EQ(fake_widget::count("legal bg"), 0);
  EXPECT_EQ(fake_widget::count("press start bg"), 0);
  EXPECT_TRUE(doubles.logged("gfxSwitchResolution(640,480,0)"));
  EXPECT_TRUE(doubles.logged("gfxSwitchResolution(0,0,0)"));
  EXPECT_TRUE(doubles.logged("audStopAllSounds"));
  EXPECT_FALSE(movies_skipped());
}

TEST_F(StartupScreens, with_no_intro_nothing_waits_and_nothing_plays) {
  doubles.options->flags[startup_flag::NO_INTRO] = true;
  run_startup_screens(*the_game);
  EXPECT_TRUE(doubles.movies.opened.empty());
  // No pump at all means that no wait loop ran even once, rather than a shorter one.
  EXPECT_EQ(doubles.platform.pumps, 0);
  EXPECT_EQ(count("render(legal bg)"), 0);
  EXPECT_EQ(count("render(press start bg)"), 0);
  EXPECT_FALSE(doubles.logged("gfxSwitchResolution(640,480,0)"));
  EXPECT_EQ(count("gfxListSend(1)"), 4);  // two black frames after each page
  EXPECT_EQ(fake_widget::count("legal bg"), 0);
}

TEST_F(StartupScreens, no_movies_keeps_the_pages) {
  doubles.options->flags[startup_flag::NO_MOVIES] = true;
  run_startup_screens(*the_game);
  EXPECT_TRUE(doubles.movies.opened.empty());
  EXPECT_GT(count("render(legal bg)"), 10);
}

TEST_F(StartupScreens, the_skip_all_key_ends_every_start_up_movie) {
  keyboard.set_value(skip_all_movies_key, 1.0f);
  run_startup_screens(*the_game);
  // The key is down from the start, but it is noticed only while a movie plays. So the first one
  // is opened and cut, and the flag then holds back the other three.
  EXPECT_EQ(doubles.movies.opened, std::vector<std::string>{"MOVIES\\KARVELIN"});
  EXPECT_TRUE(movies_skipped());
}

TEST_F(StartupScreens, the_skip_key_ends_one_movie) {
  keyboard.set_value(skip_movie_key, 1.0f);
  // True means the movie was cut short by the user; this key leaves the flag for the remaining
  // movies alone.
  EXPECT_TRUE(play_movie(*the_game, pooled_string("MOVIES\\KARVELIN")));
  EXPECT_FALSE(movies_skipped());
  // The key is released so that the second result can come only from the control, which is the
  // other way to skip.
  keyboard.set_value(skip_movie_key, 0.0f);
  input.set_state(skip_all_movies_control, 1.0f);
  input.set_delta(skip_all_movies_control, 1.0f);
  EXPECT_TRUE(play_movie(*the_game, pooled_string("MOVIES\\MORVANE")));
  EXPECT_TRUE(movies_skipped());
}

TEST_F(StartupScreens, a_movie_plays_to_its_end_or_ends_at_once_when_missing) {
  // False covers both a movie played to its end, here three updates, and one that could not be
  // opened, so it does not signal failure.
  EXPECT_FALSE(play_movie(*the_game, pooled_string("MOVIES\\INTRO2")));
  EXPECT_EQ(count("movie_update"), 3);
  doubles.gfx.calls.clear();
  doubles.movies.missing.insert("MOVIES\\GONE");
  EXPECT_FALSE(play_movie(*the_game, pooled_string("MOVIES\\GONE")));
  EXPECT_EQ(count("movie_open(MOVIES\\GONE)"), 1);
  EXPECT_EQ(count("gfxListSend(1)"), 2);  // the two black frames after it
}

// Key and control are both held for the whole run, and movies are off so there is none to cut. The
// total still passes 7 s, so the legal page keeps its time as well.
TEST_F(StartupScreens, the_press_start_page_is_not_shortened_by_a_press) {
  doubles.options->flags[startup_flag::NO_MOVIES] = true;
  input.set_state(skip_movie_control, 1.0f);
  input.set_delta(skip_movie_control, 1.0f);
  keyboard.set_value(skip_movie_key, 1.0f);
  const uint32_t start = doubles.platform.now_ms;
  run_startup_screens(*the_game);
  EXPECT_GT(doubles.platform.now_ms - start, 7000u);
}

// The lower-case first row shows that the case of the path does not matter. ORIGIN1 is refused
// with everything clear, and any one of the movie flag, the animatics flag or a playing demo is
// enough to let it through.
TEST_F(StartupScreens, playing_the_grelk_shows_only_the_makers_movies_unless_asked) {
  doubles.game_parts.grelk = true;
  struct row {
    const char* movie;
    int movie_flag, animatics_flag;
    bool demo;
    bool plays;
  } const rows[] = {
      {"movies\\karvelin", 0, 0, false, true}, {"MOVIES\\ORIGIN1", 0, 0, false, false},
      {"MOVIES\\ORIGIN1", 1, 0, false, true},  {"MOVIES\\ORIGIN1", 0, 2, false, true},
      {"MOVIES\\ORIGIN1", 0, 0, true, true},
  };
  for (const row& r : rows) {
    // Emptied for each row, so the size afterwards is 1 or 0 for this movie alone.
    doubles.movies.opened.clear();
    the_game->movie_flag = r.movie_flag;
    the_game->animatics_flag = r.animatics_flag;
    the_game->demo_playing = r.demo;
    play_movie(*the_game, pooled_string(r.movie));
    EXPECT_EQ(doubles.movies.opened.size(), r.plays ? 1u : 0u) << r.movie << " " << r.movie_flag;
    // The last row sets the flag and finds it cleared after the call, so it admits one movie and
    // not the next.
    EXPECT_FALSE(the_game->demo_playing);  // taken by every movie
  }
}

}  // namespace
}  // namespace zv
