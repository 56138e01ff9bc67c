// Hand-held items: the orientation and ai_info sections with their fatal texts, the placements,
// drawing and holstering on a conglomerate and on a plain owner, the hand entity's visibility and
// alpha, and the queries the lower layers read.
#include "items/item/handheld_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "items/item/tests/item_fixture.h"
#include "items/item_queries.h"
#include "items/weapon_queries.h"
#include "world/testing/recording_entity_lists.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::fatal_text;
using hh = handheld_item;
using test::vec_near;

// Fixture for items built from section text instead of files on disk. Tests make a gun, give it an
// owner, then draw or holster it and look at the separate hand entity that get_hand_entity
// answers. The item holds the state (flags, limbs, placements) and the hand entity shows it, so
// many tests check both.
class HandheldItem : public testing_support::item_test {
protected:
  // The item section goes in first, under the file name "rifle", which gives the item the name
  // RIFLE that the fatal texts and warnings below expect. Further sections come in a second feed;
  // without them the item keeps its defaults.
  std::unique_ptr<handheld_item> gun(const std::string& sections = "") {
    auto g = std::make_unique<handheld_item>(entity_id::make_unique(), 0u);
    feed(*g, "rifle", "item: GUN chunkend");
    if (!sections.empty()) feed(*g, "rifle", sections);
    return g;
  }
  // A character with a right hand member.
  std::unique_ptr<conglomerate> character() {
    // The first character of a test is GUNNER and a later one GUNNER_2, so two can live side by
    // side with different ids. A third would repeat GUNNER_2.
    auto c = std::make_unique<conglomerate>(entity_id(characters++ == 0 ? "GUNNER" : "GUNNER_2"), F1_VISIBLE);
    hand = new entity(entity_id::make_unique(), F1_VISIBLE);
    // The member name equals the default drawn_limb, so a gun without an orientation section finds
    // this hand when drawn.
    c->add_member(hand, pooled_string("BIP01 R HAND"));
    hand->link->set_parent(c.get());
    return c;
  }
  // The hand of the character made last; another call of character() overwrites it.
  entity* hand = nullptr;
  int characters = 0;
};

TEST_F(HandheldItem, defaults) {
  auto g = gun();
  EXPECT_EQ(g->drawn_limb, "BIP01 R HAND");
  EXPECT_TRUE(g->holster_limb.empty());
  // Two bits are set before any ai_info is read, one class and one range: the table of the next
  // test shows pistol and mid wherever no word replaces them.
  EXPECT_EQ(g->ai_flags, 0x84u);
  EXPECT_FLOAT_EQ(g->min_range, 0.0f);
  EXPECT_FLOAT_EQ(g->max_range, 30.0f);
  EXPECT_EQ(g->flags, 0u);
  // The bits behind these queries are set by nothing.
  EXPECT_FALSE(g->is_dual());
  EXPECT_FALSE(g->is_pump_action());
  EXPECT_FALSE(g->is_force_aim());
  EXPECT_TRUE(g->can_aim());
  EXPECT_TRUE(g->is_a_handheld_item());
}

