/*
 * Checks how a region keeps track of its threads, lights, triggers and entities, and how it
 * indexes its static entities along x. Lights, triggers and entities sit in lists where removal
 * leaves a null slot that a later add fills, so the tests look at positions as well as contents.
 * Entities are also filed in up to five further lists chosen by their flags and parts; after a
 * change to those, the matching update call is needed to refile them. The static index is built in
 * a separate step once the entities have been added, and turns an x into a first and last position
 * among the sorted boxes.
 */
#include "world/terrain/region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "script/testing/thread_localization_double.h"
#include "visual/testing/fake_visual.h"
#include "visual/testing/light_queries_double.h"
#include "world/terrain/tests/linear_list.h"
#include "world/testing/fake_colgeom.h"

namespace zv {
namespace {

using test::fake_light;
using test::fake_thread;
using test::light_queries_double;
using test::thread_localization_double;
using testing_support::fake_capsule;
using testing_support::fake_mesh;
using testing_support::fake_visual_rep;

// The thread and light doubles are declared before the regions, so they are still there while the
// regions are being destroyed.
class Region : public ::testing::Test {
protected:
  static vm_thread* thread(fake_thread& t) { return thread_localization_double::as_thread(t); }
  static light* as_light(fake_light& l) { return light_queries_double::as_light(l); }

