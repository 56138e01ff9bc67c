// The queries a follower asks of a graph: the nearest reachable node, random nodes, patrol walks,
// route costs and the step along a route.
#include <gtest/gtest.h>

#include "core/base/random.h"
#include "world/paths/tests/path_fixture.h"

namespace zv {
namespace {

using testing_support::path_test;

class PathQueries : public path_test {
protected:
  // Patrol edges of id 0 (bit 8) unless given other flags.
  std::unique_ptr<path_graph> graph(const char* body) { return read(std::string("q ") + body + " chunkend"); }
  // A sphere of the level's own geometry that blocks sight.
  void block(const vector3d& at, float radius) { level.obstacles.push_back({at, radius, nullptr}); }
  path_node* node(path_graph& g, int i) { return g.node_at(i); }
};

TEST_F(PathQueries, the_nearest_node_by_edges_is_an_end_of_the_nearest_edge_in_sight) {
  // The lone edge C-D passes farther from p than A-B does, though C is the nearest node.
  auto g = graph("node 0 0 0 0 node 10 0 0 0 node 5 0 2.5 0 node 5 0 20 0 edge 0 1 1 0 edge 2 3 1 0");
  const vector3d p(5, 0, 1.2f);
  EXPECT_EQ(g->find_nearest_node(p, true, false), node(*g, 1));  // A and B tie: B first
  EXPECT_EQ(g->find_nearest_node(p, false, false), node(*g, 2));
  block({7.5f, 0, 0.6f}, 0.3f);  // hides B
  EXPECT_EQ(g->find_nearest_node(p, true, false), node(*g, 0));
  block({2.5f, 0, 0.6f}, 0.3f);  // and A: the next edge's nearer end
  EXPECT_EQ(g->find_nearest_node(p, true, false), node(*g, 2));
  EXPECT_EQ(level.last_query_filter, level_world::qf_colliders | level_world::qf_no_capsules);
}

TEST_F(PathQueries, edges_far_above_or_below_count_as_farther) {
  // The upper edge passes nearer p (1 against 1.2), but its ends lie 1 above p, so it counts double.
  auto g = graph("node 0 1 0 0 node 10 1 0 0 node 0 0 -1.2 0 node 10 0 -1.2 0 edge 0 1 1 0 edge 2 3 1 0");
  EXPECT_EQ(g->find_nearest_node({3, 0, 0}, true, false)->position.y, 0.0f);
}

TEST_F(PathQueries, the_nearest_node_without_edges_may_need_sight) {
  auto g = graph("node 0 0 0 0 node 4 0 0 0 node -6 0 0 0");
  const vector3d p(2.8f, 0, 0);
  block({3.4f, 0, 0}, 0.2f);  // hides node 1
  EXPECT_EQ(g->find_nearest_node(p, false, false), node(*g, 1));
  EXPECT_EQ(g->find_nearest_node(p, false, true), node(*g, 0));
  block({1, 0, 0}, 0.2f);  // and the other two
  EXPECT_EQ(g->find_nearest_node(p, false, true), nullptr);
  auto empty = graph("");
  EXPECT_EQ(empty->find_nearest_node({0, 0, 0}, true, true), nullptr);
}

TEST_F(PathQueries, sight_asks_the_level_geometry_then_the_colliders_that_are_not_capsules) {
  auto g = graph("node 10 0 0 0");
  entity* crate = reinterpret_cast<entity*>(&level);  // only compared, never used
  level.obstacles.push_back({{5, 0, 0}, 1, crate});
  EXPECT_EQ(g->find_nearest_node({0, 0, 0}, false, true), nullptr);
  EXPECT_EQ(level.segment_queries, 2);
  level.obstacles.clear();
  block({5, 0, 0}, 1);
  level.segment_queries = 0;
  EXPECT_EQ(g->find_nearest_node({0, 0, 0}, false, true), nullptr);
  EXPECT_EQ(level.segment_queries, 1);  // the level's geometry answers first
  EXPECT_EQ(level.last_query_filter, level_world::qf_terrain);
}

TEST_F(PathQueries, random_nodes_respect_the_distance_band_and_try_each_node_once) {
  auto g = graph("node 0 0 0 0 node 5 0 0 0 node 10 0 0 0 node 20 0 0 0 node 30 0 0 0");
  zv_srand(7);
  for (int i = 0; i < 50; ++i) {
    const path_node* n = g->pick_random_node({0, 0, 0}, false, 10.0f, 20.0f);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->position.x == 10.0f || n->position.x == 20.0f) << n->position.x;
  }
  // The seeded generator gives one sequence: the draw picks by rand() modulo the candidates left.
  zv_srand(1);
  const int first = zv_rand() % 5;
  zv_srand(1);
  EXPECT_EQ(g->pick_random_node({0, 0, 0}, false, -1.0f, -1.0f), node(*g, first));
  EXPECT_EQ(g->pick_random_node({0, 0, 0}, false, 31.0f, -1.0f), nullptr);
  EXPECT_EQ(g->pick_random_node({100, 0, 0}, false, -1.0f, 5.0f), nullptr);
  block({12, 0, 0}, 1);
  for (int i = 0; i < 20; ++i) EXPECT_LT(g->pick_random_node({0, 0, 0}, true, 6.0f, -1.0f)->position.x, 12.0f);
}

TEST_F(PathQueries, a_patrol_walk_takes_a_random_way_on_and_turns_back_at_a_dead_end) {
  // 0 - 1 - 2 on patrol 0, with a branch 1 - 3 kept out of patrols (bit 0) and one 1 - 4 on patrol 1.
  auto g = graph("node 0 0 0 0 node 5 0 0 0 node 10 0 0 0 node 5 0 5 0 node 5 0 -5 0 "
                 "edge 0 1 1 256 edge 1 2 1 256 edge 1 3 1 257 edge 1 4 1 512");
  vector3d out;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(g->pick_next_node(node(*g, 0), node(*g, 1), out, 0));
    EXPECT_EQ(out.x, 10.0f);  // the only way on that is not back
  }
  ASSERT_TRUE(g->pick_next_node(node(*g, 1), node(*g, 2), out, 0));
  EXPECT_EQ(out.x, 5.0f);  // dead end: back to the previous node
  ASSERT_TRUE(g->pick_next_node(node(*g, 2), node(*g, 1), out, 1));
  EXPECT_EQ(out.z, -5.0f);
  EXPECT_FALSE(g->pick_next_node(nullptr, node(*g, 3), out, 0));  // no patrol edge and no way back
  EXPECT_EQ(out.z, 5.0f);
  EXPECT_FALSE(g->pick_next_node(node(*g, 1), node(*g, 2), out, 8));  // ids beyond 7 select nothing
  EXPECT_EQ(out.x, 10.0f);
  out = vector3d(-1, -1, -1);
  EXPECT_FALSE(g->pick_next_node(node(*g, 1), nullptr, out, 0));
  EXPECT_EQ(out.x, -1.0f);
  // Every edge but the excluded one with id -1; the candidates are drawn with rand() modulo.
  int seen[3] = {};
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(g->pick_next_node(node(*g, 0), node(*g, 1), out, -1));
    seen[out.x == 10.0f ? 0 : (out.z == -5.0f ? 1 : 2)]++;
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_EQ(seen[2], 0);
}

