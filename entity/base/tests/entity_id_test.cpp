/*
 * Follows a name on its way to a live entity. A fixed table supplies the names of flavors,
 * animation slots and signals; the registry turns the text of an id into a number and keeps the
 * live entities under those numbers. An id built from text asks the registry for its number, so a
 * registry must be in place before such an id is made, and the fixtures see to that. Calls that
 * end in a fatal report are run through fatal_text, which hands the report back for comparison.
 * Body part names, which map to indices of their own, come last.
 */
#include "entity/base/entity_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "core/signal/signal_manager.h"
#include "core/testing/reader_fixture.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_names.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using testing_support::entity_test;
using testing_support::fatal_text;

// ---- names table and flavors ----

TEST(EntityNames, the_table_holds_flavors_then_null_ignore_slots_and_signals_in_order) {
  struct entry {
    int index;
    const char* text;
  };
  // The anchors sit at the edges of each block: flavors at 0 to 28, the null and ignore entries at
  // 29 and 30, slots at 31 to 45 and signals at 46 to 83. An entry added or lost in the middle
  // shifts the later anchors and shows up here.
  const entry anchors[] = {
      {0, "CAMERA"},           {1, "ENTITY"},          {10, "CONGLOMERATE"},
      {17, "SWITCH"},          {28, "AI_CAMERA"},      {29, "null"},
      {30, "IGNORE_FLAVOR"},   {31, "ANIM_PRIMARY_A"}, {44, "ANIM_SCENE"},
      {45, "ANIM_LIPSYNC_A"},  {46, "entity::ACTIVATED_BY_CHARACTER"},
      {51, "entity::ANIM_ACTION"}, {54, "entity::ATTACK"}, {83, "entity::BEING_WEBBED"},
  };
  for (const entry& a : anchors) EXPECT_STREQ(entity_names_entry(a.index), a.text) << a.index;
  // The last signal is 37, at 46 + 37 = 83, so 84 is the first index past the table. Both ends
  // answer null instead of reading outside it.
  EXPECT_EQ(entity_names_entry(84), nullptr);
  EXPECT_EQ(entity_names_entry(-1), nullptr);
  for (int i = 0; i < entity_flavor_count; ++i) {
    EXPECT_STREQ(entity_flavor_name(static_cast<entity_flavor>(i)), entity_names_entry(i));
  }
  // A slot or signal number counts from the start of its own block, not of the table: slot 14 is
  // entry 45, signal 1 is entry 47.
  for (int i = 0; i < entity_anim_slot_count; ++i) EXPECT_STREQ(entity_anim_slot_name(i), entity_names_entry(31 + i));
  for (int i = 0; i < entity_signal_count; ++i) EXPECT_STREQ(entity_signal_name(i), entity_names_entry(46 + i));
}

// Failure is reported as NULL_FLAVOR, with no fatal report, so a caller has to test for it. The
// whole text must match: CAMER and CAMERAS both miss CAMERA.
TEST(EntityNames, a_flavor_is_found_only_by_its_exact_name) {
  struct lookup {
    const char* name;
    entity_flavor expected;
  };
  const lookup cases[] = {
      {"CAMERA", entity_flavor::CAMERA},
      {"CONGLOMERATE", entity_flavor::CONGLOMERATE},
      {"AI_CAMERA", entity_flavor::AI_CAMERA},
      {"CAMERAS", entity_flavor::NULL_FLAVOR},       // one character too many
      {"camera", entity_flavor::NULL_FLAVOR},        // case counts
      {"CAMER", entity_flavor::NULL_FLAVOR},
      {"", entity_flavor::NULL_FLAVOR},
      {"null", entity_flavor::NULL_FLAVOR},          // past the flavors: not a flavor
      {"IGNORE_FLAVOR", entity_flavor::NULL_FLAVOR},
  };
  for (const lookup& c : cases) EXPECT_EQ(entity_flavor_from_name(pooled_string(c.name)), c.expected) << c.name;
}

// ---- signals ----

TEST(EntitySignals, a_signal_id_is_the_first_name_that_ends_with_the_text) {
  struct lookup {
    const char* text;
    int id;
  };
  // Several names can share an ending, and then the lowest id wins, so a short text may pick an
  // unexpected signal. The empty text ends each name and therefore yields 0, a real signal id; no
  // match is 0xffff, not 0 or -1.
  const lookup cases[] = {
      {"DAMAGED", 1},
      {"::DAMAGED", 1},
      {"entity::DAMAGED", 1},
      {"L", 9},                  // "entity::FOOTSTEP_L" is the first name ending in L
      {"R", 0},                  // "entity::ACTIVATED_BY_CHARACTER"
      {"BEING_WEBBED", 37},
      {"", 0},
      {"damaged", 0xffff},       // bytes, not case-folded
      {"xentity::DAMAGED", 0xffff},  // longer than the name it ends like
      {"NOT_A_SIGNAL", 0xffff},
  };
  for (const lookup& c : cases) EXPECT_EQ(entity::get_signal_id(c.text), c.id) << c.text;
}

