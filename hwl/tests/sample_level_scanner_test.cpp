// The sample level's searchlight, run headless at FRAME_LOCK 60 with the item kinds installed: the
// searchlight of its entity file, high in the east room, sweeps the room's west wall (the hall's
// east wall), stepped by the world. The recording renderer keeps no vertices of the rooms'
// meshes, so the wall's two slabs beside the door (x = 4, from the room file's layout) are the scan
// surfaces. While the hero stands in the hall behind that wall nothing is raised; when he steps
// into the east room and into the beam, ENTER once, and LEAVE once he is back behind the wall.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/signal/signal.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "items/level_objects/scanner.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

// The east room's west wall at x = 4, facing the room: floor to loft height, beside the door's
// opening (z -2 to 2).
void gather_east_wall(scanner& s) {
  scan_surface wall;
  for (const auto& [z0, z1] : {std::array<float, 2>{-6.0f, -2.0f}, std::array<float, 2>{2.0f, 6.0f}}) {
    const vector3d a(4, 0, z0), b(4, 0, z1), c(4, 5, z1), d(4, 5, z0);
    for (const auto& t : {std::array<vector3d, 3>{a, b, c}, std::array<vector3d, 3>{a, c, d}}) {
      scan_triangle tri;
      for (size_t k = 0; k < 3; ++k) tri.v[k] = t[k];
      tri.normal = vector3d(1, 0, 0);
      tri.mark = 1;
      wall.triangles.push_back(tri);
    }
  }
  s.surfaces.push_back(std::move(wall));
}

struct raised {
  int enter = 0;
  int leave = 0;
};

class SampleLevelScanner : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelScanner() : saved_gatherer_(scanner::gatherer) {
    hero = named("HERO");
    scanner::gatherer = &gather_east_wall;
  }
  ~SampleLevelScanner() override { scanner::gatherer = saved_gatherer_; }

  // The sample searchlight at `at`, set up by its instance section; its signals counted.
  scanner* make_scanner(const vector3d& at, const std::string& section) {
    light = testing_support::place_searchlight("SEARCHLIGHT_EAST", at, section, world->get_terrain());
    if (light == nullptr) return nullptr;
    light->get_signal(scanner::ENTER)->add_callback(+[](signaller*, void* r) { ++static_cast<raised*>(r)->enter; }, &log,
                                                   false);
    light->get_signal(scanner::LEAVE)->add_callback(+[](signaller*, void* r) { ++static_cast<raised*>(r)->leave; }, &log,
                                                   false);
    return light;
  }
  void put_hero(const vector3d& p) {
    hero->set_rel_position(p);
    hero->compute_sector(world->get_terrain(), false);
  }
  // A world frame (the searchlight's too) with the hero held where he stands.
  void frames(int count) {
    const vector3d at = hero->get_abs_position();
    for (int n = 0; n < count; ++n) {
      put_hero(at);
      world->frame_advance(frame_step());
      on_wall += light->get_segments().empty() ? 0 : 1;
    }
  }

  entity* hero = nullptr;
  scanner* light = nullptr;  // the world's
  raised log;
  int on_wall = 0;  // frames whose footprint lay on the wall

private:
  scanner::surface_gatherer saved_gatherer_;
};

TEST_F(SampleLevelScanner, the_hero_behind_the_wall_is_not_seen_and_in_the_beam_raises_enter_once) {
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(world->heroes[0], hero);
  const float floor_y = hero->get_abs_position().y;
  // Hung at the east room's far side, looking west at the wall at x = 4; a quarter turn each way.
  scanner* s = make_scanner(vector3d(11.0f, 2.0f, 0.0f), "scanner lookat 4 2 0 sweep 90 speed 90 chunkend");
  ASSERT_NE(s, nullptr);

  // In the hall, behind the wall north of the door: the line from the light meets the wall.
  put_hero(vector3d(2.0f, floor_y, 4.0f));
  frames(3 * 60);
  EXPECT_FALSE(s->surfaces.empty()) << "the wall gathered";
  EXPECT_GT(on_wall, 60) << "the footprint on the wall, off it while the fan points through the door";
  EXPECT_LT(on_wall, 3 * 60);
  EXPECT_EQ(log.enter, 0) << "nothing while he stands behind the wall";
  EXPECT_EQ(log.leave, 0);
  EXPECT_FALSE(s->locked);

  // Into the east room, within the sweep and in front of the wall.
  put_hero(vector3d(7.0f, floor_y, 2.0f));
  frames(3 * 60);
  EXPECT_EQ(log.enter, 1) << "ENTER once when the beam finds him";
  EXPECT_EQ(log.leave, 0) << "locked, it follows him";
  EXPECT_TRUE(s->locked);
  EXPECT_EQ(s->get_target(), hero);

  // Back behind the wall: the wall hides him from the locked light.
  put_hero(vector3d(2.0f, floor_y, 4.0f));
  frames(60);
  EXPECT_EQ(log.enter, 1);
  EXPECT_EQ(log.leave, 1) << "LEAVE once the wall hides him";
  EXPECT_FALSE(s->locked);
}

}  // namespace
}  // namespace zv
