// Grenades: the fuse with its damage and signals, volatile chains, sticky lifetimes, mirvs, contact
// on the first frame, the thrower kept safe until the grenade is clear, the laser mine's arming and
// trip, the pool's reuse and the signal names.
#include "items/thrown/grenade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/signal/signal_manager.h"
#include "entity/kinds/switch_obj.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "core/testing/scoped_install.h"
#include "items/item_target_filter.h"
#include "items/thrown/tests/thrown_fixture.h"

namespace zv {
namespace {

using test::vec_near;

using Grenade = testing_support::thrown_test;

// Same step as the default dt of run(), so a frame count it returns times this value is the
// elapsed time in seconds. Time checks below allow two frames of slack either way.
constexpr float frame = 1.0f / 60.0f;

// The fuse is timed by counting frames: run() is allowed 4 s, or 240 frames, and stops at about
// frame 180 when the 3 s fuse ends. A fuse that never fired would return 240 and fail the time
// check, so the cap has to stay well above the timer.
TEST_F(Grenade, a_timed_grenade_explodes_after_3_seconds_with_50_in_radius_5) {
  thrown_item* t = item_of("frag", "thrown_item_effects: timer 3 chunkend");
  entity& near = victim(vector3d(0, 0, 13));
  // With the blast at (0, 0, 10) this victim is 4.9 away, just inside the default radius of 5. The
  // near one is 3 away and the far one 5.5, so the three bracket the edge of the reach.
  entity& edge = victim(vector3d(4.9f, 0, 10));
  entity& far = victim(vector3d(0, 0, 15.5f));
  counter detonated, exploded;
  listen(*t, item::DETONATE, detonated);
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  // Two signallers report one explosion: the item raises DETONATE and the grenade itself raises
  // EXPLODE. The grenade's listener can be attached only after launch, since launch is what hands
  // out the grenade.
  listen(*g, grenade::EXPLODE_SIGNAL, exploded);
  const int frames = run(*g, 4.0f);
  EXPECT_NEAR(static_cast<float>(frames) * frame, 3.0f, 2.0f * frame);
  EXPECT_EQ(detonated.raised, 1);
  EXPECT_EQ(exploded.raised, 1);
  EXPECT_EQ(taken(near), 50);
  EXPECT_EQ(taken(edge), 50);
  EXPECT_EQ(taken(far), 0) << "outside radius 5";
  EXPECT_TRUE(vec_near(t->detonate_position, vector3d(0, 0, 10), 1e-4f));
  EXPECT_EQ(t->last_detonated.get(), g);
  // A grenade that has gone off leaves both the item's own flying list and the global one. One
  // left behind would still count as a live projectile.
  EXPECT_EQ(t->flying_count(), 0);
  EXPECT_TRUE(flying_grenades().empty());
}

// The bounds come from the file values: timer 3 with timer_var 1 may land between 2 and 4 s, while
// timer 2 behind an arm_timer of 1 must take 1 + 2 = 3 s, because the fuse starts counting once
// the grenade is armed.
TEST_F(Grenade, the_fuse_varies_by_timer_var_and_waits_for_the_arm_timer) {
  struct row {
    const char* name;
    const char* enx;
    float earliest, latest;
  } rows[] = {
      {"timer_var 1", "thrown_item_effects: timer 3 timer_var 1 chunkend", 2.0f, 4.0f},
      {"armed after 1 s", "thrown_item_effects: timer 2 arm: arm_timer 1 chunkend chunkend", 3.0f, 3.0f},
  };
  // Numbers the rows so that item_of() writes separate files, fuse0 and fuse1, instead of writing
  // one row's file over another's.
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("fuse" + std::to_string(n++), r.enx);
    grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
    // The limit of 6 s is beyond the latest bound of either row, so a grenade that does not go off
    // shows up as 6 s and fails the upper check.
    const float seconds = static_cast<float>(run(*g, 6.0f)) * frame;
    EXPECT_GE(seconds, r.earliest - 2.0f * frame) << r.name;
    EXPECT_LE(seconds, r.latest + 2.0f * frame) << r.name;
  }
}

// The default radius of 5 drives the chain. The first blast at x = 0 reaches the second grenade at
// x = 4 but not the third at x = 8; the second blast is 4 from the third and sets it off. The
// inert one at x = 2 is in reach of the first two and still has to stay.
TEST_F(Grenade, volatile_grenades_set_each_other_off_and_a_non_volatile_one_stays) {
  thrown_item* charge = item_of("charge", "thrown_item_effects: damage: no_contact_detonate chunkend chunkend");
  thrown_item* inert = item_of("inert", "thrown_item_effects: non_volatile damage: no_contact_detonate chunkend chunkend");
  grenade* first = charge->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 20));
  grenade* second = charge->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(4, 0, 20));
  // Out of the first one's reach, within the second one's.
  grenade* third = charge->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(8, 0, 20));
  grenade* stays = inert->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(2, 0, 20));
  counter detonated;
  listen(*charge, item::DETONATE, detonated);
  // No frame is run between this call and the checks, so the chain must finish inside explode()
  // itself. The three raises are the first, second and third grenades, which share the charge
  // item.
  EXPECT_TRUE(first->explode(grenade::FUSE, nullptr));
  EXPECT_EQ(detonated.raised, 3);
  EXPECT_TRUE(second->inactive);
  EXPECT_TRUE(third->inactive);
  EXPECT_FALSE(stays->inactive) << "non_volatile";
  EXPECT_FALSE(first->explode(grenade::FUSE, nullptr)) << "a reset grenade is exploded already";
}

