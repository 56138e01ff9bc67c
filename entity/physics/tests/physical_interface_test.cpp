// The physical interface's data: defaults, keyed values, the "physics:" section, forces and the
// floor entity.
#include "entity/physics/physical_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/testing/recording_ai.h"
#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "core/testing/reader_fixture.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::recording_ai;

class PhysicalInterface : public testing_support::entity_test {};

TEST_F(PhysicalInterface, a_new_component_has_the_defaults) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  EXPECT_EQ(p.flags, physical_interface::FLOOR_FOLLOWING);
  EXPECT_EQ(p.mass, 0.0f);
  EXPECT_EQ(p.slide_factor, 0.65f);
  EXPECT_EQ(p.bounce_factor, 0.5f);
  EXPECT_EQ(p.sticky_offset, 0.025f);
  EXPECT_EQ(p.gravity_multiplier, 1.0f);
  EXPECT_EQ(p.floor_offset_scale, 1.0f);
  EXPECT_FALSE(p.floor_offset_uses_render_scale);
  EXPECT_TRUE(vec_near(p.floor_normal, vector3d(0, 1, 0)));
  EXPECT_TRUE(p.stuck_parent_alive);
  EXPECT_EQ(p.floor_entity, nullptr);
  // Asking again answers the component already there, so callers may use this call without
  // checking first.
  EXPECT_EQ(&create_physical_interface(e), &p);
}

TEST_F(PhysicalInterface, a_file_component_is_enabled_with_gravity_and_unit_mass_and_moves) {
  entity e(entity_id("BODY"), uint32_t{0});
  // Checked beforehand, since the test is about the call itself ending the stationary state.
  ASSERT_TRUE(e.is_stationary());
  physical_interface& p = make_file_physical_interface(e);
  EXPECT_EQ(p.flags, physical_interface::FLOOR_FOLLOWING | physical_interface::ENABLED | physical_interface::GRAVITY |
                         physical_interface::FROM_FILE);
  EXPECT_EQ(p.mass, 1.0f);
  EXPECT_FALSE(e.is_stationary());
  // An existing component is answered as it is.
  p.mass = 4.0f;
  // Values unlike the file defaults show that a second call neither resets the component nor adds
  // flags to it.
  p.flags = 0;
  EXPECT_EQ(&make_file_physical_interface(e), &p);
  EXPECT_EQ(p.mass, 4.0f);
  EXPECT_EQ(p.flags, 0u);
}

TEST_F(PhysicalInterface, number_keys_read_and_write_fields_and_flag_bits) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  // The read_back column differs from value where a key does not store a plain number. Flag keys
  // turn on for a value other than zero, as 0.5, 2 and -1 do here, and read as 1. The render scale
  // key cuts to a whole number first, so 0.7 reads as 0 and 1.7 as 1. HAS_BOUNCED and IS_STUCK can
  // be read but refuse a write.
  struct row {
    const char* key;
    float value;
    bool accepted;
    float read_back;
  } rows[] = {
      {"MASS", 2.5f, true, 2.5f},
      {"VOLUME", 3.0f, true, 3.0f},
      {"SLIDE_FACTOR", 0.1f, true, 0.1f},
      {"BOUNCE_FACTOR", 0.2f, true, 0.2f},
      {"STICKY_OFFSET", 0.3f, true, 0.3f},
      {"BOUNCY", 0.5f, true, 1.0f},
      {"STICKY", 2.0f, true, 1.0f},
      {"ENABLED", 1.0f, true, 1.0f},
      {"SUSPENDED", 1.0f, true, 1.0f},
      {"GRAVITY", 1.0f, true, 1.0f},
      {"GRAVITY_MULTIPLIER", 0.25f, true, 0.25f},
      {"HAS_BOUNCED", 1.0f, false, 0.0f},
      {"IS_STUCK", 1.0f, false, 0.0f},
      {"STICKY_ORIENT", -1.0f, true, 1.0f},
      {"FLOOR_OFFSET_SCALE", 1.5f, true, 1.5f},
      {"FLOOR_OFFSET_USE_RENDER_SCALE", 0.7f, true, 0.0f},
      {"FLOOR_OFFSET_USE_RENDER_SCALE", 1.7f, true, 1.0f},
  };
  // All rows work on the same component, so the flags they raise add up for the mask check after
  // the loop.
  for (const row& r : rows) {
    EXPECT_EQ(p.set_ifc_num(r.key, r.value), r.accepted) << r.key;
    // No row expects -9, so a getter that answers true without writing is caught.
    float out = -9.0f;
    EXPECT_TRUE(p.get_ifc_num(r.key, out)) << r.key;
    EXPECT_EQ(out, r.read_back) << r.key;
  }
  // Of the bits in this mask, IS_STUCK alone is down: its write was refused, and none of the other
  // rows touched it by mistake.
  EXPECT_EQ(p.flags & 0xf0000007u, 0xf0000007u & ~physical_interface::IS_STUCK);
  EXPECT_TRUE(p.set_ifc_num("BOUNCY", 0.0f));
  EXPECT_EQ(p.flags & physical_interface::BOUNCY, 0u);
}

