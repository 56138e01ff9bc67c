/*
 * Steps the helicopter's weapon actions by hand and checks what the recording weapon double saw:
 * trigger pulls, barrels, launch records and the guidance written on a rocket. The helpers take an
 * action from its class's cache, set its fields and start it on a rocket-test goal; the test then
 * calls update with a fixed step, which returns true once the action is done. Tests that shoot
 * call arm() first, because starting an action without its weapon on the body ends in a fatal
 * report.
 */
#include <gtest/gtest.h>

#include <string>

#include "bosses/helicopter/tests/helicopter_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fatal_text;

class UlmarActions : public testing_support::helicopter_test {
protected:
  ai_goal& owner_goal() { return goal<ulmar_rocket_test_goal>("ulmar_rocket_test:"); }
  // The helpers below write the action's fields between acquire and this call, so that it starts
  // with its final values.
  template <class A>
  A& started(A* a) {
    owner_goal().start_action(a);
    return *a;
  }
  ulmar_machine_gun_action& machine_gun(float duration) {
    auto* a = ulmar_machine_gun_action::cache::acquire(&owner_goal());
    a->duration = duration;
    return started(a);
  }
  ulmar_rocket_action& rockets(bool homing, int count) {
    auto* a = ulmar_rocket_action::cache::acquire(&owner_goal());
    a->homing = homing;
    a->count = count;
    return started(a);
  }
  ulmar_strafe_rocket_action& strafe_rockets(int count) {
    auto* a = ulmar_strafe_rocket_action::cache::acquire(&owner_goal());
    a->count = count;
    return started(a);
  }
};

TEST_F(UlmarActions, the_machine_gun_fires_ten_a_second_from_alternating_barrels_for_its_duration) {
  arm();
  auto& a = machine_gun(3.0f);
  EXPECT_EQ(gun->events, (std::vector<std::string>{"draw", "hide"}));
  const float dt = 1.0f / 60.0f;
  int frames = 0;
  while (!a.update(dt)) {
    ASSERT_LT(++frames, 400);
  }
  // The loop counts the updates that returned false, so the finishing one is frames + 1: 3 s at
  // 1/60 is 180 updates.
  EXPECT_NEAR(static_cast<float>(frames + 1) * dt, 3.0f, dt * 1.01f) << "done once the duration has run";
  const int shots = pulls(gun);
  // A shot on the first update and then every 6 frames makes 30 in 180 updates; gaps stretched to
  // 7 frames by rounding make 26.
  EXPECT_GE(shots, 26);
  EXPECT_LE(shots, 30);
  ASSERT_EQ(weapons.barrels.size(), static_cast<size_t>(shots));
  for (size_t i = 0; i < weapons.barrels.size(); ++i) {
    EXPECT_EQ(weapons.barrels[i], i % 2 == 0 ? "BARRELBASER" : "BARRELBASEL") << i;
  }
  for (entity* u : weapons.users) EXPECT_EQ(u, body);
}

TEST_F(UlmarActions, a_machine_gun_without_duration_runs_until_released_and_shoots_on_its_first_update) {
  arm();
  // A negative duration means no end; the loop below covers 50 s. The first update is far shorter
  // than the 0.1 s between shots, so its pull shows that no gap is waited out first.
  auto& a = machine_gun(-1.0f);
  EXPECT_FALSE(a.update(0.01f));
  EXPECT_EQ(pulls(gun), 1);
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(a.update(0.05f));
}

TEST_F(UlmarActions, a_salvo_of_four_takes_three_quarters_of_a_second_and_sets_the_pod_unlimited) {
  arm();
  // Fewer rockets than the salvo needs: the start overwrites the count with -1, so this stock
  // doesn't cut the salvo short.
  pod->count = 3;
  auto& a = rockets(false, 4);
  EXPECT_EQ(pod->count, -1);
  EXPECT_EQ(pod->events, (std::vector<std::string>{"draw", "hide"}));
  const float dt = 0.01f;
  std::vector<int> launch_frames;
  for (int frame = 1; frame < 200; ++frame) {
    const int before = pulls(pod);
    const bool done = a.update(dt);
    if (pulls(pod) > before) launch_frames.push_back(frame);
    if (done) break;
  }
  ASSERT_EQ(launch_frames.size(), 4u);
  EXPECT_EQ(launch_frames.front(), 1);
  // Four launches have three gaps of 0.25 s between them, hence 0.75 s; the upper bound leaves
  // room for gaps that end a frame late.
  const float span = static_cast<float>(launch_frames.back() - launch_frames.front()) * dt;
  EXPECT_GE(span, 0.75f - 1e-4f);
  EXPECT_LE(span, 0.75f + 4 * dt);
}