// Sticking is faked through the physics flag, so no surface is needed. The fuse of 10 s lies far
// outside the 3 s run, which leaves the sticky lifetime as the one timer that can end the flight
// here.
TEST_F(Grenade, a_stuck_grenade_goes_by_its_sticky_lifetime) {
  struct row {
    const char* name;
    const char* bounce;
    float seconds;  // until it went; 0: not within 3 s
    // DETONATE raises seen during the run. Together with seconds it tells an explosion (2 s, 1)
    // from a grenade that just vanishes (2 s, 0) and from one still in place (0, 0).
    int detonations;
  } rows[] = {
      {"sticky_lifetime 2 explodes 2 s after sticking", "sticky sticky_lifetime 2", 2.0f, 1},
      {"non_sticky_detonate vanishes instead", "sticky sticky_lifetime 2 non_sticky_detonate", 2.0f, 0},
      {"no lifetime waits for the fuse", "sticky", 0.0f, 0},
  };
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("sticky" + std::to_string(n++), std::string("thrown_item_effects: timer 10 bounce: ") + r.bounce +
                                                               " chunkend damage: no_contact_detonate chunkend chunkend");
    grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
    // Set by hand in place of a landing. The sticky lifetime counts from the frame that first sees
    // this flag, here the first one, so the expected time is measured from the launch.
    body(*g).flags |= physical_interface::IS_STUCK;
    counter detonated;
    listen(*t, item::DETONATE, detonated);
    const int frames = run(*g, 3.0f);
    // A grenade that stays makes run() return the full 180 frames, which says nothing by itself,
    // so those rows check only that it is still active.
    if (r.seconds > 0.0f) {
      EXPECT_NEAR(static_cast<float>(frames) * frame, r.seconds, 2.0f * frame) << r.name;
      EXPECT_TRUE(g->inactive) << r.name;
    } else {
      EXPECT_FALSE(g->inactive) << r.name;
    }
    EXPECT_EQ(detonated.raised, r.detonations) << r.name;
  }
}

