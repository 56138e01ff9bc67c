// The hit reactions: WOUNDED's choice of reaction by hit kind, stance and settings; DEATH's scores,
// animations, fade and FADED_OUT; EXPLODED's launch, one wall bounce, landing and relaunch rules;
// KNOCKDOWN's launch and landing; PRONE's lying time and getting up; FALLING's hop, fall damage and
// dead landing. The AIs run through the world frame where the sequence matters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/goals/reaction_goals.h"
#include "ai/testing/goal_fixture.h"
#include "core/base/random.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

using testing_support::goal_test;
using test::vec_near;

// Bits of ai().flags telling which side a lying AI is on. WOUNDED picks its prone clip by them,
// PRONE gets the AI up from them, DEATH keeps the pose, and KNOCKDOWN and FALLING score 0 while
// one is set.
constexpr uint32_t lying_front = 0x4000, lying_back = 0x8000;

// --- WOUNDED ----------------------------------------------------------------------------------------

class WoundedGoal : public goal_test {
protected:
  // Each registered name comes back from slot() in lower case with .anml added, so WOUNDED is read
  // as wounded.anml. A reaction without a registered clip falls back to another, which the NO_SUCH
  // row relies on.
  WoundedGoal() {
    clips({"WOUNDED", "CROUCH_WOUNDED", "EXPLOSIVE_WOUNDED_F", "EXPLOSIVE_WOUNDED_B", "PRONE_WOUNDED_FRONT",
           "PRONE_WOUNDED_BACK", "HEAD_SHOT"});
  }
};

