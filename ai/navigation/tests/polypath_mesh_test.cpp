#include "ai/navigation/polypath_mesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "ai/navigation/tests/nav_fixture.h"
#include "core/testing/math_expect.h"
#include "entity/base/entity.h"
#include "entity/base/tests/entity_support.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fake_level;
using testing_support::fatal_text;

class PolypathMesh : public testing_support::nav_test {};

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int index_of(const polypath_mesh& mesh, const polypath_cell* c) {
  for (int i = 0; i < mesh.cell_count(); ++i) {
    if (mesh.cell(i) == c) return i;
  }
  return -1;
}

// One block with every kind of record: a "tri" before the points it names, an unknown word, two
// downward triangles (swapped), one with two equal indices and two with indices out of range.
const char* const mixed_block =
    "\"tri\" 0 1 2\n"
    "\"num_pts\" 6\n"
    "\"pt\" 0.0 0.0 0.0\n"
    "\"pt\" 0.0 0.0 1.0\n"
    "\"pt\" 1.0 0.0 1.0\n"
    "\"pt\" 1.0 0.0 0.0\n"
    "\"pt\" 2.0 0.0 0.0\n"
    "\"pt\" 2.0 0.0 1.0\n"
    "\"colour\"\n"
    "\"num_tris\" 7\n"
    "\"tri\" 0 1 2\n"
    "\"tri\" 0 3 2\n"
    "\"tri\" 3 2 4\n"
    "\"tri\" 4 5 2\n"
    "\"tri\" 0 1 1\n"
    "\"tri\" 0 1 9\n"
    "\"tri\" -1 0 1\n"
    "\"chunkend\"\n";

TEST_F(PolypathMesh, text_and_binary_give_the_same_cells_and_links) {
  using corners = std::array<int32_t, 3>;
  using links = std::array<int, 3>;
  // Cells 1 and 3 came downward and have their last two corners swapped.
  const corners want_corners[] = {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {4, 2, 5}};
  const links want_links[] = {{-1, -1, 1}, {0, 2, -1}, {1, 3, -1}, {2, -1, -1}};
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    test_support::report_capture capture;
    auto mesh = load_quoted(mixed_block, binary);
    ASSERT_EQ(mesh->cell_count(), 4);
    EXPECT_EQ(mesh->points.size(), 6u);
    for (int i = 0; i < 4; ++i) {
      const polypath_cell& c = *mesh->cell(i);
      EXPECT_EQ((corners{c.ci[0], c.ci[1], c.ci[2]}), want_corners[i]) << "cell " << i;
      EXPECT_EQ((links{index_of(*mesh, c.links[0]), index_of(*mesh, c.links[1]), index_of(*mesh, c.links[2])}),
                want_links[i])
          << "cell " << i;
      EXPECT_GT(c.normal.y, 0.99f);
    }
    // The report names the ".path" file itself, not the base name it shares with the level.
    EXPECT_EQ(count_of(capture.debug_output, "\\CASE_" + std::to_string(binary ? 1 : 0) +
                                                 ".PATH' has bad data, please re-export!"),
              1)
        << capture.debug_output;
  }
}

TEST_F(PolypathMesh, triangles_before_their_points_make_no_cells) {
  auto mesh = load_bytes("tri 0 1 2\npt 0 0 0\npt 0 0 1\npt 1 0 0\nchunkend\n");
  EXPECT_EQ(mesh->cell_count(), 0);
  EXPECT_EQ(mesh->points.size(), 3u);
}

TEST_F(PolypathMesh, a_second_read_starts_from_an_empty_mesh) {
  auto mesh = load(testing_support::two_cells());
  const std::string name = write_case(tools::polypath_text(tools::grid_path(1, 1, 1.0f)), ".path");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  mesh->read(file);
  EXPECT_EQ(mesh->cell_count(), 2);
  EXPECT_EQ(mesh->points.size(), 4u);
}

