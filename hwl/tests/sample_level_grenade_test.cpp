// The sample level's timed grenade, run headless at FRAME_LOCK 60 with the item kinds installed: a
// WALKER thrower in the hall throws it with the AI's throw action onto the floor by the west door,
// where it bounces, lies and goes off 3 s after the throw: its blast hurts CRATE_WEST and a second
// crate, sets off the volatile barrel (whose own blast reaches the second crate only) and toggles
// the hall's alarm switch once; the hero, far off in the east room, is left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/actions/item_actions.h"
#include "core/signal/signal.h"
#include "entity/kinds/switch_obj.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "items/carried_item.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

namespace sample = tools::sample_items;

struct counted {
  int raised = 0;
  int frame = -1;
  const int* now = nullptr;
};

void count(signaller*, void* data) {
  auto* c = static_cast<counted*>(data);
  if (c->raised++ == 0) c->frame = *c->now;
}

class SampleLevelGrenade : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelGrenade() {
    // The hall is active, as the chase camera's view of it makes it in the game.
    if (level_region_entry* hall = world->level_terrain_data->find_region_entry(vector3d(0.0f, 1.0f, 0.0f))) {
      static_cast<region*>(hall->get_region())->set_active(true);
    }
  }
  void listen(signaller& s, int index, counted& c) {
    c.now = &frames;
    s.get_signal(index)->add_callback(&count, &c, false);
  }
  // A world frame and the clocks the level script's delays read.
  void frame() {
    world->frame_advance(frame_step());
    platform.advance_seconds(frame_step());
    platform_advance_game_clock(frame_step());
    ++frames;
  }
  static int hit_points(entity* e) { return e->damage.base() != nullptr ? e->damage.base()->hit_points.value : -1; }

  testing_support::platform_double platform;
  int frames = 0;
};

TEST_F(SampleLevelGrenade, the_thrown_grenade_bounces_on_the_hall_floor_and_goes_off_after_3_seconds) {
  entity* hero = named("HERO");
  entity* west_crate = named("CRATE_WEST");
  auto* alarm = dynamic_cast<switch_obj*>(named("ALARM_HALL"));
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(west_crate, nullptr);
  ASSERT_NE(alarm, nullptr);
  hero->set_rel_position(vector3d(9.0f, hero->get_abs_position().y, 0.0f));
  hero->compute_sector(world->get_terrain(), false);
  level_terrain* rooms = world->get_terrain();
  entity* hall_crate = testing_support::place_from_file("crate", "CRATE_DOOR", {-2.5f, 0.0f, 1.5f}, rooms);
  ASSERT_NE(hall_crate, nullptr);
  // Hit points to spare, so that the crates stay to count each blast.
  for (entity* crate : {west_crate, hall_crate}) {
    ASSERT_NE(crate->damage.base(), nullptr);
    crate->damage.base()->hit_points.set_max(500);
    crate->damage.base()->hit_points.set(500);
  }
  // The level settles first: the crates come to rest and the level script's check of the time
  // dilation (at 0.5 for a while) is over.
  for (int n = 0; n < 60 * 4; ++n) frame();
  ASSERT_EQ(world->time_dilation, 1.0f);

  ai_component* thrower = testing_support::post_gunner("THROWER", vector3d(-3.4f, 0.0f, 5.5f));
  ASSERT_NE(thrower, nullptr);
  auto* frag = dynamic_cast<thrown_item*>(
      testing_support::place_from_file(sample::grenade, "THROWER_GRENADE", thrower->owner->get_abs_position(), rooms));
  auto* barrel_charge = dynamic_cast<thrown_item*>(
      testing_support::place_from_file(sample::barrel, "BARREL_CHARGE", vector3d(0.0f, 0.0f, 0.0f), rooms));
  ASSERT_NE(frag, nullptr);
  ASSERT_NE(barrel_charge, nullptr);
  thrower->owner->add_item(frag);
  if (carried_item* c = as_carried_item(frag)) c->set_count(1);
  // The barrel: a charge of its own lying still by the door.
  grenade* barrel = barrel_charge->launch(vector3d(0.0f, 0.0f, 1.0f), 0.0f, true, vector3d(-3.0f, 0.3f, 2.5f));
  ASSERT_NE(barrel, nullptr);

  const vector3d aim(-3.4f, 0.0f, 0.6f);
  auto* goal = new testing_support::item_drill_goal(thrower, {[frag, aim](ai_component& ai) -> ai_action* {
                                                      ai.face_point(aim, 10.0f);
                                                      auto* a = item_throw_action::cache::acquire(ai.goals.back());
                                                      a->init_at_point(frag, aim);
                                                      return a;
                                                    }});
  thrower->goals.push_back(goal);
  counted detonated, barrel_went, toggled;
  listen(*frag, item::DETONATE, detonated);
  listen(*barrel_charge, item::DETONATE, barrel_went);
  listen(*alarm, switch_obj::SWITCH_TOGGLE, toggled);
  const int32_t alarm_was = alarm->state;
  const int crate_hp = hit_points(west_crate), door_crate_hp = hit_points(hall_crate), hero_hp = hit_points(hero);

  // The throw, then the flight: the lowest point it reaches and each rise after a fall (a bounce).
  int thrown_at = -1, bounces = 0;
  grenade* g = nullptr;
  float lowest = 1e9f, last_y = 0.0f, last_vy = 0.0f;
  for (int n = 0; n < 60 * 6 && detonated.raised == 0; ++n) {
    frame();
    if (g == nullptr && frag->flying_count() > 0) {
      g = dynamic_cast<grenade*>(frag->last_spawned.get());
      thrown_at = frames;
      if (g != nullptr) last_y = g->get_abs_position().y;
      continue;
    }
    if (g == nullptr || g->inactive) continue;
    const float y = g->get_abs_position().y;
    const float vy = (y - last_y) / frame_step();
    if (last_vy < -0.5f && vy > 0.5f) ++bounces;
    lowest = std::fmin(lowest, y);
    last_y = y;
    last_vy = vy;
  }
  ASSERT_GE(thrown_at, 0) << "the AI's throw action threw it";
  ASSERT_EQ(detonated.raised, 1) << "item::DETONATE once";
  for (int n = 0; n < 30; ++n) frame();

  EXPECT_NEAR(static_cast<float>(detonated.frame - thrown_at) * frame_step(), sample::grenade_timer, 3.0f * frame_step());
  EXPECT_GE(bounces, 1) << "it bounced";
  EXPECT_GT(lowest, -0.5f) << "on the floor, not through it";
  const vector3d at = frag->detonate_position;
  EXPECT_GT(at.x, -4.0f) << "in the hall";
  EXPECT_LT(at.y, 1.0f) << "on the floor";
  EXPECT_EQ(hit_points(west_crate), crate_hp - sample::blast_damage) << "the grenade's; the barrel's falls short";
  EXPECT_EQ(hit_points(hall_crate), door_crate_hp - 2 * sample::blast_damage) << "the grenade's and the barrel's";
  EXPECT_EQ(barrel_went.raised, 1) << "the volatile barrel set off";
  EXPECT_TRUE(barrel->inactive);
  EXPECT_EQ(toggled.raised, 1) << "the alarm switch toggled";
  EXPECT_NE(alarm->state, alarm_was);
  EXPECT_EQ(hit_points(hero), hero_hp) << "out of reach";
}

}  // namespace
}  // namespace zv
