#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "script/script_object.h"
#include "ai/ai_services.h"
#include "world/controllers/gravity_controller.h"
#include "world/paths/path_graph.h"
#include "world/dynamics/tests/scene_fixture.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::scene_test;

class SceneReader : public scene_test {
protected:
  // Reads text as an instance file (or a scene file) of the loaded level.
  void read_text(const std::string& text, bool instance_file, const char* name = "extra.sin") {
    write(std::string("Mlevel/") + name, text);
    chunk_file file;
    file.open(pooled_string("Mlevel\\") + name, chunk_file::open_read);
    world->read_scene(file, pooled_string("Mlevel\\"), instance_file);
  }
  float numbers_init_mark() const {
    float v;
    std::memcpy(&v, world->level_script_object->static_data.buffer.get(), 4);
    return v;
  }
};

TEST_F(SceneReader, a_level_loads_its_terrain_gravity_script_and_instances) {
  load(start_and("  entity CRATE dummy pos 2 0 1 chunkend\n"));
  ASSERT_NE(world->level_terrain_data, nullptr);
  EXPECT_EQ(world->level_terrain_data->get_regions().size(), 2u);
  ASSERT_EQ(world->controllers_a.size(), 1u);
  EXPECT_NE(dynamic_cast<gravity_controller*>(world->controllers_a[0]), nullptr);
  EXPECT_EQ(world->script_file_name, "level.sx");
  ASSERT_NE(world->level_script_object, nullptr);
  EXPECT_EQ(numbers_init_mark(), 1.0f) << "numbers_init() ran";
  entity* crate = named("CRATE");
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(test::vec_near(crate->get_abs_position(), vector3d(2, 0, 1)));
  ASSERT_NE(crate->get_primary_region(), nullptr);
  EXPECT_EQ(crate->get_primary_region()->get_region()->get_name(), "EAST");
  EXPECT_TRUE(crate->flag_word2 & F2_FROM_INSTANCE_FILE) << "placed by the instance file";
  EXPECT_FALSE(world->scene_loading);
}

TEST_F(SceneReader, a_scene_without_a_script_file_loses_the_word_and_has_no_script) {
  write("Mlevel/level.scn", "scene rooms crawl_boxes:\n");
  write_instances(start_and());
  const std::string report =
      fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); });
  EXPECT_EQ(world->script_file_name, "no script file");
  EXPECT_THAT(report, HasSubstr("no script file: global script object not found"));
}

TEST_F(SceneReader, a_missing_instance_file_or_scene_file_is_fatal) {
  write_scene();
  write_script("level");
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); }),
              HasSubstr("SIN file 'Mlevel\\level.sin' not found!"));
  world = std::make_unique<world_dynamics_system>();
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\nothing"), pooled_string("dummy")); }),
              HasSubstr("Couldn't open \"Mlevel\\nothing.scn\""));
}

TEST_F(SceneReader, a_level_path_without_a_folder_is_its_own_folder) {
  write("solo/solo.scn", "scene rooms\n");
  write("solo/rooms.terx", testing_support::two_rooms_terx());
  write("solo/door.txtmesh", testing_support::door_txtmesh());
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("solo"), pooled_string("dummy")); }),
              HasSubstr("SIN file 'solo\\solo.sin' not found!"));
}

