// The entity maker: finding and reading entity files, prototypes and clones, widget mode, the cache
// of released entities, the kinds it hands to the world's readers, and its fatal reports.
#include "entity/maker/entity_maker.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/math_expect.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/testing/conglomerate_double.h"
#include "frontend/testing/recording_widget.h"
#include "tools/entity/entity_file_writer.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fake_item;
using testing_support::fake_region_entry;
using testing_support::fatal_text;
using testing_support::lower;
using testing_support::recording_entity_lists;
using testing_support::warnings_of;

// A placement that is moved but not turned, so a test can tell entities apart by position alone.
po at(float x, float y, float z) {
  po p;
  p.set_position(vector3d(x, y, z));
  return p;
}

// Puts the files shared by several tests in the scratch folder; a test writes its own files on
// top. The crate comes without an extension file, while both items have theirs.
class EntityMaker : public testing_support::entity_file_test {
protected:
  EntityMaker() {
    for (const char* f : {"entities/crate/crate.ent", "props/barrel.ent", "items/ammo.ent", "items/ammo.enx",
                          "items/pistol.ent", "items/pistol.enx"})
      place(f);
  }
};

TEST_F(EntityMaker, the_second_request_for_a_file_clones_the_first_entity) {
  write("characters/guard/guard.ent", "NEWENT node guard entity meshfile guard collide capsule x chunkend");
  write("characters/guard/guard.enx", "action_flags: actionable chunkend");
  entity* first = maker->create_from_file(pooled_string("Guard"), entity_id("G1"), at(1, 0, 0), 0);
  // The recorded graphics calls stand in for file reads: reading guard.ent again would load its
  // mesh again and make this number grow.
  const size_t reads = gfx.calls.size();
  entity* second = maker->create_from_file(pooled_string("guard"), entity_id("G2"), at(2, 0, 0), 0x20000 | 0x200);
  EXPECT_EQ(gfx.calls.size(), reads) << "no file read for the clone";
  // The prototype is filed under the upper-cased bare name, so "Guard" and "guard" meet at the
  // same entry.
  EXPECT_EQ(lists.prototypes.at("GUARD"), first);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->id.get_name(), "G2");
  EXPECT_TRUE(vec_near(first->get_abs_position(), vector3d(1, 0, 0)));
  EXPECT_TRUE(vec_near(second->get_abs_position(), vector3d(2, 0, 0)));
  EXPECT_TRUE(second->flag_word2 & F2_ACTIONABLE) << "from the prototype's extension file";
  EXPECT_TRUE(second->flag_word2 & F2_BEAMABLE) << "its own flag requests";
  // Requests given with the second call are applied to the clone, and the prototype must not
  // change with it.
  EXPECT_FALSE(first->flag_word2 & F2_BEAMABLE);
  EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, second));
  EXPECT_TRUE(second->regions.count(room)) << "filed in the region of its position";
  EXPECT_EQ(first->file_name, "guard");
  EXPECT_EQ(lists.noted_files.size(), 2u);
}

// Three files share the name crate, and each names a different mesh, so the mesh loaded tells
// which file was read. The first row finds the scene's file; the second names a folder without one
// and falls back to the character's.
TEST_F(EntityMaker, a_bare_name_is_looked_for_in_the_callers_folder_then_beside_its_character_then_the_search_folders) {
  write("characters/crate/crate.ent", "NEWENT node crate entity meshfile character_crate chunkend");
  write("scenes/m1/crate.ent", "NEWENT node crate entity meshfile scene_crate chunkend");
  write("entities/crate.ent", "NEWENT node crate entity meshfile search_crate chunkend");
  struct row {
    const char* folder;
    bool character_file;
    const char* mesh;
  } rows[] = {
      {"scenes\\m1\\", true, "gfxLoadMesh(scene_crate)"},
      {"scenes\\m2\\", true, "gfxLoadMesh(character_crate)"},
      {"", true, "gfxLoadMesh(character_crate)"},
      {"", false, "gfxLoadMesh(search_crate)"},
  };
  int n = 0;
  for (const row& r : rows) {
    // The last row needs the character's file gone to reach the search folders. The rows therefore
    // have to stay in this order, as the file is not put back.
    if (!r.character_file) std::remove((folder.path() + "/characters/crate/crate.ent").c_str());
    // With the prototype still filed, the next row would be answered with a clone and no file
    // would be looked for.
    lists.prototypes.clear();
    files->reset_level();  // forget where the last one was found
    gfx.calls.clear();
    // The crates of earlier rows are still registered, so each row needs an id of its own.
    const std::string id = "CRATE" + std::to_string(n++);
    maker->create_from_file(pooled_string("crate"), entity_id(id.c_str()), po(), 0, nullptr, pooled_string(r.folder));
    const bool found = std::find(gfx.calls.begin(), gfx.calls.end(), r.mesh) != gfx.calls.end();
    EXPECT_TRUE(found) << r.folder << " " << r.mesh;
  }
}

