// Triggers: the strict shape tests of every kind, the frame test's scan order and its single and
// multiple-entrance modes, switching off, the entity trigger's move key and region floods, entities
// destroyed while inside, and the scene's "triggers:" entries read through the scene reader.
#include "items/triggers/trigger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/ai_fixture.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "entity/base/entity_interface.h"
#include "entity/damage/damage_interface.h"
#include "items/item/install_items.h"
#include "items/items_services.h"
#include "world/entity_kinds.h"
#include "world/terrain/region.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::fatal_text;

// Builds a two-room level, WEST and EAST of x = 0 joined by one portal, and points a trigger
// manager at it instead of the real terrain. A test creates triggers directly or from scene text,
// hooks them to the shared log with watch, moves entities about and calls frame, which runs one
// scan and returns what was raised in it. Heroes count through their slot in the world, other
// characters through their AI, so the two are made by different helpers. Tests that depend on
// regions must also recompute an entity's sector after moving it, before the next scan or region
// update.
class Trigger : public testing_support::ai_test {
protected:
  // The services are saved in the initializer list, which runs before the body, so the copy holds
  // what was there before install_items; the destructor puts it back for the tests that follow.
  Trigger() : saved_services_(get_items_services()) {
    install_items();
    manager.terrain_override = &level;
    west = level.add_region("WEST", vector3d(-20, -5, -20), vector3d(0, 10, 20));
    east = level.add_region("EAST", vector3d(0, -5, -20), vector3d(20, 10, 20));
    level.add_portal(west, east, vector3d(0, 2, 0), vector3d(1, 0, 0), 2.0f);
  }
  ~Trigger() override {
    entities.clear();  // they leave the fake level's regions before it goes
    // Members are destroyed in reverse order of declaration, so the level would go before the
    // manager. Clearing by hand takes the triggers out while the regions that list them still
    // exist.
    manager.clear();
    set_items_services(saved_services_);
  }

  // The entity is owned by the entities list, while the hero slot holds only a raw pointer. A test
  // that clears the list and carries on must null the slot as well, or the next scan would follow
  // a dead pointer.
  entity* hero(int slot, const char* name, const vector3d& at) {
    entities.push_back(std::make_unique<entity>(entity_id(name), entity_flavor::ENTITY, uint32_t{0}));
    entity* e = entities.back().get();
    e->set_rel_position(at);
    world->heroes[slot] = e;
    return e;
  }
  // Takes no hero slot, so a trigger finds this character only through its AI and only after
  // set_use_any_char(true).
  entity* character(const char* name, const vector3d& at) {
    entity* e = make_entity(name);
    e->set_rel_position(at);
    return e;
  }
public:
  // What a level script's callback may do: the heroes gone and every entity destroyed.
  void drop_all() {
    // The slots are nulled before the entities are destroyed, so at no point does a slot lead to a
    // destroyed hero.
    for (entity*& h : world->heroes) h = nullptr;
    entities.clear();
  }

protected:
  // ENTER and LEAVE go into the log with the name of the triggering entity ("-" for none).
  void watch(trigger* t) {
    // The index doubles as the signal number: 0 is ENTER and 1 is LEAVE. The lambdas capture
    // nothing, and the unary plus turns both into plain function pointers, giving the two arms of
    // the conditional one common type; the log therefore travels as the sink argument.
    for (int i = 0; i < 2; ++i) {
      t->get_signal(i)->add_callback(
          i == 0 ? +[](signaller* s, void* sink) { note(s, sink, "ENTER "); }
                 : +[](signaller* s, void* sink) { note(s, sink, "LEAVE "); },
          &log, false);
    }
  }
  // The triggering entity is read while the signal is being raised, so the log shows what a script
  // callback would see at that moment. The cast holds because watch hooks this up to triggers
  // only.
  static void note(signaller* s, void* sink, const char* what) {
    entity* e = static_cast<trigger*>(s)->get_triggering_entity();
    static_cast<std::vector<std::string>*>(sink)->push_back(what + std::string(e != nullptr ? e->id.get_name().c_str() : "-"));
  }
  // A scene file holding only a "triggers:" section of that text, read by the world's scene reader.
  void file_for_section(const std::string& section) {
    // The text must bring its own closing chunkend for the section. A region list has a chunkend
    // of its own too, which is why some entries end in two.
    chunk_file f;
    f.open(pooled_string(write_case("triggers: " + section).c_str()), chunk_file::open_read | chunk_file::text_only);
    world->read_scene(f, pooled_string(""), false);
  }
  // The log is cleared first, so the result holds this scan's signals alone. It is returned as a
  // copy, and the entries stay in the log until the next clear.
  std::vector<std::string> frame() {
    log.clear();
    manager.test_triggers();
    return log;
  }

