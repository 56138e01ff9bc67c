// The AI's lookups and the operations through them: goal and locomotion values by name, aimers by
// name, the head's look-at orders, radio forwarding and the point a hit came from.
#include <gtest/gtest.h>

#include "ai/aimers/aimer.h"
#include "ai/goals/idle_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/sound_lines.h"
#include "core/testing/math_expect.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

// Builds an AI, calls its lookup methods directly without running a frame, and checks both the
// answer and the goal, aimer or receiver behind it. Most cases come in pairs, one name that is
// found and one that is not; a missing name gives null, false or a zero vector and leaves the
// other parts untouched. Aimers are added by reading text into the AI, while goals and radio
// messages are put in place by hand.
class AiLookups : public testing_support::ai_test {};

TEST_F(AiLookups, goal_and_locomotion_values_go_through_the_first_goal_of_the_type_or_answer_false) {
  ai_component& ai = make_ai("GRUNT");
  // Both goals have the same type name, so a lookup by type has to choose, and it takes the one
  // added first.
  auto* first = new idle_goal(&ai);
  auto* second = new idle_goal(&ai);
  ai.add_goal(first);
  ai.add_goal(second);
  ai.add_goal(first);
  // The three are the AI's own DISABLE goal and the two added here.
  EXPECT_EQ(ai.goals.size(), 3u) << "a goal listed already is not added again";
  EXPECT_EQ(ai.find_goal(first->type_name), first);
  const packed_name mod("PRIORITY_MOD");
  EXPECT_TRUE(ai.set_goal_num(first->type_name, mod, 3.0f));
  EXPECT_EQ(first->priority_mod, 3.0f);
  // The second goal keeps its default of 1.0, so a write by type stops at the first match.
  EXPECT_EQ(second->priority_mod, 1.0f);
  float v = 0.0f;
  EXPECT_TRUE(ai.get_goal_num(first->type_name, mod, v));
  EXPECT_EQ(v, 3.0f);
  EXPECT_FALSE(ai.set_goal_num(packed_name("PATROL"), mod, 2.0f));
  EXPECT_FALSE(ai.get_goal_num(packed_name("PATROL"), mod, v));
  pooled_string text;
  EXPECT_FALSE(ai.set_goal_str(packed_name("PATROL"), mod, pooled_string("x")));
  EXPECT_FALSE(ai.get_goal_str(packed_name("PATROL"), mod, text));
  EXPECT_FALSE(ai.set_loco_num(packed_name("RUN_SPEED"), 3.0f)) << "no locomotion";
  EXPECT_FALSE(ai.get_loco_num(packed_name("RUN_SPEED"), v));
}

TEST_F(AiLookups, aimers_are_reached_by_name_and_a_missing_one_does_nothing) {
  ai_component& ai = make_ai("SENTRY");
  // The text adds a head and a right arm in that order, so the arm is aimers[1]. The turret and
  // chest names used below therefore match nothing.
  read(ai, "aimers: h HEAD chunkend g R_ARM chunkend chunkend chunkend");
  EXPECT_EQ(ai.find_aimer(r_arm_aimer_name()), ai.aimers[1]);
  EXPECT_EQ(ai.find_aimer(turret_aimer_name()), nullptr);
  ai.set_aimer_point(r_arm_aimer_name(), vector3d(1, 2, 3));
  // The point differs from the arm's, so the next check would notice if an unknown name fell
  // through to an aimer that exists.
  ai.set_aimer_point(turret_aimer_name(), vector3d(9, 9, 9));
  EXPECT_TRUE(test::vec_near(ai.get_aimer_point(r_arm_aimer_name()), vector3d(1, 2, 3), 0.0f));
  EXPECT_TRUE(test::vec_near(ai.get_aimer_point(turret_aimer_name()), vector3d(0, 0, 0), 0.0f));
  ai.enable_aimer(r_arm_aimer_name(), true);
  // Enabling an aimer that is missing does not create one: asking for it below still answers
  // false.
  ai.enable_aimer(chest_aimer_name(), true);
  EXPECT_TRUE(ai.is_aimer_enabled(r_arm_aimer_name()));
  EXPECT_FALSE(ai.is_aimer_enabled(head_aimer_name()));
  EXPECT_FALSE(ai.is_aimer_enabled(chest_aimer_name()));
  ai.set_all_aimer_points(vector3d(4, 5, 6));
  ai.enable_all_aimers(true);
  for (aimer* a : ai.aimers) {
    EXPECT_TRUE(a->enabled);
    EXPECT_TRUE(test::vec_near(a->aim_point, vector3d(4, 5, 6), 0.0f));
  }
}

