/*
 * Checks the controller that rewrites an entity's capsule from weighted nodes, from a fixed
 * definition, or back to the shape it had. Each test attaches a controller to the fixture's owner,
 * feeds it through setters, a parsed section or a copy, then reads the result from the capsule
 * they share. Setting a mode applies it at once, while moved nodes, a changed scale or a changed
 * floor setting show only after a refresh. Expected points are in the owner's frame, which matches
 * the world wherever the owner stays at the origin.
 */
#include "world/collision/capsule_alter_sys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "core/testing/reader_fixture.h"
#include "entity/base/tests/entity_support.h"
#include "entity/physics/physical_interface.h"
#include "entity/testing/conglomerate_double.h"
#include "world/collision/mesh_colgeom.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fatal_text;

// Supplies an owner whose capsule is in place before a test builds a controller, since the
// controller's constructor refuses an owner without one.
class CapsuleAlterSys : public testing_support::reader_test {
protected:
  CapsuleAlterSys() {
    // The radius comes before the capsule, which takes its default size from it: 8 gives a base at
    // y 1, an end at y 5 and a radius of 2.
    owner.set_radius(8.0f);
    capsule = new capsule_colgeom(&owner);
    owner.get_extension().geometry = capsule;
  }
  // Makes an entity with no parent, so its relative position is also its world position. The
  // fixture owns it through a pointer, so the returned address stays good as the vector grows.
  entity* node_at(const vector3d& p) {
    nodes.push_back(std::make_unique<entity>(entity_id(), uint32_t{0}));
    nodes.back()->set_rel_position(p);
    return nodes.back().get();
  }
  void read(capsule_alter_sys& alter, const std::string& text) {
    const std::string name = write_case(text);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    alter.read(file);
  }

  // Both instances are declared ahead of the entities, so they exist before the first entity is
  // made and are destroyed after the last.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  std::vector<std::unique_ptr<entity>> nodes;
  entity owner{entity_id(), uint32_t{0}};
  capsule_colgeom* capsule;
};

// An owner with no geometry and one with geometry of another kind fail with the same message.
TEST_F(CapsuleAlterSys, needs_a_capsule) {
  entity bare(entity_id(), uint32_t{0});
  EXPECT_EQ(fatal_text([&] { capsule_alter_sys a(&bare); }), "Bad colgeom for 'capsule_alter_sys'\n");
  bare.get_extension().geometry = new mesh_colgeom(&bare);
  EXPECT_EQ(fatal_text([&] { capsule_alter_sys a(&bare); }), "Bad colgeom for 'capsule_alter_sys'\n");
}

TEST_F(CapsuleAlterSys, averages_the_nodes_by_their_weights) {
  capsule_alter_sys alter(&owner);
  // Weights 1 and 3 become 0.25 and 0.75, so the base lies at 0.25 * 0 + 0.75 * 4 = 3. The end
  // weights 1 and -1 cannot be divided by their sum, and used as they are they give 2 - 4 = -2.
  alter.set_base_node(0, node_at({0, 0, 0}), 1.0f);
  alter.set_base_node(1, node_at({4, 0, 0}), 3.0f);
  alter.set_end_node(0, node_at({0, 2, 0}), 1.0f);
  alter.set_end_node(1, node_at({0, 4, 0}), -1.0f);  // the weights sum to 0: kept as they are
  alter.set_mode(capsule_alter_sys::DYNAMIC_AVERAGE);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(3, 0, 0))) << "three quarters of the way";
  EXPECT_TRUE(vec_near(capsule->end_point, vector3d(0, -2, 0)));
  EXPECT_FLOAT_EQ(capsule->radius, 0.25f);
  EXPECT_FLOAT_EQ(alter.base_weights[1], 0.75f);
  EXPECT_FLOAT_EQ(alter.end_weights[1], -1.0f);

  // The owner placed and turned: the definition is in its frame.
  owner.set_rel_po(po().make_rotate_y(3.14159265f).set_position(vector3d(10, 0, 0)));
  // The nodes stay put, so their world average is still x = 3. That is -7 from the owner at x =
  // 10, and the half turn about y makes it +7 in the owner's frame.
  alter.refresh(false);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(7, 0, 0)));
}