TEST_F(PolypathMesh, counts_past_the_limit_are_bad_data) {
  struct row {
    const char* text;
    bool fatal;
  };
  const row rows[] = {
      {"num_pts 1048576\nnum_tris 1048576\nchunkend\n", false},
      {"num_pts 1048577\nchunkend\n", true},
      {"num_tris 1048577\nchunkend\n", true},
      {"num_pts -1\nchunkend\n", true},
      {"num_tris 2147483647\nchunkend\n", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    if (r.fatal) {
      const std::string report = fatal_text([&] { load_bytes(r.text); });
      EXPECT_NE(report.find("has bad data, please re-export!"), std::string::npos) << report;
    } else {
      EXPECT_EQ(load_bytes(r.text)->cell_count(), 0);
    }
  }
}

// The binary form keeps any bits, so a damaged file can hold a NaN or infinite corner; the text
// form already refuses what does not read as a finite float.
TEST_F(PolypathMesh, a_point_that_is_not_finite_is_bad_data_naming_the_path_file) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* name;
    tools::path_point bad;
  };
  const row rows[] = {{"nan_x", {nan, 0, 0}}, {"inf_y", {0, inf, 1}}, {"minus_inf_z", {1, 0, -inf}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    tools::polypath_description d = testing_support::two_cells();
    d.points.push_back(r.bad);
    const std::string report = fatal_text([&] { load(d, true); });
    EXPECT_THAT(report,
                ::testing::MatchesRegex(".*PolyPath '[^']*\\\\CASE_[0-9]+\\.PATH' has bad data, please re-export!.*"))
        << report;
  }
}

TEST_F(PolypathMesh, cells_link_through_shared_points_not_equal_coordinates) {
  tools::polypath_description shared;
  shared.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  shared.tris = {{0, 1, 2}, {2, 3, 0}};
  auto a = load(shared);
  EXPECT_EQ(a->cell(0)->links[2], a->cell(1));
  EXPECT_EQ(a->cell(1)->links[2], a->cell(0));

  // The same squares with the diagonal's corners held twice: equal coordinates do not link.
  tools::polypath_description apart = shared;
  apart.points.push_back({1, 0, 1});
  apart.points.push_back({0, 0, 0});
  apart.tris = {{0, 1, 2}, {4, 3, 5}};
  auto b = load(apart);
  for (int i = 0; i < 2; ++i) {
    for (polypath_cell* l : b->cell(i)->links) EXPECT_EQ(l, nullptr);
  }
}

TEST_F(PolypathMesh, contains_is_strict_and_pull_inside_stops_short_of_the_border) {
  auto mesh = load(testing_support::two_cells());
  polypath_cell& west = *mesh->cell(0);
  EXPECT_TRUE(west.contains_xz(vector3d(-1, 0, 5)));
  EXPECT_FALSE(west.contains_xz(vector3d(0, 0, 5)));  // on the shared edge
  EXPECT_FALSE(west.contains_xz(vector3d(1, 0, 5)));

  vector3d far(30, 7, 5);
  EXPECT_TRUE(west.pull_inside(far));
  // 90% of the way from the centroid (-10/3, 5) to the border (0, 5); y untouched.
  EXPECT_TRUE(vec_near(far, vector3d(-1.0f / 3.0f, 7, 5), 1e-4f));
  vector3d inside(-2, 3, 5);
  EXPECT_FALSE(west.pull_inside(inside));
  EXPECT_TRUE(vec_near(inside, vector3d(-2, 3, 5)));
}

TEST_F(PolypathMesh, height_at_lies_on_the_plane) {
  tools::polypath_description slope;
  slope.points = {{0, 0, 0}, {0, 0, 10}, {10, 5, 0}};
  slope.tris = {{0, 1, 2}};
  auto mesh = load(slope);
  EXPECT_NEAR(mesh->cell(0)->height_at(vector3d(4, 99, 2)).y, 2.0f, 1e-5f);
}