// Whether children appear depends on what set the parent off: fuse, proximity, laser and radio
// spawn them, while contact, chain and a lost hold do not. The parent's DETONATE is not checked
// here, just the children now flying from the mirv item.
TEST_F(Grenade, a_fuse_mirv_spawns_num_mirvs_evenly_spaced_and_a_contact_one_none) {
  write("items/bomblet.ent", "NEWENT node bomblet thrown chunkend");
  // The children take their launch force of 4 from their own file, not from the parent's, which is
  // what the length check on their velocity relies on.
  write("items/bomblet.enx", "item: THROWN chunkend thrown_item_effects: timer 5 throw: launch_force 4 chunkend chunkend");
  struct row {
    int kind;
    size_t spawned;
  } rows[] = {{grenade::FUSE, 6}, {grenade::PROXIMITY, 6}, {grenade::LASER, 6}, {grenade::RADIO, 6},
              {grenade::CONTACT, 0}, {grenade::CHAIN, 0}, {grenade::LOST_HOLD, 0}};
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("cluster" + std::to_string(n++),
                             "thrown_item_effects: mirv: item items\\bomblet num_mirvs 6 world_mirv_spawn chunkend chunkend");
    auto* m = dynamic_cast<thrown_item*>(t->mirv_item.get());
    ASSERT_NE(m, nullptr);
    grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
    g->explode(r.kind, nullptr);
    // An assertion rather than an expectation, because the loop below indexes the flying list and
    // works out each angle from the position in it.
    ASSERT_EQ(static_cast<size_t>(m->flying_count()), r.spawned) << "kind " << r.kind;
    if (r.spawned == 0) continue;
    // World axes: side (1, 0, 0), spin (0, 1, 0); each launched at force 4 from the blast, turned by 60 degrees.
    for (size_t i = 0; i < m->flying.size(); ++i) {
      auto* b = static_cast<grenade*>(m->flying[i].get());
      EXPECT_TRUE(vec_near(b->get_abs_position(), vector3d(0, 0, 10), 1e-4f));
      // No frame has been run since the spawn, so the launch velocity still sits whole in
      // pending_change, untouched by gravity or drag.
      const vector3d v = body(*b).pending_change;
      EXPECT_NEAR(v.length(), 4.0f, 1e-4f);
      // A length of 4 with 4 × 0.7071 = 2.83 upwards leaves 2.83 in the ground plane, so the
      // children rise at 45 degrees and differ only in heading.
      EXPECT_NEAR(v.y, 4.0f * 0.70710677f, 1e-4f) << "same lift for each";
      const float angle = std::atan2(v.z, v.x);
      const float expected = static_cast<float>(i) * 1.0471976f;
      // atan2 answers within ±π while the expected angle runs up to 300 degrees. For i = 5 they
      // are about -1.047 and 5.236; the difference of -6.283 is one full turn, which remainder()
      // brings back to 0.
      EXPECT_NEAR(std::remainder(angle - expected, 6.2831855f), 0.0f, 1e-3f) << "mirv " << i;
    }
  }
}

// num_mirvs had no bound: 20 000 children took 1.5 s in one frame. It is cut to 1024, as pellets
// and effect caches are, with a warning naming the file.
TEST_F(Grenade, num_mirvs_past_1024_spawns_1024_with_a_warning_naming_the_file) {
  write("items/bomblet.ent", "NEWENT node bomblet thrown chunkend");
  write("items/bomblet.enx", "item: THROWN chunkend thrown_item_effects: timer 5 chunkend");
  struct row {
    int asked;
    int spawned;
    // True where the asked number is above the limit. 1024 itself passes without a warning, and -3
    // is kept as read and spawns nothing, so the cut works at the top end only.
    bool warned;
  } rows[] = {{1024, 1024, false}, {1025, 1024, true}, {20000, 1024, true}, {-3, 0, false}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.asked);
    // Has to exist before item_of(), because the warning is written while the item's file is being
    // read and not when the grenade explodes.
    test_support::report_capture capture;
    const std::string base = "swarm" + std::to_string(n++);
    thrown_item* t = item_of(base, "thrown_item_effects: mirv: item items\\bomblet num_mirvs " + std::to_string(r.asked) +
                                       " chunkend chunkend");
    // The cut is applied to the stored value at load time, so later explosions need no check of
    // their own against the limit.
    EXPECT_EQ(t->num_mirvs, r.warned ? 1024 : r.asked);
    const bool warned = capture.debug_output.find(".ENX: num_mirvs " + std::to_string(r.asked) +
                                                  " is more than 1024; 1024 are spawned") != std::string::npos;
    EXPECT_EQ(warned, r.warned) << capture.debug_output;
    auto* m = dynamic_cast<thrown_item*>(t->mirv_item.get());
    ASSERT_NE(m, nullptr);
    t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10))->explode(grenade::FUSE, nullptr);
    EXPECT_EQ(m->flying_count(), r.spawned);
    // Takes this row's children, up to 1024 of them, out of flight before the next row starts.
    thrown_item::clear_all_grenades();
  }
}

