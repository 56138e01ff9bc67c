/*
 * Exercises the search for a point the hero's web can hold to, from the choice of probe to the
 * fitting of its hit. The tests lay out boxes or slabs, place the hero, and call find_web_anchor,
 * which leaves its result in surface_probe, zip_kind and, for the crawl grapple, web_attached. Two
 * helpers are also called directly: fit_web_anchor, which moves or refuses a ceiling hit, and
 * clear_along_axis, which measures the room along one axis. Tables share one locomotion object
 * across their rows, so the fields a row depends on are set again before each search.
 */
#include <gtest/gtest.h>

#include "hero/locomotion/tests/crawl_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {
namespace {

using M = zelvan_mode;

class ZelvanWebAnchor : public testing_support::crawl_test {};

// The wish for a ceiling gives kind 5 and a hit 0.3 ahead of the hero; otherwise the probe goes
// straight up with kind 1. The kind stands even when nothing usable is found. A slab at 1.7 is
// only 0.7 above the hero's position at height 1: refused while running, accepted in a jump.
TEST_F(ZelvanWebAnchor, a_standing_hero_finds_the_ceiling_above_or_the_surface_straight_up) {
  // Each case under its own slab, spaced along x; the hero stands at (x, 1, 0) facing +z.
  const struct {
    const char* name;
    float slab_bottom;
    bool noncrawl;
    bool ceiling_wished;
    M mode;
    float zip_cost;
    bool found;
    vector3d hit;  // relative to the hero's feet column
    int32_t kind;
  } rows[] = {
      {"a ceiling wished", 11.0f, false, true, M::RUN, 0.0f, true, {0.0f, 11.0f, 0.3f}, 5},
      {"straight up", 11.0f, false, false, M::RUN, 0.0f, true, {0.0f, 11.0f, 0.0f}, 1},
      {"a noncrawl ceiling wished", 11.0f, true, true, M::RUN, 0.0f, false, {}, 5},
      {"a noncrawl surface straight up", 11.0f, true, false, M::RUN, 0.0f, false, {}, 1},
      {"too near above on the ground", 1.7f, false, false, M::RUN, 0.0f, false, {}, 1},
      {"just as near above in a jump", 1.7f, false, false, M::JUMP, 0.0f, true, {0.0f, 1.7f, 0.0f}, 1},
      {"beyond the zip length", 42.0f, false, false, M::RUN, 0.0f, false, {}, 1},
      {"hanging: at once", 11.0f, false, false, M::HANG, 0.0f, true, {}, 1},
      {"no web for a zip", 11.0f, false, true, M::RUN, 150.0f, false, {}, 5},
  };
  // Slabs are 10 wide and 15 apart, which leaves gaps of 5, so a probe going up from one column
  // cannot meet its neighbour's slab.
  float x = -60.0f;
  for (const auto& r : rows) {
    entity* slab = solid_entity(r.name, vector3d(x, r.slab_bottom, 0), vector3d(-5, 0, -5), vector3d(5, 1, 5));
    if (r.noncrawl) slab->flag_word2 |= F2_NONCRAWL;
    x += 15.0f;
  }
  zelvan_locomotion& l = make_hero();
  x = -60.0f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(x, 1, 0)));
    // Brings the last placement up to the new one, so the jump of 15 between columns does not show
    // as movement.
    hero->update_last_po();
    l.current_mode = r.mode;
    l.running = 0;
    // Starts at 5, so a row that expects 1 shows that the search wrote it.
    l.zip_kind = 5;
    goal->zip_cost = r.zip_cost;
    l.web_modifier_button = axis_button();
    l.zip_button = axis_button();
    if (r.ceiling_wished) press(l.web_modifier_button), press(l.zip_button);
    // A fresh query clears ran and the previous row's hit; the check for no probe below relies on
    // that.
    l.surface_probe = line_query();
    EXPECT_EQ(l.find_web_anchor(false), r.found);
    EXPECT_EQ(l.zip_kind, r.kind);
    // Hanging succeeds without probing, so there is no hit point to compare.
    if (r.found && r.mode != M::HANG) {
      EXPECT_NEAR(l.surface_probe.hit_point.x, x + r.hit.x, 1e-4f);
      EXPECT_NEAR(l.surface_probe.hit_point.y, r.hit.y, 1e-4f);
      EXPECT_NEAR(l.surface_probe.hit_point.z, r.hit.z, 1e-4f);
    }
    if (r.mode == M::HANG || r.zip_cost > 0.0f) {
      EXPECT_FALSE(l.surface_probe.ran) << "no probe";
    }
    x += 15.0f;
  }
}