// Floors for find_cell: L from x 0 to 10 at height 0 and H from x 12 to 22 at height 3, not linked,
// inside one region of the level.
struct two_floors {
  two_floors() {
    everything = level.add_region("all", vector3d(-100, -100, -100), vector3d(100, 100, 100));
    d.add_floor(0, 0, 10, 10, 0, 10);
    d.add_floor(12, 0, 22, 10, 3, 10);
  }
  fake_level level;
  testing_support::fake_region_entry* everything;
  tools::polypath_description d;
};

TEST_F(PolypathMesh, find_cell_answers_the_cell_under_a_point) {
  two_floors f;
  auto mesh = load(f.d);
  mesh->assign_regions(&f.level);
  // Cells 0 and 1 are L's square split along its diagonal from (0, 0) to (10, 10); 2 and 3 are H's.
  struct row {
    const char* name;
    vector3d point;
    int cell;
  };
  const row rows[] = {
      {"inside", vector3d(2, 1, 7), 0},
      {"inside the other half", vector3d(7, 1, 2), 1},
      {"above the upper floor", vector3d(15, 9, 2), 3},
      // Exactly above the diagonal: in neither half strictly; the first border point found wins.
      {"exactly above an edge", vector3d(3, 1, 3), 0},
      // Between the floors, nearer H's border, which lies above the point: 1000 times its distance.
      {"outside all cells", vector3d(11.8f, 1, 5), 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(index_of(*mesh, mesh->find_cell(r.point)), r.cell);
  }
}

TEST_F(PolypathMesh, the_second_search_drops_the_penalty_for_border_points_above) {
  two_floors f;
  auto mesh = load(f.d);
  mesh->assign_regions(&f.level);
  // A region that lists no cells sends the search to every cell, where H's border is nearer.
  testing_support::fake_region bare("bare");
  testing_support::fake_region_entry bare_entry(&bare);
  EXPECT_EQ(index_of(*mesh, mesh->find_cell(vector3d(11.8f, 1, 5), &bare_entry)), 2);
}

TEST_F(PolypathMesh, stacked_floors_give_the_upper_one_in_either_order) {
  for (bool upper_first : {false, true}) {
    SCOPED_TRACE(upper_first ? "upper first" : "lower first");
    tools::polypath_description d;
    d.add_floor(0, 0, 10, 10, upper_first ? 5.0f : 0.0f, 10);
    d.add_floor(0, 0, 10, 10, upper_first ? 0.0f : 5.0f, 10);
    auto mesh = load(d);
    polypath_cell* c = mesh->find_cell(vector3d(2, 8, 7));
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->c[0].y, 5.0f);
  }
}

// The first search as a plain walk of the region's whole list, as the cell look-up is written out:
// what find_cell must answer whichever of the region's cells it reads first. close_limit as an
// entity's tolerance gives it (none: -FLT_MAX). Null where the second search would run.
polypath_cell* walk_of_the_whole_list(std::span<polypath_cell* const> list, const vector3d& point, float close_limit) {
  auto sign_of = [](float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); };
  polypath_cell* best = nullptr;
  float best_d2 = FLT_MAX;
  bool close = false;
  vector3d probe_end = point - vector3d(0.0f, 2000.0f, 0.0f);
  auto plane_hit = [&](const polypath_cell& c, const vector3d& from, const vector3d& to, vector3d& q) {
    const float a = vector3d_dot(c.normal, from - c.c[0]);
    const float b = vector3d_dot(c.normal, to - c.c[0]);
    if (sign_of(a) == sign_of(b)) return false;
    q = (a * to - b * from) * (1.0f / (a - b));
    return true;
  };
  for (polypath_cell* c : list) {
    vector3d q;
    if (c->contains_xz(point)) {
      if (!plane_hit(*c, point, probe_end, q)) continue;
      if (!(vector3d_dot(q - c->c[2], c->edge_normal_2) >= 0.0f &&
            vector3d_dot(q - c->c[1], c->edge_normal_1) >= 0.0f && vector3d_dot(q - c->c[0], c->edge_normal_0) >= 0.0f)) {
        continue;
      }
      const float d2 = (q - point).length2();
      if (d2 < best_d2 || (!close && d2 < close_limit)) {
        best = c;
        best_d2 = d2;
        probe_end = q;
        close = d2 < close_limit;
      }
    } else if (!close) {
      polypath_cell* next = nullptr;
      int edge = 0;
      float hx = 0.0f, hz = 0.0f;
      if (c->trace_segment(c->centroid.x, c->centroid.z, point.x, point.z, next, edge, hx, hz) !=
          polypath_cell::TRACE_EXIT) {
        continue;
      }
      if (!plane_hit(*c, vector3d(hx, 99999.0f, hz), vector3d(hx, -99999.0f, hz), q)) continue;
      float d2 = (q - point).length2();
      if (q.y > point.y) d2 *= 1000.0f;
      if (d2 < best_d2) {
        best = c;
        best_d2 = d2;
      }
    }
  }
  return best;
}