TEST(EntitySignals, the_names_register_with_their_ids) {
  testing_support::scoped_instance<signal_manager> manager;
  register_entity_signal_names();
  EXPECT_EQ(manager->find_signal(pooled_string("entity::ACTIVATED_BY_CHARACTER")), 0);
  EXPECT_EQ(manager->find_signal(pooled_string("entity::DAMAGED")), 1);
  EXPECT_EQ(manager->find_signal(pooled_string("entity::BEING_WEBBED")), 37);
  // From here on there is no manager instance to register with, although the one above is still in
  // scope. Registration then stops with a report and does not quietly skip the names.
  testing_support::scoped_no_instance<signal_manager> none;
  EXPECT_EQ(fatal_text([] { register_entity_signal_names(); }), "register_entity_signal_names: no signal manager\n");
}

class EntitySignaller : public entity_test {};

TEST_F(EntitySignaller, an_entity_has_38_signals_named_from_the_table_and_nothing_past_them) {
  entity e(entity_id("DOOR"), 0);
  // The list is built by this separate call, made before the signals are counted or fetched.
  e.construct_signal_list();
  EXPECT_EQ(e.signal_count(), 38);
  EXPECT_EQ(e.get_signal(entity::DAMAGED)->name(), "entity::DAMAGED");
  EXPECT_EQ(e.get_signal_name(37), "entity::BEING_WEBBED");
  // With 38 signals the last index is 37. An index outside the range, negative ones included,
  // gives an empty name and no report.
  EXPECT_TRUE(e.get_signal_name(38).empty());
  EXPECT_TRUE(e.get_signal_name(1000).empty());
  EXPECT_TRUE(e.get_signal_name(-1).empty());
  EXPECT_TRUE(e.is_entity());
  EXPECT_FALSE(e.is_trigger());
}

TEST_F(EntitySignaller, raising_sets_the_bit_that_pollers_read_and_clear) {
  entity e(entity_id("GUARD"), 0);
  e.raise_signal(entity::ANIM_ACTION);
  e.raise_signal(entity::ATTACK);
  // Bits are handed out from the top of the word: signal n sets bit 31 - n. ANIM_ACTION is table
  // entry 51, so signal 51 - 46 = 5 and bit 26; ATTACK is entry 54, signal 8 and bit 23.
  EXPECT_EQ(e.raised_mask_low, (1u << 26) | (1u << 23));
  e.clear_raised(entity::ANIM_ACTION);
  // Clearing takes away one signal's bit and leaves the others raised, so pollers of different
  // signals do not disturb each other.
  EXPECT_EQ(e.raised_mask_low, 1u << 23);
}

TEST_F(EntitySignaller, a_signal_error_names_the_entity_and_its_flavor) {
  entity e(entity_id("DOOR"), entity_flavor::SWITCH, uint32_t{0});
  const std::string report = fatal_text([&] { e.signal_error(2, pooled_string("no callback")); });
  // The lines come from the entity's id, its flavor's table name and the caller's text. The signal
  // number passed in, 2, does not appear.
  EXPECT_EQ(report, "Entity: DOOR\nFlavor: SWITCH\nno callback\n");
}

// ---- identities ----

class EntityId : public entity_test {};

TEST_F(EntityId, names_are_case_sensitive_and_unreg_is_minus_one) {
  const entity_id lower("door"), upper("DOOR"), again("door");
  EXPECT_NE(lower, upper);
  EXPECT_EQ(lower, again);
  EXPECT_EQ(entity_id("UNREG").number, -1);
  EXPECT_EQ(entity_id().number, -1);
  EXPECT_EQ(lower.get_name(), "door");
  EXPECT_EQ(upper.get_name(), "DOOR");
  // A number without a name can still be asked for one: it answers this fixed text, with no fatal
  // report.
  EXPECT_EQ(entity_id::from_number(4711).get_name(), "garbage");
}

