// Timed motion and scale from scripts: rotations, pivot rotations, translations, look-ats and the
// scale, their steps in the entity's own time, and what each reports to the entity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entity/components/time_interface.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;
using testing_support::same_po;
using testing_support::turned;

constexpr float pi = 3.1415927f;
constexpr float half_pi = 1.5707964f;

// Reads the x axis alone, so it stands for the whole scale only while the three axes are scaled
// alike. The set_scale test measures all three.
float scale_of(const entity& e) { return e.rel_po.get_x_facing().length(); }

class EntityMotion : public testing_support::entity_script_test {};

// The count of 0 means that the turn is complete within the first call, with no frame waited.
TEST_F(EntityMotion, a_rotation_of_no_duration_turns_at_once_about_the_entitys_own_axis) {
  entity* e = make("DOOR");
  // A start away from the origin makes the order of the product matter. quarter * start keeps the
  // position, while start * quarter would swing the entity about its parent's origin.
  const po start = turned(0.3f, vector3d(-2, 1, 4));
  e->set_rel_po(start);
  ASSERT_EQ(frames_until_done("wait_rotate(vector3d,num,num)", call_words() << e << vector3d(0, 1, 0) << half_pi << 0.0f,
                              0.1f),
            0);
  po quarter;
  quarter.make_rotate_axis(vector3d(0, 1, 0), half_pi);
  EXPECT_TRUE(same_po(e->rel_po, quarter * start));
  EXPECT_TRUE(near_vector(e->rel_po.get_position(), vector3d(-2, 1, 4)));
  ASSERT_TRUE(e->has_last_po()) << "reported as a timed move";
  // What is reported is the turn alone, not the resulting placement. The move gets a duration of 1
  // even though the script asked for 0.
  EXPECT_TRUE(same_po(e->get_last_po(), quarter));
  EXPECT_EQ(e->move->duration, 1.0f);
}

// A turn of 2 s takes 2 / 0.25 = 8 steps. At 0.3 it takes 7, the last of them cut short because
// only 0.2 s remains, and a frame of 5 s does it all in one step.
TEST_F(EntityMotion, a_timed_rotation_waits_one_frame_then_turns_in_steps_until_its_time_is_used) {
  struct row {
    float dt;
    int frames;
  } rows[] = {{0.25f, 8}, {0.3f, 7}, {2.0f, 1}, {5.0f, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.dt);
    entity* e = make(nullptr);
    w.exe->frame_dt = r.dt;
    // The axis has length 2 on purpose: it must be normalised, or the turn would not come out as
    // exactly a half turn.
    const call_words in = call_words() << e << vector3d(0, 2, 0) << pi << 2.0f;
    ASSERT_FALSE(call("entity", "wait_rotate(vector3d,num,num)", in));
    EXPECT_TRUE(same_po(e->rel_po, po())) << "the first call only waits";
    // Counting starts at 1 because the loop condition itself runs the first repeat. The limit of
    // 100 ends the test if the motion never finishes.
    int frames = 1;
    while (!repeat("entity", "wait_rotate(vector3d,num,num)") && frames < 100) ++frames;
    EXPECT_EQ(frames, r.frames);
    EXPECT_TRUE(near_vector(e->rel_po.get_z_facing(), vector3d(0, 0, -1), 1e-5f)) << "the steps sum to the half turn";
    EXPECT_TRUE(near_vector(e->rel_po.get_y_facing(), vector3d(0, 1, 0), 1e-5f));
  }
}

