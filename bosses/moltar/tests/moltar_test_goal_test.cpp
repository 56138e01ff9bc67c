// The moltar's try-out goal: it stands where it was activated with its machete drawn, no hit ever
// hurts it, and the hits of a throw's time earn one throw of the target toward the pit (or the
// origin) once the goal is free again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/actions/grapple_actions.h"
#include "ai/actions/weapon_actions.h"
#include "bosses/moltar/tests/moltar_fixture.h"
#include "core/signal/signal.h"
#include "core/testing/math_expect.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

// Puts the hero into the world's first hero slot for the length of a test and empties the slot
// again afterwards, so no pointer to this hero stays behind. Throws are detected through the
// grapple action cache: mark the instances, run a frame, then collect those whose mark is gone.
class MoltarTestGoal : public testing_support::moltar_test {
protected:
  MoltarTestGoal() { world->heroes[0] = hero; }
  ~MoltarTestGoal() override { world->heroes[0] = nullptr; }

  moltar_test_goal& test_goal() {
    auto& g = goal<moltar_test_goal>("moltar_test:");
    ai().current_goal = &g;
    g.activate();
    return g;
  }
  // Marks every grapple instance so that the next ones taken show: a taken one has its throw set.
  static void mark_grapples() {
    for (ai_action* a : grapple_action::cache::free_list()) static_cast<grapple_action*>(a)->throw_speed = -1.0f;
  }
  // Both lists are searched because a grapple may be acquired and already released within one
  // frame. The mark is a throw_speed of -1; setting up a throw overwrites it.
  static std::vector<grapple_action*> grapples_taken() {
    std::vector<grapple_action*> out;
    for (auto* list : {&grapple_action::cache::free_list(), &grapple_action::cache::used_list()}) {
      for (ai_action* a : *list) {
        auto* g = static_cast<grapple_action*>(a);
        if (g->throw_speed != -1.0f) out.push_back(g);
      }
    }
    return out;
  }
  void think(moltar_test_goal& g) {
    mark_grapples();
    // mark_grapples() covers the free list, so what is still found here sits in the used list from
    // an earlier frame. It is marked too, and after think() just the newly set throws show.
    for (grapple_action* taken : grapples_taken()) taken->throw_speed = -1.0f;
    g.think(dt);
  }
};

TEST_F(MoltarTestGoal, it_draws_its_machete_idles_in_combat_pose_and_always_asks_for_ten) {
  auto& g = test_goal();
  EXPECT_FLOAT_EQ(g.compute_priority(0.0f), 10.0f);
  auto* draw = listed<draw_weapon_action>(g);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->item.get(), machete);
  EXPECT_EQ(slot(0), "combat_idle");
  EXPECT_TRUE(test::vec_near(moltar_test_goal::home_position, {0, 0.5f, 0}));
  g.deactivate();
  EXPECT_EQ(slot(0), "");
}

TEST_F(MoltarTestGoal, no_hit_hurts_it_and_each_sets_a_throw_pending) {
  auto& g = test_goal();
  // Armour is given as well, because a hit could otherwise be soaked up there and still report 0
  // damage to hit points.
  damage_of(body).armor_points.set_max(100);
  damage_of(body).armor_points.set(100);
  for (int kind : {1, 3, 5, 6, 7}) {
    SCOPED_TRACE(kind);
    g.throw_pending = false;
    EXPECT_EQ(hit_moltar(kind, 40), 0);
    EXPECT_EQ(damage_of(body).armor_points.value, 100);
    EXPECT_TRUE(g.throw_pending);
  }
}

