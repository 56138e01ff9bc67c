// The AI's spatial queries on a small box world: launch velocities and lobs, the team searches,
// numbered entities, entity picks, cover and patrol points, shots and random points.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ai/locomotion/locomotion.h"
#include "ai/senses/ai_scanner.h"
#include "ai/testing/ai_fixture.h"
#include "core/testing/math_expect.h"
#include "world/paths/path_graph.h"
#include "world/testing/fake_colgeom.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

// An eye that senses every entity but those it is told to miss.
class picky_eye : public eye_scanner {
public:
  using eye_scanner::eye_scanner;
  // Goes by the missed list alone and ignores the distance, so a test decides exactly who is
  // unseen.
  bool can_sense_entity(entity* e, float) override { return missed.count(e) == 0; }
  std::set<entity*> missed;
};

class AiQueries : public testing_support::ai_test {
protected:
  AiQueries() : running(level) {}
  // The entities go while the box world they are filed in still stands.
  ~AiQueries() override {
    // The path points at the fixture's own graph member, so it is cleared before the AIs are
    // destroyed.
    for (ai_component* ai : listed()) {
      if (ai->loco != nullptr) ai->loco->path = nullptr;
    }
    entities.clear();
  }
  // An AI at the point, visible, filed in the box world's region.
  ai_component& at(const char* name, const vector3d& p, uint32_t team = 0) {
    ai_component& ai = make_ai(name);
    ai.owner->set_abs_position(p);
    ai.owner->set_visible(true);
    file(ai.owner);
    ai.team = team;
    return ai;
  }
  // The entity files itself in the box world's region where it stands (also at the origin).
  void file(entity* e) {
    // The remembered position is put impossibly far off, so it differs from wherever the entity
    // really stands, the origin included.
    e->sector_position = vector3d(1e30f, 1e30f, 1e30f);
    e->compute_sector(&level.terrain(), false);
  }
  picky_eye& give_picky_eye(ai_component& ai) {
    delete ai.eye;
    auto* eye = new picky_eye(&ai);
    ai.eye = eye;
    return *eye;
  }
  // Nodes are added to the shared graph, so a second call would extend it. The AI should come
  // without a locomotion, as the pointer is simply overwritten.
  void give_path(ai_component& ai, std::initializer_list<vector3d> nodes) {
    for (const vector3d& p : nodes) graph.add_node(p, 0);
    ai.loco = new locomotion(&ai);
    ai.loco->path = &graph;
  }

  testing_support::box_world level;
  // Declared after level because it is built from it; members are destroyed in reverse, so it goes
  // while the level still exists.
  testing_support::box_level::installed running;
  path_graph graph;
};

TEST_F(AiQueries, launch_velocities_land_on_the_target_and_never_divide_by_zero) {
  const struct {
    const char* what;
    vector3d target;
    float speed;
    // On the level the rise is half of gravity times the flight time: 10 away at speed 10 takes 1
    // second, giving 9.8 * 1 / 2 = 4.9. A target 5 higher adds the climb per second, 4.9 + 5 / 1 =
    // 9.9. For one 5 lower the rise is 3.675 at 3 and at 30 away, so distance plays no part.
    // Without horizontal speed or distance, what is left is the speed that just reaches the
    // height, or zero if the target is not above.
    vector3d expected;
  } cases[] = {
      {"level, 10 away at speed 10", {10, 0, 0}, 10.0f, {10, 4.9f, 0}},
      {"5 lower, near", {0, -5, 3}, 10.0f, {0, 3.675f, 10}},
      {"5 lower, far", {0, -5, 30}, 10.0f, {0, 3.675f, 10}},
      {"2 higher is still level", {0, 2, 10}, 5.0f, {0, 9.8f, 5}},
      {"5 higher: the climb over the flight time", {10, 5, 0}, 10.0f, {10, 9.9f, 0}},
      {"no speed: straight up to the height", {10, 5, 0}, 0.0f, {0, std::sqrt(2 * 9.8f * 5), 0}},
      {"negative speed", {10, 5, 0}, -3.0f, {0, std::sqrt(2 * 9.8f * 5), 0}},
      {"straight above", {0, 5, 0}, 10.0f, {0, std::sqrt(2 * 9.8f * 5), 0}},
      {"straight below", {0, -5, 0}, 10.0f, {0, 0, 0}},
      {"where it stands", {0, 0, 0}, 10.0f, {0, 0, 0}},
  };
  ai_component& ai = at("JUMPER", vector3d(0, 0, 0));
  for (const auto& c : cases) {
    const vector3d v = ai.compute_launch_velocity(c.target, c.speed);
    EXPECT_TRUE(test::vec_near(v, c.expected, 1e-4f)) << c.what << ": " << v.x << " " << v.y << " " << v.z;
  }
}

