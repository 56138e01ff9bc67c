/*
 * Checks a goal that brings an entity's stored last position up to date while it is being scored,
 * not only while it runs. The tests build goals from text blocks, move the entity through its
 * relative position, then compare get_last_position() with the new place after choose_goal(),
 * step() or a direct compute_priority(). They also pin down that a clone keeps its settings and
 * how repeated blocks map onto goals.
 */
#include "enemies/robots/supermech_idle_goal.h"

#include <gtest/gtest.h>

#include "ai/testing/recording_parts.h"
#include "enemies/robots/tests/robots_a_fixture.h"
#include "entity/kinds/conglomerate.h"

namespace zv {
namespace {

class SupermechIdleGoal : public testing_support::robots_a_test {
protected:
  // Changes the relative position only; the tests depend on the last position staying behind until
  // the goal is scored.
  static void move_to(entity* e, const vector3d& at) {
    po p;
    p.set_position(at);
    e->set_rel_po(p);
  }
  static bool refreshed_at(entity* e, const vector3d& at) { return same(e->get_last_position(), at); }
};

TEST_F(SupermechIdleGoal, every_scored_frame_refreshes_the_entity_and_each_member_also_while_another_goal_runs) {
  conglomerate* mech = make_conglomerate("SUPERMECH", {"LEG_L", "LEG_R"});
  ai_component& brain = ai_of(mech);
  read(brain, "goals: supermech_idle: chunkend chunkend chunkend");
  auto& g = *static_cast<supermech_idle_goal*>(brain.goals.back());
  auto* busy = new testing_support::scored_goal(&brain, "BUSY", 1.0f);
  brain.add_goal(busy);
  for (const vector3d& at : {vector3d(1, 0, 0), vector3d(5, 2, -3)}) {
    move_to(mech, at);
    brain.choose_goal(0.1f);
    EXPECT_EQ(brain.current_goal, busy);
    EXPECT_FLOAT_EQ(g.priority, 0.01f);
    EXPECT_TRUE(refreshed_at(mech, at));
    for (entity* m : mech->members) EXPECT_TRUE(refreshed_at(m, m->get_abs_position())) << m->id.get_name().c_str();
  }
  // Scored by hand, with nothing of the choice around it.
  move_to(mech, vector3d(-4, 0, 7));
  // The members must be stale here, or the check after compute_priority() would pass without the
  // goal doing anything.
  EXPECT_FALSE(refreshed_at(mech->members[1], mech->members[1]->get_abs_position()));
  g.compute_priority(0.0f);
  EXPECT_TRUE(refreshed_at(mech->members[1], mech->members[1]->get_abs_position()));
}

TEST_F(SupermechIdleGoal, a_plain_entity_refreshes_only_itself_and_idles_as_idle_does) {
  read(ai(), "goals: supermech_idle: immobile_idle chunkend chunkend chunkend");
  auto& g = *static_cast<supermech_idle_goal*>(ai().goals.back());
  clips({"IDLE"});
  place(vector3d(2, 0, 3));
  step();
  EXPECT_EQ(ai().current_goal, &g);
  EXPECT_TRUE(refreshed_at(body, vector3d(2, 0, 3)));
  EXPECT_EQ(slot(0), "idle.anml");
  EXPECT_NE(physics->flags & 0x100u, 0u) << "immobile_idle pins it";
  ai_goal* copy = g.clone(&ai_of(target));
  EXPECT_NE(dynamic_cast<supermech_idle_goal*>(copy), nullptr);
  // Starts at 0 so that the 1 read back can only come from the setting the clone took over.
  float v = 0.0f;
  ASSERT_TRUE(copy->get_num(packed_name("IMMOBILE_IDLE"), v));
  EXPECT_EQ(v, 1.0f);
  delete copy;
}

TEST_F(SupermechIdleGoal, its_type_is_idle_so_idle_blocks_configure_it_and_each_supermech_block_makes_another) {
  read(ai(),
       "goals: supermech_idle: fidget_time 4 chunkend idle: fidget_time 9 chunkend "
       "supermech_idle: fidget_time 2 chunkend chunkend chunkend");
  // After the AI's own DISABLE goal.
  ASSERT_EQ(ai().goals.size(), 3u);
  auto* first = dynamic_cast<supermech_idle_goal*>(ai().goals[1]);
  auto* second = dynamic_cast<supermech_idle_goal*>(ai().goals[2]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->type_name, packed_name("IDLE"));
  // The first block set 4; the idle block matched the goal's IDLE type and overwrote it with 9
  // instead of adding a fourth goal.
  EXPECT_FLOAT_EQ(first->fidget_time, 9.0f) << "the idle: block read into the supermech's goal";
  EXPECT_FLOAT_EQ(second->fidget_time, 2.0f);
}

}  // namespace
}  // namespace zv