// The character's crate exists and a bare name would find it. With a folder in the name there is
// no falling back, and the request ends in a fatal report.
TEST_F(EntityMaker, a_name_with_a_folder_is_looked_for_only_there) {
  write("characters/crate/crate.ent", "NEWENT node crate entity meshfile character_crate chunkend");
  const std::string text = fatal_text([&] { make("props\\crate", "CRATE"); });
  EXPECT_NE(lower(text).find("couldn't open 'props\\crate.ent'"), std::string::npos) << text;
}

TEST_F(EntityMaker, grelk_is_tammgrelk_when_the_game_says_so) {
  write("characters/grelk/grelk.ent", "NEWENT node grelk entity meshfile grelk chunkend");
  write("characters/tammgrelk/tammgrelk.ent", "NEWENT node tammgrelk entity meshfile tammgrelk chunkend");
  entity* plain = make("grelk", "GRELK1");
  EXPECT_EQ(plain->file_name, "grelk");
  // The third entry is the question asked about grelk; the other two are left null.
  set_game_modes(game_modes{nullptr, nullptr, [] { return true; }});
  // A prototype for grelk is already there, yet the other file is read. The name must therefore be
  // changed before prototypes are looked up, or this call would give a clone of the plain one.
  entity* tamm = make("Grelk", "GRELK2");
  EXPECT_EQ(tamm->file_name, "tammgrelk");
  EXPECT_EQ(lists.prototypes.at("TAMMGRELK"), tamm);
}

TEST_F(EntityMaker, the_entity_stands_at_the_placement_whatever_its_po_says) {
  // Each row of the po ends with a position value, so the file says 5, 6, 7. The entity has to end
  // at 0, 3, 0, which shows the caller's placement replacing the file's and not being added to it.
  write("props/post.ent", "NEWENT node post po 1 0 0 5 0 1 0 6 0 0 1 7 entity chunkend");
  entity* e = maker->create_from_file(pooled_string("props\\post"), entity_id("POST"), at(0, 3, 0), 0);
  EXPECT_TRUE(vec_near(e->get_abs_position(), vector3d(0, 3, 0)));
}

TEST_F(EntityMaker, an_item_needs_its_extension_file_and_other_kinds_do_not) {
  write("items/lonely.ent", "NEWENT node lonely item chunkend");
  const std::string text = fatal_text([&] { make("items\\lonely", "LONELY"); });
  EXPECT_NE(lower(text).find("items\\lonely.enx not found, for an entity which requires it."), std::string::npos)
      << text;
  // Finding the text at position 0 means that the report starts with "File ".
  EXPECT_EQ(text.rfind("File ", 0), 0u) << text;
  entity* crate = make("entities\\crate\\crate", "CRATE");
  EXPECT_EQ(crate->get_colgeom()->get_type(), colgeom::CAPSULE);
}

