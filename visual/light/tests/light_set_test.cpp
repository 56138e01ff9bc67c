// The entities' light sets: the ambient colour heading for the region's at about 2 a second, the
// clamping rules, and the same record through the entity system's side (take_region_ambient, the
// drawn flag, the three colours and the light count).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/context_stack.h"
#include "entity/base/entity.h"
#include "visual/light/light_kinds.h"
#include "visual/light/light_set.h"
#include "visual/visual_rep.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "world/terrain/region.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

class LightSet : public ::testing::Test {
protected:
  // The members are built before this body runs, so the context stack and the entity registry
  // already exist when the lights are installed.
  LightSet() { install_lights(); }
  context_stack context;
  testing_support::scoped_instance<entity_registry> registry;
};

TEST_F(LightSet, starts_black_with_a_factor_of_1_and_one_light) {
  const light_set s;
  // Alpha starts at 0 too, so a fresh set fades in from (0, 0, 0, 0) rather than from opaque
  // black.
  EXPECT_EQ(s.ambient_color.a, 0.0f);
  EXPECT_EQ(s.target_ambient.r, 0.0f);
  EXPECT_EQ(s.ambient_factor.g, 1.0f);
  EXPECT_EQ(s.get_light_count(), 1u);
}

TEST_F(LightSet, one_step_follows_the_blend_and_clamp_rules) {
  const colorf red(1.0f, 0.0f, 0.0f, 1.0f);
  const colorf bright(0.8f, 0.8f, 0.8f, 1.0f);
  struct c {
    const char* what;
    const colorf* source;
    colorf factor, start;
    float dt;
    bool blend;
    colorf ambient, target;
  };
  const colorf black(0, 0, 0, 0);
  const colorf one(1, 1, 1, 1);
  // A blended step moves by about 2 * dt / distance of the way, with the distance taken over red,
  // green and blue only. From (0, 0, 0, 0) to opaque red the distance is 1, so a tenth of a second
  // moves red and alpha alike by 0.20002; counting alpha would make that about 0.141. A step
  // longer than the distance stops at the target, as in the 10 second cases.
  const std::vector<c> cases = {
      {"no region heads for the default", nullptr, one, black, 10.0f, true, {0.125f, 0.125f, 0.125f, 1.0f}, {0.125f, 0.125f, 0.125f, 1.0f}},
      {"no region, times the factor", nullptr, {2, 0.5f, 1, 1}, black, 10.0f, true, {0.25f, 0.0625f, 0.125f, 1.0f}, {0.25f, 0.0625f, 0.125f, 1.0f}},
      {"dt 0 does not move", &red, one, black, 0.0f, true, black, red},
      {"dt 0 at the target stays", &red, one, red, 0.0f, true, red, red},
      {"a red jump moves 0.2 in a tenth", &red, one, {0, 0, 0, 1}, 0.1f, true, {0.20002f, 0, 0, 1}, red},
      {"alpha moves by the same factor", &red, one, black, 0.1f, true, {0.20002f, 0, 0, 0.20002f}, red},
      {"unblended, unclamped", &bright, {2, 2, 2, 1}, black, 0.1f, false, {1.6f, 1.6f, 1.6f, 1.0f}, {1.6f, 1.6f, 1.6f, 1.0f}},
      {"blended target clamped", &bright, {2, 2, 2, 1}, {1, 1, 1, 1}, 0.1f, true, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {"a step back in time stands", &red, one, black, -0.1f, true, black, red},
  };
  // The factor multiplies the source before any clamp: 0.8 * 2 = 1.6 is kept when unblended and
  // cut to 1 when blended. A start equal to the target has distance 0, which must not spoil the
  // colour through a division.
  for (const c& k : cases) {
    light_set s;
    s.ambient_factor = k.factor;
    s.ambient_color = k.start;
    s.frame_advance(k.source, k.dt, k.blend);
    const float* got = &s.ambient_color.r;
    const float* want = &k.ambient.r;
    const float* got_target = &s.target_ambient.r;
    const float* want_target = &k.target.r;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i], want[i], 1e-5f) << k.what << " channel " << i;
      EXPECT_NEAR(got_target[i], want_target[i], 1e-5f) << k.what << " target channel " << i;
    }
  }
}

