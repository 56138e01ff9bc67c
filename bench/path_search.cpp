// Route searches per second on level-like path graphs of 50, 200 and 1 000 nodes, for both of the
// engine's walks (the depth-first walk over simple paths with its cost cut, and the bounded walk
// that gives the same route), beside Boost.Graph's dijkstra_shortest_paths on the same graphs in
// the same run: settling the whole graph, and stopped when the goal is settled (a visitor that
// throws there, as Boost's documentation does it).
//
// A graph is a grid of corridors: nodes 10 units apart (shifted up to 2 units at random, heights up
// to 1), each joined to its right and lower neighbour, a tenth of those corridor edges left out,
// and one node in twelve joined across to a diagonal neighbour; weights 1 to 1.5. Each case walks
// a table of 64 prepared (start, goal) pairs of nodes at least half the grid apart.
// Counter table_cost: the summed route cost over the table, found once before the timing by each
// side (they must agree for the comparison to mean anything). BM_routes_side_by_side runs the three
// over the table in turn and gives the ratios from the one run.

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/base/random.h"
#include "world/paths/path_graph.h"
#include "world/testing/fake_level.h"

namespace {

constexpr int pairs = 64;

float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(zv::zv_rand()) / 32767.0f; }

using boost_graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                          boost::property<boost::edge_weight_t, float>>;

struct level_graph {
  std::unique_ptr<zv::path_graph> graph = std::make_unique<zv::path_graph>();
  boost_graph boost;
  std::vector<std::pair<int, int>> queries;
  int columns = 0;
};

// The running world the nodes find their region in: one region over every graph.
zv::testing_support::fake_level& level() {
  static zv::testing_support::fake_level l;
  static bool made = [] {
    l.add_region("ALL", {-100, -100, -100}, {1000, 100, 1000});
    zv::level_world::instance = &l;
    return true;
  }();
  (void)made;
  return l;
}

level_graph make_level_graph(int columns, int rows) {
  level();
  zv::zv_srand(static_cast<uint32_t>(columns * 1000 + rows));
  level_graph out;
  out.columns = columns;
  zv::path_graph& g = *out.graph;
  g.name = "CORRIDORS";
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      g.add_node(zv::vector3d(10.0f * c + uniform(-2, 2), uniform(0, 1), 10.0f * r + uniform(-2, 2)), 0);
    }
  }
  auto at = [&](int c, int r) { return g.node_at(r * columns + c); };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (c + 1 < columns && zv::zv_rand() % 10 != 0) g.add_edge(at(c, r), at(c + 1, r), 0, uniform(1, 1.5f));
      if (r + 1 < rows && zv::zv_rand() % 10 != 0) g.add_edge(at(c, r), at(c, r + 1), 0, uniform(1, 1.5f));
      if (c + 1 < columns && r + 1 < rows && zv::zv_rand() % 12 == 0) {
        g.add_edge(at(c, r), at(c + 1, r + 1), 0, uniform(1, 1.5f));
      }
    }
  }
  out.boost = boost_graph(g.nodes.size());
  for (const zv::path_edge* e : g.edges) boost::add_edge(e->a->index, e->b->index, e->cost(), out.boost);
  const int n = static_cast<int>(g.nodes.size());
  while (static_cast<int>(out.queries.size()) < pairs) {
    const int a = zv::zv_rand() % n, b = zv::zv_rand() % n;
    const int dc = std::abs(a % columns - b % columns), dr = std::abs(a / columns - b / columns);
    if (2 * (dc + dr) >= columns + rows) out.queries.push_back({a, b});
  }
  return out;
}

// 50 = 10 x 5, 200 = 20 x 10, 1000 = 40 x 25.
level_graph& graph_of(int nodes) {
  static level_graph g50 = make_level_graph(10, 5);
  static level_graph g200 = make_level_graph(20, 10);
  static level_graph g1000 = make_level_graph(40, 25);
  return nodes == 50 ? g50 : nodes == 200 ? g200 : g1000;
}