TEST_F(EntityMaker, the_binary_twin_makes_the_same_entity) {
  // Writes the same chunks as the crate's text file in binary form. Both go through the same
  // request, so equal construction flags and the same kind of geometry show that the reader told
  // the forms apart.
  entity_file_writer w;
  w.new_format("crate");
  w.kind("entity");
  w.collide("capsule");
  w.chunk_end();
  write("props/twin.ent", w.binary());
  entity* twin = make("props\\twin", "TWIN");
  entity* crate = make("entities\\crate\\crate", "CRATE");
  EXPECT_EQ(twin->flag_word1, crate->flag_word1);
  EXPECT_EQ(twin->get_colgeom()->get_type(), colgeom::CAPSULE);
}

TEST_F(EntityMaker, files_named_inside_an_entity_file_are_found_beside_it) {
  write("props/kit/kit.ent", "NEWENT node kit entity chunkend");
  write("props/kit/kit.enx", "items: medkit chunkend");
  write("props/kit/medkit.ent", "NEWENT node medkit item chunkend");
  write("props/kit/medkit.enx", "action_flags: actionable chunkend");
  // A copy of the list, not a reference, so it can be compared once the kit has been read. The
  // kit's folder is searched only during the read; left in the list, it would change how later
  // bare names are found.
  const node_vector<pooled_string> folders = *files->search_group(packed_name(".ENT"));
  entity* kit = make("props\\kit\\kit", "KIT");
  ASSERT_EQ(kit->get_item_count(), 1);
  EXPECT_TRUE(kit->ext->items[0]->is_an_item());
  EXPECT_EQ(*files->search_group(packed_name(".ENT")), folders) << "only while the kit was read";
}

TEST_F(EntityMaker, an_item_destroyed_while_carried_leaves_its_carrier) {
  write("props/kit/kit.ent", "NEWENT node kit entity chunkend");
  write("props/kit/kit.enx", "items: medkit medkit2 chunkend");
  write("props/kit/medkit.ent", "NEWENT node medkit item chunkend");
  write("props/kit/medkit2.ent", "NEWENT node medkit2 item chunkend");
  for (const char* enx : {"props/kit/medkit.enx", "props/kit/medkit2.enx"}) write(enx, "action_flags: actionable chunkend");
  entity* kit = make("props\\kit\\kit", "KIT");
  ASSERT_EQ(kit->get_item_count(), 2);
  entity* first = kit->get_item(0);
  entity* second = kit->get_item(1);
  // The carrier must drop its pointer before the item goes. The second item then moves up from
  // index 1 to 0, and destroying the kit finds one item left to delete.
  maker->destroy_entity(first);
  EXPECT_EQ(kit->get_item_count(), 1);
  EXPECT_EQ(kit->get_item(0), second);
  maker->destroy_entity(kit);  // deletes the second item, and nothing deleted before
}

TEST_F(EntityMaker, regions_are_forced_when_listed_and_found_otherwise) {
  fake_region_entry* cellar = level.add_region("CELLAR", vector3d(200, 200, 200), vector3d(300, 300, 300));
  // The crate stands at the origin, inside ROOM and far from CELLAR. Being filed in CELLAR alone
  // shows that the list replaces the search by position.
  node_vector<level_region_entry*> forced{cellar};
  entity* a = maker->create_from_file(pooled_string("entities\\crate\\crate"), entity_id("A"), po(), 0, &forced);
  EXPECT_TRUE(a->flag_word1 & F1_REGIONS_FORCED);
  EXPECT_EQ(a->regions.count(cellar), 1u);
  EXPECT_EQ(a->regions.count(room), 0u);
  // The same file is asked for again without a list. The forced region must not pass on to this
  // crate, which is filed by its position.
  entity* b = make("entities\\crate\\crate", "B");
  EXPECT_EQ(b->regions.count(room), 1u);
}