  thread_localization_double threads;
  light_queries_double lights;
  region hall{pooled_string("HALL")};
  region cellar{pooled_string("CELLAR")};
};

TEST_F(Region, starts_empty_inactive_and_in_the_default_light) {
  EXPECT_FALSE(hall.is_active());
  EXPECT_EQ(hall.flags, 0);
  EXPECT_EQ(hall.ambient.r, 0.25f);
  EXPECT_EQ(hall.ambient.a, 1.0f);
  EXPECT_EQ(hall.ambient_sound_volume, 1.0f);
  EXPECT_TRUE(hall.ambient_sound.empty());
  EXPECT_EQ(hall.clip_planes.planes.capacity(), 6u);
}

TEST_F(Region, a_script_can_hold_a_region_inactive) {
  fake_thread t;
  hall.add_local_thread(thread(t));
  hall.set_active(true);
  EXPECT_TRUE(hall.is_active());

  // The script's hold is kept apart from the state set_active changes, which is why
  // set_active(true) below resumes the threads and yet leaves the region inactive.
  hall.set_active_by_script(false);
  EXPECT_FALSE(hall.is_active());
  EXPECT_TRUE(t.suspended);
  // The visibility pass cannot switch it on, though the threads are resumed.
  hall.set_active(true);
  EXPECT_FALSE(hall.is_active());
  EXPECT_FALSE(t.suspended);
  hall.set_active(false);
  EXPECT_TRUE(t.suspended);

  hall.set_active_by_script(true);
  EXPECT_TRUE(hall.is_active());
  // Comparing the whole flag word shows that nothing of the script's hold is left behind.
  EXPECT_EQ(hall.flags, region::ACTIVE);
  EXPECT_FALSE(t.suspended);
}

TEST_F(Region, local_threads_follow_their_region) {
  fake_thread t;
  fake_thread stubborn;
  stubborn.suspendable = false;
  cellar.set_active(true);

  hall.add_local_thread(thread(t));
  EXPECT_EQ(t.local_region, &hall);
  EXPECT_TRUE(t.suspended) << "localised to an inactive region: suspended at once";

  // A thread belongs to one region at a time: adding it to the cellar also takes it off the hall's
  // list.
  cellar.add_local_thread(thread(t));
  EXPECT_EQ(t.local_region, &cellar);
  EXPECT_FALSE(t.suspended) << "moved to an active region: resumed";
  EXPECT_TRUE(hall.local_threads.empty());
  ASSERT_EQ(cellar.local_threads.size(), 1u);

  cellar.add_local_thread(thread(stubborn));
  cellar.set_active(false);
  EXPECT_TRUE(t.suspended);
  EXPECT_FALSE(stubborn.suspended) << "a thread that is not suspendable keeps running";

  cellar.remove_local_thread(thread(t));
  // Leaving a region resumes the thread even though the cellar is inactive, because nothing would
  // be left to wake it later.
  EXPECT_FALSE(t.suspended);
  // The thread list closes up on removal, so the remaining thread moves to index 0; the light list
  // below keeps a null slot instead.
  ASSERT_EQ(cellar.local_threads.size(), 1u);
  EXPECT_EQ(cellar.local_threads[0], thread(stubborn));
}

TEST_F(Region, a_region_that_goes_first_leaves_its_threads_unlocalised) {
  fake_thread t;
  // Held by a pointer so that the region can be destroyed while the thread is still alive.
  auto doomed = std::make_unique<region>(pooled_string("DOOMED"));
  doomed->add_local_thread(thread(t));
  ASSERT_EQ(t.local_region, doomed.get());
  doomed.reset();
  EXPECT_EQ(t.local_region, nullptr) << "the thread must not reach the deleted region when it ends";
}

TEST_F(Region, the_regions_fill_the_leave_hook_once_for_the_program) {
  auto leave = installed_thread_localization().leave_region;
  ASSERT_NE(leave, nullptr) << "filled before any region takes a thread";
  fake_thread t;
  hall.add_local_thread(thread(t));
  leave(&hall, thread(t));
  EXPECT_TRUE(hall.local_threads.empty()) << "the hook takes the thread out of the region's list";

  // Localising a thread leaves the table as it is.
  static int calls = 0;
  // The table is given a different function to show up any refilling: if add_local_thread wrote
  // the hook again, the comparison with mine would fail.
  installed_thread_localization().leave_region = [](region*, vm_thread*) { ++calls; };
  auto mine = installed_thread_localization().leave_region;
  cellar.add_local_thread(thread(t));
  EXPECT_EQ(installed_thread_localization().leave_region, mine);
  // The table is shared by the whole program, so the region's own hook goes back for the tests
  // that run later.
  installed_thread_localization().leave_region = leave;
}

TEST_F(Region, lights_are_counted_once) {
  // The number decides whether a light raises counted_lights; the plain one is listed but adds
  // nothing, giving two entries and a count of 1.
  fake_light counted{1}, plain{0};
  hall.add_light(as_light(counted));
  hall.add_light(as_light(counted));
  hall.add_light(as_light(plain));
  EXPECT_EQ(hall.counted_lights, 1) << "adding a listed light again counts nothing";
  EXPECT_EQ(hall.lights.size(), 2u);

  hall.remove_light(as_light(counted));
  // The second removal finds no entry. Counting down regardless would take the count to -1.
  hall.remove_light(as_light(counted));
  EXPECT_EQ(hall.counted_lights, 0) << "only a light that was listed is counted down";
  EXPECT_EQ(hall.lights[0], nullptr);

  fake_light another{1};
  hall.add_light(as_light(another));
  EXPECT_EQ(hall.lights.size(), 2u) << "the null entry is reused";
  EXPECT_EQ(hall.lights[0], as_light(another));
  EXPECT_EQ(hall.counted_lights, 1);
}

TEST_F(Region, registers_reuse_null_entries_and_never_list_twice) {
  // These made-up addresses only need to differ and not be null: the region compares and stores
  // the pointers without following them.
  auto* t1 = reinterpret_cast<trigger*>(0x10);
  auto* t2 = reinterpret_cast<trigger*>(0x20);
  hall.add_trigger(t1);
  hall.add_trigger(t1);
  hall.add_trigger(t2);
  ASSERT_EQ(hall.triggers.size(), 2u);
  // This empties slot 0 and leaves t2 in slot 1, so the next trigger lands in slot 0 and the size
  // stays at 2.
  hall.remove_trigger(t1);
  hall.add_trigger(reinterpret_cast<trigger*>(0x30));
  EXPECT_EQ(hall.triggers.size(), 2u);
  EXPECT_EQ(hall.triggers[0], reinterpret_cast<trigger*>(0x30));

  auto* cell = reinterpret_cast<polypath_cell*>(0x40);
  hall.add_nav_cell(cell);
  hall.add_nav_cell(cell);
  EXPECT_EQ(hall.nav_cells.size(), 1u);

  auto* box = reinterpret_cast<crawl_box*>(0x50);
  hall.add_crawl_box(box);
  hall.add_crawl_box(box);
  EXPECT_EQ(hall.crawl_boxes.size(), 2u) << "crawl boxes are only appended";
}

// Regions filing entities: entities are made here with the flags and parts each case needs.
class RegionEntities : public ::testing::Test {
protected:
  // The fixture owns the entities through made. The returned pointer stays good when the vector
  // grows, since only the unique_ptr objects move.
  entity* make(const char* name = nullptr) {
    made.push_back(std::make_unique<entity>(name ? entity_id(name) : entity_id(), 0u));
    return made.back().get();
  }
  // The geometry and the collision flag are set separately because the lists depend on both, and
  // some cases need a geometry with collisions off.
  static void give_geometry(entity* e, colgeom* g, bool enabled) {
    e->get_extension().geometry = g;
    if (enabled) e->flag_word1 |= F1_COLLISIONS;
  }
  // A box is what makes an entity static. Only its x range varies, since the index is built over x
  // alone.
  static void give_box(entity* e, float min_x, float max_x) {
    e->get_extension().collision_box = entity_box{{min_x, 0, -1}, {max_x, 1, 1}};
  }
  // Which lists hold e, as the initials of flagged, per_frame, render, collision, walkable.
  std::string lists_of(const entity* e) const {
    // The letters come out in this fixed order, so the expected strings must follow it: CW, not
    // WC.
    std::string out;
    auto has = [e](const slot_list<entity>& l) { return std::find(l.begin(), l.end(), e) != l.end(); };
    if (has(hall.flagged)) out += "F";
    if (has(hall.per_frame)) out += "P";
    if (has(hall.render)) out += "R";
    if (has(hall.collision)) out += "C";
    if (has(hall.walkable)) out += "W";
    return out;
  }
  std::string fatal_text(const std::function<void()>& fn) {
    test_support::report_capture capture;
    try {
      fn();
    } catch (const fatal_trap&) {
      return test_support::report_capture::debug_output;
    }
    return "<none>";
  }