  // Declared ahead of the manager, so it is built before it and destroyed after it.
  signal_manager signals;
  trigger_manager manager;
  testing_support::fake_level level;
  testing_support::fake_region_entry* west = nullptr;
  testing_support::fake_region_entry* east = nullptr;
  std::vector<std::string> log;

private:
  items_services saved_services_;
};

// Positions on the boundary use numbers a float holds exactly: x = 15 is exactly 3 from the
// sphere's centre at 12, so the strict comparison itself is tested and not rounding.
TEST_F(Trigger, shape_tests_are_strict_on_spheres_and_planes_and_inclusive_on_box_faces) {
  entity* e = character("PROBE", vector3d(0, 0, 0));
  entities.push_back(std::make_unique<entity>(entity_id("BOX"), entity_flavor::BOX_TRIGGER, uint32_t{0}));
  entity* box = entities.back().get();
  box->create_convex_box();
  const vector3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float offsets[6] = {1, 1, 2, 2, 3, 3};  // a 2 x 4 x 6 box about its entity
  for (int i = 0; i < 6; ++i) {
    // Opposite normals carry equal offsets, so the box is centred on its entity. Once that stands
    // at (10, 0, 0) the box spans x 9 to 11, y -2 to 2 and z -3 to 3.
    box->convex_box->planes[i].normal = normals[i];
    box->convex_box->planes[i].d = offsets[i];
  }
  box->set_rel_position(vector3d(10, 0, 0));
  trigger* sphere = manager.create_point_trigger(vector3d(12, 0, -4.5f), 3.0f);
  // The normal has length 2 on purpose: only the side of the plane matters, so a normal need not
  // be of unit length.
  trigger* half = manager.create_plane_trigger(vector3d(0, 0, 0), vector3d(0, 0, 2));
  trigger* block = manager.create_box_trigger(box);
  // The probe will stand at this very centre. A test on squared distances alone would find 0 < 1
  // and let it in, so a negative radius has to be told apart from a positive one.
  trigger* nothing = manager.create_point_trigger(vector3d(0, 0, 0), -1.0f);
  struct shape_case {
    const char* name;
    trigger* t;
    vector3d at;
    bool inside;
  };
  const shape_case cases[] = {
      {"on the sphere", sphere, {15, 0, -4.5f}, false},
      {"just within the sphere", sphere, {14.99f, 0, -4.5f}, true},
      {"on the plane", half, {3, 4, 0}, false},
      {"in front of the plane", half, {3, 4, 0.001f}, true},
      {"behind the plane", half, {3, 4, -1}, false},
      {"on a box face", block, {11, 0, 0}, true},
      {"on a box corner", block, {9, 2, -3}, true},
      {"just past a box face", block, {11.01f, 0, 0}, false},
      {"a negative radius holds nothing", nothing, {0, 0, 0}, false},
  };
  for (const shape_case& c : cases) {
    e->set_rel_position(c.at);
    EXPECT_EQ(c.t->is_inside(*e), c.inside) << c.name;
  }
  // The box turns with its entity; its offsets stay about the entity's position.
  po turned;
  // A quarter turn swaps the extents: x now spans 7 to 13 and z -1 to 1. Unturned, z = 1.1 would
  // be inside and x = 12.9 outside, so a trigger that ignored the rotation fails both cases. The
  // turn is not exact in floats, hence points near the faces and not on them.
  turned.make_rotate_y(1.5707964f);
  turned.set_position(vector3d(10, 0, 0));
  box->set_rel_po(turned);
  const shape_case turned_cases[] = {
      {"the 2-wide axis lies along z", block, {10, 0, 0.9f}, true},
      {"past it", block, {10, 0, 1.1f}, false},
      {"the 6-long axis lies along x", block, {12.9f, 0, 0}, true},
  };
  for (const shape_case& c : turned_cases) {
    e->set_rel_position(c.at);
    EXPECT_EQ(c.t->is_inside(*e), c.inside) << c.name;
  }
  EXPECT_EQ(block->get_abs_position().x, 10.0f);
}