TEST_F(EntityMaker, widget_mode_reads_the_file_again_and_keeps_out_of_the_world) {
  entity* world_crate = make("entities\\crate\\crate", "CRATE");
  testing_support::recording_widget shows;
  entity_widget* widget = &shows;
  // Setting the owner turns on widget mode for everything the maker makes until it is cleared
  // again, so it is cleared right after the one call.
  maker->owner_widget = widget;
  const size_t main_entities = lists.main_list.size();
  // The entity is in none of the world's lists, so the test has to delete it.
  std::unique_ptr<entity> shown(make("entities\\crate\\crate", "SHOWN"));
  maker->owner_widget = nullptr;
  EXPECT_EQ(shown->owner_widget, widget);
  EXPECT_EQ(lists.prototypes.at("CRATE"), world_crate);
  EXPECT_EQ(lists.main_list.size(), main_entities);
  EXPECT_TRUE(shown->regions.empty());
  EXPECT_NE(shown->get_colgeom(), world_crate->get_colgeom()) << "the file was read again";
  // Kept only to compare the address afterwards; it is not followed once the entity is gone.
  entity* const gone = shown.get();
  shown.reset();
  EXPECT_EQ(shows.ended, std::vector<entity*>{gone}) << "its end told the widget";
}

TEST_F(EntityMaker, widgets_refuse_every_kind_but_plain_entities_and_conglomerates) {
  struct row {
    const char* kind;
    const char* report;
  } rows[] = {
      {"light", "Widgets cannot be alight source"},
      {"physical", "Widgets cannot be aphysical entity"},
      {"partsys fx", "Widgets cannot be aparticle system"},
      {"lensflare", "Widgets cannot be alensflar"},
      {"gun", "Widgets cannot be agun"},
      {"thrown", "Widgets cannot be athrown item"},
      {"manip", "Widgets cannot be amanip object"},
      {"sky", "Widgets cannot be asky"},
  };
  testing_support::recording_widget shows;
  maker->owner_widget = &shows;
  for (const row& r : rows) {
    // One file is rewritten for each row. That works because a refused kind ends in a fatal report
    // before any prototype is filed for it.
    write("props/w.ent", std::string("NEWENT node w ") + r.kind + " chunkend");
    const std::string text = fatal_text([&] { make("props\\w", "W"); });
    EXPECT_NE(text.find(r.report), std::string::npos) << r.kind << "\n" << text;
  }
  // The maker outlives the widget, which is local to this test, so the pointer is cleared first.
  maker->owner_widget = nullptr;
}

// The rows cover both file forms. After NEWENT the node chunk must come first, then options such
// as animid and po, then a known kind. Without NEWENT the first word is the type and its case
// matters: "entity" is refused as a type, while MOBILE and CAMERA pass as types and fail
// afterwards.
TEST_F(EntityMaker, bad_entity_files_are_fatal) {
  struct row {
    const char* text;
    const char* report;
  } rows[] = {
      {"NEWENT nodes w entity chunkend", "\\W.ENT: expected \"node\" chunk"},
      {"NEWENT node w physical chunkend", "\\W.ENT: unknown chunk"},
      {"NEWENT node w ladder chunkend", "\\W.ENT: unknown chunk"},
      {"NEWENT node w crate chunkend", "\\W.ENT: unknown chunk"},
      {"NEWENT node w animid hand po 1 0 0 0 0 1 0 0 0 0 1 0 bucket", "\\W.ENT: unknown chunk"},
      {"LAMPPOST w.tbb x capsule", "Invalid entity type: LAMPPOST"},
      {"null w.tbb x capsule", "Invalid entity type: null"},
      {"entity w.tbb x capsule", "Invalid entity type: entity"},
      {"MOBILE w.tbb x capsule", "\\W.ENT: unknown chunk"},
      {"CAMERA w.tbb x capsule", "\\W.ENT: unknown chunk"},
  };
  for (const row& r : rows) {
    write("props/w.ent", r.text);
    const std::string text = fatal_text([&] { make("props\\w", "W"); });
    EXPECT_NE(lower(text).find(lower(r.report)), std::string::npos) << r.text << "\n" << text;
  }
}

