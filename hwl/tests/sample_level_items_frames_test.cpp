// The sample level's rifle on the real renderer (which poses the hand a drawn gun hangs from), run
// headless at the locked frame rate with the item kinds and effects installed and the sound layer
// on its loopback device. The hall's gunner, a WALKER with the AI's gun actions and a drill goal of
// the test, fires the sample rifle three times: twice into a bystander (damage credited to the
// gunner, a body-hit effect for each) and once into the wall behind him (a ricochet from the
// cache); the fourth pull plays "EMPTY", then the gunner reloads ("RELOAD"). Two frames are kept as
// golden pictures: the muzzle flash of the first shot, seen from beside the line of fire, and the
// ricochet on the hall's north wall. The carried rifle ages on the world's always-active list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "entity/damage/damage_interface.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_items.h"
#include "tools/entity/sample_items.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

namespace sample = tools::sample_items;

class SampleLevelItemsFrames : private testing_support::installed_items,
                               private testing_support::loopback_sound,
                               public testing_support::gl_sample_level_camera_test {
protected:
  SampleLevelItemsFrames() : gl_sample_level_camera_test(false, "ITEMS_CAM") {}

  // One world frame drawn from the test's camera, then the sound layer heard at the gunner.
  void frame() {
    world->frame_advance(dt);
    platform_advance_game_clock(dt);
    draw_frame(camera.get());
    audSetListenerPosition(scene.gunner->owner->get_abs_position());
    audFrameAdvance(dt);
    heard.listen(layer, heard_rate, dt);
  }

  testing_support::rifle_scene scene;
  testing_support::heard_item_sounds heard;
};

TEST_F(SampleLevelItemsFrames, the_gunner_hits_a_bystander_twice_strikes_the_wall_once_clicks_empty_and_reloads) {
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  hero->set_rel_position(vector3d(3.0f, hero->get_abs_position().y, 0.0f));  // out of the line of fire
  hero->compute_sector(world->get_terrain(), false);
  ASSERT_TRUE(scene.set_up(world->get_terrain()));
  gun* rifle = scene.rifle;
  entity& body = *scene.gunner->owner;
  entity* target = scene.bystander;
  ASSERT_EQ(rifle->ammo_per_clip, sample::rifle_clip);

  // What each frame brought: the bystander's hit points, the rounds, the showing body hits and
  // ricochets, and when the clip clicked empty and was filled again.
  std::vector<int> damage_steps;
  int last_hp = target->damage.base()->hit_points.value, last_rounds = rifle->rounds_left;
  int shots = 0, most_bodyhits = 0, most_ricochets = 0;
  size_t empty_from = SIZE_MAX, reload_from = SIZE_MAX;
  bool flash_kept = false, ricochet_kept = false;
  // From the east side of the hall, level with the gunner's hands.
  look({2.5f, 1.6f, -1.5f}, {-1.0f, 1.2f, -2.0f});
  for (int n = 0; n < 60 * 12 && !scene.goal->finished(); ++n) {
    frame();
    const int hp = target->damage.base()->hit_points.value;
    if (hp != last_hp) damage_steps.push_back(last_hp - hp);
    last_hp = hp;
    if (rifle->rounds_left < last_rounds) shots += last_rounds - rifle->rounds_left;
    const bool first_shot = rifle->rounds_left < last_rounds && shots == 1;
    last_rounds = rifle->rounds_left;
    most_bodyhits = std::max(most_bodyhits, testing_support::effects_showing(rifle->bodyhit));
    most_ricochets = std::max(most_ricochets, testing_support::effects_showing(rifle->ricochet));
    if (empty_from == SIZE_MAX && rifle->clicked_empty) empty_from = heard.count() - 1;
    if (reload_from == SIZE_MAX && empty_from != SIZE_MAX && !rifle->clicked_empty) reload_from = heard.count() - 1;
    if (first_shot && !flash_kept) {
      flash_kept = true;
      EXPECT_EQ(testing_support::effects_showing(rifle->muzzle_flash), 1);
      EXPECT_TRUE(frame_matches_golden("items_muzzle_flash.png", camera.get()));
      // The wall behind the bystander, for the third shot.
      look({0.5f, 1.6f, 2.0f}, {-2.6f, 1.2f, 6.0f});
    }
    if (!ricochet_kept && testing_support::effects_showing(rifle->ricochet) > 0) {
      ricochet_kept = true;
      EXPECT_EQ(shots, 3) << "the third shot strikes the wall";
      EXPECT_TRUE(frame_matches_golden("items_ricochet.png", camera.get()));
    }
  }
  ASSERT_TRUE(scene.goal->finished());
  EXPECT_TRUE(flash_kept);
  EXPECT_TRUE(ricochet_kept);
  EXPECT_EQ(shots, 3);
  EXPECT_EQ(damage_steps, (std::vector<int>{sample::rifle_damage, sample::rifle_damage})) << "two hits";
  EXPECT_EQ(target->damage.get()->last_hit.source.get(), &body) << "credited to the rifle's holder";
  EXPECT_EQ(target->damage.get()->last_hit.carrier.get(), rifle);
  EXPECT_EQ(most_bodyhits, 2) << "a body hit for each";
  EXPECT_EQ(most_ricochets, 1) << "one shot struck the wall";
  EXPECT_GT(heard.frames("FIRE"), 0) << "the muzzle flash's sound";
  ASSERT_NE(empty_from, SIZE_MAX) << "the fourth pull found the clip empty";
  EXPECT_EQ(heard.frames("EMPTY", 0, empty_from), 0);
  EXPECT_GT(heard.frames("EMPTY", empty_from), 0) << "\"EMPTY\"";
  ASSERT_NE(reload_from, SIZE_MAX) << "reloaded";
  EXPECT_EQ(heard.frames("RELOAD", 0, reload_from), 0);
  EXPECT_GT(heard.frames("RELOAD", reload_from), 0) << "\"RELOAD\"";
  EXPECT_EQ(rifle->rounds_left, sample::rifle_clip);
}

}  // namespace
}  // namespace zv