TEST_F(AiQueries, a_lob_has_its_shape_or_is_zero_and_a_ledge_jump_needs_an_edge_between) {
  float time = -1.0f;
  const vector3d s(0, 0, 0), p(2, 3, 0), q(5, 1, 0);
  const vector3d v = solve_lob(s, p, q, &time);
  // a = (1 + (5/2)(-3)) / (25 - 10); the apex x and slope as the parabola gives them.
  const float a = (1.0f + 2.5f * -3.0f) / 15.0f;
  // The top of the curve lies at -71 / -26, about 2.73.
  const float x = (1.0f * 4.0f - 3.0f * 25.0f) / (2.0f * (1.0f * 2.0f - 3.0f * 5.0f));
  // The slope is zero at the top, so the slope at the start is -2 * a * x, about 2.37 with a at
  // about -0.433. Check: the curve then passes height 3 at x 2 and height 1 at x 5.
  const float k = -2.0f * a * x;
  EXPECT_NEAR(time, a * -2.0f / 9.8f * 23.0f, 1e-5f);
  // The launch follows the starting slope (1, k) with length 5 * k, about 11.83, which makes it
  // roughly (4.61, 10.90, 0).
  EXPECT_TRUE(test::vec_near(v, vector3d(1, k, 0) * (5.0f * k / std::sqrt(1 + k * k)), 1e-4f));
  const struct {
    vector3d p, q;
  } flat[] = {{{0, 3, 0}, {5, 1, 0}},   // no horizontal distance to the top
              {{5, 3, 0}, {5, 1, 0}},   // both at the same distance
              {{2, 2, 0}, {4, 4, 0}}};  // on one line: no curve
  // For the three points on one line, a is (4 - 2 * 2) / (16 - 4) = 0, so the curve has no top.
  // The null time pointer has to be accepted as well.
  for (const auto& f : flat) EXPECT_TRUE(test::vec_near(solve_lob(s, f.p, f.q, nullptr), vector3d(0, 0, 0), 0.0f));

  // A ledge: a block from x 3 to 10, 2 high; the AI below at x 0, the target on top at x 5.
  level.add_box(vector3d(3, -10, -5), vector3d(10, 2, 5));
  level.add_box(vector3d(-20, -10, -20), vector3d(20, 0, 20));
  ai_component& ai = at("CLIMBER", vector3d(0, 0.5f, 0));
  ai.owner->set_radius(0.5f);
  float jump_time = 0.0f;
  // The target is half a unit over the block's top, and the block's face at x 3 stands between it
  // and the climber. The exact curve is left open; its direction and a finite time are checked.
  const vector3d up = ai.compute_ledge_jump(vector3d(5, 2.5f, 0), &jump_time);
  EXPECT_GT(up.x, 0.0f);
  EXPECT_GT(up.y, 0.0f);
  EXPECT_TRUE(std::isfinite(jump_time));
  EXPECT_TRUE(test::vec_near(ai.compute_ledge_jump(vector3d(-5, 3.0f, 0), nullptr), vector3d(0, 0, 0), 0.0f))
      << "nothing stands between";
  // The same target that gave a jump above, now with no terrain in which to find an edge.
  level.terrain_present = false;
  EXPECT_TRUE(test::vec_near(ai.compute_ledge_jump(vector3d(5, 2.5f, 0), nullptr), vector3d(0, 0, 0), 0.0f));
}