TEST_F(HandheldItem, ai_info_words_keep_one_class_bit_and_one_range_bit) {
  // Words apply from left to right. A class or range word replaces the bit of its own group and
  // leaves the other group alone: in "rifle shotgun", rifle replaces the default pistol, shotgun
  // replaces rifle, and mid stays. The other words set or clear a bit of their own, so "automatic
  // non_automatic dual" ends with dual alone beside pistol and mid.
  struct ai_case {
    const char* words;
    uint32_t flags;
  } cases[] = {
      {"rifle automatic long_range", hh::AI_RIFLE | hh::AI_AUTOMATIC | hh::AI_FAR},
      {"rifle shotgun", hh::AI_SHOTGUN | hh::AI_MID},
      {"close_range long_range", hh::AI_PISTOL | hh::AI_FAR},
      {"FAR_RANGE medium_range", hh::AI_PISTOL | hh::AI_MID},
      {"short_range launcher", hh::AI_LAUNCHER | hh::AI_NEAR},
      {"near_range hand_grenade", hh::AI_HAND_GRENADE | hh::AI_NEAR},
      {"automatic non_automatic dual", hh::AI_PISTOL | hh::AI_MID | hh::AI_DUAL},
      {"dual single pump_action", hh::AI_PISTOL | hh::AI_MID | hh::AI_PUMP_ACTION},
      {"pump_action non_pump_action force_aim", hh::AI_PISTOL | hh::AI_MID | hh::AI_FORCE_AIM},
      {"force_aim un_force_aim force_no_aim", hh::AI_PISTOL | hh::AI_MID | hh::AI_FORCE_NO_AIM},
      {"force_no_aim un_force_no_aim", hh::AI_PISTOL | hh::AI_MID},
  };
  for (const ai_case& c : cases) {
    // A new gun for each row, so no bit carries over from the row before.
    auto g = gun(std::string("ai_info: ") + c.words + " chunkend");
    EXPECT_EQ(g->ai_flags, c.flags) << c.words;
    // Holds even for the row that ends with AI_DUAL set: is_dual does not answer from that
    // ai_flags bit.
    EXPECT_FALSE(g->is_dual()) << c.words;
  }
  // The distances are numbers kept apart from the range bit, and their keywords match in either
  // case.
  auto ranged = gun("ai_info: min_range 2 MAX_RANGE 40 chunkend");
  EXPECT_FLOAT_EQ(ranged->min_range, 2.0f);
  EXPECT_FLOAT_EQ(ranged->max_range, 40.0f);
}

TEST_F(HandheldItem, unknown_words_are_fatal_and_both_readers_name_the_orientation_section) {
  // The reader fails inside gun(), so the whole construction runs within the lambda that catches
  // the fatal text.
  EXPECT_THAT(fatal_text([&] { gun("ai_info: sniper chunkend"); }),
              HasSubstr("RIFLE: unknown keyword 'sniper' in orientation section"));
  EXPECT_THAT(fatal_text([&] { gun("orientation: drawn_spin 1 chunkend"); }),
              HasSubstr("RIFLE: unknown keyword 'drawn_spin' in orientation section"));
  // render_axis takes no value: a value after it is read as a key.
  EXPECT_THAT(fatal_text([&] { gun("orientation: render_axis y chunkend"); }),
              HasSubstr("RIFLE: unknown keyword 'y' in orientation section"));
}

TEST_F(HandheldItem, orientation_placements_rotate_x_then_y_then_z_then_scale_then_offset) {
  auto g = gun("orientation: render_axis drawn_limb \"BIP01 L HAND\" drawn_offset 0 0 0.1 drawn_rotation 0 90 0 "
               "drawn_scale 2 holster_limb NONE holster_offset 1 2 3 holster_rotation 90 0 90 chunkend");
  EXPECT_EQ(g->drawn_limb, "BIP01 L HAND");
  // The word NONE is stored as an empty limb name, not as a limb called NONE.
  EXPECT_TRUE(g->holster_limb.empty());
  vector3d out;
  // (1, 0, 0) turned a quarter about y goes to (0, 0, 1), then doubled and offset.
  g->drawn_po.xform_point(vector3d(1.0f, 0.0f, 0.0f), out);
  // The offset comes after the scale and is not doubled: 1 * 2 + 0.1 = 2.1, where offsetting first
  // would give 2.2.
  EXPECT_TRUE(vec_near(out, vector3d(0.0f, 0.0f, 2.1f), 1e-5f));
  // (0, 1, 0): about x first to (0, 0, -1), which the turn about z keeps; plus the offset. Turned
  // about z first it would end on the x axis.
  g->holster_po.xform_point(vector3d(0.0f, 1.0f, 0.0f), out);
  EXPECT_TRUE(vec_near(out, vector3d(1.0f, 2.0f, 2.0f), 1e-5f));
}