TEST_F(Trigger, a_hero_walking_through_raises_enter_once_and_leave_once_and_stays_the_triggering_entity) {
  file_for_section("T1 point 12.0 0.0 -4.5 3.0 chunkend");
  trigger* t = manager.find_trigger(pooled_string("T1"));
  ASSERT_NE(t, nullptr);
  watch(t);
  entity* h = hero(0, "HERO", vector3d(0, 0, 0));
  struct step {
    vector3d at;
    std::vector<std::string> raised;
  };
  // The hero keeps to z = -4.5, the height of the centre along that axis, so the distance is just
  // |x - 12|: 7, 2, 0, 2, 4, 8 against a radius of 3. Signals come only on the steps where that
  // crosses the radius, at x = 10 and x = 16.
  const step walk[] = {
      {{5, 0, -4.5f}, {}},
      {{10, 0, -4.5f}, {"ENTER HERO"}},
      {{12, 0, -4.5f}, {}},
      {{14, 0, -4.5f}, {}},
      {{16, 0, -4.5f}, {"LEAVE HERO"}},
      {{20, 0, -4.5f}, {}},
  };
  for (const step& s : walk) {
    h->set_rel_position(s.at);
    EXPECT_EQ(frame(), s.raised) << s.at.x;
  }
  // Leaving clears the inside flag but not the triggering entity, so a script can still ask who
  // left after the signal.
  EXPECT_EQ(t->get_triggering_entity(), h);
  EXPECT_FALSE(t->inside);
}

// In single mode the trigger is occupied or empty as a whole. When H1 goes in frame 3, H2 still
// holds it, so nothing is raised and H2 takes over as the triggering entity; that is why the ENTER
// names H1 and the LEAVE names H2. In multiple mode each occupant is tracked, but one change is
// reported per scan, so H2 waits until frame 2 although it was inside from the start.
TEST_F(Trigger, single_and_multiple_modes_over_two_heroes) {
  struct mode_case {
    const char* name;
    bool multiple;
    std::vector<std::vector<std::string>> frames;
  };
  // Frame 1 both in; 2 nothing moves; 3 H1 out; 4 H2 out; 5 nothing.
  const mode_case cases[] = {
      {"single: one enter, one leave once both are out", false, {{"ENTER H1"}, {}, {}, {"LEAVE H2"}, {}}},
      {"multiple: one arrival or departure a frame, in scan order", true,
       {{"ENTER H1"}, {"ENTER H2"}, {"LEAVE H1"}, {"LEAVE H2"}, {}}},
  };
  for (const mode_case& c : cases) {
    manager.clear();
    entities.clear();
    trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
    t->set_multiple_entrance(c.multiple);
    watch(t);
    entity* h1 = hero(0, "H1", vector3d(1, 0, 0));
    entity* h2 = hero(1, "H2", vector3d(-1, 0, 0));
    std::vector<std::vector<std::string>> seen;
    for (int f = 0; f < 5; ++f) {
      // f counts from 0, so f == 2 is frame 3. Moving to 10 puts a hero well outside the radius of
      // 5.
      if (f == 2) h1->set_rel_position(vector3d(10, 0, 0));
      if (f == 3) h2->set_rel_position(vector3d(-10, 0, 0));
      seen.push_back(frame());
    }
    EXPECT_EQ(seen, c.frames) << c.name;
    EXPECT_FALSE(t->inside) << c.name;
    // The next pass destroys these heroes, so their slots must be emptied first.
    world->heroes[0] = world->heroes[1] = nullptr;
  }
}

