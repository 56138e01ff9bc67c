// The cheapest route between two nodes: every case runs on both walks, and a sweep of random graphs
// checks that the bounded walk gives the depth-first walk's route exactly.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "world/paths/tests/path_fixture.h"

namespace zv {
namespace {

using testing_support::path_test;
using testing_support::route_text;

struct edge_spec {
  int a, b;
  float weight;
};

std::unique_ptr<path_graph> make_graph(std::initializer_list<vector3d> points, std::initializer_list<edge_spec> links) {
  auto g = std::make_unique<path_graph>();
  g->name = "TEST";
  for (const vector3d& p : points) g->add_node(p, 0);
  for (const edge_spec& e : links) g->add_edge(g->node_at(e.a), g->node_at(e.b), 0, e.weight);
  return g;
}

class RouteSearch : public path_test, public ::testing::WithParamInterface<route_search> {
protected:
  bool route(path_graph& g, int from, int to) { return g.route_between_nodes(g.node_at(from), g.node_at(to), found, GetParam()); }
  path_route found;
};

TEST_P(RouteSearch, a_route_from_a_node_to_itself_is_that_node_at_no_cost) {
  auto g = make_graph({{0, 0, 0}, {5, 0, 0}}, {{0, 1, 1}});
  ASSERT_TRUE(route(*g, 0, 0));
  EXPECT_EQ(route_text(found), "(0,0,0)");
  EXPECT_EQ(found.cost, 0.0f);
  EXPECT_EQ(found.length, 0.0f);
}

// A square: the way that leaves the start toward the goal is dearer (its far side weighs 3).
TEST_P(RouteSearch, the_cheaper_way_round_a_square_wins_over_the_one_heading_for_the_goal) {
  auto g = make_graph({{0, 0, 0}, {10, 0, 1}, {10, 0, 10}, {-1, 0, 10}},
                      {{0, 1, 1}, {1, 2, 3}, {0, 3, 1}, {3, 2, 1}});
  ASSERT_TRUE(route(*g, 0, 2));
  EXPECT_EQ(route_text(found), "(0,0,0) (-1,0,10) (10,0,10)");
  EXPECT_FLOAT_EQ(found.cost, std::sqrt(101.0f) + 11.0f);
  EXPECT_FLOAT_EQ(found.length, std::sqrt(101.0f) + 11.0f);
  EXPECT_EQ(found.cursor, 0);
}

// Through the middle node and straight on cost the same; the goal's own edge is tried first (its
// edge was added after the middle one, so the graph's order alone would try the middle first).
TEST_P(RouteSearch, the_goals_own_edge_is_tried_before_every_other) {
  auto g = make_graph({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}});
  ASSERT_TRUE(route(*g, 0, 2));
  EXPECT_EQ(route_text(found), "(0,0,0) (10,0,0)");
  EXPECT_EQ(g->node_at(0)->edges.front(), g->find_edge(g->node_at(0), g->node_at(2)));
}

// Equal routes otherwise go by direction: both ways cost exactly 10, and the one whose first edge
// points nearer the goal's way is tried (and kept) first, though its edge was added later.
TEST_P(RouteSearch, of_equal_routes_the_one_leaving_toward_the_goal_is_kept) {
  auto g = make_graph({{0, 0, 0}, {4, 0, 3}, {0, 0, -6}, {8, 0, 0}},
                      {{0, 2, 0.625f}, {0, 1, 1}, {1, 3, 1}, {2, 3, 0.625f}});
  ASSERT_TRUE(route(*g, 0, 3));
  EXPECT_EQ(route_text(found), "(0,0,0) (4,0,3) (8,0,0)");
  EXPECT_EQ(found.cost, 10.0f);
}

TEST_P(RouteSearch, weights_and_extra_costs_price_the_edges) {
  auto g = make_graph({{0, 0, 0}, {10, 0, 0}, {5, 0, 5}}, {{0, 1, 1}, {0, 2, 1}, {2, 1, 1}});
  g->find_edge(g->node_at(0), g->node_at(1))->extra_cost = 0.5f;  // 15 against about 14.1
  ASSERT_TRUE(route(*g, 0, 1));
  EXPECT_EQ(route_text(found), "(0,0,0) (5,0,5) (10,0,0)");
  EXPECT_FLOAT_EQ(found.length, 2.0f * std::sqrt(50.0f));
}

TEST_P(RouteSearch, no_route_to_a_node_out_of_reach_or_from_none) {
  auto g = make_graph({{0, 0, 0}, {5, 0, 0}, {20, 0, 0}}, {{0, 1, 1}});
  found.nodes.push_back(g->node_at(2));
  EXPECT_FALSE(route(*g, 0, 2));
  EXPECT_TRUE(found.nodes.empty());
  EXPECT_FALSE(g->route_between_nodes(nullptr, g->node_at(0), found, GetParam()));
  EXPECT_FALSE(g->route_between_nodes(g->node_at(0), nullptr, found, GetParam()));
}

TEST_P(RouteSearch, the_search_leaves_only_the_direction_marks_on_the_nodes) {
  auto g = make_graph({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
  g->node_at(1)->flags = 0xF3;
  ASSERT_TRUE(route(*g, 0, 2));
  EXPECT_EQ(g->node_at(1)->flags, 0xF4);  // file bits kept, on-path and by-cost cleared
  EXPECT_TRUE(g->scratch_route.nodes.empty());
}

TEST_P(RouteSearch, between_points_starts_and_ends_at_the_nearest_nodes_in_sight) {
  auto g = make_graph({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
  ASSERT_TRUE(g->route_between_points({1, 0, 1}, {19, 0, -1}, found));
  EXPECT_EQ(route_text(found), "(0,0,0) (10,0,0) (20,0,0)");
  auto empty = make_graph({}, {});
  EXPECT_FALSE(empty->route_between_points({0, 0, 0}, {1, 0, 0}, found));
}

INSTANTIATE_TEST_SUITE_P(BothWalks, RouteSearch, ::testing::Values(route_search::depth_first, route_search::bounded),
                         [](const ::testing::TestParamInfo<route_search>& walk) {
                           return walk.param == route_search::depth_first ? "depth_first" : "bounded";
                         });

class RouteSearchCosts : public path_test {
protected:
  path_route found;
};

// The reader keeps weights finite and not negative; an extra cost that breaks that (a debt on an
// edge, or costs whose sum no float holds) leaves the search it needs nothing to stand on, so the
// game's search refuses with a warning rather than walk every simple path. The depth-first walk, the
// answer's definition, still walks it.
TEST_F(RouteSearchCosts, an_edge_the_search_cannot_price_is_warned_about_and_no_route_is_searched) {
  struct row {
    const char* name;
    float extra_cost;
    const char* warning;
  } rows[] = {
      {"debt", -1.5f, "Path 'TEST': the edge from node 0 to node 2 costs -3.53553"},
      {"no number", std::numeric_limits<float>::quiet_NaN(), "Path 'TEST': the edge from node 0 to node 2 costs nan"},
      {"sum past a float", 3e37f, "Path 'TEST': the edge from node 0 to node 2 costs 2.12132e+38"},
  };
  for (const row& r : rows) {
    auto g = make_graph({{0, 0, 0}, {10, 0, 0}, {5, 0, 5}}, {{0, 1, 1}, {0, 2, 1}, {2, 1, 1}});
    g->find_edge(g->node_at(0), g->node_at(2))->extra_cost = r.extra_cost;
    test_support::report_capture::debug_output.clear();
    found.nodes.push_back(g->node_at(1));
    EXPECT_FALSE(g->route_between_nodes(g->node_at(0), g->node_at(1), found)) << r.name;
    EXPECT_TRUE(found.nodes.empty()) << r.name;
    EXPECT_NE(reports().find(r.warning), std::string::npos) << r.name << ": " << reports();
  }
  auto g = make_graph({{0, 0, 0}, {10, 0, 0}, {5, 0, 5}}, {{0, 1, 1}, {0, 2, 1}, {2, 1, 1}});
  g->find_edge(g->node_at(0), g->node_at(2))->extra_cost = -1.5f;
  ASSERT_TRUE(g->route_between_nodes(g->node_at(0), g->node_at(1), found, route_search::depth_first));
  EXPECT_EQ(route_text(found), "(0,0,0) (5,0,5) (10,0,0)");
}

class RouteSearchSweep : public path_test {};

// Random graphs of 6 to 13 nodes on a coarse grid (so that many routes cost exactly the same),
// with random weights, some of them zero: both walks give the same nodes, cost and length.
TEST_F(RouteSearchSweep, the_bounded_walk_gives_the_depth_first_route_on_random_graphs) {
  std::mt19937 rng(20);
  int compared = 0, multi_hop = 0;
  for (int trial = 0; trial < 400; ++trial) {
    auto g = std::make_unique<path_graph>();
    const int n = 6 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      g->add_node(vector3d(static_cast<float>(rng() % 4), 0.0f, static_cast<float>(rng() % 4)), 0);
    }
    const int count = static_cast<int>(g->nodes.size());
    const float weights[] = {1.0f, 1.0f, 1.0f, 2.0f, 0.5f, 0.0f, 1.3f};
    for (int k = 0; k < count * 2; ++k) {
      const int a = static_cast<int>(rng() % static_cast<unsigned>(count));
      const int b = static_cast<int>(rng() % static_cast<unsigned>(count));
      if (a != b) g->add_edge(g->node_at(a), g->node_at(b), 0, weights[rng() % 7]);
    }
    for (int from = 0; from < count; from += 2) {
      const int to = count - 1 - from / 2;
      path_route slow, fast;
      const bool a = g->route_between_nodes(g->node_at(from), g->node_at(to), slow, route_search::depth_first);
      const bool b = g->route_between_nodes(g->node_at(from), g->node_at(to), fast, route_search::bounded);
      ASSERT_EQ(a, b) << "trial " << trial;
      ASSERT_EQ(slow.nodes, fast.nodes) << "trial " << trial << ": " << route_text(slow) << " / " << route_text(fast);
      ASSERT_EQ(slow.cost, fast.cost) << "trial " << trial;
      ASSERT_EQ(slow.length, fast.length) << "trial " << trial;
      ++compared;
      if (a && slow.nodes.size() > 2) ++multi_hop;
    }
  }
  EXPECT_GT(multi_hop, compared / 4);  // the sweep makes real choices, not only direct edges
}

// Grids of corridors as levels lay them out (50 nodes 10 apart, shifted up to 2, a tenth of the
// corridors left out, diagonals here and there, weights 1 to 1.5): the bounded walk gives the
// depth-first walk's route between nodes far apart.
TEST_F(RouteSearchSweep, the_bounded_walk_gives_the_depth_first_route_on_corridor_grids) {
  std::mt19937 rng(35);
  auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 10000) / 10000.0f; };
  for (int grid = 0; grid < 4; ++grid) {
    auto g = std::make_unique<path_graph>();
    const int columns = 10, rows = 5;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) g->add_node(vector3d(10.0f * c + uniform(-2, 2), uniform(0, 1), 10.0f * r + uniform(-2, 2)), 0);
    }
    auto at = [&](int c, int r) { return g->node_at(r * columns + c); };
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        if (c + 1 < columns && rng() % 10 != 0) g->add_edge(at(c, r), at(c + 1, r), 0, uniform(1, 1.5f));
        if (r + 1 < rows && rng() % 10 != 0) g->add_edge(at(c, r), at(c, r + 1), 0, uniform(1, 1.5f));
        if (c + 1 < columns && r + 1 < rows && rng() % 12 == 0) g->add_edge(at(c, r), at(c + 1, r + 1), 0, uniform(1, 1.5f));
      }
    }
    for (int k = 0; k < 8; ++k) {
      const int from = static_cast<int>(rng() % 5) * columns, to = static_cast<int>(rng() % 5) * columns + columns - 1;
      path_route slow, fast;
      const bool a = g->route_between_nodes(g->node_at(from), g->node_at(to), slow, route_search::depth_first);
      const bool b = g->route_between_nodes(g->node_at(from), g->node_at(to), fast);
      ASSERT_EQ(a, b) << "grid " << grid << " search " << k;
      ASSERT_EQ(slow.nodes, fast.nodes) << "grid " << grid << ": " << route_text(slow) << " / " << route_text(fast);
      ASSERT_EQ(slow.cost, fast.cost);
      ASSERT_EQ(slow.length, fast.length);
    }
  }
}

// The search keeps its own index of the graph's edges; a graph that grows after a search is
// searched as it stands.
TEST_F(RouteSearchSweep, a_graph_grown_after_a_search_is_searched_as_it_stands) {
  auto g = make_graph({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {{0, 1, 1}});
  path_route found;
  EXPECT_FALSE(g->route_between_nodes(g->node_at(0), g->node_at(2), found));
  g->add_edge(g->node_at(1), g->node_at(2), 0, 1);
  ASSERT_TRUE(g->route_between_nodes(g->node_at(0), g->node_at(2), found));
  EXPECT_EQ(route_text(found), "(0,0,0) (10,0,0) (20,0,0)");
  g->add_node({30, 0, 0}, 0);
  g->add_edge(g->node_at(0), g->node_at(3), 0, 0.1f);
  g->add_edge(g->node_at(3), g->node_at(2), 0, 0.1f);
  ASSERT_TRUE(g->route_between_nodes(g->node_at(0), g->node_at(2), found));
  EXPECT_EQ(route_text(found), "(0,0,0) (30,0,0) (20,0,0)") << "by the middle 20; by way of the far node 4";
}

}  // namespace
}  // namespace zv