// At full speed 1 s takes 8 frames of 0.125 s, and the count grows as the rate falls. In mode 2
// the rates multiply, 0.5 * 0.5 = 0.25, which gives 32 frames. In mode 0 the entity's own 0.25 is
// ignored, and a mode such as 7 ignores both rates.
TEST_F(EntityMotion, time_dilation_slows_a_motion_in_world_time) {
  struct row {
    const char* what;
    float world_dilation;
    int mode;  // of the entity's time interface, -1 without one
    float own_dilation;
    int frames;
  } rows[] = {
      {"at full speed", 1, -1, 1, 8},        {"the world at half speed", 0.5f, -1, 1, 16},
      {"mode 0 follows the world", 0.5f, 0, 0.25f, 16}, {"mode 1: its own half speed", 1, 1, 0.5f, 16},
      {"mode 2: both", 0.5f, 2, 0.5f, 32},     {"another mode: full speed", 0.5f, 7, 0.5f, 8},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entity* e = make(nullptr, vector3d(-5, 1, 0));
    // A time interface is made only for rows that test one, so the first two rows cover an entity
    // that has none.
    if (r.mode >= 0) {
      time_interface& t = create_time_interface(*e);
      t.time_mode = r.mode;
      t.time_dilation = r.own_dilation;
    }
    // The world is shared by the rows, so its dilation is written every time and not left over
    // from the row before.
    world->time_dilation = r.world_dilation;
    EXPECT_EQ(frames_until_done("wait_translate(vector3d,num)", call_words() << e << vector3d(0, 0, 3) << 1.0f, 0.125f),
              r.frames);
    // Dilation changes how long the motion takes, never how far it goes.
    EXPECT_TRUE(near_vector(e->get_abs_position(), vector3d(-5, 1, 3)));
  }
}

// The forms with WCS in their name move along the parent's axes, not the world's. The parent is
// turned by a quarter and the child by a further 0.8, so world, parent and child axes all differ
// and a mix-up shows in the end position.
TEST_F(EntityMotion, a_translation_of_a_child_moves_along_its_own_axes_or_its_parents) {
  entity* parent = make("PARENT");
  parent->set_rel_po(turned(half_pi, vector3d(-5, 1, 0)));
  struct row {
    const char* signature;
    bool parent_axes;
  } rows[] = {{"wait_translate(vector3d,num)", false},
              {"wait_translate_WCS(vector3d,num)", true},
              {"wait_translate_with_compute_sector(vector3d,num)", false},
              {"wait_translate_WCS_with_compute_sector(vector3d,num)", true},
              {"wait_translate_cosmetic(vector3d,num)", false},
              {"wait_translate_WCS_cosmetic(vector3d,num)", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    entity* child = make(nullptr);
    attach(child, parent);
    child->set_rel_po(turned(0.8f, vector3d(0, 0, 1)));
    // The start and the axis are read before the motion, while the child still stands where the
    // script call finds it.
    const vector3d start = child->get_abs_position();
    const vector3d axis = (r.parent_axes ? *parent->get_abs_po() : *child->get_abs_po()).get_z_facing();
    ASSERT_EQ(frames_until_done(r.signature, call_words() << child << vector3d(0, 0, 10) << 0.5f, 0.125f), 4);
    EXPECT_TRUE(near_vector(child->get_abs_position(), start + axis * 10.0f));
  }
}

// The entity starts 2 units along z from the pivot. A quarter turn must swing that offset about
// the pivot and turn the entity's own axes by the same angle, whether it takes four steps or is
// done at once.
TEST_F(EntityMotion, a_rotation_about_a_pivot_turns_the_position_too) {
  struct row {
    const char* signature;
    float duration;
    int frames;
  } rows[] = {{"wait_rotate_WCS(vector3d,vector3d,num,num)", 0.5f, 4},
              {"wait_rotate_WCS_with_compute_sector(vector3d,vector3d,num,num)", 0.5f, 4},
              {"wait_rotate_WCS_cosmetic(vector3d,vector3d,num,num)", 0.5f, 4},
              {"wait_rotate_WCS(vector3d,vector3d,num,num)", 0.0f, 0}};
  const vector3d pivot(-4, 1, -2);
  po quarter;
  quarter.make_rotate_axis(vector3d(0, 1, 0), half_pi);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.signature << " over " << r.duration);
    entity* e = make(nullptr, vector3d(-4, 1, 0));
    ASSERT_EQ(frames_until_done(r.signature, call_words() << e << pivot << vector3d(0, 1, 0) << half_pi << r.duration,
                                0.125f),
              r.frames);
    // The offset from the pivot is turned as a vector and the pivot added back, which gives the
    // end position independently of the stepping under test.
    const vector3d expected = quarter.xform_vector(vector3d(-4, 1, 0) - pivot) + pivot;
    EXPECT_TRUE(near_vector(e->get_abs_position(), expected));
    EXPECT_TRUE(near_vector(e->rel_po.get_z_facing(), quarter.get_z_facing()));
  }
}

