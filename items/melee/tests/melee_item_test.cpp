// Melee items: the defaults, the "melee_effects:" section with its blocks and fatal texts, copies,
// and the reach entries of the weapon queries.
#include "items/melee/melee_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "items/item/tests/item_fixture.h"
#include "items/weapon_queries.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::fatal_text;

class MeleeItem : public testing_support::item_test {
protected:
  std::unique_ptr<melee_item> pipe(const std::string& section = "") {
    auto m = std::make_unique<melee_item>(entity_id("PIPE"), 0u);
    if (!section.empty()) feed(*m, "pipe", section);
    return m;
  }
};

TEST_F(MeleeItem, without_a_section_it_strikes_with_factor_1_and_no_extra_reach) {
  auto m = pipe();
  EXPECT_FLOAT_EQ(m->damage_mod, 1.0f);
  EXPECT_FLOAT_EQ(m->ext_range, 0.0f);
  EXPECT_TRUE(m->is_a_melee_item());
  EXPECT_TRUE(m->is_a_handheld_item());
  EXPECT_FLOAT_EQ(weapon::damage_mod(*m), 1.0f);
  EXPECT_FLOAT_EQ(weapon::ext_range(*m), 0.0f);
  EXPECT_EQ(m->drawn_limb, "BIP01 R HAND");
  // Its trigger is the item's: the use signal.
  weapon::activate(*m, nullptr);
  EXPECT_TRUE(m->test_raised(item::USE));
}

TEST_F(MeleeItem, the_section_reads_damage_orientation_and_ai_info) {
  auto m = pipe("melee_effects: damage: damage_mod 1.5 ext_range 0.5 chunkend orientation: drawn_limb \"BIP01 L HAND\" "
                "chunkend ai_info: close_range chunkend chunkend");
  EXPECT_FLOAT_EQ(weapon::damage_mod(*m), 1.5f);
  EXPECT_FLOAT_EQ(weapon::ext_range(*m), 0.5f);
  EXPECT_EQ(weapon::drawn_limb(*m), "BIP01 L HAND");
  EXPECT_EQ(m->ai_flags, handheld_item::AI_PISTOL | handheld_item::AI_NEAR);

  std::unique_ptr<entity> copy(m->make_instance(entity_id("PIPE_2"), 0u));
  auto* c = dynamic_cast<melee_item*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->damage_mod, 1.5f);
  EXPECT_FLOAT_EQ(c->ext_range, 0.5f);
  EXPECT_EQ(c->drawn_limb, "BIP01 L HAND");
}

TEST_F(MeleeItem, bad_sections_are_fatal_and_name_the_file) {
  struct bad_case {
    const char* text;
    const char* report;
  } cases[] = {
      // The factor outside its "damage:" block is an unknown label; the melee reader names the
      // gun section.
      {"melee_effects: damage_mod 1.5 chunkend", "PIPE: unknown keyword 'damage_mod' in gun_effects section"},
      {"melee_effects: damage: reach 2 chunkend chunkend", "PIPE: unknown keyword 'reach' in damage section"},
      {"melee_effects: orientation: spin chunkend chunkend", "PIPE: unknown keyword 'spin' in orientation section"},
  };
  for (const bad_case& c : cases) {
    EXPECT_THAT(fatal_text([&] { pipe(c.text); }), HasSubstr(c.report)) << c.text;
  }
}

}  // namespace
}  // namespace zv
