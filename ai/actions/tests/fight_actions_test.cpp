// The fighting actions: the jump's phases, directions and restored state; the dodge table and its
// voided hits; the block's scaling and its three endings; the switch hit; the wander step; the use
// of a dual item; the floor probe; the area blast's victims and pushes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/actions/fight_actions.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/testing/recording_parts.h"
#include "ai/testing/recording_sound.h"
#include "ai/testing/sensing_fixture.h"
#include "core/base/memory.h"
#include "core/testing/math_expect.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "items/testing/fake_item.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

// Dodges and hero switch hits clear both bits at start and give them back at stop. The tests
// switch both on first, so that a cleared bit and a restored one can be told apart.
constexpr uint32_t hit_reaction_bits = ai_component::START_BIT | ai_component::EXPLOSION_REACTS;

// Shared fixture: one fighter half a unit above the origin, its AI and its first goal, from which
// the tests acquire their actions. The helpers below drive frames and read animation slots and hit
// points.
class FightAction : public testing_support::sensing_test {
protected:
  FightAction() : body(make_entity("FIGHTER")), ai(ai_of(body)) {
    place(body, {0.0f, 0.5f, 0.0f});
    goal = ai.goals[0];
  }
  // Gives an empty string both for a slot with nothing in it and for one whose animation has run
  // out, so a test cannot tell these two apart through it.
  std::string slot(int n) const {
    entity_anim* a = body->get_anim(n);
    return a != nullptr && !a->played_out() ? a->name.c_str() : "";
  }
  // Advances the world's animations and the action by dt.
  bool step(ai_action* a, float dt = 0.1f) {
    // The world goes first, so an animation that runs out in this frame is already played out when
    // the action's update looks at it. The frame numbers expected below rest on this order.
    world->frame_advance(dt);
    return a->update(dt);
  }
  // Attaches a new physical interface to the entity. The default mass of 2 is what turns an
  // impulse of 6 into a velocity change of 3 in the lift-off test.
  physical_interface& physics(entity* e, float mass = 2.0f) {
    physical_interface& p = create_physical_interface(*e);
    p.mass = mass;
    return p;
  }
  // Out of every region: the level is not there for it.
  static void unfile(entity* e) {
    e->remove_from_regions();
    e->primary_region = nullptr;
  }
  int hit_points(entity* e) const { return e->damage.base()->hit_points.value; }
  // The downcast holds only for an entity that went through create_damage_interface, so call that
  // before using this helper.
  damage_interface& damage(entity* e) { return *static_cast<damage_interface*>(e->damage.base()); }

  // Must stay declared ahead of ai: members are initialised in declaration order, and ai is bound
  // from body.
  entity* body;
  ai_component& ai;
  ai_goal* goal = nullptr;
};

// --- the jump ---------------------------------------------------------------------------------------

class JumpAction : public FightAction {
protected:
  // The lengths fix the timing in the tests: at 0.1 s a frame the launch takes ten frames, the
  // flight and landing clips three each.
  JumpAction() {
    clip(body, "JUMP_LAUNCH", "jump_launch", 1.0f);
    clip(body, "JUMP_FLY", "jump_fly", 0.3f);
    clip(body, "JUMP_LAND", "jump_land", 0.3f);
  }
  // The action comes from a cache, so each test that takes one hands it back with release() after
  // stop().
  jump_action* jump() { return jump_action::cache::acquire(goal); }
};

// Runs the whole jump twice, once lifted by a signal and once by the launch clip running out, and
// checks that stop() restores what start() changed.
TEST_F(JumpAction, it_lifts_off_on_the_action_signal_or_at_the_end_of_the_launch_animation) {
  for (bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "signal" : "launch end");
    physical_interface& p = physics(body);
    // A value other than the 1.25 that start() sets, so the check after stop() proves that the old
    // multiplier was saved and put back.
    p.gravity_multiplier = 0.5f;
    unfile(body);  // the flight lands at once
    ai.flags |= ai_component::START_BIT;
    // Raised before start(), so an action that took it as its cue would lift at frame 0 and fail
    // the lift_frame check.
    body->raise_signal(entity::ANIM_ACTION);  // an old raise does not count
    jump_action* j = jump();
    j->init_direction({0.0f, 0.0f, 1.0f}, 6.0f);
    j->start();
    EXPECT_EQ(slot(9), "jump_launch.anml");
    EXPECT_EQ(p.gravity_multiplier, 1.25f);
    EXPECT_NE(ai.flags & ai_component::HEAD_OFF, 0u);
    EXPECT_EQ(ai.flags & ai_component::START_BIT, 0u);
    int lift_frame = -1;
    std::vector<int> phases;
    // The bound of 30 frames keeps a jump that gets stuck from hanging the test; the phase list
    // would then come out short and fail.
    for (int frame = 0; frame < 30 && j->phase < jump_action::DONE; ++frame) {
      if (signal && frame == 2) body->raise_signal(entity::ANIM_ACTION);
      // The phase is read before the step, so lift_frame names the frame whose update made the
      // change from WAITING to LIFTED.
      const int before = j->phase;
      step(j);
      if (before == jump_action::WAITING && j->phase == jump_action::LIFTED) lift_frame = frame;
      // Records a phase once, however many frames it lasts. A phase entered and left within a
      // single update would be missing, so the expected list also demands that the phases are
      // spread over separate frames.
      if (phases.empty() || phases.back() != j->phase) phases.push_back(j->phase);
    }
    // The signal is raised just before frame 2 is stepped and is acted on in that same frame.
    // Without it, ten steps of 0.1 s use up the clip, and the tenth is frame 9.
    EXPECT_EQ(lift_frame, signal ? 2 : 9) << "1 s of launch animation";
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4}));
    // Speed 6 along z over mass 2 gives 3. The given direction is used as it stands, with no
    // upward part added.
    EXPECT_TRUE(test::vec_near(p.pending_change, vector3d(0.0f, 0.0f, 3.0f))) << "impulse / mass";
    EXPECT_NE(p.flags & physical_interface::ENABLED, 0u);
    j->stop();
    EXPECT_EQ(p.gravity_multiplier, 0.5f);
    EXPECT_NE(ai.flags & ai_component::START_BIT, 0u);
    EXPECT_EQ(ai.flags & ai_component::HEAD_OFF, 0u);
    EXPECT_EQ(body->get_anim(9), nullptr);
    j->release();
    // Detaches the interface so that the next pass starts with a new one, with no pending change
    // left from this jump.
    body->physical = nullptr;
  }
}