TEST_F(EntityId, new_names_take_the_next_number) {
  // Declarators are initialized from left to right, so A is entered before B and the difference of
  // one is certain. The second A finds the existing entry and uses up no number.
  const entity_id a("A"), b("B"), a_again("A");
  EXPECT_EQ(b.number, a.number + 1);
  EXPECT_EQ(a_again.number, a.number);
}

TEST_F(EntityId, unique_names_count_up_and_reuse_an_existing_name) {
  const entity_id first = entity_id::make_unique();
  const entity_id second = entity_id::make_unique();
  const std::string a = first.get_name().c_str(), b = second.get_name().c_str();
  // The prefix is 7 characters long, which is why substr(7) below leaves just the counter:
  // "_ENTID_12" gives 12.
  ASSERT_EQ(a.rfind("_ENTID_", 0), 0u);
  EXPECT_EQ(std::stoi(b.substr(7)), std::stoi(a.substr(7)) + 1);
  EXPECT_NE(first, second);

  // A name already read from a file is taken, not entered twice.
  const int next = std::stoi(b.substr(7)) + 1;
  // Enters by hand the name the counter will reach next. make_unique then returns the id already
  // held under it, so its result can equal an id that came from elsewhere.
  const entity_id from_file(("_ENTID_" + std::to_string(next)).c_str());
  EXPECT_EQ(entity_id::make_unique(), from_file);
}

TEST_F(EntityId, forgetting_a_number_without_a_name_is_fatal) {
  // No name was entered under 9999. Unlike get_name, which tolerates such a number, forget treats
  // it as an error and reports the number, having no name to print.
  EXPECT_EQ(fatal_text([] { entity_id::forget(9999); }), "Tried to delete unrecognized entity_id: 9999\n");
}

class EntityIdReading : public testing_support::reader_test {
protected:
  // Reading turns text into ids, so the registry has to exist for as long as the test body runs.
  testing_support::scoped_instance<entity_registry> registry;
};

TEST_F(EntityIdReading, names_read_from_a_file_are_upper_cased) {
  const std::string name = write_case(fixture("names.txt"));
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  std::vector<entity_id> ids(5);
  // Each read takes the next name from the file, so the expectations below depend on the order of
  // names in the fixture.
  for (entity_id& id : ids) id.read(file);
  // An id built in code keeps its case. It equals one read from a file only if it is written in
  // capitals here, because reading has already folded the file's text.
  EXPECT_EQ(ids[0], entity_id("DOOR"));
  EXPECT_EQ(ids[1], ids[0]);
  EXPECT_EQ(ids[2].get_name(), "SIDE GATE");
  EXPECT_EQ(ids[3].number, -1);
  EXPECT_EQ(ids[4].number, -1);  // "unreg" read as UNREG
}

// ---- the registry of live entities ----

class EntityRegistry : public entity_test {};

TEST_F(EntityRegistry, live_entities_are_found_by_id_and_kind) {
  entity door(entity_id("DOOR"), entity_flavor::SWITCH, uint32_t{0});
  const entity_id missing("NOBODY");
  struct lookup {
    const char* name;
    entity_id id;
    entity_flavor flavor;
    // Excuses an absent entity and nothing else: a live one of the wrong flavor is fatal even when
    // this is true, as the last row shows.
    bool may_be_missing;
    entity* found;       // when no report
    const char* report;  // the fatal report, or null
  };
  // IGNORE_FLAVOR switches the kind check off, so the SWITCH door is found by it as well as by its
  // own flavor.
  const lookup cases[] = {
      {"own kind", door.id, entity_flavor::SWITCH, false, &door, nullptr},
      {"any kind", door.id, entity_flavor::IGNORE_FLAVOR, false, &door, nullptr},
      {"missing, allowed", missing, entity_flavor::IGNORE_FLAVOR, true, nullptr, nullptr},
      {"missing", missing, entity_flavor::IGNORE_FLAVOR, false, nullptr, "Unable to find entity NOBODY\n"},
      {"other kind", door.id, entity_flavor::CAMERA, false, nullptr, "Entity DOOR is not a CAMERA\n"},
      {"other kind, missing allowed", door.id, entity_flavor::ITEM, true, nullptr, "Entity DOOR is not a ITEM\n"},
  };
  for (const lookup& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.report == nullptr) {
      EXPECT_EQ(registry->find_entity(c.id, c.flavor, c.may_be_missing), c.found);
    } else {
      EXPECT_EQ(fatal_text([&] { registry->find_entity(c.id, c.flavor, c.may_be_missing); }), c.report);
    }
  }
}