  // Members are destroyed from the last to the first: the region goes before the entities it
  // lists, and those go before the visual reps and the registry.
  testing_support::scoped_instance<entity_registry> registry;
  fake_visual_rep animated_rep, still_rep;
  std::vector<std::unique_ptr<entity>> made;
  region hall{pooled_string("HALL")};
};

TEST_F(RegionEntities, each_list_takes_the_entities_its_rule_names) {
  animated_rep.animated = true;
  struct row {
    const char* name;
    std::function<void(entity*)> set_up;
    const char* lists;
  };
  // The walkable rows show that W needs a geometry with collisions on and no box; adding a box
  // leaves only C. R needs both the visible and the mesh flag, while a motion trail or motion blur
  // is enough without them.
  const row rows[] = {
      {"nothing special", [](entity*) {}, ""},
      {"scanable", [](entity* e) { e->flag_word2 |= F2_SCANABLE; }, "F"},
      {"beamable", [](entity* e) { e->flag_word2 |= F2_BEAMABLE; }, "F"},
      {"a mesh geometry with the camera bit, collisions off",
       [](entity* e) {
         auto* m = new fake_mesh(e);
         m->flags = mesh_colgeom::COLLIDES_WITH_CAMERA;
         give_geometry(e, m, false);
       },
       "F"},
      {"a capsule, collisions on", [](entity* e) { give_geometry(e, new fake_capsule(e), true); }, "C"},
      {"a geometry, collisions off", [](entity* e) { give_geometry(e, new fake_capsule(e), false); }, ""},
      {"walkable with a geometry",
       [](entity* e) {
         give_geometry(e, new fake_mesh(e), true);
         e->flag_word1 |= F1_WALKABLE;
       },
       "CW"},
      {"walkable with a geometry and a box",
       [](entity* e) {
         give_geometry(e, new fake_mesh(e), true);
         e->flag_word1 |= F1_WALKABLE;
         give_box(e, 0, 1);
       },
       "C"},
      {"walkable without a geometry", [](entity* e) { e->flag_word1 |= F1_WALKABLE; }, ""},
      {"an animated visual rep", [this](entity* e) { e->vrep = &animated_rep; }, "P"},
      {"a still visual rep", [this](entity* e) { e->vrep = &still_rep; }, ""},
      {"visible with a mesh", [](entity* e) { e->flag_word1 |= F1_VISIBLE | F1_HAS_MESH; }, "R"},
      {"a mesh but hidden", [](entity* e) { e->flag_word1 |= F1_HAS_MESH; }, ""},
      {"visible without a mesh", [](entity* e) { e->flag_word1 |= F1_VISIBLE; }, ""},
      {"a motion trail", [](entity* e) { e->flag_word1 |= F1_MOTION_TRAIL; }, "R"},
      {"motion blur", [](entity* e) { e->flag_word1 |= F1_MOTION_BLUR; }, "R"},
  };
  for (const row& r : rows) {
    entity* e = make();
    r.set_up(e);
    hall.add_entity(e);
    EXPECT_EQ(lists_of(e), r.lists) << r.name;
    // The main list takes the entity whatever the rules say, and it goes at the end because no
    // slot has been emptied.
    EXPECT_EQ(hall.entities.back(), e) << r.name;
  }
  EXPECT_EQ(hall.entities.size(), std::size(rows));
  // The visual reps belong to the fixture, so the entities let go of them before they are
  // destroyed.
  for (const auto& e : made) e->vrep = nullptr;
}

TEST_F(RegionEntities, lists_reuse_null_entries_and_never_list_twice) {
  entity* a = make();
  entity* b = make();
  entity* c = make();
  for (entity* e : {a, b}) give_geometry(e, new fake_capsule(e), true);
  hall.add_entity(a);
  hall.add_entity(a);
  hall.add_entity(b);
  EXPECT_EQ(hall.entities.size(), 2u);
  EXPECT_EQ(hall.collision.size(), 2u);
  // Slot 0 becomes null in both lists while b keeps slot 1; c then takes slot 0 in each.
  hall.remove_entity(a);
  EXPECT_EQ(hall.entities[0], nullptr);
  EXPECT_EQ(hall.collision[0], nullptr);
  give_geometry(c, new fake_capsule(c), true);
  hall.add_entity(c);
  EXPECT_EQ(hall.entities.size(), 2u) << "the null entry is reused";
  EXPECT_EQ(hall.entities[0], c);
  EXPECT_EQ(hall.collision[0], c);
  // Null is accepted by all three calls and changes nothing. Had it been stored, the size or the
  // reuse of null slots would be upset.
  hall.add_entity(nullptr);
  hall.remove_entity(nullptr);
  hall.update_collision_list(nullptr);
  EXPECT_EQ(hall.entities.size(), 2u);
}

// Filing, removal and refiling give every list exactly the places the linear searches gave, on a
// generated sequence over entities of each kind.
TEST_F(RegionEntities, lists_match_the_linear_search_on_a_generated_sequence) {
  animated_rep.animated = true;
  // The kinds, with the lists each belongs to; the walkable mesh switches its collisions on and off.
  enum kind { plain, scanable, capsule, walkable_mesh, drawn, animated, kinds };
  const char* lists_of_kind[kinds] = {"", "F", "C", "CW", "R", "P"};
  std::vector<entity*> pool;
  // 60 entities over six kinds make ten of each, and the kind can be worked out again from the
  // pool index as i % kinds.
  for (int i = 0; i < 60; ++i) {
    entity* e = make();
    switch (i % kinds) {
      case scanable: e->flag_word2 |= F2_SCANABLE; break;
      case capsule: give_geometry(e, new fake_capsule(e), true); break;
      case walkable_mesh:
        give_geometry(e, new fake_mesh(e), true);
        e->flag_word1 |= F1_WALKABLE;
        break;
      case drawn: e->flag_word1 |= F1_VISIBLE | F1_HAS_MESH; break;
      case animated: e->vrep = &animated_rep; break;
      default: break;
    }
    pool.push_back(e);
  }
  // letters, linear and lists share one order, so an index means the same list in all three; 3 and
  // 4 are collision and walkable.
  const char letters[] = "FPRCW";
  std::vector<entity*> linear_entities;
  std::vector<entity*> linear[5];
  const slot_list<entity>* lists[5] = {&hall.flagged, &hall.per_frame, &hall.render, &hall.collision, &hall.walkable};
  auto places = [](const slot_list<entity>& l) { return std::vector<entity*>(l.begin(), l.end()); };
  // The fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(77u);
  for (int step = 0; step < 6000; ++step) {
    const size_t i = random() % pool.size();
    entity* e = pool[i];
    const int k = static_cast<int>(i % kinds);
    // Of the eight values, 0 to 3 add, 4 to 6 remove and 7 switches collisions. Adds are the more
    // frequent, so the lists fill up while still getting holes to reuse.
    const unsigned action = random() % 8;
    if (action < 4) {
      hall.add_entity(e);
      test::linear_add(linear_entities, e);
      const bool colliding = (e->flag_word1 & F1_COLLISIONS) != 0;
      for (int l = 0; l < 5; ++l) {
        const bool belongs = std::string(lists_of_kind[k]).find(letters[l]) != std::string::npos;
        // A walkable mesh with its collisions off belongs to neither C nor W at that moment,
        // whatever its kind says.
        if (belongs && (k != walkable_mesh || colliding)) test::linear_add(linear[l], e);
      }
    } else if (action < 7) {
      hall.remove_entity(e);
      test::linear_remove(linear_entities, e);
      for (auto& l : linear) test::linear_remove(l, e);
    } else if (k == walkable_mesh) {
      // The switch may hit an entity that is not in the region at all. update_collision_list files
      // it all the same, and the linear model does likewise.
      e->flag_word1 ^= F1_COLLISIONS;
      hall.update_collision_list(e);
      const bool colliding = (e->flag_word1 & F1_COLLISIONS) != 0;
      for (int l : {3, 4}) {
        if (colliding) {
          test::linear_add(linear[l], e);
        } else {
          test::linear_remove(linear[l], e);
        }
      }
    }
    // The comparison covers the null slots too, so a right set of entities in the wrong places
    // fails.
    ASSERT_EQ(places(hall.entities), linear_entities) << "step " << step;
    for (int l = 0; l < 5; ++l) ASSERT_EQ(places(*lists[l]), linear[l]) << letters[l] << " at step " << step;
  }
  for (const auto& e : made) e->vrep = nullptr;
}

TEST_F(RegionEntities, updates_refile_one_rule_each) {
  entity* e = make();
  give_geometry(e, new fake_mesh(e), false);
  e->flag_word1 |= F1_WALKABLE | F1_HAS_MESH;
  hall.add_entity(e);
  EXPECT_EQ(lists_of(e), "");

  // Both flags change together, but each update call looks after its own lists: R is still missing
  // after the collision update and appears only with update_render_list.
  e->flag_word1 |= F1_COLLISIONS | F1_VISIBLE;
  hall.update_collision_list(e);
  EXPECT_EQ(lists_of(e), "CW");
  hall.update_render_list(e);
  EXPECT_EQ(lists_of(e), "RCW");
  e->vrep = &animated_rep;
  animated_rep.animated = true;
  hall.update_frame_list(e);
  EXPECT_EQ(lists_of(e), "PRCW");

  e->flag_word1 &= ~F1_COLLISIONS;
  hall.update_collision_list(e);
  EXPECT_EQ(lists_of(e), "PR");
  // The list keeps its length, and the emptied slot waits for the next entity.
  EXPECT_EQ(hall.collision.size(), 1u);
  EXPECT_EQ(hall.collision[0], nullptr);

  // Removal empties every list, even one the entity no longer qualifies for.
  e->flag_word1 |= F1_COLLISIONS;
  hall.update_collision_list(e);
  // The geometry is taken away without an update call, so the entity is still listed under C and W
  // though it no longer meets their rule. remove_entity therefore cannot rely on the rules to
  // decide where to look.
  e->release_colgeom();
  e->get_extension().geometry = nullptr;
  hall.remove_entity(e);
  EXPECT_EQ(lists_of(e), "");
  e->vrep = nullptr;
}

TEST_F(RegionEntities, the_static_index_narrows_x_to_a_range_of_boxes) {
  EXPECT_EQ(hall.first_static_index(0), -1) << "no static entities";
  EXPECT_EQ(hall.last_static_index(0), -1);
  // An entity without a box is left out, so building gives empty tables and lookups still answer
  // -1.
  hall.add_entity(make());  // no box: not static
  hall.build_static_index();
  EXPECT_TRUE(hall.first_index.empty());
  EXPECT_EQ(hall.first_static_index(12), -1);

  // Boxes spanning x from 10.5 to 13.2, filed out of order.
  entity* right = make();
  entity* left = make();
  entity* middle = make();
  give_box(right, 12.5f, 13.2f);
  give_box(left, 10.5f, 11.0f);
  give_box(middle, 11.5f, 12.0f);
  // The boxes are added as right, left, middle; building sorts them by x, which is what lets a
  // pair of positions describe a range.
  for (entity* e : {right, left, middle}) hall.add_entity(e);
  hall.build_static_index();
  ASSERT_EQ(hall.statics.size(), 3u);
  EXPECT_EQ(hall.statics[0], left);
  EXPECT_EQ(hall.statics[1], middle);
  EXPECT_EQ(hall.statics[2], right);
  EXPECT_EQ(hall.static_min_x, 10.5f);
  EXPECT_EQ(hall.static_max_x, 13.2f);
  ASSERT_EQ(hall.first_index.size(), 3u) << "trunc(13.2 - 10.5 + 1) cells";
  // An x below the smallest box uses the first cell, and likewise last_index answers from its
  // first cell for an x above the largest box.
  EXPECT_EQ(hall.first_static_index(9), hall.first_index[0]) << "left of the table";
  EXPECT_EQ(hall.last_static_index(20), hall.last_index[0]) << "right of the table";
  struct row {
    float x;
    int first, last;
  };
  // Cells are one unit wide. first_index counts up from the smallest x and last_index counts down
  // from the largest, so their cell borders do not line up.
  EXPECT_EQ(hall.first_index, (node_vector<uint8_t>{0, 1, 2})) << "cells from 10.5 up";
  EXPECT_EQ(hall.last_index, (node_vector<uint8_t>{2, 1, 0})) << "cells from 13.2 down";
  // For 12.3 the first table gives cell trunc(12.3 - 10.5) = 1, holding 1, and the last table
  // gives cell trunc(13.2 - 12.3) = 0, holding 2: the range 1 to 2. At 14.0 the first cell would
  // be 3, past the three in the table, so the answer is -1.
  const row rows[] = {{10.6f, 0, 0}, {11.7f, 1, 1}, {12.9f, 2, 2}, {12.3f, 1, 2}, {14.0f, -1, 2},
                      {30.0f, -1, 2}, {-1e30f, 0, 2}, {std::numeric_limits<float>::quiet_NaN(), -1, 2}};
  for (const row& r : rows) {
    EXPECT_EQ(hall.first_static_index(r.x), r.first) << r.x;
    EXPECT_EQ(hall.last_static_index(r.x), r.last) << r.x;
  }
}

TEST_F(RegionEntities, at_most_255_static_entities) {
  for (int i = 0; i < 255; ++i) {
    entity* e = make();
    // Each box is half a unit wide and starts at its own whole number, so box i is alone in cell i
    // and 254.2 finds position 254.
    give_box(e, static_cast<float>(i), static_cast<float>(i) + 0.5f);
    hall.add_entity(e);
  }
  hall.build_static_index();
  EXPECT_EQ(hall.statics.size(), 255u);
  EXPECT_EQ(hall.first_static_index(254.2f), 254);
  entity* one_more = make();
  // The extra box lies within the x range already covered, so only the count can be the reason for
  // the report.
  give_box(one_more, 0, 1);
  hall.add_entity(one_more);
  EXPECT_EQ(fatal_text([&] { hall.build_static_index(); }),
            "HALL: region has more than 255 static entities.  You must be insane!\n");
}

TEST_F(RegionEntities, a_box_that_cannot_size_the_index_is_fatal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct row {
    const char* name;
    float min_x, max_x;
    const char* report;
  };
  // The width is checked as well as the values: 1e6 - (-1e6) = 2e6 units is finite and the right
  // way round, but at one cell per unit the index would be far too long.
  const row rows[] = {
      {"not a number", nan, 1, "HALL: static entity CRATE has a bounding box that is not finite or is inside out\n"},
      {"infinite", 0, std::numeric_limits<float>::infinity(),
       "HALL: static entity CRATE has a bounding box that is not finite or is inside out\n"},
      {"inside out", 2, 1, "HALL: static entity CRATE has a bounding box that is not finite or is inside out\n"},
      {"too wide", -1e6f, 1e6f, "HALL: static entities span 2e+06 units of x, more than the 65536 the index holds\n"},
  };
  for (const row& r : rows) {
    // Each row gets a new region, since a bad box from an earlier row would still be listed and
    // raise its report again. The name HALL is what the reports begin with.
    region cellar(pooled_string("HALL"));
    entity crate(entity_id("CRATE"), 0u);
    give_box(&crate, r.min_x, r.max_x);
    cellar.add_entity(&crate);
    EXPECT_EQ(fatal_text([&] { cellar.build_static_index(); }), r.report) << r.name;
  }
}

}  // namespace
}  // namespace zv