TEST_F(JumpAction, the_launch_direction_follows_the_mode_and_a_point_without_a_launch_keeps_the_forward_one) {
  // Sine and cosine of 45 degrees: a forward jump along z splits its speed equally between up and
  // ahead.
  const float h = 0.70710677f;
  struct row {
    const char* what;
    float pitch;  // about x: -pi/2 faces straight up
    int mode;
    // Read for the direction and point modes; the forward rows leave it at zero.
    vector3d given;
    vector3d direction;
    float speed;
  } rows[] = {
      {"forward: 45 degrees up", 0.0f, jump_action::MODE_FORWARD, {}, {0.0f, h, h}, 10.0f},
      {"forward while facing half up: still 45 degrees", -0.6f, jump_action::MODE_FORWARD, {}, {0.0f, h, h}, 10.0f},
      {"forward while facing straight up: straight up", -1.5707964f, jump_action::MODE_FORWARD, {}, {0.0f, 1.0f, 0.0f},
       10.0f},
      {"a given direction is kept", 0.0f, jump_action::MODE_DIRECTION, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10.0f},
      {"a point below gives no launch: forward", 0.0f, jump_action::MODE_POINT, {0.0f, -5.0f, 0.0f}, {0.0f, h, h},
       10.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    po frame;
    frame.make_rotate_x(r.pitch);
    frame.set_position({0.0f, 0.5f, 0.0f});
    body->set_rel_po(frame);
    jump_action* j = jump();
    // The three modes have separate init calls, and one of them has to run before start(), which
    // settles direction and speed.
    if (r.mode == jump_action::MODE_FORWARD) j->init_forward(10.0f);
    if (r.mode == jump_action::MODE_DIRECTION) j->init_direction(r.given, 10.0f);
    if (r.mode == jump_action::MODE_POINT) j->init_to_point(r.given, 10.0f);
    j->start();
    EXPECT_TRUE(test::vec_near(j->direction, r.direction, 1e-5f)) << j->direction.x << " " << j->direction.y << " "
                                                                  << j->direction.z;
    // The speed passed in survives in all these rows, also where the point gives no launch and the
    // forward direction takes over.
    EXPECT_EQ(j->speed, r.speed);
    j->stop();
    j->release();
  }
  // Puts the fighter back in an unrotated frame, so the reachable-point case does not depend on
  // which row ran last.
  po upright;
  upright.set_position({0.0f, 0.5f, 0.0f});
  body->set_rel_po(upright);
  jump_action* j = jump();
  j->init_to_point({8.0f, 0.5f, 0.0f}, 4.0f);
  j->start();
  // Computed from the same point and argument as the jump, which must split this vector into a
  // unit direction and a speed: multiplied together they give it back.
  const vector3d v = ai.compute_launch_velocity({8.0f, 0.5f, 0.0f}, 4.0f);
  EXPECT_FLOAT_EQ(j->speed, v.length()) << "the speed is the launch velocity's";
  EXPECT_TRUE(test::vec_near(j->direction * j->speed, v, 1e-4f));
  j->stop();
  j->release();
}

TEST_F(JumpAction, in_flight_it_lands_on_the_floor_report_or_when_falling_onto_a_floor_within_a_unit) {
  // A floor at height 0, so a row's height is also the fighter's distance from the floor.
  level.add_half_space({0.0f, 1.0f, 0.0f}, 0.0f);
  struct row {
    const char* what;
    float height, vy;
    // on_floor is what the physics reports, in_region whether the fighter is filed in the level,
    // lands the expected result. With neither a report nor a missing region, landing takes a
    // negative vy and a near floor; a vy of exactly 0 does not count as falling.
    bool on_floor, in_region, lands;
  } rows[] = {
      {"the physics reports a floor", 5.0f, 1.0f, true, true, true},
      {"still rising over the floor", 0.5f, 0.5f, false, true, false},
      {"at the top over the floor", 0.5f, 0.0f, false, true, false},
      {"falling, the floor within a unit", 0.5f, -1.0f, false, true, true},
      {"falling, the floor far below", 5.0f, -1.0f, false, true, false},
      {"out of every region", 5.0f, 1.0f, false, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    physical_interface& p = physics(body);
    place(body, {0.0f, r.height, 0.0f});
    if (!r.in_region) unfile(body);
    ASSERT_EQ(body->get_primary_region() != nullptr, r.in_region);
    jump_action* j = jump();
    j->init_forward(10.0f);
    j->start();
    // Skips the launch by forcing the phase. The clip that start() played is still in slot 9,
    // which is why a row that does not land expects the launch animation there.
    j->phase = jump_action::FLYING;
    p.velocity.y = r.vy;
    p.on_floor = r.on_floor;
    // Cleared first, so that finding the bit set afterwards can only come from this update.
    p.flags &= ~0x10u;
    // Calls update() directly and not step(): advancing the world could change the velocity and
    // the floor report just set by hand.
    j->update(0.1f);
    EXPECT_EQ(j->phase == jump_action::LANDING, r.lands);
    EXPECT_EQ((p.flags & 0x10u) != 0, r.lands) << "the landing mark";
    EXPECT_EQ(slot(9), r.lands ? "jump_land.anml" : "jump_launch.anml");
    j->stop();
    j->release();
    body->physical = nullptr;
  }
}

TEST_F(JumpAction, without_a_physical_interface_it_plays_its_three_animations_and_lands_at_once) {
  // With no region the flight ends as soon as it is checked, so the fighter needs no floor to
  // reach the landing.
  unfile(body);
  jump_action* j = jump();
  j->init_forward(10.0f);
  j->start();
  std::vector<std::string> played{slot(9)};
  // The clips add up to 1.6 s, about 16 frames, so 40 is ample. The empty name is filtered out
  // because slot() gives it for a clip that has run out before the next one starts.
  for (int frame = 0; frame < 40 && !step(j); ++frame) {
    if (played.back() != slot(9) && !slot(9).empty()) played.push_back(slot(9));
  }
  EXPECT_EQ(j->phase, jump_action::DONE);
  EXPECT_EQ(played, (std::vector<std::string>{"jump_launch.anml", "jump_fly.anml", "jump_land.anml"}));
  j->stop();
  j->release();
}

// --- the dodge --------------------------------------------------------------------------------------

TEST_F(FightAction, dodge_codes_pick_their_animations) {
  struct row {
    int32_t code;
    float u;
    const char* anim;
  } rows[] = {
      {0, 0.9f, "DODGE_L"},  {1, 0.1f, "DODGE_R"},  {2, 0.5f, "DODGE_F"},  {3, 0.5f, "DODGE_B"},
      {4, 0.49f, "DODGE_L"}, {4, 0.5f, "DODGE_R"},  {5, 0.49f, "DODGE_F"}, {5, 0.5f, "DODGE_B"},
      {6, 0.33f, "DODGE_L"}, {6, 0.66f, "DODGE_R"}, {6, 0.67f, "DODGE_B"}, {7, 0.33f, "DODGE_L"},
      {7, 0.66f, "DODGE_R"}, {7, 0.67f, "DODGE_F"}, {8, 0.25f, "DODGE_L"}, {8, 0.5f, "DODGE_R"},
      {8, 0.75f, "DODGE_F"}, {8, 0.76f, "DODGE_B"}, {-1, 0.2f, "DODGE_L"}, {-1, 0.9f, "DODGE_B"},
      {1000, 0.6f, "DODGE_F"},
  };
  for (const row& r : rows) {
    EXPECT_STREQ(dodge_action::pick_animation(r.code, r.u), r.anim) << r.code << " at " << r.u;
  }
  dodge_action* d = dodge_action::cache::acquire(goal);
  // Code 2 stands for a single direction, so the expected name does not hang on a random draw.
  d->init(2, false, false, false);
  EXPECT_STREQ(d->anim_name.c_str(), "DODGE_F");
  EXPECT_STREQ(d->sound_group.c_str(), "DODGE");
  EXPECT_EQ(d->channel, 9);
  EXPECT_EQ(d->play_flags(), 0x4a09u) << "option_200 and tween, not looping";
  d->release();
}

TEST_F(FightAction, a_dodge_voids_hits_while_it_runs_and_gives_its_flags_back) {
  create_damage_interface(*body);
  clip(body, "DODGE_L", "dodge_l", 0.5f);
  struct row {
    // no_callback leaves hits at full strength; the two keep fields each spare one of the flags
    // that start() would clear.
    bool no_callback, keep_200, keep_2000000;
    int damage_taken;
    uint32_t flags_during;
  } rows[] = {
      {false, false, false, 0, 0u},
      {false, true, false, 0, ai_component::START_BIT},
      {false, false, true, 0, ai_component::EXPLOSION_REACTS},
      {true, true, true, 10, ai_component::START_BIT | ai_component::EXPLOSION_REACTS},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.damage_taken);
    // Refilled for each row, so that the loss can be counted from 1000.
    body->damage.base()->hit_points.set(1000);
    // Both bits must be on before start(), or flags_during could not show which ones the dodge
    // took away.
    ai.flags |= hit_reaction_bits;
    dodge_action* d = dodge_action::cache::acquire(goal);
    d->init(0, r.no_callback, r.keep_200, r.keep_2000000);
    d->start();
    EXPECT_EQ(ai.flags & hit_reaction_bits, r.flags_during);
    damage(body).apply_damage(nullptr, 10, DAMAGE_MELEE, {}, {0, 0, 1}, 0, packed_name(), {});
    EXPECT_EQ(1000 - hit_points(body), r.damage_taken);
    d->stop();
    EXPECT_EQ(ai.flags & hit_reaction_bits, hit_reaction_bits);
    // The same hit again after stop(): the first row goes from 0 lost to 10, the last from 10 to
    // 20.
    damage(body).apply_damage(nullptr, 10, DAMAGE_MELEE, {}, {0, 0, 1}, 0, packed_name(), {});
    EXPECT_EQ(1000 - hit_points(body), r.damage_taken + 10) << "no callback after the stop";
    d->release();
  }
  // The reverse case: stop() has to restore the state found at start() and not simply switch the
  // bits on.
  ai.flags &= ~ai_component::EXPLOSION_REACTS;
  dodge_action* d = dodge_action::cache::acquire(goal);
  d->init(0, false, true, true);
  d->start();
  d->stop();
  EXPECT_EQ(ai.flags & ai_component::EXPLOSION_REACTS, 0u) << "a flag that was off is not switched on";
  d->release();
}

// --- the block --------------------------------------------------------------------------------------

class BlockAction : public FightAction {
protected:
  // Both clips are there because the block picks one by the crouched flag. The damage interface
  // must exist before a block starts, since the block works by changing the hits that pass through
  // it.
  BlockAction() {
    clip(body, "BLOCK", "block", 1.0f);
    clip(body, "CROUCH_BLOCK", "crouch_block", 1.0f);
    create_damage_interface(*body);
  }
  // Returns a block that is already running. A negative time means no timer, so it holds until
  // something else ends it; the caller must finish it with end().
  block_action* block(float seconds, float factor) {
    block_action* b = block_action::cache::acquire(goal);
    b->init(seconds, factor, false);
    b->start();
    return b;
  }
  static void end(block_action* b) {
    b->stop();
    b->release();
  }
  // Measures the loss as a difference, so hits may add up over a test without refilling the hit
  // points.
  int hit(int amount, int kind) {
    const int before = hit_points(body);
    damage(body).apply_damage(nullptr, amount, kind, {}, {0, 0, 1}, 0, packed_name(), {});
    return before - hit_points(body);
  }
};

// The scaled amount is cut to a whole number: 9 x 0.5 = 4.5 gives 4. Where that leaves 0, as with
// 1 x 0.5 or 3 x 0.25, the hit still costs 1, but a factor of 0 lets nothing through. Gun and
// heavy hits pass unscaled, and a factor above 1 makes a melee hit worse.
TEST_F(BlockAction, melee_hits_are_scaled_and_truncated_with_zero_raised_to_one_while_the_factor_is_above_zero) {
  struct row {
    float factor;
    int amount, kind, taken;
  } rows[] = {
      {0.5f, 10, DAMAGE_MELEE, 5},  {0.5f, 1, DAMAGE_MELEE, 1},  {0.25f, 3, DAMAGE_MELEE, 1},
      {0.0f, 10, DAMAGE_MELEE, 0},  {0.5f, 9, DAMAGE_MELEE, 4},  {0.5f, 10, DAMAGE_GUN, 10},
      {0.5f, 10, DAMAGE_HEAVY, 10}, {2.0f, 10, DAMAGE_MELEE, 20},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.factor << " x " << r.amount << " kind " << r.kind);
    block_action* b = block(-1.0f, r.factor);
    EXPECT_EQ(hit(r.amount, r.kind), r.taken);
    end(b);
  }
  EXPECT_EQ(hit(10, DAMAGE_MELEE), 10) << "the callback went with the block";
}