// Sections out of their order: a scene file stops silently, an instance file with a warning.
TEST_F(SceneReader, a_header_out_of_order_ends_the_read) {
  load();
  struct row {
    const char* name;
    const char* text;
    bool instance;
    const char* warned;  // null: no warning
    bool crate_made;
  } rows[] = {
      {"in order", "entities: entity CRATE dummy chunkend chunkend crawl_boxes: chunkend", true, nullptr, true},
      {"instance file, late header", "crawl_boxes: chunkend entities: entity CRATE dummy chunkend chunkend", true,
       "Skipping chunk 'entities:'", false},
      {"scene file, late header", "crawl_boxes: chunkend entities: entity CRATE dummy chunkend chunkend", false,
       nullptr, false},
      {"instance file, leading gfx_buffer_size:", "gfx_buffer_size: entities: chunkend", true,
       "Skipping chunk 'gfx_buffer_size:'", false},
      {"instance file, chunkend words before the header", "crawl_boxes: chunkend chunkend chunkend paths: chunkend",
       true, "Skipping chunk 'paths:'", false},
  };
  int n = 0;
  for (const row& r : rows) {
    const std::string text = std::string(r.text);
    const std::string out = warnings_of([&] { read_text(text, r.instance, ("part" + std::to_string(n++) + ".sin").c_str()); });
    if (r.warned != nullptr) {
      EXPECT_THAT(out, HasSubstr(r.warned)) << r.name;
      EXPECT_THAT(out, HasSubstr("\n\nExpected chunk order is:\n   gfx_buffer_size:\n   material_groups:\n")) << r.name;
      EXPECT_THAT(out, HasSubstr("   crawl_boxes:\n   camera_boxes:\n")) << r.name;
    } else {
      EXPECT_EQ(out.find("Skipping"), std::string::npos) << r.name;
    }
    EXPECT_EQ(named("CRATE") != nullptr, r.crate_made) << r.name;
    if (entity* crate = named("CRATE")) world->remove_entity(crate);
  }
}

TEST_F(SceneReader, entity_blocks_read_placement_colour_and_hand_the_rest_to_the_entity) {
  load(start_and(
      "  entity LOOKER dummy lookat 0 0 5 pos 1 0 1 chunkend\n"
      "  entity TURNED dummy pos 1 0 1 lookat 1 0 5 chunkend\n"
      "  entity TINTED dummy pos 1 0 0 color 255 0 0 128 status 0 mndetail 3 chunkend\n"
      "  entity COLUMNS dummy po 1 0 0 0  0 1 0 0  0 0 1 0 chunkend\n"
      "  entity PLAIN dummy special_target chunkend\n"));
  // "lookat" before "pos": the turn is lost when the position resets the orientation.
  EXPECT_TRUE(test::vec_near(named("LOOKER")->get_abs_po()->get_z_facing(), vector3d(0, 0, 1)));
  EXPECT_TRUE(test::vec_near(named("LOOKER")->get_abs_position(), vector3d(1, 0, 1)));
  EXPECT_TRUE(test::vec_near(named("TURNED")->get_abs_po()->get_z_facing(), vector3d(0, 0, 1)));
  const color32 c = named("TINTED")->ext->render->color;
  uint8_t bytes[4];
  std::memcpy(bytes, &c.word, 4);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 128);
  EXPECT_TRUE(named("PLAIN")->flag_word2 & F2_SPECIAL_TARGET) << "the first label the world does not know";
  EXPECT_TRUE(*named("PLAIN")->get_abs_po() == po());
}

TEST_F(SceneReader, po_gives_the_placement_column_by_column) {
  load(start_and("  entity COLUMNS dummy po 0 0 -1 3  0 1 0 4  1 0 0 5 chunkend\n"));
  const po& p = *named("COLUMNS")->get_abs_po();
  EXPECT_TRUE(test::vec_near(p.get_x_facing(), vector3d(0, 0, 1)));
  EXPECT_TRUE(test::vec_near(p.get_z_facing(), vector3d(-1, 0, 0)));
  EXPECT_TRUE(test::vec_near(p.get_position(), vector3d(3, 4, 5)));
}