TEST_F(PolypathMesh, find_cell_answers_as_the_walk_of_the_whole_list_does_wherever_the_point_is) {
  struct layout {
    const char* name;
    void (*make)(tools::polypath_description&);
  };
  const layout layouts[] = {
      {"a flat grid", [](tools::polypath_description& d) { d = tools::grid_path(24, 24, 2.0f); }},
      {"floors stacked 1, 2.5 and 6 apart",
       [](tools::polypath_description& d) {
         d.add_floor(0, 0, 40, 40, 0.0f, 2.0f);
         d.add_floor(4, 4, 30, 30, 1.0f, 3.0f);
         d.add_floor(10, 0, 40, 20, 3.5f, 2.0f);
         d.add_floor(0, 20, 20, 40, 6.0f, 5.0f);
       }},
      {"slopes, steep cells and cells of every size",
       [](tools::polypath_description& d) {
         uint32_t seed = 5;
         auto next = [&seed] {
           seed = seed * 1664525u + 1013904223u;
           return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
         };
         for (int i = 0; i < 300; ++i) {
           const float x = 40.0f * next(), z = 40.0f * next(), y = 8.0f * next() - 2.0f;
           const float size = i % 10 == 0 ? 12.0f * next() + 1.0f : 2.5f * next() + 0.2f;
           const float steep = i % 7 == 0 ? 6.0f : 0.8f;
           const int32_t at = static_cast<int32_t>(d.points.size());
           d.points.push_back({x, y, z});
           d.points.push_back({x + size, y + steep * (next() - 0.5f), z + size * next()});
           d.points.push_back({x + size * next(), y + steep * (next() - 0.5f), z + size});
           d.tris.push_back({at, at + 2, at + 1});
         }
       }},
  };
  for (const layout& l : layouts) {
    SCOPED_TRACE(l.name);
    fake_level level;
    testing_support::fake_region_entry* room = level.add_region("room", vector3d(-20, -50, -20), vector3d(60, 50, 60));
    tools::polypath_description d;
    l.make(d);
    auto mesh = load(d);
    mesh->assign_regions(&level);
    const std::span<polypath_cell* const> list = mesh->region_cells(room->get_region());
    ASSERT_GE(list.size(), 16u) << "a list the grid files";
    uint32_t seed = 11;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int differ = 0, tried = 0;
    for (int i = 0; i < 1000; ++i) {
      // Points over, under and beside the cells, some far outside them, some on a grid line.
      vector3d p(60.0f * next() - 10.0f, 14.0f * next() - 4.0f, 60.0f * next() - 10.0f);
      if (i % 5 == 0) p.x = std::round(p.x);
      if (i % 3 == 0) p.y = std::round(p.y * 2.0f) * 0.5f;
      for (float limit : {-FLT_MAX, 4.0f, 16.0f}) {
        polypath_cell* expected = walk_of_the_whole_list(list, p, limit);
        if (expected == nullptr) continue;
        ++tried;
        entity who(entity_id(), entity_flavor::ENTITY, 0u);
        // An entity of radius t + 1 = sqrt(limit) sets the tolerance (t at least 1).
        if (limit > 0.0f) who.set_radius(std::sqrt(limit) - 1.0f);
        polypath_cell* found = mesh->find_cell(p, room, limit > 0.0f ? &who : nullptr);
        if (found != expected) {
          ++differ;
          ADD_FAILURE() << "at (" << p.x << ", " << p.y << ", " << p.z << ") tolerance " << limit << ": cell "
                        << index_of(*mesh, found) << " instead of " << index_of(*mesh, expected);
          if (differ > 5) return;
        }
      }
    }
    EXPECT_GT(tried, 1000);
  }
}