TEST_F(BlockAction, it_ends_on_its_timer_a_held_strike_end_or_an_unblockable_hit_and_holds_otherwise) {
  struct row {
    const char* what;
    float seconds;
    // Runs once, in the fourth frame. A null entry makes an empty function, which tests as false
    // and is skipped.
    std::function<void()> at_frame_3;
    int ends_at;  // frame whose update reports done; -1 never within 50
    // An unblockable hit breaks the block at once and gives START_BIT back from within the hit;
    // the other endings leave that to stop().
    bool flag_200_back_before_stop;
  } rows[] = {
      {"its timer", 0.45f, nullptr, 4, false},
      {"a held radio message 9", -1.0f,
       [this] {
         ai.receiver->held.pending = true;
         ai.receiver->held.type = 9;
       },
       3, false},
      {"a held radio message of another type", -1.0f,
       [this] {
         ai.receiver->held.pending = true;
         ai.receiver->held.type = 8;
       },
       -1, false},
      {"an unblockable melee hit", -1.0f, [this] { hit(10, DAMAGE_MELEE_UNBLOCKABLE); }, 3, true},
      {"nothing: a negative time holds", -1.0f, nullptr, -1, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai.flags |= ai_component::START_BIT;
    // Drops a message left from an earlier row, which could otherwise end this block too early.
    ai.receiver->held.pending = false;
    block_action* b = block(r.seconds, 0.5f);
    EXPECT_EQ(slot(7), "block.anml");
    EXPECT_EQ(ai.flags & ai_component::START_BIT, 0u);
    int ended = -1;
    for (int frame = 0; frame < 50 && ended < 0; ++frame) {
      world->frame_advance(0.1f);  // the AI's frame lets go of a held message
      // Placed between the world's frame and the block's update: set any earlier, the held message
      // would be gone before the block could see it.
      if (frame == 3 && r.at_frame_3) r.at_frame_3();
      // For the timer row, four updates add up to 0.4 s and the fifth to 0.5 s, which passes 0.45,
      // so the end comes at frame 4.
      if (b->update(0.1f)) ended = frame;
    }
    EXPECT_EQ(ended, r.ends_at);
    EXPECT_EQ((ai.flags & ai_component::START_BIT) != 0, r.flag_200_back_before_stop);
    end(b);
    EXPECT_NE(ai.flags & ai_component::START_BIT, 0u) << "given back by the stop";
  }
  // The flag is set before the block starts, because the crouched clip is chosen at that moment.
  ai.flags |= ai_component::CROUCHED;
  end(block(-1.0f, 0.5f));
  EXPECT_EQ(body->get_anim(7), nullptr) << "killed by the stop";
  block_action* b = block(-1.0f, 0.5f);
  EXPECT_EQ(slot(7), "crouch_block.anml");
  end(b);
}

// --- the switch, the wander and the item ------------------------------------------------------------

TEST_F(FightAction, a_switch_hit_toggles_once_on_the_action_signal_or_at_the_end) {
  clip(body, "HIT_SWITCH", "hit_switch", 0.5f);
  auto lever = std::make_unique<switch_obj>(entity_id("LEVER"), 0u);
  for (bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "signal" : "end");
    const int before = lever->state;
    hit_switch_action* h = hit_switch_action::cache::acquire(goal);
    h->init(lever.get());
    h->start();
    int toggled_at = -1;
    for (int frame = 0; frame < 20; ++frame) {
      // The second raise checks that a repeat does not toggle again: a second flip would bring the
      // state back to before and fail the check after the loop.
      if (signal && (frame == 1 || frame == 2)) body->raise_signal(entity::ANIM_ACTION);
      const bool done = step(h);
      if (toggled_at < 0 && lever->state != before) toggled_at = frame;
      if (done) break;
    }
    // Without a signal the 0.5 s clip runs out in its fifth step, frame 4, and the toggle happens
    // then.
    EXPECT_EQ(toggled_at, signal ? 1 : 4);
    EXPECT_NE(lever->state, before) << "toggled once only";
    EXPECT_EQ(lever->pressed_by.get(), body);
    h->stop();
    h->release();
  }
}