// A throw takes the grenade that went idle last, whatever the number in flight, and a grenade the
// world deleted is never handed out.
TEST_F(Grenade, a_throw_takes_an_idle_grenade_of_the_pool_and_never_a_deleted_one) {
  // Idle grenades are handed out like a stack. After grenades 1 and 4 are reset in that order, the
  // next throws give 4, then 1, and then a new one, which brings the pool to 6 + 1 = 7.
  thrown_item* t = item_of("pooled", "");
  const vector3d from(0, 0, 10);
  std::vector<grenade*> thrown;
  for (int i = 0; i < 6; ++i) thrown.push_back(t->launch(vector3d(0, 0, 1), 0.0f, true, from));
  thrown[1]->reset(false);
  thrown[4]->reset(false);
  thrown[4]->reset(false);  // a second reset of an idle grenade lists it once
  EXPECT_EQ(t->launch(vector3d(0, 0, 1), 0.0f, true, from), thrown[4]);
  EXPECT_EQ(t->launch(vector3d(0, 0, 1), 0.0f, true, from), thrown[1]);
  grenade* fresh = t->launch(vector3d(0, 0, 1), 0.0f, true, from);
  EXPECT_EQ(std::count(thrown.begin(), thrown.end(), fresh), 0) << "none idle: a new one";
  // Counts the grenades the pool has made, flying or idle. It grew by one although three throws
  // were made, since two of them reused idle grenades.
  EXPECT_EQ(t->pool->grenades.size(), 7u);
  // Idle, then deleted by the world: its entry reads null and is passed over.
  thrown[2]->reset(false);
  // Reset after grenade 2, so this one is next in line. Deleting it makes the following throw meet
  // a null entry first and go on to grenade 2.
  thrown[3]->reset(false);
  ASSERT_TRUE(lists.remove_entity(thrown[3]));
  EXPECT_EQ(t->launch(vector3d(0, 0, 1), 0.0f, true, from), thrown[2]);
  // A copy shares the pool, and the grenades of the item still rejoin it once the item is gone.
  auto* copy = static_cast<thrown_item*>(t->make_instance(entity_id("POOLED_COPY"), 0u));
  // Reset through its own item, then handed out by the copy: the idle list belongs to the shared
  // pool and not to either item.
  thrown[5]->reset(false);
  EXPECT_EQ(copy->launch(vector3d(0, 0, 1), 0.0f, true, from), thrown[5]);
  // The caller of make_instance() owns what it returns, so the copy is deleted here by hand.
  delete copy;
}

// The item file has no thrown section, so contact detonation is on by default. run() returns 1
// when the grenade goes during its first frame: the loop advances once and finds it inactive at i
// = 1.
TEST_F(Grenade, a_contact_grenade_thrown_at_a_wall_point_blank_explodes_on_its_first_frame) {
  struct row {
    const char* name;
    vector3d start;  // where the hand lets go
    int frames;      // frames until it went
  } rows[] = {
      // The hand is already past the wall: only the first frame's path from the thrower finds it.
      {"hand beyond the wall", vector3d(0, 0, 2), 1},
      {"hand at the wall", vector3d(0, 0, 0.8f), 1},
  };
  // Centre (0, 0, 1) and radius 0.3, so along z it fills 0.7 to 1.3. A start at 0.8 is inside it
  // and a start at 2 is behind it, which is why a path from the thrower at the origin is needed to
  // find it.
  level.obstacles.push_back({vector3d(0, 0, 1), 0.3f, nullptr});
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("impact" + std::to_string(n++), "");
    // Each row adds its own victim and reads only that one. Victims of an earlier row remain in
    // the room and may be hurt again without affecting the check.
    entity& near_wall = victim(vector3d(0, 0, 2.5f));
    counter detonated;
    listen(*t, item::DETONATE, detonated);
    grenade* g = t->launch(vector3d(0, 0, 1), 5.0f, true, r.start);
    EXPECT_EQ(run(*g, 0.5f), r.frames) << r.name;
    EXPECT_EQ(detonated.raised, 1) << r.name;
    EXPECT_EQ(taken(near_wall), 50) << r.name;
  }
}

// Two conditions have to hold together: the proximity trigger must ignore the thrower while the
// grenade is still near him, and the same trigger must work on others afterwards. The second half
// guards against a trigger that is simply dead.
TEST_F(Grenade, a_grenade_never_goes_off_on_its_thrower_before_it_is_clear_of_him) {
  thrown_item* t = item_of("prox", "thrown_item_effects: trigger_radius 2 chunkend");
  thrower.damage = new damage_interface(&thrower);
  thrower.radius = 1.0f;
  // The thrower is not in the room's list by default. Without this line the trigger could not find
  // him and the first half would pass for the wrong reason.
  level.region(room)->entities.push_back(&thrower);
  counter detonated;
  listen(*t, item::DETONATE, detonated);
  // Slowly away from the thrower: it stays within his trigger reach for a while.
  grenade* g = t->launch(vector3d(0, 0, 1), 0.5f, false, vector3d(0, 0, 0));
  run(*g, 1.0f);
  EXPECT_EQ(detonated.raised, 0);
  EXPECT_FALSE(g->inactive);
  EXPECT_EQ(1000 - thrower.damage.get()->hit_points.value, 0);
  // Once clear, a victim in the trigger radius sets it off.
  entity& passer = victim(g->get_abs_position() + vector3d(1, 0, 0));
  g->frame_advance(frame);
  EXPECT_EQ(detonated.raised, 1);
  EXPECT_EQ(taken(passer), 50);
  auto& list = level.region(room)->entities;
  // Undoes the insertion above. The list holds a bare pointer to a member of the fixture, so the
  // entry is taken out while the thrower still exists.
  list.erase(std::remove(list.begin(), list.end(), &thrower), list.end());
}