// Visible is the default, and INVISIBLE takes the bit away instead of adding one. The last row
// holds bits that must not reach construction: the start options, and bits 9 to 19, among them the
// flag requests 0x200 and 0x20000, which are applied to the finished entity.
TEST_F(EntityMaker, creation_flags_give_the_construction_flags) {
  struct row {
    uint32_t creation;
    uint32_t construction;
  } rows[] = {
      {0, F1_VISIBLE},
      {entity_maker::INVISIBLE, 0},
      {entity_maker::WALKABLE, F1_WALKABLE | F1_VISIBLE},
      {entity_maker::FLAG12, F1_FLAG12 | F1_VISIBLE},
      {entity_maker::FAR_FOG, F1_FAR_FOG | F1_VISIBLE},
      {entity_maker::SCRIPT_FLAGS, F1_FLAG23 | F1_MOVABLE | F1_VISIBLE},
      {entity_maker::START_ACTIVE | entity_maker::OLD_MOVES | 0xffe00, F1_VISIBLE},
  };
  for (const row& r : rows) EXPECT_EQ(entity_maker::construction_flags(r.creation), r.construction) << r.creation;
}

TEST_F(EntityMaker, an_old_style_plain_entity_takes_its_options) {
  entity* still = make("props\\barrel", "STILL", entity_maker::WALKABLE | entity_maker::INVISIBLE);
  EXPECT_EQ(still->flavor, entity_flavor::ENTITY);
  EXPECT_TRUE(still->is_stationary());
  EXPECT_TRUE(still->is_walkable());
  EXPECT_FALSE(still->is_visible());
  EXPECT_FALSE(still->is_active());
  EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, still));
  EXPECT_EQ(lists.prototypes.at("BARREL"), still);

  write("props/rolling.ent", "PHYSICAL barrel.tbb unused capsule");
  entity* rolling = nullptr;
  const std::string warned = warnings_of([&] {
    // Neither option is part of the construction flags, so the reader of old files has to apply
    // them itself. The two together only give a warning, and the entity is still made.
    rolling = make("props\\rolling", "ROLLING", entity_maker::START_ACTIVE | entity_maker::OLD_MOVES);
  });
  EXPECT_NE(warned.find("Pure entity ROLLING is active and not stationary."), std::string::npos) << warned;
  EXPECT_EQ(rolling->flavor, entity_flavor::ENTITY) << "PHYSICAL is read as ENTITY";
  EXPECT_TRUE(rolling->is_active());
  EXPECT_FALSE(rolling->is_stationary());
}

// Stands in for the world's marker maker. The hook returns nothing, so the entity maker has to
// find the new marker in the registry by its id, which is why it must be created under exactly the
// id passed in.
struct marker_creator {
  static inline std::vector<std::string> calls;
  static void create(const pooled_string& path, uint32_t options, const entity_id& id) {
    calls.push_back(std::string(path.c_str()) + " " + std::to_string(options));
    new entity(id, entity_flavor::MARKER, uint32_t{0});  // kept by the test, found by its id
  }
};

TEST_F(EntityMaker, an_old_style_marker_reads_nothing_after_its_kind) {
  // The list is static and would still hold calls from an earlier run in the same process.
  marker_creator::calls.clear();
  get_entity_kind_readers().create_old_marker = &marker_creator::create;
  write("props/spot.ent", "MARKER anything at all // not a visual rep");
  // The hook gets 0x1, 0x4 and 0x80, which add up to 133. The fourth bit, 0x200, is a flag
  // request: it is kept back and applied to the marker afterwards.
  entity* spot = make("props\\spot", "SPOT", 0x1 | 0x4 | 0x200 | 0x80);
  std::unique_ptr<entity> owned(spot);
  ASSERT_EQ(marker_creator::calls.size(), 1u);
  EXPECT_EQ(lower(marker_creator::calls[0]), "props\\spot 133");
  EXPECT_EQ(spot->flavor, entity_flavor::MARKER);
  EXPECT_TRUE(spot->flag_word2 & F2_BEAMABLE) << "flag requests still apply";
  // The marker is deleted when this function ends, so the prototype list must not go on pointing
  // at it.
  lists.prototypes.clear();
}

