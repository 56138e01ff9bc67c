/*
 * Tests the main loop's pacing, activation, quitting and message pumps, and the command line's
 * window switch. The fixture fills the window and loop hooks with functions that count calls in a
 * loop_log, and a test pushes SDL events or posts a quit, runs the loop and then reads the counts.
 * Time comes from the system clock or from a test clock that moves by being read or set. The hooks
 * reach the log through the global current, so the fixture sets that before any loop runs. A loop
 * test needs something that ends the loop: a frame, a number of quit checks, or a message.
 */
#include "hwl/platform/main_loop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/base/memory.h"
#include "hwl/platform/main_window.h"
#include "hwl/platform/sys_timer.h"

namespace zv {
namespace {

struct loop_log {
  int frames = 0;
  int resets = 0;
  int pauses = 0;
  int unpauses = 0;
  int movie_closes = 0;
  int quit_checks = 0;
  bool quit = false;
  bool game = true;
  bool movie_open = false;
  // A negative value switches this off. It ends the loop in tests where no frame runs that could
  // set the flag.
  int quit_after_checks = -1;  // the game sets its quit flag by itself after this many checks
  // Frames are counted from 1 before the comparison, so -1 matches none.
  int quit_at_frame = -1;
  float last_frame_time = -1.0f;
  int completed_in_second = 0;  // frames whose paced end came within the first second
  void (*on_frame)(loop_log&) = nullptr;
};
// The hooks are lambdas without captures and cannot hold the fixture, so they find its log here.
loop_log* current = nullptr;

void push_focus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

class MainLoop : public ::testing::Test {
protected:
  MainLoop() {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    // Events left in SDL's queue by an earlier test would otherwise be taken as this test's input.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The entry state outlives a test; without the reset, an application left active would let
    // frames run before any focus event.
    entry() = entry_state{};
    current = &log;
    window_hooks wh;
    wh.game_exists = [] { return current->game; };
    wh.movie_is_open = [] { return current->movie_open; };
    wh.movie_close = [] { ++current->movie_closes; };
    wh.pause_all_sounds = [] { ++current->pauses; };
    set_window_hooks(wh);
    hooks.quit_requested = [] {
      ++current->quit_checks;
      // The count goes up before the comparison: with quit_after_checks = 50 the first 50 checks
      // leave the flag alone and the 51st sets it.
      if (current->quit_after_checks >= 0 && current->quit_checks > current->quit_after_checks) current->quit = true;
      return current->quit;
    };
    hooks.set_quit = [] { current->quit = true; };
    hooks.frame = [] {
      ++current->frames;
      if (current->on_frame) current->on_frame(*current);
      // Compared after on_frame has run, so the frame that sets the flag is complete and counted.
      if (current->frames == current->quit_at_frame) current->quit = true;
    };
    hooks.set_last_frame_time = [](float s) { current->last_frame_time = s; };
    hooks.reset_device = [] { ++current->resets; };
    hooks.unpause_all_sounds = [] { ++current->unpauses; };
  }
  ~MainLoop() override {
    // The clock is process-wide, so the system's is put back for the next test.
    set_ms_clock(nullptr);
    set_window_hooks(window_hooks{});
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  loop_log log;
  main_loop_hooks hooks;
};

// A millisecond clock that moves a quarter of a millisecond at every reading.
uint32_t quarter_ticks = 0;
// The first four readings give 0 and the fifth gives 1. Reading is what moves the time, so a loop
// that spins on this clock still gets to its deadline.
uint32_t creeping_clock() { return quarter_ticks++ / 4; }

// A frame of 1/120 s ends at the 9 ms reading, and 1000 / 9 gives at most 111 whole frames in a
// second. The lower bound of 100 allows an average of 10 ms a frame for the readings spent outside
// the wait.
TEST_F(MainLoop, empty_frames_on_the_millisecond_clock_run_at_most_111_times_a_second) {
  quarter_ticks = 0;
  set_ms_clock(creeping_clock);
  push_focus(true);
  hooks.set_last_frame_time = [](float s) {
    current->last_frame_time = s;
    if (quarter_ticks / 4 <= 1000) ++current->completed_in_second;
  };
  log.on_frame = [](loop_log& l) {
    if (quarter_ticks / 4 >= 1000) l.quit = true;
  };
  EXPECT_EQ(run_main_loop(hooks), 0);
  EXPECT_LE(log.completed_in_second, 111);
  EXPECT_GE(log.completed_in_second, 100);
  EXPECT_GE(log.last_frame_time, 0.009f);  // no frame shorter than 9 ms of the clock
}

// A clock of tenths of a millisecond that moves one tenth at every reading, with the sleep a test
// clock may give: it passes the time to the moment it is asked for.
uint64_t tenths = 0;
int clock_reads = 0;
uint32_t tenth_clock() {
  ++clock_reads;
  return static_cast<uint32_t>(tenths++ / 10);
}
node_vector<uint32_t>* sleeps = nullptr;
void sleep_until(uint32_t reading, float margin_ms) {
  sleeps->push_back(reading);
  // For reading 9 and a margin of 1.5 ms this is 90 - 15 = 75 tenths, or 7.5 ms.
  const auto wake = static_cast<uint64_t>(reading) * 10 - static_cast<uint64_t>(margin_ms * 10.0f);
  // Time moves forward only; a wake moment already passed leaves the clock as it is.
  if (wake > tenths) tenths = wake;
}

TEST_F(MainLoop, each_frame_sleeps_until_shortly_before_its_deadline_and_reads_the_clock_only_then) {
  tenths = 0;
  node_vector<uint32_t> asked;
  // sleep_until writes through this pointer, so it is set before the loop runs and cleared before
  // the vector it points to goes away.
  sleeps = &asked;
  set_ms_clock(tenth_clock, sleep_until);
  push_focus(true);
  // Static so that the hooks below can use them without a capture, and emptied because statics
  // keep their contents when the test is repeated in one process.
  static node_vector<float> frame_times;
  static node_vector<int> reads;
  frame_times.clear();
  reads.clear();
  log.on_frame = [](loop_log& l) {
    // Counting restarts inside the frame, so the number stored with the frame time covers the
    // readings from here to that report, the wait included.
    clock_reads = 0;
    if (l.frames == 50) l.quit = true;
  };
  hooks.set_last_frame_time = [](float s) {
    frame_times.push_back(s);
    reads.push_back(clock_reads);
  };
  run_main_loop(hooks);
  ASSERT_EQ(frame_times.size(), 50u);
  ASSERT_EQ(asked.size(), 50u);
  for (size_t i = 0; i < frame_times.size(); ++i) {
    EXPECT_GE(frame_times[i], 0.009f) << i;  // the deadline's reading, as a pure spin ends it
    EXPECT_LT(frame_times[i], 0.0101f) << i;
    // A spin would read the clock about 90 times; the sleep leaves the last 1.5 ms.
    EXPECT_LE(reads[i], 20) << i;
  }
  sleeps = nullptr;
}

// Runs for a real second. There is no lower bound, because a busy machine can make frames longer
// and their number smaller, but not push it over the limit.
TEST_F(MainLoop, a_second_of_empty_frames_on_the_system_clock_stays_at_or_below_111) {
  push_focus(true);
  static sys_timer second;
  second.start();
  log.on_frame = [](loop_log& l) {
    if (second.elapsed() >= 1.0f) l.quit = true;
  };
  hooks.set_last_frame_time = [](float) {
    if (second.elapsed() <= 1.0f) ++current->completed_in_second;
  };
  run_main_loop(hooks);
  EXPECT_LE(log.completed_in_second, 111);
}

// The video system on the offscreen driver, as a program without a display starts it.
struct offscreen_video {
  // The hint has to be in place before the video system starts, since SDL picks its driver then.
  // The destructor goes the other way: it stops the video system and then drops the hint.
  offscreen_video() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  ~offscreen_video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  bool ok = false;
};

bool front_end_shown = true;

TEST_F(MainLoop, only_a_headless_front_end_that_nobody_reads_back_is_paced_slower) {
  struct pacing_case {
    const char* name;
    bool headless, front_end_hook, in_front_end, test_clock, read_back, unseen;
  };
  // The first row meets every condition for the slower pace, and each later row breaks one of
  // them. In the row without a hook the value of in_front_end reaches nobody.
  const pacing_case cases[] = {
      {"headless front end", true, true, true, false, false, true},
      {"its frames read back", true, true, true, false, true, false},
      {"on a test clock", true, true, true, true, false, false},
      {"in a level", true, true, false, false, false, false},
      {"no front end hook", true, false, false, false, false, false},
      {"no video system", false, true, true, false, false, false},
  };
  for (const pacing_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Owned by the pass, so the video system stops at the end of a headless row and the last row
    // runs without one.
    std::unique_ptr<offscreen_video> video;
    if (c.headless) {
      video = std::make_unique<offscreen_video>();
      ASSERT_TRUE(video->ok) << SDL_GetError();
    }
    front_end_shown = c.in_front_end;
    // A copy, so that a hook set for one row is absent again in the next.
    main_loop_hooks h = hooks;
    if (c.front_end_hook) h.in_front_end = [] { return front_end_shown; };
    set_ms_clock(c.test_clock ? creeping_clock : nullptr);
    set_frames_read_back(c.read_back);
    EXPECT_EQ(unseen_front_end(h), c.unseen);
    // Both settings are process-wide and would carry over into the next row.
    set_frames_read_back(false);
    set_ms_clock(nullptr);
  }
}

// Uses the system clock, since a test clock would switch the slower pace off. The times have a
// lower bound only, because a frame on a real clock may run late.
TEST_F(MainLoop, frames_of_a_front_end_nobody_can_see_last_a_fifteenth_of_a_second) {
  const offscreen_video video;
  ASSERT_TRUE(video.ok) << SDL_GetError();
  push_focus(true);
  hooks.in_front_end = [] { return true; };
  static node_vector<float> frame_times;
  frame_times.clear();
  hooks.set_last_frame_time = [](float s) { frame_times.push_back(s); };
  log.quit_at_frame = 3;
  run_main_loop(hooks);
  ASSERT_EQ(frame_times.size(), 3u);
  for (float t : frame_times) EXPECT_GE(t, unseen_frame_period);
}

TEST_F(MainLoop, no_frame_runs_while_the_application_is_inactive) {
  // No focus event is pushed, so the application stays inactive and no frame can end the loop; the
  // 51st quit check does.
  log.quit_after_checks = 50;
  EXPECT_EQ(run_main_loop(hooks), 0);
  EXPECT_EQ(log.frames, 0);
  EXPECT_EQ(log.resets, 0);
}

TEST_F(MainLoop, a_quit_message_ends_the_loop_with_its_exit_code) {
  push_focus(true);
  // Waits in the queue together with the activation, and the loop has to leave before a frame
  // runs. The exit code is the loop's result, and the loop also sets the game's quit flag through
  // its hook.
  post_quit_message(7);
  EXPECT_EQ(run_main_loop(hooks), 7);
  EXPECT_TRUE(log.quit);
  EXPECT_EQ(log.frames, 0);
}

TEST_F(MainLoop, re_activation_resets_the_device_and_resumes_exactly_the_paused_sounds) {
  push_focus(true);
  log.on_frame = [](loop_log& l) {
    if (l.frames == 1) {
      // Both events are handled between frames 1 and 2: the loss pauses the sounds, the gain
      // resumes them and resets the device.
      push_focus(false);
      push_focus(true);
    }
    if (l.frames == 2) l.quit = true;
  };
  run_main_loop(hooks);
  EXPECT_EQ(log.frames, 2);
  EXPECT_EQ(log.resets, 2);  // the first activation once the game exists, then the re-activation
  EXPECT_EQ(log.pauses, 1);
  // One fewer than the resets: the first activation found no paused sounds to resume.
  EXPECT_EQ(log.unpauses, 1);
}

TEST_F(MainLoop, activation_before_the_game_exists_changes_only_the_active_flag) {
  // Without a game the activation skips the device reset, yet the frame still runs because the
  // active flag is set.
  log.game = false;
  push_focus(true);
  log.quit_at_frame = 1;
  run_main_loop(hooks);
  EXPECT_EQ(log.frames, 1);
  EXPECT_EQ(log.resets, 0);
  EXPECT_TRUE(entry().app_active);
}

TEST_F(MainLoop, deactivation_closes_an_open_movie_instead_of_pausing_it) {
  push_focus(true);
  log.movie_open = true;
  log.on_frame = [](loop_log& l) {
    if (l.frames == 1) push_focus(false);
  };
  // After the focus is lost no further frame runs, so the quit checks have to end the loop.
  log.quit_after_checks = 40;
  run_main_loop(hooks);
  EXPECT_EQ(log.frames, 1);
  EXPECT_EQ(log.movie_closes, 1);
  // The sounds are paused as well; closing the movie does not replace that call.
  EXPECT_EQ(log.pauses, 1);
}

TEST_F(MainLoop, closing_the_window_destroys_it_and_quits_with_0) {
  window_holder holder;
  // Its address serves as a window handle that is not null; the test compares it and does not use
  // it as a window.
  int marker = 0;
  holder.window = &marker;
  push_focus(true);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  EXPECT_EQ(run_main_loop(hooks), 0);
  EXPECT_EQ(holder.window, nullptr);
  EXPECT_TRUE(log.quit);
}

TEST_F(MainLoop, the_pump_of_long_loads_posts_a_quit_again_for_the_main_loop) {
  // Posted ahead of the activation, so the pump meets the quit first and leaves the activation in
  // the queue.
  post_quit_message(5);
  push_focus(true);
  process_window_messages();
  EXPECT_FALSE(entry().app_active);  // the pump ended at the quit
  // The posted quit follows the waiting activation (a message posted while pumping waits for the
  // next pump).
  platform_message m;
  ASSERT_TRUE(peek_message(m));
  EXPECT_EQ(m.kind, window_message::activate);
  bool quit = false;
  // One pump ends when peek_message finds nothing, and the quit may come only with a later one.
  // The limit of three makes a lost quit fail the test instead of hanging it.
  for (int pump = 0; pump < 3 && !quit; ++pump)
    while (!quit && peek_message(m)) quit = m.kind == window_message::quit && m.code == 5;
  EXPECT_TRUE(quit);
}

TEST_F(MainLoop, the_pump_of_long_loads_stops_at_a_close_without_handling_it) {
  window_holder holder;
  int marker = 0;
  holder.window = &marker;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  // Queued behind the close. That the application is still inactive afterwards shows that the pump
  // stopped at the close and went no further.
  push_focus(true);
  process_window_messages();
  EXPECT_EQ(holder.window, &marker);
  EXPECT_FALSE(entry().app_active);
}

uint32_t set_clock_ms = 0;
// Stands still until the test moves it, so the look period can be checked to the millisecond.
uint32_t set_clock() { return set_clock_ms; }

TEST_F(MainLoop, a_long_frame_sees_a_waiting_quit_and_leaves_it_for_the_loop) {
  window_holder holder;
  int marker = 0;
  holder.window = &marker;
  set_ms_clock(set_clock);
  const struct {
    const char* name;
    void (*queue)();
    bool quit;
    window_message kind;  // what the loop then finds first
  } rows[] = {
      {"the window system's quit", [] { SDL_Event e{}; e.type = SDL_QUIT; SDL_PushEvent(&e); }, true, window_message::quit},
      {"a posted quit", [] { post_quit_message(3); }, true, window_message::quit},
      {"a close of the window",
       [] {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_CLOSE;
         SDL_PushEvent(&e);
       },
       true, window_message::close},
      {"an activation", [] { push_focus(true); }, false, window_message::activate},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    platform_message m;
    set_clock_ms = 1000;
    // Emptying the queue at 1000 sets the start from which the look period is counted.
    while (peek_message(m)) {
    }  // the loop's pump looks at the queue
    r.queue();
    // One millisecond short of the period the answer is false even for the rows with a quit
    // waiting, as the queue is not looked at yet.
    set_clock_ms = 1000 + quit_look_ms - 1;
    EXPECT_FALSE(quit_pending()) << "no look within a frame period of the pump";
    set_clock_ms = 1000 + quit_look_ms;
    EXPECT_EQ(quit_pending(), r.quit);
    set_clock_ms = 1000 + quit_look_ms + 1;
    EXPECT_EQ(quit_pending(), r.quit) << "a quit seen stays seen until the loop takes it";
    // quit_pending looks without taking: the loop's own pump must still find the message, with its
    // kind unchanged.
    ASSERT_TRUE(peek_message(m)) << "the event is still there";
    EXPECT_EQ(m.kind, r.kind);
    while (peek_message(m)) {
    }
  }
  // The queue is empty and the clock has not moved since it was drained, so the missing window
  // alone gives the answer, without waiting for a look period.
  holder.window = nullptr;
  EXPECT_TRUE(quit_pending()) << "the window is gone";
}

TEST(MainWindow, the_window_switch_is_any_text_containing_dash_w) {
  struct row {
    const char* line;
    bool windowed;
  };
  // The match is a plain, case-sensitive search for "-w" anywhere in the line: "x-wide" contains
  // it, "-W" and "w" do not.
  const row rows[] = {{"-w", true}, {"-window", true}, {"-x -w", true}, {"x-wide", true},
                      {"", false},  {"-W", false},     {"w", false}};
  for (const row& r : rows) EXPECT_EQ(command_line_windowed(r.line), r.windowed) << r.line;
  // A missing command line counts as one without the switch.
  EXPECT_FALSE(command_line_windowed(nullptr));
}

}  // namespace
}  // namespace zv