TEST_F(AiQueries, the_team_searches_pass_mask_radius_and_eye_and_find_team_ai_keeps_the_last_that_passed) {
  ai_component& me = at("ME", vector3d(0, 0, 0), 0x100);
  picky_eye& eye = give_picky_eye(me);
  ai_component& far = at("FAR", vector3d(8, 0, 0), 0x10000);
  ai_component& near = at("NEAR", vector3d(2, 0, 0), 0x10000);
  ai_component& mid = at("MID", vector3d(0, 0, 5), 0x10000);
  at("FRIEND", vector3d(1, 0, 0), 0x100);
  at("OUT", vector3d(30, 0, 0), 0x10000);
  eye.missed.insert(near.owner);
  const uint32_t neut = 0xff0000;
  // In list order FAR (64), NEAR (4, unseen), MID (25).
  EXPECT_EQ(me.find_team_ai(neut, 0x1, 10.0f), &near) << "nearest, no eye";
  // The search keeps a running minimum: FAR sets it to 64, NEAR lowers it to 4 although it fails
  // the sight test, and MID at 25 no longer beats 4, so FAR stands.
  EXPECT_EQ(me.find_team_ai(neut, 0x1 | 0x4, 10.0f), &far) << "the unseen nearest still moved the minimum";
  EXPECT_EQ(me.find_team_ai(neut, 0x2, 10.0f), &far);
  EXPECT_EQ(me.find_team_ai(neut, 0, 10.0f), &mid) << "the last that passed";
  EXPECT_EQ(me.find_team_ai(neut, 0x8, 10.0f), &mid);
  EXPECT_EQ(me.find_team_ai(0x1000000, 0, 100.0f), nullptr);
  // The searcher is not left out, but ME comes first in the list and FRIEND, the last that passed,
  // replaces it.
  EXPECT_EQ(me.find_team_ai(0x100, 0, 10.0f), listed()[4]) << "the searcher's own team, itself first";
  node_vector<ai_component*> found;
  EXPECT_EQ(me.find_ais_in_radius(found, neut, 0x4, 10.0f), 2);
  EXPECT_EQ(found, (node_vector<ai_component*>{&far, &mid}));
  EXPECT_EQ(me.find_ais_in_radius(found, neut | 0x100, 0, 10.0f), 4) << "never itself";
  EXPECT_EQ(me.count_seen_ais(0x100, 10.0f), 2) << "itself and its friend";
  // An invisible AI and an inactive one both drop out, which leaves MID.
  near.owner->set_visible(false);
  far.set_flags(ai_interface::ACTIVE, false);
  EXPECT_EQ(me.find_ais_in_radius(found, neut, 0, 10.0f), 1);
}

TEST_F(AiQueries, numbered_entities_are_collected_up_to_the_first_missing_number) {
  // The world owns them.
  for (const char* name : {"POST_000", "POST_001", "POST_003"}) {
    world->add_entity(new entity(entity_id(name), entity_flavor::ENTITY, uint32_t{0}));
  }
  node_vector<entity*> posts;
  // Numbers have three digits and start at 000. The search ends at the missing POST_002, so
  // POST_003 is not reached.
  EXPECT_EQ(collect_numbered_entities(posts, pooled_string("POST"), false), 2);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1]->id.get_name(), "POST_001");
  // With the last argument false a filled list is refused and kept as it is; with true, as below,
  // it is emptied even when nothing is found.
  EXPECT_EQ(collect_numbered_entities(posts, pooled_string("POST"), false), 0) << "the list is not empty";
  EXPECT_EQ(posts.size(), 2u);
  EXPECT_EQ(collect_numbered_entities(posts, pooled_string("GATE"), true), 0);
  EXPECT_TRUE(posts.empty());
}

TEST_F(AiQueries, pick_entity_keeps_the_last_that_passes_and_maps_its_line_flags) {
  entity* a = make_entity("A");
  entity* b = make_entity("B");
  entity* c = make_entity("C");
  a->set_abs_position(vector3d(0, 0, 6));
  b->set_abs_position(vector3d(0, 0, -2));
  c->set_abs_position(vector3d(0, 0, 12));
  for (entity* e : {a, b, c}) file(e);
  level.add_box(vector3d(-1, -1, 8), vector3d(1, 1, 9));  // between C and the point
  const node_vector<entity*> list{a, b, c};
  int index = 7;
  EXPECT_EQ(pick_entity(vector3d(0, 0, 0), list, 0, &index), c);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(pick_entity(vector3d(0, 0, 0), list, 0x1, &index), b);
  EXPECT_EQ(pick_entity(vector3d(0, 0, 0), list, 0x2, &index), c);
  // The squared distances are 36, 4 and 144. C is the farthest, but the box at z 8 to 9 cuts its
  // line, so A wins over B.
  EXPECT_EQ(pick_entity(vector3d(0, 0, 0), list, 0x2 | 0x4, &index), a) << "C's line is blocked";
  EXPECT_EQ(index, 0);
  level.queries.clear();
  // The 0x4 flag is absent, yet a line is tested for each of the three entities: these flags ask
  // for the test themselves and are turned into filter bits.
  pick_entity(vector3d(0, 0, 0), list, 0x8 | 0x10 | 0x20, nullptr);
  ASSERT_EQ(level.queries.size(), 3u);
  EXPECT_EQ(level.queries[0].filter, 0x20u | 0x2u | 0x4u);
  EXPECT_EQ(pick_entity(vector3d(0, 0, 0), {}, 0, &index), nullptr);
  EXPECT_EQ(index, -1);
}

