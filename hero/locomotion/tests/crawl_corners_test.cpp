/*
 * Checks which corner move a crawling hero starts when a frame's motion brings him near an inner
 * or outer edge, and how such a move ends. The corner tests add solid geometry to the level, place
 * a hero with floor_crawler or wall_crawler, run one crawl_frame that moves him 0.1 toward the
 * edge, then read the clip on slot 9 and the corner fields. The two tests of a move's end go on
 * with transition_from_crawl alone, on state set by hand. Geometry stays in the level from row to
 * row, so table rows either stand apart in x or share one long wall.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hero/locomotion/tests/crawl_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float deg37 = 0.6457718f;  // a heading of 37 degrees: sin 0.6, cos 0.8

// The position given to either helper is the hero's own, not a point on the surface, so callers
// add floor_offset along the surface normal themselves: y = 2.0 + 0.5 over a top at 2, z = 5.0 -
// 0.5 before a face at 5.
class ZelvanCrawlCorners : public testing_support::crawl_test {
protected:
  // Crawling on the floor toward +z turned by heading, the stick pushed the same way.
  zelvan_locomotion& floor_crawler(const vector3d& at, float heading, const char* name) {
    // With a heading of deg37 this is (0.6, 0, 0.8) and the stick becomes x 0.6, y -0.8; forward
    // is negative on the stick's y axis, hence the sign change on z.
    const vector3d f(std::sin(heading), 0.0f, std::cos(heading));
    zelvan_locomotion& l = crawler(at, vector3d(0, 1, 0), f, name);
    stick(l, f.x, -f.z);
    stick(l, f.x, -f.z);
    return l;
  }
  // Crawling straight up a wall whose face looks toward -z, the stick pushed forward.
  zelvan_locomotion& wall_crawler(const vector3d& at, const char* name) {
    // On a wall the up axis is the wall's outward normal and the facing runs up the wall, so
    // climbing is motion along +y.
    zelvan_locomotion& l = crawler(at, vector3d(0, 0, -1), vector3d(0, 1, 0), name);
    stick(l, 0, -1);
    stick(l, 0, -1);
    return l;
  }
};

// The frame takes him from z = 4.2 to 4.3, 0.7 short of the face at z = 5. Turned toward +x he
// plays the _l clip, toward -x the _r clip, and a wall 1.5 high gives the tight clip although he
// meets it head on.
TEST_F(ZelvanCrawlCorners, a_wall_rising_ahead_is_climbed_by_the_inner_move_its_angle_and_height_naming_it) {
  const struct {
    const char* what;
    float heading;
    float wall_height;
    const char* anim;
    uint8_t tight;
  } rows[] = {{"head on", 0.0f, 10.0f, "crawl_int_trans", 0},
              {"turned right of it", deg37, 10.0f, "crawl_int_trans_l", 0},
              {"turned left of it", -deg37, 10.0f, "crawl_int_trans_r", 0},
              {"too low for the full reach", 0.0f, 1.5f, "crawl_int_trans_tight", 1}};
  // Numbers both the place and the hero's name. Rows sit at x = 0, 20, 40 and 60 with walls 6
  // wide, which leaves 14 clear between one row's wall and the next.
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float ox = 20.0f * static_cast<float>(n);
    level.add_box(vector3d(ox - 3, 0, 5), vector3d(ox + 3, r.wall_height, 6));
    zelvan_locomotion& l = floor_crawler(vector3d(ox, floor_offset, 4.2f), r.heading, ("H" + std::to_string(n++)).c_str());
    crawl_frame(l, vector3d(0, 0, 0.1f));
    EXPECT_EQ(on(9), r.anim);
    EXPECT_EQ(l.in_special_move, 1);
    EXPECT_EQ(l.corner_tight, r.tight) << "neither surface is smallcrawl";
    EXPECT_EQ(l.corner_outer, 0);
    EXPECT_EQ(l.right_side, 0);
    // An inner corner turns him to face along what was up before it, so leaving a floor he faces
    // (0, 1, 0), up the wall.
    EXPECT_NEAR((l.crawl_entry_facing - vector3d(0, 1, 0)).length(), 0.0f, 1e-5f) << "the old up axis";
    EXPECT_GT(l.slide_time, 0.0f);
  }
}

TEST_F(ZelvanCrawlCorners, a_shallow_rise_plays_the_135_move) {
  // A ramp rising beyond z = 5 at about 53 degrees.
  level.add_half_space(vector3d(0, 0.6f, -0.8f), -4.0f);
  zelvan_locomotion& l = floor_crawler(vector3d(0, floor_offset, 4.4f), 0.0f, "HERO");
  // He ends at y = 0.5, z = 4.5, and 0.6 * 0.5 - 0.8 * 4.5 + 4 = 0.7 from the ramp, the same gap
  // as before the upright walls.
  crawl_frame(l, vector3d(0, 0, 0.1f));
  EXPECT_EQ(on(9), "crawl_int_trans_135");
}

// A refusal shows in three places: no clip on slot 9, corner_free at 0, and z back at 4.2 instead
// of 4.3.
TEST_F(ZelvanCrawlCorners, a_wall_met_from_a_turning_platform_is_refused) {
  const struct {
    const char* what;
    bool turned;
    const char* anim;
    uint8_t corner_free;
    float z;
  } rows[] = {{"a still platform", false, "crawl_int_trans", 1, 4.3f}, {"a turning one", true, "", 0, 4.2f}};
  level.add_box(vector3d(-50, 0, 5), vector3d(50, 10, 6));
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    entity* platform = make_entity(("PLATFORM" + std::to_string(n)).c_str());
    // The turned facing has a tangent of 0.0995 / 0.995 = 0.1, a yaw of about 5.7 degrees pending
    // for this frame. The other row also has a platform, so the turn alone makes the difference.
    platform->get_move_record().pending =
        r.turned ? build_po(vector3d(0.0995037f, 0, 0.9950372f), vector3d(0, 1, 0), vector3d(0, 0, 0)) : identity_po;
    const std::string name = "H" + std::to_string(n);
    zelvan_locomotion& l = floor_crawler(vector3d(10.0f * static_cast<float>(n++), floor_offset, 4.2f), 0.0f, name.c_str());
    // Has to come after floor_crawler, which makes this row's hero and sets up his physics.
    phys().floor_entity = entity_handle(platform);
    crawl_frame(l, vector3d(0, 0, 0.1f));
    EXPECT_EQ(on(9), r.anim);
    EXPECT_EQ(l.corner_free, r.corner_free);
    EXPECT_NEAR(position().z, r.z, 1e-5f) << "a refusal takes the move toward the wall back";
  }
}

// Either way he stops 0.4 short of the edge: the climber at y = 1.6 under a top at 2, the floor
// crawler at z = 4.6 before a rim at 5. The shape beyond picks the move: tops 3 and 1 deep give
// the same clip, and 0.3 gives the hop.
TEST_F(ZelvanCrawlCorners, outer_edges_are_crawled_over_stood_onto_or_hopped_by_their_shape) {
  const struct {
    const char* what;
    bool on_wall;
    float top_depth;  // for the wall rows: how deep the wall's top is
    // The fence clip's name lacks its first two letters because the full one has 33 characters and
    // the fixture keeps the last 31.
    const char* anim;
    uint8_t hop;
    vector3d entry_facing;
  } rows[] = {{"a floor's rim over a drop", false, 0.0f, "crawl_ext_trans", 0, {0, -1, 0}},
              {"a wall's wide top", true, 3.0f, "crawl_ext_trans_to_idle", 0, {0, 0, 1}},
              {"a top a unit deep, narrower than the reach", true, 1.0f, "crawl_ext_trans_to_idle", 0, {0, 0, 1}},
              {"a fence 0.3 thick", true, 0.3f, "awl_ext_trans_hop_fence_to_idle", 1, {0, 0, 1}}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float ox = 20.0f * static_cast<float>(n);
    const std::string name = "H" + std::to_string(n++);
    zelvan_locomotion* l = nullptr;
    if (r.on_wall) {
      level.add_box(vector3d(ox - 3, 0, 5), vector3d(ox + 3, 2, 5 + r.top_depth));
      l = &wall_crawler(vector3d(ox, 1.5f, 5.0f - floor_offset), name.c_str());
      crawl_frame(*l, vector3d(0, 0.1f, 0));
    } else {
      level.add_box(vector3d(ox - 3, 0, -5), vector3d(ox + 3, 2, 5));
      l = &floor_crawler(vector3d(ox, 2.0f + floor_offset, 4.5f), 0.0f, name.c_str());
      crawl_frame(*l, vector3d(0, 0, 0.1f));
    }
    EXPECT_EQ(on(9), r.anim);
    EXPECT_EQ(l->in_special_move, 1);
    EXPECT_EQ(l->corner_outer, 1);
    EXPECT_EQ(l->corner_hop_fence, r.hop);
    // Over a wall's top the move ends standing, the hop included; over a floor's rim a vertical
    // face follows and the crawl goes on.
    EXPECT_EQ(l->corner_to_idle, r.on_wall ? 1 : 0);
    EXPECT_NEAR((l->crawl_entry_facing - r.entry_facing).length(), 0.0f, 1e-5f) << "the old up axis reversed";
  }
}

// The camera control asks through crawl_corner() whether a corner move runs and whether it is an
// outer one; a crawl entry move is no corner move, whatever corner came before it.
TEST_F(ZelvanCrawlCorners, the_camera_sees_a_corner_move_running_and_its_kind) {
  // The checks below call through the returned value, so a null has to end the test here.
  ASSERT_NE(crawl_corner(), nullptr);
  level.add_box(vector3d(-3, 0, 5), vector3d(3, 10, 6));
  zelvan_locomotion& inner = floor_crawler(vector3d(0, floor_offset, 4.2f), 0.0f, "INNER");
  EXPECT_FALSE(crawl_corner()(inner).running);
  crawl_frame(inner, vector3d(0, 0, 0.1f));
  ASSERT_EQ(inner.in_special_move, 1);
  EXPECT_TRUE(crawl_corner()(inner).running);
  EXPECT_FALSE(crawl_corner()(inner).outer);

  // Spans x = 17 to 23, 14 clear of the first wall, so neither corner affects the other hero.
  level.add_box(vector3d(17, 0, -5), vector3d(23, 2, 5));
  zelvan_locomotion& outer = floor_crawler(vector3d(20, 2.0f + floor_offset, 4.5f), 0.0f, "OUTER");
  crawl_frame(outer, vector3d(0, 0, 0.1f));
  ASSERT_EQ(outer.in_special_move, 1);
  EXPECT_TRUE(crawl_corner()(outer).running);
  EXPECT_TRUE(crawl_corner()(outer).outer);

  // A later entry into the crawl (from a fall onto the floor) is its own special move.
  outer.in_special_move = 0;
  // A previous mode other than CRAWL is what makes update_crawl start an entry move.
  outer.previous_mode = M::FALL;
  outer.surface_probe.hit_normal = vector3d(0, 1, 0);
  outer.update_crawl(dt);
  ASSERT_EQ(outer.in_special_move, 1);
  // A special move is running here, so in_special_move alone does not tell a corner from an entry.
  EXPECT_FALSE(crawl_corner()(outer).running);
}

// The hop is started by a real frame, so its fields and clip are those the corner sets. The limit
// is inclusive: at phase 0.85 he still crawls, at 0.9 he lets go.
TEST_F(ZelvanCrawlCorners, the_fence_hop_ends_in_the_air_once_nine_tenths_have_played_over_nothing) {
  level.add_box(vector3d(-3, 0, 5), vector3d(3, 2, 5.3f));
  zelvan_locomotion& l = wall_crawler(vector3d(0, 1.5f, 5.0f - floor_offset), "HERO");
  crawl_frame(l, vector3d(0, 0.1f, 0));
  ASSERT_EQ(on(9), "awl_ext_trans_hop_fence_to_idle");
  // Carried over the fence by the animation, 1.6 above the floor on the far side.
  hero->set_abs_po(build_po(vector3d(0, 1, 0), vector3d(0, 0, -1), vector3d(0, 1.6f, 6.0f)));
  at_phase(9, 0.85f);
  l.transition_from_crawl(dt);
  EXPECT_EQ(l.current_mode, M::CRAWL) << "not yet";
  at_phase(9, 0.9f);
  l.transition_from_crawl(dt);
  EXPECT_EQ(l.current_mode, M::JUMP);
  EXPECT_EQ(l.previous_mode, M::JUMP);
  EXPECT_EQ(on(3), "jump_fly");
  EXPECT_EQ(l.in_special_move, 0);
  EXPECT_EQ(l.corner_hop_fence, 0);
  // He was placed in the wall pose, facing (0, 1, 0). He leaves it facing +z, the entry facing of
  // the hop, and so away from the fence.
  EXPECT_NEAR((hero->get_abs_po()->get_z_facing() - vector3d(0, 0, 1)).length(), 0.0f, 1e-5f);
}

// The heights lie on either side of the 1.5 reach: 1.2 finds the ground and runs, 1.6 does not and
// falls.
TEST_F(ZelvanCrawlCorners, standing_up_at_the_end_of_a_to_idle_move_runs_on_ground_and_falls_over_nothing) {
  const struct {
    const char* what;
    float height;
    M mode;
  } rows[] = {{"ground under him", 1.2f, M::RUN}, {"nothing within 1.5", 1.6f, M::FALL}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = crawler(vector3d(0, r.height, 0), vector3d(0, 1, 0), vector3d(0, 0, 1),
                                   ("H" + std::to_string(n++)).c_str());
    // Set by hand with no corner clip started, so the first transition_from_crawl already ends the
    // move.
    l.in_special_move = l.corner_to_idle = 1;
    l.crawl_entry_facing = vector3d(0, 0, 1);
    l.surface_probe.hit_point = vector3d(0, 0, 0);
    l.surface_probe.hit_normal = vector3d(0, 1, 0);
    l.transition_from_crawl(dt);
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(l.in_special_move, 0);
    EXPECT_EQ(on(2), r.mode == M::FALL ? "falling" : "");
  }
}

// A third outcome beside a move and a refusal: above the limit the motion is undone, 4.3 back to
// 4.2, but corner_free stays 1.
TEST_F(ZelvanCrawlCorners, a_turn_asked_wider_than_10_degrees_holds_the_hero_at_the_edge) {
  const struct {
    const char* what;
    float stick_deg;
    const char* anim;
    float z;
  } rows[] = {{"9.9 degrees", 9.9f, "crawl_int_trans", 4.3f}, {"10.1 degrees", 10.1f, "", 4.2f}};
  level.add_box(vector3d(-50, 0, 5), vector3d(50, 10, 6));
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string name = "H" + std::to_string(n);
    zelvan_locomotion& l = floor_crawler(vector3d(10.0f * static_cast<float>(n++), floor_offset, 4.2f), 0.0f, name.c_str());
    const float a = r.stick_deg * 0.017453293f;
    // Replaces the straight push from floor_crawler. He still faces +z, so the stick's angle is
    // exactly the turn asked for.
    stick(l, std::sin(a), -std::cos(a));
    stick(l, std::sin(a), -std::cos(a));
    crawl_frame(l, vector3d(0, 0, 0.1f));
    EXPECT_EQ(on(9), r.anim);
    EXPECT_EQ(l.corner_free, 1) << "a drop, not a refusal";
    EXPECT_NEAR(position().z, r.z, 1e-5f);
  }
}

// The climb from y = 2.2 to 2.3 leaves 0.7 to the ceiling's underside at y = 3.
TEST_F(ZelvanCrawlCorners, climbing_from_a_wall_onto_a_ceiling_reverses_the_stick_when_pushed_forward) {
  const struct {
    const char* what;
    float stick_y;
    uint8_t reverse_before, reverse;
  } rows[] = {{"pushed forward", -1.0f, 0, 1},
              {"pushed forward, a little to the side", -0.99f, 0, 1},
              {"pushed forward on a reversed stick", -1.0f, 1, 0}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float ox = 30.0f * static_cast<float>(n);
    level.add_box(vector3d(ox - 10, 0, 5), vector3d(ox + 10, 4, 6));   // the wall
    level.add_box(vector3d(ox - 10, 3, -5), vector3d(ox + 10, 4, 5));  // the ceiling over it
    zelvan_locomotion& l = wall_crawler(vector3d(ox, 2.2f, 5.0f - floor_offset), ("H" + std::to_string(n++)).c_str());
    // For -0.99 this is sqrt(1 - 0.9801) = 0.141, about 8.1 degrees; past 10 the corner would not
    // start and nothing would be reversed.
    const float x = std::sqrt(1.0f - r.stick_y * r.stick_y);  // under 10 degrees off straight up
    stick(l, x, r.stick_y);
    stick(l, x, r.stick_y);
    // The corner flips the flag rather than setting it, so the row that begins at 1 must end at 0.
    l.crawl_reverse = r.reverse_before;
    crawl_frame(l, vector3d(0, 0.1f, 0));
    EXPECT_EQ(on(9), "crawl_int_trans");
    EXPECT_EQ(l.crawl_reverse, r.reverse);
  }
}

}  // namespace
}  // namespace zv