TEST_F(EntityRegistry, an_unregistered_entity_never_touches_the_registry) {
  const int names = registry->name_count();
  {
    entity loose(entity_id(), 0);
    // Checked while the entity is alive, to show that construction files nothing. The checks after
    // the scope show the same for destruction, which must not try to forget a name for id -1.
    EXPECT_EQ(registry->live_count(), 0);
  }
  EXPECT_EQ(registry->live_count(), 0);
  EXPECT_EQ(registry->name_count(), names);
}

TEST_F(EntityRegistry, a_second_live_entity_with_one_name_is_fatal) {
  entity first(entity_id("CRATE"), 0);
  test_support::report_capture capture;
  // Making the id CRATE twice is allowed and gives equal ids; it is the second live entity under
  // that id that is refused.
  EXPECT_THROW(entity second(entity_id("CRATE"), 0), fatal_trap);
  EXPECT_EQ(capture.debug_output, "Same entity name appears twice: CRATE\n");
}

TEST_F(EntityRegistry, destroying_an_entity_frees_its_name_for_the_next_one) {
  int32_t number;
  {
    entity crate(entity_id("CRATE"), 0);
    // Kept aside because the entity and its id are gone by the time the number is looked up again.
    number = crate.id.number;
    EXPECT_EQ(registry->find_entity(crate.id, entity_flavor::ENTITY, false), &crate);
  }
  // Destruction removes the name along with the entity, so an id kept past that point no longer
  // names anything. Making the id again enters the name afresh.
  EXPECT_EQ(entity_id::from_number(number).get_name(), "garbage");
  EXPECT_EQ(registry->live_count(), 0);
  entity again(entity_id("CRATE"), 0);
  EXPECT_EQ(registry->find_entity(entity_id("CRATE"), entity_flavor::ENTITY, false), &again);
}

TEST(EntityRegistryMissing, named_ids_need_the_registry) {
  testing_support::scoped_no_instance<entity_registry> none;
  // Text needs the registry to become a number, so its absence is fatal. The default id is already
  // -1 and asks for nothing, which lets an unregistered entity live without a registry.
  EXPECT_EQ(fatal_text([] { entity_id id("DOOR"); }), "entity_id: the entity registry does not exist\n");
  entity loose(entity_id(), 0);  // id -1 needs none
  EXPECT_EQ(loose.id.get_name(), "garbage");
}

// ---- body parts ----

class BodyPartTable : public entity_test {};

TEST_F(BodyPartTable, parts_and_skeleton_names_share_indices) {
  struct lookup {
    const char* name;
    uint16_t index;
  };
  const lookup cases[] = {
      {"WAIST", 0},   {"RIGHT_UPPER_LEG", 1}, {"CHEST", 10}, {"LEFT_HAND", 18}, {"NECK", 19}, {"HEAD", 20},
      {"JAW", 21},    {"PELVIS", 0},          {"R_THIGH", 1}, {"SPINE2", 10},   {"L_HAND", 18},
      {"waist", 0xffff}, {"TAIL", 0xffff},
  };
  // A part and its skeleton name lead to one index: WAIST and PELVIS are both 0, CHEST and SPINE2
  // both 10. Case counts, and an unknown name gives 0xffff.
  for (const lookup& c : cases) EXPECT_EQ(body_parts->find(c.name), c.index) << c.name;
  // Size counts indices 0 to 21, not names, so the skeleton names add nothing to it. Going back
  // from an index gives the part name, WAIST and not PELVIS.
  EXPECT_EQ(body_parts->size(), 22);
  EXPECT_EQ(body_parts->name_of(0), "WAIST");
  EXPECT_EQ(body_parts->name_of(22), "NO_ID");
}

TEST_F(BodyPartTable, a_new_name_is_appended_and_an_alias_keeps_an_existing_index) {
  EXPECT_EQ(body_parts->find_or_add("TAIL"), 22);
  EXPECT_EQ(body_parts->find_or_add("TAIL"), 22);
  EXPECT_EQ(body_parts->add_alias(pooled_string("TAIL_TIP"), 22), 22);
  // The returned index is the one in force, which may differ from the one asked for: 3 was
  // requested, but HEAD stays at 20.
  EXPECT_EQ(body_parts->add_alias(pooled_string("HEAD"), 3), 20);  // present: keeps its own
  // TAIL added one index to the 22; the alias TAIL_TIP shares it and added none.
  EXPECT_EQ(body_parts->size(), 23);
  body_parts->clear();
  EXPECT_EQ(body_parts->find("WAIST"), 0xffff);
}

}  // namespace
}  // namespace zv