// The guard stands inside in every case, 1 from the centre, and only the hero's place and the
// flags vary. The first case thus shows order and not reach: both qualify, and the hero is the one
// named.
TEST_F(Trigger, heroes_are_scanned_before_ais_and_ais_only_on_request) {
  struct scan_case {
    const char* name;
    bool any_char;
    bool hero_inside;
    bool ai_active;
    bool ai_ignores;
    const char* found;  // the triggering entity of the frame's ENTER, or null for none
  };
  const scan_case cases[] = {
      {"hero first", true, true, true, false, "HERO"},
      {"an AI with use_any_char", true, false, true, false, "GUARD"},
      {"no AI without use_any_char", false, false, true, false, nullptr},
      {"no inactive AI", true, false, false, false, nullptr},
      {"no AI ignoring triggers", true, false, true, true, nullptr},
  };
  for (const scan_case& c : cases) {
    manager.clear();
    entities.clear();
    trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
    t->set_use_any_char(c.any_char);
    watch(t);
    hero(0, "HERO", c.hero_inside ? vector3d(1, 0, 0) : vector3d(50, 0, 0));
    entity* guard = character("GUARD", vector3d(0, 0, 1));
    guard->ai->set_flags(ai_interface::ACTIVE, c.ai_active);
    // This sets the second-word flag that makes an AI ignore triggers. The guard stays active and
    // inside, so the flag alone accounts for the missing ENTER.
    if (c.ai_ignores) ai_of(guard).set_flags2(0x4000, true);
    const std::vector<std::string> raised = frame();
    // The null case needs its own branch: adding a null char pointer to a std::string is
    // undefined.
    if (c.found == nullptr) {
      EXPECT_TRUE(raised.empty()) << c.name;
    } else {
      EXPECT_EQ(raised, std::vector<std::string>{std::string("ENTER ") + c.found}) << c.name;
    }
    world->heroes[0] = nullptr;
  }
}

TEST_F(Trigger, in_a_crowd_the_first_character_inside_that_counts_triggers_it) {
  struct crowd_case {
    const char* name;
    bool follows_hero;     // an entity trigger about the hero instead of a point trigger at the origin
    int inactive;          // a guard of the crowd made inactive (-1: none)
    const char* found;     // the triggering entity of the frame's ENTER, or null for none
  };
  // Guards 13 and 17 stand on the same spot, so distance cannot decide between them, only their
  // order. In the last case the trigger moves with the hero, who is at distance 0 from its centre
  // while the guards are far outside its radius of 3.
  const crowd_case cases[] = {
      {"the first inside", false, -1, "GUARD_13"},
      {"an inactive one passed over", false, 13, "GUARD_17"},
      {"about the hero, who comes before the crowd", true, -1, "HERO"},
  };
  for (const crowd_case& c : cases) {
    manager.clear();
    entities.clear();
    // About 21 from the origin, so the hero cannot set off the point trigger in the first two
    // cases even though heroes are scanned first.
    entity* h = hero(0, "HERO", vector3d(-15, 0, -15));
    trigger* t = c.follows_hero ? manager.create_entity_trigger(h, 3.0f)
                                : manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
    t->set_use_any_char(true);
    watch(t);
    // Twenty guards, the 14th and the 18th within the sphere at the origin, the rest outside it.
    for (int i = 0; i < 20; ++i) {
      const std::string name = "GUARD_" + std::to_string(i);
      // The guards outside stand at x = 10 to 29, the nearest at twice the radius.
      entity* g = character(name.c_str(), i == 13 || i == 17 ? vector3d(0, 0, 1) : vector3d(10.0f + i, 0, 0));
      if (i == c.inactive) g->ai->set_flags(ai_interface::ACTIVE, false);
    }
    const std::vector<std::string> raised = frame();
    if (c.found == nullptr) {
      EXPECT_TRUE(raised.empty()) << c.name;
    } else {
      EXPECT_EQ(raised, std::vector<std::string>{std::string("ENTER ") + c.found}) << c.name;
    }
    world->heroes[0] = nullptr;
  }
}