// The mine passes through three states: waiting in flight, armed with a measured beam once stuck,
// and tripped when a later measure differs from the first. The obstacles are what the beam is
// measured against.
TEST_F(Grenade, a_laser_mine_arms_when_it_sticks_and_trips_when_its_beam_changes) {
  thrown_item* t = item_of("mine", "thrown_item_effects: laser_detonated bounce: sticky sticky_orient chunkend chunkend");
  ASSERT_TRUE(t->is_laser_mine());
  counter armed, detonated;
  listen(*t, item::ARMED, armed);
  listen(*t, item::DETONATE, detonated);
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  run(*g, 0.5f);
  EXPECT_EQ(armed.raised, 0) << "in flight it waits";
  // It sticks facing +z; a wall 20 ahead ends its beam.
  level.obstacles.push_back({vector3d(0, 0, 31), 1.0f, nullptr});
  po facing;
  facing.set_position(g->get_abs_position());
  // Turns the mine to face +z at the place it has reached, because the flight may have tumbled it.
  // Writing rel_po directly leaves the absolute position stale, hence the dirty_family() call
  // after it.
  g->rel_po = facing;
  g->dirty_family(false);
  // Any spin left over from the flight would swing the beam between measures and change its
  // length, which would trip the mine too early.
  body(*g).angular_velocity = vector3d(0, 0, 0);
  body(*g).flags |= physical_interface::IS_STUCK;
  g->frame_advance(frame);
  EXPECT_EQ(armed.raised, 1);
  // The obstacle at z = 31 has radius 1, so its near face is at 30. From the mine at z = 10 the
  // beam is 30 - 10 = 20 long.
  EXPECT_NEAR(g->laser_length, 20.0f, 1e-3f);
  ASSERT_NE(g->laser_beam.get(), nullptr);
  EXPECT_TRUE(g->laser_beam.get()->is_visible());
  run(*g, 1.0f);
  EXPECT_EQ(detonated.raised, 0) << "the beam holds";
  // Someone steps into the beam: the next measure is shorter and the mine goes.
  entity& walker = victim(vector3d(0, 0, 15));
  // This obstacle, tied to the walker, has its near face at 14.5, so the beam drops from 20 to
  // about 4.5.
  level.obstacles.push_back({vector3d(0, 0, 15), 0.5f, &walker});
  run(*g, 0.5f);
  EXPECT_EQ(detonated.raised, 1);
  EXPECT_TRUE(g->inactive);
  // The beam entity is kept and hidden rather than destroyed: it is still reached through the
  // grenade after the blast.
  EXPECT_FALSE(g->laser_beam.get()->is_visible());
}

// The filter is asked on the item directly, with no grenade in flight. The rows show how the flags
// combine: hit_ai_only lets heroes through and shuts out plain entities, hit_special_target adds
// the marked ones back, and dont_hit_hero wins over hit_ai_only.
TEST_F(Grenade, the_hit_filter_by_owner_hero_and_special_target) {
  entity& plain = victim(vector3d(0, 0, 30));
  entity& hero = victim(vector3d(0, 0, 31));
  entity& special = victim(vector3d(0, 0, 32));
  // The top bit of the second flag word is what the filter reads as a special target.
  special.flag_word2 |= 0x80000000u;
  level.heroes.push_back(&hero);
  struct row {
    const char* damage_flags;
    bool owner, hero, plain, special;
  } rows[] = {
      {"", true, true, true, true},
      {"dont_hit_owner", false, true, true, true},
      {"dont_hit_hero", true, false, true, true},
      {"hit_ai_only", false, true, false, false},
      {"hit_ai_only hit_special_target", false, true, false, true},
      {"hit_ai_only dont_hit_hero", false, false, false, false},
  };
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("filter" + std::to_string(n++),
                             std::string("thrown_item_effects: damage: ") + r.damage_flags + " chunkend chunkend");
    EXPECT_EQ(t->can_hit(&thrower), r.owner) << r.damage_flags;
    EXPECT_EQ(t->can_hit(&hero), r.hero) << r.damage_flags;
    EXPECT_EQ(t->can_hit(&plain), r.plain) << r.damage_flags;
    EXPECT_EQ(t->can_hit(&special), r.special) << r.damage_flags;
  }
  // The level keeps plain pointers to its heroes, so the list is emptied while the hero entity is
  // still alive.
  level.heroes.clear();
}

