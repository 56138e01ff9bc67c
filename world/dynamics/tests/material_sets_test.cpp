// Material sets (".mts"): read once per level by name, their materials counted in the renderer's
// registry by material name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "hwl/graphics/gfx_api.h"
#include "world/dynamics/tests/scene_fixture.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::scene_test;

// The registry's two entries over the recorder: a material chunk is read up to its "chunkend" for
// its name; each name is one record, counted up by every acquire and down by every release.
struct registry_record {
  // Key of the record in the map as well, copied here so that a handle alone is enough to tell
  // which material it is.
  std::string name;
  std::string texture_folder;
  uint32_t flags = 0;
  // Acquires less releases: two sets naming one material bring it to 2, and it is back at 0 once
  // both have given it up.
  int count = 0;
};

// Puts a counting registry under the scene fixture. The installed graphics table is copied and two
// of its entries are replaced, so the other calls still reach the recorder. The copy is a member,
// so it must be uninstalled before the fixture's members go.
class MaterialSets : public scene_test {
protected:
  MaterialSets() {
    table_ = *gfx_installed_api();
    // The material pointer handed out is really the address of a registry_record. It may be cast
    // back to that type but never used as a real material_file.
    table_.acquire_scene_material = [](chunk_file& file, const char* texture_folder, uint32_t flags) {
      pooled_string name;
      // Ids other than the ones tested here are read and passed over. A text that stops before
      // "chunkend" ends in the reader's own fatal report, before a record is touched.
      for (chunk_id id;;) {
        file.read_id(id);
        if (id == "chunkend") break;
        if (id == "name") file.read_string(name);
        // Fails before the record is looked up, so the material being read is not counted, while
        // those acquired earlier in the same set still are.
        if (id == "bogus") fatal_error(pooled_string("Unknown chunk type 'bogus' in ") + file.get_filename());
      }
      // A map keeps its elements in place while others are inserted, so the address returned below
      // stays good until records() is cleared.
      registry_record& r = records()[name.c_str()];
      r.name = name.c_str();
      // Folder and flags are those of the latest acquire; the count alone adds up over several.
      r.texture_folder = texture_folder;
      r.flags = flags;
      ++r.count;
      return reinterpret_cast<material_file*>(&r);
    };
    table_.release_scene_material = [](material_file* m) { --reinterpret_cast<registry_record*>(m)->count; };
    gfx_install_api(&table_);
    // The records are static and outlive a test, so they are emptied before the scene loads and
    // starts counting.
    records().clear();
    load();
  }
  // The world goes first, while the counting table is still installed, so its releases arrive at
  // the entries that made the handles. The former table comes back after that, because table_ dies
  // with this object.
  ~MaterialSets() override {
    world.reset();
    gfx_install_api(saved_);
  }
  // Static because the two table entries capture nothing and have no other way to reach the
  // records.
  static std::map<std::string, registry_record>& records() {
    static std::map<std::string, registry_record> r;
    return r;
  }
  // Turns the handles back into names and keeps their order, so a test can compare a set with the
  // order of its file.
  static std::vector<std::string> names_of(const material_set* set) {
    std::vector<std::string> out;
    for (material_file* m : set->materials) out.push_back(reinterpret_cast<registry_record*>(m)->name);
    return out;
  }

  // Initialised before the constructor's body runs, so it holds the table that was installed
  // before this fixture's own.
  const gfx_api* saved_ = gfx_installed_api();
  gfx_api table_;
};

