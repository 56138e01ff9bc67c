/*
 * Drives one pooled zip action at a time through a box world, 30 updates a second, and checks its
 * phases: turning to the target, running out the line, flying, then landing or ending. The fixture
 * makes a body, hands the action a hit to fly to, starts it and steps it until the phase changes.
 * The running action sits in one shared pointer that the next zip() overwrites, so a test with
 * several rows must stop, release and null it at the end of each row. Whatever a test leaves
 * running, the destructor stops and releases.
 */
#include "ai/actions/zip_action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/testing/ai_fixture.h"
#include "core/math/po.h"
#include "core/testing/math_expect.h"
#include "entity/kinds/polytube.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using test::vec_near;

constexpr float frame = 1.0f / 30.0f;

class ZipAction : public testing_support::ai_test {
protected:
  ZipAction() { level.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100)); }  // the floor, top at 0
  ~ZipAction() override {
    if (action != nullptr) {
      action->stop();
      action->release();
    }
    // The entities are cleared here because level and running are destroyed right after this body,
    // before the base class's own members; the entities thus go while the box world is still
    // installed.
    entities.clear();
  }
  // A body at the origin (0.05 up), facing +z, with a physical interface in surface-floor mode.
  entity* body(const char* name = "ZIPPER", const vector3d& forward = {0, 0, 1}) {
    entity* e = make_entity(name);
    physical_interface& p = create_physical_interface(*e);
    p.set_flag(physical_interface::SURFACE_FLOOR, true);
    e->set_abs_po(build_po(forward, vector3d(0, 1, 0), vector3d(0, 0.05f, 0)));
    return e;
  }
  // A zip of e toward a surface point with its normal.
  zip_action& zip(entity* e, const vector3d& point, const vector3d& normal, bool show_line = true,
                  entity* hook = nullptr, float speed = 25.0f) {
    // The hit is filled in by hand and no ray is cast, so a target may lie where the box world has
    // no surface. hit_entity keeps its default unless a test sets it afterwards.
    line_query q;
    q.start = e->get_abs_position();
    q.end = point;
    q.hit = true;
    q.hit_point = point;
    q.hit_normal = normal;
    action = zip_action::cache::acquire(nullptr);
    action->set_ai(&ai_of(e));
    action->configure(q, nullptr, nullptr, hook, speed, 15.0f, show_line);
    action->start();
    return *action;
  }
  // Updates until the phase changes from the given one (at most limit frames); answers the count.
  static int frames_in(zip_action& z, int phase, int limit = 1000) {
    int n = 0;
    // The limit keeps a phase that never ends from hanging the test. An action already in another
    // phase gives 0 without an update, so the callers check z.phase themselves.
    while (z.phase == phase && n < limit) {
      z.update(frame);
      ++n;
    }
    return n;
  }
  // Answers the clip name without its ".anml" ending, so "land_ground.anml" compares equal to
  // "land_ground". An empty channel gives "", which is what a row that expects no clip holds.
  static std::string on_channel(entity* e, int channel) {
    entity_anim* a = e->get_anim(channel);
    if (a == nullptr) return "";
    const std::string name = a->name.c_str();
    return name.ends_with(".anml") ? name.substr(0, name.size() - 5) : name;
  }

  // Must stay declared above running, which is built from it: members are destroyed in reverse
  // order, so the level outlives its installation.
  testing_support::box_world level;
  testing_support::box_level::installed running{level};
  // The action of the latest zip(). Null once a test has released it, which keeps the destructor
  // from releasing it a second time.
  zip_action* action = nullptr;
};

TEST_F(ZipAction, it_turns_first_at_half_a_turn_a_second_unless_the_target_is_straight_above) {
  struct row {
    const char* name;
    vector3d point;
    bool show_line;
    int start_phase;
  };
  // The second target is atan(0.3 / 10), about 1.7 degrees, off the body's heading, so inside the
  // limit of 5. The third has no sideways offset at all, so it gives no heading to turn to.
  const row rows[] = {
      {"a quarter turn to the left", {-10, 3, 0}, true, zip_action::FACING},
      {"within 5 degrees", {0.3f, 3, 10}, true, zip_action::LAUNCHING},
      {"straight above", {0, 10, 0}, true, zip_action::LAUNCHING},
      {"without a drawn line", {-10, 3, 0}, false, zip_action::LAUNCHING},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* e = body(("T" + std::to_string(n++)).c_str());
    zip_action& z = zip(e, r.point, vector3d(1, 0, 0), r.show_line);
    EXPECT_EQ(z.phase, r.start_phase);
    if (z.phase == zip_action::FACING) {
      // pi / 2 at pi per second, 30 frames a second.
      EXPECT_NEAR(frames_in(z, zip_action::FACING), 15, 1);
      // 0.0873 is 5 degrees in radians. A frame turns 180 / 30 = 6 degrees, so the turn may end a
      // little short of the exact heading.
      EXPECT_NEAR(ai_of(e).yaw_to_point(r.point), 0.0f, 0.0873f);
    }
    action->stop();
    action->release();
    action = nullptr;
  }
}

