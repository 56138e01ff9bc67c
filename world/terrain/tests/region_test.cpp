#include "world/terrain/region.h"

#include <gtest/gtest.h>

#include "script/testing/thread_localization_double.h"
#include "visual/testing/light_queries_double.h"

namespace zv {
namespace {

using test::fake_light;
using test::fake_thread;
using test::light_queries_double;
using test::thread_localization_double;

class Region : public ::testing::Test {
protected:
  static vm_thread* thread(fake_thread& t) { return thread_localization_double::as_thread(t); }
  static light* as_light(fake_light& l) { return light_queries_double::as_light(l); }

  thread_localization_double threads;
  light_queries_double lights;
  region hall{pooled_string("HALL")};
  region cellar{pooled_string("CELLAR")};
};

TEST_F(Region, starts_empty_inactive_and_in_the_default_light) {
  EXPECT_FALSE(hall.is_active());
  EXPECT_EQ(hall.flags, 0);
  EXPECT_EQ(hall.ambient.r, 0.25f);
  EXPECT_EQ(hall.ambient.a, 1.0f);
  EXPECT_EQ(hall.ambient_sound_volume, 1.0f);
  EXPECT_TRUE(hall.ambient_sound.empty());
  EXPECT_EQ(hall.clip_planes.planes.capacity(), 6u);
}

TEST_F(Region, a_script_can_hold_a_region_inactive) {
  fake_thread t;
  hall.add_local_thread(thread(t));
  hall.set_active(true);
  EXPECT_TRUE(hall.is_active());

  hall.set_active_by_script(false);
  EXPECT_FALSE(hall.is_active());
  EXPECT_TRUE(t.suspended);
  // The visibility pass cannot switch it on, though the threads are resumed.
  hall.set_active(true);
  EXPECT_FALSE(hall.is_active());
  EXPECT_FALSE(t.suspended);
  hall.set_active(false);
  EXPECT_TRUE(t.suspended);

  hall.set_active_by_script(true);
  EXPECT_TRUE(hall.is_active());
  EXPECT_EQ(hall.flags, region::ACTIVE);
  EXPECT_FALSE(t.suspended);
}

TEST_F(Region, local_threads_follow_their_region) {
  fake_thread t;
  fake_thread stubborn;
  stubborn.suspendable = false;
  cellar.set_active(true);

  hall.add_local_thread(thread(t));
  EXPECT_EQ(t.local_region, &hall);
  EXPECT_TRUE(t.suspended) << "localised to an inactive region: suspended at once";

  cellar.add_local_thread(thread(t));
  EXPECT_EQ(t.local_region, &cellar);
  EXPECT_FALSE(t.suspended) << "moved to an active region: resumed";
  EXPECT_TRUE(hall.local_threads.empty());
  ASSERT_EQ(cellar.local_threads.size(), 1u);

  cellar.add_local_thread(thread(stubborn));
  cellar.set_active(false);
  EXPECT_TRUE(t.suspended);
  EXPECT_FALSE(stubborn.suspended) << "a thread that is not suspendable keeps running";

  cellar.remove_local_thread(thread(t));
  EXPECT_FALSE(t.suspended);
  ASSERT_EQ(cellar.local_threads.size(), 1u);
  EXPECT_EQ(cellar.local_threads[0], thread(stubborn));
}

TEST_F(Region, lights_are_counted_once) {
  fake_light counted{1}, plain{0};
  hall.add_light(as_light(counted));
  hall.add_light(as_light(counted));
  hall.add_light(as_light(plain));
  EXPECT_EQ(hall.counted_lights, 1) << "adding a listed light again counts nothing";
  EXPECT_EQ(hall.lights.size(), 2u);

  hall.remove_light(as_light(counted));
  hall.remove_light(as_light(counted));
  EXPECT_EQ(hall.counted_lights, 0) << "only a light that was listed is counted down";
  EXPECT_EQ(hall.lights[0], nullptr);

  fake_light another{1};
  hall.add_light(as_light(another));
  EXPECT_EQ(hall.lights.size(), 2u) << "the null entry is reused";
  EXPECT_EQ(hall.lights[0], as_light(another));
  EXPECT_EQ(hall.counted_lights, 1);
}

TEST_F(Region, registers_reuse_null_entries_and_never_list_twice) {
  auto* t1 = reinterpret_cast<trigger*>(0x10);
  auto* t2 = reinterpret_cast<trigger*>(0x20);
  hall.add_trigger(t1);
  hall.add_trigger(t1);
  hall.add_trigger(t2);
  ASSERT_EQ(hall.triggers.size(), 2u);
  hall.remove_trigger(t1);
  hall.add_trigger(reinterpret_cast<trigger*>(0x30));
  EXPECT_EQ(hall.triggers.size(), 2u);
  EXPECT_EQ(hall.triggers[0], reinterpret_cast<trigger*>(0x30));

  auto* cell = reinterpret_cast<polypath_cell*>(0x40);
  hall.add_nav_cell(cell);
  hall.add_nav_cell(cell);
  EXPECT_EQ(hall.nav_cells.size(), 1u);

  auto* box = reinterpret_cast<crawl_box*>(0x50);
  hall.add_crawl_box(box);
  hall.add_crawl_box(box);
  EXPECT_EQ(hall.crawl_boxes.size(), 2u) << "crawl boxes are only appended";
}

}  // namespace
}  // namespace zv
