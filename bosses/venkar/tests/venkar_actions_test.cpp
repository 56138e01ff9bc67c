// The venkar's pooled actions: the tail blast's ticks and its early end, the ground punch's
// invulnerability and strike, the grab's catch, hold and end damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "bosses/venkar/tests/venkar_fixture.h"
#include "bosses/venkar/venkar_actions.h"
#include "bosses/venkar/venkar_goals.h"
#include "core/testing/math_expect.h"
#include "entity/base/entity.h"

namespace zv {
namespace {

using testing_support::venkar_hooks;

class VenkarActions : public testing_support::venkar_test {
protected:
  // The actions' owner: a goal the boss's AI owns.
  VenkarActions() : owned(new venkar_test_goal(boss_ai)) { boss_ai->add_goal(owned); }

  venkar_test_goal* owned;
};

TEST_F(VenkarActions, the_tail_blast_ticks_every_tenth_of_a_second_and_ends_early_once_the_target_is_hit) {
  const struct {
    float target_distance;
    bool hit_early;
  } cases[] = {{2.0f, true}, {30.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target_distance);
    entity* hero = victim(c.target_distance < 10.0f ? "NEAR" : "FAR", {0.0f, 0.05f, c.target_distance});
    boss_ai->threat.target = hero;
    venkar_hooks.clear();
    auto* a = venkar_tail_blast_action::cache::acquire(owned);
    a->init(boss->get_abs_position(), 5.0f, 8.0f, 9.0f, 2.25f, 0.75f);
    EXPECT_GE(a->duration, 1.5f);
    EXPECT_LE(a->duration, 3.0f);
    a->start();
    EXPECT_EQ(slot(boss, 10), "tail_blast_launch");
    EXPECT_NE(boss_ai->flags & 0x40000, 0u);
    float blasting_time = 0.0f;
    int frames = 0;
    while (!step(a) && frames < 400) {
      ++frames;
      if (a->blasting) blasting_time += dt;
    }
    ASSERT_LT(frames, 400);
    if (c.hit_early) {
      EXPECT_EQ(a->blasts, 1) << "the hit on the target ends the blast at its first tick";
      EXPECT_EQ(lost(hero), 8);
    } else {
      // The drawn time runs from the start, the 0.5 s launch included.
      EXPECT_NEAR(static_cast<float>(a->blasts), (a->duration - 0.5f) / 0.1f, 1.5f);
      EXPECT_LE(blasting_time, a->duration + dt);
      EXPECT_EQ(lost(hero), 0);
    }
    ASSERT_GE(venkar_hooks.size(), 2u);
    EXPECT_EQ(venkar_hooks[0], "venkar_tail_attack 0.00 0.25 0.00") << "the ground below the boss";
    EXPECT_EQ(std::count(venkar_hooks.begin(), venkar_hooks.end(), "kill_venkar_tail_attack"), 1);
    end(a);
    EXPECT_EQ(std::count(venkar_hooks.begin(), venkar_hooks.end(), "kill_venkar_tail_attack"), 1)
        << "stop after the landing ends nothing twice";
    EXPECT_EQ(boss_ai->flags & 0x40000, 0u);
    EXPECT_NE(boss_ai->flags & 0x200, 0u);
    remove(hero);
  }
}

TEST_F(VenkarActions, a_tail_blast_stopped_while_blasting_ends_the_level_effect_once) {
  auto* a = venkar_tail_blast_action::cache::acquire(owned);
  a->init(boss->get_abs_position(), 5.0f, 8.0f, 9.0f, 2.25f, 0.0f);
  a->start();
  for (int i = 0; i < 15 && !a->blasting; ++i) step(a);
  ASSERT_TRUE(a->blasting);
  EXPECT_EQ(slot(boss, 9), "tail_blast_loop");
  end(a);
  EXPECT_EQ(std::count(venkar_hooks.begin(), venkar_hooks.end(), "kill_venkar_tail_attack"), 1);
  EXPECT_EQ(slot(boss, 9), "");
}

TEST_F(VenkarActions, the_ground_punch_is_invulnerable_from_start_to_stop_and_blasts_at_its_strike) {
  entity* near = victim("NEAR", {0.0f, 0.05f, 3.0f});
  entity* far = victim("FAR", {0.0f, 0.05f, 12.0f});
  auto* a = venkar_ground_punch_action::cache::acquire(owned);
  a->init(9.0f, 30.0f);
  a->start();
  run_script();
  EXPECT_NE(boss->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(slot(boss, 10), "punch_ground");
  ASSERT_FALSE(venkar_hooks.empty());
  EXPECT_EQ(venkar_hooks[0], "venkar_ground_punch 0.00 0.25 0.00");
  EXPECT_FALSE(step(a));
  EXPECT_EQ(lost(near), 0) << "nothing before the strike";
  boss->raise_signal(entity::ANIM_ACTION);
  step(a);
  EXPECT_EQ(lost(near), 30);
  EXPECT_EQ(lost(far), 0);
  EXPECT_NE(boss->flag_word2 & F2_INVULNERABLE, 0u);
  int frames = 0;
  while (!step(a) && frames < 100) ++frames;
  EXPECT_NE(boss->flag_word2 & F2_INVULNERABLE, 0u) << "until it is stopped";
  end(a);
  EXPECT_EQ(boss->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(boss_ai->flags & 0x40000, 0u);
}

TEST_F(VenkarActions, the_grab_holds_a_victim_found_within_2_at_its_mark_and_always_deals_20_at_the_end) {
  const struct {
    float distance;
    int32_t kind;
    bool caught;
    const char* boss_anim;
    const char* victim_anim;
  } cases[] = {{1.5f, venkar_grab_action::STING, true, "grab_sting", "rct_venkar_grab_sting"},
               {1.9f, venkar_grab_action::THROW, true, "grab_throw", "rct_venkar_grab_throw"},
               {2.5f, venkar_grab_action::STING, false, "grab_leap_miss", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    entity* hero = victim("HERO", {0.0f, 0.05f, c.distance});
    clip(hero, "RCT_VENKAR_GRAB_STING", "rct_venkar_grab_sting", 0.5f);
    clip(hero, "RCT_VENKAR_GRAB_THROW", "rct_venkar_grab_throw", 0.5f);
    ai_component& hero_ai = ai_of(hero);
    auto* a = venkar_grab_action::cache::acquire(owned);
    a->init(hero, c.kind, 0.0f);
    a->start();
    EXPECT_EQ(slot(boss, 10), "grab_leap_miss");
    EXPECT_FALSE(step(a));
    boss->raise_signal(entity::ANIM_ACTION);
    EXPECT_FALSE(step(a));
    EXPECT_EQ(a->caught, c.caught);
    EXPECT_EQ(slot(boss, 10), c.boss_anim);
    EXPECT_EQ(slot(hero, 10), c.victim_anim);
    if (c.caught) {
      EXPECT_TRUE(test::vec_near(hero->get_abs_position(), vector3d(0.0f, 0.05f, 1.2f), 1e-3f));
      EXPECT_EQ(hero_ai.get_disable_count(), 1);
      EXPECT_EQ((hero_ai.flags & 0x4000) != 0, c.kind == venkar_grab_action::STING);
      EXPECT_EQ((hero_ai.flags & 0x8000) != 0, c.kind == venkar_grab_action::THROW);
    }
    EXPECT_EQ(lost(hero), 0) << "no damage before the end";
    int frames = 0;
    while (!step(a) && frames < 100) {
      ++frames;
      advance_anims(hero);
    }
    EXPECT_EQ(lost(hero), 20);
    EXPECT_EQ(damage_of(hero).last_hit.kind, 1);
    end(a);
    EXPECT_EQ(hero_ai.get_disable_count(), 0) << "the victim's AI is given back";
    EXPECT_EQ(boss_ai->flags & 0x40000, 0u);
    remove(hero);
  }
}

TEST_F(VenkarActions, a_grab_without_a_victim_or_whose_victim_goes_holds_nobody_and_hurts_nobody) {
  auto* none = venkar_grab_action::cache::acquire(owned);
  none->init(nullptr, venkar_grab_action::STING, 1.0f);
  none->start();
  boss->raise_signal(entity::ANIM_ACTION);
  int frames = 0;
  while (!step(none) && frames < 100) ++frames;
  EXPECT_FALSE(none->caught);
  end(none);

  entity* hero = victim("HERO", {0.0f, 0.05f, 1.0f});
  auto* gone = venkar_grab_action::cache::acquire(owned);
  gone->init(hero, venkar_grab_action::STING, 1.0f);
  gone->start();
  step(gone);
  remove(hero);
  boss->raise_signal(entity::ANIM_ACTION);
  frames = 0;
  while (!step(gone) && frames < 100) ++frames;
  EXPECT_FALSE(gone->caught);
  EXPECT_EQ(gone->victim.get(), nullptr);
  end(gone);
}

}  // namespace
}  // namespace zv