TEST_F(AiLookups, look_at_orders_drive_the_head_and_set_their_flag_also_without_one) {
  // The cases cover an AI without a head, a head that tracks, one that does not, and one switched
  // off by HEAD_OFF.
  const struct {
    bool has_head;
    bool head_off;
    bool track;
  } cases[] = {{false, false, true}, {true, false, true}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.has_head << c.head_off << c.track);
    ai_component& ai = make_ai("SENTRY");
    if (c.has_head) read(ai, "aimers: h HEAD chunkend chunkend chunkend");
    ai.set_flags(ai_component::HEAD_OFF, c.head_off);
    ai.look_at_point(vector3d(3, 1, 4), c.track);
    EXPECT_TRUE(ai.flags & ai_component::HEAD_LOOK_AT);
    if (aimer* head = ai.find_aimer(head_aimer_name())) {
      // HEAD_OFF affects just the enabling. The aim point and region_check are still written, so
      // they are up to date while the head is off.
      EXPECT_EQ(head->enabled, !c.head_off);
      EXPECT_EQ(head->region_check, c.track);
      EXPECT_TRUE(test::vec_near(head->aim_point, vector3d(3, 1, 4), 0.0f));
    }
    ai.stop_look_at();
    EXPECT_FALSE(ai.flags & ai_component::HEAD_LOOK_AT);
    if (aimer* head = ai.find_aimer(head_aimer_name())) {
      EXPECT_FALSE(head->region_check);
    }
    // stop_look_at has just cleared the flag, so if it is still clear here, the call with no
    // entity did not set it.
    ai.look_at_entity(nullptr, true);
    EXPECT_FALSE(ai.flags & ai_component::HEAD_LOOK_AT) << "nothing for no entity";
    entity* other = make_entity("OTHER");
    other->set_abs_position(vector3d(0, 0, 8));
    ai.look_at_entity(other, false);
    EXPECT_TRUE(ai.flags & ai_component::HEAD_LOOK_AT);
    if (c.has_head) {
      // The head aims at the entity's aim point, not at its position, so the expected value comes
      // from the same helper.
      EXPECT_TRUE(test::vec_near(ai.get_aimer_point(head_aimer_name()), ai_entity_aim_point(other, true), 0.0f));
    }
    entities.clear();
  }
}

TEST_F(AiLookups, the_radio_operations_are_the_receivers) {
  ai_component& ai = make_ai("RADIO");
  EXPECT_FALSE(ai.has_radio_message());
  // The message is written straight into the receiver's slot, and the pending flag is what makes
  // it count as present.
  ai.receiver->held.pending = true;
  ai.receiver->held.type = 14;
  EXPECT_TRUE(ai.has_radio_message());
  // The addresses are compared because the AI hands out the receiver's own message and not a copy.
  EXPECT_EQ(&ai.current_radio_message(), &ai.receiver->held);
}

TEST_F(AiLookups, a_hit_comes_from_the_attacker_in_sight_or_back_along_the_shot) {
  // The level is declared before the object that installs it, so it is destroyed after it and
  // stays alive for as long as it is installed.
  testing_support::box_world level;
  testing_support::box_level::installed running(level);
  ai_component& ai = make_ai("VICTIM");
  testing_support::give_sight(ai);
  entity* attacker = make_entity("SHOOTER");
  attacker->set_abs_position(vector3d(0, 0, 13));
  entity* gun = make_entity("GUN");
  damage_info hit;
  // The shot travels towards negative z, so going back along it means towards positive z, where
  // the attacker stands at 13.
  hit.hit_pos = vector3d(0, 0, 0.5f);
  hit.hit_dir = vector3d(0, 0, -1);
  hit.source = attacker;
  // In sight, whatever dealt it: the attacker's position.
  hit.carrier = gun;
  EXPECT_TRUE(test::vec_near(ai.damage_source_point(hit), vector3d(0, 0, 13), 0.0f));
  // Out of sight.
  delete ai.eye;
  // The new scanner takes the place of the one that was given sight of things, so the attacker now
  // counts as unseen although it has not moved.
  ai.eye = new eye_scanner(&ai);
  hit.carrier = nullptr;
  EXPECT_TRUE(test::vec_near(ai.damage_source_point(hit), hit.hit_pos, 0.0f)) << "a direct hit: where it struck";
  hit.carrier = gun;
  // From the hit at z 0.5, 8 back against the direction gives 8.5.
  EXPECT_TRUE(test::vec_near(ai.damage_source_point(hit), vector3d(0, 0, 8.5f), 1e-5f)) << "8 back along the shot";
  level.add_box(vector3d(-5, -5, 10), vector3d(5, 5, 11));  // the shooter stands 3 behind a wall
  // The wall's near face at z 10 lies beyond the 8.5 of the open case and still changes the
  // result, so the search reaches farther back than the 8 it reports. 10 less 2 along the normal
  // gives 8.
  EXPECT_TRUE(test::vec_near(ai.damage_source_point(hit), vector3d(0, 0, 8), 1e-5f))
      << "the wall's face pushed 2 out along its normal";
}

}  // namespace
}  // namespace zv
