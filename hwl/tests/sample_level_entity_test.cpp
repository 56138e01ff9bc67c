// The sample level's entity scene, run headless at FRAME_LOCK 60 with the real script library: after
// thirteen seconds the level script spawns crates from the crate file, destroys, caches and spawns
// again; swings the west door open about its hinge, slides a crate through it into the hall while
// another thread waits for the crate near the door and then in the hall, swings the door shut and
// closes its portal; raises the post's generic signal for a callback that counts; hits a crate
// until it is destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

class SampleLevelEntities : public testing_support::sample_level_test {
protected:
  ~SampleLevelEntities() override {
    delete world;
    world = nullptr;
    classes->release_all_values();
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    ++frames;
  }
  float static_num(int offset) const {
    float f;
    std::memcpy(&f, world->level_script_object->static_data.buffer.get() + offset, 4);
    return f;
  }
  entity* static_entity(int offset) const {
    uint32_t w;
    std::memcpy(&w, world->level_script_object->static_data.buffer.get() + offset, 4);
    signaller* s = signaller::from_script_handle(w);
    return s != nullptr && s->is_entity() ? static_cast<entity*>(s) : nullptr;
  }
  static const char* region_of(entity* e) {
    level_region_entry* r = e->get_primary_region();
    return r != nullptr ? r->get_region()->get_name().c_str() : "(none)";
  }
  level_portal* west_door_portal() const {
    return world->level_terrain_data->find_region(pooled_string("WEST"))->get_links()[0].portal;
  }

  testing_support::platform_double platform;
  int frames = 0;
};

TEST_F(SampleLevelEntities, the_level_script_drives_its_crates_door_and_post) {
  entity* door = named("DOOR_WEST");
  ASSERT_NE(door, nullptr);
  ASSERT_NE(door->flag_word2 & F2_DOOR, 0u);
  ASSERT_NE(door->ext, nullptr);
  ASSERT_EQ(door->ext->door_portal, west_door_portal()) << "the door found the west portal";
  EXPECT_FALSE(west_door_portal()->is_closed()) << "it starts open";
  const int opened_files = files->handle_count();

  // Nothing happens in the opening frames.
  int stage_frame[6] = {0, -1, -1, -1, -1, -1};
  while (frames < 1500 && static_num(64) < 5.0f) {
    frame();
    const int stage = static_cast<int>(static_num(64));
    for (int s = 1; s <= stage && s <= 5; ++s) {
      if (stage_frame[s] < 0) stage_frame[s] = frames;
    }
  }
  ASSERT_EQ(static_num(64), 5.0f) << "the scene ran to its end in " << frames << " frames";
  EXPECT_NEAR(stage_frame[1], 781, 1) << "thirteen seconds in";
  EXPECT_NEAR(stage_frame[2] - stage_frame[1], 61, 1) << "the door's one-second swing";
  EXPECT_NEAR(stage_frame[3] - stage_frame[2], 181, 1) << "the three-second slide";
  EXPECT_NEAR(stage_frame[4] - stage_frame[3], 61, 1);

  // The crates: three made, one destroyed back into the cache, two cached (the one given back and
  // a fourth), one taken from the cache again; the crate file was not read again.
  entity* destroyed = static_entity(68);
  entity* slid = static_entity(72);
  entity* hit = static_entity(76);
  entity* respawned = static_entity(80);
  ASSERT_NE(slid, nullptr);
  ASSERT_NE(hit, nullptr);
  ASSERT_NE(respawned, nullptr);
  ASSERT_NE(destroyed, nullptr) << "a released entity keeps its script handle";
  EXPECT_EQ(entity_maker::instance->cached_count(pooled_string("CRATE")), 4);
  ASSERT_NE(slid->maker_record, nullptr);
  EXPECT_EQ(slid->maker_record->released, 1);
  std::set<entity*> out_of_cache;
  for (entity* e : slid->maker_record->entities) {
    if ((e->flag_word2 & F2_RELEASED) == 0) out_of_cache.insert(e);
  }
  EXPECT_EQ(out_of_cache, (std::set<entity*>{slid, hit, respawned}));
  EXPECT_EQ(respawned, destroyed) << "the first given back is the first handed out again";
  EXPECT_EQ(files->handle_count(), opened_files);

  // The slide: across the west room, through the door, into the hall, seen near the door first.
  // A crate is a body: its physics takes the slide's steps through its solver, and the last step's
  // speed carries it a little further before the collision pass stops it.
  EXPECT_LT((slid->get_abs_position() - vector3d(-2, 0, -1.5f)).length(), 0.05f);
  EXPECT_STREQ(region_of(slid), "HALL");
  EXPECT_EQ(static_num(84), 1.0f) << "near the door";
  EXPECT_EQ(static_num(88), 1.0f) << "in the hall";
  EXPECT_LT((respawned->get_abs_position() - vector3d(10.5f, 0, -4.5f)).length(), 1e-4f);
  EXPECT_STREQ(region_of(respawned), "EAST");

  // The door: swung open and shut again about its hinge, its portal closed.
  EXPECT_LT((door->get_abs_position() - vector3d(-4, 0, -2)).length(), 1e-4f);
  EXPECT_LT((door->get_abs_po()->get_z_facing() - vector3d(0, 0, 1)).length(), 1e-4f);
  EXPECT_NE(door->flag_word2 & F2_DOOR_CLOSED, 0u);
  EXPECT_TRUE(west_door_portal()->is_closed());

  // The post's callback counted both signals; the crate was hit until it was destroyed.
  EXPECT_EQ(static_num(92), 2.0f);
  EXPECT_EQ(static_num(100), 1.0f);
  EXPECT_GE(static_num(96), 3.0f);
  EXPECT_LE(static_num(96), 4.0f);
  ASSERT_TRUE(hit->damage);
  EXPECT_EQ(hit->damage->hit_points.value, 0);
  EXPECT_FALSE(hit->is_visible());
  EXPECT_STREQ(region_of(hit), "EAST");

  // The crates placed by the level stayed where they came to rest.
  EXPECT_LT(std::fabs(named("CRATE_WEST")->get_abs_position().x + 8.0f), 0.05f);
  EXPECT_LT(std::fabs(named("CRATE_EAST")->get_abs_position().x - 8.0f), 0.05f);
}

}  // namespace
}  // namespace zv
