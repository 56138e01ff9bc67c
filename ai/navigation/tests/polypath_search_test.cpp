#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "ai/navigation/polypath_mesh.h"
#include "ai/navigation/tests/nav_fixture.h"
#include "ai/testing/nav_meshes.h"
#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::two_cells;

class PolypathSearch : public testing_support::nav_test {};

TEST_F(PolypathSearch, start_and_end_in_one_cell_give_a_two_node_route) {
  auto mesh = load(two_cells());
  polypath_path path;
  ASSERT_TRUE(mesh->find_path(path, mesh->cell(0), vector3d(-5, 0, 5), mesh->cell(0), vector3d(-2, 0, 5), 2.0f));
  ASSERT_EQ(path.nodes.size(), 2u);
  EXPECT_TRUE(vec_near(path.nodes[0].point, vector3d(-5, 0, 5)));
  EXPECT_TRUE(vec_near(path.nodes[1].point, vector3d(-2, 0, 5)));
  EXPECT_EQ(mesh->query_counter, 1);
}

TEST_F(PolypathSearch, portal_points_keep_their_clearance_and_stay_inside) {
  // The portal runs from (0, 0, 10) down to (0, 0, 0), is 10 long, and lies on the west cell's
  // border, so each point is pulled 10% back toward the centroid (-10/3, 5): x = -1/3.
  struct row {
    const char* name;
    float start_z;
    float clearance;
    float node_z;
  };
  const row rows[] = {
      {"nearest point", 5.0f, 2.0f, 5.0f},
      {"kept 2 from the portal's start", 9.0f, 2.0f, 5.0f + 0.9f * 3.0f},
      {"kept 2 from the portal's end", 1.0f, 2.0f, 5.0f - 0.9f * 3.0f},
      {"portal no longer than the clearance: its midpoint", 9.0f, 10.0f, 5.0f},
  };
  auto mesh = load(two_cells());
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    polypath_path path;
    ASSERT_TRUE(mesh->find_path(path, mesh->cell(0), vector3d(-1, 0, r.start_z), mesh->cell(1), vector3d(5, 0, 5),
                                r.clearance));
    ASSERT_EQ(path.nodes.size(), 3u);
    EXPECT_TRUE(vec_near(path.nodes[1].point, vector3d(-1.0f / 3.0f, 0, r.node_z), 1e-4f));
    EXPECT_EQ(path.nodes[1].cell, mesh->cell(0));
    EXPECT_EQ(path.nodes[2].cell, mesh->cell(1));
    EXPECT_TRUE(path.look_ahead_pending);
  }
}

TEST_F(PolypathSearch, a_failed_search_keeps_the_old_route) {
  tools::polypath_description d = two_cells();
  d.points.push_back({100, 0, 0});
  d.points.push_back({100, 0, 10});
  d.points.push_back({110, 0, 0});
  d.tris.push_back({4, 5, 6});  // an island with no links
  auto mesh = load(d);
  polypath_path path;
  ASSERT_TRUE(mesh->find_path(path, mesh->cell(0), vector3d(-1, 0, 5), mesh->cell(1), vector3d(5, 0, 5), 2.0f));
  path.current_node = 1;
  EXPECT_FALSE(mesh->find_path(path, mesh->cell(0), vector3d(-1, 0, 5), mesh->cell(2), vector3d(102, 0, 2), 2.0f));
  EXPECT_FALSE(mesh->find_path(path, mesh->cell(2), vector3d(102, 0, 2), mesh->cell(1), vector3d(5, 0, 5), 2.0f));
  ASSERT_EQ(path.nodes.size(), 3u);
  EXPECT_EQ(path.end_cell, mesh->cell(1));
  EXPECT_EQ(path.current_node, 1);
}