TEST_F(EntityMaker, a_released_entity_is_handed_out_again_reset) {
  write("props/crate.ent", "NEWENT node crate entity meshfile crate chunkend");
  entity* a = maker->create_entity(pooled_string("props\\crate"), 0);
  // The first request named a folder and this one does not, but both use one cache list, since the
  // list goes by the bare name. Nothing has been released yet, so a second entity is made and the
  // count is 2.
  entity* b = maker->create_entity(pooled_string("crate"), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 2);
  EXPECT_EQ(b->maker_record, a->maker_record);
  EXPECT_EQ(std::string(a->id.get_name().c_str()).rfind("_ENTID_", 0), 0u);
  // Releasing does not delete: the entity is hidden, taken out of its regions and forgotten by the
  // world's lists, but it stays registered and counted in the cache.
  maker->release_entity(a);
  EXPECT_TRUE(a->flag_word2 & F2_RELEASED);
  EXPECT_FALSE(a->is_visible());
  EXPECT_TRUE(a->regions.empty());
  EXPECT_TRUE(recording_entity_lists::holds(lists.calls, "forget_entity " + std::string(a->id.get_name().c_str())));
  const pooled_string name = a->id.get_name();
  entity* again = maker->create_entity(pooled_string("crate"), 0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->id.get_name(), name) << "it keeps its id";
  EXPECT_FALSE(again->flag_word2 & F2_RELEASED);
  EXPECT_TRUE(again->is_visible()) << "reset shows what has looks";
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 2) << "no clone made";
}

TEST_F(EntityMaker, an_entity_destroyed_by_the_world_leaves_the_cache) {
  write("props/crate.ent", "NEWENT node crate entity meshfile crate chunkend");
  entity* a = maker->create_entity(pooled_string("props\\crate"), 0);
  entity* b = maker->create_entity(pooled_string("crate"), 0);
  entity* c = maker->create_entity(pooled_string("crate"), 0);
  // Of the three, b is destroyed while in use and c after its release, so the cache has to let go
  // of an entity in either state. Only a is left, and it is in use, which is why the next request
  // cannot be given an old one.
  maker->release_entity(c);
  maker->destroy_entity(b);
  maker->destroy_entity(c);
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 1);
  entity* d = maker->create_entity(pooled_string("crate"), 0);
  EXPECT_NE(d, a) << "a clone: nothing released is left";
  EXPECT_FALSE(d->flag_word2 & F2_RELEASED);
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 2);
  // With every entity of the list gone the file is made again as the first request was.
  maker->destroy_entity(a);
  maker->destroy_entity(d);
  entity* e = maker->create_entity(pooled_string("crate"), 0);
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 1);
  // The remade entity has to be tied to its cache list again, or clearing the cache would not find
  // it.
  EXPECT_NE(e->maker_record, nullptr);
  maker->clear_cache();  // destroys e once, and nothing destroyed before
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 0);
}

TEST_F(EntityMaker, hand_held_items_are_refused_through_the_cache) {
  // Only the way through the cache is closed to hand-held items; those in an items list are made
  // from their files as usual.
  const std::string text = fatal_text([&] { maker->create_entity(pooled_string("items\\pistol"), 0x81); });
  EXPECT_NE(text.find("Don't add handheld items in scripts (items\\pistol).  Add them in ENX instead."),
            std::string::npos)
      << text;
}

TEST_F(EntityMaker, clearing_the_cache_destroys_the_non_items_first) {
  // The ammo is made first, so destroying in order of creation would fail this test.
  entity* ammo = maker->create_entity(pooled_string("items\\ammo"), 0);
  entity* crate = maker->create_entity(pooled_string("entities\\crate\\crate"), 0);
  // The names are copied as text because both entities are gone by the time they are looked up.
  const std::string ammo_name = ammo->id.get_name().c_str(), crate_name = crate->id.get_name().c_str();
  lists.calls.clear();
  maker->clear_cache();
  const auto crate_at = std::find(lists.calls.begin(), lists.calls.end(), "remove_entity " + crate_name);
  const auto ammo_at = std::find(lists.calls.begin(), lists.calls.end(), "remove_entity " + ammo_name);
  // Both removals must be found before their places are compared: a missing ammo call would give
  // the end of the list and pass as later.
  ASSERT_NE(crate_at, lists.calls.end());
  ASSERT_NE(ammo_at, lists.calls.end());
  EXPECT_LT(crate_at, ammo_at);
  EXPECT_EQ(maker->cached_count(pooled_string("CRATE")), 0);
  EXPECT_EQ(named(crate_name.c_str()), nullptr) << "destroyed";
}