TEST_F(PhysicalInterface, unknown_keys_leave_the_output_alone) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  float n = 5.0f;
  vector3d v(1, 2, 3);
  pooled_string s("kept");
  // Keys belong to one kind of value. VELOCITY is known as a vector and so fails as a number, and
  // MASS fails as a vector and as a string. BOUNCE_POS is a vector key, but one that can only be
  // read.
  EXPECT_FALSE(p.get_ifc_num("VELOCITY", n));
  EXPECT_FALSE(p.set_ifc_num("SPEED", 1.0f));
  EXPECT_FALSE(p.get_ifc_vec("MASS", v));
  EXPECT_FALSE(p.set_ifc_vec("BOUNCE_POS", vector3d(9, 9, 9)));
  EXPECT_FALSE(p.get_ifc_str("MASS", s));
  EXPECT_EQ(n, 5.0f);
  EXPECT_TRUE(vec_near(v, vector3d(1, 2, 3)));
  EXPECT_EQ(s, "kept");
  EXPECT_TRUE(vec_near(p.bounce_position, vector3d(0, 0, 0)));
}

TEST_F(PhysicalInterface, vector_keys_answer_motion_and_the_last_bounce) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  // These go through the entity, which passes keyed values on to its physical component.
  EXPECT_TRUE(e.set_ifc_vec("VELOCITY", vector3d(1, 2, 3)));
  EXPECT_TRUE(e.set_ifc_vec("ANGULAR_VELOCITY", vector3d(0, 4, 0)));
  // The bounce is put straight into the fields, because its keys refuse to be written.
  p.bounce_position = vector3d(5, 6, 7);
  p.bounce_normal = vector3d(0, 0, 1);
  vector3d v;
  EXPECT_TRUE(e.get_ifc_vec("VELOCITY", v));
  EXPECT_TRUE(vec_near(v, vector3d(1, 2, 3)));
  EXPECT_TRUE(e.get_ifc_vec("ANGULAR_VELOCITY", v));
  EXPECT_TRUE(vec_near(v, vector3d(0, 4, 0)));
  EXPECT_TRUE(e.get_ifc_vec("BOUNCE_POS", v));
  EXPECT_TRUE(vec_near(v, vector3d(5, 6, 7)));
  EXPECT_TRUE(e.get_ifc_vec("BOUNCE_NORM", v));
  EXPECT_TRUE(vec_near(v, vector3d(0, 0, 1)));
}

TEST_F(PhysicalInterface, set_flag_sets_and_clears_a_mask) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  p.set_flag(physical_interface::SURFACE_FLOOR | physical_interface::SNAP_TO_FLOOR, true);
  // The mask is added to the default FLOOR_FOLLOWING, so three flags make up 0x1600. Clearing two
  // of them below leaves SNAP_TO_FLOOR, 0x400; a set_flag that assigned instead of merging would
  // fail one of the two checks.
  EXPECT_EQ(p.flags, 0x1600u);
  p.set_flag(physical_interface::SURFACE_FLOOR | physical_interface::FLOOR_FOLLOWING, false);
  EXPECT_EQ(p.flags, 0x400u);
}

// Feeds written text to read_physics. The token found after the section shows how far the reader
// went, so a keyword that takes too many or too few words is noticed even when the settings come
// out right.
class PhysicsSection : public testing_support::reader_test {
protected:
  // The base is the reader's fixture and not the entity one, so the tables that entities need are
  // installed here.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;

