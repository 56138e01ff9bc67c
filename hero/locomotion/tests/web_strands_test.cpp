/*
 * Drives the web strand pools of a hero's locomotion without playing a whole game frame: a test
 * starts strands, steps the matching update method at 60 frames a second and reads the tubes'
 * control points back. The tubes keep their points in local space, so the fixture's helpers
 * convert to and from world positions on the way in and out. Effect spawns are diverted into a
 * list for as long as the fixture lives, which lets a test check where a splat was placed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/kinds/polytube.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/effect_info.h"

namespace zv {
namespace {

constexpr float dt = 1.0f / 60;

struct spawn_call {
  vector3d position, direction;
};
// The recording lambda captures nothing, so the list has to be reachable without an object. Being
// static it outlives a test, hence the clearing in the fixture's constructor.
std::vector<spawn_call>& spawns() {
  static std::vector<spawn_call> calls;
  return calls;
}

class ZelvanWebStrands : public testing_support::hero_test {
protected:
  // The initializer list runs before the body, so saved_fx_ holds the hooks that were in force
  // before the recorder replaced them.
  ZelvanWebStrands() : saved_fx_(get_effect_hooks()) {
    spawns().clear();
    effect_hooks fx;
    fx.spawn = [](effect_info&, const vector3d& p, const vector3d& d, entity*, entity*) { spawns().push_back({p, d}); };
    set_effect_hooks(fx);
  }
  // Without this the recorder would stay installed for whatever test runs next.
  ~ZelvanWebStrands() override { set_effect_hooks(saved_fx_); }

  // The handle must hold a live polytube, as the cast result is dereferenced at once.
  static polytube& tube(const web_strand& s) { return *dynamic_cast<polytube*>(s.tube.get()); }
  // World position of control point i; the expected values can then be written in world space
  // wherever the tube itself stands.
  static vector3d point(const web_strand& s, int i) {
    polytube& t = tube(s);
    return t.get_abs_po()->xform_point(t.curve.control_pts[static_cast<size_t>(i)]);
  }
  // The swing line shown with these world points (hand end first).
  polytube& swing_line(zelvan_locomotion& l, const std::vector<vector3d>& pts) {
    auto& line = *dynamic_cast<polytube*>(l.web_line_2.get());
    // Points are written by index, so the list gets its size first; the curve is rebuilt only
    // after the last point is in.
    line.curve.control_pts.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) line.curve.set_control_pt(static_cast<int>(i), line.get_abs_po()->inverse_xform_point(pts[i]));
    line.curve.rebuild();
    line.set_visible(true);
    return line;
  }

private:
  effect_hooks saved_fx_;
};

void expect_near(const vector3d& a, const vector3d& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(ZelvanWebStrands, a_loose_strand_curls_down_about_its_joints_and_fades_out) {
  zelvan_locomotion& l = make_hero();
  // Hand end out to the side of a rope hanging from its top: the hand segment swings down 90
  // degrees, the vertical one not at all.
  swing_line(l, {{5, 5, 0}, {0, 5, 0}, {0, 10, 0}});
  // The fade lasts 0.5 s and the turn is spread over all of it: 90 degrees in half a second gives
  // the rate of pi/2 * 2 per second checked below.
  l.start_loose_strand(l.web_line_2.get(), 0.5f);
  EXPECT_EQ(l.loose_strand_next, 1);
  const web_strand& s = l.loose_strands[0];
  EXPECT_TRUE(tube(s).is_visible());
  EXPECT_NEAR(s.joint_rates[0], 0.0f, 1e-5f) << "the top joint already hangs straight";
  EXPECT_NEAR(s.joint_rates[1], (pi_f / 2) * 2.0f, 1e-4f);
  // 15 frames are 0.25 s, half the fade, so the hand segment has turned 45 degrees about the joint
  // at (0, 5, 0): its end is near (3.54, 1.46, 0).
  for (int i = 0; i < 15; ++i) l.update_loose_strands(dt);
  expect_near(point(s, 0), vector3d(5 * std::cos(pi_f / 4), 5 - 5 * std::sin(pi_f / 4), 0), 1e-3f);
  expect_near(point(s, 1), vector3d(0, 5, 0), 1e-5f);
  EXPECT_EQ(tube(s).ext->render->color.a(), 127) << "half the time left, half the alpha";
  // 29 of 30 frames are done now, a turn of 87 degrees.
  for (int i = 0; i < 14; ++i) l.update_loose_strands(dt);
  const float turned = pi_f / 2 * 29.0f / 30.0f;  // the last frame hides it without turning
  expect_near(point(s, 0), vector3d(5 * std::cos(turned), 5 - 5 * std::sin(turned), 0), 1e-3f);
  l.update_loose_strands(dt);
  EXPECT_FALSE(tube(s).is_visible()) << "gone at the end of its fade";
}

TEST_F(ZelvanWebStrands, a_straight_hanging_rope_just_fades_and_a_hidden_line_gives_no_strand) {
  zelvan_locomotion& l = make_hero();
  polytube& line = swing_line(l, {{0, 2, 0}, {0, 6, 0}, {0, 10, 0}});
  line.set_visible(false);
  // Starting from a hidden line takes no record: the next index stays 0 and the first tube stays
  // hidden.
  l.start_loose_strand(&line, 0.5f);
  EXPECT_EQ(l.loose_strand_next, 0);
  EXPECT_FALSE(tube(l.loose_strands[0]).is_visible());
  line.set_visible(true);
  l.start_loose_strand(&line, 0.5f);
  const web_strand& s = l.loose_strands[0];
  // All three points share one vertical, so no joint has an angle to close and the rates are
  // exactly zero.
  for (int j = 0; j < s.joints; ++j) EXPECT_EQ(s.joint_rates[j], 0.0f);
  for (int i = 0; i < 20; ++i) l.update_loose_strands(dt);
  expect_near(point(s, 0), vector3d(0, 2, 0), 1e-5f);
  EXPECT_LT(tube(s).ext->render->color.a(), 255);
}

TEST_F(ZelvanWebStrands, the_fifth_yank_strand_reuses_the_first_record_and_a_strand_follows_its_target) {
  zelvan_locomotion& l = make_hero();
  entity* victim = make_entity("VICTIM");
  victim->delete_ai_interface();
  victim->set_abs_position(vector3d(0, 1, 8));
  web_strand* used[5];
  // The pool has four records used in turn: the fifth call lands on record 0 again and leaves the
  // next index at 1. Passing i as the parameter shows that the old contents were overwritten.
  for (int i = 0; i < 5; ++i) used[i] = l.start_yank_strand(victim, vector3d(0, 0, 0), vector3d(0, 1, 0), i, true, 1.0f);
  EXPECT_EQ(used[4], &l.yank_strands[0]);
  EXPECT_EQ(l.yank_strand_next, 1);
  EXPECT_EQ(used[4]->param, 4);
  web_strand& s = *used[4];
  expect_near(point(s, 0), vector3d(0, 1, 8), 1e-5f);
  // The left hand: the hero's position, as he has no hand bone.
  expect_near(point(s, 5), vector3d(0, 1, 0), 1e-5f);
  // The six points are evenly spaced, point 0 at the target and point 5 at the hand: point 2 is
  // two fifths of the way, at z = 8 - 3.2 = 4.8.
  expect_near(point(s, 2), vector3d(0, 1, 8 - 8 * 0.4f), 1e-4f);
  EXPECT_FLOAT_EQ(s.length, 8.0f);
  s.attached = 1;
  victim->set_abs_position(vector3d(4, 1, 8));
  // While attached, the whole strand is laid out again between the moved target and the hand:
  // point 1 is a fifth of the way from (4, 1, 8) to (0, 1, 0). No fading happens meanwhile.
  l.update_yank_strands(dt);
  expect_near(point(s, 0), vector3d(4, 1, 8), 1e-5f);
  expect_near(point(s, 1), vector3d(3.2f, 1, 6.4f), 1e-4f);
  EXPECT_EQ(tube(s).ext->render->color.a(), 255);
  // Once its target is gone the strand fades out where it is.
  entities.erase(std::remove_if(entities.begin(), entities.end(), [&](const auto& e) { return e.get() == victim; }),
                 entities.end());
  l.update_yank_strands(dt);
  EXPECT_EQ(s.attached, 0);
  expect_near(point(s, 0), vector3d(4, 1, 8), 1e-5f);
  // 70 frames are about 1.17 s, enough to outlast the 1.0 passed at the start.
  for (int i = 0; i < 70; ++i) l.update_yank_strands(dt);
  EXPECT_FALSE(tube(s).is_visible());
}

TEST_F(ZelvanWebStrands, an_untied_tie_strand_fades_once_and_without_a_target_it_splats_on_the_wall_ahead) {
  level.add_box(vector3d(-5, 0, 10), vector3d(5, 5, 11));
  zelvan_locomotion& l = make_hero();
  l.start_tie_strand(nullptr, true);
  web_strand& s = l.tie_strands[0];
  EXPECT_EQ(s.active, 1);
  // The box's near face is at z = 10, straight ahead of the hero at height 1. The splat sits 0.05
  // in front of that face and points back at him.
  expect_near(point(s, 0), vector3d(0, 1, 10), 1e-4f);
  ASSERT_EQ(spawns().size(), 1u);
  expect_near(spawns()[0].position, vector3d(0, 1, 9.95f), 1e-4f);
  expect_near(spawns()[0].direction, vector3d(0, 0, -1), 1e-5f);
  // Tied, the inner points quiver within 0.2 of their rest points along the hero's up and right.
  for (int i = 0; i < 30; ++i) l.update_tie_strands(dt);
  for (int i = 1; i < 5; ++i) {
    const vector3d off = point(s, i) - s.point_offsets[i];
    EXPECT_LE(std::fabs(off.x), 0.2f + 1e-4f);
    EXPECT_LE(std::fabs(off.y), 0.2f + 1e-4f);
  }
  l.fade_web_line(1.0f);
  EXPECT_EQ(s.active, 0);
  EXPECT_FLOAT_EQ(s.time_left, 1.0f);
  // Half of the one-second fade passes before the second release, so a restarted timer would show
  // as 1.0 instead of about 0.5. The visible length shrinks in step with the time left.
  for (int i = 0; i < 30; ++i) l.update_tie_strands(dt);
  const float left = s.time_left;
  l.fade_web_line(1.0f);
  EXPECT_EQ(s.time_left, left) << "a second release changes nothing";
  EXPECT_NEAR(tube(s).max_length, s.length * 0.5f, 1e-3f);
  // With the 30 frames before, this makes 61, one more than the 60 of the fade, so rounding in the
  // summed time cannot leave the strand showing.
  for (int i = 0; i < 31; ++i) l.update_tie_strands(dt);
  EXPECT_FALSE(tube(s).is_visible());
}

TEST_F(ZelvanWebStrands, every_strand_and_line_is_as_thick_as_the_hero_is_tall) {
  zelvan_locomotion& l = make_hero();
  // The radius is 0.05 at scale 1, so a scale of 2 must give 0.1 on all twelve pooled tubes and
  // both lines.
  hero->set_render_scale(vector3d(2, 2, 2));
  l.update_loose_strands(dt);
  l.adjust_bones(dt);
  for (const web_strand* pool : {l.loose_strands, l.yank_strands, l.tie_strands}) {
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(tube(pool[i]).tube_radius, 0.1f);
  }
  for (const entity_handle* h : {&l.web_line, &l.web_line_2}) {
    EXPECT_FLOAT_EQ(dynamic_cast<polytube*>(h->get())->tube_radius, 0.1f);
  }
}

}  // namespace
}  // namespace zv