TEST_F(PolypathSearch, route_lengths_worked_by_hand) {
  struct row {
    const char* name;
    vector3d start, end;
    float raw, raw_sq, smoothed, smoothed_sq;
  };
  const row rows[] = {
      // Nodes (-1, 5), (-1/3, 5), (5, 5): 2/3 + 16/3; every node is straight-walkable from the first.
      {"straight", vector3d(-1, 0, 5), vector3d(5, 0, 5), 6.0f, 260.0f / 9.0f, 6.0f, 36.0f},
      // Nodes (-1, 9), (-1/3, 7.7), (5, 2): sqrt(4/9 + 1.69) + sqrt(256/9 + 32.49); smoothed start to end.
      {"bent", vector3d(-1, 0, 9), vector3d(5, 0, 2), 1.460973f + 7.806036f, 2.134444f + 60.934444f,
       std::sqrt(85.0f), 85.0f},
  };
  auto mesh = load(two_cells());
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    polypath_path path;
    ASSERT_TRUE(mesh->find_path(path, mesh->cell(0), r.start, mesh->cell(1), r.end, 2.0f));
    EXPECT_NEAR(path.raw_length(), r.raw, 1e-4f);
    EXPECT_NEAR(path.raw_length_sq(), r.raw_sq, 1e-3f);
    EXPECT_NEAR(path.smoothed_length(), r.smoothed, 1e-4f);
    EXPECT_NEAR(path.smoothed_length_sq(), r.smoothed_sq, 1e-3f);
  }
  polypath_path empty;
  EXPECT_EQ(empty.raw_length(), 0.0f);
  EXPECT_EQ(empty.smoothed_length(), 0.0f);
  EXPECT_TRUE(vec_near(empty.debug_point(), vector3d(0, 0, 0)));
}

TEST_F(PolypathSearch, next_target_gives_the_end_until_the_mover_passes_it) {
  auto mesh = load(two_cells());
  polypath_path path;
  ASSERT_TRUE(mesh->find_path(path, mesh->cell(0), vector3d(-5, 0, 5), mesh->cell(0), vector3d(-2, 0, 5), 2.0f));
  vector3d target;
  ASSERT_TRUE(path.next_target(vector3d(-5, 0, 5), target));
  EXPECT_TRUE(vec_near(target, vector3d(-2, 0, 5)));
  ASSERT_TRUE(path.next_target(vector3d(-2.5f, 0, 5), target));
  EXPECT_TRUE(vec_near(target, vector3d(-2, 0, 5)));
  EXPECT_FALSE(path.next_target(vector3d(-1.5f, 0, 5), target));
}

TEST_F(PolypathSearch, next_target_steers_round_the_corner_to_the_furthest_straight_node) {
  auto mesh = load(testing_support::l_shape());
  const vector3d start(8, 0, 2), end(18, 0, 12);
  polypath_cell* start_cell = mesh->find_cell(start);
  polypath_cell* end_cell = mesh->find_cell(end);
  ASSERT_FALSE(mesh->is_straight_walkable(start_cell, start, end_cell, end));  // the line cuts the missing square
  polypath_path path;
  ASSERT_TRUE(mesh->find_path(path, start_cell, start, end_cell, end, 2.0f));

  // A mover that steps half a unit toward its target each frame.
  vector3d at = start, target;
  std::set<int32_t> look_aheads;
  int frames = 0;
  for (; frames < 200 && path.next_target(at, target); ++frames) {
    look_aheads.insert(path.look_ahead_node);
    vector3d step = target - at;
    step.y = 0;
    const float len = step.length();
    at += len > 0.5f ? step * (0.5f / len) : step * 1.01f;
    // On the L: within its bounds and never over the missing south-east square.
    EXPECT_TRUE(at.x >= 0 && at.x <= 20 && at.z >= 0 && at.z <= 20 && !(at.x > 10 && at.z < 10))
        << at.x << " " << at.z;
  }
  EXPECT_LT(frames, 200);
  EXPECT_GE(look_aheads.size(), 2u);  // a corner node first, then the end
  EXPECT_TRUE(vec_near(vector3d(at.x, 0, at.z), vector3d(end.x, 0, end.z), 0.6f));
  // The look-ahead skips every node walkable straight from where the mover stood.
  EXPECT_LT(look_aheads.size(), path.nodes.size());
}

