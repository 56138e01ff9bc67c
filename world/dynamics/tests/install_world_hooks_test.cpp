// The world's answers to the entity system (world/world_hooks.h) once the program installed them:
// each goes to the running world, and answers its entry's default while there is none.
#include <gtest/gtest.h>

#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "world/dynamics/install_world_hooks.h"
#include "world/dynamics/tests/scene_fixture.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

class InstallWorldHooks : public testing_support::scene_test {
protected:
  InstallWorldHooks() { install_world_hooks(); }
  // Members are initialised before the constructor's body runs, so install_world_hooks comes after
  // this empty set and its entries are the ones tested.
  testing_support::scoped_hooks<get_world_hooks, set_world_hooks> kept{world_hooks{}};
  // Bound before the hooks are installed: the tests rely on get_world_hooks giving the same object
  // afterwards.
  const world_hooks& hooks = get_world_hooks();
};

TEST_F(InstallWorldHooks, effects_and_parked_copies_are_the_worlds) {
  load();
  // An effect is asked for by its bare name: "flash" below finds fx/flash.ent.
  write("fx/flash.ent", "NEWENT node flash entity chunkend\n");
  write("fx/spark.ent", "NEWENT node spark entity chunkend\n");
  po at;
  at.set_position(vector3d(3, 1, 0));
  entity* flash = hooks.spawn_effect("flash", at, 2.0f);
  ASSERT_NE(flash, nullptr);
  ASSERT_EQ(world->timed_entities.size(), 1u);
  EXPECT_EQ(world->timed_entities[0].e, flash);
  EXPECT_TRUE(test::vec_near(flash->get_abs_position(), vector3d(3, 1, 0)));

  entity* spark = hooks.get_cached_entity(pooled_string("fx\\spark.ent"), pooled_string());
  ASSERT_NE(spark, nullptr);
  // The world itself gives the same entity, so the hook shares its cache and keeps none of its
  // own.
  EXPECT_EQ(spark, world->get_cached_entity(pooled_string("fx\\spark.ent"), pooled_string()));
  EXPECT_TRUE(test::vec_near(spark->get_abs_position(), vector3d(-9000, -9000, -9000)));

  hooks.park_entity(flash);
  EXPECT_TRUE(test::vec_near(flash->get_abs_position(), vector3d(-9000, -9000, -9000)));
  EXPECT_FALSE(flash->is_active());
  // Null is accepted; the check is that the call returns.
  hooks.park_entity(nullptr);
}

TEST_F(InstallWorldHooks, the_hero_and_the_fog_are_the_worlds) {
  load();
  entity* hero = world->heroes[0];
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hooks.get_hero(0), hero);
  EXPECT_EQ(hooks.get_hero(1), world->heroes[1]);
  EXPECT_EQ(hooks.get_hero(-1), nullptr);
  // hero_slots is one past the last slot, so both ends of the range are covered.
  EXPECT_EQ(hooks.get_hero(world_dynamics_system::hero_slots), nullptr);
  world->set_fog_distances(5.0f, 250.0f);
  // The second of the two distances is the one reported.
  EXPECT_EQ(hooks.get_fog_distance(), 250.0f);
}

TEST_F(InstallWorldHooks, without_a_world_each_answers_its_default) {
  // The hooks were installed while a world existed, so each entry has to look for the world when
  // it is called, not once at installation.
  testing_support::scoped_no_instance<world_dynamics_system> no_world;
  EXPECT_EQ(hooks.get_hero(0), nullptr);
  EXPECT_EQ(hooks.spawn_effect("flash", po(), 1.0f), nullptr);
  EXPECT_EQ(hooks.get_cached_entity(pooled_string("fx\\spark.ent"), pooled_string()), nullptr);
  EXPECT_EQ(hooks.get_fog_distance(), 10000.0f);
}

}  // namespace
}  // namespace zv