void engine_search(benchmark::State& state, zv::route_search how) {
  level_graph& lg = graph_of(static_cast<int>(state.range(0)));
  zv::path_graph& g = *lg.graph;
  zv::path_route route;
  double total = 0.0;
  for (const auto& [a, b] : lg.queries) {
    if (g.route_between_nodes(g.node_at(a), g.node_at(b), route, how)) total += route.cost;
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& [a, b] = lg.queries[i++ % lg.queries.size()];
    benchmark::DoNotOptimize(g.route_between_nodes(g.node_at(a), g.node_at(b), route, how));
  }
  state.counters["table_cost"] = total;
  state.counters["searches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_route_depth_first(benchmark::State& state) { engine_search(state, zv::route_search::depth_first); }
void BM_route_bounded(benchmark::State& state) { engine_search(state, zv::route_search::bounded); }

void BM_boost_dijkstra(benchmark::State& state) {
  level_graph& lg = graph_of(static_cast<int>(state.range(0)));
  const size_t n = boost::num_vertices(lg.boost);
  std::vector<boost_graph::vertex_descriptor> predecessor(n);
  std::vector<float> distance(n);
  auto search = [&](int a) {
    boost::dijkstra_shortest_paths(lg.boost, static_cast<boost_graph::vertex_descriptor>(a),
                                   boost::predecessor_map(predecessor.data()).distance_map(distance.data()));
  };
  double total = 0.0;
  for (const auto& [a, b] : lg.queries) {
    search(a);
    if (distance[static_cast<size_t>(b)] < std::numeric_limits<float>::max()) total += distance[static_cast<size_t>(b)];
  }
  size_t i = 0;
  std::vector<int> route;
  for (auto _ : state) {
    const auto& [a, b] = lg.queries[i++ % lg.queries.size()];
    search(a);
    route.clear();  // the route itself, as the engine's search gives it
    for (size_t v = static_cast<size_t>(b); v != static_cast<size_t>(a); v = predecessor[v]) route.push_back(static_cast<int>(v));
    benchmark::DoNotOptimize(route.data());
  }
  state.counters["table_cost"] = total;
  state.counters["searches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Stops the search when the goal is settled.
struct goal_reached {};
struct stop_at_goal : boost::default_dijkstra_visitor {
  explicit stop_at_goal(boost_graph::vertex_descriptor g) : goal(g) {}
  void examine_vertex(boost_graph::vertex_descriptor v, const boost_graph&) const {
    if (v == goal) throw goal_reached{};
  }
  boost_graph::vertex_descriptor goal;
};

void BM_boost_dijkstra_to_goal(benchmark::State& state) {
  level_graph& lg = graph_of(static_cast<int>(state.range(0)));
  const size_t n = boost::num_vertices(lg.boost);
  std::vector<boost_graph::vertex_descriptor> predecessor(n);
  std::vector<float> distance(n);
  auto search = [&](int a, int b) {
    try {
      boost::dijkstra_shortest_paths(lg.boost, static_cast<boost_graph::vertex_descriptor>(a),
                                     boost::predecessor_map(predecessor.data())
                                         .distance_map(distance.data())
                                         .visitor(stop_at_goal(static_cast<boost_graph::vertex_descriptor>(b))));
    } catch (const goal_reached&) {
    }
  };
  double total = 0.0;
  for (const auto& [a, b] : lg.queries) {
    search(a, b);
    if (distance[static_cast<size_t>(b)] < std::numeric_limits<float>::max()) total += distance[static_cast<size_t>(b)];
  }
  size_t i = 0;
  std::vector<int> route;
  for (auto _ : state) {
    const auto& [a, b] = lg.queries[i++ % lg.queries.size()];
    search(a, b);
    route.clear();
    for (size_t v = static_cast<size_t>(b); v != static_cast<size_t>(a); v = predecessor[v]) route.push_back(static_cast<int>(v));
    benchmark::DoNotOptimize(route.data());
  }
  state.counters["table_cost"] = total;
  state.counters["searches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The engine's bounded search and both Boost searches over the same table in one run, a table of
// queries each in turn, each timed: the ratios taken within the run (on a busy machine three
// separate benchmarks see three different loads). boost_over_engine and boost_to_goal_over_engine
// above 1 when the engine is faster.
void BM_routes_side_by_side(benchmark::State& state) {
  level_graph& lg = graph_of(static_cast<int>(state.range(0)));
  zv::path_graph& g = *lg.graph;
  zv::path_route route;
  const size_t n = boost::num_vertices(lg.boost);
  std::vector<boost_graph::vertex_descriptor> predecessor(n);
  std::vector<float> distance(n);
  std::vector<int> boost_route;
  auto walk_back = [&](int a, int b) {
    boost_route.clear();
    for (size_t v = static_cast<size_t>(b); v != static_cast<size_t>(a); v = predecessor[v]) {
      boost_route.push_back(static_cast<int>(v));
    }
    benchmark::DoNotOptimize(boost_route.data());
  };
  using clock_type = std::chrono::steady_clock;
  clock_type::duration ours{}, full{}, to_goal{};
  int64_t searches = 0;
  for (auto _ : state) {
    const auto t0 = clock_type::now();
    for (const auto& [a, b] : lg.queries) {
      benchmark::DoNotOptimize(g.route_between_nodes(g.node_at(a), g.node_at(b), route, zv::route_search::bounded));
    }
    const auto t1 = clock_type::now();
    for (const auto& [a, b] : lg.queries) {
      boost::dijkstra_shortest_paths(lg.boost, static_cast<boost_graph::vertex_descriptor>(a),
                                     boost::predecessor_map(predecessor.data()).distance_map(distance.data()));
      walk_back(a, b);
    }
    const auto t2 = clock_type::now();
    for (const auto& [a, b] : lg.queries) {
      try {
        boost::dijkstra_shortest_paths(lg.boost, static_cast<boost_graph::vertex_descriptor>(a),
                                       boost::predecessor_map(predecessor.data())
                                           .distance_map(distance.data())
                                           .visitor(stop_at_goal(static_cast<boost_graph::vertex_descriptor>(b))));
      } catch (const goal_reached&) {
      }
      walk_back(a, b);
    }
    const auto t3 = clock_type::now();
    ours += t1 - t0;
    full += t2 - t1;
    to_goal += t3 - t2;
    searches += static_cast<int64_t>(lg.queries.size());
  }
  const double n_searches = static_cast<double>(searches);
  auto us = [&](clock_type::duration d) { return std::chrono::duration<double, std::micro>(d).count() / n_searches; };
  state.counters["engine_us"] = us(ours);
  state.counters["boost_us"] = us(full);
  state.counters["boost_to_goal_us"] = us(to_goal);
  state.counters["boost_over_engine"] = us(full) / us(ours);
  state.counters["boost_to_goal_over_engine"] = us(to_goal) / us(ours);
}

}  // namespace

// The depth-first walk is left out at 1 000 nodes: its table of routes does not finish in minutes.
BENCHMARK(BM_route_depth_first)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_route_bounded)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_boost_dijkstra)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_boost_dijkstra_to_goal)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_routes_side_by_side)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