TEST_F(MaterialSets, each_file_gives_its_set_or_nothing) {
  struct row {
    const char* fault;
    const char* text;
    const char* set;                     // the set's name, or null when nothing loads
    std::vector<std::string> materials;  // the set's materials in file order
  } rows[] = {
      {"two materials", "mat_set rock material name granite chunkend material name slate chunkend chunkend", "rock",
       {"granite", "slate"}},
      {"other words are skipped", "mat_set moss lichen material name fern chunkend 12 chunkend", "moss", {"fern"}},
      {"no materials", "mat_set bare chunkend", "bare", {}},
      {"another first word", "matset wood material name oak chunkend chunkend", nullptr, {}},
      {"an empty file", "", nullptr, {}},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    // A new file name for each row, set0, set1 and so on: the rows share one world, and a file
    // already read would answer null.
    const std::string file = "set" + std::to_string(n++);
    write("Mlevel/" + file + ".mts", r.text);
    const size_t sets_before = world->material_sets.size();
    // Asked for with a backslash and without the extension, though written with a slash and
    // ".mts"; the loader has to bridge both.
    material_set* set = world->load_material_set(pooled_string(("Mlevel\\" + file).c_str()));
    if (r.set == nullptr) {
      EXPECT_EQ(set, nullptr);
      // A file that gives no set must not leave an empty one in the list either.
      EXPECT_EQ(world->material_sets.size(), sets_before);
      continue;
    }
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, r.set);
    EXPECT_EQ(world->find_material_set(pooled_string(r.set)), set);
    EXPECT_EQ(names_of(set), r.materials);
  }
  // For "Mlevel\set0" the folder is "Mlevel\", which gives "Mlevel\tga\". Had granite never been
  // acquired, the lookup would make an empty record and the comparison would fail.
  EXPECT_EQ(records()["granite"].texture_folder, "Mlevel\\tga\\") << "the set file's folder, then tga";
}

