// Conglomerates: members read from node chunks (names, parents, placement, body parts), their
// extension sections, copies of a prototype, skinned meshes with bone poses and light sets,
// state passed on to the members, the cache's reuse, and the fatal reports of bad files.
#include "entity/kinds/conglomerate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/base/link_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/kinds/switch_obj.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/physics/physical_interface.h"
#include "visual/testing/fake_visual.h"
#include "world/collision/capsule_colgeom.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using testing_support::recording_entity_lists;

// Gives each test the conglomerate and switch readers, the installed member look-up table and the
// entity files they read. The look-up table is global, so the one found at the start is put back
// at the end.
class Conglomerate : public testing_support::entity_file_test {
protected:
  // The table is copied in the initializer list, before the body installs the conglomerate's own
  // functions over it.
  Conglomerate() : saved_members_(installed_conglomerate_members()) {
    get_entity_kind_readers().read_conglomerate = &read_conglomerate;
    get_entity_kind_readers().read_switch_obj = &read_switch_obj;
    install_conglomerate_members();
    for (const char* f : {"gate.ent", "car.ent", "car.enx", "hero.ent"}) place(std::string("entities/") + f);
  }
  ~Conglomerate() override { installed_conglomerate_members() = saved_members_; }

  conglomerate* read(const char* file, const char* id) {
    entity* e = make(file, id);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; a wrong kind
    // is recorded as a failure, yet the cast below still happens.
    EXPECT_TRUE(e->is_a_conglomerate());
    return static_cast<conglomerate*>(e);
  }
  // Gives the named mesh sections with back-face culling before a file loads it.
  void cullable_mesh(const char* name, gfxMaterial (&materials)[2], gfxSection (&sections)[2]) {
    // The mesh is set up under its name first, so that the entity file's later load of the same
    // name finds these sections. The mesh keeps pointers to the caller's arrays, which must
    // outlive its use.
    gfxMesh* m = gfxLoadMesh(name);
    for (int i = 0; i < 2; ++i) {
      // The extra bit 0x1 lets a test see that only 0x800 is cleared: 0x801 has to become 0x1, not
      // 0.
      materials[i].flags = 0x800 | 0x1;
      sections[i].material = &materials[i];
    }
    m->sections = sections;
    m->section_count = 2;
  }

private:
  conglomerate_members saved_members_;
};

// Two names are kept for a member: its entity id, made of the conglomerate's id, an underscore and
// the node name, and the bare node name used for look-ups.
TEST_F(Conglomerate, a_member_is_named_after_its_conglomerate_and_found_by_its_upper_case_node_name) {
  conglomerate* gate = read("gate", "GATE");
  ASSERT_EQ(gate->member_count(), 1);
  entity* hinge = gate->members[0];
  EXPECT_EQ(hinge->id.get_name(), "GATE_HINGE");
  EXPECT_EQ(gate->member_names[0], "HINGE");
  EXPECT_EQ(gate->get_member(pooled_string("HINGE")), hinge);
  EXPECT_EQ(gate->get_member(pooled_string("hinge")), nullptr) << "names compare exactly";
  EXPECT_EQ(gate->get_member_name(hinge), "HINGE");
  // Null and an entity that is no member, here the conglomerate itself, both give the empty text
  // instead of an error.
  EXPECT_EQ(gate->get_member_name(nullptr), "");
  EXPECT_EQ(gate->get_member_name(gate), "");
  // A top-level member has no parent index, although its link's parent is the conglomerate itself,
  // as checked below.
  EXPECT_EQ(gate->member_parents[0], conglomerate::no_parent_member);
  EXPECT_TRUE(hinge->flag_word2 & F2_MEMBER);
  EXPECT_EQ(hinge->get_conglomerate_root(), gate);
  EXPECT_EQ(hinge->link->parent, gate);
  const vector3d at = hinge->get_abs_position();
  EXPECT_FLOAT_EQ(at.x, 5.0f);
  EXPECT_FLOAT_EQ(at.y, 6.0f);
  EXPECT_FLOAT_EQ(at.z, 7.0f);
  EXPECT_FLOAT_EQ(hinge->get_abs_po()->get_x_facing().x, 1.0f) << "the identity rotation";
  EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, hinge)) << "a free plain member is in the world";
  EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, gate));
  EXPECT_EQ(gate->bone_poses, nullptr) << "no mesh, no bones";
  EXPECT_EQ(gate->own_light_set, nullptr);
  // The layers below reach the members through the look-up table.
  EXPECT_EQ(conglomerate_member_count(gate), 1);
  EXPECT_EQ(conglomerate_member_at(gate, 0), hinge);
  EXPECT_EQ(conglomerate_member(gate, pooled_string("HINGE")), hinge);
  EXPECT_STREQ(hinge->file_name.c_str(), "gate[HINGE]");
}