TEST_F(ZelvanWebAnchor, a_running_zip_goes_toward_the_stick_and_is_front_with_any_stick_class) {
  // Walls at z = 20 ahead and x = 20 to the right of a hero at the origin facing +z.
  level.add_box(vector3d(-30, 0, 20), vector3d(30, 20, 22));
  // The near face is at x = -20, which is where a stick of -1 on x sends the probe.
  level.add_box(vector3d(-22, 0, -30), vector3d(-20, 20, 30));
  const struct {
    float stick_x, stick_y;
    int32_t kind;
    vector3d hit;
  } rows[] = {{0.0f, 0.0f, 1, {0, 1, 20}},      // running with the stick centred
              {0.0f, -1.0f, 4, {0, 1, 20}},     // pushed forward
              {-1.0f, 0.0f, 4, {-20, 1, 0}}};   // pushed to the wall on his right
  zelvan_locomotion& l = make_hero();
  hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 1, 0)));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stick_x);
    stick(l, r.stick_x, r.stick_y);
    // With running set, even a centred stick probes ahead to z = 20 instead of up, though the kind
    // stays 1. Any push in the table gives 4, forward or sideways.
    l.running = 1;
    l.current_mode = M::RUN;
    ASSERT_TRUE(l.find_web_anchor(false));
    EXPECT_EQ(l.zip_kind, r.kind);
    EXPECT_NEAR(l.surface_probe.hit_point.x, r.hit.x, 1e-3f);
    EXPECT_NEAR(l.surface_probe.hit_point.z, r.hit.z, 1e-3f);
  }
}

// The direction to the hit picks the kind: (0, 10, 5) lies about 27 degrees from straight up and
// gives 1, (0, 3, 10) about 73 degrees and gives 4. A normal along the hero's up gives 9 instead.
TEST_F(ZelvanWebAnchor, a_caller_probe_is_taken_unchanged_with_its_kind_by_the_direction) {
  const struct {
    vector3d hit, normal;
    bool hit_flag;
    int32_t kind;
  } rows[] = {{{0, 10, 5}, {0, -1, 0}, true, 1},   // up and ahead within 45 degrees
              {{0, 3, 10}, {0, 0, -1}, true, 4},   // mostly ahead
              {{0, 0, 10}, {0, 1, 0}, true, 9},    // a floor faces along the hero's up
              {{0, 0, 10}, {0, 1, 0}, false, 9}};  // no hit: no anchor, kind still chosen
  zelvan_locomotion& l = make_hero();
  for (const auto& r : rows) {
    line_query given;
    given.hit = r.hit_flag;
    given.hit_point = r.hit;
    given.hit_normal = r.normal;
    l.zip_query_override = &given;
    EXPECT_EQ(l.find_web_anchor(false), r.hit_flag);
    EXPECT_EQ(l.zip_kind, r.kind);
    EXPECT_EQ(l.surface_probe.hit_point.z, r.hit.z);
  }
  // The override points at a local of the loop body that is gone by now, so it must not stay set.
  l.zip_query_override = nullptr;
}