  // Reads the text into a fresh file component of e; answers the token after the section.
  std::string read(entity& e, const std::string& text) {
    const std::string name = write_case(text);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    // The settings are laid over the file defaults, so whatever the text leaves out keeps the
    // value a file component starts with.
    make_file_physical_interface(e).read_physics(file);
    pooled_string next;
    // An empty answer means that nothing followed the section.
    if (!file.at_end()) file.read_string(next);
    return next.c_str();
  }
};

TEST_F(PhysicsSection, keywords_of_any_case_set_the_settings) {
  entity e(entity_id("BODY"), uint32_t{0});
  // floor_offset_use_render_scale stands without a value: the word after it is already chunkend.
  // Were it to take one, the section would run on into "after".
  EXPECT_EQ(read(e, "MASS 2.0 Volume 3 slide_factor 0.1 BOUNCE_FACTOR 0.3 sticky_offset 0.05\n"
                    "gravity_multiplier 0.5 floor_offset_scale 2 floor_offset_use_render_scale chunkend after"),
            "after");
  const physical_interface& p = *get_physical_interface(e);
  EXPECT_EQ(p.mass, 2.0f);
  EXPECT_EQ(p.volume, 3.0f);
  EXPECT_FLOAT_EQ(p.slide_factor, 0.1f);
  EXPECT_FLOAT_EQ(p.bounce_factor, 0.3f);
  EXPECT_FLOAT_EQ(p.sticky_offset, 0.05f);
  EXPECT_EQ(p.gravity_multiplier, 0.5f);
  EXPECT_EQ(p.floor_offset_scale, 2.0f);
  EXPECT_TRUE(p.floor_offset_uses_render_scale);
  EXPECT_TRUE(p.flags & physical_interface::ENABLED);
}

TEST_F(PhysicsSection, an_empty_section_keeps_the_file_defaults) {
  entity e(entity_id("BODY"), uint32_t{0});
  EXPECT_EQ(read(e, "chunkend"), "");
  const physical_interface& p = *get_physical_interface(e);
  EXPECT_EQ(p.mass, 1.0f);
  // ENABLED and GRAVITY together make 5, so both must still be up.
  EXPECT_EQ(p.flags & (physical_interface::ENABLED | physical_interface::GRAVITY), 5u);
}

TEST_F(PhysicsSection, unknown_keywords_are_skipped_and_their_value_read_as_a_keyword) {
  // The render scale is switched on first and off by the last keyword. Starting from the default,
  // which is off, the final check would prove nothing.
  entity e(entity_id("BODY"), uint32_t{0});
  // "friction" is skipped; its value "mass" is then taken as the keyword before 4.
  EXPECT_EQ(read(e, "floor_offset_use_render_scale friction mass 4 floor_offset_non_render_scale chunkend"), "");
  const physical_interface& p = *get_physical_interface(e);
  EXPECT_EQ(p.mass, 4.0f);
  EXPECT_FALSE(p.floor_offset_uses_render_scale);
}

TEST_F(PhysicsSection, the_end_of_the_file_ends_the_section) {
  entity e(entity_id("BODY"), uint32_t{0});
  // There is no chunkend here; the reader has to stop by itself once the text is used up, and keep
  // what it has read.
  EXPECT_EQ(read(e, "bounce_factor 0.25"), "");
  EXPECT_EQ(get_physical_interface(e)->bounce_factor, 0.25f);
}

TEST_F(PhysicalInterface, copy_settings_takes_the_file_settings_only) {
  entity a(entity_id("A"), uint32_t{0}), b(entity_id("B"), uint32_t{0});
  physical_interface& from = create_physical_interface(a);
  // The numbers differ from field to field, so two settings copied into each other's place would
  // show.
  from.floor_offset_uses_render_scale = true;
  from.floor_offset_scale = 2;
  from.mass = 3;
  from.volume = 4;
  from.slide_factor = 5;
  from.bounce_factor = 6;
  from.sticky_offset = 7;
  from.gravity_multiplier = 8;
  // Velocity and flags are state and not file settings. They are given values the target lacks, to
  // show that the copy leaves them behind.
  from.velocity = vector3d(1, 1, 1);
  from.flags = physical_interface::BOUNCY;
  physical_interface& to = create_physical_interface(b);
  to.copy_settings(from);
  EXPECT_TRUE(to.floor_offset_uses_render_scale);
  EXPECT_EQ(to.floor_offset_scale, 2.0f);
  EXPECT_EQ(to.mass, 3.0f);
  EXPECT_EQ(to.volume, 4.0f);
  EXPECT_EQ(to.slide_factor, 5.0f);
  EXPECT_EQ(to.bounce_factor, 6.0f);
  EXPECT_EQ(to.sticky_offset, 7.0f);
  EXPECT_EQ(to.gravity_multiplier, 8.0f);
  EXPECT_TRUE(vec_near(to.velocity, vector3d(0, 0, 0)));
  EXPECT_EQ(to.flags, physical_interface::FLOOR_FOLLOWING);
}