TEST_F(CapsuleAlterSys, a_node_that_goes_leaves_its_list_and_the_rest_share_its_weight) {
  capsule_alter_sys alter(&owner);
  entity* left = node_at({0, 0, 0});
  entity* right = node_at({4, 0, 0});
  alter.set_base_node(0, left, 1.0f);
  alter.set_base_node(1, right, 3.0f);
  alter.set_end_node(0, left, 1.0f);
  alter.set_mode(capsule_alter_sys::DYNAMIC_AVERAGE);
  alter.forget_node(left);  // a member destroyed: its AI tells the controller
  // The list closes up, so a null entry marks its end. The node left behind had weight 0.75, which
  // must grow to 1 for the base to reach x = 4 rather than 3.
  EXPECT_EQ(alter.base_nodes[0], right);
  EXPECT_EQ(alter.base_nodes[1], nullptr);
  EXPECT_EQ(alter.end_nodes[0], nullptr);
  alter.refresh(false);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(4, 0, 0))) << "the one left, with the whole weight";
  EXPECT_TRUE(vec_near(capsule->end_point, vector3d(0, 0, 0))) << "no nodes: the owner's origin";
}

TEST_F(CapsuleAlterSys, modes_0_and_1_apply_when_switched_to) {
  // Taken before the controller exists, as the shape that switching to DISABLED has to bring back.
  const capsule_definition made = capsule->get_definition();
  capsule_alter_sys alter(&owner);
  alter.set_base_node(0, node_at({0, 3, 0}), 1.0f);
  alter.set_end_node(0, node_at({0, 6, 0}), 1.0f);
  alter.set_mode(capsule_alter_sys::DYNAMIC_AVERAGE);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(0, 3, 0)));
  alter.set_mode(capsule_alter_sys::DISABLED);
  EXPECT_TRUE(vec_near(capsule->base_point, made.base));
  EXPECT_TRUE(vec_near(capsule->end_point, made.end));
  EXPECT_FLOAT_EQ(capsule->radius, made.radius);

  // A marker written behind the controller's back: while the radius reads 9, the controller has
  // not touched the capsule.
  capsule->set_definition({vector3d(9, 9, 9), vector3d(9, 9, 9), 9.0f});
  alter.set_mode(capsule_alter_sys::DISABLED);
  EXPECT_FLOAT_EQ(capsule->radius, 9.0f) << "the same mode again does nothing";
  alter.refresh(false);
  EXPECT_FLOAT_EQ(capsule->radius, 9.0f) << "nor does an unforced refresh";

  alter.set_static({0, 1, 0}, {0, 2, 0}, 0.5f);
  EXPECT_FLOAT_EQ(capsule->radius, 9.0f) << "stored while another mode holds";
  alter.set_mode(capsule_alter_sys::STATIC);
  EXPECT_FLOAT_EQ(capsule->radius, 0.5f);
  alter.set_static({0, 1, 0}, {0, 3, 0}, 0.75f);
  EXPECT_FLOAT_EQ(capsule->radius, 0.75f) << "applied at once in mode 1";
}

