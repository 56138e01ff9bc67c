// The time, waiting and thread functions, run by scripts on the real interpreter in passes of the
// level's scripts, against a level of two real rooms (WEST for x < -1, EAST for x >= 1, a wall
// between) with a time dilation of its own, the platform's game clock and the thread flags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/platform/testing/platform_double.h"
#include "scriptlib/testing/library_world.h"
#include "world/level_world.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing_support::library_world;

// The two sector nodes name a room on one side and null on the other, so a point between the
// planes at x = -1 and x = 1, such as x = 0, belongs to no region.
const char* const rooms_terx =
    "regions\n"
    "region WEST meshfile west\n"
    "region EAST meshfile east\n"
    "chunkend\n"
    "portals\n"
    "chunkend\n"
    "bsp_node 3\n"
    "bsp_sect 2\n"
    "bsp_tree\n"
    "-1 0 0   1 0 0   left right\n"
    "-1 0 0  -1 0 0   sector WEST null null\n"
    "1 0 0    1 0 0   sector EAST null null\n"
    "chunkend\n";

// The running level: the two rooms, a frame step and a time dilation.
class two_rooms : public level_world {
public:
  // The room file has to be written before the terrain is built from it. The level then puts
  // itself in place as the running one, after remembering the previous level for the destructor to
  // restore.
  explicit two_rooms(library_world& w) : saved_(level_world::instance) {
    w.folder.write("rooms/rooms.terx", rooms_terx);
    rooms = std::make_unique<terrain>(pooled_string("rooms\\rooms.terx"));
    level_world::instance = this;
  }
  ~two_rooms() override { level_world::instance = saved_; }

  // The lookup is not checked for null, so the name must be WEST or EAST.
  region& room(const char* name) { return *rooms->find_region(pooled_string(name))->reg; }

  level_terrain* get_terrain() override { return rooms.get(); }
  std::span<entity* const> get_entities() const override { return {}; }
  bool is_hero(const entity*) const override { return false; }
  bool world_segment_query(const vector3d&, const vector3d&, level_region_entry*, uint32_t, vector3d&, vector3d&,
                           level_region_entry**, entity**) override {
    return false;
  }
  float get_time_dilation() const override { return dilation; }
  void set_time_dilation(float d) override { dilation = d; }
  // Kept apart from the step given to a pass, so a test can set the two differently and tell which
  // one a function reads.
  float get_frame_step() const override { return frame_step; }

  std::unique_ptr<terrain> rooms;
  float dilation = 1.0f;
  float frame_step = 0.0f;

private:
  level_world* saved_;
};

class TimeFunctions : public ::testing::Test {
protected:
  // A script whose run() does body and then writes 1 into static word 0; the thread is started.
  vm_thread* run(const std::string& body) {
    // The mark in static 0 is written after the body, so it appears once the last wait in the body
    // has ended. Each call loads the script anew, which starts the mark at 0 again.
    w.load(std::string("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n") + body +
           "  PSH NUM 1\n  POP SDR _t 0\n  RET\n");
    return w.thread();
  }
  bool done() const { return w.static_num(0) == 1.0f; }
  // Passes of step dt until the thread's mark is there; the number of passes it took.
  int passes_until_done(float dt, int most = 100) {
    // The pass that makes the call counts as 1. The limit keeps a wait that never ends from
    // hanging the test; -1 then fails the comparison.
    for (int n = 1; n <= most; ++n) {
      level.frame_step = dt;
      w.pass(dt);
      if (done()) return n;
    }
    return -1;
  }

  startup_options options{startup_options::defaults_only{}};
  gfx_recorder gfx{};
  library_world w;
  // The comma expression runs install() while the members are being built: after the script world,
  // but before the level below loads its rooms.
  bool gfx_installed = (gfx.install(), true);
  two_rooms level{w};
  testing_support::platform_double platform;
};