TEST_F(FightAction, a_hero_hitting_a_switch_gives_its_locomotion_and_flags_back) {
  clip(body, "HIT_SWITCH", "hit_switch", 0.5f);
  level.add_hero(*body);
  auto* loco = new testing_support::recording_locomotion(&ai);
  // The AI holds its locomotion by a raw pointer, so the old one is deleted before the recording
  // one takes its place.
  delete ai.loco;
  ai.loco = loco;
  loco->kind = locomotion::HERO;
  // Static because the callback below captures nothing and so cannot reach a local vector. It
  // outlives the test, hence the clear() for a repeated run.
  static std::vector<bool> actions;
  actions.clear();
  // The services are shared by the whole program. The copy is changed in one entry and the saved
  // set goes back at the end, or later tests would still call this callback.
  hero_services saved = get_hero_services(), h = saved;
  h.set_locomotion_action = [](entity*, bool on) { actions.push_back(on); };
  set_hero_services(h);
  ai.flags |= hit_reaction_bits;
  hit_switch_action* a = hit_switch_action::cache::acquire(goal);
  // No switch is needed here: the test covers what start() and stop() do to the hero, and no
  // update runs in between.
  a->init(nullptr);
  a->start();
  EXPECT_EQ(ai.flags & hit_reaction_bits, 0u);
  a->stop();
  EXPECT_EQ(ai.flags & hit_reaction_bits, hit_reaction_bits);
  EXPECT_EQ(actions, (std::vector<bool>{true, false}));
  a->release();
  set_hero_services(saved);
}