// The layers below ask whether a conglomerate is a character's body: one the reader gave the
// skeleton of a skinned mesh.
TEST_F(Conglomerate, a_character_is_a_conglomerate_with_a_skeleton) {
  // The bone count has to be set before the read, since the skeleton is made while the file is
  // read.
  gfxLoadMesh("hero")->bone_count = 3;
  conglomerate* hero = read("hero", "HERO");
  conglomerate* gate = read("gate", "GATE");
  // A plain entity and null must both answer false, so callers may ask without checking the kind
  // first.
  entity plain(entity_id("PLAIN"), entity_flavor::ENTITY, 0u);
  EXPECT_TRUE(conglomerate_is_character(hero));
  EXPECT_FALSE(conglomerate_is_character(gate));
  EXPECT_FALSE(conglomerate_is_character(&plain));
  EXPECT_FALSE(conglomerate_is_character(nullptr));
}

TEST_F(Conglomerate, a_file_without_nodes_makes_a_conglomerate_without_members) {
  // The first chunkend closes the conglom section and the second the node, which leaves no member
  // nodes in between.
  write("entities/empty.ent", "NEWENT node empty conglom chunkend chunkend");
  conglomerate* c = read("empty", "EMPTY");
  EXPECT_EQ(c->member_count(), 0);
  EXPECT_EQ(c->get_member(pooled_string("ANY")), nullptr);
  EXPECT_EQ(c->find_member_by_flavor(entity_flavor::ENTITY), nullptr);
  EXPECT_EQ(c->flavor, entity_flavor::CONGLOMERATE);
}

// Members are stored in file order with a parent ahead of its children: WHEEL 0, HUB 1 inside it,
// DOOR 2. The parent indexes are therefore 255, 0 and 255, where 255 stands for no parent member.
TEST_F(Conglomerate, nested_nodes_keep_their_parent_index_and_sit_at_their_parents_origin) {
  conglomerate* car = read("car", "CAR");
  ASSERT_EQ(car->member_count(), 3);
  entity* wheel = car->get_member(pooled_string("WHEEL"));
  entity* hub = car->get_member(pooled_string("HUB"));
  entity* door = car->get_member(pooled_string("DOOR"));
  // Stops the test here on a missing member, because the checks below dereference all three
  // pointers.
  ASSERT_TRUE(wheel && hub && door);
  EXPECT_EQ(car->members[0], wheel) << "a node before the nodes inside it";
  EXPECT_EQ(car->members[1], hub);
  EXPECT_EQ(car->member_parents[0], 255);
  EXPECT_EQ(car->member_parents[1], 0);
  EXPECT_EQ(car->member_parents[2], 255);
  EXPECT_EQ(hub->link->parent, wheel);
  EXPECT_FLOAT_EQ(hub->get_abs_position().x, 2.0f) << "no po: the parent's origin";
  EXPECT_EQ(wheel->body_part_id, body_parts->find("l_wheel"));
  // A node without a body part keeps the id -1.
  EXPECT_EQ(hub->body_part_id, -1);

  EXPECT_TRUE(car->is_member(hub));
  EXPECT_FALSE(car->is_member(car));
  EXPECT_FALSE(car->is_member(nullptr));
  // All members may share a flavor; the search returns the first one in slot order.
  EXPECT_EQ(car->find_member_by_flavor(entity_flavor::ENTITY), wheel);
  // The second argument is the member to continue after. From the wheel in slot 0 the search
  // passes the hub, whose parent is the wheel, and returns the door in slot 2.
  EXPECT_EQ(car->find_child_member(car, nullptr), wheel);
  EXPECT_EQ(car->find_child_member(car, wheel), door) << "searching after the wheel";
  EXPECT_EQ(car->find_child_member(wheel, nullptr), hub);
  EXPECT_EQ(car->find_child_member(wheel, hub), nullptr);
  EXPECT_EQ(car->find_child_member(car, car), nullptr) << "after is not a member";
  EXPECT_EQ(car->find_child_member(nullptr, nullptr), nullptr);
}

