/*
 * Checks how entities are made from files and where they end up: which lists of the world they
 * join, which region they are filed in, which flags they carry. The fixture fills the program's
 * table of kind makers with simple ones that skip the rest of a chunk, installs the entity kinds
 * and writes one small file for each kind tried. A test then creates entities through the maker,
 * or loads a level that holds them, and looks at the world. Both kind tables are shared by the
 * whole program, so the fixture saves them first and puts them back once its world is gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "world/dynamics/tests/scene_fixture.h"
#include "world/entity_kinds.h"
#include "world/terrain/terrain.h"

namespace zv {

// The visuals' light record, as this test stands it in.
struct light_parameters {
  // Stays 0 for a light block without words; read_light below sets 5 for any word it meets.
  float range = 0.0f;
};

namespace {

using testing::HasSubstr;
using testing_support::scene_test;

// The kinds other subsystems will build, made here as plain entities of the kind: they read the
// rest of their chunk up to its "chunkend".
entity* plain_of(entity_flavor kind, chunk_file& file, const entity_id& id, uint32_t flags, bool handheld = false) {
  // Whether an item is hand-held is answered by a virtual method, so a plain entity cannot be told
  // from outside. This class takes the answer at construction and gives it back from the override.
  class kind_entity : public entity {
  public:
    kind_entity(const entity_id& i, entity_flavor k, uint32_t f, bool h) : entity(i, k, f), handheld_(h) {}
    bool is_a_handheld_item() const override { return handheld_; }

  private:
    bool handheld_;
  };
  pooled_string w;
  // The closing "chunkend" is consumed too, so the caller reads on behind the chunk. The first
  // "chunkend" ends the loop, so a chunk read here must not contain a nested one.
  for (file.read_string(w); w != "chunkend"; file.read_string(w)) {
  }
  return new kind_entity(id, kind, flags, handheld);
}

class EntityCreation : public scene_test {
protected:
  // Both tables are copied before the body changes an entry; copied any later, the destructor
  // would put this test's own makers back.
  EntityCreation() : saved_(get_entity_kind_makers()), saved_readers_(get_entity_kind_readers()) {
    // A reference, so the assignments below change the shared table and not a copy.
    entity_kind_makers& m = get_entity_kind_makers();
    m.light_source = [](chunk_file& f, const entity_id& id, uint32_t fl) {
      return plain_of(entity_flavor::LIGHT_SOURCE, f, id, fl);
    };
    // The one maker that passes true for handheld. The thrown item has the same ITEM flavor
    // without it, which lets the list test tell the two apart.
    m.gun = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::ITEM, f, id, fl, true); };
    m.thrown_item = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::ITEM, f, id, fl); };
    m.manip_obj = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::MANIP, f, id, fl); };
    m.switch_obj = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::SWITCH, f, id, fl); };
    m.polytube = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::POLYTUBE, f, id, fl); };
    m.lensflare = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::LENSFLARE, f, id, fl); };
    m.turret = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::TURRET, f, id, fl); };
    m.sky = [](chunk_file& f, const entity_id& id, uint32_t fl) { return plain_of(entity_flavor::SKY, f, id, fl); };
    // The words are not parsed: "range 5 chunkend" sets 5 twice, an empty block leaves 0. The
    // record comes from new and is given back through free_light, so the two entries must stay a
    // pair.
    m.read_light = [](chunk_file& f) -> light_parameters* {
      auto* l = new light_parameters;
      pooled_string w;
      for (f.read_string(w); w != "chunkend"; f.read_string(w)) l->range = 5.0f;
      return l;
    };
    m.free_light = [](light_parameters* l) { delete l; };
    // The parameters are ignored and the flags are 0, so an F1_MOVABLE bit that a test expects on
    // a scene light does not come from what this maker passes.
    m.make_scene_light = [](const entity_id& id, const light_parameters&) -> entity* {
      return new entity(id, entity_flavor::LIGHT_SOURCE, uint32_t{0});
    };
    world_dynamics_system::install_entity_kinds();
    // Gives files such as entities/gun_thing.ent with "NEWENT node thing gun chunkend"; the list
    // test names them without folder or extension.
    for (const char* kind : {"light", "gun", "thrown", "manip", "switch", "polytube", "lensflare", "turret", "sky"}) {
      write(std::string("entities/") + kind + "_thing.ent", std::string("NEWENT node thing ") + kind + " chunkend\n");
    }
    // Items need their extension file.
    write("entities/gun_thing.enx", "// nothing more\n");
    write("entities/thrown_thing.enx", "// nothing more\n");
  }
  ~EntityCreation() override {
    // The world goes first, while the makers its entities came from and free_light are still
    // installed.
    world.reset();
    get_entity_kind_makers() = saved_;
    get_entity_kind_readers() = saved_readers_;
  }
  template <class T>
  static int count_in(const node_vector<T*>& list, const T* p) {
    // A count rather than a yes or no: an entity filed twice gives 2 and fails just as a missing
    // one does.
    return static_cast<int>(std::count(list.begin(), list.end(), p));
  }

  entity_kind_makers saved_;
  entity_kind_readers saved_readers_;
};

TEST_F(EntityCreation, each_kind_goes_into_the_lists_it_belongs_to) {
  // Both items are expected in items and not in entities, the light in entities and lights at
  // once, and of the two items just the hand-held one in always_active.
  struct row {
    const char* file;
    bool in_entities;
    bool in_items;
    bool in_lights;
    bool always_active;
    bool world_made;
  } rows[] = {
      {"light_thing", true, false, true, false, false},
      {"gun_thing", false, true, false, true, false},       // hand-held
      {"thrown_thing", false, true, false, false, false},
      {"manip_thing", true, false, false, false, false},
      {"switch_thing", true, false, false, false, false},
      {"polytube_thing", true, false, false, false, false},
      {"lensflare_thing", true, false, false, false, false},
      {"turret_thing", true, false, false, false, false},
      {"sky_thing", true, false, false, false, true},
  };
  load();
  int n = 0;
  for (const row& r : rows) {
    // The ids run from THING0 to THING8, so no two rows share one.
    const std::string name = "THING" + std::to_string(n++);
    entity* e = maker->create_from_file(pooled_string(r.file), entity_id(name.c_str()), po(), 0);
    EXPECT_EQ(count_in(world->entities, static_cast<const entity*>(e)), r.in_entities ? 1 : 0) << r.file;
    EXPECT_EQ(count_in(world->items, static_cast<const entity*>(e)), r.in_items ? 1 : 0) << r.file;
    EXPECT_EQ(count_in(world->lights, static_cast<const entity*>(e)), r.in_lights ? 1 : 0) << r.file;
    EXPECT_EQ(count_in(world->always_active, static_cast<const entity*>(e)), r.always_active ? 1 : 0) << r.file;
    // Only rows with world_made true test the flag; for the others both sides are false whatever
    // the entity carries.
    EXPECT_EQ((e->flag_word1 & F1_MOVABLE) != 0 && r.world_made, r.world_made) << r.file;
  }
}

TEST_F(EntityCreation, scene_lights_are_world_made_unless_their_status_byte_is_negative) {
  // The low byte of the status counts, read as a signed number: 0 is not negative, 255 is 0xff and
  // so -1, and -1 has the same low byte. Thus LAMP_A gets the flag and the other two do not.
  load(start_and("  entity LAMP_A _OMNI_LIGHT pos 2 1 0 light range 5 chunkend status 0 chunkend\n"
                 "  entity LAMP_B _DIR_LIGHT pos 2 1 0 light chunkend status 255 chunkend\n"
                 "  entity LAMP_C _OMNI_LIGHT pos 2 1 0 light chunkend status -1 forcergn WEST chunkend\n"));
  EXPECT_TRUE(named("LAMP_A")->flag_word1 & F1_MOVABLE);
  EXPECT_FALSE(named("LAMP_B")->flag_word1 & F1_MOVABLE) << "low byte 0xff";
  EXPECT_FALSE(named("LAMP_C")->flag_word1 & F1_MOVABLE);
  EXPECT_EQ(world->lights.size(), 3u);
  EXPECT_EQ(named("LAMP_A")->get_primary_region()->get_region()->get_name(), "EAST") << "filed by its position";
  EXPECT_EQ(named("LAMP_C")->get_primary_region()->get_region()->get_name(), "WEST") << "only the forced region";
  // LAMP_C has the same position as LAMP_A, which is filed in EAST. The forced region replaces the
  // one found by position instead of joining it.
  EXPECT_EQ(named("LAMP_C")->regions.size(), 1u);
}

TEST_F(EntityCreation, box_triggers_copy_their_box_and_empty_without_one) {
  // The three closing words end the box, the trigger block and the entity in turn.
  load(start_and("  entity GATE BOX_TRIGGER pos 3 0 0 trigger convxbox bbox -1 0 -1 1 2 1 chunkend chunkend chunkend\n"
                 "  entity OPEN BOX_TRIGGER pos -3 0 0 chunkend\n"));
  entity* gate = named("GATE");
  ASSERT_NE(gate->convex_box, nullptr);
  EXPECT_EQ(gate->flavor, entity_flavor::BOX_TRIGGER);
  // The corner is the file's own 1 2 1 although GATE stands at x 3: the position is not added to
  // the box.
  EXPECT_TRUE(test::vec_near(gate->convex_box->bbox_max, vector3d(1, 2, 1)));
  EXPECT_TRUE(gate->flag_word1 & F1_MOVABLE);
  entity* open = named("OPEN");
  ASSERT_NE(open->convex_box, nullptr);
  // With the lower x above the upper one no point lies inside, yet convex_box is not null.
  EXPECT_GT(open->convex_box->bbox_min.x, open->convex_box->bbox_max.x) << "an empty box";
  EXPECT_EQ(open->get_primary_region()->get_region()->get_name(), "WEST");
}

TEST_F(EntityCreation, old_style_markers_are_plain_world_made_markers) {
  load();
  entity* start = named("HERO_START");
  EXPECT_EQ(start->flavor, entity_flavor::MARKER);
  EXPECT_TRUE(start->flag_word1 & F1_MOVABLE);
  EXPECT_TRUE(world->has_entity(start));
}

TEST_F(EntityCreation, an_active_moving_pure_entity_is_made_after_the_warning) {
  write("props/roller.ent", "PHYSICAL roller.tbb unused capsule\n");
  load();
  // Declared outside the lambda because warnings_of hands back the captured text, not the entity.
  entity* roller = nullptr;
  const std::string out = warnings_of([&] {
    // The two flags together make the entity active and not stationary, which draws the warning;
    // creation still goes on. The path has a backslash and no extension and finds
    // props/roller.ent.
    roller = maker->create_from_file(pooled_string("props\\roller"), entity_id("ROLLER"), po(),
                                     entity_maker::START_ACTIVE | entity_maker::OLD_MOVES);
  });
  EXPECT_THAT(out, HasSubstr("ROLLER is active and not stationary."));
  ASSERT_NE(roller, nullptr);
  EXPECT_TRUE(roller->is_active());
  EXPECT_FALSE(roller->is_stationary());
}

TEST_F(EntityCreation, a_scene_light_that_cannot_be_read_or_made_is_fatal_naming_why) {
  struct row {
    const char* name;
    bool reader, maker;
    const char* instance;
    const char* report;
  } rows[] = {
      {"a light block without a light reader", false, true, "  entity LAMP _OMNI_LIGHT light chunkend chunkend\n",
       "LEVEL.SIN: scene lights cannot be read: no light reader is installed"},
      {"a light without a light maker", true, false, "  entity LAMP _OMNI_LIGHT light chunkend chunkend\n",
       "LEVEL.SIN]->[LAMP]->\nLAMP: scene lights cannot be made: no light maker is installed"},
      {"a light instance without its light block", true, true, "  entity LAMP _DIR_LIGHT pos 2 1 0 chunkend\n",
       "LEVEL.SIN]->[LAMP]->\nLAMP: a scene light needs a 'light' block"},
  };
  // A copy of the filled table, from which a row can bring back an entry that an earlier row set
  // to null.
  const entity_kind_makers installed = get_entity_kind_makers();
  for (const row& r : rows) {
    get_entity_kind_makers().read_light = r.reader ? installed.read_light : nullptr;
    get_entity_kind_makers().make_scene_light = r.maker ? installed.make_scene_light : nullptr;
    // The first report names no LAMP because a missing reader already stops the reading of the
    // instance file; the other two stop at the entity itself and name it.
    EXPECT_THAT(fatal_of([&] { load(start_and(r.instance)); }), HasSubstr(r.report)) << r.name;
    // The load was broken off midway, so nothing of it is reused: the old world is destroyed
    // before the maker is replaced, and the next row starts with a new pair.
    world.reset();
    maker = std::make_unique<entity_maker>();
    world = std::make_unique<world_dynamics_system>();
  }
}

}  // namespace
}  // namespace zv
