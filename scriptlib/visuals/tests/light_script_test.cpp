// Lights from scripts: made from files and placed, removed, faded in colour and range over entity
// time, their categories, and the ambient factor of an entity's light set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "scriptlib/visuals/tests/visual_script_world.h"
#include "visual/light/light.h"
#include "visual/light/light_set.h"
#include "world/level_space.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

// Calls the script functions for lights by their signature text, then checks the C++ light and the
// world they acted on. Every test gets its lights from create(), which itself goes through the
// script function create_light, so a break there shows in the other tests too. A waiting function
// is started by one call and then repeated once a frame, each repeat moving its time on by the
// frame length the test sets.
class LightScripts : public testing_support::visual_script_test {
protected:
  light* create(const vector3d& p) {
    EXPECT_TRUE(call("_global_slc", "create_light(str,vector3d)", call_words() << str("lights\\lamp") << p));
    // The cast gives null when the script answered with an entity that is not a light. The EXPECT
    // above records a failure without stopping, so null can reach the caller.
    return dynamic_cast<light*>(result_entity());
  }
};

TEST_F(LightScripts, create_light_places_a_new_light_of_the_world) {
  light* l = create(vector3d(-4, 1, 2));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->flavor, entity_flavor::LIGHT_SOURCE);
  EXPECT_TRUE(near_vector(l->get_abs_position(), vector3d(-4, 1, 2)));
  EXPECT_EQ(std::count(world->lights.begin(), world->lights.end(), l), 1);
  EXPECT_TRUE(world->has_entity(l));
  EXPECT_TRUE(l->is_visible());
  ASSERT_NE(l->get_primary_region(), nullptr);
  EXPECT_STREQ(l->get_primary_region()->get_region()->get_name().c_str(), "LOBBY") << "filed where it stands";
  EXPECT_NE(create(vector3d(1, 1, 1))->id, l->id) << "each under an identity of its own";
}

TEST_F(LightScripts, kill_light_removes_lights_only) {
  light* l = create(vector3d(1, 1, 1));
  // Taken while the light still exists: after the kill, l may only be compared as an address, and
  // the handle is what shows that the object is gone.
  const uint32_t handle = l->script_handle();
  ASSERT_TRUE(call("_global_slc", "kill_light(entity)", call_words() << l));
  EXPECT_EQ(std::count(world->lights.begin(), world->lights.end(), l), 0);
  EXPECT_EQ(signaller::from_script_handle(handle), nullptr) << "deleted";
  entity* door = make("DOOR");
  EXPECT_THAT(fatal_of([&] { call("_global_slc", "kill_light(entity)", call_words() << door); }),
              HasSubstr("kill_light(): $DOOR is not a light source"));
}

TEST_F(LightScripts, a_white_light_turns_red_in_one_second_of_entity_time) {
  struct row {
    float seconds, dt;
    // Repeats needed after the first call. Frames of 0.25 reach one second on the fourth; frames
    // of 0.3 stand at 0.9 after three and pass the end at 1.2, where the colour must stop on the
    // target and not run beyond it. Zero seconds finishes inside the first call.
    int frames;
  } rows[] = {{1.0f, 0.25f, 4}, {1.0f, 0.3f, 4}, {0.0f, 0.25f, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.seconds << " at " << r.dt);
    light* l = create(vector3d(1, 1, 1));
    l->set_light_color(colorf(1, 1, 1, 1));
    l->set_light_additive_color(colorf(0.5f, 0.5f, 0.5f, 1));
    w.exe->frame_dt = r.dt;
    const call_words in = call_words() << l << vector3d(1, 0, 0) << vector3d(0, 0, 0) << r.seconds;
    int frames = 0;
    if (!call("wait_change_color(vector3d,vector3d,num)", in)) {
      EXPECT_EQ(l->get_light_color().g, 1.0f) << "the first call only waits";
      bool done = false;
      // The cap of 50 turns a wait that never ends into a wrong frame count instead of a hanging
      // test.
      while (!done && frames < 50) {
        done = repeat("entity", "wait_change_color(vector3d,vector3d,num)");
        ++frames;
        // Only the 0.25 row stands at exactly half a second after two repeats, giving green 1 + (0
        // - 1) * 0.5 = 0.5; the 0.3 row is at 0.6 by then.
        if (frames == 2 && r.dt == 0.25f) {
          EXPECT_FLOAT_EQ(l->get_light_color().g, 0.5f) << "half way at half time";
        }
      }
    }
    EXPECT_EQ(frames, r.frames);
    const colorf c = l->get_light_color();
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 0.0f) << "the fourth value written 0";
    EXPECT_EQ(l->get_light_additive_color().r, 0.0f);
  }
}

TEST_F(LightScripts, ranges_reach_their_targets_together) {
  struct row {
    float seconds;
    int frames;
  } rows[] = {{0.5f, 4}, {0.0f, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.seconds);
    light* l = create(vector3d(1, 1, 1));
    l->set_light_near_range(1);
    l->set_light_cutoff_range(16);
    // Half a second in frames of 0.125 takes four repeats, and zero seconds sets both ranges
    // within the first call.
    EXPECT_EQ(frames_until_done("wait_change_range(num,num,num)", call_words() << l << 2.0f << 10.0f << r.seconds,
                                0.125f),
              r.frames);
    EXPECT_EQ(l->get_light_near_range(), 2.0f);
    EXPECT_EQ(l->get_light_cutoff_range(), 10.0f);
  }
}

TEST_F(LightScripts, categories_are_truncated_and_ambient_factors_raised_to_a_half) {
  light* l = create(vector3d(1, 1, 1));
  // Category n is bit n - 1 of the mask. 2.7 becomes 2 and adds 0x2 to the 0x1 already there; 1.9
  // below becomes 1 and clears 0x1. Rounding instead would pick categories 3 and 2.
  ASSERT_TRUE(call("add_light_category(num)", call_words() << l << 2.7f));
  EXPECT_EQ(l->properties.categories, 0x3u) << "category 2 joins category 1";
  ASSERT_TRUE(call("remove_light_category(num)", call_words() << l << 1.9f));
  EXPECT_EQ(l->properties.categories, 0x2u);
  entity* statue = make("STATUE");
  ASSERT_TRUE(call("set_ambient_factor(vector3d)", call_words() << statue << vector3d(0.2f, 0.7f, 1.5f)))
      << "nothing without a light set";
  statue->create_light_set();
  ASSERT_TRUE(call("set_ambient_factor(vector3d)", call_words() << statue << vector3d(0.2f, 0.7f, 1.5f)));
  const colorf f = static_cast<light_set*>(statue->get_light_set())->ambient_factor;
  // The half is a floor for each channel on its own: 0.2 rises to 0.5, 0.7 stays, and 1.5 shows
  // that there is no cap at 1.
  EXPECT_EQ(f.r, 0.5f);
  EXPECT_FLOAT_EQ(f.g, 0.7f);
  EXPECT_EQ(f.b, 1.5f);
}

}  // namespace
}  // namespace zv
