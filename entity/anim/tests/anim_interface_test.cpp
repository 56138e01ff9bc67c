// The animation table: reading table files (sets, weights, hit data, the animation lists they
// load), sharing, and the three ways of choosing an alternative.
#include "entity/anim/anim_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/random.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/tests/entity_support.h"
#include "visual/testing/fake_anim.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test one entity without an animation component, a fake player that records which
// lists are loaded, and a helper that turns table text into a loaded file.
class AnimInterface : public testing_support::reader_test {
protected:
  // The fixed seed makes the random picks the same on every run.
  AnimInterface() : e(entity_id(), uint32_t{0}) { zv_srand(5); }

  // Writes a table file under anims\ and loads it into the entity's table.
  anim_interface& load(const std::string& text, bool append = false, entity* target = nullptr) {
    // Each call writes a new file, t0, t1 and so on. The counter moves on before the load, so the
    // name to open uses files_ - 1, and a fatal load still uses up its number.
    write("anims/t" + std::to_string(files_++) + ".tbl", text);
    anim_interface& a = create_anim_interface(target != nullptr ? *target : e);
    a.load_file(pooled_string(("anims\\t" + std::to_string(files_ - 1) + ".tbl").c_str()), append);
    return a;
  }

  // Members are built in this order and destroyed in reverse, so the registry, the body part table
  // and the player exist for the whole life of the entity.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  testing_support::fake_anim_player player;
  entity e;
  int files_ = 0;
};

// Covers two sets: HIT_LIGHT with a named and an unnamed alternative, and DEATH written on a
// single line. The mixed-case DAMAGE and Recover_Time check that keys are accepted in any case.
constexpr const char* hit_table =
    "animations:\n"
    "  anim HIT_LIGHT\n"
    "    anim_set 1.0\n"
    "      anim_file hit_a\n"
    "      DAMAGE 10 Recover_Time 0.5 recover_var 0.25\n"
    "      small_hit\n"
    "    chunkend\n"
    "    anim_set 0.0\n"
    "      reverse\n"
    "    chunkend\n"
    "  chunkend\n"
    "  anim DEATH anim_set 2 anim_file die death_blow chunkend chunkend\n"
    "chunkend\n";

TEST_F(AnimInterface, a_table_file_gives_its_sets_and_loads_their_lists) {
  anim_interface& a = load(hit_table);
  ASSERT_NE(a.table, nullptr);
  EXPECT_EQ(a.table->references, 1);
  ASSERT_EQ(a.table->sets.size(), 2u);
  const node_vector<anim_entry>& hit = a.table->sets.at("HIT_LIGHT");
  ASSERT_EQ(hit.size(), 2u);
  EXPECT_FLOAT_EQ(hit[0].weight, 1.0f);
  EXPECT_STREQ(hit[0].name, "hit_a");
  EXPECT_EQ(hit[0].damage, 10);
  EXPECT_FLOAT_EQ(hit[0].recover_time, 0.5f);
  EXPECT_FLOAT_EQ(hit[0].recover_var, 0.25f);
  EXPECT_EQ(hit[0].flags, ANIM_SMALL_HIT);
  // An alternative without a file belongs to its set with the defaults, and loads nothing.
  EXPECT_STREQ(hit[1].name, "");
  EXPECT_EQ(hit[1].damage, 0);
  EXPECT_FLOAT_EQ(hit[1].recover_time, -1.0f);
  EXPECT_FLOAT_EQ(hit[1].recover_var, -1.0f);
  EXPECT_EQ(hit[1].flags, ANIM_REVERSE);
  // The lists come in file order with the table file's own folder in front, as no animation_root
  // is given.
  EXPECT_THAT(player.loaded, ElementsAre("anims\\hit_a.anml", "anims\\die.anml"));
}

// The second root replaces the first and is not added to it. It is joined without a separator, so
// x and run give xrun.anml.
TEST_F(AnimInterface, the_animation_root_replaces_the_folder_as_it_is) {
  load("animation_root chars\\thug\\ animations: anim A anim_set 1 anim_file walk chunkend chunkend chunkend "
       "animation_root x animations: anim B anim_set 1 anim_file run chunkend chunkend chunkend");
  EXPECT_THAT(player.loaded, ElementsAre("chars\\thug\\walk.anml", "xrun.anml"));
}