// Kinds made by other subsystems: the readers see the construction flags, with bit 27 for some.
struct kind_reader {
  // The construction flags of each call in turn. They are static because the reader is installed
  // as a plain function pointer and has no object to keep them in.
  static inline std::vector<uint32_t> flags;
  static entity* read(chunk_file& file, const entity_id& id, uint32_t construction) {
    flags.push_back(construction);
    // Reads on to the end of the section, so that the maker finds the file where a real reader
    // would leave it.
    testing_support::recording_components::skip_section(file);
    // The flavor is the same for whatever keyword was read, as the test looks only at the flags
    // passed in.
    auto* e = new entity(id, entity_flavor::LIGHT_SOURCE, construction);
    if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_entity_to_list(e);
    return e;
  }
};

TEST_F(EntityMaker, other_kinds_go_to_the_worlds_readers) {
  entity_kind_readers& r = get_entity_kind_readers();
  for (auto reader : {&entity_kind_readers::read_light_source, &entity_kind_readers::read_lensflare,
                      &entity_kind_readers::read_neolight, &entity_kind_readers::read_turret,
                      &entity_kind_readers::read_manip_obj, &entity_kind_readers::read_scanner})
    r.*reader = &kind_reader::read;
  struct row {
    const char* keyword;
    bool movable;
  } rows[] = {
      {"light", false}, {"lensflar", true}, {"lensflare", true}, {"neolight", true},
      {"turret", false}, {"manip", true},   {"scanner", false},
  };
  int n = 0;
  kind_reader::flags.clear();
  for (const row& row_ : rows) {
    write("props/k.ent", std::string("NEWENT node k ") + row_.keyword + " x chunkend");
    // The file keeps its name from row to row, so without this the second row would be cloned from
    // the first and no reader called.
    lists.prototypes.clear();
    make("props\\k", ("K" + std::to_string(n++)).c_str());
    // Exactly one reader call per row, so the last entry is known to belong to this row.
    ASSERT_EQ(kind_reader::flags.size(), static_cast<size_t>(n));
    EXPECT_EQ((kind_reader::flags.back() & F1_MOVABLE) != 0, row_.movable) << row_.keyword;
  }
  // With no reader installed the kind is still recognised, and the report says which maker is
  // absent instead of calling the chunk unknown.
  r.read_sky = nullptr;
  write("props/s.ent", "NEWENT node s sky chunkend");
  const std::string text = fatal_text([&] { make("props\\s", "S"); });
  EXPECT_NE(text.find("S.ENT: 'sky' entities cannot be made: no maker of that kind is installed"), std::string::npos) << text;
}

// A conglomerate with two members, for the member file names.
class gate_conglomerate : public entity {
public:
  gate_conglomerate(const entity_id& identity, uint32_t construction)
      : entity(identity, entity_flavor::CONGLOMERATE, construction) {}
  // The base class is told the flavor, but code that asks the entity through this method needs the
  // answer as well.
  bool is_a_conglomerate() const override { return true; }
};

// Makes a conglomerate with two members. The members pointer has to be set before a file is read,
// since read uses it without a check. The parts are owned here and not by the conglomerate.
struct gate_reader {
  static inline testing_support::conglomerate_double* members = nullptr;
  static inline std::vector<std::unique_ptr<entity>> parts;
  static entity* read(chunk_file& file, const entity_id& id, uint32_t construction) {
    testing_support::recording_components::skip_section(file);
    auto* c = new gate_conglomerate(id, construction);
    for (const char* name : {"A", "B"}) {
      // Each id is the conglomerate's with the member's name added, GATEA and GATEB, so they are
      // different in the registry.
      parts.push_back(std::make_unique<entity>(entity_id((std::string(id.get_name().c_str()) + name).c_str()),
                                               uint32_t{0}));
      members->add(c, name, parts.back().get());
    }
    entity_maker::instance->add_to_world(c);
    return c;
  }
};

