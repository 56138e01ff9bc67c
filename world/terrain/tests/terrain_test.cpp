/*
 * Loads small level files from a scratch folder and checks the regions, portals and plane tree
 * they produce, then the queries answered from them. Some levels are fixture files; others start
 * as a description in memory, are altered in one respect, written out as text or binary and loaded
 * back. Loads that must fail go through load_fatal, whose returned report is compared in full,
 * file name included. The last group of tests loads one two-room level in its SetUp and works with
 * pointers into it, so those pointers are good only while that level exists.
 */
#include "world/terrain/terrain.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "world/level_world.h"
#include "tools/terx/terx_writer.h"
#include "world/terrain/tests/terrain_fixture.h"

namespace zv {
namespace {

using test::vec_near;

class Terrain : public test::terrain_test {
protected:
  // The region names across an entry's portals, in order.
  static std::string neighbours(const region_entry* e) {
    // A link leads to the entry on the other side of its portal, so the result depends on which
    // entry is asked: one portal between HALL and CELLAR gives "CELLAR" for the first and "HALL"
    // for the second.
    std::string out;
    for (const level_portal_link& link : e->links) {
      if (!out.empty()) out += " ";
      out += far_entry_of(link)->reg->get_name().c_str();
    }
    return out;
  }
  // A null sector is how the tree answers for solid space, so it gets a text of its own that can
  // be compared like a region name.
  static std::string region_of(const sector* s) { return s ? s->entry->reg->get_name().c_str() : "<solid>"; }
};

TEST_F(Terrain, a_level_with_a_region_and_a_two_plane_tree) {
  place({"two_planes.terx"});
  auto t = load("two_planes.terx");
  ASSERT_EQ(t->regions.size(), 1u);
  const region& room = *t->regions[0];
  EXPECT_EQ(std::string(room.get_name().c_str()), "ROOM");
  EXPECT_EQ(room.ambient.r, 0.5f);
  EXPECT_EQ(room.ambient.a, 1.0f);
  EXPECT_FALSE(room.is_active());
  ASSERT_EQ(t->tree->node_count(), 2);
  ASSERT_EQ(t->sectors.size(), 1u);
  EXPECT_EQ(t->sectors[0].entry, t->find_region(pooled_string("ROOM")));
  EXPECT_EQ(t->tree->node(t->tree->root()).split.normal.y, 1.0f) << "the normal was normalised";
  EXPECT_EQ(region_of(t->find_sector({1, 1, 1})), "ROOM");
  EXPECT_EQ(reports(), "") << "no warning";
}

TEST_F(Terrain, region_records_in_every_form) {
  place({"regions.terx", "door_1.txtmesh", "hatch_1.txtmesh"});
  // Starting from false gives the two flag checks below their meaning: the recorded mesh call must
  // see true, and the flag must be false again after the load.
  options.flags[startup_flag::NO_WARNINGS] = false;
  auto t = load("regions.terx");

  ASSERT_EQ(t->regions.size(), 4u);
  const char* names[] = {"HALL", "CELLAR", "HALL", "ATTIC"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(std::string(t->regions[i]->get_name().c_str()), names[i]);
  EXPECT_EQ(t->regions[0]->ambient.g, 0.25f);
  EXPECT_EQ(t->regions[0]->ambient.b, 0.125f);
  EXPECT_EQ(t->regions[1]->ambient.r, 0.25f) << "no ambient: the default colour";
  EXPECT_EQ(t->regions[1]->ambient.a, 1.0f);
  EXPECT_EQ(t->regions[2]->ambient.r, 1.0f);

  // The map keeps the first of two regions of one name; portals and sectors reach that one.
  EXPECT_EQ(t->region_map.size(), 3u);
  region_entry* hall = t->find_region(pooled_string("HALL"));
  region_entry* cellar = t->find_region(pooled_string("CELLAR"));
  region_entry* attic = t->find_region(pooled_string("ATTIC"));
  EXPECT_EQ(hall->reg, t->regions[0].get());
  EXPECT_EQ(region_of(t->find_sector({0, 1, 0})), "HALL");
  EXPECT_EQ(t->sectors[0].entry, hall);

  // Each portal is listed on both sides, in the order of the portal records.
  ASSERT_EQ(t->portals.size(), 2u);
  EXPECT_EQ(neighbours(hall), "CELLAR");
  EXPECT_EQ(neighbours(cellar), "HALL ATTIC");
  EXPECT_EQ(neighbours(attic), "CELLAR");
  EXPECT_EQ(portal_of(hall->links[0]), t->portals[0].get());
  EXPECT_EQ(portal_of(cellar->links[1]), t->portals[1].get());
  EXPECT_EQ(t->portals[0]->first, hall);
  EXPECT_EQ(t->portals[0]->second, cellar);
  EXPECT_TRUE(vec_near(t->portals[0]->centre, {10, 1, 0}));

  // Each portal read its own mesh file, quietly and with "NOWARN" on the context stack; the flag
  // is given back afterwards.
  ASSERT_EQ(meshes.calls().size(), 2u);
  EXPECT_EQ(meshes.calls()[0].file, full_name("door_1.txtmesh"));
  EXPECT_NE(meshes.calls()[1].context.find("[NOWARN]->"), std::string::npos) << meshes.calls()[1].context;
  EXPECT_TRUE(meshes.calls()[0].no_warnings);
  EXPECT_FALSE(options.flags[startup_flag::NO_WARNINGS]);
  EXPECT_EQ(reports(), "");
}

TEST_F(Terrain, region_meshes_come_from_the_renderer_by_base_name) {
  place({"regions.terx", "door_1.txtmesh", "hatch_1.txtmesh"});
  place_bytes("regionsR.pcmesh", "level meshes");
  // The recording renderer fails to give this one mesh, which leads to the shortened mesh list,
  // the warning and the "(nil)" line checked below.
  gfx.missing = {"hall_c"};
  options.flags[startup_flag::CHATTY_LOAD] = true;
  auto t = load("regions.terx");

  // The level's mesh file first, then each region's meshes in file order; a folder or an extension
  // in a mesh's name is dropped.
  std::vector<std::string> loads;
  for (const std::string& c : gfx.calls) {
    if (c.rfind("gfxLoadMesh(", 0) == 0) loads.push_back(c);
  }
  // The level's own mesh name is the terrain file's base name with an R added, in upper case like
  // the rest of the full file name. The names inside region records keep the case they were
  // written in.
  const std::vector<std::string> expected = {
      "gfxLoadMesh(REGIONSR)", "gfxLoadMesh(hall_a)",   "gfxLoadMesh(hall_b)",     "gfxLoadMesh(hall_c)",
      "gfxLoadMesh(cellar_a)", "gfxLoadMesh(hall_again)", "gfxLoadMesh(attic_a)"};
  EXPECT_EQ(loads, expected);
  // Every mesh, the level's file and each region's, is looked for in the folder below the data root.
  std::vector<std::string> folders;
  for (const std::string& c : gfx.calls) {
    if (c.rfind("gfxSet", 0) == 0) folders.push_back(c);
  }
  // Each load is preceded by one call for the mesh folder and one for the texture folder, so the
  // seven loads expected above give fourteen calls, and the loop steps through them in pairs.
  ASSERT_EQ(folders.size(), 2 * loads.size());
  for (size_t i = 0; i < folders.size(); i += 2) {
    EXPECT_EQ(folders[i], "gfxSetMeshPath(LEVELS\\TEST\\)") << i;
    EXPECT_EQ(folders[i + 1], "gfxSetTexturePath(LEVELS\\TEST\\tga\\)") << i;
  }
  EXPECT_EQ(gfx.calls[0], "gfxSetMeshPath(LEVELS\\TEST\\)");

  const region& hall = *t->regions[0];
  ASSERT_EQ(hall.meshes.size(), 2u) << "the mesh the renderer could not give is left out";
  EXPECT_EQ(std::string(hall.meshes[0]->name), "hall_a");
  EXPECT_EQ(std::string(hall.meshes[1]->name), "hall_b");
  EXPECT_EQ(t->regions[1]->meshes.size(), 1u) << "the first mesh is read whatever its keyword";
  EXPECT_EQ(t->regions[3]->meshes.size(), 1u) << "a misspelt later keyword ends the region";
  EXPECT_EQ(reports(), "[HALL]->\nLEVELS\\TEST\\REGIONS.TERX: region mesh 'hall_c' not found\n");
  // The mesh's address differs from run to run, so the printed text is compared only up to its
  // "0x". Searching backwards from position 0 makes rfind a test of the beginning of the text.
  EXPECT_EQ(gfx.printed.rfind("Loading mesh hall_a - 0x", 0), 0u) << gfx.printed;
  EXPECT_NE(gfx.printed.find("Loading mesh hall_c - (nil)\n"), std::string::npos) << gfx.printed;
}

TEST_F(Terrain, shared_portal_meshes_serve_the_first_record_that_names_them) {
  // The shared portal meshes are in a file named after the level with a P added, in place of one
  // mesh file for each portal.
  place({"shared.terx", "sharedP.txtmesh"});
  auto t = load("shared.terx");
  region_entry* a = t->find_region(pooled_string("A"));
  region_entry* b = t->find_region(pooled_string("B"));
  region_entry* c = t->find_region(pooled_string("C"));
  ASSERT_EQ(t->portals.size(), 2u);
  const portal& door = *t->portals[0];
  const portal& window = *t->portals[1];
  EXPECT_EQ(door.first, a);
  EXPECT_EQ(door.second, b);
  EXPECT_TRUE(vec_near(door.centre, {5, 1, 0.5f}));
  EXPECT_EQ(window.first, b);
  EXPECT_EQ(window.second, c);
  EXPECT_EQ(neighbours(a), "B");
  EXPECT_EQ(neighbours(b), "A C");
  EXPECT_EQ(neighbours(c), "B");
  // Every shared entry was read, each with its mesh name on the context stack.
  ASSERT_EQ(meshes.calls().size(), 3u);
  EXPECT_NE(meshes.calls()[2].context.find("[unused]->"), std::string::npos) << meshes.calls()[2].context;
}

TEST_F(Terrain, a_file_without_regions_reads_its_portals_and_tree_and_is_then_refused) {
  place({"no_regions.terx"});
  EXPECT_EQ(load_fatal("no_regions.terx"), full_name("no_regions.terx") + ": no regions\n");
  // The tree is read first: a bad node in it is what the report names.
  place_bytes("no_regions_bad_tree.terx", "regions chunkend portals chunkend bsp_node 1 bsp_sect 0 bsp_tree\n"
                                          "0 0 0  0 0 0  null null chunkend\n");
  EXPECT_EQ(load_fatal("no_regions_bad_tree.terx"),
            full_name("no_regions_bad_tree.terx") +
                ": BSP node 0 has a plane normal that is not finite and non-zero (0 0 0)\n");
}

TEST_F(Terrain, missing_counts_warn_and_the_tree_still_works) {
  place({"no_counts.terx"});
  auto t = load("no_counts.terx");
  // A missing count is a warning and not a fatal report: the load goes on, and the two lookups
  // below show that the tree was still built and answers on both sides of the floor.
  EXPECT_EQ(reports(),
            "bsp_node chunk missing from TER file.\nRe-export terrain to remove this warning.\n"
            "bsp_sect chunk missing from TER file.\nRe-export terrain to remove this warning.\n");
  EXPECT_EQ(region_of(t->find_sector({0, 1, 0})), "ROOM");
  EXPECT_EQ(region_of(t->find_sector({0, -1, 0})), "<solid>");
}

TEST_F(Terrain, without_a_tree_every_point_is_in_solid_space) {
  place({"no_tree.terx"});
  auto t = load("no_tree.terx");
  // A root of -1 stands for an empty tree. Queries must accept it as it is, since there is no node
  // to start from.
  EXPECT_EQ(t->tree->root(), -1);
  for (const vector3d& p : {vector3d(0, 0, 0), vector3d(0, 1e6f, 0), vector3d(-5, -5, -5)}) {
    EXPECT_EQ(t->find_sector(p), nullptr);
  }
  vector3d normal(0, 0, 0), point(0, 0, 0);
  EXPECT_FALSE(t->sphere_clear({0, 5, 0}, 1, {0, -1, 0}, normal, point)) << "an empty tree is solid";
}

TEST_F(Terrain, regions_that_the_file_does_not_define_are_fatal) {
  place({"unknown_portal_region.terx", "unknown_sector_region.terx", "door_1.txtmesh"});
  EXPECT_EQ(load_fatal("unknown_portal_region.terx"),
            full_name("unknown_portal_region.terx") + ": Couldn't find region NOWHERE\n");
  EXPECT_EQ(load_fatal("unknown_sector_region.terx"),
            "Unable to locate region ELSEWHERE in " + full_name("unknown_sector_region.terx") + "\n");
}

// Two rooms side by side, split at x = 0, both above the floor y = 0, joined by a door.
tools::terx_description two_rooms() {
  tools::terx_description d;
  d.regions = {{"WEST", std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}, {"west"}}, {"EAST", {}, {"east", "east2"}}};
  d.portals = {{"WEST", "EAST", "door"}};
  // The split's children are indexes into d.nodes: left is 2, the west room, and right is 1, the
  // east room. The normal points along +x, so points with x above 0 go right. In each room node
  // the sector is reached on the side the normal points to, which is above the floor, and the
  // missing left child is solid space.
  tools::terx_node split{{0, 0, 0}, {1, 0, 0}, "", 2, 1, {}};
  tools::terx_node east{{0, 0, 0}, {0, 1, 0}, "EAST", -1, -1, std::vector<std::pair<int16_t, int16_t>>{{1, 2}}};
  tools::terx_node west{{0, 0, 0}, {0, 1, 0}, "WEST", -1, -1, {}};
  d.nodes = {split, east, west};
  return d;
}

std::string door_mesh() {
  // A rectangle in the plane x = 0, with y from 0 to 2 and z from -1 to 1, cut into two triangles
  // along the diagonal from corner 0 to corner 2. The winding gives a normal along +x, from WEST
  // towards EAST, and the centre is (0, 1, 0). The portal tests below depend on these numbers.
  return tools::polygon_mesh_text({{{0, 0, -1}, {0, 2, -1}, {0, 2, 1}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}});
}

TEST_F(Terrain, the_text_and_binary_forms_read_alike) {
  std::string text, binary;
  ASSERT_TRUE(tools::terx_text(two_rooms(), text));
  ASSERT_TRUE(tools::terx_binary(two_rooms(), binary));
  place_bytes("text.terx", text);
  place_bytes("binary.terx", binary);
  place_bytes("door.txtmesh", door_mesh());
  auto from_text = load("text.terx");
  auto from_binary = load("binary.terx");
  // One set of checks serves both levels, so a difference between the two readers shows up as a
  // failure for one of them. The exact comparison with 0.4f also requires the text form to keep
  // the full float value.
  for (const terrain* t : {from_text.get(), from_binary.get()}) {
    ASSERT_EQ(t->regions.size(), 2u);
    EXPECT_EQ(t->regions[0]->ambient.a, 0.4f);
    EXPECT_EQ(t->tree->node_count(), 3);
    EXPECT_EQ(t->sectors.size(), 2u);
    EXPECT_EQ(t->portals.size(), 1u);
    EXPECT_EQ(region_of(t->find_sector({-3, 1, 0})), "WEST");
    EXPECT_EQ(region_of(t->find_sector({3, 1, 0})), "EAST");
    EXPECT_EQ(region_of(t->find_sector({0, 0, 0})), "EAST") << "on both planes: right, then right";
    EXPECT_EQ(region_of(t->find_sector({3, -1, 0})), "<solid>");
  }
  EXPECT_EQ(reports(), "");
}

TEST_F(Terrain, huge_declared_counts_are_refused_without_sizing_the_tables_by_them) {
  tools::terx_description d = two_rooms();
  // Only the declared count changes. The file still holds three nodes, which is why the report can
  // set the declared number against the real one.
  d.declared_nodes = 2000000000;
  std::string text;
  ASSERT_TRUE(tools::terx_text(d, text));
  place_bytes("huge.terx", text);
  place_bytes("door.txtmesh", door_mesh());
  // A table of two billion nodes could not be made ("MALLOC FAILED!"): this report shows it never
  // was, and the tables stayed within what the file can hold.
  EXPECT_EQ(load_fatal("huge.terx"), full_name("huge.terx") + ": bsp_node gives 2000000000 nodes, the tree has 3\n");
}

// A chain of planes, each the right child of the one before, ending in a leaf of WEST.
tools::terx_description chain_description(int depth) {
  tools::terx_description d = two_rooms();
  d.portals.clear();
  d.nodes.clear();
  for (int i = 0; i < depth; ++i) {
    // Node i is a floor at y = -i with solid space on its left. With depth 3 the right children
    // are 1, 2 and -1, so a point above y = 0 is in front of all the planes and its lookup goes
    // through the entire chain.
    tools::terx_node n{{0, static_cast<float>(-i), 0}, {0, 1, 0}, "", -1, i + 1 < depth ? i + 1 : -1, {}};
    d.nodes.push_back(n);
  }
  // The sector goes on the last node, whose right child is -1. There must be a last node, so depth
  // has to be at least 1.
  d.nodes.back().sector = "WEST";
  return d;
}

std::string chain(int depth) {
  std::string text;
  tools::terx_text(chain_description(depth), text);
  return text;
}

TEST_F(Terrain, a_tree_deeper_than_the_query_tables_is_refused) {
  // The two files lie on either side of the limit: a chain of exactly max_depth nodes must load
  // and answer queries, and one node more must be refused at load.
  place_bytes("deepest.terx", chain(bsp_tree::max_depth));
  place_bytes("too_deep.terx", chain(bsp_tree::max_depth + 1));
  auto t = load("deepest.terx");
  EXPECT_EQ(region_of(t->find_sector({0, 1, 0})), "WEST");
  vector3d hit(0, 0, 0), normal(0, 0, 0);
  // The segment runs from y = 1 to y = 2, above the highest plane at y = 0, so it hits nothing.
  // The two queries take their results in opposite order, the hit point first here and the normal
  // first in sphere_clear. Both are vectors, so a swap would still compile.
  EXPECT_FALSE(t->intersect_segment({0, 1, 0}, {0, 2, 0}, hit, normal));
  EXPECT_TRUE(t->sphere_clear({0, 5, 0}, 1, {0, -1, 0}, normal, hit));
  EXPECT_EQ(load_fatal("too_deep.terx"), full_name("too_deep.terx") + ": BSP tree deeper than 63 nodes\n");
}

// Bad terrain files, each with the report it must end in ("%F" stands for the file's full name).
// The rows made by the writer are read in both forms; non-finite values only in the binary form,
// which is where they can be written.
TEST_F(Terrain, bad_files_end_in_a_fatal_report_naming_the_file) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  enum forms { both, binary_only, text_only };
  struct row {
    const char* fault;
    std::function<void(tools::terx_description&)> change;
    forms in;
    const char* report;
  };
  auto thirteen_nodes = [](tools::terx_description& d) {
    // This replaces the whole description, so a row must call it before setting a declared count,
    // or the count would be lost.
    d = chain_description(13);
    // With a sector on each node, and not just on the last, the tree has thirteen sectors as well
    // as thirteen nodes, so the same tree serves the rows for both counts.
    for (tools::terx_node& n : d.nodes) n.sector = "WEST";
  };
  // Node numbers in the reports follow the order in the file, where a node's left subtree comes
  // before its right one. The west room, d.nodes[2], is therefore reported as node 1, and the east
  // room, d.nodes[1], as node 2. The short and long normals are finite and non-zero themselves but
  // are refused under the same wording: 1e-6 squared is only 1e-12, and 3e20 squared is 9e40,
  // beyond the largest float of about 3.4e38.
  const row rows[] = {
      {"bsp_node far above the tree", [](auto& d) { d.declared_nodes = 2147483647; }, both,
       "%F: bsp_node gives 2147483647 nodes, the tree has 3"},
      {"bsp_node negative", [](auto& d) { d.declared_nodes = -13; }, both, "%F: bsp_node gives -13 nodes, the tree has 3"},
      {"bsp_node below the tree",
       [&](auto& d) {
         thirteen_nodes(d);
         d.declared_nodes = 3;
       },
       both, "%F: bsp_node gives 3 nodes, the tree has 13"},
      {"bsp_node without a tree",
       [](auto& d) {
         d.root = -1;
         // With no tree there are no sectors either, so this count is made to agree and the node
         // count is the one left to be reported.
         d.declared_sectors = 0;
       },
       both, "%F: bsp_node gives 3 nodes, the tree has 0"},
      {"bsp_sect far above the tree", [](auto& d) { d.declared_sectors = 2147483647; }, both,
       "%F: bsp_sect gives 2147483647 sectors, the tree has 2"},
      {"bsp_sect negative", [](auto& d) { d.declared_sectors = -13; }, both,
       "%F: bsp_sect gives -13 sectors, the tree has 2"},
      {"bsp_sect below the tree",
       [&](auto& d) {
         thirteen_nodes(d);
         d.declared_sectors = 3;
       },
       both, "%F: bsp_sect gives 3 sectors, the tree has 13"},
      {"a portal from a region to itself", [](auto& d) { d.portals[0].second = "WEST"; }, both,
       "%F: portal from region WEST to itself"},
      {"a plane with a zero normal", [](auto& d) { d.nodes[0].normal = {0, 0, 0}; }, both,
       "%F: BSP node 0 has a plane normal that is not finite and non-zero (0 0 0)"},
      {"a plane with a normal too short to normalise", [](auto& d) { d.nodes[2].normal = {0, 1e-6f, 0}; }, both,
       "%F: BSP node 1 has a plane normal that is not finite and non-zero (0 1e-06 0)"},
      {"a plane with a normal too long to normalise", [](auto& d) { d.nodes[1].normal = {0, 3e20f, 0}; }, both,
       "%F: BSP node 2 has a plane normal that is not finite and non-zero (0 3e+20 0)"},
      {"a plane point whose distance overflows",
       [](auto& d) {
         // Each coordinate is finite, but the distance is not. The normalised normal is about
         // (0.707, 0.707, 0), so the distance is about 2.12e38 + 2.12e38 = 4.24e38, more than a
         // float can hold.
         d.nodes[0].point = {3e38f, 3e38f, 0};
         d.nodes[0].normal = {1, 1, 0};
       },
       both, "%F: BSP node 0 has a plane distance that is not finite"},
      {"a plane with a normal that is not a number", [&](auto& d) { d.nodes[0].normal = {nan, 0, 0}; }, binary_only,
       "%F: BSP node 0 has a plane normal that is not finite and non-zero (nan 0 0)"},
      {"a plane point that is not a number", [&](auto& d) { d.nodes[1].point = {0, nan, 0}; }, binary_only,
       "%F: BSP node 2 has a plane distance that is not finite"},
      {"a sector naming no region", [](auto& d) { d.nodes[1].sector = "NOWHERE"; }, both,
       "Unable to locate region NOWHERE in %F"},
      {"no regions",
       [](auto& d) {
         // The tree is read before the absence of regions is reported, so everything that refers
         // to a region has to go too: the portals, the sector names and the sector count.
         // Otherwise one of those would end the load first with another report.
         d.regions.clear();
         d.portals.clear();
         for (tools::terx_node& n : d.nodes) n.sector.clear();
         d.declared_sectors = 0;
       },
       both, "%F: no regions"},
  };
  place_bytes("door.txtmesh", door_mesh());
  for (const row& r : rows) {
    // Each row starts from a fresh description, so its change cannot carry over into the next one.
    tools::terx_description d = two_rooms();
    r.change(d);
    for (bool binary : {false, true}) {
      if ((binary && r.in == text_only) || (!binary && r.in == binary_only)) continue;
      std::string bytes;
      ASSERT_TRUE(binary ? tools::terx_binary(d, bytes) : tools::terx_text(d, bytes)) << r.fault;
      place_bytes("bad.terx", bytes);
      std::string report = r.report;
      // Puts the full name in place of the first "%F". Each row's report must contain that mark,
      // because replace throws std::out_of_range when find returns npos.
      report.replace(report.find("%F"), 2, full_name("bad.terx"));
      EXPECT_EQ(load_fatal("bad.terx"), report + "\n") << r.fault << (binary ? " (binary)" : " (text)");
    }
  }
}

// Child keywords written in the other child's place: a few lines of text each.
TEST_F(Terrain, a_child_keyword_in_the_other_childs_place_is_fatal) {
  struct row {
    const char* fault;
    const char* children;
    const char* report;
  };
  // The left child's place is read first. "left left" therefore fails at the second keyword, while
  // "right left" already fails at the first and gives the same report as "right right".
  const row rows[] = {
      {"left twice", "left left", ": BSP node 0 has the keyword left in the place of its right child\n"},
      {"right twice", "right right", ": BSP node 0 has the keyword right in the place of its left child\n"},
      {"the two swapped", "right left", ": BSP node 0 has the keyword right in the place of its left child\n"},
  };
  for (const row& r : rows) {
    place_bytes("children.terx", std::string("regions region ROOM meshfile room chunkend portals chunkend\n"
                                             "bsp_node 2 bsp_sect 1 bsp_tree\n"
                                             "0 0 0  1 0 0  ") +
                                     r.children +
                                     "\n"
                                     "0 0 0  0 1 0  sector ROOM null null\n"
                                     "chunkend\n");
    EXPECT_EQ(load_fatal("children.terx"), full_name("children.terx") + r.report) << r.fault;
  }
}

// Portal meshes without an area, from their own files and from the shared portal file.
TEST_F(Terrain, a_portal_mesh_without_an_area_is_fatal) {
  struct row {
    const char* fault;
    const char* mesh;
    const char* report;
  };
  // The rows go from nothing at all to a complete face: no vertices, then vertices but no faces,
  // then faces whose three corners lie on one line or at one point and so enclose no area.
  const row rows[] = {
      {"an empty mesh", "chunkend\n", "has no vertices"},
      {"vertices without faces", "vert 0 0 -1\nvert 0 2 -1\nvert 0 2 1\nchunkend\n", "has no faces"},
      {"collinear faces", "vert 0 0 0\nvert 0 1 0\nvert 0 2 0\nface 0 1 2 0\nchunkend\n", "has faces without an area"},
      {"every vertex at one point", "vert 0 1 0\nvert 0 1 0\nvert 0 1 0\nface 0 1 2 0\nchunkend\n",
       "has faces without an area"},
  };
  std::string text;
  ASSERT_TRUE(tools::terx_text(two_rooms(), text));
  // The terrain file is written once and stays the same. The rows replace only the door's mesh
  // file, which the next load reads again.
  place_bytes("rooms.terx", text);
  for (const row& r : rows) {
    place_bytes("door.txtmesh", r.mesh);
    EXPECT_EQ(load_fatal("rooms.terx"), full_name("rooms.terx") + ": portal WEST->EAST: mesh door of " +
                                            full_name("door.txtmesh") + " " + r.report + "\n")
        << r.fault;
  }
  // The shared file: an unused entry may be anything; the one a record uses may not.
  place_bytes("roomsP.txtmesh", "portals 2\nportal mesh junk\nchunkend\nchunkend\n"
                                "portal mesh door\nvert 0 0 0\nchunkend\nchunkend\n");
  // With the shared file present, the door's mesh is taken from it although door.txtmesh is still
  // in the folder, as the file named in the report shows. The junk entry before it does not stop
  // the load.
  EXPECT_EQ(load_fatal("rooms.terx"), full_name("rooms.terx") + ": portal WEST->EAST: mesh door of " +
                                          full_name("roomsP.txtmesh") + " has no faces\n");
}

// The level as entities see it: the world that owns the terrain, just enough of one.
class terrain_world : public level_world {
public:
  // Makes this world the current instance, and the destructor clears it again, so two of them must
  // not exist at once. The terrain is borrowed and has to outlive the world.
  explicit terrain_world(terrain* t) : terrain_(t) { instance = this; }
  ~terrain_world() override { instance = nullptr; }
  level_terrain* get_terrain() override { return terrain_; }
  std::span<entity* const> get_entities() const override { return {}; }
  bool is_hero(const entity*) const override { return false; }
  bool world_segment_query(const vector3d&, const vector3d&, level_region_entry*, uint32_t, vector3d&, vector3d&,
                           level_region_entry**, entity**) override {
    return false;
  }
  float get_time_dilation() const override { return 1.0f; }
  void set_time_dilation(float) override {}
  float get_frame_step() const override { return 1.0f / 60.0f; }

private:
  terrain* terrain_;
};

class TerrainLevel : public Terrain {
protected:
  void SetUp() override {
    std::string text;
    ASSERT_TRUE(tools::terx_text(two_rooms(), text));
    place_bytes("rooms.terx", text);
    place_bytes("door.txtmesh", door_mesh());
    level = load("rooms.terx");
    west = level->find_region(pooled_string("WEST"));
    east = level->find_region(pooled_string("EAST"));
  }
  std::string gathered(const vector3d& centre, float radius, bool skip_closed) {
    node_vector<level_region_entry*> out;
    // If the call appended, this null would stay in front and be dereferenced in the loop below.
    out.push_back(nullptr);  // replaced, not appended to
    // The search starts from west whatever the centre is, so callers must pass a centre for which
    // WEST is the right starting region. WEST then comes first in the result.
    level->gather_regions_in_sphere(out, west, centre, radius, skip_closed);
    std::string names;
    for (level_region_entry* e : out) names += std::string(names.empty() ? "" : " ") + static_cast<region_entry*>(e)->reg->get_name().c_str();
    return names;
  }
  std::unique_ptr<terrain> level;
  // These two point at entries owned by the loaded level and must not be used after level is reset
  // or replaced.
  region_entry* west = nullptr;
  region_entry* east = nullptr;
};

TEST_F(TerrainLevel, points_lead_to_region_entries_and_portals_to_their_far_side) {
  EXPECT_EQ(level->find_region_entry({-3, 1, 0}), west);
  EXPECT_EQ(level->find_region_entry({3, 1, 0}), east);
  EXPECT_EQ(level->find_region_entry({3, -1, 0}), nullptr) << "solid space";
  ASSERT_EQ(level->get_portals().size(), 1u);
  const level_portal* door = level->get_portals()[0];
  EXPECT_EQ(door, level->portals[0].get());
  ASSERT_EQ(west->get_links().size(), 1u);
  // The link is seen from the west side, so its far entry is east. The same portal listed under
  // east leads back to west.
  EXPECT_EQ(west->get_links()[0].far_entry, east);
  EXPECT_EQ(west->get_region(), level->regions[0].get());
  EXPECT_TRUE(vec_near(door->get_center(), {0, 1, 0}));
  EXPECT_TRUE(vec_near(door->get_normal(), {1, 0, 0}));
}

TEST_F(TerrainLevel, segments_cross_the_door_through_its_faces) {
  const portal& door = *level->portals[0];
  auto crosses = [&](const vector3d& from, const vector3d& to) {
    // The door counts as crossed when either triangle is hit. The first segment below passes
    // through (0, 1, 0), which lies on the diagonal the triangles share, so it must not matter
    // which of them claims that edge.
    for (int f = 0; f < door.get_triangle_count(); ++f) {
      vector3d hit;
      if (door.segment_face_test(f, from, to, hit)) return true;
    }
    return false;
  };
  EXPECT_TRUE(crosses({-1, 1, 0}, {1, 1, 0}));
  EXPECT_TRUE(crosses({-1, 0.5f, 0.5f}, {1, 0.5f, 0.5f}));
  EXPECT_TRUE(crosses({-1, 1, 0}, {0, 1, 0})) << "ending on the face";
  EXPECT_FALSE(crosses({-1, 3, 0}, {1, 3, 0})) << "above the door";
  EXPECT_FALSE(crosses({0, 1, -0.5f}, {0, 1, 0.5f})) << "in the door's plane";
  EXPECT_FALSE(crosses({-2, 1, 0}, {-1, 1, 0})) << "short of it";
  vector3d hit;
  // The point y = 0.2, z = 0.9 lies to one side of the diagonal z = y - 1 and so belongs to one
  // triangle, the second in door_mesh. The || stops at the first hit, so the point checked next
  // comes from the face that was struck.
  EXPECT_TRUE(door.segment_face_test(0, {-1, 0.2f, 0.9f}, {1, 0.2f, 0.9f}, hit) ||
              door.segment_face_test(1, {-1, 0.2f, 0.9f}, {1, 0.2f, 0.9f}, hit));
  EXPECT_TRUE(vec_near(hit, {0, 0.2f, 0.9f}));
}

TEST_F(TerrainLevel, a_sphere_gathers_the_regions_it_reaches_through_portals) {
  // The centre is 0.5 from the door and the radius is 1, so the sphere reaches through. Two cases
  // below, the one at x = -5 aside, show the limits: at x = -1 the distance equals the radius, and
  // touching does not count.
  EXPECT_EQ(gathered({-0.5f, 1, 0}, 1, false), "WEST EAST");
  EXPECT_EQ(gathered({-5, 1, 0}, 1, false), "WEST") << "too far from the door";
  EXPECT_EQ(gathered({-1, 1, 0}, 1, false), "WEST") << "only just reaching the door's plane";
  // The door's corners are about 1.41 from its centre, so a sphere of radius 1 must come within
  // about 2.41 of that centre. This one is about 2.55 away.
  EXPECT_EQ(gathered({-0.5f, 3.5f, 0}, 1, false), "WEST") << "out of the door's bounding sphere";
  // Here the door's centre is about 2.19 away, within reach of the bounding sphere, but the
  // nearest point of the door, (0, 2, 0), is about 1.35 away, more than the radius. In the next
  // case that point is only about 0.78 away, so EAST is gathered.
  EXPECT_EQ(gathered({-0.9f, 3, 0}, 1, false), "WEST") << "the nearest point of the rim is out of reach";
  EXPECT_EQ(gathered({-0.5f, 2.6f, 0}, 1, false), "WEST EAST") << "over the rim, pulled in";
  // Closing the portal does not cut the link. It holds back the search only when the caller asks
  // for closed portals to be skipped, as the two calls show.
  level->portals[0]->closed = true;
  EXPECT_EQ(gathered({-0.5f, 1, 0}, 1, true), "WEST");
  EXPECT_EQ(gathered({-0.5f, 1, 0}, 1, false), "WEST EAST");
}

TEST_F(TerrainLevel, entities_file_themselves_in_the_region_of_their_sector) {
  // The registry and the world are set up before the entity and, being locals declared earlier,
  // are destroyed after it.
  testing_support::scoped_instance<entity_registry> registry;
  terrain_world world(level.get());
  entity crate(entity_id("CRATE"), F1_COLLISIONS);
  crate.set_rel_position({-3, 1, 0});
  crate.compute_sector(level.get(), false);
  region& w = *west->reg;
  region& e = *east->reg;
  ASSERT_EQ(w.entities.size(), 1u);
  EXPECT_EQ(w.entities[0], &crate);
  crate.set_rel_position({3, 1, 0});
  crate.compute_sector(level.get(), false);
  // Moving out leaves a null in the old region's list and does not shorten it, so code that walks
  // the list has to skip nulls.
  EXPECT_EQ(w.entities[0], nullptr);
  ASSERT_EQ(e.entities.size(), 1u);
  EXPECT_EQ(e.entities[0], &crate);
  // The box spans x from 2 to 4, wholly on the east side of the split at x = 0, so the crate must
  // be indexed under east and not under west.
  crate.get_extension().collision_box = entity_box{{2, 0, -1}, {4, 2, 1}};
  level->build_static_indexes();
  EXPECT_EQ(e.statics.size(), 1u);
  EXPECT_TRUE(w.statics.empty());
  // The regions hold plain pointers to the crate, and the level, a member of the fixture, outlives
  // this local, so the crate is taken out of their lists before it goes out of scope.
  crate.remove_from_regions();
}

}  // namespace
}  // namespace zv