TEST_F(PolypathSearch, routes_on_a_generated_grid_run_from_cell_to_linked_cell) {
  auto mesh = load(tools::grid_path(12, 12, 10.0f), true);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int trial = 0; trial < 40; ++trial) {
    const vector3d a(1 + next() * 118, 0, 1 + next() * 118), b(1 + next() * 118, 0, 1 + next() * 118);
    polypath_cell* ca = mesh->find_cell(a);
    polypath_cell* cb = mesh->find_cell(b);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    polypath_path path;
    ASSERT_TRUE(mesh->find_path(path, ca, a, cb, b, 2.0f));
    ASSERT_GE(path.nodes.size(), 2u);
    EXPECT_EQ(path.nodes.front().cell, ca);
    EXPECT_EQ(path.nodes.back().cell, cb);
    std::set<polypath_cell*> seen;
    for (size_t i = 1; i + 1 < path.nodes.size(); ++i) {
      polypath_cell* c = path.nodes[i].cell;
      EXPECT_TRUE(seen.insert(c).second) << "a cell twice";
      EXPECT_TRUE(c->contains_xz(path.nodes[i].point));
      EXPECT_GE(c->link_index(path.nodes[i + 1].cell), 0) << "the next node's cell is not a neighbour";
      EXPECT_EQ(path.nodes[i].point.y, 0.0f);
    }
    // Straight-line search over a grid: never more than the two legs of the bounding box.
    EXPECT_LE(path.smoothed_length(), std::fabs(a.x - b.x) + std::fabs(a.z - b.z) + 1e-3f);
    EXPECT_LE(path.smoothed_length(), path.raw_length() + 1e-3f);
  }
}

TEST_F(PolypathSearch, an_edge_shared_by_three_cells_still_routes_through_it) {
  // A third cell over the shared edge overwrites the west cell's link, so the search reaches the
  // west cell from the east one through a link that no longer points back.
  tools::polypath_description d = two_cells();
  d.points.push_back({5, 0, 5});
  d.tris.push_back({0, 1, 4});
  auto mesh = load(d);
  ASSERT_EQ(mesh->cell(0)->links[2], mesh->cell(2));
  polypath_path path;
  ASSERT_TRUE(mesh->find_path(path, mesh->cell(0), vector3d(-1, 0, 5), mesh->cell(1), vector3d(8, 0, 5), 2.0f));
  ASSERT_EQ(path.nodes.size(), 3u);
  EXPECT_TRUE(vec_near(path.nodes[1].point, vector3d(-1.0f / 3.0f, 0, 5), 1e-4f));
  EXPECT_EQ(path.nodes[2].cell, mesh->cell(1));
}

TEST_F(PolypathSearch, walks_over_cells_that_link_round_in_a_circle_stop) {
  // The west cell twice: the copies link to each other across two edges, so a walk out through
  // either edge would go from copy to copy for ever.
  tools::polypath_description d = two_cells();
  d.tris.insert(d.tris.begin(), d.tris.front());
  auto mesh = load(d);
  ASSERT_EQ(mesh->cell(0)->links[0], mesh->cell(1));
  ASSERT_EQ(mesh->cell(1)->links[0], mesh->cell(0));
  EXPECT_FALSE(mesh->is_straight_walkable(mesh->cell(0), vector3d(-3, 0, 5), mesh->cell(2), vector3d(-10, 0, -5)));
  EXPECT_TRUE(mesh->is_straight_walkable(mesh->cell(0), vector3d(-3, 0, 5), mesh->cell(2), vector3d(5, 0, 5)));
  polypath_path path;
  EXPECT_TRUE(mesh->find_path(path, mesh->cell(0), vector3d(-3, 0, 5), mesh->cell(2), vector3d(5, 0, 5), 2.0f));
  EXPECT_LE(path.nodes.size(), 4u);
}

}  // namespace
}  // namespace zv