TEST_F(Trigger, an_ai_ignoring_triggers_leaves_and_a_dead_hero_stays_in_multiple_mode) {
  trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
  t->set_multiple_entrance(true);
  t->set_use_any_char(true);
  watch(t);
  entity* guard = character("GUARD", vector3d(1, 0, 0));
  EXPECT_THAT(frame(), ElementsAre("ENTER GUARD"));
  EXPECT_TRUE(t->contains(guard, false));
  // The guard has not moved and is still within the sphere, so the LEAVE comes from the flag
  // alone.
  ai_of(guard).set_flags2(0x4000, true);
  EXPECT_THAT(frame(), ElementsAre("LEAVE GUARD")) << "an occupant that starts ignoring triggers leaves";
  EXPECT_FALSE(t->contains(guard, true));

  entity* h = hero(0, "HERO", vector3d(-1, 0, 0));
  // The hero is made as a bare entity, so it is given a damage interface here to have hit points
  // that can run out.
  h->damage.adopt(new damage_interface(h));
  h->damage.base()->hit_points.value = 10;
  EXPECT_THAT(frame(), ElementsAre("ENTER HERO"));
  h->damage.base()->hit_points.value = 0;
  // Moved far outside after dying: a living hero would be reported as leaving in the next scan, so
  // an empty result shows that death holds the report back.
  h->set_rel_position(vector3d(50, 0, 0));
  EXPECT_TRUE(frame().empty()) << "a dead hero is not reported as leaving";
  EXPECT_TRUE(t->contains(h, false)) << "and stays an occupant";
}

TEST_F(Trigger, switching_off_an_occupied_trigger_raises_leave_at_once) {
  trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
  watch(t);
  hero(0, "HERO", vector3d(1, 0, 0));
  EXPECT_THAT(frame(), ElementsAre("ENTER HERO"));
  // Cleared by hand because the signal is expected inside set_active itself. Calling frame to read
  // it would wipe the log first.
  log.clear();
  t->set_active(false);
  EXPECT_THAT(log, ElementsAre("LEAVE HERO"));
  EXPECT_FALSE(t->inside);
  EXPECT_TRUE(frame().empty()) << "an inactive trigger is not tested";
  log.clear();
  t->set_active(false);
  EXPECT_TRUE(log.empty()) << "an empty trigger raises nothing";
  t->set_active(true);
  // The hero never moved. Switching off emptied the trigger, so the first scan after switching on
  // counts as a new arrival.
  EXPECT_THAT(frame(), ElementsAre("ENTER HERO"));
}

TEST_F(Trigger, a_destroyed_entity_is_dropped_from_every_trigger_as_a_departure) {
  trigger* single = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
  trigger* multiple = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
  multiple->set_multiple_entrance(true);
  trigger* following = nullptr;
  for (trigger* t : {single, multiple}) {
    t->set_use_any_char(true);
    watch(t);
  }
  entity* guard = character("GUARD", vector3d(1, 0, 0));
  entity* other = character("OTHER", vector3d(50, 0, 0));
  // Created last, so it is scanned first; the order of the expected signals below depends on that.
  following = manager.create_entity_trigger(guard, 5.0f);
  following->set_use_any_char(true);
  watch(following);
  EXPECT_THAT(frame(), ElementsAre("ENTER GUARD", "ENTER GUARD", "ENTER GUARD"))
      << "the following trigger holds the guard itself";
  // OTHER is now within all three spheres, but only the multiple-entrance trigger tracks it
  // separately. The two single ones are already occupied by the guard and stay silent.
  other->set_rel_position(vector3d(2, 0, 0));
  EXPECT_THAT(frame(), ElementsAre("ENTER OTHER"));
  remove(guard);
  // Newest first: the following trigger loses its entity (and holds nothing), the multiple one
  // reports its gone occupant, the single one stays occupied by OTHER.
  EXPECT_THAT(frame(), ElementsAre("LEAVE -", "LEAVE -"));
  // With its entity gone the trigger reports the origin, not the guard's last place at x = 1.
  EXPECT_EQ(following->get_abs_position().x, 0.0f);
  EXPECT_FALSE(multiple->contains(nullptr, true));
  // The scan removed the destroyed guard's entry, which leaves OTHER as the sole occupant.
  EXPECT_EQ(multiple->occupants.size(), 1u);
  remove(other);
  // The multiple trigger loses its last occupant and the single one becomes empty. Both name
  // nobody, since OTHER is destroyed before the signals are raised. The following trigger was
  // emptied earlier and adds nothing.
  EXPECT_THAT(frame(), ElementsAre("LEAVE -", "LEAVE -"));
  EXPECT_TRUE(frame().empty());
}