// A duration of NaN has to behave like none. An ordered comparison with NaN is false, so a check
// written the wrong way round would wait forever or spread the NaN into the placement.
TEST_F(EntityMotion, no_duration_does_the_whole_motion_at_once_and_no_axis_no_turn) {
  struct row {
    const char* signature;
    // The entity is left out of these words because each row makes its own. It is put in front of
    // them in the loop.
    call_words args;
    vector3d position;  // where the entity at (-1, 1, 0) ends
    bool turns;
  } rows[] = {
      {"wait_translate(vector3d,num)", call_words() << vector3d(0, 0, 2) << 0.0f, {-1, 1, 2}, false},
      {"wait_translate_WCS_cosmetic(vector3d,num)", call_words() << vector3d(3, 0, 0) << 0.0f, {2, 1, 0}, false},
      {"wait_translate(vector3d,num)", call_words() << vector3d(0, 0, 2) << std::nanf(""), {-1, 1, 2}, false},
      {"wait_lookat(vector3d,num)", call_words() << vector3d(5, 1, 0) << 0.0f, {-1, 1, 0}, true},
      {"wait_rotate(vector3d,num,num)", call_words() << vector3d(0, 0, 0) << 1.0f << 0.0f, {-1, 1, 0}, false},
      {"wait_rotate_cosmetic(vector3d,num,num)", call_words() << vector3d(0, 0, 0) << 1.0f << 0.5f, {-1, 1, 0}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    entity* e = make(nullptr, vector3d(-1, 1, 0));
    call_words in = call_words() << e;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    const int frames = frames_until_done(r.signature, in, 0.125f);
    // The count is left open because the last row has a duration of 0.5 s and the others finish
    // sooner.
    EXPECT_GE(frames, 0);
    // Normalising a zero axis would divide by zero, so every matrix element is checked to be
    // finite before the comparisons.
    for (float m : e->rel_po.m) ASSERT_TRUE(std::isfinite(m));
    EXPECT_TRUE(near_vector(e->get_abs_position(), r.position));
    EXPECT_TRUE(near_vector(e->rel_po.get_z_facing(), r.turns ? vector3d(1, 0, 0) : vector3d(0, 0, 1)));
    EXPECT_NEAR(scale_of(*e), 1.0f, 1e-5f);
  }
}

// A null entity must not leave the script waiting: the first call already reports that it is done,
// in spite of the duration of 1 s.
TEST_F(EntityMotion, wait_rotate_on_null_prints_a_notice_and_is_done) {
  ASSERT_TRUE(call("wait_rotate(vector3d,num,num)", call_words() << static_cast<entity*>(nullptr) << vector3d(0, 1, 0)
                                                                 << 1.0f << 1.0f));
  EXPECT_THAT(gfx.printed, HasSubstr("wait_rotate"));
}

TEST_F(EntityMotion, only_the_forms_that_are_not_cosmetic_report_their_motion) {
  // The pivot lies 3 units from where the entities are made, so the pivot rotations really move
  // them.
  const vector3d up(0, 1, 0), pivot(0, 1, 0), far(9, 1, 0);
  struct row {
    const char* signature;
    call_words args;
    bool reports;
  } rows[] = {
      {"wait_rotate(vector3d,num,num)", call_words() << up << 1.0f << 1.0f, true},
      {"wait_rotate_cosmetic(vector3d,num,num)", call_words() << up << 1.0f << 1.0f, false},
      {"wait_rotate_WCS(vector3d,vector3d,num,num)", call_words() << pivot << up << 1.0f << 1.0f, true},
      {"wait_rotate_WCS_with_compute_sector(vector3d,vector3d,num,num)", call_words() << pivot << up << 1.0f << 1.0f,
       true},
      {"wait_rotate_WCS_cosmetic(vector3d,vector3d,num,num)", call_words() << pivot << up << 1.0f << 1.0f, false},
      {"wait_translate(vector3d,num)", call_words() << up << 1.0f, true},
      {"wait_translate_with_compute_sector(vector3d,num)", call_words() << up << 1.0f, true},
      {"wait_translate_cosmetic(vector3d,num)", call_words() << up << 1.0f, true},  // in name only
      {"wait_translate_WCS(vector3d,num)", call_words() << up << 1.0f, true},
      {"wait_translate_WCS_with_compute_sector(vector3d,num)", call_words() << up << 1.0f, true},
      {"wait_translate_WCS_cosmetic(vector3d,num)", call_words() << up << 1.0f, false},
      {"wait_lookat(vector3d,num)", call_words() << far << 1.0f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    entity* e = make(nullptr, vector3d(-3, 1, 0));
    call_words in = call_words() << e;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    w.exe->frame_dt = 0.25f;
    ASSERT_FALSE(call("entity", r.signature, in));
    // The first call only waits, so one repeat is needed before there is a step to report.
    ASSERT_FALSE(repeat("entity", r.signature));
    EXPECT_EQ(e->has_last_po(), r.reports);
    if (r.reports) {
      // The reported duration is that of one frame, 0.25 s, not the full second of the motion.
      EXPECT_EQ(e->move->duration, 0.25f) << "over the step's time";
    }
  }
}

// The facings are the normalised offsets from (-6, 1, 0). For example, (-9, 1, 3) lies at (-3, 0,
// 3), which gives -0.707 and 0.707. A target straight behind is the hard case, because the cross
// product of the two directions is zero and yields no axis to turn about.
TEST_F(EntityMotion, wait_lookat_turns_the_forward_axis_onto_the_target_over_its_time) {
  struct row {
    vector3d target;
    vector3d facing;
  } rows[] = {
      {{-9, 1, 3}, {-std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
      {{-6, 5, 4}, {0, std::sqrt(0.5f), std::sqrt(0.5f)}},
      {{-2, 1, 0}, {1, 0, 0}},
      {{-6, 1, -4}, {0, 0, -1}},  // straight behind
  };
  for (const row& r : rows) {
    entity* e = make(nullptr, vector3d(-6, 1, 0));
    ASSERT_EQ(frames_until_done("wait_lookat(vector3d,num)", call_words() << e << r.target << 1.0f, 0.25f), 4);
    EXPECT_TRUE(near_vector(e->rel_po.get_z_facing(), r.facing)) << r.target.x << " " << r.target.z;
    // The repeated small turns must neither move the entity nor let its axes grow or shrink.
    EXPECT_TRUE(near_vector(e->get_abs_position(), vector3d(-6, 1, 0)));
    EXPECT_NEAR(scale_of(*e), 1.0f, 1e-5f);
  }
}

// The viewer supplies the angles and the other two split them: the base takes only the yaw and the
// barrel only the pitch. The target is 5 across and 5 up from the viewer, hence 45 degrees. The
// barrel has no parent here, so it pitches up without facing the target.
TEST_F(EntityMotion, wait_lookat2_turns_a_yaw_entity_and_a_pitch_entity_by_the_angles_seen) {
  entity* viewer = make("VIEWER", vector3d(-8, 1, 0));
  entity* base = make("BASE", vector3d(-8, 1, 0));
  entity* barrel = make("BARREL", vector3d(-8, 1, 0));
  const vector3d target(-3, 6, 0);  // 45 degrees up, to the viewer's +x
  struct row {
    float duration;
    int frames;
  } rows[] = {{1.0f, 4}, {0.0f, 0}};
  for (const row& r : rows) {
    // Both are put back to no turn for each row. Otherwise the row without a duration would pass
    // on the result of the timed one.
    base->set_rel_po(turned(0, vector3d(-8, 1, 0)));
    barrel->set_rel_po(turned(0, vector3d(-8, 1, 0)));
    ASSERT_EQ(frames_until_done("wait_lookat2(entity,entity,vector3d,num)",
                                call_words() << viewer << base << barrel << target << r.duration, 0.25f),
              r.frames);
    EXPECT_TRUE(near_vector(base->rel_po.get_z_facing(), vector3d(1, 0, 0))) << "yawed to face the target";
    const float r2 = std::sqrt(0.5f);
    EXPECT_TRUE(near_vector(barrel->rel_po.get_z_facing(), vector3d(0, r2, r2))) << "pitched up by 45 degrees";
    EXPECT_TRUE(near_vector(base->get_abs_position(), vector3d(-8, 1, 0)));
    EXPECT_TRUE(near_vector(barrel->get_abs_position(), vector3d(-8, 1, 0)));
  }
}

// The argument is the new scale, not a factor: going from 2 to 3 gives 3 and not 6. Values of 0,
// below 0 and NaN leave the old scale in place.
TEST_F(EntityMotion, set_scale_scales_the_axes_and_refuses_no_scale) {
  struct row {
    float from, to, expected;
  } rows[] = {{1, 2, 2}, {1, 0, 1}, {1, -1, 1}, {2, 3, 3}, {1, std::nanf(""), 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.to);
    entity* e = make(nullptr, vector3d(-1, 1, 1));
    // The turn and the offset show that scaling touches only the lengths of the axes, not their
    // position row.
    po scaled = turned(0.4f, vector3d(-1, 1, 1));
    scaled.scale_rotation(r.from);
    e->set_rel_po(scaled);
    ASSERT_TRUE(call("set_scale(num)", call_words() << e << r.to));
    // Each axis is a row of the matrix, starting at elements 0, 4 and 8. All three are measured
    // because scale_of sees only the first.
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(vector3d(e->rel_po.m[4 * axis], e->rel_po.m[4 * axis + 1], e->rel_po.m[4 * axis + 2]).length(),
                  r.expected, 1e-5f);
    }
    EXPECT_TRUE(near_vector(e->rel_po.get_position(), vector3d(-1, 1, 1)));
  }
}

TEST_F(EntityMotion, wait_set_scale_goes_to_the_scale_over_its_time_or_at_once) {
  entity* e = make("GROWER", vector3d(-1, 1, 1));
  EXPECT_EQ(frames_until_done("wait_set_scale(num,num)", call_words() << e << 3.0f << 0.0f, 0.25f), 0);
  EXPECT_NEAR(scale_of(*e), 3.0f, 1e-5f);
  // A refused scale also ends the call at once, even with a duration of 1 s, so the script does
  // not wait for nothing.
  EXPECT_EQ(frames_until_done("wait_set_scale(num,num)", call_words() << e << -2.0f << 1.0f, 0.25f), 0);
  EXPECT_NEAR(scale_of(*e), 3.0f, 1e-5f) << "no scale of 0 or less";

  w.exe->frame_dt = 0.25f;
  ASSERT_FALSE(call("entity", "wait_set_scale(num,num)", call_words() << e << 1.0f << 1.0f));
  ASSERT_FALSE(repeat("entity", "wait_set_scale(num,num)"));
  ASSERT_FALSE(repeat("entity", "wait_set_scale(num,num)"));
  // The first call only waits, and the two repeats use 0.5 s of 1 s. Half way from 3 to 1 is 2.
  EXPECT_NEAR(scale_of(*e), 2.0f, 1e-5f) << "half way";
  ASSERT_FALSE(repeat("entity", "wait_set_scale(num,num)"));
  ASSERT_TRUE(repeat("entity", "wait_set_scale(num,num)"));
  EXPECT_NEAR(scale_of(*e), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace zv
