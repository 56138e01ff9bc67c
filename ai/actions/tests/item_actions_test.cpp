// The item actions: use at the action signal or the animation's end with the AI's reaction bits,
// the gun launched at the current target (or plainly triggered without one), throws at a point and
// along world directions turned into the holder's frame, launches at moving targets, guided
// projectiles, fans spread about their axis, the item's own aim put back; and the melee item's
// swing chosen from the item.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion_math.h"
#include "ai/testing/ai_fixture.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::fake_item;
using testing_support::weapon_double;

// The tolerance for the vector, angle and length comparisons in these tests; the expected values
// come from normalising and rotating floats.
constexpr float eps = 1e-4f;

// Compares component by component, so a failure names the axis that is off, with the label telling
// which check it was.
void expect_near(const vector3d& a, const vector3d& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A thrower with an AI, and items whose weapon side is played by a double that records triggers,
// launches and guidance. Here the tests drive an action by hand in the order init, start, update
// until done, stop, release, with no goal running it.
class ItemAction : public ai_test {
protected:
  // Members are initialised in the order they are declared, so body must stay declared above ai,
  // which is looked up from it.
  ItemAction() : body(make_entity("THROWER")), ai(ai_of(body)) {}

  // Makes an item that the fixture owns. The returned pointer stays valid while more items are
  // added, because the vector holds unique pointers and growing it moves those and not the items.
  // Whether the item can be thrown is set in the double's record for it.
  fake_item* make_item(const char* name, bool gun, bool thrower) {
    items.push_back(std::make_unique<fake_item>(entity_id(name), 0u, true, gun));
    fake_item* i = items.back().get();
    i->item_name = pooled_string(name);
    weapons[*i].thrower = thrower;
    return i;
  }
  entity* make_target(const char* name, const vector3d& at) {
    entity* t = make_entity(name);
    t->set_abs_position(at);
    return t;
  }
  // Advances the world before updating the action, so an animation that ends in this step is
  // noticed by the same call. Returns true once the action is done.
  bool frame(ai_action* a, float dt = 0.1f) {
    world->frame_advance(dt);
    return a->update(dt);
  }
  // Takes an action from its pool for the thrower's first goal, so the AI must have at least one
  // goal.
  template <class A>
  A* take() {
    return A::cache::acquire(ai.goals[0]);
  }

  weapon_double weapons;
  std::vector<std::unique_ptr<fake_item>> items;
  entity* body;
  ai_component& ai;
};

TEST_F(ItemAction, an_item_animation_uses_the_item_on_each_signal_or_once_at_the_end_without_one) {
  // With no signal the end of the clip supplies the single use. One signal gives one use and two
  // give two, so after any signal the end must not add another.
  struct row {
    std::vector<int> signal_frames;
    size_t uses;
  } rows[] = {{{}, 1}, {{1}, 1}, {{1, 2}, 2}};
  // At 0.1 s a step the clip of 0.35 s runs out in the fourth, which leaves the signals of steps 1
  // and 2 well inside it.
  clip(body, "USE_IT", "use_it", 0.35f);
  fake_item* it = make_item("MEDKIT", false, false);
  for (const row& r : rows) {
    SCOPED_TRACE(r.uses);
    weapons.triggers.clear();
    auto* a = take<item_anim_action>();
    a->init(pooled_string("USE_IT"), it, 0, 9, false, false, false);
    a->start();
    EXPECT_EQ(body->get_anim(9)->flags & 0xA09u, 0xA09u);
    int f = 0;
    bool done = false;
    size_t used_when_done = 0;
    // The limit of 20 steps keeps an action that never finishes from hanging the test; the check
    // of done after the loop then reports it.
    while (!done && f < 20) {
      ++f;
      world->frame_advance(0.1f);
      for (int s : r.signal_frames) {
        if (s == f) body->raise_signal(entity::ANIM_ACTION);
      }
      done = a->update(0.1f);
      // Counted right after the update and before stop, so a use made only while stopping would
      // not be counted.
      used_when_done = weapons.triggers.size();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(used_when_done, r.uses) << "the end without a signal uses the item in the update that finishes";
    EXPECT_EQ(weapons.users.back(), body);
    a->stop();
    a->release();
  }
}

TEST_F(ItemAction, an_item_animation_holds_the_reaction_bits_it_was_given_and_puts_them_back) {
  // The first two columns are the bits before the action and the last two what it is told to hold.
  // In the last row the first bit goes on, off, on and the second off, on, off, so the two are
  // shown to be handled separately.
  struct row {
    bool before9, before25, set9, set25;
  } rows[] = {{true, true, false, false}, {false, false, true, true}, {true, false, false, true}};
  fake_item* it = make_item("MEDKIT", false, false);
  for (const row& r : rows) {
    ai.flags = (r.before9 ? ai_component::START_BIT : 0u) | (r.before25 ? ai_component::EXPLOSION_REACTS : 0u);
    auto* a = take<item_anim_action>();
    a->init(pooled_string("USE_IT"), it, 0, 9, false, r.set9, r.set25);
    // No update is run here: start alone must set the bits and stop alone must put them back.
    a->start();
    EXPECT_EQ((ai.flags & ai_component::START_BIT) != 0, r.set9);
    EXPECT_EQ((ai.flags & ai_component::EXPLOSION_REACTS) != 0, r.set25);
    EXPECT_NE(ai.flags & ai_component::HEAD_OFF, 0u);
    a->stop();
    EXPECT_EQ((ai.flags & ai_component::START_BIT) != 0, r.before9);
    EXPECT_EQ((ai.flags & ai_component::EXPLOSION_REACTS) != 0, r.before25);
    EXPECT_EQ(ai.flags & ai_component::HEAD_OFF, 0u);
    a->release();
  }
}

TEST_F(ItemAction, a_gun_launched_at_the_target_gets_its_shot_and_without_a_target_is_triggered_plainly) {
  fake_item* gun = make_item("LAUNCHER", true, false);
  // The extra bit 0x1 shows that the use changes self_targeting alone and leaves the item's other
  // flags as they were.
  weapons[*gun].flags = item_anim_action::self_targeting | 0x1;
  // The pass without a target has to come first, because the target set in the second pass stays
  // on the AI and nothing here clears it.
  for (bool with_target : {false, true}) {
    SCOPED_TRACE(with_target);
    weapons[*gun].launch_set = false;
    weapons.triggers.clear();
    entity* target = nullptr;
    if (with_target) {
      target = make_target("VICTIM", vector3d(0.0f, 0.0f, 8.0f));
      ai.threat.target = target;
    }
    auto* a = take<item_anim_action>();
    a->init(pooled_string("FIRE_IT"), gun, 1, 7, true, false, false);
    a->start();
    // The body has no FIRE_IT clip, so the first update both uses the gun and finishes.
    EXPECT_TRUE(a->update(0.1f));
    EXPECT_EQ(weapons.triggers.size(), 1u);
    EXPECT_EQ(weapons[*gun].launch_set, with_target);
    if (with_target) {
      EXPECT_EQ(weapons[*gun].launch_target, target);
      expect_near(weapons[*gun].launch_point, vector3d(0.0f, 0.0f, 8.0f), "aimed at the target");
      EXPECT_TRUE(body->test_raised(entity::USE_ITEM)) << "the entity used it";
    }
    EXPECT_EQ(weapons[*gun].flags, item_anim_action::self_targeting | 0x1) << "bit 14 is back after the use";
    a->stop();
    a->release();
  }
}

TEST_F(ItemAction, a_throw_at_a_point_leaves_with_the_throw_velocity_and_puts_the_aim_back_and_holsters) {
  fake_item* grenade = make_item("GRENADE", false, true);
  // This aim has length 5 on purpose: once put back it reads (0, 0.6, 0.8), which shows that the
  // direction is restored but not the length.
  weapons[*grenade].aim = vector3d(0.0f, 3.0f, 4.0f);
  weapons[*grenade].speed = 7.0f;
  const vector3d point(6.0f, 0.0f, 8.0f);
  auto* a = take<item_throw_action>();
  a->init_at_point(grenade, point);
  a->start();
  EXPECT_TRUE(a->update(0.1f)) << "no THROW animation: thrown at once";
  ASSERT_EQ(weapons.launches.size(), 1u);
  // The expected velocity comes from the double's own throw formula for the same two points, so
  // the test checks which points and result the action uses, not the ballistics.
  expect_near(weapons.launches[0].velocity, weapons.throw_velocity_of(point, body->get_abs_position()), "velocity");
  EXPECT_TRUE(weapons.launches[0].globals_set);
  EXPECT_EQ(weapons.launches[0].target, nullptr);
  expect_near(weapons[*grenade].aim, vector3d(0.0f, 0.6f, 0.8f), "its own aim, normalised");
  EXPECT_EQ(weapons[*grenade].speed, 7.0f);
  EXPECT_EQ(grenade->events, std::vector<std::string>{"holster"});
  a->stop();
  a->release();
}

TEST_F(ItemAction, a_world_direction_is_turned_into_the_holders_frame_and_the_own_aim_is_not) {
  // Both rows have the vector pointing along +x. As a world direction that is straight ahead for a
  // holder facing +x, so it becomes (0, 0, 1); as the item's own aim it is already in the holder's
  // frame and stays (1, 0, 0).
  struct row {
    bool world;
    vector3d aim_held;  // the aim the item holds at the throw
  } rows[] = {{true, vector3d(0.0f, 0.0f, 1.0f)}, {false, vector3d(1.0f, 0.0f, 0.0f)}};
  fake_item* grenade = make_item("GRENADE", false, true);
  weapons[*grenade].holder_yaw = 1.5707964f;  // the holder faces +x
  for (const row& r : rows) {
    SCOPED_TRACE(r.world);
    weapons.launches.clear();
    weapons[*grenade].aim = vector3d(1.0f, 0.0f, 0.0f);
    auto* a = take<item_throw_action>();
    if (r.world) {
      // The direction has length 2 and the item is expected to hold a unit vector, so the action
      // normalises it as well as turning it.
      a->init_with_direction(grenade, vector3d(2.0f, 0.0f, 0.0f), 5.0f);
    } else {
      a->init(grenade);
    }
    a->start();
    a->update(0.1f);
    ASSERT_EQ(weapons.launches.size(), 1u);
    expect_near(weapons.launches[0].aim, r.aim_held, "aim in the holder's frame");
    a->stop();
    a->release();
  }
}

TEST_F(ItemAction, throws_skip_the_first_signals_asked_and_throw_on_each_one_after) {
  // Signals come in steps 1 and 3. Skipping none throws at both, skipping one throws at step 3
  // only, and skipping both leaves the throw to the end of the clip.
  struct row {
    int skip;
    size_t throws;
  } rows[] = {{0, 2}, {1, 1}, {2, 1}};  // with every signal skipped, the end still throws once
  clip(body, "THROW", "throw", 0.45f);
  fake_item* grenade = make_item("GRENADE", false, true);
  for (const row& r : rows) {
    SCOPED_TRACE(r.skip);
    weapons.launches.clear();
    auto* a = take<item_throw_action>();
    a->init(grenade);
    // Set after init and before start, so the count is in place when the first signal arrives.
    a->skip_events = r.skip;
    a->start();
    int f = 0;
    bool done = false;
    while (!done && f < 20) {
      ++f;
      world->frame_advance(0.1f);
      if (f == 1 || f == 3) body->raise_signal(entity::ANIM_ACTION);
      done = a->update(0.1f);
    }
    EXPECT_EQ(weapons.launches.size(), r.throws);
    a->stop();
    a->release();
  }
}

TEST_F(ItemAction, a_launch_at_a_moving_entity_aims_where_it_is_at_the_action_signal) {
  clip(body, "LAUNCH", "launch", 0.45f);
  fake_item* launcher = make_item("ROCKETS", false, true);
  weapons[*launcher].speed = 20.0f;
  entity* target = make_target("RUNNER", vector3d(0.0f, 0.0f, 10.0f));
  auto* a = take<item_launch_action>();
  a->init_at_entity(launcher, target, false);
  a->start();
  EXPECT_FALSE(frame(a));
  // The target moves from straight ahead to the side after the launch has started but before the
  // signal. An aim fixed at the start would send the projectile along +z instead of toward +x.
  target->set_abs_position(vector3d(10.0f, 0.0f, 0.0f));
  body->raise_signal(entity::ANIM_ACTION);
  EXPECT_FALSE(frame(a));
  ASSERT_EQ(weapons.launches.size(), 1u);
  const vector3d aim_point = ai_entity_aim_point(target, true);
  expect_near(weapons.launches[0].target_point, aim_point, "the target point at the signal");
  expect_near(weapons.launches[0].velocity, loco_math::unit(aim_point - body->get_abs_position()) * 20.0f, "velocity");
  EXPECT_EQ(weapons.launches[0].target, target);
  // Two frames have played 0.2 s of the 0.45 s clip, so about three more bring it to its end and
  // stop the loop.
  while (!frame(a)) {
  }
  EXPECT_EQ(weapons.launches.size(), 1u) << "the end does not launch again";
  a->stop();
  a->release();
}

TEST_F(ItemAction, keep_item_aim_fires_along_the_own_aim_while_the_guided_projectile_gets_the_target) {
  fake_item* launcher = make_item("ROCKETS", false, true);
  entity* rocket = make_entity("ROCKET");
  weapons[*launcher].aim = vector3d(0.0f, 1.0f, 0.0f);
  // The projectile is the same in all rows, so the item's flags alone decide whether it is guided:
  // either of the two bits is enough, and with neither no guidance is given.
  weapons[*launcher].projectile = rocket;
  struct row {
    uint32_t flags;
    size_t guided;
  } rows[] = {{0x10000, 1}, {0x80000000u, 1}, {0x0, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    weapons.launches.clear();
    weapons.guidance_targets.clear();
    weapons[*launcher].flags = r.flags;
    auto* a = take<item_launch_action>();
    // The point lies level and to the side while the item's aim is straight up, so the launch and
    // the guidance can be told apart by where each one goes.
    a->init_at_point(launcher, vector3d(5.0f, 0.0f, 5.0f), true);
    a->start();
    EXPECT_TRUE(a->update(0.1f));
    ASSERT_EQ(weapons.launches.size(), 1u);
    expect_near(weapons.launches[0].aim, vector3d(0.0f, 1.0f, 0.0f), "its own aim");
    ASSERT_EQ(weapons.guidance_targets.size(), r.guided);
    if (r.guided != 0) expect_near(weapons.guidance_targets[0], vector3d(5.0f, 0.0f, 5.0f), "guidance");
    a->stop();
    a->release();
  }
}

TEST_F(ItemAction, a_guided_launch_along_the_own_aim_steers_1000_ahead_of_the_projectile) {
  fake_item* launcher = make_item("ROCKETS", false, true);
  entity* rocket = make_entity("ROCKET");
  weapons[*launcher].flags = 0x10000;
  weapons[*launcher].projectile = rocket;
  auto* a = take<item_launch_action>();
  a->init_own_aim(launcher, false);
  a->start();
  a->update(0.1f);
  ASSERT_EQ(weapons.guidance_targets.size(), 1u);
  // With no target there is no point to steer to, so one is made far down the line. It is measured
  // from the thrower's position, along the facing of the rocket and not of the thrower.
  const vector3d ahead = body->get_abs_position() +
                         rocket->get_abs_po()->get_z_facing() * 1000.0f;
  expect_near(weapons.guidance_targets[0], ahead, "1000 along the projectile's forward axis");
  a->stop();
  a->release();
}

TEST_F(ItemAction, a_fan_spreads_its_projectiles_evenly_about_the_axis_and_a_single_one_flies_straight) {
  struct row {
    // The spread of 1 radian is centred on the target line and split into count - 1 steps: five
    // projectiles lie 0.25 apart from -0.5 to 0.5, and two sit at the ends. A single one has no
    // step to divide by and goes down the middle.
    int count;
    std::vector<float> angles;
  } rows[] = {{5, {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f}}, {1, {0.0f}}, {2, {-0.5f, 0.5f}}};
  fake_item* launcher = make_item("SPREADER", false, true);
  weapons[*launcher].aim = vector3d(0.0f, 1.0f, 0.0f);
  weapons[*launcher].speed = 3.0f;
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d point(0.0f, 0.0f, 10.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.count);
    weapons.launches.clear();
    auto* a = item_fan_launch_action::cache::acquire(ai.goals[0]);
    // The axis is given with length 2, and the angles must still come out right, so its length
    // must not affect the turn.
    a->init_at_point(launcher, point, r.count, vector3d(0.0f, 2.0f, 0.0f), 1.0f);
    a->start();
    EXPECT_TRUE(a->update(0.1f));
    ASSERT_EQ(weapons.launches.size(), r.angles.size());
    const vector3d aimed = loco_math::unit(point - body->get_abs_position());
    // The launches are compared by index, so the fan must also fire in order from the most
    // negative angle to the most positive.
    for (size_t i = 0; i < r.angles.size(); ++i) {
      const vector3d v = loco_math::unit(weapons.launches[i].velocity);
      // Measured in the sense of the engine's turns (po::make_rotate_axis).
      const float angle = std::atan2(vector3d_dot(vector3d_cross(v, aimed), up), vector3d_dot(aimed, v));
      EXPECT_NEAR(angle, r.angles[i], eps) << i;
      EXPECT_NEAR(weapons.launches[i].velocity.length(), 3.0f, eps);
    }
    // Each launch needs an aim of its own, so this checks that the item has its first aim again
    // after the whole fan and not the last projectile's.
    expect_near(weapons[*launcher].aim, up, "the aim is put back");
    a->stop();
    a->release();
  }
}

TEST_F(ItemAction, a_zero_direction_reaches_the_item_unnormalised) {
  fake_item* grenade = make_item("GRENADE", false, true);
  auto* a = take<item_throw_action>();
  a->init_with_direction(grenade, vector3d(0.0f, 0.0f, 0.0f), 4.0f);
  a->start();
  a->update(0.1f);
  ASSERT_EQ(weapons.launches.size(), 1u);
  // Dividing by a length of zero would give NaN, and a comparison with NaN fails, so this catches
  // an action that normalises without looking at the length.
  expect_near(weapons.launches[0].aim, vector3d(0.0f, 0.0f, 0.0f), "no NaN from a zero vector");
  a->stop();
  a->release();
}

TEST_F(ItemAction, a_melee_item_swings_the_first_animation_the_table_has_with_its_reach) {
  // Each row drops the name that won the row before, which shows the order of preference. The last
  // body has a clip but none of the three names, so the action settles for PUNCH.
  struct row {
    std::vector<const char*> sets;
    const char* chosen;
  } rows[] = {
      {{"USE_BAT_R", "USE_BAT", "USE_MELEE_ITEM"}, "USE_BAT_R"},
      {{"USE_BAT", "USE_MELEE_ITEM"}, "USE_BAT"},
      {{"USE_MELEE_ITEM"}, "USE_MELEE_ITEM"},
      {{"KICK"}, "PUNCH"},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.chosen);
    entity* e = make_entity(("SWINGER" + std::to_string(n++)).c_str());
    for (const char* s : r.sets) clip(e, s, "swing", 0.5f);
    fake_item* bat = make_item(("BAT_" + std::to_string(n)).c_str(), false, false);
    // The items are created under different names to keep their ids apart, then all called BAT,
    // since the animation names are built from the item's name.
    bat->item_name = pooled_string("BAT");
    weapons[*bat].limb = pooled_string("BIP01 R HAND");
    weapons[*bat].damage_mod = 1.5f;
    auto* a = melee_item_action::cache::acquire(ai_of(e).goals[0]);
    a->init(bat, 7, 3);
    EXPECT_EQ(a->anim_name, pooled_string(r.chosen));
    // The sound group is USE_BAT in every row, whichever animation was chosen, even when the swing
    // falls back to PUNCH.
    EXPECT_EQ(a->sound_group, pooled_string("USE_BAT"));
    EXPECT_EQ(a->channel, 7);
    EXPECT_EQ(a->damage_kind, 3);
    // The reach comes from the item's damage_mod, set to 1.5 above.
    EXPECT_EQ(a->reach, 1.5f);
    // The action was set up but never started, so it is released without a stop.
    a->release();
  }
}

}  // namespace
}  // namespace zv