TEST_F(PolypathMesh, find_cell_without_a_region_or_cells) {
  fake_level level;
  auto room = level.add_region("room", vector3d(-10, -10, -10), vector3d(10, 10, 10));
  polypath_mesh empty;
  empty.assign_regions(&level);
  EXPECT_EQ(empty.find_cell(vector3d(50, 0, 0)), nullptr);  // in no region
  EXPECT_EQ(fatal_text([&] { empty.find_cell(vector3d(0, 0, 0)); }),
            "No polypath cells found in level (second search)!\n");
  EXPECT_EQ(fatal_text([&] { empty.find_cell(vector3d(50, 0, 0), room); }),
            "No polypath cells found in level (second search)!\n");
}

TEST_F(PolypathMesh, cells_are_filed_in_the_regions_they_reach) {
  // West (x < 0) and east (x >= 0) rooms joined by a portal in the plane x = 0 over z -5..5.
  fake_level level;
  auto west = level.add_region("west", vector3d(-50, -10, -50), vector3d(0, 10, 50));
  auto east = level.add_region("east", vector3d(0, -10, -50), vector3d(50, 10, 50));
  level.add_portal(west, east, vector3d(0, 0, 0), vector3d(1, 0, 0), 5);
  tools::polypath_description d;
  d.points = {{-3, 0, -1}, {-3, 0, 1}, {1, 0, 0},        // 0: across the portal, centroid west
              {-40, 0, 0}, {-40, 0, 2}, {-38, 0, 0},     // 1: deep in the west
              {-2, 40, 30}, {-2, 0, 32}, {2, 0, 30}};    // 2: centroid above the rooms, corners in both
  d.tris = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  auto mesh = load(d);
  mesh->assign_regions(&level);
  auto listed = [&](testing_support::fake_region_entry* e) {
    std::vector<int> out;
    for (polypath_cell* c : mesh->region_cells(e->region)) out.push_back(index_of(*mesh, c));
    return out;
  };
  EXPECT_EQ(listed(west), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(listed(east), (std::vector<int>{0, 2}));
}

TEST_F(PolypathMesh, set_active_within_radius_switches_the_cells_the_sphere_touches) {
  fake_level level;
  level.add_region("all", vector3d(-100, -100, -100), vector3d(100, 100, 100));
  auto mesh = load(tools::grid_path(1, 3, 10.0f));
  mesh->assign_regions(&level);
  mesh->set_active_within_radius(vector3d(15, 0, 5), 1.0f, false);
  // Only the middle square's two cells come within 1 of (15, 5) (its diagonal passes through it).
  const bool want[] = {true, true, false, false, true, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh->cell(i)->active, want[i]) << "cell " << i;
  mesh->set_active_within_radius(vector3d(15, 0, 5), 1.0f, true);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(mesh->cell(i)->active);
  mesh->set_active_within_radius(vector3d(500, 0, 5), 1000.0f, false);  // centre in no region
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(mesh->cell(i)->active);
}

}  // namespace
}  // namespace zv
