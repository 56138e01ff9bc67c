// Turrets: their two damage values from "turret_info:", its fatal texts and copies. Markers: the
// kind makers, copies, and a frame step only while a motion trail is drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "entity/base/link_interface.h"
#include "items/item/tests/item_fixture.h"
#include "items/level_objects/marker.h"
#include "items/level_objects/turret.h"
#include "world/entity_kinds.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::fatal_text;

// Adds nothing to item_test; it gives these tests a suite name of their own.
class Turret : public testing_support::item_test {};

TEST_F(Turret, turret_info_sets_the_two_damage_values) {
  struct damage_case {
    const char* name;
    const char* section;
    // The values expected after the whole section has been read.
    int bio, mechanical;
  };
  // Keys take effect in the order they are read, and normal_damage writes both values. So normal 5
  // then mechanical 9 leaves 5 and 9, while bio 7 then normal 3 leaves 3 and 3.
  const damage_case cases[] = {
      {"without the section", "", 0, 0},
      {"normal then mechanical", "turret_info: damage: normal_damage 5 mechanical_damage 9 chunkend chunkend", 5, 9},
      {"bio alone", "turret_info: damage: bio_damage 7 chunkend chunkend", 7, 0},
      {"normal last overrides both", "turret_info: damage: bio_damage 7 normal_damage 3 chunkend chunkend", 3, 3},
      {"empty blocks", "turret_info: chunkend", 0, 0},
  };
  for (const damage_case& c : cases) {
    turret t(entity_id("GUN_NEST"), 0u);
    // The first case feeds nothing, so it checks the zeros a new turret starts with. A fresh
    // turret per case keeps values from carrying over.
    if (*c.section != '\0') {
      EXPECT_TRUE(feed(t, "nest", c.section)) << c.name;
    }
    EXPECT_EQ(t.bio_damage, c.bio) << c.name;
    EXPECT_EQ(t.mechanical_damage, c.mechanical) << c.name;
    EXPECT_TRUE(t.is_a_turret());
    EXPECT_EQ(t.flavor, entity_flavor::TURRET);
  }
}

TEST_F(Turret, unknown_keys_are_fatal_and_name_the_file) {
  struct bad_case {
    const char* section;
    const char* message;
  };
  // One bad key in the inner block and one in the outer, since the message names the section it
  // was found in. "damage" without its colon is not the block's opening word and fails as a key.
  const bad_case cases[] = {
      {"turret_info: damage: damage 5 chunkend chunkend", ": unknown keyword 'damage' in damage section"},
      {"turret_info: ammo: chunkend chunkend", ": unknown keyword 'ammo:' in turret_info section"},
  };
  for (const bad_case& c : cases) {
    turret t(entity_id("GUN_NEST"), 0u);
    // fatal_text runs the call and hands back the text of the fatal error, so the test can go on
    // and examine it.
    const std::string text = fatal_text([&] { feed(t, "nest", c.section); });
    EXPECT_THAT(text, HasSubstr(c.message)) << c.section;
    // The turret was fed under the name "nest"; the message must give it in capitals with the
    // file's extension.
    EXPECT_THAT(text, HasSubstr("NEST.ENX")) << c.section;
  }
}

TEST_F(Turret, copies_carry_both_values_and_reset_clears_them) {
  turret t(entity_id("GUN_NEST"), 0u);
  feed(t, "nest", "turret_info: damage: normal_damage 5 mechanical_damage 9 chunkend chunkend");
  // Two ways of copying are checked: a new instance made from the turret, and copy_from into one
  // that already exists.
  std::unique_ptr<entity> copy(t.make_instance(entity_id("GUN_NEST_2"), 0u));
  auto* c = dynamic_cast<turret*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->flavor, entity_flavor::TURRET);
  EXPECT_EQ(c->bio_damage, 5);
  EXPECT_EQ(c->mechanical_damage, 9);
  turret other(entity_id("OTHER_NEST"), 0u);
  other.copy_from(t);
  EXPECT_EQ(other.mechanical_damage, 9);
  // Called on the copy, whose values were just shown to be set, so the zeros come from the reset.
  other.reset_damage();
  EXPECT_EQ(other.bio_damage, 0);
  EXPECT_EQ(other.mechanical_damage, 0);
  EXPECT_NE(get_entity_kind_makers().turret, nullptr);
}

class Marker : public testing_support::item_test {};

TEST_F(Marker, is_advanced_only_while_it_draws_a_motion_trail) {
  // Made through the table of kind makers, as opposed to the direct make_marker call further down.
  std::unique_ptr<entity> m(get_entity_kind_makers().marker(pooled_string("items\\entities\\marker"),
                                                            entity_id("LANDING"), 0u));
  ASSERT_TRUE(m->is_a_marker());
  EXPECT_EQ(m->flavor, entity_flavor::MARKER);
  EXPECT_FALSE(m->needs_frame_advance());
  EXPECT_FALSE(m->has_animated_vrep());
  entity a(entity_id("TRAIL_A"), entity_flavor::ENTITY, 0u), b(entity_id("TRAIL_B"), entity_flavor::ENTITY, 0u);
  // The trail runs between two other entities, yet it is the marker drawing it that now needs the
  // frame step.
  m->motion_trail_on(&a, &b, color32(255, 0, 0, 255), 200, 0.1f, 8, false);
  EXPECT_TRUE(m->needs_frame_advance());
  // Moving it needs no frame step of its own.
  entity parent(entity_id("CRANE"), entity_flavor::ENTITY, 0u);
  std::unique_ptr<entity> still(make_marker(pooled_string("tool_marker"), entity_id("SPOT"), 0u));
  still->link->set_parent(&parent);
  // No frame_advance follows, so the child's position must come from its parent when it is asked
  // for.
  parent.set_rel_position(vector3d(3, 0, 0));
  EXPECT_FLOAT_EQ(still->get_abs_position().x, 3.0f);
  // Unlinked while both entities still exist.
  still->link->set_parent(nullptr);

  // Copied while the trail is on; the copy must still be a marker by both its test and its flavor.
  std::unique_ptr<entity> copy(m->make_instance(entity_id("LANDING_2"), 0u));
  EXPECT_TRUE(copy->is_a_marker());
  EXPECT_EQ(copy->flavor, entity_flavor::MARKER);
}

}  // namespace
}  // namespace zv