TEST_F(PhysicalInterface, forces_are_gathered_per_unit_of_mass) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  p.mass = 2.0f;
  // Divided by the mass of 2, the force (0, -4, 2) becomes a change of (0, -2, 1), and half of
  // that is gathered as well.
  p.apply_force(vector3d(0, -4, 2), false);
  EXPECT_TRUE(vec_near(p.pending_change, vector3d(0, -2, 1)));
  EXPECT_TRUE(vec_near(p.pending_half, vector3d(0, -1, 0.5f)));
  EXPECT_EQ(p.flags & physical_interface::LAUNCHED, 0u);
  EXPECT_FALSE(e.is_stationary());
  // With true the force counts as a launch: (4, 0, 0) / 2 adds 2 along x to the change, leaves the
  // half as it was and raises LAUNCHED.
  p.apply_force(vector3d(4, 0, 0), true);
  EXPECT_TRUE(vec_near(p.pending_change, vector3d(2, -2, 1)));
  EXPECT_TRUE(vec_near(p.pending_half, vector3d(0, -1, 0.5f)));
  EXPECT_TRUE(p.flags & physical_interface::LAUNCHED);
}

TEST_F(PhysicalInterface, without_mass_a_force_is_ignored_but_an_upward_one_leaves_the_floor) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  // The mass is still the default zero, so the force cannot be divided by it. Leaving the floor
  // does not depend on the mass: an upward force clears on_floor although nothing is gathered and
  // the body stays stationary.
  p.on_floor = true;
  p.apply_force(vector3d(0, -1, 0), true);
  EXPECT_TRUE(p.on_floor);
  p.apply_force(vector3d(0, 5, 0), true);
  EXPECT_FALSE(p.on_floor);
  EXPECT_TRUE(vec_near(p.pending_change, vector3d(0, 0, 0)));
  EXPECT_EQ(p.flags & physical_interface::LAUNCHED, 0u);
  EXPECT_TRUE(e.is_stationary());
}

TEST_F(PhysicalInterface, a_force_on_a_character_takes_it_off_its_parent_in_place_and_off_its_floor) {
  entity platform(entity_id("PLATFORM"), uint32_t{0}), rider(entity_id("RIDER"), uint32_t{0});
  platform.set_rel_position(vector3d(10, 0, 0));
  rider.link->set_parent(&platform);
  // This place is relative to the platform at x = 10, so in the world the rider stands at (11, 2,
  // 0). Once the parent is gone the relative place has to be rewritten to that, or the rider would
  // jump to (1, 2, 0).
  rider.set_rel_position(vector3d(1, 2, 0));
  // Having an AI is what makes the rider a character here; the crate in the next test has none and
  // keeps its parent.
  rider.ai = new recording_ai(&rider);
  physical_interface& p = create_physical_interface(rider);
  p.mass = 1.0f;
  p.floor_entity = &platform;
  p.apply_force(vector3d(1, 0, 0), true);
  EXPECT_EQ(rider.link->parent, nullptr);
  EXPECT_EQ(p.floor_entity, nullptr);
  EXPECT_TRUE(vec_near(rider.get_abs_position(), vector3d(11, 2, 0)));
}

// The counterpart of the rider's test: the same force leaves both the parent and the floor entity
// in place.
TEST_F(PhysicalInterface, a_force_on_a_body_without_ai_leaves_its_parent) {
  entity platform(entity_id("PLATFORM"), uint32_t{0}), crate(entity_id("CRATE"), uint32_t{0});
  crate.link->set_parent(&platform);
  physical_interface& p = create_physical_interface(crate);
  p.mass = 1.0f;
  p.floor_entity = &platform;
  p.apply_force(vector3d(1, 0, 0), true);
  EXPECT_EQ(crate.link->parent, &platform);
  EXPECT_EQ(p.floor_entity, &platform);
}