TEST_F(ZipAction, a_line_hook_or_surface_destroyed_mid_zip_is_let_go_and_never_deleted_again) {
  struct gone_case {
    const char* name;
    int which;  // 0 the drawn line, 1 the hook, 2 the entity the zip lands on
  };
  const gone_case cases[] = {{"the drawn line", 0}, {"the hook", 1}, {"the surface's entity", 2}};
  int n = 0;
  for (const gone_case& c : cases) {
    SCOPED_TRACE(c.name);
    entity* e = body(("G" + std::to_string(n++)).c_str());
    // Made with plain new instead of make_entity(), so that the test itself can destroy them in
    // the middle of the zip.
    auto* hook = new entity(entity_id(), entity_flavor::ENTITY, uint32_t{0});
    auto* wall = new entity(entity_id(), entity_flavor::ENTITY, uint32_t{0});
    wall->set_abs_position(e->get_abs_position() + vector3d(0, 0, 40));
    zip_action& z = zip(e, e->get_abs_position() + vector3d(0, 0, 40), vector3d(0, 0, -1), true, hook);
    z.target.hit_entity = wall;
    // The line needs 40 frames to cover 40 units, so after 5 the zip is still launching and its
    // line exists.
    for (int i = 0; i < 5; ++i) z.update(frame);
    ASSERT_NE(z.line.get(), nullptr);
    // The cast gives the arms of the conditional a common type, entity*.
    entity* doomed = c.which == 0 ? static_cast<entity*>(z.line.get()) : c.which == 1 ? hook : wall;
    // A script's destroy_entity: through the world, which holds the line.
    if (!world_dynamics_system::instance->remove_entity(doomed)) delete doomed;
    // A destroyed entity's pointer is nulled so that the deletes at the end of the row do nothing
    // for it.
    if (c.which == 1) hook = nullptr;
    if (c.which == 2) wall = nullptr;
    EXPECT_TRUE(c.which != 0 || z.line == nullptr);
    // About 35 frames of launching remain, so 60 more updates can carry the zip on into its flight
    // with the entity gone.
    for (int i = 0; i < 60 && z.phase != zip_action::DONE; ++i) z.update(frame);
    action->stop();
    action->release();
    action = nullptr;
    delete hook;
    delete wall;
  }
}

// The time comes from 20 t + 7.5 t * t = 40, so t = (40 - 20) / 15 = 1.333 s, or 40 frames. A hook
// ends 0.25 short of the target, at 39.75, yet takes the same number of frames.
TEST_F(ZipAction, the_drawn_line_runs_out_before_the_body_flies_and_a_hook_stops_short) {
  struct row {
    const char* name;
    bool hook;
    int frames;
    float reach;
  };
  // From 20 units a second at 15 more each second: 40 units in 1.33 s.
  const row rows[] = {{"no hook", false, 40, 40.0f}, {"a hook", true, 40, 39.75f}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* e = body(("L" + std::to_string(n++)).c_str());
    entity* hook = nullptr;
    if (r.hook) {
      hook = make_entity(("H" + std::to_string(n)).c_str());
      hook->set_abs_position(vector3d(0, 0, 0));
    }
    const vector3d target = e->get_abs_position() + vector3d(0, 0, 40);
    zip_action& z = zip(e, target, vector3d(0, 0, -1), true, hook);
    // The body already faces +z, toward the target, so no turning comes before the launch.
    ASSERT_EQ(z.phase, zip_action::LAUNCHING);
    EXPECT_EQ(frames_in(z, zip_action::LAUNCHING), r.frames);
    EXPECT_EQ(z.phase, zip_action::FLYING);
    EXPECT_EQ(z.progress, 1.0f);
    EXPECT_NEAR(z.extension, r.reach, 1e-4f);
    ASSERT_NE(z.line, nullptr);
    EXPECT_TRUE(z.line->is_visible());
    // The first control point is the far end of the line, not the end at the body.
    EXPECT_TRUE(vec_near(z.line->curve.control_pts.front(), e->get_abs_position() + vector3d(0, 0, r.reach), 1e-3f));
    if (hook != nullptr) {
      EXPECT_TRUE(vec_near(hook->get_abs_position(), e->get_abs_position() + vector3d(0, 0, 39.75f), 1e-3f));
      EXPECT_TRUE(hook->is_visible());
    }
    action->stop();
    action->release();
    action = nullptr;
  }
}