// After the calling pass, a delay of 0.5 needs two steps of 0.25, so it ends on pass 3.
// dilated_delay adds step times dilation: 0.25 * 0.5 = 0.125 a pass, eight passes for 1, and with
// the calling pass 9. Delays of 0 or less still wait until pass 2. vo_delay goes by its first
// number; a delay of 9 would take 37 passes.
TEST_F(TimeFunctions, each_wait_ends_on_the_pass_its_time_is_reached_and_never_on_the_first) {
  struct wait_case {
    const char* call;
    float dt;
    float dilation;
    int passes;  // the first pass makes the call
  } cases[] = {
      {"  BSL LFR _global_slc wait_frame()\n", 0.1f, 1, 2},
      {"  PSH NUM 0\n  BSL LFR _global_slc delay(num)\n", 0.1f, 1, 2},
      {"  PSH NUM -3\n  BSL LFR _global_slc delay(num)\n", 0.1f, 1, 2},
      {"  PSH NUM 0.5\n  BSL LFR _global_slc delay(num)\n", 0.25f, 1, 3},
      {"  PSH NUM 0.5\n  BSL LFR _global_slc delay(num)\n", 0.25f, 0.5f, 3},  // script time: no dilation
      {"  PSH NUM 1\n  BSL LFR _global_slc dilated_delay(num)\n", 0.25f, 0.5f, 9},  // 2 s of script time
      {"  PSH NUM 1\n  BSL LFR _global_slc dilated_delay(num)\n", 0.25f, 1, 5},
      {"  PSH NUM 0\n  BSL LFR _global_slc dilated_delay(num)\n", 0.25f, 1, 2},
      {"  PSH NUM 0.5\n  PSH NUM 9\n  PSH NUM 9\n  PSH NUM 9\n  BSL LFR _global_slc vo_delay(num,num,num,num)\n", 0.25f, 1,
       3},
  };
  for (const wait_case& c : cases) {
    run(c.call);
    // Set after the script is loaded but before the first pass, in which the waiting function is
    // called.
    level.dilation = c.dilation;
    EXPECT_EQ(passes_until_done(c.dt), c.passes) << c.call;
  }
}

// The clock runs at 10000 ticks a second. The start 0xFFFFF000 lies 4096 ticks below the wrap, so
// the second step of 2500 passes it, and the elapsed time must still come out right as an unsigned
// difference.
TEST_F(TimeFunctions, abs_delay_follows_the_game_clock_whatever_the_dilation_and_across_its_wrap) {
  struct clock_case {
    uint32_t start_ticks;
    float dilation;
  } cases[] = {{0, 1.0f}, {0, 0.25f}, {0xFFFFF000u, 1.0f}};
  for (const clock_case& c : cases) {
    platform.game_clock_ticks = c.start_ticks;
    level.dilation = c.dilation;
    run("  PSH NUM 1\n  BSL LFR _global_slc abs_delay(num)\n");
    int passes = 0;
    while (!done() && passes < 100) {
      // The clock advances after the pass, so the first pass sees the starting ticks and the fifth
      // sees 4 * 2500 = 10000, one second later. The passes add up to just 0.05 s of script time,
      // so script time cannot have ended the wait.
      w.pass(0.01f);  // script time barely moves
      platform.game_clock_ticks += 2500;  // a quarter of a second
      ++passes;
    }
    EXPECT_EQ(passes, 5) << "the call, then four quarters; start " << c.start_ticks << ", dilation " << c.dilation;
  }
}

// The pass step and the frame step get different values, which shows the source of each function.
// The dilation is read into static 16 before the script changes it. freeze_universe(1) comes last
// and leaves the dilation at 0.0001.
TEST_F(TimeFunctions, the_frame_times_and_the_dilation_read_their_sources) {
  level.dilation = 0.75f;
  run("  BSL LFR _global_slc time_inc()\n  POP SDR _t 4\n"
      "  BSL LFR _global_slc get_time_inc()\n  POP SDR _t 8\n"
      "  BSL LFR _global_slc get_cur_time_inc()\n  POP SDR _t 12\n"
      "  BSL LFR _global_slc get_global_time_dilation()\n  POP SDR _t 16\n"
      "  PSH NUM 0.0001\n  BSL LFR _global_slc set_global_time_dilation(num)\n"
      "  PSH NUM 1\n  BSL LFR _global_slc freeze_universe(num)\n");
  level.frame_step = 0.03125f;
  w.pass(0.0625f);
  ASSERT_TRUE(done());
  EXPECT_EQ(w.static_num(4), 0.0625f) << "the pass step";
  EXPECT_EQ(w.static_num(8), 0.03125f) << "the world's frame step";
  EXPECT_EQ(w.static_num(12), 0.03125f);
  EXPECT_EQ(w.static_num(16), 0.75f);
  EXPECT_EQ(level.dilation, 0.0001f) << "a small dilation is accepted";
}