TEST_F(SceneReader, every_fatal_text_of_the_reader) {
  load();
  struct row {
    const char* section;
    const char* expected;
  } rows[] = {
      {"entities: entity X dummy forcergn NOWHERE chunkend chunkend", "Entity force_region: unknown region: NOWHERE"},
      {"entities: entity X dummy pos 0 0 0 frobnicate chunkend chunkend", "X: unrecognized instance chunk: frobnicate"},
      {"entities: crate X dummy chunkend chunkend", "Unknown chunk crate in entity list."},
      {"entity_info: NOBODY special_target chunkend chunkend", ": unknown entity 'NOBODY' in entity_specs section"},
      {"entity_info: HERO_START wobble chunkend chunkend", ": unknown instance chunk 'wobble' for entity 'HERO_START'"},
      {"surface_types: 8 stone chunkend chunkend", "surface_type 8 out of range (0 to 7)"},
      {"surface_types: -1 stone chunkend chunkend", "surface_type -1 out of range (0 to 7)"},
      {"entity_detail: lod 1 chunkend chunkend", "unknown chunk found in entity_detail section"},
      {"script_instances: ghost chunkend", "script object type ghost not found\n"},
      {"paths: assign: NOBODY A chunkend chunkend", "Entity 'NOBODY' does not exist!"},
      {"paths: assign: HERO A chunkend chunkend", "Cannot assign paths to the hero!"},
      {"paths: assign: HERO_START A chunkend chunkend", "Character 'HERO_START' does not have an AI!"},
      {"crawl_boxes: crawlbox size 3 chunkend chunkend", "unknown chunk 'size' while parsing scene"},
      {"crawl_boxes: cambox chunkend chunkend", "unknown chunk 'cambox' while parsing scene"},
      {"camera_boxes: cambox forcergn NOWHERE chunkend chunkend", "Camera box force_region: unknown region: NOWHERE"},
      {"camera_boxes: cambox type 1 chunkend chunkend", "unknown chunk 'type' while parsing scene"},
  };
  int n = 0;
  for (const row& r : rows) {
    const std::string file = "fatal" + std::to_string(n++) + ".sin";
    EXPECT_THAT(fatal_of([&] { read_text(r.section, true, file.c_str()); }), HasSubstr(r.expected)) << r.section;
  }
}

TEST_F(SceneReader, errors_inside_an_entity_block_name_the_file_and_the_instance) {
  load();
  const std::string report = fatal_of([&] { read_text("entities: entity LAMP nofile chunkend chunkend", true); });
  EXPECT_THAT(report, HasSubstr("EXTRA.SIN]->[LAMP]->\nCouldn't open 'nofile.ent'"));
}

TEST_F(SceneReader, surface_types_replace_their_words_and_park_their_effect) {
  write("fx/dust.ent", "NEWENT node dust entity chunkend\n");
  load(start_and(), "surface_types: 2 stone unused chunkend 2 gravel none dust 0.5 x 3 mud x chunkend chunkend\n");
  EXPECT_EQ(world->get_surface_name(2), "gravel");
  EXPECT_EQ(world->get_surface_effect_name(2), "dust");
  EXPECT_EQ(world->get_surface_value(2), 0.5f);
  EXPECT_EQ(world->get_surface_name(3), "mud");
  EXPECT_EQ(world->get_surface_effect_name(3), "");
  EXPECT_TRUE(world->has_cached_entity(pooled_string("fx\\dust")));
  EXPECT_EQ(world->get_surface_name(5), "") << "a record made empty on first need";
}

TEST_F(SceneReader, crawl_and_camera_boxes_are_listed_and_filed) {
  load(start_and() +
       "crawl_boxes:\n  crawlbox type 1 pos 4 1 0 forced 1 convxbox bbox -1 -1 -1 1 1 1 chunkend chunkend\n"
       "  crawlbox pos -4 1 0 chunkend\nchunkend\n"
       "camera_boxes:\n  cambox pos 4 1 0 forcergn EAST forcergn WEST chunkend\nchunkend\n");
  ASSERT_EQ(world->crawl_boxes.size(), 2u);
  EXPECT_EQ(world->crawl_boxes[0]->type, 1);
  EXPECT_EQ(world->crawl_boxes[0]->forced, 1);
  EXPECT_EQ(world->crawl_boxes[0]->box.bbox_max.x, 1.0f);
  EXPECT_EQ(world->crawl_boxes[1]->type, 0);
  region_entry* east = world->level_terrain_data->find_region(pooled_string("EAST"));
  ASSERT_EQ(east->reg->crawl_boxes.size(), 1u);
  EXPECT_EQ(east->reg->crawl_boxes[0], world->crawl_boxes[0]);
  ASSERT_EQ(world->camera_boxes.size(), 1u);
  EXPECT_EQ(world->camera_boxes[0]->forced_regions.size(), 2u);
  EXPECT_EQ(world->camera_boxes[0]->enabled, 1);
}