class WanderAction : public FightAction {
protected:
  // Swaps in a locomotion that records its orders, so the test can read the points the action asks
  // for. The arrival flag is on from the start because a new point is asked for on arrival.
  WanderAction() {
    loco = new testing_support::recording_locomotion(&ai);
    delete ai.loco;
    ai.loco = loco;
    ai.flags |= ai_interface::DESTINATION_REACHED;
  }
  // Runs one wander for a single update and returns the point it asked for. The 5 s timer cannot
  // expire in 0.1 s. Orders are cleared after start(), so that what is read comes from the update
  // alone.
  vector3d order() {
    wander_action* w = wander_action::cache::acquire(goal);
    w->set_timer(5.0f);
    w->start();
    loco->orders.clear();
    ai.flags |= ai_interface::DESTINATION_REACHED;
    w->update(0.1f);
    w->stop();
    w->release();
    // With no order it returns a point far outside the ranges checked by the callers, so a missing
    // order fails and cannot pass for a step.
    return loco->orders.empty() ? vector3d(99, 99, 99) : loco->orders.back().point;
  }
  testing_support::recording_locomotion* loco;
};

TEST_F(WanderAction, it_steps_three_to_five_units_in_open_space_stops_short_of_walls_and_stays_when_boxed_in) {
  const vector3d at{0.0f, 0.5f, 0.0f};
  // Repeated because direction and distance vary from one wander to the next; the bounds must hold
  // for each draw.
  for (int i = 0; i < 20; ++i) {
    const vector3d d = order() - at;
    const float l = d.length();
    EXPECT_GE(l, 3.0f);
    EXPECT_LE(l, 5.0f);
    EXPECT_NEAR(d.y, 0.0f, 1e-5f);
    // Within 15 degrees of one of the body's four axes.
    EXPECT_GE(std::fmax(std::fabs(d.x), std::fabs(d.z)) / l, std::cos(0.2617994f) - 1e-4f);
  }
  EXPECT_EQ(loco->orders.back().radius, 1.5f);
  EXPECT_TRUE(loco->orders.back().run);
  EXPECT_TRUE(loco->orders.back().use_path);
  EXPECT_FALSE(loco->orders.back().force);

  // Walls 5 units off on every side: 3.5 units (less when the probe slants).
  for (const auto& [mn, mx] : {std::pair<vector3d, vector3d>{{5, -5, -9}, {6, 5, 9}}, {{-6, -5, -9}, {-5, 5, 9}},
                               {{-9, -5, 5}, {9, 5, 6}}, {{-9, -5, -6}, {9, 5, -5}}}) {
    level.add_box(mn, mx);
  }
  for (int i = 0; i < 10; ++i) {
    const float l = (order() - at).length();
    EXPECT_GE(l, 3.5f - 1e-4f);
    // The step ends 1.5 units before the hit. Straight on, that is 5 - 1.5 = 3.5; at a slant of 15
    // degrees the ray is 5 / 0.966 = 5.18 long, which leaves about 3.68.
    EXPECT_LE(l, 5.0f / std::cos(0.2617994f) - 1.5f + 1e-4f);
  }
  // Walls within 2 units on every side.
  for (const auto& [mn, mx] : {std::pair<vector3d, vector3d>{{1.5f, -5, -9}, {2, 5, 9}}, {{-2, -5, -9}, {-1.5f, 5, 9}},
                               {{-9, -5, 1.5f}, {9, 5, 2}}, {{-9, -5, -2}, {9, 5, -1.5f}}}) {
    // The near faces are 1.5 units away, so after the 1.5 units kept from a wall there is no room
    // left to step.
    level.add_box(mn, mx);
  }
  // An order is still given, with the fighter's own position as its point; no order at all would
  // come back as the far point and fail.
  EXPECT_TRUE(test::vec_near(order(), at)) << "its own position";
}

