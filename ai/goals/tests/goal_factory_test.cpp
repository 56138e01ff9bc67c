// The goal factory: the label table, reuse of a goal by type, the stand-ins of the types whose
// classes live above the AI core, the retired types' notices and the unknown label's report.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/goals/disable_goal.h"
#include "ai/goals/goal_factory.h"
#include "ai/goals/retired_goals.h"
#include "ai/goals/idle_goal.h"
#include "ai/goals/stand_in_goal.h"
#include "ai/testing/ai_fixture.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::fatal_text;

class GoalFactory : public ai_test {
protected:
  ai_component& ai = make_ai("GRUNT");
  // The goal that the label's block text makes or finds.
  ai_goal* create(const char* label, const char* block = "chunkend") {
    // The block goes through a real file opened as text. The default text is just the closing
    // word, so a label without keys leaves the goal at its defaults.
    chunk_file file;
    file.open(pooled_string(write_case(block).c_str()), chunk_file::open_read | chunk_file::text_only);
    return create_goal(ai, file, pooled_string(label));
  }
};

// Seventy labels for 68 types means that two rows repeat a type. Their create calls return the
// goal made earlier, which is why the list ends at 1 + 68 and not 1 + 70.
TEST_F(GoalFactory, seventy_labels_name_sixty_eight_types_and_each_makes_its_own) {
  std::set<std::string> types;
  for (const goal_label_row& row : goal_label_table()) {
    types.insert(row.type);
    EXPECT_EQ(std::string(row.label).back(), ':') << row.label;
  }
  EXPECT_EQ(goal_label_table().size(), 70u);
  EXPECT_EQ(types.size(), 68u);
  for (const goal_label_row& row : goal_label_table()) {
    ai_goal* g = create(row.label);
    EXPECT_EQ(g->type_name, packed_name(row.type)) << row.label;
    EXPECT_EQ(g->owner, &ai);
  }
  EXPECT_EQ(ai.goals.size(), 1u + 68u) << "one goal per type after the DISABLE goal";
}

TEST_F(GoalFactory, the_types_whose_makers_are_not_installed_are_stand_ins_scoring_0) {
  // Their classes are in hero/, enemies/ and bosses/, which this test does not install.
  const std::vector<std::string> stand_ins = {
      "slugger2:", "commando:", "ulmar_strafe:",
      "ulmar_hover_fire:", "ulmar_hunterkiller:", "slayer_combat:", "sentry_combat:", "light_mech_combat:",
      "supermech_idle:", "generic_turret:", "animal_sounds:", "thrummer_rampage:", "thrummer_battle:",
      "thrummer_destroyer:", "venkar_combat:", "venkar_hide:", "venkar_test:", "bossthug_combat:",
      "bossthug_test:", "skornel_defensive:", "skornel_circle:", "skornel_circle2x:", "moltar_melee:",
      "moltar_rifle:", "grelk_skirmish:", "grelk_miracle:", "grelk_melee_test:", "grelk_melee:", "grelk_hide:",
      "bladewing_combat:", "web_trap:", "web_yank:", "zelvanx:", "player_grelk:", "player_thrummerthug:",
      "ulmar_rocket_test:", "thrummer_test:", "skornel_test:", "moltar_test:", "user_commando:"};
  std::vector<std::string> listed;
  for (const pooled_string& label : stand_in_goal_labels()) listed.emplace_back(label.c_str());
  // Compares whole lists, so the order of the labels counts as well as the names.
  EXPECT_EQ(listed, stand_ins);
  ai_goal* commando = create("commando:", "priority_mod 4 chunkend");
  EXPECT_NE(dynamic_cast<stand_in_goal*>(commando), nullptr);
  EXPECT_EQ(commando->compute_priority(0.1f), 0.0f);
  EXPECT_EQ(commando->priority_mod, 4.0f) << "the base reader's key";
  // A clone is not put in the AI's list, so the test deletes it itself.
  ai_goal* copy = commando->clone(&ai);
  EXPECT_EQ(copy->type_name, packed_name("COMMANDO"));
  delete copy;
  EXPECT_NE(dynamic_cast<idle_goal*>(create("idle:")), nullptr) << "IDLE is built";
  for (const char* built : {"guard:", "patrol:", "follow:", "death:", "wounded:", "exploded:", "falling:",
                            "knockdown:", "prone:", "investigate:", "alarm_pusher:", "coward:",
                            "threaten:", "hide:", "tether:", "grapple:", "vehicle:"}) {
    EXPECT_EQ(dynamic_cast<stand_in_goal*>(create(built)), nullptr) << built;
  }
}

TEST_F(GoalFactory, a_label_in_capitals_and_a_second_section_of_a_type_reach_the_first_goal) {
  ai_goal* idle = create("IDLE:", "fidget_time 2 chunkend");
  ai_goal* patrol = create("patrol:", "priority_mod 2 chunkend");
  EXPECT_EQ(idle->type_name, packed_name("IDLE"));
  // The second section finds the first PATROL goal and reads its keys over the old ones, so 3
  // replaces 2.
  EXPECT_EQ(create("patrol:", "priority_mod 3 chunkend"), patrol);
  EXPECT_EQ(patrol->priority_mod, 3.0f) << "both key sets read, in order";
  EXPECT_EQ(create("player_thrummerthug:"), create("zelvanx:")) << "both are ZELVANX";
  // Four goals: DISABLE, IDLE, PATROL and the one ZELVANX that two labels share.
  EXPECT_EQ(ai.goals.size(), 4u);
  EXPECT_EQ(ai.goals[1], idle) << "places kept";
}