TEST_F(Trigger, a_character_destroyed_by_a_callback_is_passed_over_by_the_triggers_after_it) {
  trigger* older = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
  trigger* newer = manager.create_point_trigger(vector3d(0, 0, 0), 5.0f);
  watch(older);
  hero(0, "HERO", vector3d(1, 0, 0));
  // The newer trigger is scanned first, so its callback destroys the hero in the middle of the
  // scan, before the older one is tested. drop_all has to be public: a test is a class derived
  // from the fixture and may not reach a protected member through a plain Trigger pointer.
  newer->get_signal(trigger::ENTER)->add_callback(+[](signaller*, void* self) { static_cast<Trigger*>(self)->drop_all(); },
                                                  this, false);
  EXPECT_TRUE(frame().empty()) << "the older trigger no longer finds the hero";
  EXPECT_FALSE(older->inside);
}

TEST_F(Trigger, the_entity_trigger_refloods_only_when_its_move_key_changes) {
  entity* carrier = hero(0, "CARRIER", vector3d(-14, 5, 0));
  auto* t = static_cast<entity_trigger*>(manager.create_entity_trigger(carrier, 10.0f));
  // The key starts at the largest finite float, which no position in this level can produce, so
  // the first update is sure to flood.
  EXPECT_EQ(t->last_key, 3.4028235e38f);
  struct move_case {
    const char* name;
    vector3d to;
    float key;
    size_t regions;
  };
  // The first two places share a key by design: -14 + 2.7 * 5 = -0.5, and -0.5 + 0 + 0 = -0.5. The
  // second is within 10 of the door and would give two regions if flooded, so a count of 1 shows
  // the flood was skipped. Moving on to x = -1 changes the key, and the door is then found. A
  // carrier that moves between two places of equal key keeps its old regions.
  const move_case moves[] = {
      {"far from the door: its own room", {-14, 5, 0}, -0.5f, 1},
      {"same key x + 2.7 y + 5.92 z: not reflooded though the sphere now reaches the door", {-0.5f, 0, 0}, -0.5f, 1},
      {"a new key: reflooded through the door", {-1, 0, 0}, -1.0f, 2},
      {"back far away", {-18, 2, 0}, -18.0f + 2.7f * 2.0f, 1},
  };
  for (const move_case& m : moves) {
    carrier->set_rel_position(m.to);
    // The carrier's sector is brought up to date before the trigger's regions are, as moving an
    // entity is a separate step from finding its room.
    carrier->compute_sector(&level, false);
    t->update_regions();
    EXPECT_FLOAT_EQ(t->last_key, m.key) << m.name;
    EXPECT_EQ(t->get_regions().size(), m.regions) << m.name;
  }
  EXPECT_EQ(*t->get_regions().begin(), level.region(west));
}

TEST_F(Trigger, point_and_plane_triggers_flood_their_regions_and_names_fix_the_set) {
  // The door is at (0, 2, 0): 2 away from this sphere's centre, within its radius of 3, but 10
  // away from the narrow one's. The plane at x = 5 faces away from the door, so its flood stays in
  // EAST.
  trigger* wide = manager.create_point_trigger(vector3d(-2, 2, 0), 3.0f);
  trigger* narrow = manager.create_point_trigger(vector3d(-10, 2, 0), 3.0f);
  trigger* half = manager.create_plane_trigger(vector3d(5, 2, 0), vector3d(1, 0, 0));
  trigger* named = manager.create_point_trigger(vector3d(-10, 2, 0), 3.0f);
  // The sphere lies in WEST, the same one as the narrow trigger's, yet EAST is named. The later
  // update must leave that choice alone, so finding EAST there shows that the set was not flooded
  // again.
  named->add_region_by_name(pooled_string("EAST"));
  manager.update_all_regions();
  EXPECT_EQ(wide->get_regions().size(), 2u);
  EXPECT_EQ(narrow->get_regions().size(), 1u);
  ASSERT_EQ(half->get_regions().size(), 1u);
  EXPECT_EQ(*half->get_regions().begin(), level.region(east));
  ASSERT_EQ(named->get_regions().size(), 1u);
  EXPECT_EQ(*named->get_regions().begin(), level.region(east));
  EXPECT_THAT(fatal_text([&] { named->add_region_by_name(pooled_string("ROOF")); }),
              HasSubstr("ROOF: unknown region \"ROOF\" in trigger parameters"));
}

