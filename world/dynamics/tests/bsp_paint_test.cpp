// The debug spray of web splats: rays in a fan from the hero, decals where they meet the level.
#include <gtest/gtest.h>

#include <memory>

#include "core/testing/reader_fixture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/maker/entity_maker.h"
#include "entity/testing/entity_file_doubles.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "world/dynamics/bsp_paint.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_entity_lists.h"

namespace zv {
namespace {

class BspPaint : public testing_support::reader_test {
protected:
  BspPaint() {
    gfx.install();
    write("fx/zlvywebsplatter.ent", "NEWENT node splat entity chunkend");
    maker = std::make_unique<entity_maker>();
    level.add_region("ROOM", vector3d(-100, -100, -100), vector3d(100, 100, 100));
    hero = std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, 0u);
    hero->compute_sector(&level, false);
  }
  ~BspPaint() override {
    hero.reset();
    maker.reset();
  }

  // A wall of the level's own geometry straight ahead of the hero (facing z), near its surface.
  void wall_at(float distance) { level.obstacles.push_back({{0, 0, distance + 500.0f}, 500.0f, nullptr}); }
  entity* decal(const char* name) {
    return registry->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
  }

  testing_support::entity_file_doubles doubles;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  testing_support::fake_level level;
  testing_support::fake_level::installed installed{level};
  testing_support::recording_entity_lists lists;
  std::unique_ptr<entity_maker> maker;
  std::unique_ptr<entity> hero;
};

TEST_F(BspPaint, a_grid_of_n_casts_n_plus_one_rows_of_n_rays_at_the_level_only) {
  wall_at(5.0f);
  paint_web_splats(hero.get(), 0);
  EXPECT_EQ(level.segment_queries, 0);
  paint_web_splats(hero.get(), 4);
  EXPECT_EQ(level.segment_queries, 20);
  EXPECT_EQ(level.last_query_filter, level_world::qf_terrain);
  // Row 2, column 2 looks straight ahead: its decal sits on the wall, 5 away, facing out of it.
  entity* middle = decal("BSP_PAINT_2_2");
  ASSERT_NE(middle, nullptr);
  EXPECT_TRUE(middle->is_visible());
  EXPECT_NEAR(middle->get_abs_position().z, 5.0f, 1e-3f);
  EXPECT_NEAR(middle->get_abs_po()->get_z_facing().y, 1.0f, 1e-5f);  // the wall's normal
  ASSERT_TRUE(middle->ext != nullptr && middle->ext->render.has_value());
  EXPECT_EQ(middle->ext->render->color.word, color32(155, 155, 155, 196).word);  // 255 - 20 * 5
  // The last row tilts to the full 45 degrees; the columns run from -45 degrees to 0.5^1.3 of it.
  EXPECT_NE(decal("BSP_PAINT_4_3"), nullptr);
  EXPECT_EQ(decal("BSP_PAINT_4_4"), nullptr);
}

TEST_F(BspPaint, far_hits_are_black_and_a_smaller_grid_hides_the_larger_ones_decals) {
  wall_at(12.75f);
  paint_web_splats(hero.get(), 4);
  entity* middle = decal("BSP_PAINT_2_2");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->ext->render->color.word, color32(0, 0, 0, 196).word);
  paint_web_splats(hero.get(), 2);
  EXPECT_FALSE(middle->is_visible());
  entity* centre = decal("BSP_PAINT_1_1");  // the smaller grid's straight-ahead ray
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(centre->is_visible());
  // A second spray reuses the decals it made.
  const size_t made = lists.main_list.size();
  paint_web_splats(hero.get(), 2);
  EXPECT_EQ(lists.main_list.size(), made);
}

TEST_F(BspPaint, nothing_is_cast_for_a_hero_outside_every_region) {
  wall_at(5.0f);
  entity lost(entity_id("LOST"), entity_flavor::ENTITY, 0u);
  paint_web_splats(&lost, 4);
  EXPECT_EQ(level.segment_queries, 0);
}

}  // namespace
}  // namespace zv
