/*
 * Reads small text and binary level files from a scratch folder and checks the regions, entities,
 * boxes, paths and scripts that come out of them, or the text of the fatal report. A test either
 * writes the level's files and has load_scene() find them, or loads the usual level first and
 * passes one more file straight to read_scene() through read_text(). load_scene() takes a path
 * without an extension and looks for the .scn and the .sin of that name; the scene file in turn
 * names the terrain and the script. Reads add to the world the fixture holds, so the table tests
 * give each row its own file name or build a new world for it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "script/script_object.h"
#include "tools/chunk/nibf_writer.h"
#include "ai/ai_services.h"
#include "world/controllers/gravity_controller.h"
#include "world/paths/path_graph.h"
#include "world/dynamics/tests/scene_fixture.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::scene_test;

// Both helpers work on a level that is already there: read_text() adds a file to it and
// numbers_init_mark() looks into its script object, so the tests call them after load().
class SceneReader : public scene_test {
protected:
  // Reads text as an instance file (or a scene file) of the loaded level.
  void read_text(const std::string& text, bool instance_file, const char* name = "extra.sin") {
    // The file is written under a forward slash and opened under a backslash; both spellings have
    // to lead to the same file in the scratch folder.
    write(std::string("Mlevel/") + name, text);
    chunk_file file;
    file.open(pooled_string("Mlevel\\") + name, chunk_file::open_read);
    world->read_scene(file, pooled_string("Mlevel\\"), instance_file);
  }
  // Gives static word 0 of the level's script object, which numbers_init() from write_script()
  // sets to 1.0. The four bytes are copied out with memcpy, which is well defined whatever the
  // type and alignment of the buffer. The script object must not be null, so test that first.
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
  // Neither the scene nor the instance file names a controller: gravity comes without being asked
  // for.
  ASSERT_EQ(world->controllers_a.size(), 1u);
  EXPECT_NE(dynamic_cast<gravity_controller*>(world->controllers_a[0]), nullptr);
  EXPECT_EQ(world->script_file_name, "level.sx");
  ASSERT_NE(world->level_script_object, nullptr);
  EXPECT_EQ(numbers_init_mark(), 1.0f) << "numbers_init() ran";
  entity* crate = named("CRATE");
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(test::vec_near(crate->get_abs_position(), vector3d(2, 0, 1)));
  // The crate stands at x = 2, on the EAST side of the plane x = 0, and z = 1 is within -10 .. 10.
  // Its y is exactly 0, so a point on the floor plane itself still counts as inside the region.
  ASSERT_NE(crate->get_primary_region(), nullptr);
  EXPECT_EQ(crate->get_primary_region()->get_region()->get_name(), "EAST");
  EXPECT_TRUE(crate->flag_word2 & F2_FROM_INSTANCE_FILE) << "placed by the instance file";
  EXPECT_FALSE(world->scene_loading);
}

TEST_F(SceneReader, a_scene_without_a_script_file_loses_the_word_and_has_no_script) {
  // write_scene() would put in "script_file: level.sx", so the file is written by hand. The word
  // after the terrain's name is taken to see whether it is "script_file:", and here that uses up
  // "crawl_boxes:". A script is not optional: the load goes on without a name for it and ends when
  // it wants the global object.
  write("Mlevel/level.scn", "scene rooms crawl_boxes:\n");
  write_instances(start_and());
  const std::string report =
      fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); });
  EXPECT_EQ(world->script_file_name, "no script file");
  EXPECT_THAT(report, HasSubstr("no script file: global script object not found"));
}

TEST_F(SceneReader, a_missing_instance_file_or_scene_file_is_fatal) {
  // No instance file is written for the first load; the second names a level that has no files at
  // all.
  write_scene();
  write_script("level");
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); }),
              HasSubstr("SIN file 'Mlevel\\level.sin' not found!"));
  // A world that holds a level refuses another load, so the second case starts from a new world
  // and not from whatever the failed load left.
  world = std::make_unique<world_dynamics_system>();
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\nothing"), pooled_string("dummy")); }),
              HasSubstr("Couldn't open \"Mlevel\\nothing.scn\""));
}

TEST_F(SceneReader, a_level_path_without_a_folder_is_its_own_folder) {
  // The path "solo" has no backslash, so the one word serves as folder and as file name:
  // solo\solo.scn and solo\solo.sin.
  write("solo/solo.scn", "scene rooms\n");
  write("solo/rooms.terx", testing_support::two_rooms_terx());
  write("solo/door.txtmesh", testing_support::door_txtmesh());
  // The scene names no script either, yet the report is about the instance file: its absence is
  // found before the global script object is missed.
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("solo"), pooled_string("dummy")); }),
              HasSubstr("SIN file 'solo\\solo.sin' not found!"));
}

// Sections out of their order: a scene file stops silently, an instance file with a warning.
TEST_F(SceneReader, a_header_out_of_order_ends_the_read) {
  load();
  // Sections are looked for in one fixed order, so an "entities:" that follows "crawl_boxes:"
  // comes too late and its CRATE is not made. Surplus chunkend words are passed over: the warning
  // of the last row names "paths:" and not the chunkend before it. The last two rows write no
  // CRATE, which is why they expect none.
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
    // The row's number goes into the file name, part0.sin, part1.sin and so on, so that no row
    // opens a file an earlier one wrote.
    const std::string out = warnings_of([&] { read_text(text, r.instance, ("part" + std::to_string(n++) + ".sin").c_str()); });
    if (r.warned != nullptr) {
      EXPECT_THAT(out, HasSubstr(r.warned)) << r.name;
      EXPECT_THAT(out, HasSubstr("\n\nExpected chunk order is:\n   gfx_buffer_size:\n   material_groups:\n")) << r.name;
      EXPECT_THAT(out, HasSubstr("   crawl_boxes:\n   camera_boxes:\n")) << r.name;
    } else {
      EXPECT_EQ(out.find("Skipping"), std::string::npos) << r.name;
    }
    EXPECT_EQ(named("CRATE") != nullptr, r.crate_made) << r.name;
    // All rows share one world. The crate of the first row has to go, or the second row would find
    // it and take it for its own.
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
  // TURNED has its position before it turns: from (1, 0, 1) to (1, 0, 5) is (0, 0, 4), which at
  // unit length is (0, 0, 1).
  EXPECT_TRUE(test::vec_near(named("TURNED")->get_abs_po()->get_z_facing(), vector3d(0, 0, 1)));
  // The colour word does not keep the order of the file. Of "255 0 0 128" the first number ends up
  // in byte 2 and the fourth in byte 3, so the bytes are compared one by one in memory order.
  const color32 c = named("TINTED")->ext->render->color;
  uint8_t bytes[4];
  std::memcpy(bytes, &c.word, 4);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 128);
  EXPECT_TRUE(named("PLAIN")->flag_word2 & F2_SPECIAL_TARGET) << "the first label the world does not know";
  // PLAIN gives no placement word, so it keeps the default placement.
  EXPECT_TRUE(*named("PLAIN")->get_abs_po() == po());
}

TEST_F(SceneReader, po_gives_the_placement_column_by_column) {
  // The twelve numbers are three groups of four, and each group gives one component of the x axis,
  // the y axis, the z axis and the position. The first numbers of the groups, 0, 0, 1, are the x
  // facing; the third ones, -1, 0, 0, the z facing; the last ones, 3, 4, 5, the position. The
  // quarter turn shows up a mix of rows and columns, which would give an x facing of (0, 0, -1).
  load(start_and("  entity COLUMNS dummy po 0 0 -1 3  0 1 0 4  1 0 0 5 chunkend\n"));
  const po& p = *named("COLUMNS")->get_abs_po();
  EXPECT_TRUE(test::vec_near(p.get_x_facing(), vector3d(0, 0, 1)));
  EXPECT_TRUE(test::vec_near(p.get_z_facing(), vector3d(-1, 0, 0)));
  EXPECT_TRUE(test::vec_near(p.get_position(), vector3d(3, 4, 5)));
}

TEST_F(SceneReader, every_fatal_text_of_the_reader) {
  load();
  // Each row is a whole instance file, read into the same loaded level, so it has to fail by its
  // own text alone. Surface types 8 and -1 lie just outside the two ends of 0 .. 7. HERO and
  // HERO_START are different things here: HERO is the hero, who may not be given paths, while
  // HERO_START is the marker from the instance file, an entity that exists but has no AI.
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
      // Readers that the layers above install, left out here.
      {"surface_types: 2 stone sound_groups: chunkend dust chunkend chunkend",
       ".SIN: surface sound groups cannot be read: no sound group reader is installed"},
      {"triggers: DOOR point pos 0 0 0 radius 1 chunkend chunkend",
       ".SIN: triggers cannot be read: no trigger reader is installed"},
      {"paths: polypath nav chunkend", ".SIN: the navigation mesh cannot be read: no navigation mesh reader is installed"},
  };
  int n = 0;
  for (const row& r : rows) {
    const std::string file = "fatal" + std::to_string(n++) + ".sin";
    EXPECT_THAT(fatal_of([&] { read_text(r.section, true, file.c_str()); }), HasSubstr(r.expected)) << r.section;
  }
}

TEST_F(SceneReader, errors_inside_an_entity_block_name_the_file_and_the_instance) {
  load();
  // The block's third word names the entity file, and there is no nofile.ent. The report is led by
  // the context in force at that moment, the file in capitals and then the instance, so the same
  // missing file can be traced to the block that wanted it.
  const std::string report = fatal_of([&] { read_text("entities: entity LAMP nofile chunkend chunkend", true); });
  EXPECT_THAT(report, HasSubstr("EXTRA.SIN]->[LAMP]->\nCouldn't open 'nofile.ent'"));
}

TEST_F(SceneReader, surface_types_replace_their_words_and_park_their_effect) {
  // The load makes the surface's effect from the fx folder and keeps it in the cache under
  // "fx\dust", so its entity file has to be there beforehand.
  write("fx/dust.ent", "NEWENT node dust entity chunkend\n");
  load(start_and(), "surface_types: 2 stone unused chunkend 2 gravel none dust 0.5 x 3 mud x chunkend chunkend\n");
  // Surface 2 is given twice and the later entry wins, with its name, its effect and its value;
  // nothing of "stone" is left.
  EXPECT_EQ(world->get_surface_name(2), "gravel");
  EXPECT_EQ(world->get_surface_effect_name(2), "dust");
  EXPECT_EQ(world->get_surface_value(2), 0.5f);
  EXPECT_EQ(world->get_surface_name(3), "mud");
  EXPECT_EQ(world->get_surface_effect_name(3), "");
  EXPECT_TRUE(world->has_cached_entity(pooled_string("fx\\dust")));
  EXPECT_EQ(world->get_surface_name(5), "") << "a record made empty on first need";
}

TEST_F(SceneReader, crawl_and_camera_boxes_are_listed_and_filed) {
  // The second crawl box gives only a position, to show that type falls back to 0. The first sits
  // at x = 4 and the second at x = -4, one on each side of the door.
  load(start_and() +
       "crawl_boxes:\n  crawlbox type 1 pos 4 1 0 forced 1 convxbox bbox -1 -1 -1 1 1 1 chunkend chunkend\n"
       "  crawlbox pos -4 1 0 chunkend\nchunkend\n"
       "camera_boxes:\n  cambox pos 4 1 0 forcergn EAST forcergn WEST chunkend\nchunkend\n");
  ASSERT_EQ(world->crawl_boxes.size(), 2u);
  EXPECT_EQ(world->crawl_boxes[0]->type, 1);
  EXPECT_EQ(world->crawl_boxes[0]->forced, 1);
  // The box keeps the bounds as written, relative to its own position: the corner stays at 1
  // although the box is placed at x = 4.
  EXPECT_EQ(world->crawl_boxes[0]->box.bbox_max.x, 1.0f);
  EXPECT_EQ(world->crawl_boxes[1]->type, 0);
  region_entry* east = world->level_terrain_data->find_region(pooled_string("EAST"));
  // With bounds of -1 .. 1 around x = 4 the first box covers 3 to 5 and lies in EAST alone, while
  // the second belongs on the other side. The region's list holds the same pointer as the world's
  // list and not a second box.
  ASSERT_EQ(east->reg->crawl_boxes.size(), 1u);
  EXPECT_EQ(east->reg->crawl_boxes[0], world->crawl_boxes[0]);
  ASSERT_EQ(world->camera_boxes.size(), 1u);
  // "forcergn" may be repeated and the regions add up, even WEST, where the box does not lie. The
  // box is enabled although the file says nothing about it.
  EXPECT_EQ(world->camera_boxes[0]->forced_regions.size(), 2u);
  EXPECT_EQ(world->camera_boxes[0]->enabled, 1);
}

TEST_F(SceneReader, region_ambient_sounds_skip_unknown_regions) {
  // The terrain has no ATTIC. Its entry is passed over without a fatal report, unlike an unknown
  // region after "forcergn", which ends the load.
  load(start_and() + "region_ambient_sounds: EAST wind 0.5 ATTIC rain 1.0 chunkend\n");
  region_entry* east = world->level_terrain_data->find_region(pooled_string("EAST"));
  EXPECT_EQ(east->reg->ambient_sound, "wind");
  EXPECT_EQ(east->reg->ambient_sound_volume, 0.5f);
}

TEST_F(SceneReader, script_instances_are_named_by_the_word_after_the_object) {
  write_scene();
  // load() would write the plain script, so this test writes its own files with an object "gate"
  // added. The object's function takes one number, and each entry in the instance file gives one
  // after the instance's name, as in "gate gate_a 2.0".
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
  // Three graphs are read but two are kept. The second patrol_a, with two nodes, is read through
  // to its chunkend and dropped, and aux_fly_path stands in this list as well as in its own
  // pointer. The search ignores case, since the file says patrol_a.
  ASSERT_EQ(world->path_graphs.size(), 2u);
  EXPECT_EQ(world->find_path_graph(pooled_string("PATROL_A")), world->path_graphs[0]);
  EXPECT_EQ(world->aux_fly_path, world->path_graphs[1]);
  ASSERT_EQ(world->camera_paths.size(), 1u);
  ASSERT_NE(world->camera_paths[0]->track, nullptr);
  // cam_a has an empty block, so these are the values a camera track has when the file sets none.
  EXPECT_EQ(world->camera_paths[0]->track->attach_distance, 2.0f);
  EXPECT_EQ(world->camera_paths[0]->track->orientation_laziness, 5.0f);
  EXPECT_EQ(world->camera_paths[0]->track->attach_auto_correct, 0);
  // The limit holds for the level and not for one file: this second aux path comes from another
  // file, and in capitals.
  EXPECT_THAT(fatal_of([&] { read_text("paths: AUX_FLY_PATH chunkend chunkend", true); }),
              HasSubstr("Only one AUX_FLY_PATH allowed per level!"));
}

TEST_F(SceneReader, a_second_polypath_is_fatal) {
  // The table is shared by the whole program, so a copy is kept to be put back at the end; only
  // the copy with the reader added is changed.
  ai_services services = get_ai_services();
  ai_services with_mesh = services;
  // Reads words up to and including the closing chunkend, so nav.path must have one. The mesh is
  // made with new because the world deletes its navigation mesh when it is destroyed.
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
  // The keyword is matched in either case, and the mesh from the first file still counts when a
  // second file asks for one.
  EXPECT_THAT(fatal_of([&] { read_text("paths: POLYPATH nav chunkend", true); }),
              HasSubstr("Only one polypath allowed per level!"));
  // Without this, later tests would find a navigation mesh reader installed, and the row that
  // expects none would fail if it ran after this one.
  set_ai_services(services);
}

// Each bad scene or instance file ends in a fatal report that names the file on the error context
// ("[...\MLEVEL\LEVEL.SCN]->") and then gives its own text.
TEST_F(SceneReader, every_bad_file_ends_in_a_report_naming_it) {
  // A few rows turn on their numbers. 4294967298 is 2 to the power 32 plus 2, which cut to 32 bits
  // would be the valid index 2, so the range has to be tested on the whole number. The flat
  // placement has the axes (1, 0, 0), (0, 1, 0) and (1, 1, 0); the third is the sum of the others,
  // so they span no space. The path list closes its graph but not the section, so the file ends
  // while another name is awaited.
  struct row {
    const char* fault;
    const char* scene;      // the scene file, or null for the usual one
    const char* instances;  // entity blocks after the hero's start, then sections ("|" between)
    const char* named;      // the file the report names
    const char* report;
  } rows[] = {
      {"scene cut after its first word", "scene", nullptr, "LEVEL.SCN]->", "unexpected end of "},
      {"scene cut after the terrain", "scene rooms", nullptr, "LEVEL.SCN]->",
       "no script file: global script object not found"},
      {"scene naming a script without the level's object", "scene rooms script_file: stray.sx", nullptr,
       "LEVEL.SCN]->", "stray.sx: global script object not found"},
      {"scene naming a terrain that is not there", "scene cellar script_file: level.sx", nullptr, "LEVEL.SCN]->",
       "Couldn't open"},
      {"surface index with letters after it", "scene rooms script_file: level.sx surface_types: 2x stone x chunkend chunkend",
       nullptr, "LEVEL.SCN]->", "surface_type '2x' is not a number"},
      {"surface index that is no number", "scene rooms script_file: level.sx surface_types: abc stone x chunkend chunkend",
       nullptr, "LEVEL.SCN]->", "surface_type 'abc' is not a number"},
      {"surface index far out of range", "scene rooms script_file: level.sx surface_types: 4294967298 s x chunkend chunkend",
       nullptr, "LEVEL.SCN]->", "surface_type 4294967298 out of range (0 to 7)"},
      {"scene cut inside a section", "scene rooms script_file: level.sx material_groups:", nullptr, "LEVEL.SCN]->",
       "unexpected end of "},
      {"colour above a byte", nullptr, "entity LAMP marker color 300 -1 256 1000 chunkend|",
       "LEVEL.SIN]->[LAMP]->", "color 300 -1 256 1000 out of range (0 to 255)"},
      {"colour below a byte", nullptr, "entity LAMP marker color 0 0 -1 255 chunkend|",
       "LEVEL.SIN]->[LAMP]->", "color 0 0 -1 255 out of range (0 to 255)"},
      {"all-zero placement of an entity without collision", nullptr,
       "entity FLAT marker po 0 0 0 0  0 0 0 0  0 0 0 0 chunkend|", "LEVEL.SIN]->[FLAT]->",
       "po has no orientation"},
      {"placement whose axes lie in one plane", nullptr,
       "entity FLAT marker po 1 0 1 0  0 1 1 0  0 0 0 0 chunkend|", "LEVEL.SIN]->[FLAT]->",
       "po has no orientation"},
      {"entity block cut short", nullptr, "entity CRATE dummy pos 1 0 1", "LEVEL.SIN]->[CRATE]->",
       "unexpected end of "},
      {"unknown entity after the entities", nullptr, "|entity_info: NOBODY special_target chunkend chunkend",
       "LEVEL.SIN]->", ": unknown entity 'NOBODY' in entity_specs section"},
      {"path given to an entity that is not there", nullptr, "|paths: assign: NOBODY A chunkend chunkend",
       "LEVEL.SIN]->", "Entity 'NOBODY' does not exist!"},
      {"script instance of an object that is not there", nullptr, "|script_instances: ghost chunkend",
       "LEVEL.SIN]->", "script object type ghost not found"},
      {"path list cut short", nullptr, "|paths: patrol_a node 0 0 0 0 chunkend", "LEVEL.SIN]->",
       "unexpected end of "},
      {"crawl box with a key it does not know", nullptr, "|crawl_boxes: crawlbox size 3 chunkend chunkend",
       "LEVEL.SIN]->", "unknown chunk 'size' while parsing scene"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    // Each row needs a world without a level. The new world is built before the assignment
    // destroys the one it replaces.
    world = std::make_unique<world_dynamics_system>();
    write_script("level");
    write("Mlevel/level.scn", r.scene != nullptr ? std::string(r.scene) : "scene rooms script_file: level.sx\n");
    // A null stands for "|", which splits into two empty halves and leaves the usual instance
    // file.
    const std::string more = r.instances != nullptr ? r.instances : "|";
    const size_t bar = more.find('|');
    // The part before the bar goes inside the entities section and the part after it behind that
    // section's chunkend. Text without a bar is put after the hero's start with nothing to close
    // it, so "entity CRATE dummy pos 1 0 1" ends the file in the middle of its block.
    if (bar == std::string::npos) {
      write_instances("entities:\n  entity HERO_START marker pos -5 0 0 chunkend\n" + more);  // cut inside
    } else {
      write_instances(start_and(more.substr(0, bar) + "\n") + more.substr(bar + 1));
    }
    // "stray.sx" holds the object "_stray" is not.
    const sxasm::output stray = sxasm::assemble("object _other global\nfunc _other()\n  RET\n");
    ASSERT_TRUE(stray.ok) << stray.error;
    // Written for every row, though only one scene names it; the other rows leave it unread.
    write("Mlevel/stray.sx", stray.sx);
    write("Mlevel/stray.sxl", std::string(stray.sxl.begin(), stray.sxl.end()));
    const std::string report =
        fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); });
    EXPECT_THAT(report, HasSubstr(r.named));
    EXPECT_THAT(report, HasSubstr(r.report));
  }
}

// The binary form carries floats no text gives: an entity is never placed at infinity or NaN.
TEST_F(SceneReader, binary_placements_that_are_not_finite_are_refused) {
  load();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* key;
    int floats;
    float bad;
    const char* report;
  } rows[] = {
      {"pos", 3, nan, "pos nan 0 0 is not a finite point"},
      {"lookat", 3, inf, "lookat inf 0 0 is not a finite point"},
      {"po", 12, -inf, "po has no orientation"},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    // The section words and names are written as strings, but the placement key and the block's
    // own chunkend as ids, so the reader has to know its keywords in both forms.
    nibf_writer out;
    out.string("entities:");
    out.string("entity");
    out.string("ODD");
    out.string("marker");
    out.id(r.key);
    out.float32(r.bad);
    // The bad value is number 0. For "po" the numbers 5 and 10 become 1, which with number 0 are
    // the diagonal of the three groups of four, so apart from the bad value the placement is the
    // identity. A three-number key never reaches 5 and gets zeros, hence "nan 0 0" in the report.
    for (int i = 1; i < r.floats; ++i) out.float32(i % 5 == 0 ? 1.0f : 0.0f);
    out.id("chunkend");
    out.string("chunkend");
    const std::string file = "bad" + std::to_string(n++) + ".sin";
    // The text is built from the view with its length, since the zero floats put zero bytes in the
    // middle of the data.
    const std::string report = fatal_of([&] { read_text(std::string(out.view()), true, file.c_str()); });
    EXPECT_THAT(report, HasSubstr("]->[ODD]->\n" + std::string(r.report)));
  }
}

TEST_F(SceneReader, a_second_level_is_not_loaded_into_a_world_that_holds_one) {
  load();
  // Even the same level again is refused. Whoever wants another load has to replace the world
  // first, as the table tests above do.
  EXPECT_THAT(fatal_of([&] { world->load_scene(pooled_string("Mlevel\\level"), pooled_string("dummy")); }),
              HasSubstr("Scene Mlevel\\level: the world still holds the level Mlevel\\level"));
}

TEST_F(SceneReader, colours_at_the_ends_of_a_byte_and_scaled_placements_load) {
  // 0 and 255 are the last values accepted, next to the -1 and 256 that are refused above. BIG has
  // axes of length 2: a placement need not have unit axes as long as they span space.
  load(start_and(
      "  entity DARK dummy color 0 0 0 0 chunkend\n"
      "  entity BRIGHT dummy color 255 255 255 255 chunkend\n"
      "  entity BIG marker po 2 0 0 1  0 2 0 0  0 0 2 0 chunkend\n"));
  EXPECT_EQ(named("DARK")->ext->render->color.word, 0u);
  EXPECT_EQ(named("BRIGHT")->ext->render->color.word, 0xFFFFFFFFu);
  // The x facing comes back as (2, 0, 0), so the scale is kept and not taken out on loading.
  EXPECT_TRUE(test::vec_near(named("BIG")->get_abs_po()->get_x_facing(), vector3d(2, 0, 0)));
}

}  // namespace
}  // namespace zv
