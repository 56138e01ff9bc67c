/*
 * Plays zips through the hero's real frame steps against boxes placed in the level, then checks
 * which mode he ends in, when, and with which animation. A zip needs an anchor in the surface
 * probe before the mode is entered; it then goes through its stages, 1 for the launch from the
 * ground, 2 for the flight and 3 for the landing, while one begun in the air skips the launch. It
 * ends in CRAWL or RUN on arrival, in JUMP when the web breaks or is let go, and in HANG when that
 * is asked for during the launch.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float dt = 1.0f / 60;

class ZelvanZipMode : public testing_support::hero_test {
protected:
  // The zip's clips get lower-cased file names, so VERT_ZIP_FLY plays as vert_zip_fly_zp, the form
  // the tests compare with. The physics must be enabled and the hero not stationary for the
  // integration to carry him.
  zelvan_locomotion& zipper() {
    zelvan_locomotion& l = make_hero();
    movement_clips();
    const struct {
      const char* set;
      float length;
    } clips[] = {{"VERT_ZIP_LAUNCH", 0.4f}, {"VERT_ZIP_FLY", 1.0f}, {"VERT_ZIP_LAND", 0.3f},
                 {"CROUCH_TO_IDLE", 0.3f}};
    for (const auto& c : clips) {
      std::string file = std::string(c.set) + "_zp";
      // tolower is defined only for unsigned char values and EOF, hence the inner cast.
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, c.set, file.c_str(), c.length);
    }
    physical_interface& p = phys();
    p.mass = 1.0f;
    p.flags |= physical_interface::ENABLED;
    hero->set_stationary(false);
    return l;
  }
  // Into a VERT zip toward the anchor the probe finds from `from` along `to`, started in the air.
  void start(zelvan_locomotion& l, const vector3d& at, const vector3d& from, const vector3d& to) {
    phys().on_floor = false;
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), at));
    hero->update_last_po();
    // The zip takes its anchor from this probe, so the cast has to hit before the mode is set.
    ASSERT_TRUE(crawl_support::cast(l.surface_probe, from, to));
    l.zip_kind = 1;
    l.previous_mode = M::FALL;
    l.current_mode = M::ZIP;
    l.update_zip(dt);
  }
  // One world frame: the locomotion's frame step (timers and the mode machine), the animations,
  // the integration and the late pass.
  void frame(zelvan_locomotion& l) {
    // The old position is recorded before anything moves. The mode machine then sets the velocity
    // that integrate applies, and the late pass sees the final position.
    hero->update_last_po();
    l.frame_advance(dt);
    advance_anims(dt);
    phys().integrate(dt);
    l.adjust_bones(dt);
  }
  // Returns the time taken. It also stops when the zip ends or the limit is reached, so a zip that
  // never gets to the stage fails a check instead of looping forever.
  float until_stage(zelvan_locomotion& l, int stage, float limit) {
    float t = 0.0f;
    while (l.current_mode == M::ZIP && l.zip_stage != stage && t < limit) frame(l), t += dt;
    return t;
  }
};

TEST_F(ZelvanZipMode, an_anchor_40_away_is_reached_in_about_1_33_s_one_unit_off_the_surface) {
  level.add_box(vector3d(-20, 42, -20), vector3d(20, 43, 20));
  zelvan_locomotion& l = zipper();
  start(l, vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(0, 50, 0));
  EXPECT_EQ(l.zip_stage, 0);
  frame(l);
  EXPECT_EQ(l.zip_stage, 2);
  EXPECT_EQ(on(3), "vert_zip_fly_zp");
  const float t = until_stage(l, 3, 3.0f);
  // The surface is at y = 42 and he stops one unit short, at 41. From y = 1 that is 40 units, at
  // 30 a second about 1.33 s.
  EXPECT_NEAR(t, 40.0f / 30.0f, 2 * dt);
  EXPECT_EQ(on(3), "vert_zip_land_zp");
  while (l.current_mode == M::ZIP) frame(l);
  EXPECT_EQ(l.current_mode, M::CRAWL);
}

TEST_F(ZelvanZipMode, a_zip_onto_a_floor_ends_running_with_room_to_stand_and_crawling_without) {
  const struct {
    const char* name;
    bool low_roof;
    M after;
  } rows[] = {{"room to stand", false, M::RUN}, {"a roof 1.5 above", true, M::CRAWL}};
  level.add_box(vector3d(-5, -10, 30), vector3d(5, 5, 40));
  zelvan_locomotion& l = zipper();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The roof stays in the level once added, so the row without it has to come first. Its
    // underside at 6.5 is 1.5 above the floor at 5.
    if (r.low_roof) level.add_box(vector3d(-5, 6.5f, 33), vector3d(5, 7, 37));
    start(l, vector3d(0, 1, 0), vector3d(0, 5.5f, 35), vector3d(0, 4, 35));
    until_stage(l, 3, 3.0f);
    while (l.current_mode == M::ZIP) frame(l);
    EXPECT_EQ(l.current_mode, r.after);
    EXPECT_NEAR(hero->get_abs_position().z, 35.0f, 0.05f);
    if (r.after == M::RUN) {
      EXPECT_EQ(on(9), "crouch_to_idle_zp");
    }
  }
}

TEST_F(ZelvanZipMode, no_progress_or_an_obstacle_on_the_way_breaks_the_web) {
  const struct {
    const char* name;
    bool obstacle;
  } rows[] = {{"held back", false}, {"a slab across the line", true}};
  level.add_box(vector3d(-20, 42, -20), vector3d(20, 43, 20));
  zelvan_locomotion& l = zipper();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    start(l, vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(0, 50, 0));
    // Added after the start, so the probe still found the anchor beyond it. The slab stays in the
    // level, which is why this row comes last.
    if (r.obstacle) level.add_box(vector3d(-2, 20, -2), vector3d(2, 21, 2));
    float t = 0.0f;
    while (l.current_mode == M::ZIP && t < 2.0f) {
      frame(l), t += dt;
      // Overrides the flight each frame, leaving him 1 unit a second instead of 30; the zip gives
      // up after about a quarter of a second.
      if (!r.obstacle) hero->set_abs_position(vector3d(0, 1 + t, 0));  // 1 u/s: too slow
    }
    EXPECT_EQ(l.current_mode, M::JUMP);
    EXPECT_EQ(on(3), "jump_fly");
    if (r.obstacle) {
      // The slab's underside is at 20, so 19 units of free flight take about 0.63 s.
      EXPECT_NEAR(t, 19.0f / 30.0f, 2 * dt);
      EXPECT_LT(hero->get_abs_position().y, 20.0f);
    } else {
      EXPECT_NEAR(t, 0.25f + dt, 2 * dt);
    }
  }
}

TEST_F(ZelvanZipMode, the_jump_button_lets_go_in_flight) {
  level.add_box(vector3d(-20, 42, -20), vector3d(20, 43, 20));
  zelvan_locomotion& l = zipper();
  start(l, vector3d(0, 1, 0), vector3d(0, 1, 0), vector3d(0, 50, 0));
  // A third of a second, about 10 of the 40 units: well clear of both ends.
  for (int i = 0; i < 20; ++i) frame(l);
  press(l.jump_button);
  frame(l);
  EXPECT_EQ(l.current_mode, M::JUMP);
  EXPECT_EQ(on(3), "jump_fly");
  // Letting go must give him his weight back.
  EXPECT_NE(phys().flags & physical_interface::GRAVITY, 0u);
}

TEST_F(ZelvanZipMode, with_classic_controls_the_web_button_held_through_a_vert_launch_hangs_instead) {
  const struct {
    const char* name;
    bool classic;
    bool web;
    bool hang_request;
    bool zip_press;
    M after;
  } rows[] = {
      {"web held", true, true, false, false, M::HANG},
      {"a hang request with the zip button", true, false, true, true, M::HANG},
      {"a hang request alone", true, false, true, false, M::ZIP},
      {"nothing asked", true, false, false, false, M::ZIP},
      {"web held without classic controls", false, true, false, false, M::ZIP},
  };
  level.add_box(vector3d(-20, 8, -20), vector3d(20, 9, 20));
  zelvan_locomotion& l = zipper();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // On the floor this time, so the zip begins with the launch, stage 1, in which a hang can be
    // asked for.
    phys().on_floor = true;
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 1, 0)));
    hero->update_last_po();
    ASSERT_TRUE(crawl_support::cast(l.surface_probe, vector3d(0, 1, 0), vector3d(0, 10, 0)));
    l.zip_kind = 1;
    l.previous_mode = M::RUN;
    l.current_mode = M::ZIP;
    l.update_zip(dt);
    ASSERT_EQ(l.zip_stage, 1) << "launching";
    // The inputs are set only after the launch has begun, and the transition is called by itself,
    // so no other step can change the mode. Classic controls are needed in any case; then the held
    // web button is enough, while a hang request also needs the zip button.
    l.classic_controls = r.classic ? 1 : 0;
    goal->web_down = r.web;
    goal->hang_request_a = r.hang_request;
    l.zip_pressed = r.zip_press ? 1 : 0;
    // The goal is shared by all rows, so the mark left by an earlier hang is wiped.
    goal->hang_entered = false;
    l.transition_from_zip(dt);
    EXPECT_EQ(l.current_mode, r.after);
    EXPECT_EQ(goal->hang_entered, r.after == M::HANG);
    if (r.after == M::HANG) {
      // The mode from before the zip is kept, not ZIP itself.
      EXPECT_EQ(l.previous_mode, M::RUN) << "from the ground";
      EXPECT_EQ(on(3), "") << "the launch stopped";
    }
  }
}

}  // namespace
}  // namespace zv
