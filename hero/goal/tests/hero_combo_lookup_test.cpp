// The new-combo prompt's look-up: the first player's hero's combo move of that lock name gives the
// style bonus; without a hero, an AI or a table the look-up is fatal.
#include <gtest/gtest.h>

#include <string>

#include "ai/combos/combo_table.h"
#include "entity/base/tests/entity_support.h"
#include "hero/goal/tests/goal_fixture.h"
#include "scriptlib/widgets/hero_combo_lookup.h"

namespace zv {
namespace {

// Checks the look-up that turns a lock name into a style bonus by way of the hero in the world's
// first slot and his AI's combo table. The look-up sits in a global table of functions, so the
// fixture saves that table before installing its own entry and puts it back afterwards. One test
// fills the slot and the combo table; the other leaves out first the hero, then the table.
class HeroComboLookup : public testing_support::goal_test {
protected:
  HeroComboLookup() : saved_(hero_combo_lookup_table()) { install_hero_combo_lookup(); }
  ~HeroComboLookup() override {
    // This body runs before the base fixture's destructor clears the entities, so the slot is
    // emptied while the hero still exists.
    if (world != nullptr) world->heroes[0] = nullptr;
    hero_combo_lookup_table() = saved_;
  }
  hero_combo_lookup saved_;
};

TEST_F(HeroComboLookup, the_heros_move_of_that_lock_name_gives_the_style_bonus) {
  make_goal_hero();
  // The table has to be made before find_move is called through the combos pointer below.
  hero_ai().ensure_combo_table();
  const struct {
    const char* move;
    const char* lock;
    int32_t style;
  } moves[] = {{"JAB", "COMBO_JKP", 12}, {"UPPERCUT", "COMBO_PPK", 31}};
  for (const auto& m : moves) {
    // The move is taken by reference, so the edits land in the hero's own table, where the look-up
    // finds them.
    combo_move& move = hero_ai().combos->find_move(packed_name(m.move));
    move.lock_name = packed_name(m.lock);
    move.style_index = m.style;
  }
  world->heroes[0] = hero;
  ASSERT_NE(hero_combo_lookup_table().style_bonus_of, nullptr);
  EXPECT_EQ(hero_combo_lookup_table().style_bonus_of(pooled_string("COMBO_JKP")), 12);
  EXPECT_EQ(hero_combo_lookup_table().style_bonus_of(pooled_string("combo_ppk")), 31) << "case ignored";
  const std::string missing = testing_support::fatal_text(
      [&] { hero_combo_lookup_table().style_bonus_of(pooled_string("COMBO_WWW")); });
  EXPECT_NE(missing.find("Nonexistent lock name for combo."), std::string::npos) << missing;
}

TEST_F(HeroComboLookup, without_a_hero_or_his_table_the_look_up_is_fatal) {
  make_goal_hero();
  // The second pass has a hero, but ensure_combo_table was not called for him; both passes expect
  // the same message.
  for (bool with_hero : {false, true}) {
    world->heroes[0] = with_hero ? hero : nullptr;
    const std::string text = testing_support::fatal_text(
        [&] { hero_combo_lookup_table().style_bonus_of(pooled_string("COMBO_JKP")); });
    EXPECT_NE(text.find("No melee combo table for combo 'COMBO_JKP'!"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace zv