TEST_F(TimeFunctions, a_dilation_of_zero_or_below_ends_the_program) {
  const std::string expected = "Cannot set time dilation to less than or equal to zero.\n";
  // nan is neither above nor below zero and is refused too, so the rule is that a dilation must be
  // greater than zero.
  for (const char* value : {"0", "-0.5", "nan"}) {
    for (const char* call : {"  BSL LFR _global_slc set_global_time_dilation(num)\n",
                             "  PSH NUM 1\n  BSL LFR _global_slc wait_set_global_time_dilation(num,num)\n"}) {
      level.dilation = 1.0f;
      std::string body = std::string("  PSH NUM ") + value + "\n" + call;
      run(body);
      EXPECT_EQ(library_world::fatal_text([&] { w.pass(0.1f); }), expected) << body;
      // The waiting form is refused in the pass that calls it, before it moves the dilation at
      // all.
      EXPECT_EQ(level.dilation, 1.0f) << body;
    }
  }
}

// The first number is the target and the second the duration. With steps of 0.5 over a duration of
// 1, pass 2 is half way: 1 + (0.5 - 1) * 0.5 = 0.75. The level's frame step stays 0 here, so the
// movement is timed by the step of the passes.
TEST_F(TimeFunctions, wait_set_global_time_dilation_moves_the_dilation_to_its_target) {
  run("  PSH NUM 0.5\n  PSH NUM 1\n  BSL LFR _global_slc wait_set_global_time_dilation(num,num)\n");
  std::vector<float> seen;
  for (int n = 0; n < 4 && !done(); ++n) {
    w.pass(0.5f);
    seen.push_back(level.dilation);
  }
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.75f, 0.5f})) << "the call reads 1, half way 0.75, then the target";
  EXPECT_TRUE(done());

  // A duration of 0 sets the target in the calling pass, and the thread goes on to its mark
  // without waiting.
  run("  PSH NUM 2\n  PSH NUM 0\n  BSL LFR _global_slc wait_set_global_time_dilation(num,num)\n");
  w.pass(0.5f);
  EXPECT_TRUE(done()) << "no duration: at once";
  EXPECT_EQ(level.dilation, 2.0f);
}

// The expected values are those of 1 January 2000 at midnight, a Saturday, which is day 7 when
// Sunday is 1. No frame has run, so the result does not depend on the day of the test.
TEST_F(TimeFunctions, the_calendar_reads_its_values_before_the_first_frame) {
  run("  BSL LFR _global_slc systime_year()\n  POP SDR _t 4\n"
      "  BSL LFR _global_slc systime_month()\n  POP SDR _t 8\n"
      "  BSL LFR _global_slc systime_day_of_week()\n  POP SDR _t 12\n"
      "  BSL LFR _global_slc systime_day()\n  POP SDR _t 16\n"
      "  BSL LFR _global_slc systime_hour()\n  POP SDR _t 20\n"
      "  BSL LFR _global_slc systime_minute()\n  POP SDR _t 24\n"
      "  BSL LFR _global_slc systime_second()\n  POP SDR _t 28\n");
  w.pass(0.1f);
  std::vector<float> calendar;
  for (int at = 4; at <= 28; at += 4) calendar.push_back(w.static_num(at));
  EXPECT_EQ(calendar, (std::vector<float>{2000, 1, 7, 1, 0, 0, 0}));
}

TEST_F(TimeFunctions, allow_suspend_thread_takes_its_flag_and_clearing_it_resumes) {
  struct flag_case {
    const char* value;
    bool suspendable;
  } cases[] = {{"0", false}, {"-1", true}, {"0.5", true}, {"1", true}};
  for (const flag_case& c : cases) {
    vm_thread* t = run(std::string("  PSH NUM ") + c.value + "\n  BSL LFR _global_slc allow_suspend_thread(num)\n"
                       "  BSL LFR _global_slc wait_frame()\n");
    // The flag starts set, so the row with 0 shows it being cleared. Any other number, -1 and 0.5
    // included, counts as set.
    t->set_suspendable(true);
    // The script stops at wait_frame() right after taking the flag, so the flag can be read while
    // the thread still exists; the second run lets it finish.
    w.instance()->run_thread(t, false);  // takes the flag, then waits a frame
    EXPECT_EQ(t->is_suspendable(), c.suspendable) << c.value;
    w.instance()->run_thread(t, false);
  }
  // A suspended thread that clears its flag runs on (a forced pass gets it to the call).
  vm_thread* t = run("  PSH NUM 0\n  BSL LFR _global_slc allow_suspend_thread(num)\n  BSL LFR _global_slc wait_frame()\n");
  t->set_suspended(true);
  // An ordinary pass would skip the suspended thread, and it could never reach the call that frees
  // it.
  w.exe->run(0.1f, true);
  EXPECT_FALSE(t->is_suspended());
  w.pass(0.1f);
  EXPECT_TRUE(done());
}