TEST_F(Conglomerate, member_sections_set_member_flags_and_a_hidden_member_stays_hidden) {
  gfxMaterial car_materials[2], door_materials[2];
  gfxSection car_sections[2], door_sections[2];
  // Both meshes are prepared before the read, because the culling bit is cleared while the
  // extension sections are applied.
  cullable_mesh("car", car_materials, car_sections);
  cullable_mesh("door", door_materials, door_sections);
  conglomerate* car = read("car", "CAR");
  entity* door = car->get_member(pooled_string("DOOR"));
  entity* wheel = car->get_member(pooled_string("WHEEL"));
  EXPECT_TRUE(door->flag_word2 & F2_BEAMABLE);
  EXPECT_TRUE(door->flag_word1 & F1_HIRES_SHADOW);
  EXPECT_TRUE(door->get_flag31());
  EXPECT_FALSE(door->is_visible());
  for (const gfxMaterial* m : {&car_materials[0], &car_materials[1], &door_materials[0], &door_materials[1]}) {
    EXPECT_EQ(m->flags, 0x1u) << "culling cleared on every section of every mesh";
  }

  // Hiding and showing the whole car passes over the door, which its section marked as hidden,
  // while the wheel follows both changes.
  car->set_visible(false);
  car->set_visible(true);
  EXPECT_TRUE(car->is_visible());
  EXPECT_TRUE(wheel->is_visible());
  EXPECT_FALSE(door->is_visible()) << "hidden members stay invisible";
  car->set_visible(false);
  EXPECT_FALSE(wheel->is_visible());
  EXPECT_TRUE(car->is_rendered() == false);
  // The car itself is still hidden here, so the rendered answer can only come from the wheel.
  wheel->set_visible(true);
  EXPECT_TRUE(car->is_rendered()) << "a rendered member makes the conglomerate rendered";
}

TEST_F(Conglomerate, a_copy_renames_its_members_after_itself_and_keeps_their_tree) {
  conglomerate* car = read("car", "CAR");
  // A second read of the same file under another id must give a separate conglomerate with members
  // of its own, not the first one again.
  conglomerate* copy = read("car", "CAR_2");
  ASSERT_NE(copy, car);
  ASSERT_EQ(copy->member_count(), 3);
  EXPECT_EQ(copy->members[0]->id.get_name(), "CAR_2_WHEEL");
  EXPECT_EQ(copy->members[1]->id.get_name(), "CAR_2_HUB");
  EXPECT_EQ(copy->get_member(pooled_string("WHEEL")), copy->members[0]) << "node names stay";
  // The links must lead to the copy's own wheel and to the copy, never back into the first car's
  // tree.
  EXPECT_EQ(copy->members[1]->link->parent, copy->members[0]);
  EXPECT_EQ(copy->members[0]->link->parent, copy);
  EXPECT_FLOAT_EQ(copy->members[1]->get_abs_position().x, 2.0f);
  entity* door = copy->get_member(pooled_string("DOOR"));
  EXPECT_TRUE(door->get_flag31());
  EXPECT_FALSE(door->is_visible());
  EXPECT_TRUE(door->flag_word2 & F2_MEMBER);
  // Checks both sides for every copied member: it does not belong to the first car, and the
  // world's main list holds it.
  for (entity* m : copy->members) {
    EXPECT_FALSE(car->is_member(m));
    EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, m)) << "free plain copies are filed";
  }
}

