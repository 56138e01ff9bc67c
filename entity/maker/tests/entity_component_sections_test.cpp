// The component sections of an extension file read by the components' own readers: the animation
// table, the damage and the sound sections of a made entity, and what its clone shares and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/anim/anim_interface.h"
#include "entity/damage/area_damage_search.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "visual/testing/fake_anim.h"

namespace zv {
namespace {

using namespace testing_support;

// Runs the animation, sound and damage section readers on small files that the tests write, with
// doubles standing in for the sound system and the animation player. The constructor installs the
// readers' hooks, so they are in place before a test makes its first entity. That first make reads
// the files and leaves a prototype; a second make of the same name under another id clones it. The
// tests then compare the two for what is shared, what is copied, and whether later play on the
// first leaks into the second.
class EntityComponentSections : public entity_file_test {
protected:
  // The order of the two define_sound calls fixes the sound numbers the first test expects: STEP1
  // is 1 and CRASH is 2. A further sound belongs after them.
  EntityComponentSections() {
    install_anim_file_hooks();
    install_sound_file_hooks();
    install_damage_hooks();
    aud.define_sound("STEP1");
    aud.define_sound("CRASH");
  }
  // The area damage hooks live outside the fixture and would outlast it, so they are emptied for
  // the next test.
  ~EntityComponentSections() override { installed_area_damage_hooks() = area_damage_hooks{}; }

  aud_double aud;
  fake_anim_player player;
};

TEST_F(EntityComponentSections, an_entitys_sections_make_its_components_and_its_clone_shares_them) {
  write("entities/guard.ent", "NEWENT node guard entity chunkend");
  // Each pair is the current value, then the maximum: "armor_points 10 50" starts the guard at 10
  // out of 50.
  write("entities/guard.enx",
        "animation: ani_file entities\\guard.tbl chunkend\n"
        "damage_interface: hit_points 100 100 armor_points 10 50 remain_visible destroy_sound sfx\\crash.wav "
        "chunkend\n"
        "sound_interface: max_voices 2 sound_groups: soundgrp: name FOOTSTEP history 1\n"
        "  sound: file sfx\\step1.wav chunkend chunkend chunkend chunkend\n");
  write("entities/guard.tbl", "animations: anim HIT anim_set 1 anim_file hit damage 5 chunkend chunkend chunkend");
  entity* guard = make("guard", "GUARD_1");
  ASSERT_NE(guard, nullptr);

  ASSERT_TRUE(guard->anim);
  // Starts at 0 so that the 5 found afterwards must have come from the table's "damage 5".
  int damage = 0;
  EXPECT_EQ(guard->anim->choose_anim("HIT", &damage, nullptr, nullptr, nullptr), "hit.anml");
  EXPECT_EQ(damage, 5);
  // The table names just "hit"; the player is asked for it in the table's own folder with the
  // extension added, and one time.
  EXPECT_EQ(player.loaded, (std::vector<std::string>{"entities\\hit.anml"}));

  ASSERT_TRUE(guard->damage);
  EXPECT_EQ(guard->get_hit_points(), 100.0f);
  EXPECT_EQ(guard->damage->armor_points.value, 10);
  EXPECT_EQ(guard->damage->armor_points.max, 50);
  EXPECT_EQ(guard->damage->destroy_sound, 2);
  EXPECT_TRUE(guard->damage->flags & damage_interface::REMAIN_VISIBLE);

  ASSERT_TRUE(guard->sound);
  EXPECT_EQ(guard->sound->max_voices, 2);
  ASSERT_NE(guard->sound->find_group("FOOTSTEP"), nullptr);
  EXPECT_EQ(guard->sound->find_group("FOOTSTEP")->sounds.at(0).source, 1);

  entity* clone = make("guard", "GUARD_2");
  ASSERT_NE(clone, guard);
  ASSERT_TRUE(clone->anim && clone->sound && clone->damage);
  EXPECT_EQ(clone->anim->table, guard->anim->table);
  EXPECT_EQ(clone->sound->groups, guard->sound->groups);
  // One reference for each of the two entities. The groups are shared by pointer, so a change to
  // them through one entity shows in the other, unlike the hit points, which are held per entity.
  EXPECT_EQ(guard->sound->groups->references, 2);
  EXPECT_EQ(clone->damage->hit_points.max, 100);
  EXPECT_EQ(clone->damage->flags, guard->damage->flags);
  // Both take part in the area search.
  EXPECT_EQ(damage_interface::area_damage(guard->get_abs_position(), 1.0f, 0, false), 2);
}

// What play does to the first entity of a file, and what a later entity of the file must show.
struct played_case {
  const char* name;
  void (*play)(entity& first);
  // Must hold for an untouched entity and fail for a played one; the test checks both, which
  // proves that play really changed something.
  bool (*fresh)(const entity& later);
};
const played_case played_cases[] = {
    {"smashed_and_hidden", [](entity& e) { e.set_visible(false); }, [](const entity& e) { return e.is_visible(); }},
    {"beaten_to_no_hit_points", [](entity& e) { e.damage->hit_points.set(0); },
     [](const entity& e) { return e.damage->hit_points.value == 100; }},
    {"armour_spent_and_turned_off",
     [](entity& e) {
       e.damage->armor_points.set(0);
       e.set_ifc_num(packed_name("ALLOW_ARMOR"), 0.0f);
     },
     [](const entity& e) {
       // 10 is the file's starting value, not its maximum of 50, so a clone that was simply filled
       // up would fail here.
       return e.damage->armor_points.value == 10 && (e.damage->flags & damage_interface::ARMOR_OFF) == 0;
     }},
    {"made_a_door_and_not_targetable",
     [](entity& e) { e.flag_word2 |= F2_NOT_TARGETABLE | F2_DOOR; },
     [](const entity& e) { return (e.flag_word2 & (F2_NOT_TARGETABLE | F2_DOOR)) == 0; }},
};

TEST_F(EntityComponentSections, later_entities_of_a_file_start_from_the_files_state_not_the_played_firsts) {
  write("entities/crate.ent", "NEWENT node crate entity chunkend");
  write("entities/crate.enx", "damage_interface: hit_points 100 100 armor_points 10 50 chunkend\n");
  for (const played_case& c : played_cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("CRATE_") + c.name;
    entity* first = make("entities\\crate", id.c_str());
    ASSERT_TRUE(first->damage);
    c.play(*first);
    entity* clone = make("entities\\crate", (id + "_2").c_str());
    ASSERT_NE(clone, first);
    EXPECT_TRUE(c.fresh(*clone)) << "a clone of the file's prototype";
    EXPECT_FALSE(c.fresh(*first)) << "the first keeps what play made of it";
    // Through the cache: its first is the clone above, played on as well.
    entity* handed = maker->create_entity(pooled_string("entities\\crate"), 0);
    // The handed entity is played on but not released, so the next request cannot reuse it and has
    // to make a new clone.
    c.play(*handed);
    entity* next = maker->create_entity(pooled_string("entities\\crate"), 0);
    ASSERT_NE(next, handed);
    EXPECT_TRUE(c.fresh(*next)) << "a new entity of the cache";
    // The cached entities go first, then the prototype entry. With the entry gone, the next case
    // reads the file again and its first entity is a true first, not a clone of this case's.
    maker->clear_cache();
    lists.prototypes.clear();
  }
}

}  // namespace
}  // namespace zv
