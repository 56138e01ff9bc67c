// The venkar's hide and test goals: the band keys, the own choice of crawling enemies as targets,
// facing the hero in the band, the relocation and hiding cycle, the path change, the move to the
// hero after 100 damage, the attack choice; the test goal's grab; and the goals' damage callbacks
// gone with the goals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/locomotion/crawl_locomotion.h"
#include "bosses/venkar/install_venkar_goals.h"
#include "bosses/venkar/tests/venkar_fixture.h"
#include "bosses/venkar/venkar_goals.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

using H = venkar_hide_goal;

// Each test starts with the hero in the world's first hero slot, 30 out along z. The slot is
// filled by hand, so the destructor empties it again; otherwise the world would go on pointing at
// this test's hero.
class VenkarHide : public testing_support::venkar_test {
protected:
  VenkarHide() {
    install_venkar_goals();
    hero = victim("HERO", {0.0f, 0.05f, 30.0f});
    world->heroes[0] = hero;
  }
  ~VenkarHide() override { world->heroes[0] = nullptr; }
  // Feeds a goals block to the AI's reader, takes the last goal in its list and makes it current
  // and active by hand. The cast is unchecked, so Goal has to be the class that the label creates.
  template <class Goal>
  Goal& goal(const std::string& label, const std::string& keys = "") {
    read(*boss_ai, "goals: " + label + " " + keys + " chunkend chunkend");
    auto& g = *static_cast<Goal*>(boss_ai->goals.back());
    boss_ai->current_goal = &g;
    g.activate();
    return g;
  }
  // An AI at p of the team word, crawling or not.
  entity* other(const char* name, const vector3d& p, bool crawler, uint32_t team = 0x00000100u) {
    ai_component& ai = at(name, p, team, 0x01000000u);
    if (crawler) {
      create_physical_interface(*ai.owner);
      read(ai, "locomotion: type crawl min_zip_dist 1000 max_zip_dist 2000 chunkend chunkend");
    }
    return ai.owner;
  }
  // One frame in the order priority, think, script. The frame may have any length: think(g,
  // 149.0f) passes 149 seconds in a single step.
  void think(ai_goal& g, float frame = dt) {
    g.compute_priority(frame);
    g.think(frame);
    run_script();
  }
  void hit(int amount) {
    damage_of(boss).apply_damage(nullptr, amount, 3, boss->get_abs_position(), vector3d(0, 0, -1), 0, packed_name(),
                                 vector3d(0, 0, 0));
  }

  entity* hero;
};

TEST_F(VenkarHide, the_band_keys_read_back_as_min_y_and_max_y_and_other_names_go_to_the_goal_base) {
  H& plain = goal<H>("venkar_hide:");
  EXPECT_FLOAT_EQ(plain.min_y, -9999.0f);
  EXPECT_FLOAT_EQ(plain.max_y, 9999.0f);
  H& g = goal<H>("venkar_hide:", "min_y -2.5 max_y 7");
  float out = 0.0f;
  ASSERT_TRUE(g.get_num(packed_name("MIN_Y"), out));
  EXPECT_FLOAT_EQ(out, -2.5f);
  ASSERT_TRUE(g.get_num(packed_name("MAX_Y"), out));
  EXPECT_FLOAT_EQ(out, 7.0f);
  EXPECT_TRUE(g.set_num(packed_name("MAX_Y"), 3.0f));
  EXPECT_FLOAT_EQ(g.max_y, 3.0f);
  EXPECT_TRUE(g.set_num(packed_name("PRIORITY_MOD"), 0.5f));
  EXPECT_FLOAT_EQ(g.priority_mod, 0.5f);
  EXPECT_FALSE(g.get_num(packed_name("FIDGET_TIME"), out)) << "not the idle goal's names";
  // The cooldown is drawn at random, so only its range can be checked, here 0.3 to 0.7.
  EXPECT_GE(g.attack_cooldown_value, 0.3f);
  EXPECT_LE(g.attack_cooldown_value, 0.7f);
  EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.0f) << "with or without a target";
  EXPECT_NE(boss_ai->flags & 0x40000, 0u);
}