TEST_F(PathQueries, a_patrol_walk_near_positions_starts_from_their_nearest_nodes) {
  auto g = graph("node 0 0 0 0 node 5 0 0 0 node 10 0 0 0 edge 0 1 1 256 edge 1 2 1 256");
  vector3d out;
  ASSERT_TRUE(g->pick_next_node_near({0.5f, 0, 0.5f}, {5.2f, 0, 0}, out, 0));
  EXPECT_EQ(out.x, 10.0f);
}

TEST_F(PathQueries, the_nearest_patrol_node_is_the_last_of_the_nearest) {
  auto g = graph("node 0 0 0 0 node 10 0 0 0 node 0 0 10 0 node 3 0 0 0 "
                 "edge 0 1 1 256 edge 0 2 1 256 edge 1 3 1 1");
  vector3d out;
  ASSERT_TRUE(g->nearest_patrol_node({5, 0, 5}, out, 0));  // 1 and 2 lie equally near; 2 comes last
  EXPECT_EQ(out.z, 10.0f);
  ASSERT_TRUE(g->nearest_patrol_node({3, 0, 0}, out, 0));  // node 3 is on an excluded edge only
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_FALSE(g->nearest_patrol_node({0, 0, 0}, out, 2));
}

TEST_F(PathQueries, a_routes_cost_change_comes_off_its_edges) {
  auto g = graph("node 0 0 0 0 node 5 0 0 0 node 10 0 0 0 edge 0 1 1 0 edge 1 2 1 0");
  path_route r;
  ASSERT_TRUE(g->route_between_nodes(node(*g, 0), node(*g, 2), r));
  EXPECT_EQ(r.cost_change, 0.0f);
  r.cost_change = 0.25f;
  g->remove_route_cost(r);
  g->remove_route_cost(r);
  EXPECT_FLOAT_EQ(g->edges[0]->extra_cost, -0.5f);
  EXPECT_FLOAT_EQ(g->edges[1]->extra_cost, -0.5f);
  path_route copy;
  copy.cursor = 3;
  copy.assign(r);
  EXPECT_EQ(copy.nodes, r.nodes);
  EXPECT_EQ(copy.cost, r.cost);
  EXPECT_EQ(copy.cost_change, 0.0f);
  EXPECT_EQ(copy.cursor, 0);
}