TEST_F(MoltarTestGoal, hits_during_a_throw_earn_one_more_throw_once_it_is_over) {
  auto& g = test_goal();
  // Activation lists an action that draws the machete. It is released so that the PUNCH below is
  // the one thing keeping the goal busy.
  g.release_all_actions();
  auto* busy = anim_action::cache::acquire(&g);
  busy->init(pooled_string("PUNCH"), 7, pooled_string(), false, false, false, true, false, 1.0f);
  g.start_action(busy);
  // The pending throw is a flag and not a count, so three hits leave the same state as one.
  for (int i = 0; i < 3; ++i) hit_moltar(6);
  think(g);
  EXPECT_TRUE(grapples_taken().empty()) << "busy: the throw waits";
  EXPECT_TRUE(g.throw_pending);
  g.release_all_actions();
  think(g);
  EXPECT_EQ(grapples_taken().size(), 1u);
  EXPECT_FALSE(g.throw_pending);
  g.release_all_actions();
  think(g);
  EXPECT_TRUE(grapples_taken().empty()) << "three hits, one throw";
}

TEST_F(MoltarTestGoal, the_throw_aims_at_the_pit_or_without_one_at_the_origin) {
  put_hero({0, 0.5f, 1});
  // The body is moved before the goal is activated, so (5, 5) becomes the place it is held at and
  // think() doesn't pull it away.
  body->set_rel_position({5, 0.5f, 5});
  auto& g = test_goal();
  g.release_all_actions();
  struct row {
    const char* name;
    bool pit;
    float expect_x_sign;
  };
  // From the hero at x = 0: the origin lies along -z, the pit along +x.
  const row rows[] = {{"no pit: toward the origin", false, 0.0f}, {"the pit at +x", true, 1.0f}};
  // The row without a pit has to run first, since the marker stays once it is made.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.pit) marker("THROW_PIT_TARGET", {12, 0.5f, 1});
    hit_moltar(6);
    think(g);
    const std::vector<grapple_action*> taken = grapples_taken();
    ASSERT_EQ(taken.size(), 1u);
    const vector3d d = taken[0]->throw_direction;
    if (r.pit) {
      EXPECT_GT(d.x, 0.5f);
    } else {
      EXPECT_LT(d.z, 0.0f);
      EXPECT_NEAR(d.x, 0.0f, 1e-3f);
    }
    // Frees the goal again; a grapple still running would make the next row's throw wait.
    g.release_all_actions();
  }
}

TEST_F(MoltarTestGoal, it_is_held_at_the_place_of_the_last_activation_of_any_test_goal) {
  auto& g = test_goal();
  g.release_all_actions();
  body->set_rel_position({3, 0.5f, 4});
  g.think(dt);
  EXPECT_TRUE(test::vec_near(body->get_abs_position(), {0, 0.5f, 0}));
  // Another moltar's test goal activated elsewhere moves the shared place.
  entity* other = make_entity("OTHER_MOLTAR");
  put(other, {7, 0.5f, 7});
  read(ai_of(other), "goals: moltar_test: chunkend chunkend");
  // The goal just read is the last in the other entity's list. Activating it overwrites the static
  // home_position, so the first goal's next think() carries its own body to (7, 7).
  ai_goal* second = ai_of(other).goals.back();
  second->activate();
  g.think(dt);
  EXPECT_TRUE(test::vec_near(body->get_abs_position(), {7, 0.5f, 7}));
  second->deactivate();
}

TEST_F(MoltarTestGoal, the_callback_goes_with_deactivation_or_with_the_goal) {
  for (bool deactivate_first : {true, false}) {
    SCOPED_TRACE(deactivate_first ? "deactivated" : "destroyed while active");
    moltar_test_goal* g = &test_goal();
    // Copied before the goal goes, as g can't be read after drop_goal(). A nonzero id shows that a
    // callback was registered at all.
    const int32_t id = g->damage_callback.id();
    ASSERT_NE(id, 0);
    if (deactivate_first) g->deactivate();
    drop_goal(g);
    signal* s = body->find_signal(entity::DAMAGED);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->remove_callback(id));
    EXPECT_EQ(hit_moltar(6), 10);
    // The hit above cost 10 points; the second pass starts from full health again.
    set_hit_points(1000);
  }
}

}  // namespace
}  // namespace zv
