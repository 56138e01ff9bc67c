/*
 * Checks how the world files entities, items, path graphs and controllers in its lists, how its
 * named maps forget an object that is taken out, and how radius damage picks its targets. Some
 * tests work on the bare world, while those that need rooms, a hero or written entity files call
 * load() first. Ownership is the thread through the list tests: some removals delete the object
 * and others only clear its slot, and a destructor flag tells the two apart. The damage tests
 * build on the same fixture and place targets at measured distances from a blast.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/testing/math_expect.h"
#include "world/dynamics/tests/scene_fixture.h"
#include "world/collision/capsule_colgeom.h"
#include "entity/damage/damage_interface.h"
#include "world/controllers/user_camera.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::scene_test;

class WorldLists : public scene_test {
protected:
  // T is deduced from both arguments and must agree, so a caller holding a watched_entity pointer
  // has to cast it to const entity* before counting it in a list of entity*.
  template <class T>
  static int count_in(const node_vector<T*>& list, const T* p) {
    return static_cast<int>(std::count(list.begin(), list.end(), p));
  }
};

// An entity that tells when it goes.
class watched_entity : public entity {
public:
  watched_entity(const char* name, entity_flavor kind, bool* gone, bool handheld = false)
      : entity(entity_id(name), kind, uint32_t{0}), gone_(gone), handheld_(handheld) {}
  // Writes through the caller's pointer, so the bool must outlive the entity. A test can then
  // learn of the deletion without touching freed memory.
  ~watched_entity() override { *gone_ = true; }
  bool is_a_handheld_item() const override { return handheld_; }

private:
  bool* gone_;
  bool handheld_;
};

// A, B and C trace the slots: removing A leaves [null, B] with the size still 2, and adding C
// gives [C, B]. Indices held by others therefore stay valid across a removal.
TEST_F(WorldLists, additions_reuse_the_first_null_slot_and_removals_never_shift) {
  bool gone[3] = {};
  auto* a = new watched_entity("A", entity_flavor::ENTITY, &gone[0]);
  auto* b = new watched_entity("B", entity_flavor::ENTITY, &gone[1]);
  auto* c = new watched_entity("C", entity_flavor::ENTITY, &gone[2]);
  world->add_entity_to_list(a);
  world->add_entity_to_list(b);
  EXPECT_TRUE(world->remove_entity(a));
  EXPECT_TRUE(gone[0]);
  ASSERT_EQ(world->entities.size(), 2u);
  EXPECT_EQ(world->entities[0], nullptr);
  EXPECT_EQ(world->entities[1], b);
  world->add_entity_to_list(c);
  EXPECT_EQ(world->entities[0], c) << "the hole is filled";
  bool stray_gone = false;
  // Lives on the stack, so a removal that deleted an entity it had not found in a list would
  // corrupt the test itself.
  watched_entity stray("STRAY", entity_flavor::ENTITY, &stray_gone);
  EXPECT_FALSE(world->remove_entity(&stray)) << "in no list: left alone";
  EXPECT_FALSE(stray_gone);
  // Unlike remove_entity, this only unlists: b stays alive and is added again below.
  EXPECT_TRUE(world->remove_from_entity_lists(b));
  EXPECT_FALSE(world->remove_from_entity_lists(b)) << "the second time finds no slot";
  world->add_entity_to_list(b);
  world->add_always_active_entity(b);
  // The repeated addition is deliberate: always_active keeps one entry per entity, whereas the
  // entity list accepts duplicates.
  world->add_always_active_entity(b);
  EXPECT_EQ(count_in(world->always_active, static_cast<const entity*>(b)), 1);
}

// Additions and removals at random (a fixed seed), an entity listed twice and null additions among
// them: after every step the list is the one the search from the first slot gives, which files each
// addition in the lowest null slot.
TEST_F(WorldLists, additions_take_the_lowest_null_slot_through_any_sequence) {
  // The test owns these entities, so the loop may only use removals that do not delete.
  // remove_entity would lead to a double free here.
  std::vector<std::unique_ptr<entity>> made;
  for (int i = 0; i < 300; ++i) made.push_back(std::make_unique<entity>(entity_id(), entity_flavor::ENTITY, uint32_t{0}));
  std::vector<entity*> reference;
  // The plain model the world is compared with: a linear search for the first null, and an append
  // when there is none.
  const auto reference_add = [&](entity* e) {
    auto hole = std::find(reference.begin(), reference.end(), nullptr);
    if (hole != reference.end()) {
      *hole = e;
    } else {
      reference.push_back(e);
    }
  };
  std::mt19937 random(1357);
  for (int step = 0; step < 4000; ++step) {
    // Out of 100 rolls, 50 add, 2 add null, 33 remove by pointer and 15 remove by index. The
    // entity is drawn on every step, even when the branch ignores it.
    const unsigned roll = random() % 100;
    entity* e = made[random() % made.size()].get();
    if (roll < 50) {
      world->add_entity_to_list(e);
      reference_add(e);
    } else if (roll < 52) {
      // A null fills a null slot without visible change, but with no hole it is appended, so the
      // list grows by an empty slot.
      world->add_entity_to_list(nullptr);
      reference_add(nullptr);
    } else if (roll < 85) {
      world->remove_from_entity_lists(e);
      std::replace(reference.begin(), reference.end(), e, static_cast<entity*>(nullptr));
    } else if (!reference.empty()) {
      const size_t index = random() % reference.size();
      world->remove_entity_at(index);
      // Removing by index clears every slot holding that entity, not just the one at index. The
      // pointer is copied into gone first because std::replace takes the old value by reference,
      // and reference[index] would itself turn null midway.
      if (entity* gone = reference[index]) std::replace(reference.begin(), reference.end(), gone, static_cast<entity*>(nullptr));
    }
    // The four-iterator form also compares lengths, so an extra trailing null slot counts as a
    // difference.
    ASSERT_TRUE(std::equal(world->entities.begin(), world->entities.end(), reference.begin(), reference.end()))
        << "step " << step;
  }
  // Guards the test's own worth: the list must have grown long enough for the search for a hole to
  // matter.
  EXPECT_GT(reference.size(), 100u);
  // The entities die with made at the end of this body, before the fixture's world, so no list may
  // still point at them.
  for (auto& e : made) world->remove_from_entity_lists(e.get());
}

TEST_F(WorldLists, items_live_in_items_only_and_remove_item_does_not_delete) {
  bool gone[2] = {};
  auto* key = new watched_entity("KEY", entity_flavor::ITEM, &gone[0]);
  auto* gun = new watched_entity("GUN", entity_flavor::ITEM, &gone[1], true);
  world->add_item(key);
  world->add_item(gun);
  EXPECT_FALSE(world->has_entity(key));
  EXPECT_EQ(count_in(world->always_active, static_cast<const entity*>(gun)), 1) << "a hand-held item";
  EXPECT_EQ(count_in(world->always_active, static_cast<const entity*>(key)), 0);
  EXPECT_TRUE(world->remove_item(key));
  EXPECT_FALSE(gone[0]);
  world->add_item(key);
  EXPECT_TRUE(world->remove_entity(key));
  EXPECT_TRUE(gone[0]);
  // The gun was added second and removals do not shift, so it is still at index 1 after the key
  // has come and gone.
  world->remove_item_at(1);
  EXPECT_FALSE(gone[1]);
  EXPECT_EQ(world->items[1], nullptr);
  delete gun;
}

TEST_F(WorldLists, a_removed_entity_leaves_the_cached_and_prototype_maps) {
  load(start_and("  entity CRATE dummy pos 2 0 0 chunkend\n"));
  entity* crate = named("CRATE");
  ASSERT_NE(world->find_prototype(pooled_string("DUMMY")), nullptr);
  entity* proto = world->find_prototype(pooled_string("DUMMY"));
  world->remove_entity(proto);
  EXPECT_EQ(world->find_prototype(pooled_string("DUMMY")), nullptr) << "no clone from a deleted prototype";
  // The prototype may be the crate itself, in which case it went with the removal and only the
  // pointers are compared. Otherwise the crate is a separate entity and must still be listed.
  EXPECT_TRUE(crate == proto || world->has_entity(crate));
}

// A carried item's carrier deletes it: an item taken out of the world (by its carrier, or removed)
// leaves the prototype and cached maps, so the next request for its file never clones it.
TEST_F(WorldLists, an_item_taken_out_of_the_world_leaves_the_prototype_and_cached_maps) {
  struct row {
    const char* name;
    bool (*take_out)(world_dynamics_system& w, entity* item);
  } rows[] = {
      {"remove_item", [](world_dynamics_system& w, entity* item) { return w.remove_item(item); }},
      {"remove_entity", [](world_dynamics_system& w, entity* item) { return w.remove_entity(item); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    bool gone = false;
    auto* pistol = new watched_entity("PISTOL", entity_flavor::ITEM, &gone, true);
    world->add_item(pistol);
    world->insert_prototype(pooled_string("PISTOL"), pistol);
    // take_out runs before gone is read. remove_item returns true but leaves gone false, so the
    // test must delete the pistol; after remove_entity it must not.
    const bool deleted = r.take_out(*world, pistol) && gone;
    EXPECT_EQ(world->find_prototype(pooled_string("PISTOL")), nullptr);
    if (!deleted) delete pistol;
  }
}

TEST_F(WorldLists, a_cached_entity_is_made_once_and_parked_far_away) {
  load();
  write("fx/spark.ent", "NEWENT node spark entity chunkend\n");
  entity* first = world->get_cached_entity(pooled_string("fx\\Spark.ent"), pooled_string());
  // The same file is asked for with another case, no extension and the folder passed apart, yet it
  // must resolve to the entity already made.
  entity* second = world->get_cached_entity(pooled_string("spark"), pooled_string("fx\\"));
  EXPECT_EQ(first, second);
  EXPECT_TRUE(world->has_cached_entity(pooled_string("SPARK")));
  EXPECT_TRUE(test::vec_near(first->get_abs_position(), vector3d(-9000, -9000, -9000)));
  EXPECT_FALSE(first->is_active());
  EXPECT_TRUE(first->regions.empty());
  first->compute_sector(world->level_space, true);
  EXPECT_TRUE(first->regions.empty()) << "parked: kept out of the regions";
  // rfind with position 0 can only match at the start, so this is a prefix test on the generated
  // name.
  EXPECT_EQ(std::string(first->id.get_name().c_str()).rfind("_ENTID_", 0), 0u);
}

TEST_F(WorldLists, a_timed_effect_is_made_from_fx_and_counted_down) {
  load();
  write("fx/flash.ent", "NEWENT node flash entity chunkend\n");
  po at;
  at.set_position(vector3d(3, 1, 0));
  entity* e = world->spawn_timed_effect(pooled_string("flash"), at, 2.0f);
  ASSERT_EQ(world->timed_entities.size(), 1u);
  EXPECT_EQ(world->timed_entities[0].e, e);
  // The world is not stepped after the spawn, so the full 2 seconds remain and an exact float
  // comparison holds.
  EXPECT_EQ(world->timed_entities[0].seconds, 2.0f);
  EXPECT_TRUE(e->get_ext_flag16());
  EXPECT_TRUE(test::vec_near(e->get_abs_position(), vector3d(3, 1, 0)));
}

TEST_F(WorldLists, a_crawl_box_outside_the_level_is_listed_and_warned_about) {
  load();
  // The warning does not reject the box: it is reported and still appended.
  const std::string out =
      warnings_of([&] { world->add_crawl_box(2, false, vector3d(0, -5, 0), convex_box()); });
  EXPECT_THAT(out, HasSubstr("Crawl box placed outside world at <0.000, -5.000, 0.000>"));
  EXPECT_EQ(world->crawl_boxes.size(), 1u);
}

TEST_F(WorldLists, scaled_placements_are_warned_about) {
  struct row {
    const char* name;
    vector3d scale;
    bool geometry;
    const char* warned;  // null: none
  } rows[] = {
      {"uniform 1.005 with geometry", {1.005f, 1.005f, 1.005f}, true, nullptr},
      {"uniform 0.99 with geometry", {0.99f, 0.99f, 0.99f}, true, nullptr},
      {"uniform 1.01 with geometry", {1.01f, 1.01f, 1.01f}, true, nullptr},
      {"uniform 1.02 with geometry", {1.02f, 1.02f, 1.02f}, true, ": scaling is not supported on entities with collision geometry"},
      {"uniform 2 without geometry", {2, 2, 2}, false, nullptr},
      {"non-uniform", {1, 2, 1}, false, ": non-uniform scaling is not supported"},
  };
  for (const row& r : rows) {
    entity e(entity_id("SCALED"), entity_flavor::ENTITY, uint32_t{0});
    if (r.geometry) e.get_extension().geometry = new capsule_colgeom(&e);
    po p;
    p.make_scale(r.scale);
    e.set_rel_po(p);
    const std::string out = warnings_of([&] { world_dynamics_system::validate_entity_scale(e); });
    if (r.warned == nullptr) {
      EXPECT_EQ(out, "") << r.name;
    } else {
      EXPECT_THAT(out, HasSubstr(std::string("SCALED") + r.warned)) << r.name;
    }
  }
}

TEST_F(WorldLists, path_graphs_and_controllers_are_appended) {
  auto named_graph = [] {
    auto* g = new path_graph;
    g->name = pooled_string("A");
    return g;
  };
  auto* a = named_graph();
  auto* again = named_graph();
  EXPECT_TRUE(world->add_path_graph(a));
  EXPECT_FALSE(world->add_path_graph(again));
  // The duplicate name was refused, so the world did not take this graph and the test still has to
  // free it.
  delete again;
  EXPECT_EQ(world->find_path_graph(pooled_string("A")), a);
  world->remove_path_graph(a);
  EXPECT_EQ(world->find_path_graph(pooled_string("A")), nullptr);
  // The return value follows the length of the list after the append: 1, then 2.
  EXPECT_EQ(world->add_controller(new user_camera_mover(nullptr), world->controllers_b), 1);
  EXPECT_EQ(world->add_controller(new user_camera_mover(nullptr), world->controllers_b), 2);
}

TEST_F(WorldLists, a_segment_is_clear_when_it_hits_nothing) {
  load();
  EXPECT_TRUE(world->segment_is_clear(vector3d(-4, 1, 5), vector3d(4, 1, 5), nullptr));
  EXPECT_FALSE(world->segment_is_clear(vector3d(-4, 1, 0), vector3d(-4, -1, 0), nullptr)) << "the floor";
}

class RadiusDamage : public WorldLists {
protected:
  // A visible entity with a damage component (1000 hit points), filed in the region of its position.
  damage_interface& target(const char* name, const vector3d& at) {
    auto* e = new entity(entity_id(name), entity_flavor::ENTITY, uint32_t{0});
    damage_interface& d = create_damage_interface(*e);
    e->set_radius(0.5f);
    e->set_visible(true);
    // The position is set and refreshed before the entity is added, because region mode finds
    // targets through the region they are filed in.
    e->set_rel_position(at);
    e->dirty_family(false);
    e->po_changed();
    world->add_entity(e);
    return d;
  }
};

TEST_F(RadiusDamage, region_mode_hits_each_living_visible_entity_in_reach_once) {
  load();  // the hero stands in WEST at (-5, 1, 0); the door between WEST and EAST is at x = 0
  damage_interface& near = target("NEAR", vector3d(-3, 1, 0));
  damage_interface& edge = target("EDGE", vector3d(-2, 1, 0));  // exactly at the radius
  // 2.1 from the blast at x = -4, so out of reach. Its own radius of 0.5 does not count, or 2.1 -
  // 0.5 = 1.6 would bring it in.
  damage_interface& far = target("FAR", vector3d(-1.9f, 1, 0));
  damage_interface& hidden = target("HIDDEN", vector3d(-3, 1, 1));
  named("HIDDEN")->set_visible(false);
  damage_interface& dead = target("DEAD", vector3d(-3, 1, -1));
  // In reach at about 1.41, like HIDDEN, so only the zero hit points can spare it. The check is on
  // last_hit.valid, which stays 0 when no hit is recorded.
  dead.hit_points.set(0);
  // Over the door, reached through the portal, and filed in both rooms.
  damage_interface& door = target("DOOR", vector3d(0.2f, 1, 0));
  for (const vector3d side : {vector3d(-1, 1, 0), vector3d(1, 1, 0)}) {
    level_region_entry* room = world->level_space->find_region_entry(side);
    // Filing goes both ways: the entity lists the region, and the region lists the entity only if
    // the first step reports success.
    if (named("DOOR")->add_region(room)) named("DOOR")->add_to_region(room->get_region());
  }
  ASSERT_EQ(named("DOOR")->regions.size(), 2u) << "filed in both rooms";
  world->apply_radius_damage(vector3d(-4, 1, 0), 2.0f, 12.7f, false);
  EXPECT_EQ(near.hit_points.value, 1000 - 12) << "truncated";
  EXPECT_EQ(near.last_hit.kind, 6);
  EXPECT_TRUE(test::vec_near(near.last_hit.hit_dir, vector3d(1, 0, 0)));
  EXPECT_EQ(near.last_hit.source, nullptr);
  EXPECT_TRUE(test::vec_near(near.last_hit.hit_aux, vector3d(0, 0, 0))) << "no velocity: the blast's own launch";
  EXPECT_EQ(edge.hit_points.value, 1000 - 12);
  EXPECT_EQ(far.hit_points.value, 1000);
  EXPECT_EQ(hidden.hit_points.value, 1000);
  EXPECT_EQ(dead.last_hit.valid, 0);
  // DOOR is 1.2 from this centre, but was 4.2 from the first. This blast also reaches NEAR, EDGE
  // and FAR, so their checks have to come before it.
  world->apply_radius_damage(vector3d(-1, 1, 0), 2.0f, 5.0f, false);
  EXPECT_EQ(door.hit_points.value, 1000 - 5) << "once, though two gathered regions list it";
}

TEST_F(RadiusDamage, hero_mode_hits_only_heroes_in_reach) {
  load();
  entity* hero = named("HERO");
  damage_interface* hero_damage = &create_damage_interface(*hero);
  // Only 1 away from both blasts, hence in reach each time, yet its hit points must not change
  // because it is no hero.
  damage_interface& other = target("OTHER", vector3d(-5, 1, 1));
  world->apply_radius_damage(vector3d(-5, 1, 2), 1.0f, 3.0f, true);
  EXPECT_EQ(hero_damage->hit_points.value, 1000) << "2 away";
  world->apply_radius_damage(vector3d(-5, 1, 2), 2.0f, 3.0f, true);
  EXPECT_EQ(hero_damage->hit_points.value, 1000 - 3);
  // The hero is at z = 0 and the blast at z = 2, an offset of (0, 0, -2), so the direction points
  // away from the centre and is scaled to unit length.
  EXPECT_TRUE(test::vec_near(hero_damage->last_hit.hit_dir, vector3d(0, 0, -1)));
  EXPECT_EQ(other.hit_points.value, 1000);
}

}  // namespace
}  // namespace zv