TEST_F(ZipAction, the_flight_time_is_estimated_from_the_distance) {
  struct row {
    float distance;  // to the landing point
    float estimate;
  };
  // The expected times assume a start from rest at 37.5 a second squared up to a speed of 25,
  // reached after 25 / 37.5 = 0.667 s and 25 * 25 / 75 = 8.333 units. The 5 unit flight never gets
  // that far and takes sqrt(375) / 37.5 = 0.516 s; the 20 unit one takes 11.667 / 25 + 0.667 =
  // 1.133 s.
  const row rows[] = {{5.0f, std::sqrt(2.0f * 37.5f * 5.0f) / 37.5f}, {20.0f, (20.0f - 8.333333f) / 25.0f + 0.6666667f}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    entity* e = body(("E" + std::to_string(n++)).c_str());
    // The landing point lies half a unit off the surface.
    zip_action& z = zip(e, e->get_abs_position() + vector3d(0, 0, r.distance + 0.5f), vector3d(0, 0, -1), false);
    z.update(frame);
    ASSERT_EQ(z.phase, zip_action::FLYING);
    EXPECT_NEAR(z.blend1_duration, 0.25f * r.estimate, 1e-4f);
    // The second blend's clock starts below zero. For 20 units that is -(1.133 - 1.2 * 0.283),
    // about -0.793.
    EXPECT_NEAR(z.blend2_time, -(r.estimate - 1.2f * 0.25f * r.estimate), 1e-4f);
    action->stop();
    action->release();
    action = nullptr;
  }
}

TEST_F(ZipAction, it_lands_with_the_clip_of_its_surface_and_ends_when_the_clip_has_played) {
  level.add_box(vector3d(-100, 0, 6), vector3d(100, 20, 10));  // a wall, its face at z = 6
  struct row {
    const char* name;
    vector3d point, normal;
    bool clinging, surface_mode;
    int end_phase;
    const char* clip;
  };
  const row rows[] = {
      {"a floor", {0, 0, 4}, {0, 1, 0}, false, true, zip_action::LANDING, "land_ground"},
      {"a floor while clinging", {0, 0, 4}, {0, 1, 0}, true, true, zip_action::LANDING, "land"},
      {"a wall", {0, 3, 6}, {0, 0, -1}, false, true, zip_action::LANDING, "land"},
      {"not in surface mode", {0, 0, 4}, {0, 1, 0}, false, false, zip_action::DONE, ""},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    entity* e = body(("G" + std::to_string(n++)).c_str());
    clip(e, "ZIP_LAND", "land", 0.5f);
    clip(e, "ZIP_LAND_GROUND", "land_ground", 0.5f);
    if (r.clinging) ai_of(e).flags |= ai_component::WALL_CLING;
    if (!r.surface_mode) e->physical.get()->set_flag(physical_interface::SURFACE_FLOOR, false);
    zip_action& z = zip(e, r.point, r.normal);
    frames_in(z, zip_action::LAUNCHING);
    frames_in(z, zip_action::FLYING);
    EXPECT_EQ(z.phase, r.end_phase);
    EXPECT_EQ(on_channel(e, 9), r.clip);
    if (r.end_phase == zip_action::LANDING) {
      // The body's up axis takes the surface normal, so on the wall it points along -z.
      EXPECT_TRUE(vec_near(e->get_abs_po()->get_y_facing(), r.normal, 1e-4f));
      EXPECT_TRUE(e->physical.get()->on_floor);
      EXPECT_TRUE(vec_near(e->get_abs_position(), r.point, 1e-3f)) << "set down on the surface";
      // The landing holds the action open until the clip on channel 9 is over. The test advances
      // that clip by hand, and the next update then answers true.
      EXPECT_FALSE(z.update(frame));
      while (!e->anim_finished(9)) e->get_anim(9)->frame_advance(0.1f, false);
      EXPECT_TRUE(z.update(frame));
    } else {
      EXPECT_TRUE(z.update(frame));
    }
    // Checked before stop(), so it is the end of the flight that hides the line here.
    EXPECT_FALSE(z.line->is_visible());
    action->stop();
    action->release();
    action = nullptr;
  }
}