TEST_F(TimeFunctions, a_thread_bound_to_a_room_runs_only_while_the_room_is_active) {
  struct localize_case {
    const char* name;
    const char* bind;
    const char* room;  // where it is bound, or null
  } cases[] = {
      {"by_a_point_in_the_west", "  PSH NUM -5\n  PSH NUM 0\n  PSH NUM 0\n  BSL LFR _global_slc localize_thread(vector3d)\n",
       "WEST"},
      {"by_a_point_in_the_east", "  PSH NUM 3\n  PSH NUM 2\n  PSH NUM 0\n  BSL LFR _global_slc localize_thread(vector3d)\n",
       "EAST"},
      {"by_a_point_inside_the_wall", "  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 0\n  BSL LFR _global_slc localize_thread(vector3d)\n",
       nullptr},
      {"by_name", "  PSH STR \"EAST\"\n  BSL LFR _global_slc localize_thread_region(str)\n", "EAST"},
  };
  for (const localize_case& c : cases) {
    // Earlier rows switch rooms on, so both are switched off before the new thread binds itself.
    level.room("WEST").set_active(false);
    level.room("EAST").set_active(false);
    // Binds, then counts frames in static 4 until static 8 is set.
    w.load(std::string("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  PSH NUM 0\n  POP SDR _t 4\n") +
           c.bind + "loop:\n  PSH SDR _t 4\n  INC\n  POP SDR _t 4\n  BSL LFR _global_slc wait_frame()\n  BRA WORD loop\n");
    vm_thread* t = w.thread();
    w.pass(0.1f);
    EXPECT_EQ(t->local_region, c.room ? &level.room(c.room) : nullptr) << c.name;
    // The count is taken as a base, and the later checks look at the difference: plus 0 while the
    // room is off, plus 1 for the single pass with the room on.
    const float after_bind = w.static_num(4);
    w.pass(0.1f);
    w.pass(0.1f);
    // A point outside both rooms is no error: the thread stays unbound, and two passes count two
    // more frames although both rooms are off.
    if (c.room == nullptr) {
      EXPECT_EQ(w.static_num(4), after_bind + 2) << c.name << ": unbound, it runs on";
      continue;
    }
    EXPECT_EQ(w.static_num(4), after_bind) << c.name << ": its room is inactive";
    level.room(c.room).set_active(true);
    w.pass(0.1f);
    EXPECT_EQ(w.static_num(4), after_bind + 1) << c.name << ": switched on";
    // Switching the room off through the script's own setter must stop the thread as well.
    level.room(c.room).set_active_by_script(false);
    w.pass(0.1f);
    EXPECT_EQ(w.static_num(4), after_bind + 1) << c.name << ": switched off again";
  }
}

// Binding to a room that is already off suspends the thread at once. Unbinding has to undo three
// things: the thread's region, its suspension and its entry in the region's list of threads.
TEST_F(TimeFunctions, globalize_thread_unbinds_and_resumes_the_thread) {
  level.room("WEST").set_active(false);
  vm_thread* t = run("  PSH STR \"WEST\"\n  BSL LFR _global_slc localize_thread_region(str)\n"
                     "  BSL LFR _global_slc wait_frame()\n  BSL LFR _global_slc globalize_thread()\n"
                     "  BSL LFR _global_slc wait_frame()\n");
  w.instance()->run_thread(t, false);
  EXPECT_TRUE(t->is_suspended());
  w.exe->run(0.1f, true);  // forced: the thread gets past globalize_thread()
  EXPECT_EQ(t->local_region, nullptr);
  EXPECT_FALSE(t->is_suspended());
  EXPECT_TRUE(level.room("WEST").local_threads.empty());
  // An ordinary pass, not a forced one, so the thread reaches its mark only if it is really no
  // longer suspended.
  w.pass(0.1f);
  EXPECT_TRUE(done()) << "it runs although the room is still inactive";
}

// Unlike a point outside the rooms, which leaves the thread unbound, a name that matches no region
// ends in a fatal error quoting that name.
TEST_F(TimeFunctions, binding_to_a_room_no_region_has_is_a_fatal_script_error) {
  run("  PSH STR \"ATTIC\"\n  BSL LFR _global_slc localize_thread_region(str)\n");
  EXPECT_EQ(library_world::fatal_text([&] { w.pass(0.1f); }),
            "__auto: _t::run():\nlocalize_thread_region(): region 'ATTIC' not found\n");
}

}  // namespace
}  // namespace zv