TEST_F(VenkarHide, the_target_is_only_a_crawling_enemy_ai_within_10_never_the_hero) {
  H& g = goal<H>("venkar_hide:");
  // The hero at 2 and the walker at 3 are nearer than the crawlers that follow, so a choice by
  // distance alone would pick one of them.
  hero->set_rel_position({0.0f, 0.05f, 2.0f});
  other("WALKER", {0.0f, 0.05f, 3.0f}, false);
  other("FRIEND", {3.0f, 0.05f, 0.0f}, true, 0x01000000u);
  EXPECT_EQ(g.choose_target(), nullptr);
  // 10.5 is just past the limit of 10, so even a crawling enemy gives no target there.
  entity* far = other("FAR", {0.0f, 0.05f, 10.5f}, true);
  EXPECT_EQ(g.choose_target(), nullptr);
  entity* near = other("NEAR", {-8.0f, 0.05f, 0.0f}, true);
  entity* nearer = other("NEARER", {0.0f, 0.05f, -6.0f}, true);
  EXPECT_EQ(g.choose_target(), nearer);
  remove(nearer);
  EXPECT_EQ(g.choose_target(), near) << "a removed target reads as gone";
  // At 5 the far one is now closer than the current target at 8. That it is still passed over
  // shows that a target which qualifies is not traded for a nearer one.
  far->set_rel_position({0.0f, 0.05f, 5.0f});
  EXPECT_EQ(g.choose_target(), near) << "the current target is kept while it qualifies";
}

TEST_F(VenkarHide, without_a_target_it_faces_the_hero_only_strictly_inside_the_band) {
  // With the band 0 to 2, a hero at height 1 is faced, but not one at exactly 0 or 2: both ends
  // are exclusive.
  const struct {
    float hero_y;
    bool faces;
  } cases[] = {{1.0f, true}, {0.0f, false}, {2.0f, false}};
  H& g = goal<H>("venkar_hide:", "min_y 0 max_y 2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hero_y);
    hero->set_rel_position({10.0f, c.hero_y, 0.0f});
    auto& crawl = *static_cast<crawl_locomotion*>(boss_ai->loco);
    // Drops the commands of the case before, whose FACE would otherwise pass for a new one.
    crawl.clear_commands(true);
    g.relation.set_other(nullptr);
    g.update_movement(dt);
    EXPECT_EQ(!crawl.commands.empty() && crawl.commands.front()->name == packed_name("FACE"), c.faces);
  }
}

TEST_F(VenkarHide, after_150_seconds_without_a_target_it_relocates_every_frame) {
  H& g = goal<H>("venkar_hide:");
  // 149 and 1 add up to 150 over two frames, so the first frame shows that nothing happens early.
  think(g, 149.0f);
  EXPECT_FALSE(g.relocating);
  think(g, 1.0f);
  EXPECT_TRUE(g.relocating);
  for (int i = 0; i < 3; ++i) {
    // A marker value: if x still reads 99 after the frame, no new move was issued in it.
    boss_ai->loco->move_target = vector3d(99.0f, 99.0f, 99.0f);
    think(g);
    EXPECT_NE(boss_ai->loco->move_target.x, 99.0f) << "issued anew, frame " << i;
  }
}

TEST_F(VenkarHide, with_a_target_it_relocates_then_hides_10_seconds_then_draws_the_next_relocation) {
  H& g = goal<H>("venkar_hide:");
  other("CRAWLER", {0.0f, 0.05f, 8.0f}, true);
  // Makes the relocation due now, without waiting out its long draw.
  g.relocate_timer = 0.0f;
  think(g);
  EXPECT_TRUE(g.relocating);
  EXPECT_FALSE(g.hiding);
  // Arrival is faked: the flag reports the destination as reached, and the actions are released so
  // that none is left running when update_movement decides what comes next.
  boss_ai->flags |= ai_interface::DESTINATION_REACHED;
  g.release_all_actions();
  g.relation.set_other(g.choose_target());
  g.update_movement(dt);
  EXPECT_TRUE(g.hiding);
  g.update_movement(dt);
  EXPECT_TRUE(g.hiding) << "the spent relocation timer does not cut the hiding short";
  EXPECT_FALSE(g.relocating);
  // The 10 seconds of the test's name are the middle of a draw from 8 to 12. The next relocation
  // below is likewise 150 seconds, give or take 30.
  EXPECT_GE(g.hide_timer, 8.0f);
  EXPECT_LE(g.hide_timer, 12.0f);
  g.hide_timer = 0.0f;
  g.update_movement(dt);
  EXPECT_FALSE(g.hiding);
  EXPECT_GE(g.relocate_timer, 120.0f);
  EXPECT_LE(g.relocate_timer, 180.0f);
}