TEST_F(UlmarActions, each_rocket_kind_writes_its_launch_record_and_guidance) {
  struct row {
    const char* name;
    int kind;  // 0 strafe, 1 homing, 2 straight
    bool record_target;
    vector3d point;
    uint32_t mode_before, mode_after;
    float accuracy;
  };
  // The helicopter at (0, 20, 0) facing +z; the target at (30, 0, 40), 50 away.
  const vector3d heli(0, 20, 0), aim(30, 0, 40);
  const vector3d line = (aim - heli) * (1.0f / (aim - heli).length());
  // Each row gives the rocket mode bits other than the expected ones, so a launch that wrote
  // nothing would fail. Homing records the target and a point 4000 out along the line to it,
  // straight a point 4000 ahead of the nose, and strafe the target's position without the target.
  const row rows[] = {
      {"strafe", 0, false, aim, physical_behaviour::GUIDED, physical_behaviour::POINT_GUIDED, 0.99f},
      {"homing", 1, true, heli + line * 4000.0f, physical_behaviour::POINT_GUIDED, physical_behaviour::GUIDED, 1.0f},
      {"straight", 2, false, heli + vector3d(0, 0, 4000), physical_behaviour::GUIDED | physical_behaviour::POINT_GUIDED,
       0u, 1.0f},
  };
  arm();
  put(body, heli);
  put(target, aim);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* shot = rocket(r.name, r.mode_before);
    weapons[*pod].next_projectiles = {shot};
    ai_action* a = r.kind == 0 ? static_cast<ai_action*>(&strafe_rockets(1)) : &rockets(r.kind == 1, 1);
    EXPECT_TRUE(a->update(0.01f));
    ASSERT_FALSE(weapons.launches.empty());
    const testing_support::weapon_launch& l = weapons.launches.back();
    EXPECT_TRUE(l.globals_set);
    EXPECT_EQ(l.target, r.record_target ? target : nullptr);
    EXPECT_TRUE(vec_near(l.target_point, r.point, 0.05f));
    EXPECT_EQ(guidance(shot).mode_flags, r.mode_after);
    EXPECT_FLOAT_EQ(guidance(shot).accuracy, r.accuracy);
    EXPECT_EQ(weapons.users.back(), body);
  }
}

TEST_F(UlmarActions, a_launch_that_makes_no_new_rocket_leaves_the_last_rocket_alone) {
  arm();
  entity* first = rocket("FIRST", physical_behaviour::POINT_GUIDED);
  weapons[*pod].next_projectiles = {first};
  auto& a = rockets(true, 2);
  a.update(0.01f);
  EXPECT_EQ(guidance(first).mode_flags, physical_behaviour::GUIDED);
  // A marker: if the second pull took the old rocket for a new one, the action would write its
  // guidance bits over this value.
  guidance(first).mode_flags = 0x4;
  for (int i = 0; i < 40 && !a.update(0.01f); ++i) {
  }
  EXPECT_EQ(pulls(pod), 2);
  EXPECT_EQ(guidance(first).mode_flags, 0x4u) << "the second pull made nothing";
  weapons[*pod].projectile = nullptr;
  auto& b = strafe_rockets(1);
  EXPECT_TRUE(b.update(0.01f)) << "no rocket at all: nothing to guide";
}

TEST_F(UlmarActions, rocket_salvos_that_need_a_target_end_without_a_shot_once_it_is_gone) {
  struct row {
    const char* name;
    int kind;  // 0 strafe, 1 homing, 2 straight
    int pulls_after_loss;
  };
  const row rows[] = {{"strafe", 0, 1}, {"homing", 1, 1}, {"straight needs none", 2, 2}};
  arm();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    weapons.triggers.clear();
    ai().threat.target = entity_handle(target);
    ai_action* a = r.kind == 0 ? static_cast<ai_action*>(&strafe_rockets(4)) : &rockets(r.kind == 1, 4);
    EXPECT_FALSE(a->update(0.01f));
    ai().threat.target = entity_handle();
    bool done = false;
    // 0.3 s covers one more gap of 0.25 s but not two, so the straight salvo reaches its second
    // pull while the others stay at the one before the loss.
    for (int i = 0; i < 30 && !done; ++i) done = a->update(0.01f);
    EXPECT_EQ(pulls(pod), r.pulls_after_loss);
    if (r.kind != 2) {
      EXPECT_TRUE(a->update(0.01f)) << "done at once";
    }
  }
  ai().threat.target = entity_handle();
  weapons.triggers.clear();
  EXPECT_TRUE(rockets(true, 4).update(0.01f));
  EXPECT_TRUE(strafe_rockets(4).update(0.01f));
  EXPECT_EQ(pulls(pod), 0);
}

TEST_F(UlmarActions, a_helicopter_without_its_weapons_ends_with_the_brain_weapon_report) {
  struct row {
    const char* name;
    int kind;  // 0 machine gun, 1 strafe rockets, 2 rockets
    const char* text;
  };
  const row rows[] = {
      {"machine gun", 0, "ULMARCHOPPER_MACHINEGUN item was not added as a brain weapon to GRUNT"},
      {"strafe rockets", 1, "ULMARCHOPPER_ROCKET item was not added as a brain weapon to GRUNT"},
      {"rockets", 2, "ULMARCHOPPER_ROCKET item was not added as a brain weapon to GRUNT"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ai_goal& g = owner_goal();
    // The body carries neither weapon here, as arm() isn't called. The start runs inside
    // fatal_text, which returns the report as text.
    const std::string report = fatal_text([&] {
      if (r.kind == 0) {
        ulmar_machine_gun_action::cache::acquire(&g)->start();
      } else if (r.kind == 1) {
        ulmar_strafe_rocket_action::cache::acquire(&g)->start();
      } else {
        ulmar_rocket_action::cache::acquire(&g)->start();
      }
    });
    EXPECT_NE(report.find(r.text), std::string::npos) << report;
  }
}

}  // namespace
}  // namespace zv