// The struck entity takes 40 × 1.5 = 60 and no more, so the radius pass must leave it out;
// counting it twice would give 60 + 40 = 100. The bystander 3 away takes the plain 40.
TEST_F(Grenade, a_direct_hit_takes_the_modifier_and_the_rest_of_the_radius_the_plain_damage) {
  thrown_item* t = item_of("direct", "thrown_item_effects: damage: damage 40 direct_hit_modifier 1.5 chunkend chunkend");
  entity& struck = victim(vector3d(0, 0, 11));
  entity& beside = victim(vector3d(0, 0, 13));
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  g->explode(grenade::CONTACT, &struck);
  EXPECT_EQ(taken(struck), 60);
  EXPECT_EQ(taken(beside), 40);
}

TEST_F(Grenade, it_loops_its_flight_sound_and_once_armed_its_arm_sound_and_stops_both_when_it_goes) {
  // Declared first because the sounds below are defined in it and loaded through it, and it must
  // outlive the grenade's use of them.
  testing_support::aud_double layer;
  thrown_item* t = item_of("loud", "thrown_item_effects: arm: arm_timer 0.5 chunkend chunkend");
  sound_ifc& s = create_sound_ifc(*t);
  s.groups = sound_group_table::create();
  node_vector<sound_group> groups(2);
  const char* names[] = {"GRENADE_LOOP", "ARM_LOOP"};
  for (int i = 0; i < 2; ++i) {
    // The group carries the plain name and its one sample the same name with a 1 added, so the
    // grenade asks for GRENADE_LOOP and the layer plays GRENADE_LOOP1.
    layer.define_sound((std::string(names[i]) + "1").c_str());
    audLoadSound((std::string(names[i]) + "1").c_str());
    groups[static_cast<size_t>(i)].name = packed_name(names[i]);
    sound_entry entry;
    entry.name = packed_name((std::string(names[i]) + "1").c_str());
    entry.source = static_cast<audSourceId>(i + 1);
    groups[static_cast<size_t>(i)].sounds.push_back(entry);
    // Called after the entry is added, so that the pick list is built from a group that already
    // has its sound.
    groups[static_cast<size_t>(i)].refill_pick_list();
  }
  // Must come before the launch: the flight loop starts inside launch(), and the next check reads
  // its handle without running a frame.
  s.groups->add_groups(groups);
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  ASSERT_NE(g->loop_sound, 0);
  EXPECT_EQ(g->arm_loop_sound, 0) << "not armed yet";
  layer.frame_advance(0.0f);
  EXPECT_TRUE(layer.is_sound_playing(g->loop_sound));
  run(*g, 0.6f);
  ASSERT_NE(g->arm_loop_sound, 0);
  layer.frame_advance(0.0f);
  // The handles are copied before the blast, so the checks on them do not depend on what the
  // grenade's own fields hold afterwards.
  const int flight = g->loop_sound, arming = g->arm_loop_sound;
  EXPECT_TRUE(layer.is_sound_playing(arming));
  g->explode(grenade::FUSE, nullptr);
  EXPECT_FALSE(layer.is_sound_playing(flight));
  EXPECT_FALSE(layer.is_sound_playing(arming));
}

// The switch stands 2 from the blast, well within the default radius of 5, in both rows. With the
// same distance and the same explosion, the keyword alone decides whether its state goes from 0 to
// 1.
TEST_F(Grenade, a_blast_toggles_the_switches_in_reach_only_with_affect_switches) {
  struct row {
    const char* enx;
    int state;
  } rows[] = {{"", 0}, {"thrown_item_effects: damage: affect_switches chunkend chunkend", 1}};
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("switcher" + std::to_string(n++), r.enx);
    switch_obj alarm(entity_id::make_unique(), F1_VISIBLE);
    alarm.set_rel_position(vector3d(0, 0, 12));
    level.region(room)->entities.push_back(&alarm);
    grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
    g->explode(grenade::FUSE, nullptr);
    EXPECT_EQ(alarm.state, r.state) << r.enx;
    auto& list = level.region(room)->entities;
    // The switch is a local of the loop body, so its pointer has to leave the room's list before
    // the iteration ends; otherwise the next row's blast would search a dead entity.
    list.erase(std::remove(list.begin(), list.end(), &alarm), list.end());
  }
}