TEST_F(Conglomerate, a_skinned_character_fastens_its_bone_members_and_gets_a_light_set_and_a_capsule) {
  // Three bones give the valid indexes 0 to 2. The head uses bone 1, while the far member asks for
  // bone 9 and so tests the limit.
  gfxLoadMesh("hero")->bone_count = 3;
  conglomerate* hero = read("hero", "HERO");
  ASSERT_NE(hero->bone_poses, nullptr);
  EXPECT_EQ(hero->bone_poses->count, 3);
  entity* head = hero->get_member(pooled_string("HEAD"));
  entity* lamp = hero->get_member(pooled_string("LAMP"));
  entity* far = hero->get_member(pooled_string("FAR"));
  // The head's placement points straight into the pose array, so a new pose moves the member
  // without any further call.
  EXPECT_EQ(head->abs_po, &hero->bone_poses->poses[1]);
  EXPECT_EQ(far->bone_index, 9);
  // The file's index 9 is kept, but the placement pointer must lie outside the three poses;
  // fastening it would read past the array.
  EXPECT_FALSE(far->abs_po >= hero->bone_poses->poses && far->abs_po < hero->bone_poses->poses + 3)
      << "a bone the mesh lacks fastens nothing";
  EXPECT_FALSE(recording_entity_lists::holds(lists.main_list, head)) << "attached members are not filed";
  EXPECT_TRUE(recording_entity_lists::holds(lists.main_list, lamp));
  hero->bone_poses->poses[1].set_position(vector3d(0, 1.7f, 0));
  EXPECT_FLOAT_EQ(head->get_abs_position().y, 1.7f) << "the member reads its pose";

  EXPECT_NE(hero->own_light_set, nullptr);
  EXPECT_EQ(hero->get_light_set(), hero->own_light_set);

  auto* capsule = static_cast<capsule_colgeom*>(hero->get_colgeom());
  // The type is asserted before the capsule's fields are read, since the cast above checks nothing
  // by itself.
  ASSERT_EQ(capsule->get_type(), colgeom::CAPSULE);
  EXPECT_FLOAT_EQ(capsule->base_point.y, -0.25f);
  EXPECT_FLOAT_EQ(capsule->end_point.y, 0.4f);
  EXPECT_FLOAT_EQ(capsule->radius, 0.5f);
  physical_interface* body = get_physical_interface(*hero);
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->mass, 1.0f);
  // Only these three bits are required; the mask lets the body carry other flags without failing
  // the test.
  const uint32_t wanted = physical_interface::ENABLED | physical_interface::GRAVITY | physical_interface::FROM_FILE;
  EXPECT_EQ(body->flags & wanted, wanted);
  EXPECT_TRUE(hero->flag_word1 & F1_MOVES);
  EXPECT_TRUE(hero->flag_word1 & F1_HIRES_SHADOW);
  EXPECT_GE(hero->get_radius(), 3.0f) << "the radius reaches the lamp 3 units away";

  conglomerate* copy = read("hero", "HERO_2");
  ASSERT_NE(copy->bone_poses, nullptr);
  // The copy's head has to point into the copy's own poses. Sharing the first hero's array would
  // make both heads move together.
  EXPECT_EQ(copy->get_member(pooled_string("HEAD"))->abs_po, &copy->bone_poses->poses[1]);
  EXPECT_NE(copy->own_light_set, nullptr);
  EXPECT_FLOAT_EQ(static_cast<capsule_colgeom*>(copy->get_colgeom())->radius, 0.5f);
}

TEST_F(Conglomerate, state_changes_pass_on_to_the_members) {
  conglomerate* car = read("car", "CAR");
  car->set_flags(F1_FLAG12, true);
  car->set_ext_flags(F2_COVER, true);
  car->set_age(4.0f);
  // The four channels differ, so a mix-up of red and alpha would show in the checks below.
  car->set_render_color(color32{10, 20, 30, 40});
  for (entity* m : car->members) {
    EXPECT_TRUE(m->flag_word1 & F1_FLAG12);
    EXPECT_TRUE(m->flag_word2 & F2_COVER);
    EXPECT_FLOAT_EQ(m->age.time, 4.0f);
    // The render extension is created on demand, so its presence is asserted before the colour is
    // read.
    ASSERT_TRUE(m->ext && m->ext->render);
    EXPECT_EQ(m->ext->render->color.r(), 10);
  }
  EXPECT_EQ(car->ext->render->color.a(), 40);
}

TEST_F(Conglomerate, the_bounding_radius_is_the_radius_only_under_a_tiny_visual_radius) {
  struct radius_case {
    float visual, radius, bounding;
  };
  // A visual radius of 1 wins even against a larger radius of 5. At 0.05 it counts as tiny and the
  // larger value is used: 5 in the second row, but 0.05 in the third, where the radius is only
  // 0.01.
  const radius_case cases[] = {{1.0f, 5.0f, 1.0f}, {0.05f, 5.0f, 5.0f}, {0.05f, 0.01f, 0.05f}, {0.0f, 0.0f, 0.0f}};
  gfxMesh mesh;
  for (const radius_case& c : cases) {
    conglomerate g(entity_id("G"), 0);
    mesh.radius = c.visual;
    g.mesh = &mesh;
    g.set_radius(c.radius);
    EXPECT_FLOAT_EQ(g.get_bounding_radius(), c.bounding) << c.visual << " " << c.radius;
    // The mesh is a local of the test, so it is unhooked before the conglomerate's destructor
    // runs.
    g.mesh = nullptr;
  }
}