// Only add_anim makes a table, and a file without alternatives never gets there.
TEST_F(AnimInterface, a_file_with_only_an_animation_root_makes_no_table) {
  EXPECT_EQ(load("animation_root chars\\").table, nullptr);
}

// The expected bits are written as numbers and not as enum names, so a changed enum value fails
// here. LARGE_HIT and Knock_Down also check that case is ignored.
TEST_F(AnimInterface, every_flag_key_sets_its_bit) {
  struct row {
    const char* key;
    uint32_t bit;
  } rows[] = {
      {"prone_hit", 0x1},          {"explosive", 0x10},         {"r_hand", 0x20},
      {"l_hand", 0x40},            {"r_foot", 0x80},            {"l_foot", 0x100},
      {"taunt", 0x200},            {"multi_hit", 0x400},        {"small_hit", 0x800},
      {"medium_hit", 0x1000},      {"big_hit", 0x2000},         {"LARGE_HIT", 0x2000},
      {"reverse", 0x4000000},      {"force_tween", 0x8000000},  {"force_no_tween", 0x10000000},
      {"knock_down_front", 0x20000000}, {"knock_down_back", 0x40000000}, {"Knock_Down", 0x40000000},
      {"death_anim", 0x80000000},  {"death_blow", 0x80000000},
  };
  std::string text = "animations: anim S\n";
  for (const row& r : rows) text += std::string("anim_set 1 ") + r.key + " chunkend\n";
  text += "chunkend chunkend\n";
  const node_vector<anim_entry>& set = load(text).table->sets.at("S");
  // The rows are compared by position, which relies on the set keeping its alternatives in file
  // order; unequal sizes would make the indexing below invalid.
  ASSERT_EQ(set.size(), std::size(rows));
  for (size_t i = 0; i < set.size(); ++i) EXPECT_EQ(set[i].flags, rows[i].bit) << rows[i].key;
}

