// The goal base: its defaults, its block reader, its actions (started, updated, done, dropped) and
// its named values.
#include <gtest/gtest.h>

#include <string>

#include "ai/actions/pooled_actions.h"
#include "ai/goals/ai_goal.h"
#include "ai/testing/ai_fixture.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::fatal_text;

// The smallest goal that can be built: its score is whatever a test puts in priority, and
// block_read records that it was called and with which file.
class plain_goal : public ai_goal {
public:
  using ai_goal::ai_goal;
  ai_goal* clone(ai_component* o) override { return new plain_goal(o); }
  float compute_priority(float) override { return priority; }
  void block_read(chunk_file& file) override {
    ++blocks_read;
    // The name is copied into a string because read_block's chunk_file is gone by the time the
    // test looks.
    read_from = file.get_filename().c_str();
  }
  int blocks_read = 0;
  std::string read_from;
};

// An action done after a number of updates (or never, for -1).
class counted_action : public pooled_action<counted_action> {
public:
  explicit counted_action(ai_goal* g = nullptr) : cached(g) {}
  bool update(float) override {
    ++updates;
    // Counted before the comparison, so done_after 1 finishes on the first update; the count never
    // equals -1.
    return updates == done_after;
  }
  void stop() override {
    ++stops;
    ai_action::stop();
  }
  int updates = 0, done_after = -1, stops = 0;
};

// Gives the goal to a real AI component. The member ai is declared before goal, so it is already
// bound when the constructor takes its address.
class GoalBase : public ai_test {
protected:
  GoalBase() : goal(new plain_goal(&ai)) { ai.add_goal(goal); }
  counted_action* action(int done_after) {
    counted_action* a = counted_action::cache::acquire(goal);
    // acquire can hand back an action used before, so its counters are reset by hand.
    a->updates = a->stops = 0;
    a->done_after = done_after;
    return a;
  }
  void read_block(const char* text) {
    chunk_file file;
    // The text is written out and opened as a real file, so the reader meets a true end of file
    // when chunkend is missing.
    file.open(pooled_string(write_case(text).c_str()), chunk_file::open_read | chunk_file::text_only);
    goal->read_chunk(file);
  }
  ai_component& ai = make_ai("GRUNT");
  plain_goal* goal;
};

TEST_F(GoalBase, a_fresh_goal_has_no_type_a_blank_status_and_scores_0) {
  EXPECT_EQ(goal->type_name, packed_name("NONE"));
  EXPECT_EQ(*goal->get_status_text(), packed_name(" "));
  EXPECT_EQ(goal->priority, 0.0f);
  EXPECT_EQ(goal->priority_mod, 1.0f);
  EXPECT_EQ(goal->score(), 0.0f);
  EXPECT_FALSE(goal->active);
  EXPECT_EQ(goal->melee_damage_factor(0, nullptr, nullptr), 1.0f);
}

TEST_F(GoalBase, its_block_reads_keys_lower_cased_up_to_chunkend_exactly) {
  read_block("chunkend");
  EXPECT_EQ(goal->priority_mod, 1.0f);
  read_block("PRIORITY_MOD 2 chunkend");
  EXPECT_EQ(goal->priority_mod, 2.0f);
  EXPECT_EQ(reports.debug_output, "");
  // The upper-case CHUNKEND is lower-cased for the report but does not end the block, so reading
  // goes on and priority_mod becomes 0.5.
  read_block("CHUNKEND priority_mod 0.5 chunkend");
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'chunkend' in goal 'NONE' for entity GRUNT"), std::string::npos);
  EXPECT_EQ(goal->priority_mod, 0.5f);
}

TEST_F(GoalBase, each_block_read_to_its_chunkend_is_told_to_the_goal_with_its_file_open) {
  read_block("chunkend");
  EXPECT_EQ(goal->blocks_read, 1);
  read_block("priority_mod 2 chunkend");
  EXPECT_EQ(goal->blocks_read, 2);
  EXPECT_FALSE(goal->read_from.empty());
  EXPECT_NE(fatal_text([&] { read_block("priority_mod 2"); }).find("ends without 'chunkend'"), std::string::npos);
  EXPECT_EQ(goal->blocks_read, 2) << "not for a block that runs into the end of its file";
}

// One think finishes the quick action on its first update and leaves the slow one, which
// deactivate then drops. The empty used count at the end shows that both went back to the cache.
TEST_F(GoalBase, an_action_done_in_think_is_stopped_released_and_unlisted_and_the_others_stay) {
  counted_action* quick = action(1);
  counted_action* slow = action(-1);
  EXPECT_EQ(goal->start_action(quick), quick->id);
  goal->start_action(slow);
  EXPECT_TRUE(quick->is_running());
  EXPECT_EQ(goal->start_action(nullptr), 0);
  goal->priority = 0.25f;
  EXPECT_EQ(goal->think(0.1f), 0.25f);
  EXPECT_EQ(quick->stops, 1);
  EXPECT_FALSE(goal->has_action(quick));
  EXPECT_FALSE(goal->has_action_id(quick->id));
  EXPECT_EQ(counted_action::cache::free_list().front(), quick) << "released to its cache";
  EXPECT_TRUE(goal->has_action(slow));
  goal->release_action_id(123456);
  goal->release_action(nullptr);
  EXPECT_TRUE(goal->has_action(slow)) << "an id no action has changes nothing";
  goal->activate();
  goal->deactivate();
  EXPECT_FALSE(goal->has_action(slow));
  EXPECT_EQ(slow->stops, 1) << "stopped, as it was running";
  EXPECT_EQ(counted_action::cache::used_count(), 0);
}

TEST_F(GoalBase, an_action_dropped_early_is_stopped_only_while_it_runs) {
  counted_action* a = action(-1);
  goal->start_action(a);
  // The qualified call ends the run without going through the counting override, so the release
  // below meets an action that is listed but not running.
  a->ai_action::stop();
  a->stops = 0;
  goal->release_action_id(a->id);
  EXPECT_EQ(a->stops, 0);
  EXPECT_FALSE(goal->has_action(a));
}

TEST_F(GoalBase, it_knows_priority_mod_by_name_and_nothing_else) {
  // The value -7 shows that a failed lookup leaves the output untouched. The name is found in
  // either case.
  float out = -7.0f;
  EXPECT_TRUE(goal->set_num(packed_name("PRIORITY_MOD"), 0.5f));
  EXPECT_TRUE(goal->get_num(packed_name("priority_mod"), out));
  EXPECT_EQ(out, 0.5f);
  out = -7.0f;
  EXPECT_FALSE(goal->get_num(packed_name("FIDGET_TIME"), out));
  EXPECT_FALSE(goal->set_num(packed_name("FIDGET_TIME"), 1.0f));
  EXPECT_EQ(out, -7.0f);
  pooled_string text("kept");
  EXPECT_FALSE(goal->get_str(packed_name("NAME"), text));
  EXPECT_STREQ(text.c_str(), "kept");
}

}  // namespace
}  // namespace zv