// A stuck grenade depends on its parent being inside the level. When the parent moves out, the
// next frame sets the grenade off and unlinks it. Contact detonation is turned off so that
// touching the plate cannot be the cause.
TEST_F(Grenade, a_grenade_stuck_to_something_that_leaves_the_level_goes_off) {
  thrown_item* t = item_of("limpet", "thrown_item_effects: bounce: sticky chunkend damage: no_contact_detonate chunkend chunkend");
  entity plate(entity_id::make_unique(), F1_VISIBLE);
  plate.set_rel_position(vector3d(0, 0, 10));
  counter detonated;
  listen(*t, item::DETONATE, detonated);
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  g->link->set_parent(&plate);
  // An identity offset puts the grenade exactly at the plate's position, so from here on it goes
  // wherever the plate goes.
  g->rel_po = po();
  g->dirty_family(false);
  body(*g).flags |= physical_interface::IS_STUCK;
  run(*g, 0.5f);
  EXPECT_EQ(detonated.raised, 0) << "held in the room";
  // Carried out of every region of the level.
  plate.set_rel_position(vector3d(500, 0, 0));
  plate.dirty_family(false);
  // Drops the region membership from before the move, so that the next frame has to look for a
  // region at x = 500 and finds none.
  g->remove_from_regions();
  g->frame_advance(frame);
  EXPECT_EQ(detonated.raised, 1);
  EXPECT_TRUE(g->inactive);
  EXPECT_EQ(g->link->parent, nullptr) << "let go";
}

// While one grenade is flying a second throw must make another. After the first is reset, the pool
// gives it back and stays at two. Clearing then ends both flights without deleting the grenades,
// as the checks on a and b need them alive.
TEST_F(Grenade, the_pool_reuses_inactive_grenades) {
  thrown_item* t = item_of("reuse", "");
  grenade* a = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  grenade* b = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  EXPECT_NE(a, b);
  a->reset(false);
  EXPECT_TRUE(a->inactive);
  EXPECT_EQ(t->flying_count(), 1);
  EXPECT_EQ(t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10)), a);
  EXPECT_EQ(t->pool->grenades.size(), 2u);
  thrown_item::clear_all_grenades();
  EXPECT_TRUE(flying_grenades().empty());
  EXPECT_TRUE(a->inactive);
  EXPECT_TRUE(b->inactive);
}

// Interception ends a flight without an explosion: the grenade raises BEING_WEBBED and goes
// inactive, and the item's DETONATE count stays at 0.
TEST_F(Grenade, an_intercepted_grenade_resets_and_raises_being_webbed) {
  thrown_item* t = item_of("caught", "");
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  counter webbed, detonated;
  listen(*g, entity::BEING_WEBBED, webbed);
  listen(*t, item::DETONATE, detonated);
  g->intercept();
  EXPECT_TRUE(g->inactive);
  EXPECT_EQ(webbed.raised, 1);
  EXPECT_EQ(detonated.raised, 0);
}

// Grenade signals extend the entity's list, so inherited indices such as 1 keep their meaning and
// EXPLODE gets 38. The lookup takes the full name, the name with a leading ::, or the bare word,
// and falls back to the inherited names.
TEST_F(Grenade, its_explode_signal_has_index_38_and_a_suffix_lookup) {
  grenade g(entity_id::make_unique());
  EXPECT_EQ(g.get_signal_name(38), "grenade::EXPLODE");
  EXPECT_EQ(g.get_signal_name(1), "entity::DAMAGED");
  struct row {
    const char* text;
    int id;
  } rows[] = {{"grenade::EXPLODE", 38}, {"::EXPLODE", 38}, {"EXPLODE", 38}, {"DAMAGED", 1}, {"entity::DESTROYED", 2}};
  for (const row& r : rows) EXPECT_EQ(grenade::get_signal_id(r.text), r.id) << r.text;
}

TEST_F(Grenade, its_explode_name_is_registered_with_the_item_signal_names) {
  // Gives the test a signal manager of its own, so the names found below can only come from the
  // registration on the next line.
  testing_support::scoped_instance<signal_manager> signals;
  get_items_services().register_signal_names("item");
  // Must equal the index from get_signal_name(), because callers that look up the name in the
  // manager use the result as an index on the grenade.
  EXPECT_EQ(signals->find_signal(pooled_string("grenade::EXPLODE")), 38);
  EXPECT_EQ(signals->find_signal(pooled_string("item::DETONATE")), 41);
}