// From height 8 the search looks up the wall. A wall ending at 12 gives a hit at 11, one below the
// edge, with web_attached 1; a noncrawl ceiling at 20 gives 19 on the wall. The same step down
// from 9 or 9.5 would land at 8 or 8.5, too close to the hero, and is refused.
TEST_F(ZelvanWebAnchor, the_crawl_grapple_probes_ahead_over_the_edge_and_back_under_it) {
  // Each case in its own column along x. On a wall the hero clings to its face (z = 0, normal -z)
  // at height 8, facing up it; on the floor he faces +z.
  const struct {
    const char* name;
    bool on_wall;
    float wall_top;       // 0: no wall
    float ceiling;        // underside of a slab over the hero's side of the wall (0: none)
    bool noncrawl_ceiling;
    bool quick_only;      // disable_cosmetic_zip
    bool found;
    uint8_t attached;
    int32_t kind;
    vector3d hit;         // relative to the column
  } rows[] = {
      {"a ceiling ahead", true, 30.0f, 20.0f, false, false, true, 0, 6, {0, 20, -0.5f}},
      {"a noncrawl ceiling: the step down onto the wall", true, 30.0f, 20.0f, true, false, true, 0, 6, {0, 19, 0}},
      {"over the top behind the edge", true, 12.0f, 0.0f, false, false, true, 1, 6, {0, 11, 0}},
      {"over the top, quick zips only", true, 12.0f, 0.0f, false, true, true, 1, 9, {0, 11, 0}},
      {"the edge within 2 units", true, 9.0f, 0.0f, false, false, false, 0, -1, {}},
      {"a noncrawl ceiling just above: the step down lands too near", true, 30.0f, 9.5f, true, false, false, 0, -1, {}},
      {"the floor far ahead", false, 0.0f, 0.0f, false, false, true, 0, 8, {0, 0, 20}},
  };
  float x = -60.0f;
  for (const auto& r : rows) {
    if (r.wall_top > 0.0f) level.add_box(vector3d(x - 5, 0, 0), vector3d(x + 5, r.wall_top, 2));
    if (r.ceiling > 0.0f) {
      entity* slab = solid_entity(r.name, vector3d(x, r.ceiling, 0), vector3d(-5, 0, -10), vector3d(5, 1, 0));
      if (r.noncrawl_ceiling) slab->flag_word2 |= F2_NONCRAWL;
    }
    x += 20.0f;
  }
  zelvan_locomotion& l = crawler(vector3d(-60, 8, -0.5f), vector3d(0, 0, -1), vector3d(0, 1, 0));
  x = -60.0f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.on_wall) {
      hero->set_abs_po(build_po(vector3d(0, 1, 0), vector3d(0, 0, -1), vector3d(x, 8, -0.5f)));
    } else {
      hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(x, 0.5f, 0)));
    }
    hero->update_last_po();
    l.running = 1;
    l.disable_cosmetic_zip = r.quick_only ? 1 : 0;
    // With -1 here, a failed search shows that it leaves the kind untouched.
    l.zip_kind = -1;
    // A value the search never produces: it must be overwritten with 0 or 1 in every row, failures
    // included.
    l.web_attached = 7;
    EXPECT_EQ(l.find_web_anchor(false), r.found);
    EXPECT_EQ(l.web_attached, r.attached);
    EXPECT_EQ(l.zip_kind, r.kind);
    if (r.found) {
      EXPECT_NEAR(l.surface_probe.hit_point.x, x + r.hit.x, 1e-3f);
      EXPECT_NEAR(l.surface_probe.hit_point.y, r.hit.y, 1e-3f);
      EXPECT_NEAR(l.surface_probe.hit_point.z, r.hit.z, 1e-3f);
    }
    x += 20.0f;
  }
}