TEST_F(EntityMaker, a_conglomerates_members_are_named_after_its_file) {
  testing_support::conglomerate_double members;
  gate_reader::members = &members;
  get_entity_kind_readers().read_conglomerate = &gate_reader::read;
  write("props/gate.ent", "NEWENT node gate conglom chunkend");
  entity* gate = make("props\\Gate", "GATE");
  // The name is kept in lower case with its folder, and each member's file name is that same text
  // with the member's name in brackets.
  EXPECT_EQ(gate->file_name, "props\\gate");
  EXPECT_EQ(gate_reader::parts[0]->file_name, "props\\gate[A]");
  EXPECT_EQ(gate_reader::parts[1]->file_name, "props\\gate[B]");
  // The parts are static and would outlive the fixture and its registry, so they are deleted while
  // both still exist.
  gate_reader::parts.clear();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(EntityFileHooks, installing_replaces_and_removing_takes_out_exactly_the_entries_given) {
  const entity_file_hooks saved = get_entity_file_hooks();
  // Starts from an empty table, so that what is found later can only come from the two sets merged
  // here.
  set_entity_file_hooks(entity_file_hooks{});
  entity_file_hooks mine;
  mine.make_anim = [](entity&) {};
  entity_file_hooks other;
  other.make_anim = [](entity& e) { e.flag_word3 |= 0x2; };  // not the same code as mine
  other.damage_read = [](entity&, chunk_file&, const pooled_string&) {};
  merge_entity_file_hooks(mine);
  merge_entity_file_hooks(other);
  EXPECT_EQ(get_entity_file_hooks().make_anim, other.make_anim) << "an installed entry is replaced";
  // The make_anim entry now belongs to the other set. Removal compares each entry with the one
  // given and takes out only what is equal, so nothing changes.
  remove_entity_file_hooks(mine);
  EXPECT_EQ(get_entity_file_hooks().make_anim, other.make_anim) << "another library's entry stays";
  remove_entity_file_hooks(other);
  EXPECT_EQ(get_entity_file_hooks().make_anim, nullptr);
  EXPECT_EQ(get_entity_file_hooks().damage_read, nullptr);
  {
    merge_entity_file_hooks(mine);
    // The scope replaces make_anim and adds damage_read. Its end must undo both: the first goes
    // back to mine and the second to null.
    scoped_entity_file_hooks scoped(other);
    EXPECT_EQ(get_entity_file_hooks().damage_read, other.damage_read);
  }
  EXPECT_EQ(get_entity_file_hooks().make_anim, mine.make_anim) << "what was there comes back";
  EXPECT_EQ(get_entity_file_hooks().damage_read, nullptr);
  set_entity_file_hooks(saved);
}

// Works without the fixture, whose own maker would be a third one here, and so has to keep and put
// back the shared instance and hooks itself.
TEST(EntityMakerHooks, a_maker_that_is_not_the_current_one_leaves_the_shared_entries_alone) {
  const entity_file_hooks saved = get_entity_file_hooks();
  entity_maker* const saved_instance = entity_maker::instance;
  auto first = std::make_unique<entity_maker>();
  auto second = std::make_unique<entity_maker>();
  // The second maker took over as the current one when it was made. If the first cleared the
  // shared entries on its way out, the second would be left without its hooks.
  first.reset();
  EXPECT_EQ(entity_maker::instance, second.get());
  EXPECT_NE(get_entity_file_hooks().create_from_file, nullptr);
  EXPECT_NE(entity::release_to_maker, nullptr);
  EXPECT_NE(entity::leave_maker_cache, nullptr);
  // This one is current, so its end does take the entries out, and no pointer to a maker that is
  // gone stays behind.
  second.reset();
  EXPECT_EQ(get_entity_file_hooks().create_from_file, nullptr);
  EXPECT_EQ(entity::release_to_maker, nullptr);
  entity_maker::instance = saved_instance;
  set_entity_file_hooks(saved);
}

}  // namespace
}  // namespace zv
