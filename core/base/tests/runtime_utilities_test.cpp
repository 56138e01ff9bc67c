// The small runtime utilities: frame counters, memory budgets, the debug sink, buffer cache entries.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>

#include "core/base/buffer_cache_entry.h"
#include "core/base/debug_print.h"
#include "core/base/frame_counter.h"
#include "core/base/memory_budget.h"

namespace zv {
namespace {

TEST(FrameCounter, starts_at_time_zero_with_no_wanted_frame) {
  frame_counter c;
  EXPECT_EQ(c.get_time(), 0.0f);
  EXPECT_EQ(c.offset, 0);
  EXPECT_EQ(c.get_wanted(), -1);
  EXPECT_EQ(frame_counter_rate, 30.0f);
}

// The expected frame is time * 30 cut to an int, plus offset, then the remainder by count unless
// count is 0. With time 1.0, offset 3 and count 8 that is (30 + 3) % 8 = 1. The remainder keeps
// the sign of the frame, so a caller that indexes with it must allow for negative values.
TEST(FrameCounter, frame_of_a_loop) {
  struct row {
    const char* name;
    float time;
    int offset;
    int count;
    int frame;
  };
  const row rows[] = {
      {"one frame is always 0", 123.4f, 7, 1, 0},
      {"count 0 is the unreduced frame", 1.0f, 0, 0, 30},
      {"30 frames into a loop of 8", 1.0f, 0, 8, 6},
      {"truncates toward zero", 0.099f, 0, 8, 2},
      {"offset adds frames", 1.0f, 3, 8, 1},
      {"negative frame gives a negative remainder", 0.0f, -3, 8, -3},
      {"negative count", 1.0f, 0, -1, 0},
      // The engine's one float-to-int rule, not the undefined bare cast.
      {"3e9 frames wrap to the low 32 bits", 1e8f, 0, 0, -1294967296},
      {"a NaN time is frame 0", std::numeric_limits<float>::quiet_NaN(), 5, 0, 5},
      {"an infinite time is frame 0", std::numeric_limits<float>::infinity(), 5, 8, 5},
      {"the offset wraps instead of overflowing", 1.0f, std::numeric_limits<int>::max(), 0,
       std::numeric_limits<int>::min() + 29},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    frame_counter c;
    c.time = r.time;
    c.offset = r.offset;
    EXPECT_EQ(c.get_frame(r.count), r.frame);
  }
}

TEST(FrameCounter, a_wanted_frame_becomes_current_and_counts_on) {
  frame_counter c;
  c.time = 1.0f;
  // At time 1.0 the loop of 8 stands at 30 % 8 = 6. Applying the wanted frame moves offset and
  // leaves time alone: with offset 4, (30 + 4) % 8 = 2.
  c.set_wanted(2);
  c.apply_wanted(8);
  EXPECT_EQ(c.offset, 4);  // 2 - 6 + 8
  EXPECT_EQ(c.get_wanted(), -1);
  EXPECT_EQ(c.get_frame(8), 2);
  // Two more frames of time, plus a millisecond so that rounding cannot cut 32 down to 31: (32 +
  // 4) % 8 = 4.
  c.time += 2.0f / 30.0f + 0.001f;
  EXPECT_EQ(c.get_frame(8), 4);

  frame_counter d = c;
  EXPECT_EQ(d.get_frame(8), 4);
  EXPECT_EQ(d.get_time(), c.get_time());

  frame_counter e;
  // A pending frame other than the default -1 shows that assignment carries it over too.
  c.set_wanted(5);
  e = c;  // all three fields
  EXPECT_EQ(e.get_time(), c.get_time());
  EXPECT_EQ(e.offset, 4);
  EXPECT_EQ(e.get_wanted(), 5);
}

TEST(FrameCounter, apply_wanted_without_a_wanted_frame_or_a_loop_does_nothing) {
  frame_counter c;
  c.time = 1.0f;
  c.offset = 5;
  c.apply_wanted(8);
  EXPECT_EQ(c.offset, 5);
  c.set_wanted(3);
  // The request stays pending here, whereas a successful apply resets it to -1.
  c.apply_wanted(0);  // no loop to place the frame in
  EXPECT_EQ(c.offset, 5);
  EXPECT_EQ(c.get_wanted(), 3);
}

TEST(MemoryBudget, six_categories_with_their_budgets) {
  static_assert(!std::is_copy_constructible_v<memory_budget> && !std::is_copy_assignable_v<memory_budget>);
  memory_budget b;
  EXPECT_EQ(memory_budget::instance, &b);
  struct row {
    int index;
    const char* name;
    int bytes;
  };
  const row rows[] = {
      {0, "TEXTURES", 6000000}, {1, "SOUNDS", 5200000}, {2, "MESHES", 3000000},
      {3, "ANIMS", 4000000},    {4, "SCRIPTS", 500000}, {5, "OTHER", 2000000},
  };
  // A wrong size must stop the test here, because the loop below indexes both containers up to 5.
  ASSERT_EQ(b.budgets.size(), 6u);
  ASSERT_EQ(b.used.size(), 6u);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(memory_budget::category_name(r.index), r.name);
    EXPECT_EQ(b.budgets[r.index], r.bytes);
    EXPECT_EQ(b.used[r.index], 0);
  }
  EXPECT_EQ(memory_budget::category_name(6), nullptr);
  EXPECT_EQ(memory_budget::category_name(-1), nullptr);
}

TEST(DebugPrint, writes_nothing) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  debug_print("Warning: %s function has been disabled.\n", "stash");
  debug_print("Loading old-style entity: %s", "crate");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// At namespace scope because the watcher lambda captures nothing and can still reach it.
std::string watched_notes;

TEST(DebugPrint, a_watcher_reads_each_note_formatted) {
  watched_notes.clear();
  set_debug_print_watcher([](const char* note) { watched_notes += std::string(note) + "|"; });
  ::testing::internal::CaptureStderr();
  debug_print("Warning: %s function has been disabled.\n", "stash");
  debug_print("Loading old-style entity: %s", "crate");
  // The watcher outlasts the test that sets it, so it is removed here; otherwise "unwatched" would
  // land in the notes and later tests would still feed it.
  set_debug_print_watcher(nullptr);
  debug_print("unwatched");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(watched_notes, "Warning: stash function has been disabled.\n|Loading old-style entity: crate|");
}

// Writes its close and its destruction to a log it does not own, so the string must outlive the
// block.
struct recording_block : ref_block {
  explicit recording_block(std::string* out) : log(out) {}
  ~recording_block() override { *log += "destroyed;"; }
  void close() override { *log += "closed;"; }
  std::string* log;
};

TEST(BufferCacheEntry, releases_its_block_and_closes_it_when_open) {
  struct row {
    const char* name;
    bool open;
    bool shared;
    const char* log;
  };
  const row rows[] = {
      {"open, last reference", true, false, "closed;destroyed;"},
      {"closed, last reference", false, false, "destroyed;"},
      {"open, shared", true, true, "closed;"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string log;
    auto* block = new recording_block(&log);
    // The extra reference keeps the block alive after the entry is gone, so a shared block logs
    // "closed;" without "destroyed;".
    if (r.shared) block->add_ref();
    {
      // The inner scope ends the entry's life before the log is compared, as its destructor does
      // the closing and releasing.
      buffer_cache_entry e;
      EXPECT_EQ(e.key_a | e.key_b | e.key_c | e.used_units, 0);
      EXPECT_EQ(e.age, 0u);
      e.block = block;
      e.open = r.open;
    }
    EXPECT_EQ(log, r.log);
    // Dropping the test's own reference destroys the block and adds to the log, so it has to
    // follow the comparison.
    if (r.shared) block->release();
  }
  buffer_cache_entry empty;  // no block: nothing to release
}

}  // namespace
}  // namespace zv