// Follows one car through release and reuse. Releasing cuts the members' links and marks them
// released but deletes nothing, which is why the old pointers may still be read; the next creation
// has to undo both.
TEST_F(Conglomerate, leaving_the_world_releases_the_free_members_and_the_cache_hands_them_out_again) {
  entity* first = maker->create_entity(pooled_string("car"), 0);
  ASSERT_TRUE(first->is_a_conglomerate());
  auto* car = static_cast<conglomerate*>(first);
  entity* wheel = car->members[0];
  maker->release_entity(car);
  EXPECT_TRUE(wheel->flag_word2 & F2_RELEASED) << "members go to the cache with it";
  EXPECT_EQ(wheel->link->parent, nullptr);

  entity* again = maker->create_entity(pooled_string("car"), 0);
  // The cache hands back the very same object, so the car pointer from the first creation stays
  // good for the checks below.
  EXPECT_EQ(again, car);
  EXPECT_EQ(car->members[0]->link->parent, car) << "free members linked again";
  // The nested link is rebuilt too: member 1 hangs on member 0 again, not directly on the car.
  EXPECT_EQ(car->members[1]->link->parent, car->members[0]);
  EXPECT_FALSE(car->members[0]->flag_word2 & F2_RELEASED);
}

// The three cases lose a member in each kind of place. Slots are never closed up, because parents
// are stored as indexes: moving DOOR from slot 2 to 1 would make every stored index after the gap
// wrong.
TEST_F(Conglomerate, a_member_destroyed_elsewhere_leaves_an_empty_slot_that_nothing_reads) {
  struct lost_case {
    const char* name;
    const char* member;
    int index;
  };
  const lost_case cases[] = {
      {"a free member", "DOOR", 2},
      {"a member with a member inside it", "WHEEL", 0},
      {"a member inside another", "HUB", 1},
  };
  for (const lost_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reads a fresh car, since the one before was damaged and is destroyed at the end
    // of its pass.
    conglomerate* car = read("car", "CAR");
    entity* doomed = car->get_member(pooled_string(c.member));
    ASSERT_NE(doomed, nullptr);
    maker->destroy_entity(doomed);  // as a script's destroy_entity does

    EXPECT_EQ(car->get_member(pooled_string(c.member)), nullptr);
    ASSERT_EQ(car->member_count(), 3) << "the slot stays, with its name and its parent";
    EXPECT_EQ(car->members[static_cast<size_t>(c.index)], nullptr);
    EXPECT_EQ(car->member_names[static_cast<size_t>(c.index)], c.member);
    EXPECT_EQ(conglomerate_member_at(car, c.index), nullptr);
    // The pointer is only compared here, not followed; the entity behind it has been destroyed.
    EXPECT_FALSE(car->is_member(doomed));
    // Everything passed on or looked up skips the empty slot.
    car->set_flags(F1_FLAG12, true);
    // Most of these calls have no check of their own. They pass when none of them follows the null
    // pointer in the empty slot.
    car->set_ext_flags(F2_COVER, true);
    car->set_colgeom_flags(0x1, true);
    car->set_visible(false);
    car->set_visible(true);
    car->set_age(2.0f);
    car->set_render_color(color32{1, 2, 3, 4});
    car->ifl_play();
    car->ifl_lock(0);
    car->ifl_pause();
    car->force_current_region();
    car->unforce_regions();
    car->update_region_frame_lists();
    car->update_region_render_lists();
    car->update_region_collision_lists();
    car->compute_collision_bbox();
    car->compute_radius();
    car->members_motion_blur_on(0, 0.5f, 2, 0.1f);
    car->members_motion_blur_off();
    car->members_post_frame();
    EXPECT_TRUE(car->is_rendered());
    EXPECT_NE(car->find_member_by_flavor(entity_flavor::ENTITY), nullptr);
    // With the wheel in slot 0 gone, the hub is still no direct child of the car, so the search
    // goes on to the door in slot 2. In the other two cases the wheel is found first.
    EXPECT_EQ(car->find_child_member(car, nullptr), c.index == 0 ? car->members[2] : car->members[0]);
    // A copy keeps the place empty too, and every other member's index.
    std::unique_ptr<entity> copy(car->make_instance(entity_id("COPY"), 0));
    auto* c2 = static_cast<conglomerate*>(copy.get());
    ASSERT_EQ(c2->member_count(), 3);
    EXPECT_EQ(c2->members[static_cast<size_t>(c.index)], nullptr);
    EXPECT_EQ(c2->get_member(pooled_string(c.member)), nullptr);
    copy.reset();
    // The conglomerate's end destroys only the members left.
    maker->destroy_entity(car);
  }
}

// The limit follows from the parent index: members fill slots 0 to 254, and 255 already means no
// parent member. The 256th add must therefore stop the program.
TEST_F(Conglomerate, more_than_255_members_is_fatal) {
  conglomerate c(entity_id("MANY"), 0);
  // The conglomerate takes over these entities. They all share the name "M", which shows that
  // add_member accepts duplicates.
  for (int i = 0; i < conglomerate::max_members; ++i) c.add_member(new entity(entity_id(), 0u), pooled_string("M"));
  // The refused entity never becomes a member, so the test keeps ownership of it.
  auto extra = std::make_unique<entity>(entity_id(), 0u);
  EXPECT_EQ(fatal_text([&] { c.add_member(extra.get(), pooled_string("LAST")); }),
            "conglomerate MANY has more than 255 members\n");
}