TEST_F(HandheldItem, drawn_on_a_conglomerate_it_hangs_under_the_right_hand_with_its_placement) {
  auto holder = character();
  // Both limbs name the same hand, so only the offset tells the two placements apart: 0.1 along z
  // when drawn, 1 along y when holstered.
  auto g = gun("orientation: drawn_offset 0 0 0.1 holster_limb \"BIP01 R HAND\" holster_offset 0 1 0 chunkend");
  g->set_owner(holder.get());
  g->draw(true);
  item_child* shown = g->get_hand_entity();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->link, nullptr);
  EXPECT_EQ(shown->link->parent, hand);
  EXPECT_TRUE(vec_near(shown->rel_po.get_position(), vector3d(0.0f, 0.0f, 0.1f), 1e-6f));
  EXPECT_TRUE(shown->is_visible());
  EXPECT_TRUE(g->hand_visible);
  EXPECT_EQ(g->flags & hh::DRAWN, hh::DRAWN);
  EXPECT_EQ(shown->holder.get(), holder.get());

  g->holster(true);
  EXPECT_EQ(shown->link->parent, hand);
  EXPECT_TRUE(vec_near(shown->rel_po.get_position(), vector3d(0.0f, 1.0f, 0.0f), 1e-6f));
  EXPECT_EQ(g->flags & hh::DRAWN, 0u);
  // The hand entity follows its holder's visibility and takes its alpha.
  holder->set_render_color(color32(10, 20, 30, 128));
  // A step of zero time is enough, since the hand entity takes over alpha and visibility whatever
  // the time passed.
  g->frame_advance(0.0f);
  ASSERT_TRUE(shown->ext != nullptr && shown->ext->render);
  EXPECT_EQ(shown->ext->render->color.a(), 128);
  // Only the alpha is taken: red stays at 255 although the holder's is 10.
  EXPECT_EQ(shown->ext->render->color.r(), 255);
  EXPECT_TRUE(shown->is_visible());
  holder->set_visible(false);
  g->frame_advance(0.0f);
  EXPECT_FALSE(shown->is_visible());
  // The item goes before the character its hand entity is linked under, the same order the end of
  // the scope would give.
  g.reset();
}

TEST_F(HandheldItem, a_plain_owner_gets_it_linked_and_hidden_and_a_none_holster_hides_it) {
  auto owner = std::make_unique<entity>(entity_id("PLAIN_OWNER"), F1_VISIBLE);
  auto g = gun("orientation: holster_limb NONE chunkend");
  g->set_owner(owner.get());
  g->draw(true);
  item_child* shown = g->get_hand_entity();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->link->parent, owner.get());
  EXPECT_FALSE(shown->is_visible());
  EXPECT_FALSE(g->hand_visible);
  // DRAWN records the state, not what can be seen: the item counts as drawn while its hand entity
  // is hidden.
  EXPECT_EQ(g->flags & hh::DRAWN, hh::DRAWN);

  auto holder = character();
  auto holstered = gun("orientation: holster_limb NONE chunkend");
  holstered->set_owner(holder.get());
  // Shown first, so that the hidden result below comes from holstering and not from the starting
  // state.
  holstered->show();
  holstered->holster(true);
  EXPECT_FALSE(holstered->get_hand_entity()->is_visible());
  EXPECT_FALSE(holstered->hand_visible);
}

TEST_F(HandheldItem, a_missing_member_links_to_the_character_and_an_empty_drawn_limb_warns) {
  auto holder = character();
  auto g = gun("orientation: drawn_limb \"BIP01 TAIL\" chunkend");
  g->set_owner(holder.get());
  g->draw(true);
  // The character has no member of that name, so the hand entity hangs on the character itself.
  EXPECT_EQ(g->get_hand_entity()->link->parent, holder.get());

  g->drawn_limb = pooled_string();
  const std::string said = testing_support::warnings_of([&] { g->draw(true); });
  EXPECT_THAT(said, HasSubstr("HandHeld item RIFLE needs a drawn_limb in the orientation chunk for character 'GUNNER'!"));
}

