// Render colour and alpha, their fades, render scale, blur, trails and frame-list textures.
#include <gtest/gtest.h>

#include "entity/base/motion_effects.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using testing_support::call_words;
using testing_support::near_vector;

class EntityLooks : public testing_support::entity_script_test {
protected:
  // Falls back to opaque white when the entity has no render data, so it can be used before a
  // script call has set a colour.
  static color32 color_of(const entity& e) { return e.ext != nullptr && e.ext->render ? e.ext->render->color : color32(255, 255, 255, 255); }
  // Gives null when the extension, its motion data or the trail is absent, so callers must check
  // before they read the ring.
  static motion_trail_ring* trail_of(const entity& e) {
    return e.ext != nullptr && e.ext->motion != nullptr ? e.ext->motion->trail : nullptr;
  }
};

// Each channel is clamped to 0..1, multiplied by 255 and truncated: 0.5 gives 127.5 and so 127,
// 0.999 gives 254, and 0.3 gives 76. Rounding would fail these rows.
TEST_F(EntityLooks, colours_are_clamped_then_truncated_into_bytes_and_alpha_is_kept_apart) {
  struct row {
    vector3d c;
    uint8_t r, g, b;
  } rows[] = {{{2.0f, -1.0f, 0.5f}, 255, 0, 127}, {{0.0f, 1.0f, 0.999f}, 0, 255, 254}, {{0.1f, 0.2f, 0.3f}, 25, 51, 76}};
  for (const row& r : rows) {
    entity* e = make(nullptr);
    ASSERT_TRUE(call("set_render_color(vector3d)", call_words() << e << r.c));
    const color32 c = color_of(*e);
    EXPECT_EQ(c.r(), r.r);
    EXPECT_EQ(c.g(), r.g);
    EXPECT_EQ(c.b(), r.b);
    EXPECT_EQ(c.a(), 255) << "an entity without a colour starts opaque white";
    ASSERT_TRUE(call("set_render_alpha(num)", call_words() << e << 0.5f));
    // The mask drops the top byte, where the alpha sits, and compares the three colour bytes.
    EXPECT_EQ(color_of(*e).word & 0x00ffffffu, c.word & 0x00ffffffu) << "the alpha alone changes";
    ASSERT_TRUE(call("get_render_alpha()", call_words() << e));
    // An alpha of 0.5 is stored as 127 and read back as 127 / 255, so the value set does not
    // return exactly.
    EXPECT_FLOAT_EQ(result_num(), 0.49803925f);
  }
  // The reads on an entity with no colour set give exact ones, the same opaque white that color_of
  // falls back to.
  entity* plain = make(nullptr);
  ASSERT_TRUE(call("get_render_color()", call_words() << plain));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(1, 1, 1), 0.0f));
  ASSERT_TRUE(call("get_render_alpha()", call_words() << plain));
  EXPECT_EQ(result_num(), 1.0f);
  ASSERT_TRUE(call("set_render_alpha(num)", call_words() << plain << -3.0f));
  EXPECT_EQ(color_of(*plain).a(), 0);
}

TEST_F(EntityLooks, a_fade_ends_in_the_frame_that_reaches_its_target_and_no_duration_takes_one_frame) {
  entity* e = make(nullptr);
  // Two seconds at 0.25 s a frame: eight frames, the last of which writes alpha 0.
  w.exe->frame_dt = 0.25f;
  ASSERT_FALSE(call("wait_change_render_color(vector3d,num,num)", call_words() << e << vector3d(1, 1, 1) << 0.0f << 2.0f));
  EXPECT_EQ(color_of(*e).a(), 255) << "the first call only keeps the start";
  // Seven of the eight steps. The alpha has to stay above 0 in all of them, so the fade may not
  // finish a frame early.
  for (int frame = 1; frame < 8; ++frame) {
    ASSERT_FALSE(repeat("entity", "wait_change_render_color(vector3d,num,num)")) << frame;
    EXPECT_GT(color_of(*e).a(), 0) << frame;
  }
  // After seven steps 255 / 8 = 31.875 is left, truncated to 31.
  EXPECT_EQ(color_of(*e).a(), 31) << "1/8 of the way left";
  ASSERT_TRUE(repeat("entity", "wait_change_render_color(vector3d,num,num)"));
  EXPECT_EQ(color_of(*e).word, color32(255, 255, 255, 0).word);

  // Without a duration these calls still wait in the first call and write their target in the next
  // one, which is the count of 1 expected below.
  struct row {
    const char* signature;
    call_words words;
  } rows[] = {{"wait_change_render_color(vector3d,num,num)", call_words() << e << vector3d(0, 0.5f, 1) << 0.5f << 0.0f},
              {"wait_change_render_scale(vector3d,num)", call_words() << e << vector3d(2, 3, 4) << 0.0f}};
  for (const row& r : rows) {
    EXPECT_EQ(frames_until_done(r.signature, r.words, 0.1f), 1) << r.signature;
  }
  EXPECT_EQ(color_of(*e).word, color32(0, 127, 255, 127).word);
  EXPECT_TRUE(near_vector(e->ext->render->scale, vector3d(2, 3, 4), 0.0f));
}