TEST_F(Trigger, region_triggers_hold_the_characters_standing_in_their_regions) {
  file_for_section("R region EAST chunkend chunkend");
  trigger* t = manager.find_trigger(pooled_string("R"));
  ASSERT_NE(t, nullptr);
  watch(t);
  entity* h = hero(0, "HERO", vector3d(-5, 2, 0));
  // A region trigger goes by the region recorded for the entity and not by its coordinates, so
  // each move is followed by a new sector computation.
  h->compute_sector(&level, false);
  EXPECT_TRUE(frame().empty());
  h->set_rel_position(vector3d(5, 2, 0));
  h->compute_sector(&level, false);
  EXPECT_THAT(frame(), ElementsAre("ENTER HERO"));
}

TEST_F(Trigger, scene_entries_take_forced_regions_and_use_any_char_and_a_keyword_name_is_the_keyword) {
  // After T1's four numbers the reader meets T2, which is no keyword, and so begins a new entry.
  // T4 takes both options in a row, its region list closed by its own chunkend before
  // use_any_char; the last chunkend closes the section.
  file_for_section(
      "T1 point 12.0 0.0 -4.5 3.0 T2 plane 0 0 0 0 0 1 use_any_char T3 region WEST EAST chunkend "
      "T4 point 1 2 3 4 forcergn EAST chunkend use_any_char chunkend");
  trigger* t1 = manager.find_trigger(pooled_string("T1"));
  trigger* t2 = manager.find_trigger(pooled_string("T2"));
  trigger* t3 = manager.find_trigger(pooled_string("T3"));
  trigger* t4 = manager.find_trigger(pooled_string("T4"));
  ASSERT_TRUE(t1 && t2 && t3 && t4);
  EXPECT_EQ(manager.head, t4) << "newest first";
  EXPECT_FALSE(t1->use_any_character);
  EXPECT_TRUE(t2->use_any_character);
  EXPECT_EQ(t3->get_regions().size(), 2u);
  EXPECT_TRUE(t3->regions_fixed);
  EXPECT_TRUE(t4->regions_fixed);
  EXPECT_TRUE(t4->use_any_character);
  EXPECT_EQ(static_cast<point_trigger*>(t4)->radius, 4.0f);
  // The look-ahead after a trigger's parameters takes a name equal to a keyword as that keyword:
  // a trigger named "use_any_char" sets the flag of the one before it, its type word becomes the
  // next trigger's name and the first parameter its type, which is fatal.
  manager.clear();
  EXPECT_THAT(fatal_text([&] { file_for_section("A point 0 0 0 1 use_any_char point 5 5 5 2 chunkend"); }),
              HasSubstr("Unknown trigger type \"5\" on trigger \"point\""));
  // A was complete before the entry after it failed, so it is still listed and carries the flag
  // that the misread name gave it.
  trigger* a = manager.find_trigger(pooled_string("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->use_any_character);
  EXPECT_EQ(manager.find_trigger(pooled_string("use_any_char")), nullptr);
}

TEST_F(Trigger, bad_entries_are_fatal_and_name_what_is_wrong) {
  struct bad_case {
    const char* name;
    const char* section;
    const char* message;
  };
  // The text reader does not accept box, although box triggers exist: they come from
  // create_box_trigger or with a box trigger entity of the scene.
  const bad_case cases[] = {
      {"box is for scripts only", "B box chunkend", "Unknown trigger type \"box\" on trigger \"B\""},
      {"type keywords are exact", "P Point 1 2 3 4 chunkend", "Unknown trigger type \"Point\" on trigger \"P\""},
      {"unknown region", "R region ROOF chunkend chunkend", "ROOF: unknown region \"ROOF\" in trigger parameters"},
      {"unknown forced region", "F point 1 2 3 4 forcergn LOBBY chunkend chunkend",
       "LOBBY: unknown region \"LOBBY\" in trigger parameters"},
      {"unknown entity", "E entity NOBODY 2.0 chunkend", "Unable to find entity NOBODY"},
  };
  for (const bad_case& c : cases) {
    EXPECT_THAT(fatal_text([&] { file_for_section(c.section); }), HasSubstr(c.message)) << c.name;
  }
}

TEST_F(Trigger, an_entity_trigger_from_the_scene_holds_the_hero_it_follows) {
  // The hero must exist before the section is read, because the entity is looked up by name at
  // that point and an unknown name is fatal.
  hero(0, "HERO", vector3d(3, 0, 3));
  file_for_section("FOLLOW entity HERO 2.0 chunkend");
  trigger* t = manager.find_trigger(pooled_string("FOLLOW"));
  ASSERT_NE(t, nullptr);
  watch(t);
  EXPECT_THAT(frame(), ElementsAre("ENTER HERO"));
  EXPECT_EQ(t->get_abs_position().x, 3.0f);
}

TEST_F(Trigger, a_scene_box_trigger_entity_comes_with_its_trigger_named_after_it) {
  const auto make = get_entity_kind_makers().box_trigger;
  ASSERT_NE(make, nullptr);
  // The maker returns a raw pointer that the list takes over. It also creates the trigger, before
  // the box has its planes; the trigger sees the planes filled in below because it goes by the box
  // entity's present shape.
  entities.emplace_back(make(entity_id("VAULT_DOOR"), 0u));
  entity* box = entities.back().get();
  EXPECT_EQ(box->flavor, entity_flavor::BOX_TRIGGER);
  // As the world copies the scene's box in: a 2 x 2 x 2 box about (20, 0, 0).
  box->create_convex_box();
  const vector3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    box->convex_box->planes[i].normal = normals[i];
    box->convex_box->planes[i].d = 1.0f;
  }
  box->set_rel_position(vector3d(20, 0, 0));
  trigger* t = manager.find_trigger(pooled_string("VAULT_DOOR"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get_abs_position().x, 20.0f);
  watch(t);
  // The box spans 19 to 21 in x and -1 to 1 in y and z, so (21, 1, -1) is exactly a corner.
  entity* h = hero(0, "HERO", vector3d(21, 1, -1));
  EXPECT_THAT(frame(), ElementsAre("ENTER HERO")) << "on a corner is inside";
  h->set_rel_position(vector3d(22, 0, 0));
  EXPECT_THAT(frame(), ElementsAre("LEAVE HERO"));
}

TEST_F(Trigger, a_level_region_knows_the_triggers_registered_with_it_until_they_go) {
  zv::region hall(pooled_string("HALL"));
  trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 1.0f);
  trigger* other = manager.create_point_trigger(vector3d(0, 0, 0), 1.0f);
  t->add_region(&hall);
  // Neither the second add of the same region nor the null one changes the set, which stays at one
  // region.
  t->add_region(&hall);
  t->add_region(nullptr);
  other->add_region(&hall);
  EXPECT_EQ(t->get_regions().size(), 1u);
  EXPECT_FALSE(t->regions_fixed) << "only names fix the set";
  EXPECT_TRUE(hall.triggers.contains(t));
  manager.remove_trigger(t);
  EXPECT_FALSE(hall.triggers.contains(t));
  EXPECT_TRUE(hall.triggers.contains(other));
  // The hall is local to this test and dies before the fixture's own cleanup, so the remaining
  // trigger has to be unregistered here.
  manager.clear();
  EXPECT_FALSE(hall.triggers.contains(other));
}

TEST_F(Trigger, signal_names_are_registered_under_the_trigger_class) {
  get_items_services().register_signal_names("trigger");
  // These numbers match the indices that watch passes to get_signal; changing the registration
  // order would swap the two signals.
  EXPECT_EQ(signals.find_signal(pooled_string("trigger::ENTER")), 0);
  EXPECT_EQ(signals.find_signal(pooled_string("trigger::LEAVE")), 1);
  trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 1.0f);
  EXPECT_EQ(t->name, "ANONYMOUS");
  EXPECT_TRUE(t->is_trigger());
  EXPECT_FALSE(t->is_entity());
  manager.remove_trigger(t);
  EXPECT_EQ(manager.head, nullptr);
  manager.remove_trigger(t);  // not listed: nothing
}

}  // namespace
}  // namespace zv
