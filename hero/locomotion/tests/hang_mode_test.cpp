/*
 * Drives the hang under a web through whole frames of a small box level and checks its start,
 * climb, descent and ways out. A test builds a ceiling and a hero, puts him into the mode with
 * enter() or by a mode request, then steps the frames and reads mode, stage, animation slots and
 * height. The stage runs from 0 (shot from the air) or 1 (the ground start's clip) to 2, hanging,
 * and to 3, the clip that ends it. The level, the hero and his buttons are shared by the rows of a
 * table, so enter() has to reset what an earlier row left.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "entity/kinds/polytube.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float dt = 1.0f / 60;

class ZelvanHangMode : public testing_support::hero_test {
protected:
  // A hero facing +z below a ceiling whose underside is at ceiling_y, with the hang clips.
  zelvan_locomotion& hanger(float ceiling_y) {
    // The box starts at ceiling_y and goes up from there, so its underside is the surface the web
    // hangs from.
    level.add_box(vector3d(-20, ceiling_y, -20), vector3d(20, ceiling_y + 1, 20));
    zelvan_locomotion& l = make_hero();
    movement_clips();
    const struct {
      const char* set;
      float length;
    } clips[] = {{"IDLE_TO_HANG", 0.5f}, {"CRAWL_TO_HANG", 0.5f}, {"HANG_IDLE", 1.0f},
                 {"HANG_TO_IDLE", 0.4f}, {"HANG_TO_CRAWL_CEILING", 0.4f}};
    // Derives the clip's file name from its set name, as in HANG_IDLE to hang_idle_hg, which is
    // what the tests compare the slots with.
    for (const auto& c : clips) {
      std::string file = std::string(c.set) + "_hg";
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, c.set, file.c_str(), c.length);
    }
    ceiling = ceiling_y;
    return l;
  }
  // Into the hang at `height` from `from`, the hang point 0.3 ahead of him on the ceiling (where
  // the anchor search takes it).
  void enter(zelvan_locomotion& l, float height, M from = M::FALL) {
    physical_interface& p = phys();
    p.mass = 1.0f;
    p.on_floor = from == M::RUN;
    p.flags |= physical_interface::ENABLED;
    p.velocity = vector3d(0, 0, 0);
    hero->set_stationary(false);
    // Clears the animations of the row before, so a name found in a slot afterwards was put there
    // by this start.
    for (int slot = 0; slot < 15; ++slot) hero->kill_anim(slot);
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, height, 0)));
    hero->update_last_po();
    // The ray ends 0.5 above the underside, so it passes through the surface instead of stopping
    // right at it.
    EXPECT_TRUE(crawl_support::cast(l.surface_probe, vector3d(0, height, 0.3f), vector3d(0, ceiling + 0.5f, 0.3f)));
    stick(l, 0.0f, 0.0f);
    l.stop_anim_playing = 0;
    // Set before update_hang, which chooses the kind of start by the mode he comes from.
    l.previous_mode = from;
    l.current_mode = M::HANG;
    l.update_hang(dt);
  }
  zelvan_locomotion& hanging(float height, float ceiling_y, M from = M::FALL) {
    zelvan_locomotion& l = hanger(ceiling_y);
    enter(l, height, from);
    return l;
  }
  // One world frame: the mode machine, the animations, gravity, the integration and the late pass.
  void frame(zelvan_locomotion& l, float step = dt) {
    // Records the old place before anything moves, so the frame's motion is measured from it. The
    // bones are adjusted last, when the body has its final place for the frame.
    hero->update_last_po();
    l.update_modes(step);
    advance_anims(step);
    physical_interface& p = phys();
    if ((p.flags & physical_interface::GRAVITY) != 0 && !p.on_floor) {
      p.apply_force(vector3d(0.0f, -9.8f * p.gravity_multiplier * p.mass * step, 0.0f), false);
    }
    p.integrate(step);
    l.adjust_bones(step);
  }
  void frames(zelvan_locomotion& l, float seconds) {
    // Rounded to the nearest frame, so an inexact division does not drop one.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) frame(l);
  }
  // Frames until the hang has left HANG (at most `limit` seconds); answers the time taken.
  float until_left(zelvan_locomotion& l, float limit) {
    float t = 0.0f;
    while (l.current_mode == M::HANG && t < limit) frame(l), t += dt;
    return t;
  }
  float y() const { return hero->get_abs_position().y; }
  float ceiling = 10.0f;
  // False both when there is no line and when it is hidden.
  bool line_shown(zelvan_locomotion& l) const {
    entity* line = l.web_line.get();
    return line != nullptr && line->is_visible();
  }
};

TEST_F(ZelvanHangMode, a_start_in_the_air_shoots_at_once_and_a_start_from_the_ground_waits_for_its_animation) {
  const struct {
    const char* name;
    M from;
    float height;
    // A start from the air is ready to shoot at stage 0; one from the ground waits at stage 1
    // until its half-second clip is over. The zip's cost is charged with the shot, so it is still
    // 0 after the first frame of a ground start.
    int first_stage;
    float spent_after_one_frame;
  } rows[] = {
      {"from a fall", M::FALL, 5.0f, 0, 3.0f},
      {"from a jump", M::JUMP, 5.0f, 0, 3.0f},
      {"from the run", M::RUN, 1.0f, 1, 0.0f},
  };
  zelvan_locomotion& l = hanger(10.0f);
  goal->zip_cost = 3.0f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    goal->spent = 0.0f;
    enter(l, r.height, r.from);
    EXPECT_EQ(l.zip_stage, r.first_stage);
    // The length is the distance to the anchor less 1.08. From height 5 that is the root of 25 +
    // 0.09, about 5.01, giving 3.93.
    EXPECT_NEAR(l.hang_web_length, std::sqrt((10.0f - r.height) * (10.0f - r.height) + 0.09f) - 1.08f, 1e-3f);
    frame(l);
    EXPECT_NEAR(goal->spent, r.spent_after_one_frame, 1e-4f);
    if (r.first_stage == 1) {
      EXPECT_EQ(on(3), "idle_to_hang_hg");
      frames(l, 0.6f);
      EXPECT_NEAR(goal->spent, 3.0f, 1e-4f);
    }
    EXPECT_EQ(l.zip_stage, 2);
    EXPECT_EQ(on(3), "hang_idle_hg");
    EXPECT_TRUE(line_shown(l));
    // The hanging flag goes off at the first exit check that finds him hanging.
    frame(l);
    EXPECT_EQ(hero_ai().get_flags() & 0x200u, 0u);
    EXPECT_EQ(l.current_mode, M::HANG);
  }
}

TEST_F(ZelvanHangMode, a_hang_request_starts_from_the_ground_on_the_floor_and_from_the_air_above_it) {
  const struct {
    const char* name;
    float height;
    bool on_floor;
    int stage;
    const char* slot3;
  } rows[] = {
      {"standing", 1.0f, true, 1, "idle_to_hang_hg"},
      {"in the air", 4.0f, false, 0, ""},
  };
  zelvan_locomotion& l = hanger(8.0f);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, r.height, 0)));
    hero->update_last_po();
    phys().on_floor = r.on_floor;
    l.current_mode = l.previous_mode = M::RUN;
    // Goes through the mode machine instead of enter(), so the hang has to find its own anchor,
    // which the check of hang_probe confirms.
    l.set_desired_mode(M::HANG, true);
    l.update_modes(dt);
    ASSERT_EQ(l.current_mode, M::HANG);
    EXPECT_EQ(l.zip_stage, r.stage);
    EXPECT_EQ(on(3), r.slot3);
    EXPECT_NEAR(l.hang_probe.hit_point.y, 8.0f, 1e-3f);
    frames(l, 0.6f);
    EXPECT_EQ(l.zip_stage, 2);
    EXPECT_EQ(l.current_mode, M::HANG);
  }
}

TEST_F(ZelvanHangMode, pushing_the_stick_forward_climbs_at_5_per_second_to_the_top_and_onto_the_ceiling) {
  zelvan_locomotion& l = hanging(4.0f, 10.0f);
  frame(l);
  ASSERT_EQ(l.zip_stage, 2);
  // From height 4 this is about 4.93, so the whole climb takes close to 0.99 s at 5 a second.
  const float reach = l.hang_web_length;
  stick(l, 0.0f, -1.0f);
  frames(l, 0.5f);
  EXPECT_NEAR(y(), 4.0f + 2.5f, 1e-3f);
  EXPECT_NEAR(l.hang_web_length, reach - 2.5f, 1e-3f);
  float t = 0.5f;
  while (l.zip_stage == 2) frame(l), t += dt;
  // The last step is cut to what was left: he stops at the top, then takes hold of the ceiling.
  EXPECT_NEAR(t, reach / 5.0f, dt);
  EXPECT_EQ(l.hang_web_length, 0.0f);
  EXPECT_GT(y(), 4.0f + reach - 1e-3f);
  EXPECT_EQ(on(3), "hang_to_crawl_ceiling_hg");
  EXPECT_FALSE(line_shown(l));
  // On the ceiling his up axis points down.
  EXPECT_NEAR(hero->get_abs_po()->get_y_facing().y, -1.0f, 1e-3f);
  until_left(l, 1.0f);
  EXPECT_EQ(l.current_mode, M::CRAWL);
  EXPECT_EQ(l.previous_mode, M::HANG);
  EXPECT_NE(hero_ai().get_flags() & 0x200u, 0u);
}

TEST_F(ZelvanHangMode, pulling_the_stick_back_descends_to_stand_on_the_floor) {
  zelvan_locomotion& l = hanging(6.0f, 10.0f);
  frame(l);
  stick(l, 0.0f, 1.0f);
  frames(l, 0.5f);
  EXPECT_NEAR(y(), 3.5f, 1e-3f);
  while (l.zip_stage == 2) {
    // These frames leave out gravity and the integration, so the height checked next is the one
    // the hang itself has set.
    hero->update_last_po();
    l.update_modes(dt);
    advance_anims(dt);
  }
  // One unit above the floor's hit point along its normal.
  EXPECT_NEAR(y(), 1.0f, 1e-3f);
  EXPECT_EQ(on(3), "hang_to_idle_hg");
  EXPECT_TRUE(l.stop_anim_playing);
  EXPECT_FALSE(line_shown(l));
  until_left(l, 1.0f);
  EXPECT_EQ(l.current_mode, M::RUN);
  EXPECT_NE(phys().flags & physical_interface::GRAVITY, 0u);
}

TEST_F(ZelvanHangMode, a_small_stick_or_none_keeps_him_where_he_hangs) {
  zelvan_locomotion& l = hanger(10.0f);
  for (const float sy : {0.0f, 0.05f, -0.05f}) {
    SCOPED_TRACE(sy);
    enter(l, 5.0f);
    frame(l);
    stick(l, 0.0f, sy);
    frames(l, 1.0f);
    // Even a stick of 0.05 moves him, by 0.05 * 5 = 0.25 in the second; the sound, however, does
    // not start at so small a push.
    EXPECT_NEAR(y(), 5.0f + -sy * 5.0f, 1e-3f);
    EXPECT_EQ(l.hang_sound, 0);
    EXPECT_EQ(l.current_mode, M::HANG);
  }
}

TEST_F(ZelvanHangMode, the_jump_button_drops_him_to_stand_to_fall_or_not_at_all) {
  const struct {
    const char* name;
    float height;
    M after;
    int stage;
    const char* slot2;
    const char* slot3;
  } rows[] = {
      {"a floor 2.5 below: he steps down", 2.5f, M::HANG, 3, "", "hang_to_idle_hg"},
      {"a floor 7 below: he falls", 7.0f, M::FALL, 2, "falling", ""},
  };
  zelvan_locomotion& l = hanger(10.0f);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    enter(l, r.height);
    frame(l);
    ASSERT_EQ(l.zip_stage, 2);
    press(l.jump_button);
    frame(l);
    // A fresh button with the same control, so this row's press does not reach the next one.
    l.jump_button = axis_button{l.jump_button.control_id};
    EXPECT_EQ(l.current_mode, r.after);
    EXPECT_EQ(on(2), r.slot2);
    EXPECT_EQ(on(3), r.slot3);
    // The stage is compared only while he still hangs; the 2 in the falling row is not looked at.
    if (r.after == M::HANG) {
      EXPECT_EQ(l.zip_stage, r.stage);
    }
    if (r.stage == 3) {
      until_left(l, 1.0f);
      EXPECT_EQ(l.current_mode, M::RUN);
    }
  }
}

TEST_F(ZelvanHangMode, the_jump_button_is_ignored_over_a_near_floor_without_room_above_it) {
  // The ceiling is just 0.8 above him, and the press leaves mode, stage and clip as they were.
  zelvan_locomotion& l = hanging(1.0f, 1.8f);
  frame(l);
  ASSERT_EQ(l.zip_stage, 2);
  press(l.jump_button);
  frame(l);
  EXPECT_EQ(l.current_mode, M::HANG);
  EXPECT_EQ(l.zip_stage, 2);
  EXPECT_EQ(on(3), "hang_idle_hg");
}

TEST_F(ZelvanHangMode, a_drift_an_obstacle_or_a_push_breaks_the_web) {
  const struct {
    const char* name;
    float drift;
    bool obstacle, push;
    bool breaks;
  } rows[] = {
      {"a drift of 0.15 holds", 0.15f, false, false, false},
      {"a drift of 0.25 breaks", 0.25f, false, false, true},
      {"something else moved him", 0.0f, false, true, true},
      {"something between him and the anchor", 0.0f, true, false, true},
  };
  zelvan_locomotion& l = hanger(10.0f);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    enter(l, 4.0f);
    frame(l);
    ASSERT_EQ(l.current_mode, M::HANG);
    // The box stays in the level for good, which is why the row with the obstacle must be the
    // last.
    if (r.obstacle) level.add_box(vector3d(-2, 7, -2), vector3d(2, 7.5f, 2));
    hero->set_abs_position(hero->get_abs_position() + vector3d(r.drift, 0, 0));
    // Makes the shifted place the frame's starting point, so the drift counts as distance from the
    // web and not as motion. The push row does the reverse: motion without any shift.
    hero->update_last_po();
    if (r.push) hero->record_frame_motion(vector3d(0.01f, 0, 0), dt);
    l.update_modes(dt);
    EXPECT_EQ(l.current_mode, r.breaks ? M::JUMP : M::HANG);
    EXPECT_EQ(line_shown(l), !r.breaks);
    if (r.breaks) {
      EXPECT_EQ(on(3), "jump_fly");
    }
  }
}

TEST_F(ZelvanHangMode, a_hang_from_a_ceiling_crawl_has_nothing_to_climb_and_forward_takes_the_ceiling_again) {
  zelvan_locomotion& l = hanging(8.9f, 10.0f, M::CRAWL);
  // Exactly 0, although the distance less 1.08 would leave about 0.06 from this height. With
  // nothing to climb, the first frame of forward stick goes straight to stage 3.
  EXPECT_EQ(l.hang_web_length, 0.0f);
  EXPECT_EQ(on(3), "crawl_to_hang_hg");
  frames(l, 0.6f);
  ASSERT_EQ(l.zip_stage, 2);
  stick(l, 0.0f, -1.0f);
  frame(l);
  EXPECT_EQ(l.zip_stage, 3);
  EXPECT_EQ(on(3), "hang_to_crawl_ceiling_hg");
  until_left(l, 1.0f);
  EXPECT_EQ(l.current_mode, M::CRAWL);
}

TEST_F(ZelvanHangMode, the_zip_button_while_hanging_zips_up_from_the_air) {
  zelvan_locomotion& l = hanging(5.0f, 10.0f);
  frame(l);
  press(l.zip_button);
  frame(l);
  EXPECT_EQ(l.current_mode, M::ZIP);
  EXPECT_EQ(l.previous_mode, M::HANG);
  // The flag that went off while he hung is on again once he has left for the zip.
  EXPECT_NE(hero_ai().get_flags() & 0x200u, 0u);
}

}  // namespace
}  // namespace zv