TEST_F(PhysicalInterface, a_floor_entity_becomes_the_parent_keeping_the_place_in_the_world) {
  entity floor(entity_id("FLOOR"), uint32_t{0}), body(entity_id("BODY"), uint32_t{0});
  // A floor that is both moved and turned makes the conversion matter. The body is (1, 1, 3) away
  // from it in the world, which along the floor's own axes is (-3, 1, 1); subtracting the
  // positions without the turn would put the body elsewhere.
  po turned;
  turned.set_position(vector3d(5, 1, 0));
  turned.m[0] = 0, turned.m[1] = 0, turned.m[2] = -1;  // x axis to -z
  turned.m[8] = 1, turned.m[9] = 0, turned.m[10] = 0;  // z axis to x
  floor.set_rel_po(turned);
  body.set_rel_position(vector3d(6, 2, 3));
  physical_interface& p = create_physical_interface(body);
  p.set_floor_entity(&floor);
  EXPECT_EQ(body.link->parent, &floor);
  EXPECT_EQ(p.floor_entity, &floor);
  EXPECT_TRUE(vec_near(body.get_abs_position(), vector3d(6, 2, 3)));
  const po relative = body.rel_po;
  // A repeated call has to leave the relative placement exactly equal and not merely close.
  p.set_floor_entity(&floor);  // the same again: nothing
  EXPECT_EQ(body.rel_po, relative);
  // A null floor takes the body off its parent, again with the place in the world kept.
  p.set_floor_entity(nullptr);
  EXPECT_EQ(body.link->parent, nullptr);
  EXPECT_EQ(p.floor_entity, nullptr);
  EXPECT_TRUE(vec_near(body.get_abs_position(), vector3d(6, 2, 3)));
}

TEST_F(PhysicalInterface, a_floor_entity_destroyed_under_the_body_is_its_floor_no_longer) {
  // Held by pointer so that it can be destroyed while the body still stands on it.
  auto lift = std::make_unique<entity>(entity_id("LIFT"), uint32_t{0});
  entity body(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(body);
  p.set_floor_entity(lift.get());
  ASSERT_EQ(p.floor_entity, lift.get());
  lift.reset();
  EXPECT_EQ(p.floor_entity, nullptr);
  EXPECT_EQ(body.link->parent, nullptr);
  // The next floor is taken as a change of floor.
  entity slab(entity_id("SLAB"), uint32_t{0});
  // Setting the floor a body already has does nothing. A pointer left over from the lift could
  // equal the address of a new entity, and that floor would then be passed over.
  p.set_floor_entity(&slab);
  EXPECT_EQ(p.floor_entity, &slab);
  EXPECT_EQ(body.link->parent, &slab);
}

TEST_F(PhysicalInterface, a_null_floor_without_a_parent_only_forgets_the_floor_entity) {
  entity other(entity_id("OTHER"), uint32_t{0}), body(entity_id("BODY"), uint32_t{0});
  body.set_rel_position(vector3d(1, 2, 3));
  physical_interface& p = create_physical_interface(body);
  // Written to the field directly, which gives a floor entity without a parent; set_floor_entity
  // would have set both.
  p.floor_entity = &other;
  p.set_floor_entity(nullptr);
  EXPECT_EQ(p.floor_entity, nullptr);
  EXPECT_EQ(body.link->parent, nullptr);
  EXPECT_TRUE(vec_near(body.get_abs_position(), vector3d(1, 2, 3)));
}

TEST_F(PhysicalInterface, the_floor_offset_keeps_its_last_value_without_an_animation) {
  entity e(entity_id("BODY"), uint32_t{0});
  physical_interface& p = create_physical_interface(e);
  // Without an animation to take the offset from, the getter answers the stored field: zero at
  // first, then the 0.8 written to it.
  EXPECT_EQ(p.get_floor_offset(), 0.0f);
  p.floor_offset = 0.8f;
  EXPECT_EQ(p.get_floor_offset(), 0.8f);
}

}  // namespace
}  // namespace zv
