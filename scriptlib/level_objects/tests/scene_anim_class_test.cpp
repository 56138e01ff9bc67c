// The class "scene_anim": play ids as integers, the three plays, speed and the two kills, over the
// world's scene animations with the visual layer's double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/call_log.h"
#include "entity/base/anim_slots.h"
#include "scriptlib/entity/tests/entity_script_world.h"
#include "visual/entity_anim.h"
#include "visual/testing/visual_services_double.h"

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::call_log;
using testing_support::call_words;

// The scene slot's animation of an actor: plays forward, or backward when reversed.
class scene_slot_anim : public entity_anim {
public:
  // Starts active and attached in the scene slot, as if a scene had just taken hold of the actor;
  // end is the length in the same unit as time.
  explicit scene_slot_anim(float end) {
    end_time = end;
    flags = ACTIVE | ATTACHED;
    slot = ANIM_SCENE;
  }
  bool is_root(const entity*) const override { return false; }
  void get_root_position(vector3d&) override {}
  bool is_active() const override { return (flags & ACTIVE) != 0; }
  void update_root() override {}
  // Time runs on past end_time without a clamp, so the tests can read exactly where a kill left
  // the actor.
  void frame_advance(float dt, bool) override { time += dt * timescale; }
  void detach() override { flags &= ~ATTACHED; }
  void set_time(float t) override { time = t; }
  void attach() override {}
  void clear() override { flags &= ~ACTIVE; }
  void rebind(entity*) override {}
};

class SceneAnimClass : public testing_support::entity_script_test {
protected:
  SceneAnimClass() {
    // Playing a scene that was not loaded is fatal, so each test starts with "cut1" loaded. An
    // ASSERT is not allowed in a constructor.
    EXPECT_TRUE(call("_global_slc", "load_scene_anim(str)", call_words() << text("cut1")));
  }
  // Runs before the visual double and the base fixture are destroyed, so no scene is still playing
  // while they go.
  ~SceneAnimClass() override { world->playing_scene_anims.clear(); }
  // An entity driven by every scene started from now on, its scene slot playing an animation.
  scene_slot_anim* actor(float length) {
    entity* e = make(nullptr);
    auto* anim = new scene_slot_anim(length);
    anim->owner = e;
    entity_extension& ext = e->get_extension();
    // The slot record is created only when the extension has none, which keeps other slots that
    // are already there.
    if (ext.anim_slots == nullptr) ext.anim_slots = new anim_slot_record;
    ext.anim_slots->slots[ANIM_SCENE] = anim;
    e->flag_word2 |= F2_IN_SCENE_ANIM;
    // Only scenes started after this point pick up the actor, so call it before play().
    visual.scene_cast.push_back(e);
    return anim;
  }
  uint32_t play(const char* signature, const char* name) {
    EXPECT_TRUE(call("_global_slc", signature, call_words() << text(name)));
    return result_word();
  }
  void member(const char* signature, uint32_t id, std::vector<float> nums = {}) {
    call_words words;
    // The id goes in as a raw integer word, while the other arguments are pushed as floats.
    words.words.push_back(id);
    for (float f : nums) words << f;
    EXPECT_TRUE(call("scene_anim", signature, words)) << signature;
  }

  testing_support::visual_services_double visual;
};

TEST_F(SceneAnimClass, plays_push_integer_ids_from_1_and_null_is_the_integer_minus_1) {
  // Drops what the fixture's loading has logged.
  call_log().clear();
  EXPECT_EQ(play("play_scene_anim(str)", "cut1"), 1u);
  EXPECT_EQ(play("play_scene_anim_reverse(str)", "cut1"), 2u);
  EXPECT_EQ(play("loop_scene_anim(str)", "cut1"), 3u);
  // The second value tells the plays apart: 0 forward, 1 in reverse, 2 looping.
  EXPECT_THAT(testing_support::calls_with_prefix({"start_scene_anim"}),
              ElementsAre("start_scene_anim(cut1,0)", "start_scene_anim(cut1,1)", "start_scene_anim(cut1,2)"));
  ASSERT_TRUE(call("_global_slc", "get_null_scene_anim()", call_words()));
  // All bits set is the integer -1; the float -1 would be the word 0xBF800000.
  EXPECT_EQ(result_word(), 0xFFFFFFFFu);

  const std::string report = fatal_of([&] { play("play_scene_anim(str)", "never_loaded"); });
  EXPECT_THAT(report, HasSubstr("world_dynamics_system::play_scene_anim() : Invalid filename"));
}

TEST_F(SceneAnimClass, the_kills_leave_the_actors_at_either_end_and_the_timescale_reaches_them) {
  scene_slot_anim* forward = actor(4.0f);
  const uint32_t id = play("play_scene_anim(str)", "cut1");
  member("set_timescale_factor(num)", id, {0.5f});
  EXPECT_EQ(forward->timescale, 0.5f);
  member("set_timescale_factor(num)", 0xFFFFFFFFu, {3.0f});
  EXPECT_EQ(forward->timescale, 0.5f) << "the null id drives nothing";

  forward->time = 2.0f;
  member("kill_scene_anim_reverse()", id);
  // Placed at 0.001 and then advanced by 0.002 at half speed, the actor ends at 0.002.
  EXPECT_NEAR(forward->time, 0.001f + 0.002f * 0.5f, 1e-6f) << "at the first frame";
  EXPECT_EQ(forward->flags & entity_anim::LOOPING, 0u);

  // Takes the first actor out of the cast, so the second scene drives only the new one.
  visual.scene_cast.clear();
  scene_slot_anim* looping = actor(4.0f);
  const uint32_t loop_id = play("loop_scene_anim(str)", "cut1");
  EXPECT_NE(loop_id, id);
  member("kill_anim()", loop_id);
  // The timescale is still 1 here, so the time is 4 - 0.001 + 0.002 = 4.001, just past the end.
  EXPECT_NEAR(looping->time, 4.0f - 0.001f + 0.002f, 1e-5f) << "at the end";
}

}  // namespace
}  // namespace zv
