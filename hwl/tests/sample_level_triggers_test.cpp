// The sample level's triggers, run headless at FRAME_LOCK 60 the way the program runs the level,
// with the item kinds installed: the hero, moved at a walking pace by the test, goes from the west
// room through the west door's point trigger, across the hall into the east room and back to the
// hall. Each trigger raises ENTER and LEAVE once, counted by function callbacks, where the shapes
// say.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "items/triggers/trigger.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

// What a trigger raised: the hero's x at each ENTER and each LEAVE.
struct raised_at {
  entity* hero = nullptr;
  std::vector<float> enter;
  std::vector<float> leave;
  entity* last_triggering = nullptr;
};

void on_enter(signaller* owner, void* data) {
  auto* r = static_cast<raised_at*>(data);
  r->enter.push_back(r->hero->get_abs_position().x);
  r->last_triggering = static_cast<trigger*>(owner)->get_triggering_entity();
}
void on_leave(signaller*, void* data) {
  auto* r = static_cast<raised_at*>(data);
  r->leave.push_back(r->hero->get_abs_position().x);
}

class SampleLevelTriggers : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelTriggers() { hero = named("HERO"); }

  trigger* listen(const char* name, raised_at& r) {
    trigger* t = trigger_manager::instance != nullptr ? trigger_manager::instance->find_trigger(pooled_string(name))
                                                      : nullptr;
    if (t == nullptr) return nullptr;
    r.hero = hero;
    t->get_signal(trigger::ENTER)->add_callback(&on_enter, &r, false);
    t->get_signal(trigger::LEAVE)->add_callback(&on_leave, &r, false);
    return t;
  }
  void put_hero(const vector3d& p) {
    hero->set_rel_position(p);
    hero->compute_sector(world->get_terrain(), false);
  }
  // Walks the hero along z = 0 to x at 3 a second, a world frame each step.
  void walk_to(float x) {
    const float pace = 3.0f * frame_step();
    for (int n = 0; n < 60 * 20; ++n) {
      const float at = hero->get_abs_position().x;
      if (at == x) return;
      const float next = at < x ? std::fmin(at + pace, x) : std::fmax(at - pace, x);
      put_hero(vector3d(next, floor_y, 0.0f));
      world->frame_advance(frame_step());
    }
  }
  void stand(int frames) {
    for (int n = 0; n < frames; ++n) {
      put_hero(hero->get_abs_position());
      world->frame_advance(frame_step());
    }
  }

  entity* hero = nullptr;
  float floor_y = 0.0f;
};

TEST_F(SampleLevelTriggers, the_hero_walks_through_the_door_trigger_and_the_east_room_once_each) {
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(world->heroes[0], hero) << "the triggers look at the hero slots";
  raised_at door, east;
  trigger* door_trigger = listen("DOOR_WEST_TRIGGER", door);
  trigger* east_trigger = listen("EAST_ROOM", east);
  ASSERT_NE(door_trigger, nullptr);
  ASSERT_NE(east_trigger, nullptr);
  ASSERT_NE(dynamic_cast<point_trigger*>(door_trigger), nullptr);
  ASSERT_NE(dynamic_cast<region_trigger*>(east_trigger), nullptr);
  ASSERT_EQ(east_trigger->get_regions().size(), 1u);

  floor_y = hero->get_abs_position().y;
  put_hero(vector3d(-8.0f, floor_y, 0.0f));
  stand(10);
  EXPECT_TRUE(door.enter.empty() && east.enter.empty()) << "nothing while he stands in the west room";

  // Into the doorway, where he stands a second, then on into the east room and back to the hall.
  walk_to(-4.0f);
  stand(60);
  walk_to(8.0f);
  stand(30);
  walk_to(0.0f);
  stand(30);

  // The door's sphere has radius 1.5 about (-4, 1, 0): its edge on the floor is 1.5^2 - 1 away.
  const float reach = std::sqrt(1.5f * 1.5f - (1.0f - floor_y) * (1.0f - floor_y));
  const float step = 3.0f / 60.0f + 1e-3f;
  ASSERT_EQ(door.enter.size(), 1u) << "one ENTER, none while he stands inside";
  ASSERT_EQ(door.leave.size(), 1u);
  EXPECT_GT(door.enter[0], -4.0f - reach);
  EXPECT_LT(door.enter[0], -4.0f - reach + step);
  EXPECT_GT(door.leave[0], -4.0f + reach);
  EXPECT_LT(door.leave[0], -4.0f + reach + step);
  EXPECT_EQ(door.last_triggering, hero);
  EXPECT_FALSE(door_trigger->inside);

  // The east room starts past the hall's east wall at x = 4, on the way there and back.
  ASSERT_EQ(east.enter.size(), 1u);
  ASSERT_EQ(east.leave.size(), 1u);
  EXPECT_GT(east.enter[0], 4.0f);
  EXPECT_LT(east.enter[0], 4.0f + step);
  EXPECT_LT(east.leave[0], 4.0f);
  EXPECT_GT(east.leave[0], 4.0f - step);
  EXPECT_EQ(east.last_triggering, hero);
  EXPECT_FALSE(east_trigger->inside);
}

}  // namespace
}  // namespace zv