TEST_F(WoundedGoal, the_hit_kind_stance_and_settings_choose_whether_and_how_it_reacts) {
  struct row {
    const char* what;
    int kind;
    const char* keys;
    uint32_t ai_flags;
    bool in_air;
    // The two leaning rows lie on either side of the limit for named hits. 0.4 rad is 22.9 degrees
    // and still plays head_shot.anml, while 0.5 rad is 28.6 degrees and falls back to
    // wounded.anml.
    float lean;            // radians about x
    vector3d direction;    // of the hit, against the forward axis (0, 0, 1)
    const char* name;      // the hit's own
    float score;
    const char* plays;     // slot 7
  } rows[] = {
      {"kind 0 never wounds", 0, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
      {"kind 1 never wounds", 1, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
      {"kind 2", 2, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "wounded.anml"},
      {"kind 5 ignored by its key", 5, "ignore_gun_damage", 0, false, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
      {"kind 7 always", 7, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "wounded.anml"},
      {"kind 9 always", 9, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "wounded.anml"},
      {"a kind past the table", 10, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
      {"a negative kind", -1, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
      {"standing_only in the air", 3, "standing_only", 0, true, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
      {"standing_only on the floor", 3, "standing_only", 0, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "wounded.anml"},
      {"in the air without standing_only", 3, "", 0, true, 0.0f, {0, 0, 1}, nullptr, 2.0f, "wounded.anml"},
      {"crouched", 3, "", 0x1000000, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "crouch_wounded.anml"},
      {"explosive along the facing", 6, "", 0, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "explosive_wounded_f.anml"},
      {"explosive against the facing", 6, "", 0, false, 0.0f, {0, 0, -1}, nullptr, 2.0f, "explosive_wounded_b.anml"},
      {"a named hit upright", 3, "", 0, false, 0.0f, {0, 0, 1}, "HEAD_SHOT", 2.0f, "head_shot.anml"},
      {"a named hit leaning 23 degrees", 3, "", 0, false, 0.4f, {0, 0, 1}, "HEAD_SHOT", 2.0f, "head_shot.anml"},
      {"a named hit leaning 29 degrees", 3, "", 0, false, 0.5f, {0, 0, 1}, "HEAD_SHOT", 2.0f, "wounded.anml"},
      {"a named hit with no such reaction", 3, "", 0, false, 0.0f, {0, 0, 1}, "NO_SUCH", 2.0f, "wounded.anml"},
      {"lying on the front", 3, "", lying_front, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "prone_wounded_front.anml"},
      {"lying on the back", 3, "", lying_back, false, 0.0f, {0, 0, 1}, nullptr, 2.0f, "prone_wounded_back.anml"},
      {"reactions not allowed", 3, "", 0x80000000u, false, 0.0f, {0, 0, 1}, nullptr, 0.0f, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row gets a new body and goal, so flags, pose, sent messages and the last hit of one
    // row cannot leak into the next.
    remove(body);
    make_body("GRUNT");
    clips({"WOUNDED", "CROUCH_WOUNDED", "EXPLOSIVE_WOUNDED_F", "EXPLOSIVE_WOUNDED_B", "PRONE_WOUNDED_FRONT",
           "PRONE_WOUNDED_BACK", "HEAD_SHOT"});
    auto& g = goal<wounded_goal>("wounded:", r.keys);
    // The last row's value is a marker of this table and is not put on the AI. It asks for a bit
    // to be cleared, which the OR in the other branch could not do.
    if (r.ai_flags == 0x80000000u) {
      ai().flags &= ~0x200u;  // the reactions-allowed bit
    } else {
      ai().flags |= r.ai_flags;
    }
    physics->on_floor = !r.in_air;
    po p;
    if (r.lean != 0.0f) p.make_rotate_x(r.lean);
    body->set_rel_po(p);
    hit(r.kind, r.direction, r.name);
    g.compute_priority(0.1f);
    EXPECT_EQ(g.score(), r.score);
    // A goal scoring 0 would not be chosen, so it is not activated and the row's empty clip name
    // goes unchecked.
    if (r.score == 0.0f) continue;
    g.activate();
    EXPECT_EQ(slot(7), r.plays);
    // One reaction sends exactly one message. WOUNDED's has type 2, while DEATH's has type 3.
    ASSERT_EQ(radio->sent.size(), 1u);
    EXPECT_EQ(radio->sent[0].type, 2);
    EXPECT_NE(ai().flags & 0x40000u, 0u) << "the head aimer is off while it reacts";
    g.deactivate();
  }
}

TEST_F(WoundedGoal, a_hit_on_a_vehicle_says_the_pain_line_and_plays_nothing) {
  // A chance of 1.0 takes the luck out of the pain line, so exactly one line can be expected.
  auto& g = goal<wounded_goal>("wounded:", "pain_sound_chance 1.0");
  ai_component& car = ai_of(make_entity("CAR"));
  ai().ensure_vehicle_link().vehicle = &car;
  hit(3);
  ASSERT_EQ(g.compute_priority(0.1f), 2.0f);
  g.activate();
  EXPECT_EQ(slot(7), "");
  // No reaction was started, so the state stays 0; it is 1 while a reaction clip plays, as the
  // next test shows.
  EXPECT_EQ(g.wound_state, 0);
  ASSERT_EQ(speech->lines.size(), 1u);
  EXPECT_EQ(speech->lines[0], "say PAIN");
  ASSERT_FALSE(speech->said.empty());
  EXPECT_EQ(speech->said[0].event, 0) << "SILENCE first";
  // The vehicle pointer was written straight into the link without mount_vehicle, so it is also
  // taken out by hand before the test ends.
  ai().vehicle_link->vehicle = nullptr;
}

TEST_F(WoundedGoal, the_reaction_plays_out_and_a_lying_entry_leaves_the_ai_on_its_back_for_prone) {
  clip(body, "FALL_BACK", "fall_back", 0.3f, 0x40000000);
  auto& g = goal<wounded_goal>("wounded:");
  // PRONE has to be among the AI's goals, or nothing could take over once the reaction leaves the
  // AI on its back.
  goal<prone_goal>("prone:");
  hit(3, {0, 0, 1}, "FALL_BACK");
  frames(1);
  EXPECT_EQ(ai().current_goal, &g);
  EXPECT_EQ(slot(7), "fall_back.anml");
  EXPECT_EQ(g.wound_state, 1);
  // With 0.1 s a frame, five more frames run past the 0.3 s clip and leave time for the next
  // choice of goal.
  frames(5);
  EXPECT_NE(ai().flags & lying_back, 0u);
  EXPECT_EQ(ai().current_goal->type_name, packed_name("prone")) << "PRONE takes over the lying AI";
}

// --- DEATH ------------------------------------------------------------------------------------------

class DeathGoal : public goal_test {};

TEST_F(DeathGoal, it_scores_only_for_an_entity_with_a_damage_component_and_no_hit_points) {
  auto& g = goal<death_goal>("death:");
  struct row {
    bool damage;
    int hit_points;
    float score;
  } rows[] = {{true, 10, 0.0f}, {true, 0, 1000.0f}, {false, 0, 0.0f}};
  for (const row& r : rows) {
    // This cannot be undone within the loop, so the row without a damage component has to stay
    // last. Its 0 hit points are not applied; the missing component alone must keep the score at
    // 0.
    if (!r.damage) body->delete_damage_interface();
    if (r.damage) set_hit_points(r.hit_points);
    EXPECT_EQ(g.compute_priority(0.1f), r.score) << r.hit_points;
  }
}

TEST_F(DeathGoal, a_death_plays_its_animation_fades_over_a_second_raises_faded_out_and_hides_the_body) {
  clips({"DEATH"}, 0.2f);
  auto& g = goal<death_goal>("death:");
  set_hit_points(0);
  frames(1);
  ASSERT_EQ(ai().current_goal, &g);
  EXPECT_EQ(slot(10), "death.anml");
  ASSERT_EQ(radio->sent.size(), 1u);
  EXPECT_EQ(radio->sent[0].type, 3);
  ASSERT_EQ(speech->lines.size(), 1u);
  EXPECT_EQ(speech->lines[0], "say DEATH");
  frames(3);  // the 0.2 s animation has ended
  std::vector<int> alphas;
  // The cap of 12 frames ends the test even if FADED_OUT is never raised. Stopping at the event
  // also matters for the check below, since an alpha already at 0 could not fall any further.
  for (int i = 0; i < 12 && !body->test_raised(entity::FADED_OUT); ++i) {
    frames(1);
    // A body without an extension or render data has no colour of its own yet and counts as
    // opaque, 255.
    alphas.push_back(body->ext != nullptr && body->ext->render ? body->ext->render->color.a() : 255);
  }
  EXPECT_TRUE(body->test_raised(entity::FADED_OUT));
  EXPECT_FALSE(body->is_visible());
  // A full second would give about ten samples, but the clip ends after 0.2 s and four frames have
  // already run, so the first steps of the fade may have passed before sampling starts.
  ASSERT_GE(alphas.size(), 7u) << "about a second of fading at 0.1 s a frame";
  for (size_t i = 1; i < alphas.size(); ++i) EXPECT_LT(alphas[i], alphas[i - 1]) << "falls every frame";
  EXPECT_EQ(alphas.back(), 0);
}

TEST_F(DeathGoal, without_fade_faded_out_comes_once_right_after_the_animation_and_the_body_stays) {
  clips({"DEATH"}, 0.2f);
  goal<death_goal>("death:", "no_fade");
  set_hit_points(0);
  int raises = 0;
  for (int i = 0; i < 10; ++i) {
    frames(1);
    if (body->test_raised(entity::FADED_OUT)) {
      ++raises;
      // Clearing the event after each count lets a second raise show up as a second count. Ten
      // frames cover 1 s, far more than the 0.2 s clip.
      body->clear_raised(entity::FADED_OUT);
    }
  }
  EXPECT_EQ(raises, 1);
  EXPECT_TRUE(body->is_visible());
}

TEST_F(DeathGoal, a_death_in_the_air_falls_and_plays_the_landing_when_it_touches_the_floor) {
  clips({"FALLING", "LAND_TO_DEATH"}, 0.2f);
  auto& g = goal<death_goal>("death:");
  // The AI must be off the floor before its hit points reach 0, because the falling death is
  // picked when the goal starts.
  physics->on_floor = false;
  set_hit_points(0);
  frames(1);
  EXPECT_EQ(slot(10), "falling.anml") << "no FALL_TO_DEATH: FALLING";
  EXPECT_TRUE(g.falling);
  // Four frames make 0.4 s, so the 0.2 s falling clip has run out. Its end alone must not start
  // the fade; the floor has to be touched and the landing played first.
  frames(3);
  EXPECT_FALSE(body->test_raised(entity::FADED_OUT)) << "nothing while it falls";
  physics->on_floor = true;
  frames(1);
  EXPECT_EQ(slot(10), "land_to_death.anml");
  EXPECT_FALSE(g.falling);
}

TEST_F(DeathGoal, a_character_lying_wounded_keeps_its_pose_and_revival_restores_the_body) {
  clips({"DEATH", "PRONE_BACK"}, 0.5f);
  auto& g = goal<death_goal>("death:", "non_collision");
  // The same clip goes into two slots and differs in its play flags: slot 9 plays it once and slot
  // 8 loops it. DEATH has to keep the first as the lying pose and stop the second.
  body->play_anim(9, pooled_string("prone_back.anml"), 0.0f, 0x4009, -1);
  body->play_anim(8, pooled_string("prone_back.anml"), 0.0f, 0x4005, -1);
  // Collision is switched on first so that both its loss at death, asked for by non_collision, and
  // its return can be seen.
  body->set_character_collision(true);
  ai().flags |= lying_back;
  set_hit_points(0);
  frames(1);
  EXPECT_EQ(slot(10), "") << "no death animation";
  EXPECT_EQ(slot(9), "prone_back.anml") << "a pose played once in slot 7 and up stays";
  EXPECT_EQ(slot(8), "") << "a looping one is stopped";
  EXPECT_EQ(body->flag_word1 & F1_CHARACTER_COLLISION, 0u);
  // With 50 hit points DEATH scores 0 again, so the next frame's choice ends the goal. Ending it
  // has to undo what dying changed on the body.
  set_hit_points(50);
  frames(1);
  EXPECT_FALSE(g.active);
  EXPECT_NE(body->flag_word1 & F1_CHARACTER_COLLISION, 0u);
  EXPECT_TRUE(body->is_visible());
}

// --- EXPLODED ---------------------------------------------------------------------------------------

class ExplodedGoal : public goal_test {
protected:
  ExplodedGoal() {
    clips({"EXPLODE_LAUNCH_FRONT", "EXPLODE_LAUNCH_BACK", "EXPLODE_FLY_FRONT", "EXPLODE_FLY_BACK",
           "EXPLODE_LAND_FRONT", "EXPLODE_LAND_BACK", "EXPLODE_LAND_TO_STAND_FRONT"},
          0.2f);
    // Without this bit EXPLODED scores 0 whatever the hit. It sits on the AI, so a test that makes
    // a new body has to set it again.
    ai().flags |= 0x2000000;  // launchable
  }
};

TEST_F(ExplodedGoal, a_blast_without_velocity_launches_at_six_times_the_force_mod_and_7_35_up) {
  // Without a usable velocity, the hit's direction is flattened and normalised: {3, 5, 4} becomes
  // (0.6, 0, 0.8), times 6 gives 3.6 and 4.8, and 7.35 is added upward. Mass 4 does not alter
  // this. A velocity of the hit's own is divided by the mass instead: {0, 3, 4} at mass 2 gives
  // 1.5 and 2. One of length 0.05 is too short and is ignored.
  struct row {
    float launch_force_mod, mass;
    vector3d direction, velocity;
    vector3d change;  // the velocity change the impulse gives
  } rows[] = {
      {1.0f, 1.0f, {1, 0, 0}, {0, 0, 0}, {6.0f, 7.35f, 0.0f}},
      {2.0f, 1.0f, {0, 0, 1}, {0, 0, 0}, {0.0f, 7.35f, 12.0f}},
      {1.0f, 4.0f, {3, 5, 4}, {0, 0, 0}, {3.6f, 7.35f, 4.8f}},
      {1.0f, 1.0f, {0, 0, 1}, {0.05f, 0, 0}, {0.0f, 7.35f, 6.0f}},  // too short a velocity
      {1.0f, 2.0f, {0, 0, 1}, {0, 3, 4}, {0.0f, 1.5f, 2.0f}},       // the hit's own velocity
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.launch_force_mod << " " << r.mass);
    remove(body);
    make_body("GRUNT");
    ai().flags |= 0x2000000;
    physics->mass = r.mass;
    auto& g = goal<exploded_goal>("exploded:", "launch_force_mod " + std::to_string(r.launch_force_mod));
    hit(DAMAGE_HEAVY, r.direction, nullptr, r.velocity);
    ASSERT_EQ(g.compute_priority(0.1f), 1001.0f);
    g.activate();
    EXPECT_TRUE(vec_near(physics->pending_change, r.change, 1e-4f));
    // The multiplier belongs to the body's physics and outlives the goal, so deactivate has to put
    // it back to 1 or the AI would go on falling at double gravity.
    EXPECT_EQ(physics->gravity_multiplier, 2.0f) << "gravity_mod";
    EXPECT_NE(physics->flags & physical_interface::GRAVITY, 0u);
    g.deactivate();
    EXPECT_EQ(physics->gravity_multiplier, 1.0f);
  }
}

TEST_F(ExplodedGoal, an_ai_held_by_another_or_without_the_launch_bit_or_a_body_is_never_launched) {
  auto& g = goal<exploded_goal>("exploded:");
  ai_component& carrier = ai_of(make_entity("CARRIER"));
  struct row {
    const char* what;
    bool held, launchable, body;
  } rows[] = {{"held", true, true, true}, {"no launch bit", false, false, true}, {"no body", false, true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai().ensure_grapple_link().carried_by = r.held ? &carrier : nullptr;
    ai().set_flags(0x2000000, r.launchable);
    if (!r.body) body->delete_physical_interface();
    hit(DAMAGE_EXPLOSIVE);
    EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
  }
  ai().grapple_link->carried_by = nullptr;
}

TEST_F(ExplodedGoal, the_body_flies_bounces_off_one_wall_lands_and_is_left_lying_for_prone) {
  auto& g = goal<exploded_goal>("exploded:");
  physics->on_floor = false;
  hit(DAMAGE_HEAVY, {0, 0, -1});
  frames(1);
  ASSERT_EQ(ai().current_goal, &g);
  EXPECT_FALSE(g.front);
  EXPECT_EQ(slot(9), "explode_launch_back.anml");
  // After four frames, 0.4 s, the 0.2 s launch clip is over. With the floor still out of reach,
  // the flight clip follows rather than the landing.
  frames(3);
  EXPECT_EQ(slot(9), "explode_fly_back.anml");
  const vector3d before = physics->pending_change;
  // The same wall contact is given twice. The first turns the body and adds 0.5 x 6 = 3 along the
  // wall's normal; the second must change nothing, so the sum of both frames is still 3.
  for (int bounce = 0; bounce < 2; ++bounce) {
    physics->flags |= physical_interface::COLLIDED;
    physics->contact_normal = vector3d(0.0f, 0.0f, 1.0f);  // a wall behind the flight
    frames(1);
  }
  EXPECT_EQ(g.flight_count, 1) << "one bounce only";
  EXPECT_NEAR(physics->pending_change.z - before.z, 0.5f * 6.0f, 1e-4f) << "half the launch speed";
  EXPECT_TRUE(g.front) << "the wall turned the body round";
  // The contact is taken away before the floor comes, so the landing frame sees the floor alone.
  // The landing clip must be the front one, although the launch was on the back, because the
  // bounce turned the body.
  physics->flags &= ~physical_interface::COLLIDED;
  physics->on_floor = true;
  frames(1);
  EXPECT_TRUE(g.landed);
  EXPECT_EQ(slot(9), "explode_land_front.anml");
  // These frames outlast the 0.2 s landing clip. The lying bit is set and launched cleared only
  // when the landing is over, so that another blast can launch the AI afresh.
  frames(4);
  EXPECT_NE(ai().flags & lying_front, 0u);
  EXPECT_FALSE(g.launched);
}

TEST_F(ExplodedGoal, a_second_blast_mid_flight_relaunches_only_after_a_drop_of_more_than_4) {
  auto& g = goal<exploded_goal>("exploded:");
  physics->on_floor = false;
  // The drop is measured from this height. At 6.1 it is 3.9 and the first launch holds; at 5.9 it
  // is 4.1, past the limit of 4, and a new blast may replace the direction.
  place({0, 10, 0});
  hit(DAMAGE_HEAVY, {1, 0, 0});
  frames(1);
  ASSERT_TRUE(g.launched);
  hit(DAMAGE_HEAVY, {0, 0, 1});
  // Scoring alone decides whether the new blast is taken, so the test calls compute_priority
  // without running a frame that might move the body.
  g.compute_priority(0.1f);
  EXPECT_TRUE(vec_near(g.direction, vector3d(1, 0, 0), 1e-6f)) << "the launch keeps going";
  place({0, 6.1f, 0});
  g.compute_priority(0.1f);
  EXPECT_TRUE(vec_near(g.direction, vector3d(1, 0, 0), 1e-6f)) << "a drop of 3.9 is not yet too far";
  place({0, 5.9f, 0});
  hit(DAMAGE_HEAVY, {0, 0, 1});
  g.compute_priority(0.1f);
  EXPECT_TRUE(g.too_far);
  EXPECT_TRUE(vec_near(g.direction, vector3d(0, 0, 1), 1e-6f)) << "too far: the new blast counts";
}

TEST_F(ExplodedGoal, a_crouched_body_is_lifted_by_its_up_axis_when_nothing_is_above_it) {
  auto& g = goal<exploded_goal>("exploded:");
  ai().flags |= 0x1000000;  // crouched
  // The body is unrotated, so its up axis is y and the lift of 1 takes it from (2, 0, 3) to (2, 1,
  // 3). launch_position must be taken after the lift, or the drop that allows a relaunch would be
  // measured from the wrong height.
  place({2, 0, 3});
  hit(DAMAGE_HEAVY);
  ASSERT_EQ(g.compute_priority(0.1f), 1001.0f);
  g.activate();
  EXPECT_TRUE(vec_near(body->get_abs_position(), vector3d(2, 1, 3)));
  EXPECT_TRUE(vec_near(g.launch_position, vector3d(2, 1, 3))) << "the launch counts from there";
  g.deactivate();
}

TEST_F(ExplodedGoal, a_body_that_lands_holding_another_plays_the_land_to_stand_and_is_not_left_lying) {
  auto& g = goal<exploded_goal>("exploded:");
  ai_component& held = ai_of(make_entity("HELD"));
  ai().ensure_grapple_link().carrying = &held;
  physics->on_floor = false;
  // The blast goes along the facing so that the body lands on its front, the one side for which a
  // land-to-stand clip is registered here.
  hit(DAMAGE_HEAVY, {0, 0, 1});
  frames(4);
  physics->on_floor = true;
  frames(1);
  EXPECT_EQ(slot(9), "explode_land_to_stand_front.anml");
  frames(4);
  EXPECT_EQ(ai().flags & (lying_front | lying_back), 0u);
  EXPECT_FALSE(g.launched);
  // carrying was set by hand with no grapple_attach, so it is cleared by hand too.
  ai().grapple_link->carrying = nullptr;
}

// --- KNOCKDOWN and PRONE ----------------------------------------------------------------------------

class KnockdownGoal : public goal_test {
protected:
  // There are no flight clips here: a knocked-down AI goes from the launch clip straight to the
  // landing. The prone and get-up clips serve PRONE, which follows it.
  KnockdownGoal() {
    clips({"EXPLODE_LAUNCH_FRONT", "EXPLODE_LAUNCH_BACK", "EXPLODE_LAND_FRONT", "EXPLODE_LAND_BACK", "PRONE_FRONT",
           "PRONE_BACK", "GET_UP_FRONT", "GET_UP_BACK"},
          0.2f);
    ai().flags |= 0x2000000;
  }
};

TEST_F(KnockdownGoal, a_knock_down_hit_launches_and_lands_the_ai_unless_it_lies_or_is_held) {
  auto& g = goal<knockdown_goal>("knockdown:");
  ai_component& carrier = ai_of(make_entity("CARRIER"));
  struct row {
    const char* what;
    int kind;
    uint32_t flags;
    bool held;
    // 1000.9 puts KNOCKDOWN above DEATH's 1000 and the 1000.5 of a deadly landing, but below
    // EXPLODED's 1001, so a blast wins over a knock-down.
    float score;
  } rows[] = {{"kind 8", 8, 0, false, 1000.9f},
              {"another kind", 3, 0, false, 0.0f},
              {"lying", 8, lying_front, false, 0.0f},
              {"held", 8, 0, true, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share one AI, so the lying bits of the row before are cleared first; otherwise the
    // held row would score 0 for the wrong reason.
    ai().flags &= ~(lying_front | lying_back);
    ai().flags |= r.flags;
    ai().ensure_grapple_link().carried_by = r.held ? &carrier : nullptr;
    hit(r.kind);
    EXPECT_FLOAT_EQ(g.compute_priority(0.1f), r.score);
  }
  ai().grapple_link->carried_by = nullptr;
}

TEST_F(KnockdownGoal, the_knocked_ai_lands_on_its_back_and_prone_gets_it_up_again) {
  auto& g = goal<knockdown_goal>("knockdown:");
  goal<prone_goal>("prone:");
  hit(8, {0, 0, -1});
  frames(1);
  ASSERT_EQ(ai().current_goal, &g);
  EXPECT_EQ(slot(9), "explode_launch_back.anml");
  // The test does not lift the AI off the floor, so the landing clip follows once the 0.2 s launch
  // clip has run out.
  frames(3);
  EXPECT_EQ(slot(9), "explode_land_back.anml");
  frames(3);
  EXPECT_NE(ai().flags & lying_back, 0u);
  frames(1);
  EXPECT_EQ(ai().current_goal->type_name, packed_name("prone"));
  EXPECT_EQ(slot(9), "prone_back.anml");
  // Twenty frames are 2 s. The longest lying time of 1.5 s and the 0.2 s get-up clip need 1.7 s,
  // so the AI must be up whatever time was drawn.
  frames(20);
  EXPECT_EQ(ai().flags & (lying_front | lying_back), 0u);
}

TEST_F(KnockdownGoal, prone_lies_1_25_give_or_take_0_25_seconds_or_the_stored_time_and_a_hit_gets_it_up_at_once) {
  auto& g = goal<prone_goal>("prone:");
  float low = 10.0f, high = 0.0f;
  // Two hundred fixed seeds make the draw repeatable. The bounds 1.0 and 1.5 show that no time
  // falls outside 1.25 plus or minus 0.25, and the checks at 1.05 and 1.45 show that nearly the
  // whole range is used.
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    zv_srand(seed);
    ai().flags |= lying_front;
    g.activate();
    low = std::min(low, g.prone_timer);
    high = std::max(high, g.prone_timer);
    g.deactivate();
  }
  EXPECT_GE(low, 1.0f - 1e-5f);
  EXPECT_LE(high, 1.5f + 1e-5f);
  EXPECT_LT(low, 1.05f);
  EXPECT_GT(high, 1.45f);

  ai().flags |= lying_front | 0x20000000;  // a melee blow stored its time
  ai().prone_time = 3.0f;
  g.activate();
  EXPECT_EQ(g.prone_timer, 3.0f);
  // The stored time is used up as the goal starts: both the value and its bit are cleared, so the
  // next time the AI lies down it draws a random time again.
  EXPECT_EQ(ai().prone_time, 0.0f);
  EXPECT_EQ(ai().flags & 0x20000000, 0u);
  // The hit comes with 3 s still to lie. A single think has to drop the timer to 0 and start the
  // get-up clip, without waiting for another frame.
  hit(3);
  g.think(0.1f);
  EXPECT_EQ(g.prone_timer, 0.0f) << "a new hit gets it up";
  EXPECT_EQ(slot(9), "get_up_front.anml");
  g.deactivate();
}

// --- FALLING ----------------------------------------------------------------------------------------

class FallingGoal : public goal_test {
protected:
  FallingGoal() {
    clips({"FALLING", "FALLING_LAND", "FALLING_LAND_DEAD"}, 0.2f);
    physics->flags |= physical_interface::GRAVITY;
  }
  // Airborne from height for that many steps of dt, then on the floor at 0.
  void drop(float height, int steps, float dt = 0.05f) {
    place({0, height, 0});
    physics->on_floor = false;
    for (int i = 0; i < steps; ++i) frames(1, dt);
    // Position and floor change together before the last frame, so that one frame sees the whole
    // drop. The body hangs at the given height until then, and the height is the distance fallen.
    place({0, 0, 0});
    physics->on_floor = true;
    frames(1, 0.05f);
  }
};

TEST_F(FallingGoal, fall_damage_grows_with_the_drop_and_a_drop_of_kill_height_kills) {
  // Damage is 1000 x drop / kill_height, with 20 as the default: 3.5 gives 175 and 10 gives 500,
  // while kill_height 40 halves it, so 20 gives 500. A drop of 3 is free. At kill_height itself
  // the damage is 1001, one more than the AI's 1000 hit points.
  struct row {
    const char* keys;
    float height;
    int damage;
  } rows[] = {
      {"", 3.0f, 0},      {"", 3.5f, 175},         {"", 10.0f, 500},
      {"", 20.0f, 1001},  {"zero_damage", 20.0f, 0}, {"kill_height 40", 20.0f, 500},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.keys << " " << r.height);
    remove(body);
    make_body("GRUNT");
    clips({"FALLING", "FALLING_LAND", "FALLING_LAND_DEAD"}, 0.2f);
    physics->flags |= physical_interface::GRAVITY;
    auto& g = goal<falling_goal>("falling:", r.keys);
    drop(r.height, 20);
    // Hit points stop at 0, so a damage of 1001 shows up as a loss of 1000.
    EXPECT_EQ(1000 - hit_points(), std::min(r.damage, 1000));
    EXPECT_TRUE(g.landed || !g.active);
    EXPECT_EQ(slot(9), r.damage >= 1000 ? "falling_land_dead.anml" : "falling_land.anml");
    if (r.damage >= 1000) {
      EXPECT_NE(ai().flags & lying_front, 0u) << "left lying on its front for DEATH";
      EXPECT_FLOAT_EQ(g.compute_priority(0.05f), 1000.5f) << "above DEATH while the landing plays";
    }
  }
}

TEST_F(FallingGoal, a_hop_of_0_35_seconds_never_takes_over_and_a_longer_fall_does) {
  auto& g = goal<falling_goal>("falling:");
  // Twice 0.175f is exactly 0.35f, so the fall time meets the limit without rounding. At the limit
  // the goal still stays out; three steps, 0.525 s, pass it.
  drop(10.0f, 2, 0.175f);  // exactly 0.35 s in the air
  EXPECT_FALSE(g.active);
  EXPECT_EQ(hit_points(), 1000);
  drop(10.0f, 3, 0.175f);
  EXPECT_EQ(1000 - hit_points(), 500) << "the drop counts from where the fall began";
}

TEST_F(FallingGoal, an_ai_lying_wounded_is_never_airborne) {
  auto& g = goal<falling_goal>("falling:");
  ai().flags |= lying_back;
  place({0, 10, 0});
  physics->on_floor = false;
  // One second in the air is well past the 0.35 s limit. fall_time must stay 0, not merely the
  // score, or the AI would count as falling the moment its lying bit went.
  for (int i = 0; i < 20; ++i) g.compute_priority(0.05f);
  EXPECT_EQ(g.fall_time, 0.0f);
  EXPECT_EQ(g.score(), 0.0f);
}

}  // namespace
}  // namespace zv