// The lower layers move a drawn item to another hand: the limb is named first, then the item is
// placed in it, shown or with its visibility left as it was.
TEST_F(HandheldItem, the_queries_move_it_to_a_named_limb_and_place_it_there) {
  auto holder = character();
  entity* left = new entity(entity_id::make_unique(), F1_VISIBLE);
  holder->add_member(left, pooled_string("BIP01 L HAND"));
  left->link->set_parent(holder.get());
  auto g = gun();
  g->set_owner(holder.get());
  g->draw(true);
  ASSERT_EQ(g->get_hand_entity()->link->parent, hand);

  weapon::set_drawn_limb(*g, pooled_string("BIP01 L HAND"));
  EXPECT_EQ(weapon::drawn_limb(*g), "BIP01 L HAND");
  EXPECT_EQ(g->get_hand_entity()->link->parent, hand) << "named, not yet moved";
  // Hidden before each placing, so the flag tells the two calls apart: true shows the item again,
  // false moves it and leaves it hidden.
  g->hide();
  weapon::place_in_limb(*g, true);
  EXPECT_EQ(g->get_hand_entity()->link->parent, left);
  EXPECT_TRUE(g->hand_visible);
  weapon::set_drawn_limb(*g, pooled_string("BIP01 R HAND"));
  g->hide();
  weapon::place_in_limb(*g, false);
  EXPECT_EQ(g->get_hand_entity()->link->parent, hand);
  EXPECT_FALSE(g->hand_visible);
  EXPECT_EQ(g->flags & hh::DRAWN, hh::DRAWN);

  entity plain(entity_id("NOT_HELD"), entity_flavor::ENTITY, 0u);
  weapon::set_drawn_limb(plain, pooled_string("BIP01 L HAND"));  // not a hand-held item: nothing
  weapon::place_in_limb(plain, true);
  g.reset();
}

TEST_F(HandheldItem, a_destroyed_owner_is_null_to_the_item_and_its_queries) {
  auto owner = std::make_unique<entity>(entity_id("SHORT_LIVED"), F1_VISIBLE);
  auto g = gun("orientation: drawn_limb \"BIP01 L HAND\" chunkend");
  g->set_owner(owner.get());
  // The holder query is a pointer that can be null, so it is checked before it is called.
  ASSERT_NE(get_item_queries().get_holder, nullptr);
  EXPECT_EQ(get_item_queries().get_holder(*g), owner.get());
  EXPECT_EQ(weapon::drawn_limb(*g), "BIP01 L HAND");
  weapon::set_handheld_flags(*g, 0x1001u);
  EXPECT_EQ(weapon::handheld_flags(*g), 0x1001u);
  // The item does not own its owner and gets no call about its end, yet both ways of asking must
  // answer null rather than a stale pointer.
  owner.reset();
  EXPECT_EQ(g->get_owner(), nullptr);
  EXPECT_EQ(get_item_queries().get_holder(*g), nullptr);
}

// A carried hand-held item is on the always-active list; its carrier deletes it with itself, and
// no stale entry may stay behind.
TEST_F(HandheldItem, deleted_with_its_carrier_it_leaves_the_always_active_list) {
  // Declared before the carrier, so the lists are there when the item is entered and still there
  // when the carrier goes.
  testing_support::recording_entity_lists lists;
  auto carrier = std::make_unique<entity>(entity_id("CARRIER"), F1_VISIBLE);
  // Ownership passes to the carrier, which deletes the item; keeping the unique_ptr would delete
  // it twice.
  handheld_item* g = gun().release();
  ASSERT_TRUE(carrier->add_item(g));
  ASSERT_TRUE(testing_support::recording_entity_lists::holds(lists.always_active, g));
  carrier.reset();
  // The item is gone by now, so the slots are compared with null and g is not used. A slot may be
  // nulled or removed; both pass.
  for (const entity* e : lists.always_active) EXPECT_EQ(e, nullptr) << "no stale entry";
}

TEST_F(HandheldItem, a_copy_keeps_the_placements_limbs_and_ai_info) {
  auto g = gun("orientation: drawn_offset 1 2 3 holster_limb SPINE chunkend");
  feed(*g, "rifle", "ai_info: shotgun far_range min_range 3 chunkend");
  std::unique_ptr<entity> copy(g->make_instance(entity_id("RIFLE_2"), 0u));
  // make_instance answers a plain entity pointer; the cast proves that the copy is a full
  // hand-held item. The unique_ptr above stays its owner.
  auto* c = dynamic_cast<handheld_item*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->holster_limb, "SPINE");
  EXPECT_TRUE(vec_near(c->drawn_po.get_position(), vector3d(1.0f, 2.0f, 3.0f), 1e-6f));
  EXPECT_EQ(c->ai_flags, hh::AI_SHOTGUN | hh::AI_FAR);
  EXPECT_FLOAT_EQ(c->min_range, 3.0f);
  EXPECT_EQ(c->get_owner(), nullptr);
}

}  // namespace
}  // namespace zv