TEST_F(AiQueries, cover_comes_from_cover_objects_before_patrol_nodes_and_is_none_without_either) {
  const vector3d threat(-10, 0, 0);
  ai_component& ai = at("HIDER", vector3d(0, 0, 0));
  give_path(ai, {vector3d(0, 0, 20), vector3d(0, 0, -20)});
  level.add_box(vector3d(-2, -5, 15), vector3d(-1, 5, 25));  // hides the first node from the threat
  vector3d out(1, 1, 1);
  // The line from the threat to (0, 0, 20) is inside the box from z 16 to 18, while the node at z
  // -20 is in plain view.
  EXPECT_TRUE(ai.find_cover_point(threat, out));
  EXPECT_TRUE(test::vec_near(out, vector3d(0, 0, 20), 0.0f)) << "the node out of the threat's sight";
  // A crate with the cover flag (a sight blocker with no AI): the cover is one unit out from its
  // far side.
  entities.push_back(std::make_unique<entity>(entity_id("CRATE"), entity_flavor::ENTITY, uint32_t{0}));
  entity* crate = entities.back().get();
  crate->set_abs_position(vector3d(5, 0, 0));
  crate->set_visible(true);
  crate->enable_collisions(true, false);
  crate->flag_word2 |= 0x1000000u;
  crate->get_extension().geometry = new testing_support::fake_mesh(crate);
  level.add_entity_box(*crate, vector3d(-0.5f, -0.5f, -0.5f), vector3d(0.5f, 0.5f, 0.5f));
  file(crate);
  EXPECT_TRUE(ai.find_cover_point(threat, out));
  // The crate's face away from the threat is at 5 + 0.5, and one unit further gives 6.5. The
  // hidden node is still on offer, so this also shows that cover objects come first.
  EXPECT_TRUE(test::vec_near(out, vector3d(6.5f, 0, 0), 1e-5f)) << out.x << " " << out.y << " " << out.z;
  // With the crate see-through and the path taken away, both sources fail and the out point is
  // zeroed.
  crate->flag_word2 |= 0x10000000u;  // see-through
  ai.loco->path = nullptr;
  EXPECT_FALSE(ai.find_cover_point(threat, out));
  EXPECT_TRUE(test::vec_near(out, vector3d(0, 0, 0), 0.0f));
}

TEST_F(AiQueries, pick_path_node_takes_one_of_the_best_three_in_sight_within_strict_bounds) {
  ai_component& ai = at("PATROL", vector3d(0, 0, 0));
  give_path(ai, {vector3d(1, 0, 0), vector3d(2, 0, 0), vector3d(3, 0, 0), vector3d(5, 0, 0), vector3d(8, 0, 0),
                 vector3d(0, 0, 10), vector3d(0, 6, 0)});
  level.add_box(vector3d(-1, -1, 4), vector3d(1, 1, 5));  // hides (0, 0, 10)
  const struct {
    uint32_t flags;
    // Both bounds are exclusive, and -1 switches a bound off.
    float min_dist, max_dist;
    std::vector<float> ranked;  // the x (or y) of the candidates, best first
  } cases[] = {
      {0x08, 2.0f, -1.0f, {3, 5, 6, 8}},  // 2 away is not beyond 2
      {0x00, 2.0f, -1.0f, {8, 6, 5, 3}},
      {0x08, -1.0f, 5.0f, {1, 2, 3}},     // 5 away is not within 5
      {0x08 | 0x2, -1.0f, 1.0f, {1, 2, 3, 5, 8}},  // by height only: all but the high one
  };
  for (const auto& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      zv_srand(seed);
      const int r = zv_rand();
      // Seeding again makes pick_path_node draw the same number as r.
      zv_srand(seed);
      vector3d out;
      ASSERT_TRUE(ai.pick_path_node(c.flags, vector3d(0, 0, 0), out, c.min_dist, c.max_dist));
      const size_t n = c.ranked.size();
      // With three or more candidates the draw chooses among the best three: in the first row, r %
      // 3 equal to 1 means the node 5 away.
      const float expected = c.ranked[n >= 3 ? static_cast<size_t>(r % 3) : static_cast<size_t>(r) % n];
      // The nodes in sight lie on the x or y axis, so the sum tells them apart; the hidden one on
      // the z axis would give 0, which no row expects.
      EXPECT_EQ(out.x + out.y, expected) << std::hex << c.flags << " seed " << seed;
    }
  }
  vector3d out(1, 1, 1);
  EXPECT_FALSE(ai.pick_path_node(0x08, vector3d(0, 0, 0), out, 20.0f, -1.0f));
  EXPECT_TRUE(test::vec_near(out, vector3d(0, 0, 0), 0.0f));
  ai.loco->path = nullptr;
  EXPECT_FALSE(ai.pick_path_node(0x08, vector3d(0, 0, 0), out, -1.0f, -1.0f));
}

