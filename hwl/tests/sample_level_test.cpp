// The bundled sample level, loaded from the build's game folder through the real file manager and
// the program's level services, then run headless for ten seconds at the locked frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "entity/base/entity.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

class SampleLevel : public testing_support::sample_level_test {};

TEST_F(SampleLevel, loads_its_rooms_hero_entities_path_and_script) {
  const terrain* rooms = world->level_terrain_data;
  ASSERT_NE(rooms, nullptr);
  EXPECT_EQ(rooms->regions.size(), 5u) << "the three rooms, the loft and the yard";
  EXPECT_EQ(rooms->portals.size(), 4u);
  ASSERT_EQ(world->path_graphs.size(), 3u) << "the hall's walk, the fliers' and the crawlers' route graphs";
  EXPECT_EQ(world->path_graphs[0]->nodes.size(), 3u);
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(world->heroes[0], hero);
  for (const char* name : {"HERO_START", "CRATE_WEST", "CRATE_EAST", "POST_HALL", "LEDGE", "CHASE_CAM", "USER_CAM"}) {
    EXPECT_NE(named(name), nullptr) << name;
  }
  // numbers_init() of the level's global object marks its static word 0.
  ASSERT_NE(world->level_script_object, nullptr);
  float mark = 0.0f;
  std::memcpy(&mark, world->level_script_object->static_data.buffer.get(), 4);
  EXPECT_EQ(mark, 1.0f);
}

TEST_F(SampleLevel, after_600_frames_the_bodies_rest_on_the_floor_in_their_rooms) {
  run_frames(600);
  struct row {
    const char* name;
    const char* room;
    float x, z;  // where it was placed
    float y;     // the origin over the floor: the hero's at his pelvis
  } rows[] = {
      {"HERO", "HALL", 0, 0, tools::hero::floor_offset},
      {"CRATE_WEST", "WEST", -8, 1, 0},
      {"CRATE_EAST", "EAST", 8, -2, 0},
  };
  for (const row& r : rows) {
    entity* e = named(r.name);
    ASSERT_NE(e, nullptr) << r.name;
    const vector3d p = e->get_abs_position();
    EXPECT_NEAR(p.y, r.y, 0.05f) << r.name << " stands on the floor";
    EXPECT_NEAR(p.x, r.x, 0.05f) << r.name << " fell straight down";
    EXPECT_NEAR(p.z, r.z, 0.05f) << r.name;
    ASSERT_TRUE(e->physical) << r.name;
    EXPECT_LT(e->physical->velocity.length(), 0.05f) << r.name << " is at rest";
    level_region_entry* at = world->level_terrain_data->find_region_entry(p + vector3d(0, 0.5f, 0));
    ASSERT_NE(at, nullptr) << r.name;
    EXPECT_EQ(at->get_region()->get_name(), r.room) << r.name;
  }
  // The post has no body and stays where it was placed.
  EXPECT_NEAR(named("POST_HALL")->get_abs_position().y, 0.0f, 1e-4f);
}

TEST_F(SampleLevel, its_rooms_crate_and_glow_have_their_looks_and_the_banks_empty_at_unload) {
  for (const char* room : {"westR", "hallR", "eastR"}) EXPECT_GT(gfx.mesh_count(room), 0) << room;
  entity* crate = named("CRATE_EAST");
  ASSERT_NE(crate->get_mesh(), nullptr);
  ASSERT_NE(crate->vrep, nullptr);
  auto* mesh = static_cast<pmesh*>(crate->vrep);
  ASSERT_EQ(mesh->lods.count, 3);
  EXPECT_EQ(crate->vrep, named("CRATE_WEST")->vrep);
  // The crates' mesh and the door beam's shared quad.
  EXPECT_EQ(mesh_bank().size(), 2u);
  EXPECT_NE(mesh_bank().find(pooled_string("_beam")), nullptr);
  entity* glow = named("GLOW_HALL");
  ASSERT_NE(glow->vrep, nullptr);
  EXPECT_EQ(glow->vrep->get_kind(), visual_rep::BILLBOARD);
  // The glow's and the hall sparks' (inline in their particle file).
  EXPECT_EQ(billboard_bank().size(), 2u);

  // The level of detail follows the distance from the eye.
  geometry_manager view;
  const vector3d at = crate->get_abs_position();
  struct row {
    float distance;
    const char* detail;
  } rows[] = {{3, "crate_near"}, {5.5f, "crate_mid"}, {20, "crate_far"}};
  for (const row& r : rows) {
    view.set_view(at - vector3d(0, 0, r.distance), at, vector3d(0, 1, 0));
    draw_record rec;
    rec.world = *crate->get_abs_po();
    EXPECT_EQ(mesh->lods.select(&rec), mesh->lods.bank.find(pooled_string(r.detail))->instance) << r.distance;
  }

  // From CHASE_CAM, which half a second of frames brings behind the standing hero (straight back,
  // above his origin, no nearer than the view collision's least distance), the hall is drawn, the glow among its entities as
  // one scratch mesh. The game advances its heroes' cameras after the world's frame.
  const visual_services& vs = get_visual_services();
  entity* chase = named("CHASE_CAM");
  for (int i = 0; i < 30; ++i) {
    run_frames(1);
    chase->frame_advance(frame_step());
  }
  const vector3d from_hero = chase->get_abs_position() - named("HERO")->get_abs_position();
  EXPECT_NEAR(from_hero.x, 0.0f, 0.05f);
  EXPECT_LT(from_hero.z, -1.2f);
  EXPECT_GT(from_hero.z, -4.0f);
  EXPECT_GT(from_hero.y, 0.0f);
  level_region_entry* camera_room = world->level_terrain_data->find_region_entry(chase->get_abs_position());
  ASSERT_NE(camera_room, nullptr);
  EXPECT_EQ(camera_room->get_region()->get_name(), "HALL");
  vs.camera_view(chase, 0);
  gfx.calls.clear();
  reset_billboard_batches();
  world->render(chase, 0);
  EXPECT_TRUE(gfx.called("gfxListAddMesh(hallr,")) << "the hall's mesh";
  EXPECT_TRUE(gfx.called("gfxListAddScratchMesh(0,128)")) << "the glow";

  // A glow whose centre has just left the view while its quad still reaches into it is drawn: the
  // view turned so that the centre projects a little beyond the right edge.
  view_transforms seen;
  ASSERT_TRUE(vs.get_view(seen));
  const vector3d at_glow = glow->get_abs_position();
  const float past_edge = std::atan(1.05f / seen.projection.m[0]);
  po turned;
  turned.from_axes(vector3d(std::cos(past_edge), 0, std::sin(past_edge)), vector3d(0, 1, 0),
                   vector3d(-std::sin(past_edge), 0, std::cos(past_edge)), at_glow - vector3d(0, 0, 5));
  chase->set_rel_po(turned);
  vs.camera_view(chase, 0);
  gfx.calls.clear();
  reset_billboard_batches();
  world->render(chase, 0);
  EXPECT_TRUE(gfx.called("gfxListAddScratchMesh(")) << "the glow at the edge of the view";

  testing_support::delete_level_triggers();
  delete world;
  world = nullptr;
  vs.clear_mesh_bank();
  vs.clear_visual_rep_bank();
  EXPECT_EQ(mesh_bank().size(), 0u);
  EXPECT_EQ(billboard_bank().size(), 0u);
}

}  // namespace
}  // namespace zv