// Row i is loaded from file ti.tbl, so the order of the rows must match the numbers in their
// messages; the messages show the name in upper case without folder or extension. The first three
// rows show that section words must match in case, and Wobble that a bad key is reported as
// written.
TEST_F(AnimInterface, structural_errors_are_fatal_and_name_the_file) {
  struct row {
    const char* text;
    const char* message;
  } rows[] = {
      {"ANIMATIONS: chunkend", "Bad chunk ID 'ANIMATIONS:' in T0!"},
      {"animations: Anim S chunkend chunkend", "Bad chunk ID 'Anim' in 'animations:' section of T1!"},
      {"animations: anim S ANIM_SET 1 chunkend chunkend chunkend", "Bad chunk ID 'ANIM_SET' in 'anim' section of T2!"},
      {"animations: anim S anim_set 1 Wobble chunkend chunkend chunkend",
       "Bad chunk ID 'Wobble' in 'anim_set:' section (S) of T3!"},
      {"animations: anim S anim_set 1 anim_file a_name_of_thirty_two_characters_ chunkend chunkend chunkend",
       "T4: anim_file 'a_name_of_thirty_two_characters_' in set S is longer than 31 characters"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_THAT(fatal_text([&] { load(r.text); }), HasSubstr(r.message));
  }
  // Calls load_file directly, because the fixture's load would create the file first.
  EXPECT_THAT(fatal_text([&] { create_anim_interface(e).load_file(pooled_string("anims\\none.tbl"), false); }),
              HasSubstr("File 'anims\\none.tbl' not found!"));
  // Thirty-one characters fit.
  load("animations: anim S anim_set 1 anim_file a_name_of_thirty_one_characters chunkend chunkend chunkend");
  EXPECT_STREQ(e.anim->table->sets.at("S")[0].name, "a_name_of_thirty_one_characters");
}

// Follows one table through two holders. Appending through the first gives three sets, HIT_LIGHT,
// DEATH and WALK, which the second sees as well; a plain load through the second then leaves only
// RUN for both.
TEST_F(AnimInterface, a_load_that_does_not_append_empties_the_shared_table_for_every_sharer) {
  anim_interface& mine = load(hit_table);
  entity other(entity_id(), uint32_t{0});
  anim_interface& theirs = create_anim_interface(other);
  theirs.share_table(mine);
  EXPECT_EQ(mine.table->references, 2);
  load("animations: anim WALK anim_set 1 anim_file walk chunkend chunkend chunkend", true);
  EXPECT_EQ(theirs.table->sets.size(), 3u);
  load("animations: anim RUN anim_set 1 anim_file run chunkend chunkend chunkend", false, &other);
  // The same pointer proves that the load emptied the table in place and did not give the second
  // component a table of its own.
  EXPECT_EQ(mine.table, theirs.table);
  ASSERT_EQ(mine.table->sets.size(), 1u);
  EXPECT_EQ(mine.table->sets.count("RUN"), 1u);
  // Removing one component drops only its reference, so the count goes from 2 to 1 and the table
  // lives on.
  other.delete_anim_interface();
  EXPECT_EQ(mine.table->references, 1);
  // Sharing a component without a table leaves none.
  entity bare(entity_id(), uint32_t{0});
  // Here the last reference is given up, so the table is freed and must not be used through an
  // older pointer.
  mine.share_table(create_anim_interface(bare));
  EXPECT_EQ(mine.table, nullptr);
}

// All weights are 0, so the target is 0 and the first alternative is reached whatever the random
// number. The two unnamed ones are passed over, third is answered, and fourth is not reached.
TEST_F(AnimInterface, a_pick_that_has_no_name_hands_on_to_the_next_named_one) {
  anim_interface& a = create_anim_interface(e);
  a.add_anim("S", 0.0f, "", 1, 0.1f, 0.2f, 0x1);
  a.add_anim("S", 0.0f, "", 2, 0.3f, 0.4f, 0x2);
  a.add_anim("S", 0.0f, "third", 3, 0.5f, 0.6f, 0x4);
  a.add_anim("S", 0.0f, "fourth", 4, 0.7f, 0.8f, 0x8);
  int damage = 0;
  float time = 0, var = 0;
  unsigned flags = 0;
  EXPECT_EQ(a.choose_anim("S", &damage, &time, &var, &flags), "third.anml");
  EXPECT_EQ(damage, 3);
  EXPECT_FLOAT_EQ(time, 0.5f);
  EXPECT_FLOAT_EQ(var, 0.6f);
  EXPECT_EQ(flags, 0x4u);
  EXPECT_EQ(a.choose_anim("S", nullptr, nullptr, nullptr, nullptr), "third.anml");
  // Only unnamed alternatives: nothing, with the last one's values written.
  a.add_anim("U", 1.0f, "", 7, 0, 0, 0);
  a.add_anim("U", 1.0f, "", 8, 0, 0, 0);
  // Either alternative may be picked, but the first hands on to the second, so damage ends at 8
  // both times.
  EXPECT_EQ(a.choose_anim("U", &damage, nullptr, nullptr, nullptr), "");
  EXPECT_EQ(damage, 8);
}

TEST_F(AnimInterface, choosing_from_a_set_not_in_the_table_adds_it_empty) {
  anim_interface& a = create_anim_interface(e);
  // The value 42 shows that the outputs are left alone when there is no alternative to take them
  // from.
  int damage = 42;
  EXPECT_EQ(a.choose_anim("S", &damage, nullptr, nullptr, nullptr), "");  // no table at all
  // Without a table the choice returns early and does not make one just to hold the empty set.
  EXPECT_EQ(a.table, nullptr);
  a.add_anim("S", 1.0f, "a", 0, 0, 0, 0);
  EXPECT_EQ(a.choose_anim("MISSING", &damage, nullptr, nullptr, nullptr), "");
  EXPECT_EQ(damage, 42);
  EXPECT_EQ(a.table->sets.count("MISSING"), 1u);
  EXPECT_EQ(a.choose_anim_by_value("OTHER", 5, &damage, nullptr, nullptr, nullptr), "");
  EXPECT_EQ(a.table->sets.count("OTHER"), 1u);
  // The look-up by position adds nothing.
  EXPECT_EQ(a.extract_given_anim_info_id_map_anim("THIRD", 0, &damage, nullptr, nullptr, nullptr), "");
  EXPECT_EQ(a.table->sets.count("THIRD"), 0u);
}

// The weights 1 and 3 add up to 4, so common should come up in three quarters of the picks. Over
// 4000 picks the standard deviation is about 0.007, which puts the tolerance of 0.03 at more than
// four deviations.
TEST_F(AnimInterface, weights_set_the_chances) {
  anim_interface& a = create_anim_interface(e);
  a.add_anim("S", 1.0f, "rare", 0, 0, 0, 0);
  a.add_anim("S", 3.0f, "common", 0, 0, 0, 0);
  int common = 0;
  // The comparison counts as 0 or 1, so the sum is the number of common picks.
  for (int i = 0; i < 4000; ++i) common += a.choose_anim("S", nullptr, nullptr, nullptr, nullptr) == "common.anml";
  EXPECT_NEAR(common / 4000.0, 0.75, 0.03);
}

TEST_F(AnimInterface, the_pick_by_position_warns_outside_the_set) {
  anim_interface& a = load(hit_table);
  int damage = 0;
  unsigned flags = 0;
  EXPECT_EQ(a.extract_given_anim_info_id_map_anim("HIT_LIGHT", 0, &damage, nullptr, nullptr, &flags), "hit_a.anml");
  EXPECT_EQ(damage, 10);
  EXPECT_EQ(flags, ANIM_SMALL_HIT);
  // Index 1 is the unnamed alternative: the answer is empty, yet its flags are written and no next
  // one is tried.
  EXPECT_EQ(a.extract_given_anim_info_id_map_anim("HIT_LIGHT", 1, nullptr, nullptr, nullptr, &flags), "");
  EXPECT_EQ(flags, ANIM_REVERSE);
  // The set has the indices 0 and 1, so these are the nearest values outside it on either side.
  for (int index : {-1, 2}) {
    // Made anew for each index, so that a warning from the previous round cannot satisfy the
    // check.
    test_support::report_capture capture;
    EXPECT_EQ(a.extract_given_anim_info_id_map_anim("HIT_LIGHT", index, &damage, nullptr, nullptr, nullptr), "");
    EXPECT_THAT(capture.debug_output, HasSubstr("extract_given_anim_info_id_map_anim(HIT_LIGHT," +
                                                std::to_string(index) +
                                                "): given index is out of range for given state"));
  }
}

// The heaviest alternative is neither first nor last, and the weight 2 appears twice, so the
// answers depend on the comparisons and not merely on position.
TEST_F(AnimInterface, the_pick_by_value_takes_the_largest_weight_not_above_it) {
  anim_interface& a = create_anim_interface(e);
  a.add_anim("S", 5.0f, "five", 5, 0, 0, 0);
  a.add_anim("S", 2.0f, "two", 2, 0, 0, 0);
  a.add_anim("S", 8.0f, "eight", 8, 0, 0, 0);
  a.add_anim("S", 2.0f, "two_again", 22, 0, 0, 0);
  struct row {
    int value;
    // Value 5 shows that an equal weight qualifies, 7 that eight is still too heavy, and 10 that
    // the largest weight wins when all qualify.
    const char* answer;
  } rows[] = {{5, "five.anml"}, {7, "five.anml"}, {10, "eight.anml"}, {3, "five.anml"}, {1, "five.anml"}};
  // 3 and 1: "two" and "two_again" weigh less than the first alternative, which stays the best.
  for (const row& r : rows) EXPECT_EQ(a.choose_anim_by_value("S", r.value, nullptr, nullptr, nullptr, nullptr), r.answer) << r.value;
  a.add_anim("T", 2.0f, "two", 2, 0, 0, 0);
  // An unnamed winner is final here: the answer is empty although a named alternative of equal
  // weight exists, unlike choose_anim, which hands on to a later named one.
  a.add_anim("T", 2.0f, "", 3, 0, 0, 0);
  int damage = 0;
  EXPECT_EQ(a.choose_anim_by_value("T", 2, &damage, nullptr, nullptr, nullptr), "");
  EXPECT_EQ(damage, 3);  // the later of equal weights wins
}

TEST_F(AnimInterface, the_entity_file_hooks_make_load_and_share) {
  // The hooks are shared by the whole program, so a copy is taken here and put back at the end to
  // keep other tests unaffected.
  const entity_file_hooks saved = get_entity_file_hooks();
  install_anim_file_hooks();
  write("anims/h.tbl", hit_table);
  get_entity_file_hooks().make_anim(e);
  ASSERT_TRUE(e.anim);
  get_entity_file_hooks().anim_load_file(e, pooled_string("anims\\h.tbl"), false);
  entity clone(entity_id(), uint32_t{0});
  // The clone has no component yet, so the hook has to make one before it can share the table.
  get_entity_file_hooks().anim_share_table(clone, e);
  ASSERT_TRUE(clone.anim);
  EXPECT_EQ(clone.anim->table, e.anim->table);
  set_entity_file_hooks(saved);
}

}  // namespace
}  // namespace zv