TEST_F(AiQueries, a_shot_flies_straight_at_full_accuracy_and_within_15_degrees_at_none) {
  ai_component& ai = at("SHOOTER", vector3d(0, 0, 0));
  level.add_box(vector3d(-50, -50, 20), vector3d(50, 50, 21));
  entity* hit = ai.owner;
  vector3d point(9, 9, 9), normal(9, 9, 9);
  ASSERT_TRUE(ai.trace_shot(vector3d(3, 0, 10), hit, point, normal, nullptr, 1.0f));
  EXPECT_TRUE(test::vec_near(point, vector3d(6, 0, 20), 1e-4f));
  EXPECT_TRUE(test::vec_near(normal, vector3d(0, 0, -1), 1e-6f));
  EXPECT_EQ(hit, nullptr) << "the terrain";
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    zv_srand(seed);
    ASSERT_TRUE(ai.trace_shot(vector3d(0, 0, 10), hit, point, normal, nullptr, 0.0f));
    // The shooter is at the origin, so the hit point also gives the shot's direction. The limit
    // 0.2617994 is 15 degrees in radians, held for yaw and pitch separately, and the wall is wide
    // enough to be hit at such angles.
    const float yaw = std::atan2(point.x, point.z), pitch = std::asin(point.y / point.length());
    EXPECT_LE(std::fabs(yaw), 0.2617994f + 1e-4f);
    EXPECT_LE(std::fabs(pitch), 0.2617994f + 1e-4f);
  }
  vector3d untouched(4, 4, 4);
  EXPECT_FALSE(ai.trace_shot(vector3d(0, 0, -10), hit, untouched, normal, nullptr, 1.0f));
  EXPECT_TRUE(test::vec_near(untouched, vector3d(4, 4, 4), 0.0f));
}

TEST_F(AiQueries, random_points_stay_in_their_spread_and_stop_short_of_a_wall) {
  level.add_box(vector3d(3, -50, -50), vector3d(4, 50, 50));
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    zv_srand(seed);
    // The draws are made one after another in the order the function takes them; then the seed is
    // set back so that it repeats them.
    const float u1 = zv_rand_signed(), u2 = zv_rand_signed(), u3 = zv_rand_signed();
    zv_srand(seed);
    const vector3d p = random_point_near(vector3d(0, 0, 0), 2.0f, vector3d(1, 0.5f, 1));
    const vector3d r(u1 * 2.0f, u2 * 1.0f, u3 * 2.0f);
    EXPECT_TRUE(test::vec_near(p, r, 1e-5f)) << seed;
    zv_srand(seed);
    // hidey_point draws its length factor before the three axes, so this line has to come first.
    const float f = 1.0f + zv_rand_unit();
    const float v1 = zv_rand_signed(), v2 = zv_rand_signed(), v3 = zv_rand_signed();
    zv_srand(seed);
    const vector3d h = hidey_point(vector3d(0, 0, 0), 2.0f, vector3d(2, 0, 0));
    const vector3d want(v1 * 4.0f * f, v2 * 0.0f, v3 * 0.0f);
    // If v1 is 0.5 and f is 1.2, x is 2.4 and the point stays. If v1 is 0.9 and f is 1.5, x would
    // be 5.4, past the wall at 3, and the result is pulled back to 2.
    if (want.x < 3.0f) {
      EXPECT_TRUE(test::vec_near(h, want, 1e-4f)) << seed;
    } else {
      EXPECT_TRUE(test::vec_near(h, vector3d(2, 0, 0), 1e-4f)) << "the wall's face, one unit back";
    }
  }
}

}  // namespace
}  // namespace zv