TEST_F(SceneReader, region_ambient_sounds_skip_unknown_regions) {
  load(start_and() + "region_ambient_sounds: EAST wind 0.5 ATTIC rain 1.0 chunkend\n");
  region_entry* east = world->level_terrain_data->find_region(pooled_string("EAST"));
  EXPECT_EQ(east->reg->ambient_sound, "wind");
  EXPECT_EQ(east->reg->ambient_sound_volume, 0.5f);
}

TEST_F(SceneReader, script_instances_are_named_by_the_word_after_the_object) {
  write_scene();
  write_script("level",
               "object gate standard\ndata 4\nfunc gate(num) member\n  RET\n");
  write_instances(start_and() + "script_instances: gate gate_a 2.0 gate gate_b 3.0 chunkend\n");
  world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy"));
  script_object* gate = world->scripts.find_script_object(pooled_string("gate"));
  ASSERT_NE(gate, nullptr);
  ASSERT_NE(gate->find_instance("gate_a"), nullptr);
  ASSERT_NE(gate->find_instance("gate_b"), nullptr);
}

TEST_F(SceneReader, path_graphs_keep_the_first_of_a_name_and_the_aux_paths) {
  load(start_and() +
       "paths: patrol_a node 0 0 0 0 chunkend patrol_a node 0 0 0 0 node 1 0 0 0 chunkend aux_fly_path chunkend "
       "chunkend\n"
       "camera_paths: cam_a chunkend cam_a chunkend chunkend\n");
  ASSERT_EQ(world->path_graphs.size(), 2u);
  EXPECT_EQ(world->find_path_graph(pooled_string("PATROL_A")), world->path_graphs[0]);
  EXPECT_EQ(world->aux_fly_path, world->path_graphs[1]);
  ASSERT_EQ(world->camera_paths.size(), 1u);
  ASSERT_NE(world->camera_paths[0]->track, nullptr);
  EXPECT_EQ(world->camera_paths[0]->track->attach_distance, 2.0f);
  EXPECT_EQ(world->camera_paths[0]->track->orientation_laziness, 5.0f);
  EXPECT_EQ(world->camera_paths[0]->track->attach_auto_correct, 0);
  EXPECT_THAT(fatal_of([&] { read_text("paths: AUX_FLY_PATH chunkend chunkend", true); }),
              HasSubstr("Only one AUX_FLY_PATH allowed per level!"));
}

TEST_F(SceneReader, a_second_polypath_is_fatal) {
  ai_services services = get_ai_services();
  ai_services with_mesh = services;
  with_mesh.read_polypath = [](chunk_file& file) -> polypath* {
    pooled_string w;
    for (file.read_string(w); w != "chunkend"; file.read_string(w)) {
    }
    return new testing_support::logged_polypath;
  };
  set_ai_services(with_mesh);
  write("Mlevel/nav.path", "cells chunkend\n");
  load(start_and() + "paths: polypath nav chunkend\n");
  EXPECT_NE(world->navigation_mesh, nullptr);
  EXPECT_THAT(fatal_of([&] { read_text("paths: POLYPATH nav chunkend", true); }),
              HasSubstr("Only one polypath allowed per level!"));
  set_ai_services(services);
}

}  // namespace
}  // namespace zv