TEST_F(WanderAction, it_asks_for_a_new_point_only_on_arrival_and_ends_with_its_timer) {
  wander_action* w = wander_action::cache::acquire(goal);
  w->set_timer(0.25f);
  w->start();
  // The flag is off for the first update, so the empty list also shows that start() gave no order
  // of its own.
  ai.flags &= ~ai_interface::DESTINATION_REACHED;
  EXPECT_FALSE(w->update(0.1f));
  EXPECT_TRUE(loco->orders.empty());
  ai.flags |= ai_interface::DESTINATION_REACHED;
  EXPECT_FALSE(w->update(0.1f));
  EXPECT_EQ(loco->orders.size(), 1u);
  // Three updates add up to 0.3 s, past the 0.25 s timer; after two it was still running at 0.2 s.
  EXPECT_TRUE(w->update(0.1f));
  w->stop();
  w->release();
}

TEST_F(FightAction, use_item_uses_the_first_dual_item_once_and_is_done_at_once) {
  using testing_support::fake_item;
  auto plain = std::make_unique<fake_item>(entity_id("ROCK"), 0u, false);
  auto first = std::make_unique<fake_item>(entity_id("FLARE_A"), 0u, true);
  auto second = std::make_unique<fake_item>(entity_id("FLARE_B"), 0u, true);
  first->dual = second->dual = true;
  use_item_action* u = use_item_action::cache::acquire(goal);
  u->start();
  EXPECT_TRUE(u->update(0.1f)) << "nothing carried";
  // The plain item goes in first, so the search has to pass over an item that is not dual before
  // it finds its match.
  for (fake_item* i : {plain.get(), first.get(), second.get()}) body->get_extension().items.push_back(i);
  u->start();
  EXPECT_TRUE(u->update(0.1f));
  EXPECT_EQ(body->ext->current_item, first.get());
  // Cleared by hand, so that a second use within the same start would show up as the item being
  // set again.
  body->ext->current_item = nullptr;
  EXPECT_TRUE(u->update(0.1f));
  EXPECT_EQ(body->ext->current_item, nullptr) << "once per start";
  // The list holds plain pointers to items owned by this test, so it is emptied before they are
  // destroyed.
  body->get_extension().items.clear();
  u->stop();
  u->release();
}

// --- the probe and the blast ------------------------------------------------------------------------