TEST_F(CapsuleAlterSys, follows_the_render_scale_only_when_it_is_worth_it) {
  capsule_alter_sys alter(&owner);
  alter.render_scaled = true;
  alter.set_base_node(0, node_at({1, 2, 0}), 1.0f);
  alter.set_end_node(0, node_at({1, 4, 0}), 1.0f);
  struct row {
    float scale;
    float radius;
    vector3d base;
  };
  // A scale of 1.05 is too close to 1 to count, while 1.2 and 0.85 multiply both the radius and
  // the points: 0.25 * 1.2 = 0.3 and 2 * 1.2 = 2.4. One controller runs through all the rows, so a
  // scale that built up from row to row would show.
  const row rows[] = {{1.05f, 0.25f, {1, 2, 0}}, {1.2f, 0.3f, {1.2f, 2.4f, 0}}, {0.85f, 0.2125f, {0.85f, 1.7f, 0}}};
  for (const row& r : rows) {
    owner.set_render_scale(vector3d(r.scale, r.scale, r.scale));
    alter.set_mode(capsule_alter_sys::DYNAMIC_AVERAGE);
    // On later rows the mode is already set, so it is the refresh that has to pick up the new
    // scale.
    alter.refresh(false);
    EXPECT_FLOAT_EQ(capsule->radius, r.radius) << r.scale;
    EXPECT_TRUE(vec_near(capsule->base_point, r.base)) << r.scale;
  }
}

// The normal offset has to come before the floor test. The node at -1.49 rises by 0.25 to -1.24;
// less the radius 0.25 and the margin 0.01 that is -1.5, so a lift of 0.5 puts the base at -0.74.
// Testing the floor first would end 0.25 higher.
TEST_F(CapsuleAlterSys, keeps_the_capsule_above_the_floor_and_lifts_along_up) {
  physical_interface& body = create_physical_interface(owner);
  body.floor_offset = 1.0f;  // the floor lies 1 below the owner's origin
  capsule_alter_sys alter(&owner);
  alter.set_avoid_floor(true);
  alter.set_base_normal_offset(0.25f);
  // Lowered by the radius and 0.01, the base would sit 0.5 under the floor.
  alter.set_base_node(0, node_at({0, -1.0f + 0.26f - 0.5f - 0.25f, 0}), 1.0f);
  alter.set_end_node(0, node_at({0, 2, 0}), 1.0f);
  alter.set_mode(capsule_alter_sys::DYNAMIC_AVERAGE);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(0, -1.0f + 0.26f, 0)));
  EXPECT_TRUE(vec_near(capsule->end_point, vector3d(0, 2, 0)));
  alter.set_avoid_floor(false);
  alter.refresh(false);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(0, -1.0f + 0.26f - 0.5f, 0))) << "only the normal offset";
}

TEST_F(CapsuleAlterSys, reads_its_section_and_names_its_nodes) {
  testing_support::conglomerate_double members;
  entity* head = node_at({0, 5, 0});
  capsule_alter_sys alter(&owner);
  // Keywords and SELF are taken in either case, and an unknown word is passed over without ending
  // the section.
  read(alter,
       "capsule_alter:\n"
       "  AVG_RADIUS 0.3 avoid_floor render_scaled unknown_word\n"
       "  dyn_base: self 1.0 SELF 3.0 chunkend\n"
       "  dyn_end: HEAD 1.0 chunkend\n"
       "  static_base 0 1 0 static_end 0 2 0 static_radius 0.5\n"
       "  base_dyn_normal_offset 0.1 end_dyn_normal_offset 0.2\n"
       "  static_mode\n"
       "chunkend\n");
  EXPECT_FLOAT_EQ(alter.average_radius, 0.3f);
  EXPECT_TRUE(alter.avoid_floor);
  EXPECT_TRUE(alter.render_scaled);
  EXPECT_EQ(alter.base_nodes[0], &owner);
  EXPECT_EQ(alter.base_nodes[1], &owner);
  EXPECT_EQ(alter.base_nodes[2], nullptr);
  EXPECT_FLOAT_EQ(alter.base_weights[0], 0.25f) << "normalised after reading";
  EXPECT_EQ(alter.end_nodes[0], &owner) << "not a conglomerate: the owner itself";
  EXPECT_FLOAT_EQ(alter.base_normal_offset, 0.1f);
  EXPECT_FLOAT_EQ(alter.end_normal_offset, 0.2f);
  EXPECT_EQ(alter.mode, capsule_alter_sys::STATIC);
  EXPECT_FLOAT_EQ(capsule->radius, 0.5f) << "mode 1 applied at once";

  // The flavor decides how names resolve, so it is set before the second read; until then HEAD
  // gave the owner itself.
  owner.flavor = entity_flavor::CONGLOMERATE;
  members.add(&owner, "HEAD", head);
  capsule_alter_sys member_alter(&owner);
  read(member_alter, "dyn_base: head 1.0 MISSING 1.0 chunkend dyn_end: SELF 1 chunkend dynamic_average_mode chunkend\n");
  EXPECT_EQ(member_alter.base_nodes[0], head) << "a member by its upper-cased name";
  EXPECT_EQ(member_alter.base_nodes[1], nullptr) << "a missing member ends the list";
  EXPECT_EQ(member_alter.end_nodes[0], &owner);
  // The 0.5 is left from the first controller, as both write to the same capsule. Unlike set_mode,
  // reading a dynamic mode leaves the capsule alone.
  EXPECT_FLOAT_EQ(capsule->radius, 0.5f) << "mode 2 waits for the first refresh";
}