TEST_F(VenkarHide, a_change_of_the_path_causes_exactly_one_relocation) {
  H& g = goal<H>("venkar_hide:");
  other("CRAWLER", {0.0f, 0.05f, 8.0f}, true);
  // The graph exists from here on but is not yet the AI's path, so the first update_movement must
  // not relocate.
  path_graph* p = graph("HIDE_PATH", {{5, 0.05f, 5}, {-5, 0.05f, -5}});
  g.relation.set_other(g.choose_target());
  g.update_movement(dt);
  EXPECT_FALSE(g.relocating);
  boss_ai->set_path(p);
  g.update_movement(dt);
  EXPECT_TRUE(g.relocating);
  EXPECT_EQ(g.known_path, p);
  // Cleared by hand, so that a second relocation for the same path would show up after the next
  // update.
  g.relocating = false;
  g.update_movement(dt);
  EXPECT_FALSE(g.relocating);
}

TEST_F(VenkarHide, a_hundred_damage_sends_it_to_a_far_hero_on_about_its_level) {
  // The first hero is 20 away and level, the second too near at 14, the third 20 away but at
  // height 25.
  const struct {
    vector3d hero_at;
    bool goes;
  } cases[] = {{{0.0f, 0.05f, 20.0f}, true}, {{0.0f, 0.05f, 14.0f}, false}, {{0.0f, 25.0f, 20.0f}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hero_at.z);
    H& g = goal<H>("venkar_hide:");  // the AI's one hide goal, activated again
    // One goal object serves all cases, and a case in which it stays leaves 100 in the counter, so
    // the count has to restart here.
    g.damage_taken = 0;
    entity* crawler = other("CRAWLER", {0.0f, 0.05f, -8.0f}, true);
    hero->set_rel_position(c.hero_at);
    hit(60);
    EXPECT_EQ(g.damage_taken, 60);
    hit(40);
    EXPECT_EQ(g.damage_taken, 100);
    g.relation.set_other(g.choose_target());
    g.update_movement(dt);
    // Going to the hero uses up the count; when he is too near or too high, the 100 stays.
    EXPECT_EQ(g.damage_taken, c.goes ? 0 : 100);
    if (c.goes) {
      EXPECT_TRUE(g.relocating);
      EXPECT_NEAR(boss_ai->loco->move_target.z, 20.0f, 1e-3f) << "his own position without a path node";
    }
    g.deactivate();
    remove(crawler);
  }
}

TEST_F(VenkarHide, a_hit_counts_only_while_the_goal_is_active) {
  H& g = goal<H>("venkar_hide:");
  // Two hits of 30, one on each side of deactivate: a total of 60 would mean that the second was
  // counted too.
  hit(30);
  g.deactivate();
  hit(30);
  EXPECT_EQ(g.damage_taken, 30);
}

TEST_F(VenkarHide, beyond_4_it_picks_the_laser_or_the_tail_and_within_4_the_ground_punch_only_in_a_crowd) {
  H& g = goal<H>("venkar_hide:");
  entity* crawler = other("CRAWLER", {0.0f, 0.05f, 6.0f}, true);
  // r_lo and r_hi bound the draw that decides a row. The choice changes at 0.6 beyond 4 and at 0.3
  // within 4, and the lower bands stop just short, at 0.59 and 0.29. Rows with mates have to come
  // last, because mates are added and not taken away again.
  const struct {
    float d;
    int mates;  // more team mates of the target near the venkar
    float r_lo, r_hi;
    int32_t kind;
  } cases[] = {{6.0f, 0, 0.0f, 0.59f, H::LASER},       {6.0f, 0, 0.6f, 1.0f, H::TAIL},
               {3.0f, 0, 0.0f, 0.29f, H::COUNTER},     {3.0f, 0, 0.3f, 1.0f, H::TAIL},
               {3.0f, 2, 0.0f, 0.29f, H::GROUND_PUNCH}, {3.0f, 2, 0.3f, 1.0f, H::TAIL}};
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d << " " << c.mates << " " << c.r_lo);
    crawler->set_rel_position({0.0f, 0.05f, c.d});
    // Row five adds two mates, at x -0.5 and 0.5; row six finds made at 2 already and adds none.
    while (made < c.mates) {
      other(("MATE" + std::to_string(made)).c_str(), {static_cast<float>(made) - 0.5f, 0.05f, 2.0f}, false);
      ++made;
    }
    g.relation.set_other(crawler);
    // Picks a random state whose draw falls into the row's band, which makes the choice
    // repeatable.
    seed_where([&] {
      const float r = zv_rand_unit();
      return r >= c.r_lo && r <= c.r_hi;
    });
    EXPECT_EQ(g.choose_attack(), c.kind);
  }
}