TEST_F(ZelvanWebAnchor, a_probed_ceiling_hit_is_fitted_by_the_room_around_it) {
  // Each case under its own ceiling (underside at y = 10) spaced along z.
  const struct {
    float z;
    float ceiling_min_x;
    float wall_plus_x, wall_minus_x;  // the near faces of walls hanging from the ceiling (0: none)
    float min_height;
    bool usable;
    float fitted_x;
  } rows[] = {
      {-40.0f, -5.0f, 0.0f, 0.0f, -10000.0f, true, 0.0f},   // open: unchanged
      {-20.0f, -5.0f, 0.3f, 0.0f, -10000.0f, true, -0.2f},  // a wall 0.3 away: moved 0.2 off it
      {0.0f, -5.0f, 0.4f, -0.4f, -10000.0f, false, 0.0f},   // walls 0.4 away on both sides
      {20.0f, -5.0f, 0.0f, 0.0f, 10.5f, false, 0.0f},       // below min_height
      {40.0f, -0.1f, 0.3f, 0.0f, -10000.0f, false, 0.0f},   // the move leaves the ceiling's edge
  };
  for (const auto& r : rows) {
    level.add_box(vector3d(r.ceiling_min_x, 10, r.z - 5), vector3d(5, 12, r.z + 5));
    if (r.wall_plus_x != 0.0f) level.add_box(vector3d(r.wall_plus_x, 5, r.z - 5), vector3d(5, 10, r.z + 5));
    if (r.wall_minus_x != 0.0f) level.add_box(vector3d(-5, 5, r.z - 5), vector3d(r.wall_minus_x, 10, r.z + 5));
  }
  zelvan_locomotion& l = make_hero();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.z);
    l.min_height = r.min_height;
    line_query probe;
    probe.start = vector3d(0, 8, r.z);
    probe.end = vector3d(0, 20, r.z);
    ASSERT_TRUE(probe.check(0x2603, false));
    ASSERT_FLOAT_EQ(probe.hit_point.y, 10.0f);
    // The probe is changed in place, so the checks below read the moved point from it;
    // local_hit_point has to move along with hit_point.
    EXPECT_EQ(l.fit_web_anchor(probe), r.usable);
    if (r.usable) {
      EXPECT_NEAR(probe.hit_point.x, r.fitted_x, 1e-5f);
      EXPECT_FLOAT_EQ(probe.hit_point.y, 10.0f);
      EXPECT_FLOAT_EQ(probe.hit_point.z, r.z);
      EXPECT_NEAR(probe.local_hit_point.x, r.fitted_x, 1e-5f);
    }
  }
}

TEST_F(ZelvanWebAnchor, a_probe_without_a_hit_is_no_anchor) {
  zelvan_locomotion& l = make_hero();
  line_query probe;
  probe.start = vector3d(0, 8, 0);
  probe.end = vector3d(0, 20, 0);
  EXPECT_FALSE(probe.check(0x2603, false));
  EXPECT_FALSE(l.fit_web_anchor(probe));
}

TEST_F(ZelvanWebAnchor, the_clearance_along_an_axis_frees_the_radius_from_one_wall_and_refuses_two) {
  level.add_box(vector3d(1.2f, 0, -5), vector3d(3, 5, 5));
  level.add_box(vector3d(-3, 0, 10), vector3d(-0.2f, 5, 12));
  level.add_box(vector3d(0.2f, 0, 10), vector3d(3, 5, 12));
  const struct {
    vector3d point, axis;
    bool clear;
    vector3d move;
  } rows[] = {{{1.0f, 2.0f, 0.0f}, {1, 0, 0}, true, {-0.3f, 0, 0}},
              {{1.0f, 2.0f, 0.0f}, {-1, 0, 0}, true, {-0.3f, 0, 0}},
              {{0.0f, 2.0f, 0.0f}, {1, 0, 0}, true, {0, 0, 0}},
              {{0.0f, 2.0f, 0.0f}, {0, 0, 1}, true, {0, 0, 0}},
              {{0.0f, 2.0f, 11.0f}, {1, 0, 0}, false, {0, 0, 0}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.point.z + r.axis.x);
    // The odd start value shows that move is written in every case: it must come back as zero when
    // no shift is needed and also when the spot is refused.
    vector3d move(9, 9, 9);
    level_region_entry* region = level.find_region_entry(r.point);
    EXPECT_EQ(zelvan_locomotion::clear_along_axis(r.point, r.axis, 0.5f, region, move), r.clear);
    EXPECT_NEAR(move.x, r.move.x, 1e-5f);
    EXPECT_NEAR(move.z, r.move.z, 1e-5f);
  }
}

}  // namespace
}  // namespace zv