TEST_F(FightAction, the_ground_probe_lifts_the_floor_point_a_quarter_normal_and_writes_nothing_without_a_hit) {
  // Both start at a value the probe would not produce here, so that a failed probe writing to them
  // would be noticed.
  vector3d point{7, 7, 7}, normal{7, 7, 7};
  EXPECT_FALSE(ai_ground_probe(body, &point, &normal, nullptr)) << "no floor";
  EXPECT_TRUE(test::vec_near(point, vector3d(7, 7, 7)));
  level.add_half_space({0.0f, 1.0f, 0.0f}, -20.0f);
  // Either output may be null when the caller does not want it. The floor is at -20 and the point
  // is raised 0.25 along the normal, giving -19.75.
  ASSERT_TRUE(ai_ground_probe(body, &point, nullptr, nullptr));
  EXPECT_TRUE(test::vec_near(point, vector3d(0.0f, -19.75f, 0.0f)));
  ASSERT_TRUE(ai_ground_probe(body, nullptr, &normal, nullptr));
  EXPECT_TRUE(test::vec_near(normal, vector3d(0.0f, 1.0f, 0.0f)));
  unfile(body);
  EXPECT_FALSE(ai_ground_probe(body, &point, &normal, nullptr)) << "no region";
}

// Builds the blast's targets: fighters, which have an AI, a team and hit points, and crates, which
// have only a physical body and can be pushed but not hurt.
class AreaBlast : public FightAction {
protected:
  entity* fighter(const char* name, const vector3d& p, uint32_t team, uint32_t enemies) {
    ai_component& a = at(name, p, team, enemies);
    create_damage_interface(*a.owner);
    return a.owner;
  }
  entity* crate(const char* name, const vector3d& p) {
    // The fixture's list owns the entity; the pointer returned is borrowed from it.
    entities.push_back(std::make_unique<entity>(entity_id(name), uint32_t{0}));
    entity* e = entities.back().get();
    place(e, p);
    physics(e, 4.0f);
    return e;
  }
  // Group bits for the team words. The tests add a small number in the low bits as the team's id,
  // as in EVIL | 3.
  static constexpr uint32_t GOOD = 0x100, EVIL = 0x1000000;
};

// Whether a fighter is hurt depends on its own enemy mask: NOT_HOSTILE is spared although the
// source counts its group as an enemy. Sharing the source's whole team word also spares it, but
// the group alone does not, nor does a team with id 0. The radius itself is inside: 4.0 is hit,
// 4.01 is not.
TEST_F(AreaBlast, enemies_within_the_radius_are_hurt_friends_and_the_source_are_spared_and_loose_objects_fly) {
  ai.team = EVIL | 3;
  ai.enemy_teams = GOOD;
  create_damage_interface(*body);
  struct victim {
    const char* name;
    vector3d at;
    uint32_t team, enemies;
    int damage;
  } victims[] = {
      {"HERO_SIDE", {3.0f, 0.5f, 0.0f}, GOOD, EVIL, 25},
      {"AT_THE_RADIUS", {0.0f, 0.5f, 4.0f}, GOOD, EVIL, 25},
      {"BEYOND", {0.0f, 0.5f, 4.01f}, GOOD, EVIL, 0},
      {"FRIEND_SAME_ID", {1.0f, 0.5f, 0.0f}, EVIL | 3, EVIL, 0},
      {"SAME_GROUP_OTHER_ID", {-1.0f, 0.5f, 0.0f}, EVIL | 4, EVIL, 25},
      {"TEAM_ID_0", {0.0f, 0.5f, -1.0f}, EVIL, EVIL, 25},
      {"NOT_HOSTILE", {0.0f, 0.5f, 2.0f}, GOOD, GOOD, 0},
  };
  std::vector<entity*> made;
  for (const victim& v : victims) made.push_back(fighter(v.name, v.at, v.team, v.enemies));
  entity* box = crate("CRATE", {2.0f, 0.5f, 0.0f});
  entity* far_box = crate("FAR_CRATE", {9.0f, 0.5f, 0.0f});
  entity* hidden = crate("HIDDEN_CRATE", {-2.0f, 0.5f, 0.0f});
  // This crate is well within the radius, so being invisible is the one thing that keeps it from
  // being pushed.
  hidden->flag_word1 &= ~F1_VISIBLE;

  ai_area_blast(body, 25, {0.0f, 0.5f, 0.0f}, 4.0f, 8.0f);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(victims[i].name);
    EXPECT_EQ(1000 - hit_points(made[i]), victims[i].damage);
    // Fighters that were spared have no hit of this blast to look at.
    if (victims[i].damage == 0) continue;
    const damage_info& hit = damage(made[i]).last_hit;
    EXPECT_EQ(hit.kind, DAMAGE_HEAVY);
    EXPECT_EQ(hit.source.get(), made[i]) << "the victim is its own source";
    EXPECT_TRUE(test::vec_near(hit.hit_pos, vector3d(0.0f, 0.5f, 0.0f)));
    vector3d dir = victims[i].at - vector3d(0.0f, 0.5f, 0.0f);
    EXPECT_TRUE(test::vec_near(hit.hit_dir, dir.normalize()));
  }
  EXPECT_EQ(hit_points(body), 1000) << "the source is never hit";
  // The crate lies along x, so away plus up gives 0.707 on both axes, times the impulse 8 over the
  // mass 4, about 1.41. It sits at half the radius and still gets the full push: there is no
  // falloff with distance.
  const float h = 0.70710677f * 8.0f / 4.0f;
  EXPECT_TRUE(test::vec_near(box->physical->pending_change, vector3d(h, h, 0.0f), 1e-4f)) << "away and up";
  EXPECT_TRUE(test::vec_near(far_box->physical->pending_change, vector3d(0, 0, 0)));
  EXPECT_TRUE(test::vec_near(hidden->physical->pending_change, vector3d(0, 0, 0)));
}