TEST_F(VenkarHide, the_test_goal_grabs_a_target_next_to_it_and_in_front) {
  // The last position is about 1.58 from the origin, nearer than the 1.6 that grabs, but about 72
  // degrees off the z axis. It therefore tests the angle and not the distance.
  const struct {
    vector3d at;
    bool grabs;
  } cases[] = {{{0.0f, 0.05f, 1.6f}, true}, {{0.0f, 0.05f, 1.8f}, false}, {{1.5f, 0.05f, 0.5f}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.z);
    venkar_test_goal& g = goal<venkar_test_goal>("venkar_test:");
    boss_ai->threat.target = hero;
    hero->set_rel_position(c.at);
    boss_ai->flags |= ai_interface::DESTINATION_REACHED;
    EXPECT_FLOAT_EQ(g.compute_priority(dt), 1.0f);
    g.think(dt);
    const bool grabbing = !g.actions.empty() && dynamic_cast<venkar_grab_action*>(g.actions.front()) != nullptr;
    EXPECT_EQ(grabbing, c.grabs);
    g.deactivate();
  }
}

TEST_F(VenkarHide, a_destroyed_goal_leaves_no_damage_callback_behind) {
  // A callback left on the boss would run on a deleted goal at the next hit. Two labels with one
  // hit of 10 each must cost exactly 20 hit points.
  const int hp = boss->damage.base()->hit_points.value;
  for (const char* label : {"venkar_hide:", "venkar_combat:"}) {
    SCOPED_TRACE(label);
    read(*boss_ai, std::string("goals: ") + label + " chunkend chunkend");
    ai_goal* g = boss_ai->goals.back();
    g->activate();
    // Taken off the list before the delete, so that the AI holds no pointer to a freed goal.
    boss_ai->goals.pop_back();
    delete g;
    hit(10);
  }
  EXPECT_EQ(boss->damage.base()->hit_points.value, hp - 20);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(VenkarHide, a_venkar_without_its_horizontal_aimer_is_fatal_at_the_first_activation) {
  boss_ai->aimers.clear();
  delete laser_aimer;
  read(*boss_ai, "goals: venkar_hide: chunkend chunkend");
  ai_goal* g = boss_ai->goals.back();
  std::string text;
  // The fatal error arrives here as a thrown fatal_trap. If nothing is thrown, text stays empty
  // and the search below fails the test.
  try {
    g->activate();
  } catch (const fatal_trap&) {
    text = reports.debug_output;
  }
  EXPECT_NE(text.find("Goal 'venkar_hide' of entity 'VENKAR' needs aimer 'VNK_HORIZONTAL'"), std::string::npos)
      << text;
}

TEST_F(VenkarHide, the_aim_offset_stays_within_0_6_and_is_redrawn_every_half_second_while_aiming) {
  H& g = goal<H>("venkar_hide:");
  entity* crawler = other("CRAWLER", {0.0f, 0.05f, 6.0f}, true);
  g.relation.set_other(crawler);
  g.update_aim(dt);
  EXPECT_EQ(g.aim_jitter_timer, 0.0f) << "nothing while not aiming";
  g.laser_aiming = true;
  for (int i = 0; i < 20; ++i) {
    // Zero forces a new draw on every pass, so 20 offsets are checked without waiting half a
    // second for each.
    g.aim_jitter_timer = 0.0f;
    g.update_aim(dt);
    EXPECT_LE(std::fabs(g.aim_offset.x), 0.6f + 1e-5f);
    EXPECT_LE(std::fabs(g.aim_offset.y), 0.6f + 1e-5f);
    EXPECT_LE(std::fabs(g.aim_offset.z), 0.6f + 1e-5f);
    EXPECT_FLOAT_EQ(g.aim_jitter_timer, 0.5f);
  }
}

}  // namespace
}  // namespace zv
