// The bundled sample level, loaded from the build's game folder through the real file manager and
// the program's level services, then run headless for ten seconds at the locked frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity_id.h"
#include "entity/entity_services.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/level_services.h"
#include "hwl/tests/sample_level_services.h"
#include "visual/layer/visual_layer.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_services.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "visual/anim/anim_services.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing_support::scoped_instance;

class SampleLevel : public ::testing::Test {
protected:
  SampleLevel() {
    options->ints[startup_int::FRAME_LOCK] = 60;
    const pooled_string data((std::string(ZV_GAME_DIR) + "/data\\").c_str());
    saved_data_folder = pooled_string(get_data_folder());
    set_data_folder(data);
    files->set_root_name(data);
    files->load_path_file(pooled_string("zv_paths.txt"));
    gfx.install();
    testing_support::install_sample_level_services();
    get_entity_services().create_entity_maker();
    world = new world_dynamics_system();
    world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
  }
  ~SampleLevel() override {
    delete world;
    get_entity_services().destroy_entity_maker();
    collision_bank::clear();
    clear_mesh_bank();
    clear_billboard_bank();
    set_data_folder(saved_data_folder);
  }

  entity* named(const char* name) const {
    return registry->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
  }
  void run_frames(int count) {
    const float dt = 1.0f / static_cast<float>(options->ints[startup_int::FRAME_LOCK]);
    for (int i = 0; i < count; ++i) world->frame_advance(dt);
  }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<file_manager> files{file_manager_modes{false, false}};
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  world_dynamics_system* world = nullptr;
  pooled_string saved_data_folder;
};

TEST_F(SampleLevel, loads_its_rooms_hero_entities_path_and_script) {
  const terrain* rooms = world->level_terrain_data;
  ASSERT_NE(rooms, nullptr);
  EXPECT_EQ(rooms->regions.size(), 3u);
  EXPECT_EQ(rooms->portals.size(), 2u);
  ASSERT_EQ(world->path_graphs.size(), 1u);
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
  } rows[] = {
      {"HERO", "HALL", 0, 0},
      {"CRATE_WEST", "WEST", -8, 1},
      {"CRATE_EAST", "EAST", 8, -2},
  };
  for (const row& r : rows) {
    entity* e = named(r.name);
    ASSERT_NE(e, nullptr) << r.name;
    const vector3d p = e->get_abs_position();
    EXPECT_NEAR(p.y, 0.0f, 0.05f) << r.name << " stands on the floor";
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
  EXPECT_EQ(mesh_bank().size(), 1u);
  entity* glow = named("GLOW_HALL");
  ASSERT_NE(glow->vrep, nullptr);
  EXPECT_EQ(glow->vrep->get_kind(), visual_rep::BILLBOARD);
  EXPECT_EQ(billboard_bank().size(), 1u);

  // The level of detail follows the distance from the eye.
  geometry_manager view;
  const vector3d at = crate->get_abs_position();
  struct row {
    float distance;
    const char* detail;
  } rows[] = {{3, "crate_near"}, {8, "crate_mid"}, {20, "crate_far"}};
  for (const row& r : rows) {
    view.set_view(at - vector3d(0, 0, r.distance), at, vector3d(0, 1, 0));
    draw_record rec;
    rec.world = *crate->get_abs_po();
    EXPECT_EQ(mesh->lods.select(&rec), mesh->lods.bank.find(pooled_string(r.detail))->instance) << r.distance;
  }

  // From CHASE_CAM the hall is drawn.
  const visual_services& vs = get_visual_services();
  vs.camera_view(named("CHASE_CAM"), 0);
  gfx.calls.clear();
  reset_billboard_batches();
  world->render(named("CHASE_CAM"), 0);
  EXPECT_TRUE(gfx.called("gfxListAddMesh(hallr,")) << "the hall's mesh";
  // The glow draws itself from a draw record as one scratch mesh.
  glow->render(nullptr, 3, 1.0f);
  EXPECT_TRUE(gfx.called("gfxListAddScratchMesh(0,128)")) << "the glow";

  delete world;
  world = nullptr;
  vs.clear_mesh_bank();
  vs.clear_visual_rep_bank();
  EXPECT_EQ(mesh_bank().size(), 0u);
  EXPECT_EQ(billboard_bank().size(), 0u);
}

}  // namespace
}  // namespace zv
