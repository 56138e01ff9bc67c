// The AI component's animation services over the entity's table and the real animation player:
// blends of two sets, new weights for a running blend, and whether anything still plays.
#include <gtest/gtest.h>

#include "ai/component/ai_component.h"
#include "ai/testing/ai_fixture.h"
#include "entity/anim/anim_interface.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

class AiAnimServices : public testing_support::ai_test {
protected:
  AiAnimServices() : ai(make_ai("DANCER")) {
    clip(ai.owner, "LEAN_L", "lean_l", 2.0f, ANIM_REVERSE | ANIM_FORCE_NO_TWEEN);
    clip(ai.owner, "LEAN_R", "lean_r");
  }
  keyframe_anim* slot(int n) const { return static_cast<keyframe_anim*>(ai.owner->get_anim(n)); }
  bool blend(const char* a, const char* b, bool stop_when_missing, unsigned* entry_flags = nullptr) {
    return ai.play_anim_blend(packed_name(a), packed_name(b), 0.25f, 0.75f, 6, 0x4805 | 0x800, nullptr, nullptr,
                              nullptr, entry_flags, stop_when_missing);
  }
  ai_component& ai;
};

TEST_F(AiAnimServices, a_blend_of_two_sets_plays_with_its_weights_and_the_first_entrys_flags) {
  unsigned entry_flags = 0;
  ASSERT_TRUE(blend("LEAN_L", "LEAN_R", false, &entry_flags));
  keyframe_anim* a = slot(6);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a->name.c_str()), "(lean_l.anml+lean_r.anml)");
  EXPECT_FLOAT_EQ(a->weight_a(), 0.25f);
  EXPECT_FLOAT_EQ(a->weight_b(), 0.75f);
  EXPECT_EQ(entry_flags, unsigned(ANIM_REVERSE | ANIM_FORCE_NO_TWEEN));
  EXPECT_NE(a->flags & anim_ctrl::REVERSED, 0u);
  EXPECT_TRUE(ai.is_animating());
}

TEST_F(AiAnimServices, a_blend_with_a_set_that_has_no_entry_fails_and_clears_the_slot_only_when_asked) {
  ASSERT_TRUE(blend("LEAN_L", "LEAN_R", false));
  EXPECT_FALSE(blend("LEAN_L", "NO_SUCH_SET", false));
  EXPECT_NE(slot(6), nullptr);
  EXPECT_FALSE(blend("NO_SUCH_SET", "LEAN_R", true));
  EXPECT_EQ(slot(6), nullptr);
  EXPECT_FALSE(ai.is_animating());
}

TEST_F(AiAnimServices, new_blend_weights_reach_a_running_animation_but_not_one_played_out) {
  ASSERT_TRUE(blend("LEAN_R", "LEAN_L", false));
  ai.set_anim_blend(6, 3.0f, 1.0f);  // stored normalised
  EXPECT_FLOAT_EQ(slot(6)->weight_a(), 0.75f);
  EXPECT_FLOAT_EQ(slot(6)->weight_b(), 0.25f);

  // Played once to its end without loops: left as it was.
  ai.owner->play_anim_blend(7, pooled_string("lean_r.anml"), pooled_string("lean_r.anml"), 1.0f, 1.0f, 0.0f, 0x1, 1);
  ASSERT_NE(slot(7), nullptr);
  slot(7)->loop_count = 0;
  slot(7)->set_time(slot(7)->end_time);
  ai.set_anim_blend(7, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot(7)->weight_a(), 0.5f);
  // Still inside its length: it takes them.
  slot(7)->set_time(0.5f);
  ai.set_anim_blend(7, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot(7)->weight_a(), 1.0f);

  ai.set_anim_blend(9, 1.0f, 0.0f);  // an empty slot is left alone
  EXPECT_EQ(slot(9), nullptr);
}

TEST_F(AiAnimServices, it_is_animating_while_any_slot_still_plays) {
  EXPECT_FALSE(ai.is_animating());
  ASSERT_TRUE(ai.play_anim(packed_name("LEAN_R"), 14, 0x4805, nullptr, nullptr, nullptr, nullptr, false));
  EXPECT_TRUE(ai.is_animating());
  ai.owner->kill_anim(14);
  EXPECT_FALSE(ai.is_animating());
}

}  // namespace
}  // namespace zv