TEST_F(LightSet, the_last_step_of_a_jump_lands_exactly_on_the_target) {
  const colorf red(1.0f, 0.0f, 0.0f, 1.0f);
  light_set s;
  s.ambient_color = colorf(0, 0, 0, 1);
  std::vector<float> reds;
  // Four steps of 0.20002 reach 0.80008. The 0.19992 left is less than a full step, so the fifth
  // lands on exactly 1, and the sixth has nowhere left to go.
  for (int i = 0; i < 6; ++i) {
    s.frame_advance(&red, 0.1f, true);
    reds.push_back(s.ambient_color.r);
  }
  EXPECT_NEAR(reds[0], 0.2f, 1e-3f);
  EXPECT_NEAR(reds[3], 0.8f, 1e-3f);
  EXPECT_EQ(reds[4], 1.0f);
  EXPECT_EQ(reds[5], 1.0f);
}

TEST_F(LightSet, set_ambient_now_jumps_and_clamps) {
  const colorf bright(0.8f, 0.8f, 0.8f, 1.0f);
  light_set s;
  // The factor turns 0.8 into 1.6, 0.4 and -0.8, which clamp to 1, 0.4 and 0. Unlike an unblended
  // frame_advance, this jump does clamp. Without a colour, the default 0.125 is doubled to 0.25.
  s.ambient_factor = colorf(2, 0.5f, -1, 1);
  s.set_ambient_now(&bright);
  EXPECT_FLOAT_EQ(s.ambient_color.r, 1.0f);
  EXPECT_FLOAT_EQ(s.ambient_color.g, 0.4f);
  EXPECT_FLOAT_EQ(s.ambient_color.b, 0.0f);
  EXPECT_FLOAT_EQ(s.target_ambient.g, 0.4f);
  s.set_ambient_now(nullptr);
  EXPECT_FLOAT_EQ(s.ambient_color.r, 0.25f);
}

TEST_F(LightSet, the_entity_system_s_side_reads_the_region_s_ambient) {
  // Works through the light_manager interface, as an entity does; the hook hands over a new set
  // that the test owns.
  std::unique_ptr<light_manager> set(get_visual_hooks().new_light_set());
  region room(pooled_string("ROOM"));
  room.ambient = colorf(0.5f, 0.6f, 0.7f, 1.0f);
  // Shown: at once.
  set->take_region_ambient(&room);
  EXPECT_FLOAT_EQ(set->get_color(0).g, 0.6f);
  EXPECT_FLOAT_EQ(set->get_color(1).b, 0.7f);
  EXPECT_FLOAT_EQ(set->get_color(2).r, 1.0f);
  // Not drawn last frame: the colour snaps to the target; drawn: it blends.
  room.ambient = colorf(0.0f, 0.6f, 0.7f, 1.0f);
  set->frame_advance(&room, 0.1f, true);
  // Only red differs from the target, by 0.5, and a tenth of a second covers 0.20002 of it.
  EXPECT_NEAR(set->get_color(0).r, 0.5f - 0.20002f, 1e-4f);
  set->frame_advance(&room, 0.1f, false);
  EXPECT_EQ(set->get_color(0).r, 0.0f);
  // A region the terrain did not make has no ambient of its own: the default.
  testing_support::fake_region other("OTHER");
  set->take_region_ambient(&other);
  EXPECT_FLOAT_EQ(set->get_color(0).r, 0.125f);
  set->take_region_ambient(nullptr);
  EXPECT_FLOAT_EQ(set->get_color(0).a, 1.0f);
  // Indices 0 to 2 are the set's colours; an index past them reads as 0.
  EXPECT_EQ(set->get_color(3).r, 0.0f);
}

TEST_F(LightSet, the_entity_stores_at_most_3_lights) {
  entity e(entity_id("LIT"), entity_flavor::ENTITY, 0u);
  // An entity without a light set already reports one light, the same count a new set starts with.
  EXPECT_EQ(e.get_max_lights(), 1u);
  e.create_light_set();
  ASSERT_NE(dynamic_cast<light_set*>(e.light_set), nullptr);
  struct c {
    unsigned asked, stored;
  };
  // -1 becomes the largest unsigned value and must be cut to 3 like any other large count, while 0
  // is kept as it is.
  for (const c& k : std::vector<c>{{5, 3}, {2, 2}, {0, 0}, {static_cast<unsigned>(-1), 3}}) {
    e.set_max_lights(k.asked);
    EXPECT_EQ(e.get_max_lights(), k.stored) << k.asked;
    EXPECT_EQ(static_cast<light_set*>(e.light_set)->max_lights, k.stored) << k.asked;
  }
}

TEST_F(LightSet, the_step_names_itself_on_the_context_stack_only_while_it_runs) {
  light_set s;
  // The null is typed as a colour so that the call means the step toward a colour, not the one
  // that takes a region.
  const colorf* none = nullptr;
  s.frame_advance(none, 0.1f, true);
  // The stack is looked at after the step, so a name left behind by it would show here.
  EXPECT_TRUE(context.names.empty());
}

}  // namespace
}  // namespace zv