// The rows use one file name in turn, so the row without a file has to stay first. Since each
// later row still gets its report, a failed load does not mark the name as read.
TEST_F(MaterialSets, bad_set_files_end_in_a_report_naming_them) {
  struct row {
    const char* fault;
    const char* text;  // null: no file
    const char* report;
  } rows[] = {
      {"no file", nullptr, "Couldn't open \"Mlevel\\gone.mts\""},
      {"cut before its chunkend", "mat_set rock material name granite chunkend", "unexpected end of "},
      {"cut before its name", "mat_set", "unexpected end of "},
      {"cut inside a material", "mat_set rock material name granite", "unexpected end of "},
      {"flags that are no number", "mat_set rock additional_flags many x chunkend", "Integer value expected"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    if (r.text != nullptr) write("Mlevel/gone.mts", r.text);
    const std::string report = fatal_of([&] { world->load_material_set(pooled_string("Mlevel\\gone")); });
    EXPECT_THAT(report, HasSubstr(r.report));
    if (r.text != nullptr) {
      // The reader's reports give the file name in capitals. The row without a file is left out
      // because its report quotes the name as it was asked for.
      EXPECT_THAT(report, HasSubstr("GONE.MTS"));
    }
    EXPECT_EQ(world->find_material_set(pooled_string("rock")), nullptr);
    // In the row cut before the set's chunkend, granite has already been counted to 1, so this 0
    // shows that it was given back.
    EXPECT_EQ(records()["granite"].count, 0) << "a set that did not load holds no material";
  }
}

using MaterialSetsDeathTest = MaterialSets;

// The world the fatal shutdown ends, as the application's end ends the game's.
std::unique_ptr<world_dynamics_system>* ended_world = nullptr;

// Granite is complete and counted 1 when slate meets "bogus". The half-built set must still be
// reachable for the world's end to release granite.
TEST_F(MaterialSetsDeathTest, a_fatal_error_half_way_through_a_set_gives_its_materials_back_at_the_world_s_end) {
  write("Mlevel/rock.mts", "mat_set rock material name granite chunkend material name slate bogus 1 chunkend chunkend");
  ended_world = &world;
  // The statement runs in a child process, so the world ended there is the child's and the
  // fixture's own stays for the destructor.
  EXPECT_EXIT(
      {
        set_shutdown_destroyer(shutdown_slot::application, [] {
          // The world has to end before the count is printed; the other way round the line would
          // show granite at 1.
          ended_world->reset();
          std::fprintf(stderr, "granite counted %d\n", records()["granite"].count);
        });
        world->load_material_set(pooled_string("Mlevel\\rock"));
      },
      ::testing::ExitedWithCode(255), "Unknown chunk type 'bogus'.*granite counted 0");
}

TEST_F(MaterialSets, a_set_asked_for_twice_is_read_once) {
  write("Mlevel/rock.mts", "mat_set rock material name granite chunkend chunkend");
  ASSERT_NE(world->load_material_set(pooled_string("Mlevel\\rock")), nullptr);
  // The second request answers null, not the set already loaded; that one is reached through
  // find_material_set().
  EXPECT_EQ(world->load_material_set(pooled_string("Mlevel\\rock")), nullptr);
  EXPECT_EQ(world->material_sets.size(), 1u);
  EXPECT_EQ(records()["granite"].count, 1);
}

TEST_F(MaterialSets, sets_naming_one_material_share_it_and_the_world_gives_it_back) {
  write("Mlevel/rock.mts", "mat_set rock material name granite chunkend chunkend");
  write("Mlevel/wall.mts", "mat_set wall material name granite chunkend material name brick chunkend chunkend");
  material_set* rock = world->load_material_set(pooled_string("Mlevel\\rock"));
  material_set* wall = world->load_material_set(pooled_string("Mlevel\\wall"));
  ASSERT_NE(rock, nullptr);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(rock->materials[0], wall->materials[0]);
  // One count for each set that names it, though both hold the same handle.
  EXPECT_EQ(records()["granite"].count, 2);
  // Both sets go with the world, so rock and wall must not be used from here on.
  world.reset();
  EXPECT_EQ(records()["granite"].count, 0);
  EXPECT_EQ(records()["brick"].count, 0);
}

// The flags start at 0 for a file and change from the additional_flags word onward: first is
// acquired with 0, second with 48.
TEST_F(MaterialSets, additional_flags_reach_only_the_later_materials_of_their_file) {
  write("Mlevel/lit.mts",
        "mat_set lit material name first chunkend additional_flags 48 x material name second chunkend chunkend");
  write("Mlevel/plain.mts", "mat_set plain material name third chunkend chunkend");
  world->load_material_set(pooled_string("Mlevel\\lit"));
  world->load_material_set(pooled_string("Mlevel\\plain"));
  EXPECT_EQ(records()["first"].flags, 0u);
  EXPECT_EQ(records()["second"].flags, 48u);
  EXPECT_EQ(records()["third"].flags, 0u) << "the next file starts again from 0";
}

TEST_F(MaterialSets, the_list_adds_a_set_once_and_takes_it_out_without_deleting_it) {
  // A local object, which the world must neither delete nor still list when the test ends.
  material_set own;
  own.name = "own";
  world->add_material_set(&own);
  world->add_material_set(&own);
  EXPECT_EQ(world->material_sets.size(), 1u);
  EXPECT_EQ(world->find_material_set(pooled_string("own")), &own);
  world->remove_material_set_by_name(pooled_string("own"));
  EXPECT_TRUE(world->material_sets.empty());
  EXPECT_EQ(world->find_material_set(pooled_string("own")), nullptr);
  world->remove_material_set(&own);  // not listed: nothing happens
}

// A scene asks for sets from "material_groups:" and from an entity's "material" key.
TEST_F(MaterialSets, the_scene_asks_for_its_sets_by_the_level_folder) {
  // The fixture has already loaded a scene, so the test starts from a world with no sets. The old
  // world is destroyed while the counting table is installed.
  world = std::make_unique<world_dynamics_system>();
  write("Mlevel/rock.mts", "mat_set rock material name granite chunkend chunkend");
  write("Mlevel/wall.mts", "mat_set wall material name brick chunkend chunkend");
  // Rock is named twice in the groups and wall once by the entity, which must give two sets, with
  // the groups' one first in the list.
  load(start_and("  entity WALL dummy material wall chunkend\n"), "material_groups: rock rock chunkend\n");
  ASSERT_EQ(world->material_sets.size(), 2u);
  EXPECT_EQ(world->material_sets[0]->name, "rock");
  EXPECT_EQ(world->material_sets[1]->name, "wall");
  EXPECT_EQ(records()["granite"].count, 1);
}

}  // namespace
}  // namespace zv