TEST_F(ZipAction, without_a_drawn_line_the_body_follows_an_arc_kept_clear_of_what_crosses_it) {
  struct row {
    const char* name;
    bool beam;   // a beam across the arc's middle, 3 to 4.5 up
    float low, high;  // the height over the middle of the way
  };
  // The arc's middle point stands 0.3 of the 20 units up; a beam across it brings the arc down
  // under it, and the flight keeps 1.5 clear of its underside.
  const row rows[] = {{"open floor", false, 4.0f, 6.5f}, {"a beam across it", true, 0.0f, 1.6f}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets a world of its own, so a beam added for one row cannot stand in another.
    testing_support::box_world world_of_row;
    testing_support::box_level::installed here{world_of_row};
    world_of_row.add_box(vector3d(-100, -10, -100), vector3d(100, 0, 100));
    if (r.beam) world_of_row.add_box(vector3d(-100, 3, 8), vector3d(100, 4.5f, 12));
    entity* e = body(("A" + std::to_string(n++)).c_str());
    zip_action& z = zip(e, vector3d(0, 0, 20), vector3d(0, 1, 0), false);
    // Keeps the height of the sample nearest z = 10, since frames up to 25 / 30 apart need not
    // fall on it exactly. The starting -1 lies below both lower bounds, so a loop that never ran
    // would fail.
    float middle = -1.0f, nearest = 100.0f;
    for (int i = 0; i < 200 && (z.phase == zip_action::LAUNCHING || z.phase == zip_action::FLYING); ++i) {
      z.update(frame);
      const vector3d p = e->get_abs_position();
      if (std::fabs(p.z - 10.0f) < nearest) {
        nearest = std::fabs(p.z - 10.0f);
        middle = p.y;
      }
    }
    EXPECT_EQ(z.phase, zip_action::LANDING);
    EXPECT_GT(middle, r.low);
    EXPECT_LT(middle, r.high);
    // The arc point of the frame's start distance: the last frame lands within one frame's flight
    // (25 / 30) of the target.
    EXPECT_TRUE(vec_near(e->get_abs_position(), vector3d(0, 0, 20), 0.85f));
    action->stop();
    action->release();
    action = nullptr;
    // The body goes before the row's world, which is destroyed at the end of this scope.
    remove(e);
  }
}

TEST_F(ZipAction, an_obstacle_ends_the_flight_where_the_body_is) {
  // An arc over 20 units rises about 6, so a box reaching up to 10 stands across the way.
  level.add_box(vector3d(-100, -10, 8), vector3d(100, 10, 9));
  entity* e = body();
  zip_action& z = zip(e, vector3d(0, 0.05f, 20), vector3d(0, 0, -1), false);
  const int frames = frames_in(z, zip_action::LAUNCHING) + frames_in(z, zip_action::FLYING);
  EXPECT_LT(frames, 100);
  EXPECT_EQ(z.phase, zip_action::DONE);
  // Both bounds matter: the body stays on the near side of the face at z = 8, but is neither put
  // back at its start nor moved on to the target at 20.
  EXPECT_LT(e->get_abs_position().z, 8.0f);
  EXPECT_GT(e->get_abs_position().z, 5.0f);
  EXPECT_TRUE(z.update(frame));
}

TEST_F(ZipAction, stopping_in_flight_turns_the_body_upright_and_gives_back_what_it_took) {
  entity* e = body();
  zip_action& z = zip(e, vector3d(0, 10, 30), vector3d(0, 0, -1));
  frames_in(z, zip_action::LAUNCHING);
  ASSERT_EQ(z.phase, zip_action::FLYING);
  // The flight of about 31.5 units takes some 1.6 s, so 20 frames, 0.67 s, leave the body well in
  // the air.
  for (int i = 0; i < 20; ++i) z.update(frame);
  ASSERT_EQ(z.phase, zip_action::FLYING);
  // Both flags read clear during the flight and must read set again after stop().
  EXPECT_EQ(e->physical.get()->flags & physical_interface::FLOOR_FOLLOWING, 0u);
  EXPECT_EQ(e->flag_word1 & F1_CHARACTER_COLLISION, 0u);
  z.stop();
  EXPECT_TRUE(vec_near(e->get_abs_po()->get_y_facing(), vector3d(0, 1, 0), 1e-4f));
  EXPECT_NE(e->physical.get()->flags & physical_interface::FLOOR_FOLLOWING, 0u);
  EXPECT_NE(e->flag_word1 & F1_CHARACTER_COLLISION, 0u);
  EXPECT_FALSE(z.line->is_visible());
  z.release();
  action = nullptr;
}

TEST_F(ZipAction, a_zip_speed_that_is_not_positive_keeps_the_default) {
  entity* e = body();
  // Passes 0, so the 25 read back is the action's own default and not the argument, whose default
  // in zip() is 25 too.
  zip_action& z = zip(e, vector3d(0, 0, 10), vector3d(0, 1, 0), false, nullptr, 0.0f);
  EXPECT_EQ(z.zip_speed, 25.0f);
}

}  // namespace
}  // namespace zv