// A target of 1.2 would be 306 as a byte value and wrap to 50. The fade starts from black so that
// the red channel really climbs past the top of the range.
TEST_F(EntityLooks, a_fade_past_the_unit_range_saturates_instead_of_wrapping) {
  entity* e = make(nullptr);
  ASSERT_TRUE(call("set_render_color(vector3d)", call_words() << e << vector3d(0, 0, 0)));
  EXPECT_EQ(frames_until_done("wait_change_render_color(vector3d,num,num)",
                              call_words() << e << vector3d(1.2f, -0.5f, 0.5f) << 1.0f << 1.0f, 0.5f),
            2);
  EXPECT_EQ(color_of(*e).word, color32(255, 0, 127, 255).word);
}

// Steps of 0.3 reach 0.9 after three frames, so a fourth is needed and would overshoot to 1.2. The
// exact comparison shows that the last step stops on the target.
TEST_F(EntityLooks, a_rescale_steps_with_the_entity_time_and_lands_on_its_target) {
  entity* e = make(nullptr);
  EXPECT_EQ(frames_until_done("wait_change_render_scale(vector3d,num)", call_words() << e << vector3d(3, 1, 0) << 1.0f,
                              0.3f),
            4);
  EXPECT_TRUE(near_vector(e->ext->render->scale, vector3d(3, 1, 0), 0.0f));
  ASSERT_TRUE(call("set_render_scale(vector3d)", call_words() << e << vector3d(0.5f, 0.5f, 0.5f)));
  w.exe->frame_dt = 0.5f;
  ASSERT_FALSE(call("wait_change_render_scale(vector3d,num)", call_words() << e << vector3d(1.5f, 1.5f, 1.5f) << 2.0f));
  ASSERT_FALSE(repeat("entity", "wait_change_render_scale(vector3d,num)"));
  // One step of 0.5 s in a fade of 2 s is a quarter of the way from 0.5 to 1.5, which is 0.75.
  EXPECT_TRUE(near_vector(e->ext->render->scale, vector3d(0.75f, 0.75f, 0.75f)));
}

// Strengths of 0.5 become 128 here, unlike the 127 that the render colours give, so the two
// conversions must not be merged. Counts are truncated, 4.9 to 4 and 6.7 to 6.
TEST_F(EntityLooks, blur_and_trails_pass_their_bytes_counts_and_modes) {
  entity* e = make(nullptr);
  entity* a = make(nullptr, vector3d(1, 2, 3));
  entity* b = make(nullptr, vector3d(-1, 2, 3));
  ASSERT_TRUE(call("motion_blur_on(num,num,num)", call_words() << e << 0.5f << 4.9f << 0.1f));
  ASSERT_TRUE(e->has_motion_blur());
  EXPECT_EQ(e->ext->motion->blur->strength, 128.0f);
  EXPECT_EQ(e->ext->motion->blur->ring_length, 4);
  ASSERT_TRUE(call("motion_blur_off()", call_words() << e));
  EXPECT_FALSE(e->has_motion_blur());

  ASSERT_TRUE(call("motion_trail_on(entity,entity,vector3d,num,num,num,num)",
                   call_words() << e << a << b << vector3d(2, 0.5f, -1) << 0.5f << 0.1f << 6.7f << 1.0f));
  motion_trail_ring* ring = trail_of(*e);
  ASSERT_NE(ring, nullptr);
  // The colour is clamped per channel, with 2 giving 255 and -1 giving 0. Its own alpha byte stays
  // 0 because the ring keeps the alpha in a separate field.
  EXPECT_EQ(ring->first_color.word, color32(255, 128, 0, 0).word);
  EXPECT_EQ(ring->alpha, 128);
  EXPECT_EQ(ring->ring_length, 6);
  EXPECT_TRUE(ring->additive);
  // The first sample already holds the second entity's position when the call returns.
  EXPECT_TRUE(near_vector(ring->samples[0].b, vector3d(-1, 2, 3)));

  // The mode is truncated first, so 1.9 selects axis 1. Whatever is neither 0 nor 1 ends up as
  // axis 2, including 5 and -1.
  struct row {
    float mode;
    int axis;
  } rows[] = {{0.0f, 0}, {1.9f, 1}, {5.0f, 2}, {-1.0f, 2}};
  for (const row& r : rows) {
    // A new entity per row, so a trail left by an earlier row cannot satisfy the check.
    entity* one = make(nullptr);
    ASSERT_TRUE(call("motion_trail_on(entity,num,num,vector3d,num,num,num,num)",
                     call_words() << one << a << 2.0f << r.mode << vector3d(1, 1, 1) << 1.0f << 0.1f << 3.0f << 0.0f));
    ASSERT_NE(trail_of(*one), nullptr) << r.mode;
    EXPECT_EQ(trail_of(*one)->axis, r.axis) << r.mode;
    EXPECT_FALSE(trail_of(*one)->additive);
  }
}

// The argument is cut to an integer and then tested for non-zero, so 0.7 clears the flag and -1
// sets it. The rows alternate on one entity, which makes each call change the bit.
TEST_F(EntityLooks, the_entity_blur_flag_follows_the_truncated_argument) {
  entity* e = make(nullptr);
  struct row {
    float on;
    bool set;
  } rows[] = {{1.2f, true}, {0.7f, false}, {-1.0f, true}, {0.0f, false}};
  for (const row& r : rows) {
    ASSERT_TRUE(call("set_entity_blur(num)", call_words() << e << r.on));
    EXPECT_EQ((e->flag_word2 & 0x2u) != 0, r.set) << r.on;
  }
}

}  // namespace
}  // namespace zv