TEST_F(AreaBlast, a_source_without_an_ai_is_everyones_enemy_and_a_hero_victim_cries_out) {
  entities.push_back(std::make_unique<entity>(entity_id("BARREL"), uint32_t{0}));
  entity* barrel = entities.back().get();
  place(barrel, {0.0f, 0.5f, 0.0f});
  entity* hero = fighter("HERO", {1.0f, 0.5f, 0.0f}, GOOD, EVIL);
  // Both fighters name the other's group as their enemy, yet both are hurt: without an AI the
  // source has no team to compare.
  entity* grunt = fighter("GRUNT", {-1.0f, 0.5f, 0.0f}, EVIL | 2, GOOD);
  level.add_hero(*hero);
  testing_support::recording_sound& cries = testing_support::record_sounds(*hero);
  ai_area_blast(barrel, 40, {0.0f, 0.5f, 0.0f}, 3.0f, 1.0f);
  EXPECT_EQ(1000 - hit_points(hero), 40);
  EXPECT_EQ(1000 - hit_points(grunt), 40);
  EXPECT_EQ(cries.groups, std::vector<std::string>{"PAIN"});
  // A victim with no hit points left is skipped, so the second blast adds no cry to the first one.
  hero->damage.base()->hit_points.set(0);
  ai_area_blast(barrel, 40, {0.0f, 0.5f, 0.0f}, 3.0f, 1.0f);
  EXPECT_EQ(cries.groups.size(), 1u) << "the dead are left alone";
}

// The victims stand from x = -2.0 to 1.9 at z = 1, at most about 2.24 from the centre, so all
// forty are inside the radius of 4.
TEST_F(AreaBlast, a_blast_over_forty_victims_takes_no_heap_block_once_the_first_has_run) {
  ai.team = EVIL | 3;
  ai.enemy_teams = GOOD;
  std::vector<entity*> made;
  for (int i = 0; i < 40; ++i) {
    const vector3d at(0.1f * static_cast<float>(i) - 2.0f, 0.5f, 1.0f);
    made.push_back(fighter(("VICTIM_" + std::to_string(i)).c_str(), at, GOOD, EVIL));
  }
  // The first blast may allocate storage; the count is taken after it, and the second must manage
  // with what is already there.
  ai_area_blast(body, 1, {0.0f, 0.5f, 0.0f}, 4.0f, 8.0f);
  const uint64_t heap = mem_heap_calls();
  ai_area_blast(body, 1, {0.0f, 0.5f, 0.0f}, 4.0f, 8.0f);
  EXPECT_EQ(mem_heap_calls(), heap);
  // Two blasts of 1 each: the loss of 2 shows that the second one also reached all the victims.
  for (entity* e : made) EXPECT_EQ(1000 - hit_points(e), 2) << e->id.get_name().c_str();
}

// The two groups are 30 units apart and the radii are 4, so neither blast reaches the other's
// victims. The second does not reach the fuse either, so it cannot set itself off again.
TEST_F(AreaBlast, a_hit_that_sets_off_another_blast_leaves_each_blast_its_own_victims) {
  // The fuse's damage sets off a second blast far away in the middle of the first one's hits.
  entity* fuse = fighter("FUSE", {0.0f, 0.5f, 1.0f}, GOOD, EVIL);
  std::vector<entity*> near, far;
  for (int i = 0; i < 20; ++i) {
    const float x = 0.1f * static_cast<float>(i);
    near.push_back(fighter(("NEAR_" + std::to_string(i)).c_str(), {x, 0.5f, -1.0f}, GOOD, EVIL));
    far.push_back(fighter(("FAR_" + std::to_string(i)).c_str(), {30.0f + x, 0.5f, 0.0f}, GOOD, EVIL));
  }
  int second_blasts = 0;
  // The callback captures nothing, so the unary plus can turn it into a plain function pointer;
  // the counter reaches it through the void pointer.
  fuse->get_signal(entity::DAMAGED)->add_callback(
      +[](signaller*, void* count) {
        ++*static_cast<int*>(count);
        ai_area_blast(nullptr, 5, {30.0f, 0.5f, 0.0f}, 4.0f, 0.0f);
      },
      &second_blasts, false);
  ai_area_blast(nullptr, 10, {0.0f, 0.5f, 0.0f}, 4.0f, 0.0f);
  EXPECT_EQ(second_blasts, 1);
  EXPECT_EQ(1000 - hit_points(fuse), 10);
  // If the inner blast overwrote the outer one's list, fighters here would be missed or those far
  // away hit a second time. Exactly 10 and 5 rule out both.
  for (entity* e : near) EXPECT_EQ(1000 - hit_points(e), 10) << e->id.get_name().c_str();
  for (entity* e : far) EXPECT_EQ(1000 - hit_points(e), 5) << e->id.get_name().c_str();
}

}  // namespace
}  // namespace zv