TEST_F(GoalFactory, the_disable_goal_is_no_label_and_an_unknown_label_is_reported_as_written) {
  // DISABLE is a type that every AI here already has, but it has no row in the label table, so the
  // label fails like a misspelt one and nothing is added.
  const std::string report = fatal_text([&] { create("DISABLE:"); });
  EXPECT_NE(report.find("Unknown goal type 'DISABLE:' for entity 'GRUNT' in file '"), std::string::npos) << report;
  EXPECT_EQ(ai.goals.size(), 1u);
  EXPECT_EQ(ai.goals[0], ai.disable_goal_ref);
}

// A goal class no label names, made by code that gives an AI a goal by its type.
class unlabelled_goal : public ai_goal {
public:
  // The type name set here is what the factory test compares, to see that this maker was used
  // under the right type.
  explicit unlabelled_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("UNLABELLED"); }
  ai_goal* clone(ai_component* new_owner) override { return new unlabelled_goal(new_owner); }
  float compute_priority(float) override { return priority = 0.0f; }
};
// A plain function, since the factory is handed a maker that it can call with the owner; the new
// goal belongs to whoever asked for it.
ai_goal* make_unlabelled(ai_component* owner) { return new unlabelled_goal(owner); }

TEST_F(GoalFactory, a_goal_by_type_comes_from_its_label_row_its_label_less_maker_or_a_stand_in) {
  // The registration names no AI, so it does not end with this test's AI; the last part of the
  // test takes it out again.
  ASSERT_TRUE(set_unlabelled_goal_maker("UNLABELLED", make_unlabelled));
  struct row {
    const char* type;
    bool real;  // made by a maker, not a stand-in
  };
  const row rows[] = {
      {"IDLE", true},            // the label row's maker
      {"UNLABELLED", true},      // the label-less maker
      {"NEVER_INSTALLED", false},
      {"COMMANDO", false},       // a label row without a maker
  };
  for (const row& r : rows) {
    // The goal is not added to the AI's list, so the pointer here is its owner and frees it after
    // each row.
    std::unique_ptr<ai_goal> g(make_goal_of_type(ai, r.type));
    ASSERT_NE(g, nullptr) << r.type;
    EXPECT_EQ(g->type_name, packed_name(r.type)) << r.type;
    EXPECT_EQ(g->owner, &ai);
    // For COMMANDO the cast succeeds, so the left side is false and matches real = false: a label
    // row alone does not make a type real.
    EXPECT_EQ(dynamic_cast<stand_in_goal*>(g.get()) == nullptr, r.real) << r.type;
  }
  EXPECT_EQ(ai.goals.size(), 1u) << "none added to the AI";
  std::unique_ptr<ai_goal> idle(make_goal_of_type(ai, "IDLE"));
  EXPECT_NE(dynamic_cast<idle_goal*>(idle.get()), nullptr);
  std::unique_ptr<ai_goal> mine(make_goal_of_type(ai, "UNLABELLED"));
  EXPECT_NE(dynamic_cast<unlabelled_goal*>(mine.get()), nullptr);

  // A labelled type is not taken over, and the empty type is refused.
  EXPECT_FALSE(set_unlabelled_goal_maker("IDLE", make_unlabelled));
  EXPECT_FALSE(set_unlabelled_goal_maker("", make_unlabelled));
  std::unique_ptr<ai_goal> still_idle(make_goal_of_type(ai, "IDLE"));
  EXPECT_NE(dynamic_cast<idle_goal*>(still_idle.get()), nullptr);
  // An AI file cannot name a label-less type.
  const std::string report = fatal_text([&] { create("unlabelled:"); });
  EXPECT_NE(report.find("Unknown goal type 'unlabelled:'"), std::string::npos) << report;

  // Removed again: a stand-in from then on.
  ASSERT_TRUE(set_unlabelled_goal_maker("UNLABELLED", nullptr));
  std::unique_ptr<ai_goal> gone(make_goal_of_type(ai, "UNLABELLED"));
  EXPECT_NE(dynamic_cast<stand_in_goal*>(gone.get()), nullptr);
  EXPECT_EQ(gone->type_name, packed_name("UNLABELLED"));
}

TEST_F(GoalFactory, the_retired_combat_types_give_their_notice_when_made) {
  // Notices already given are forgotten first, because the test over the whole label table makes
  // these types too.
  forget_retired_goal_notices();
  for (const char* type : {"SLUGGER", "MOVING_SHOOTER", "MOVING_SHOOTER2", "CAMPER"}) {
    // Cleared for each type, so that a notice found below was given by this creation.
    reports.debug_output.clear();
    const std::string label = std::string(type) + ":";
    ai_goal* g = create(label.c_str());
    EXPECT_NE(reports.debug_output.find(std::string(type) + " ai goal is no longer valid, use COMMANDO or ask for new AI"),
              std::string::npos)
        << type;
    EXPECT_EQ(g->type_name, packed_name(type)) << "it stays among the goals";
  }
}

}  // namespace
}  // namespace zv