TEST_F(Conglomerate, bad_node_trees_are_fatal_with_the_file_named) {
  struct bad_case {
    const char* name;
    const char* ent;
    const char* text;
  };
  // The first three rows put a wrong word in different places: after the conglom section, inside a
  // member node, and as a child node within a particle system, which takes none.
  const bad_case cases[] = {
      {"c1", "NEWENT node c1 conglom chunkend banana chunkend", "entities\\c1.ent: unexpected chunk 'banana' in conglomerate"},
      {"c2", "NEWENT node c2 conglom chunkend node a banana chunkend chunkend",
       "entities\\c2.ent: unexpected chunk 'banana' in conglomerate"},
      {"c3", "NEWENT node c3 conglom chunkend node a partsys smoke node chunkend chunkend",
       "entities\\c3.ent: unexpected chunk 'node' in particle_system node"},
      // Every number of a member's po -1, 0, or two of its axes along one line: no placement.
      {"c4", "NEWENT node c4 conglom chunkend node a po -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 entity bone -1 x chunkend chunkend chunkend",
       "entities\\c4.ent: node a has a po whose axes place nothing"},
      {"c5", "NEWENT node c5 conglom chunkend node b po 0 0 0 0 0 0 0 0 0 0 0 0 entity chunkend chunkend chunkend",
       "entities\\c5.ent: node b has a po whose axes place nothing"},
      {"c6", "NEWENT node c6 conglom chunkend node c po 1 1 0 0 0 0 0 0 0 0 1 0 entity chunkend chunkend chunkend",
       "entities\\c6.ent: node c has a po whose axes place nothing"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    write(std::string("entities/") + c.name + ".ent", c.ent);
    // The report is made lower case before the search, so the expected texts in the table must be
    // written in lower case.
    const std::string text = testing_support::lower(fatal_text([&] { make(c.name, "BAD"); }));
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// Each row breaks one section rule: an unknown member, an unknown flag label, scanner settings on
// a member that is no scanner, and collision flags on a member without a collision mesh.
TEST_F(Conglomerate, bad_extension_sections_are_fatal) {
  struct bad_case {
    const char* enx;
    const char* text;
  };
  const bad_case cases[] = {
      {"members: member ghost chunkend chunkend", "gate.enx: conglomerate gate does not have a member ghost\n"},
      {"flags: shiny chunkend", "unknown label found in flags: 'shiny'\n"},
      {"members: member hinge scanner_info: scan_offset 1 2 3 chunkend chunkend chunkend",
       "gate.enx: scanner_info: gate_hinge is not a scanner\n"},
      {"members: member hinge flags: camera_collision chunkend chunkend chunkend",
       "gate.enx: cannot apply collision flags to an entity without a collision mesh\n"},
  };
  // One gate serves all the rows; only its extension file is rewritten and read again.
  conglomerate* gate = read("gate", "GATE");
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.enx);
    write("entities/gate.enx", c.enx);
    chunk_file file;
    file.open(pooled_string("entities\\gate.enx"), chunk_file::open_read);
    const std::string text = testing_support::lower(fatal_text([&] { gate->read_enx(file); }));
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  // The member's name leads the collision report.
  write("entities/gate.enx", cases[3].enx);
  // Takes the collision row by its position, so a row added before it in the table needs a new
  // index here.
  chunk_file file;
  file.open(pooled_string("entities\\gate.enx"), chunk_file::open_read);
  // rfind with start 0 can only match at the very beginning, which makes this a test that the
  // report starts with the member's name.
  EXPECT_EQ(testing_support::lower(fatal_text([&] { gate->read_enx(file); })).rfind("gate_hinge: error reading ", 0), 0u);
}

// The gate's single member is a plain entity, so the section has nobody to go to and the read ends
// in a fatal report.
TEST_F(Conglomerate, a_scanner_instance_section_needs_a_scanner_member) {
  conglomerate* gate = read("gate", "GATE");
  write("scene.txt", "scanner chunkend");
  chunk_file file;
  file.open(pooled_string("scene.txt"), chunk_file::open_read);
  EXPECT_EQ(fatal_text([&] { gate->parse_instance(pooled_string("scanner"), file); }),
            "GATE: parse_instance(): no scanner member found in conglomerate\n");
}

TEST_F(Conglomerate, a_physical_node_makes_no_member) {
  // The physical node comes first on purpose: had it taken a slot, ARM would not be at index 0.
  write("entities/ph.ent", "NEWENT node ph conglom chunkend node body physical mass 2 chunkend node arm entity chunkend chunkend chunkend");
  conglomerate* c = read("ph", "PH");
  ASSERT_EQ(c->member_count(), 1);
  EXPECT_EQ(c->member_names[0], "ARM");
}

// ---- drawing and the blob shadow ----

class ConglomerateRender : public Conglomerate {
protected:
  ConglomerateRender() {
    // Set in the constructor because the skeleton is made during the read, which each test does
    // later.
    gfxLoadMesh("hero")->bone_count = 3;
    hires_shadows_enabled = 1;
    // Ground: the top of a huge sphere at y 0.
    level.obstacles.push_back({vector3d(0, -1000, 0), 1000.0f, nullptr});
  }
  // The switch is a global that the conditions test turns off, so it is put back for the tests
  // that follow.
  ~ConglomerateRender() override { hires_shadows_enabled = 1; }

  std::vector<gfx_recorder::mesh_add>& adds() { return gfx.mesh_adds; }
};

TEST_F(ConglomerateRender, a_character_is_drawn_skinned_and_lit_with_a_blob_shadow_under_it) {
  conglomerate* hero = read("hero", "HERO");
  hero->bone_poses->poses[1].set_position(vector3d(0, 1.7f, 0));
  auto* lights = static_cast<testing_support::fake_light_set*>(hero->own_light_set);
  lights->colors[0] = colorf(0.5f, 0.5f, 0.5f, 1.0f);
  // Cleared just before drawing, so that the only scratch mesh counted below is the shadow.
  gfx.scratch_meshes.clear();
  hero->render(nullptr, 1, 1.0f);

  ASSERT_EQ(adds().size(), 1u);
  const gfxRenderParams& p = adds()[0].params;
  // The top byte of the mesh flags tells the two ways of drawing apart: 1 here, and 2 for the
  // unlit car further down.
  EXPECT_EQ(adds()[0].mesh->flags >> 24, 1u) << "lit";
  // The bone poses came with the texture frame locked at 0.
  EXPECT_EQ(p.flags, GFX_RP_ENTITY | GFX_RP_BONES | GFX_RP_BONES2 | GFX_RP_TINT | GFX_RP_TEXTURE_FRAME);
  EXPECT_EQ(p.texture_frame, 0u);
  EXPECT_EQ(p.bone_count, 3u);
  // The renderer is given the conglomerate's own pose array, not a copy of it.
  EXPECT_EQ(static_cast<const void*>(p.bones), static_cast<const void*>(hero->bone_poses->poses));
  EXPECT_FLOAT_EQ(p.tint[0], 0.5f) << "white times the light set's first colour";
  EXPECT_FLOAT_EQ(p.tint[3], 1.0f);

  ASSERT_EQ(gfx.scratch_meshes.size(), 1u);
  const gfx_recorder::scratch_mesh& shadow = gfx.scratch_meshes[0];
  ASSERT_EQ(shadow.positions.size(), 4u);
  // With a visual radius of 1 the square reaches 0.55 to each side of the centre.
  const float h = 0.55f * hero->get_visual_radius();  // the recorder's meshes have radius 1
  // Each row holds x and z. The colour and texture tables below use the same corner order, so the
  // three have to be changed together.
  const float corners[4][2] = {{-h, h}, {h, h}, {-h, -h}, {h, -h}};
  const uint32_t colors[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(shadow.positions[i].x, corners[i][0], 1e-4f);
    EXPECT_NEAR(shadow.positions[i].y, 0.005f, 1e-4f) << "just above the ground";
    EXPECT_NEAR(shadow.positions[i].z, corners[i][1], 1e-4f);
    EXPECT_EQ(shadow.attributes[i].color, colors[i]);
    EXPECT_FLOAT_EQ(shadow.attributes[i].uv[0][0], uvs[i][0]);
    EXPECT_FLOAT_EQ(shadow.attributes[i].uv[0][1], uvs[i][1]);
  }
  EXPECT_FLOAT_EQ(shadow.radius, 1.0f);
  EXPECT_EQ(level.last_query_filter, 5u);
}

// The first row meets every condition and each later row breaks exactly one, so a shadow that
// still appears points to the condition that was ignored.
TEST_F(ConglomerateRender, the_shadow_needs_every_one_of_its_conditions) {
  struct shadow_case {
    const char* what;
    uint8_t enabled;
    bool hires;
    float ground_y;  // the top of the ground
    bool drawn;
  };
  const shadow_case cases[] = {
      {"all met", 1, true, 0.0f, true},
      {"shadows disabled", 0, true, 0.0f, false},
      {"no hires shadow flag", 1, false, 0.0f, false},
      {"ground beyond 4 units", 1, true, -2.5f, false},
  };
  conglomerate* hero = read("hero", "HERO");
  hero->bone_poses->poses[1].set_position(vector3d(0, 1.7f, 0));
  for (const shadow_case& c : cases) {
    SCOPED_TRACE(c.what);
    hires_shadows_enabled = c.enabled;
    // The hero is shared by all rows, so the flag is set or cleared each time instead of being
    // left over from the row before.
    hero->flag_word1 = c.hires ? hero->flag_word1 | F1_HIRES_SHADOW : hero->flag_word1 & ~F1_HIRES_SHADOW;
    level.obstacles = {{vector3d(0, c.ground_y - 1000.0f, 0), 1000.0f, nullptr}};
    gfx.scratch_meshes.clear();
    hero->render(nullptr, 1, 1.0f);
    EXPECT_EQ(gfx.scratch_meshes.size(), c.drawn ? 1u : 0u);
  }
}

TEST_F(ConglomerateRender, a_conglomerate_without_a_capsule_is_drawn_unlit_and_without_shadow) {
  conglomerate* car = read("car", "CAR");
  // The shadow flag is set on purpose: the missing capsule is then what keeps the shadow away.
  car->flag_word1 |= F1_HIRES_SHADOW;
  struct alpha_case {
    float alpha;
    bool tinted;
  };
  // Full alpha needs no tint. At 0.5 the tint is white with the alpha in its fourth value, since
  // no light set colours it.
  for (const alpha_case& c : {alpha_case{1.0f, false}, alpha_case{0.5f, true}}) {
    adds().clear();
    gfx.scratch_meshes.clear();
    car->render(nullptr, 1, c.alpha);
    ASSERT_EQ(adds().size(), 1u);
    EXPECT_EQ(adds()[0].mesh->flags >> 24, 2u);
    const gfxRenderParams& p = adds()[0].params;
    EXPECT_EQ((p.flags & GFX_RP_TINT) != 0, c.tinted) << c.alpha;
    if (c.tinted) {
      EXPECT_FLOAT_EQ(p.tint[0], 1.0f);
      EXPECT_FLOAT_EQ(p.tint[3], 0.5f);
    }
    EXPECT_TRUE(p.flags & GFX_RP_ENTITY);
    EXPECT_FALSE(p.flags & GFX_RP_BONES);
    EXPECT_TRUE(gfx.scratch_meshes.empty());
  }
  // A scale other than 1 on a single axis is enough to send the scale along with the mesh.
  car->set_render_scale(vector3d(2, 1, 1));
  car->ifl_lock(3);
  adds().clear();
  car->render(nullptr, 1, 1.0f);
  ASSERT_EQ(adds().size(), 1u);
  EXPECT_TRUE(adds()[0].params.flags & GFX_RP_SCALE);
  EXPECT_FLOAT_EQ(adds()[0].params.scale[0], 2.0f);
}

// Three conglomerates each lack one thing: the first has a mesh but no members, the second is
// hidden, the third has members but no mesh. The single check at the end covers all three draws.
TEST_F(ConglomerateRender, nothing_is_drawn_without_members_visibility_or_mesh) {
  write("entities/bare.ent", "NEWENT node bare conglom meshfile bare chunkend chunkend");
  conglomerate* bare = read("bare", "BARE");
  bare->render(nullptr, 1, 1.0f);
  conglomerate* car = read("car", "CAR");
  car->set_visible(false);
  car->render(nullptr, 1, 1.0f);
  conglomerate* gate = read("gate", "GATE");  // members but no mesh
  gate->render(nullptr, 1, 1.0f);
  EXPECT_TRUE(adds().empty());
}

TEST_F(ConglomerateRender, the_shadow_texture_is_loaded_once_and_released) {
  load_shadow_texture();
  // The second load must not take another reference: the count stays 1, and the single release
  // below brings it to 0.
  load_shadow_texture();
  EXPECT_EQ(gfx.texture_count("hwlshadow"), 1);
  EXPECT_STREQ(shadow_material().layer_name[0], "hwlshadow");
  EXPECT_EQ(shadow_material().blend_mode, 2u);
  release_shadow_texture();
  EXPECT_EQ(gfx.texture_count("hwlshadow"), 0);
}

}  // namespace
}  // namespace zv