TEST_F(PathQueries, following_a_route_passes_at_most_one_node_a_call) {
  auto g = graph("node 0 0 0 0 node 0.5 0 0 0 node 1 0 0 0 node 10 0 0 0 node 10 3 10 0");
  path_route r;
  for (int i = 0; i < 5; ++i) r.nodes.push_back(node(*g, i));
  vector3d to;
  level_region_entry* entry = nullptr;
  // Standing on the first three nodes at once still passes one per call.
  for (int expected : {1, 2, 3}) {
    ASSERT_TRUE(r.next_waypoint({0.6f, 0, 0}, {0.6f, 0, 0}, 1.0f, to, &entry, false));
    EXPECT_EQ(r.cursor, expected);
    EXPECT_EQ(to.x, node(*g, expected)->position.x);
    EXPECT_EQ(entry, everywhere);
  }
  // Far from node 3 nothing moves; a step that crosses its sphere passes it.
  ASSERT_TRUE(r.next_waypoint({5, 0, 0}, {4, 0, 0}, 1.0f, to, &entry, false));
  EXPECT_EQ(r.cursor, 3);
  ASSERT_TRUE(r.next_waypoint({20, 0, 0}, {5, 0, 0}, 1.0f, to, &entry, false));
  EXPECT_EQ(r.cursor, 4);
  // Node 4 is 3 above: the height counts unless flat.
  EXPECT_TRUE(r.next_waypoint({10, 0, 10}, {10, 0, 10}, 1.0f, to, &entry, false));
  EXPECT_EQ(r.cursor, 4);
  EXPECT_FALSE(r.next_waypoint({10, 0, 10}, {10, 0, 10}, 1.0f, to, &entry, true));
  EXPECT_EQ(entry, nullptr);
  EXPECT_FALSE(r.next_waypoint({0, 0, 0}, {0, 0, 0}, 1.0f, to, &entry, false));
  path_route empty;
  EXPECT_FALSE(empty.next_waypoint({0, 0, 0}, {0, 0, 0}, 1.0f, to, nullptr, false));
}

TEST_F(PathQueries, a_node_less_than_one_above_the_mover_counts_as_level) {
  auto g = graph("node 0 0.9 0 0 node 9 0 0 0");
  path_route r;
  r.nodes = {node(*g, 0), node(*g, 1)};
  vector3d to;
  ASSERT_TRUE(r.next_waypoint({0, 0, 0.5f}, {0, 0, 0.5f}, 0.6f, to, nullptr, false));
  EXPECT_EQ(r.cursor, 1);
}

}  // namespace
}  // namespace zv