TEST_F(CapsuleAlterSys, a_fifth_node_from_the_file_is_fatal) {
  capsule_alter_sys alter(&owner);
  EXPECT_EQ(fatal_text([&] { read(alter, "dyn_base: SELF 1 SELF 1 SELF 1 SELF 1 SELF 1 chunkend chunkend\n"); }),
            "Too many dyn_base_nodes\n");
  EXPECT_EQ(fatal_text([&] { read(alter, "dyn_end: SELF 1 SELF 1 SELF 1 SELF 1 SELF 1 chunkend chunkend\n"); }),
            "Too many dyn_end_nodes\n");
  // Four entries fill the list exactly. The same controller accepts them after the failed reads,
  // so a list in the file starts again at the first slot.
  read(alter, "dyn_base: SELF 1 SELF 1 SELF 1 SELF 1 chunkend chunkend\n");
  EXPECT_EQ(alter.base_nodes[3], &owner);
}

// Nodes are translated, not shared: the source's owner becomes the new owner, and its HAND becomes
// the new owner's HAND. Keeping the old pointers would tie the copy to another entity's parts.
TEST_F(CapsuleAlterSys, a_copy_takes_the_nodes_by_their_place_in_the_new_owner) {
  testing_support::conglomerate_double members;
  entity* hand = node_at({1, 1, 0});
  entity other(entity_id(), uint32_t{0});
  other.flavor = entity_flavor::CONGLOMERATE;
  other.set_radius(4.0f);
  other.get_extension().geometry = new capsule_colgeom(&other);
  entity* other_hand = node_at({2, 2, 0});
  owner.flavor = entity_flavor::CONGLOMERATE;
  members.add(&owner, "HAND", hand);
  members.add(&other, "HAND", other_hand);

  capsule_alter_sys source(&owner);
  source.set_base_node(0, &owner, 1.0f);
  source.set_end_node(0, hand, 1.0f);
  source.set_static({0, 1, 0}, {0, 2, 0}, 0.4f);
  source.set_mode(capsule_alter_sys::STATIC);
  capsule_alter_sys copy(&other);
  copy.copy_from(source);
  EXPECT_EQ(copy.base_nodes[0], &other);
  EXPECT_EQ(copy.end_nodes[0], other_hand);
  EXPECT_EQ(copy.end_nodes[1], nullptr);
  EXPECT_EQ(copy.mode, capsule_alter_sys::STATIC);
  // The new owner's own capsule takes the static radius, without a set_mode or refresh on the
  // copy.
  EXPECT_FLOAT_EQ(static_cast<capsule_colgeom*>(other.get_colgeom())->radius, 0.4f) << "mode 1 applied";
}

}  // namespace
}  // namespace zv