// Goes through the free weapon functions and the installed services rather than the class. This
// shows that install_items() has connected the thrown kind to them; a missing entry would fail
// here even if thrown_item itself worked.
TEST_F(Grenade, the_weapon_queries_and_services_reach_thrown_items_and_their_grenades) {
  thrown_item* t = item_of("query", "thrown_item_effects: damage: dont_hit_owner chunkend chunkend");
  vector3d d;
  float speed = 0.0f;
  weapon::get_aim(*t, d, speed);
  EXPECT_TRUE(vec_near(d, vector3d(0.0f, 0.70710677f, 0.70710677f), 1e-6f));
  EXPECT_FLOAT_EQ(speed, 5.0f);
  weapon::set_aim(*t, vector3d(0, 0, 1), 9.0f);
  EXPECT_FLOAT_EQ(t->launch_force, 9.0f);
  EXPECT_EQ(weapon::live_projectiles(*t), 0);
  t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 12));
  EXPECT_EQ(weapon::live_projectiles(*t), 2);
  EXPECT_EQ(weapon::guided_projectile(*t), nullptr) << "not a rocket";
  // The guided projectiles' filter is the item's hit filter.
  entity& other = victim(vector3d(0, 0, 30));
  // A plain hook that other code calls with an item and a candidate target. It has to give the
  // same answers as can_hit(), here false for the thrower because of dont_hit_owner.
  auto filter = installed_item_target_hooks().item_target_filter;
  ASSERT_NE(filter, nullptr);
  EXPECT_FALSE(filter(*t, thrower)) << "dont_hit_owner";
  EXPECT_TRUE(filter(*t, other));
  get_items_services().clear_all_grenades();
  EXPECT_EQ(weapon::live_projectiles(*t), 0);
}

// The scripts' last-grenade getters, their set_damage and the hero's web defuse read and change
// the thrown item through these entries.
TEST_F(Grenade, the_last_grenade_entries_follow_a_flight_and_damage_and_webs_reach_the_item) {
  using kind = weapon::last_projectile_kind;
  // A fuse of 1 s keeps the three moments apart: spawned at launch, armed on the first frame,
  // detonated after about 60 frames.
  thrown_item* t = item_of("tracked", "thrown_item_effects: timer 1 chunkend");
  struct seen {
    entity *spawned, *armed, *detonated;
  };
  // Reads the three getters together, so each stage of the flight can be compared from one
  // snapshot.
  const auto now = [t] {
    return seen{weapon::last_projectile(*t, kind::SPAWNED), weapon::last_projectile(*t, kind::ARMED),
                weapon::last_projectile(*t, kind::DETONATED)};
  };
  seen s = now();
  EXPECT_EQ(s.spawned, nullptr) << "null until the first";
  EXPECT_EQ(s.armed, nullptr);
  EXPECT_EQ(s.detonated, nullptr);
  // Set before the launch and different from the default of 50, so the 12 points taken later can
  // only come from this call.
  weapon::set_item_damage(*t, 12);
  EXPECT_EQ(t->damage, 12);
  entity& near = victim(vector3d(0, 0, 11));
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  EXPECT_EQ(now().spawned, g);
  EXPECT_FALSE(weapon::grenade_armed(*g));
  g->frame_advance(frame);
  s = now();
  EXPECT_EQ(s.armed, g) << "no arm timer: armed on its first frame";
  EXPECT_TRUE(weapon::grenade_armed(*g));
  run(*g, 2.0f);
  s = now();
  EXPECT_EQ(s.detonated, g);
  EXPECT_EQ(taken(near), 12) << "the damage set through the entry";
  // The entry accepts any entity and answers null for one that is not a thrown item, so callers
  // need not test the kind first.
  EXPECT_EQ(weapon::last_projectile(near, kind::SPAWNED), nullptr) << "not a thrown item";

  // A web catches the next one: it goes back to the pool without going off.
  counter webbed, detonated;
  listen(*t, item::DETONATE, detonated);
  grenade* caught = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  listen(*caught, entity::BEING_WEBBED, webbed);
  weapon::grenade_webbed(*caught);
  EXPECT_TRUE(caught->inactive);
  EXPECT_EQ(webbed.raised, 1);
  EXPECT_EQ(detonated.raised, 0);
}

}  // namespace
}  // namespace zv
