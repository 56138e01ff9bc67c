// Gun firing: the aim from the muzzle (spread, the wall pull-out, empty space), direct hits and
// their effects, pellets gathered per victim, blasts, the enemy test, continuous fire and blaster
// bolts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/base/context_stack.h"
#include "core/signal/signal_manager.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "hero/goal/damage_info.h"
#include "items/guns/gun.h"
#include "items/guns/tests/gun_fixture.h"
#include "items/weapon_queries.h"
#include "visual/effects/beam.h"

namespace zv {
namespace {

using testing::ElementsAre;
using testing_support::scripted_hit;
using test::vec_near;

using GunFiring = testing_support::gun_test;

// Runs the cases that hit() tells apart. The gun has no hand entity, so aim makes no wall probe
// and a pull asks the world once, which is why one scripted answer per row is enough.
TEST_F(GunFiring, a_shot_hits_what_the_aim_meets_and_shows_the_matching_effect) {
  struct row {
    const char* name;
    bool hit;
    bool on_victim;
    bool invulnerable;
    int damage;
    std::vector<std::string> effects;
  } rows[] = {
      {"a victim takes the damage and bleeds", true, true, false, 10, {"flash", "body"}},
      {"an invulnerable victim ricochets", true, true, true, 0, {"flash", "ric"}},
      {"a wall ricochets and keeps a hole", true, false, false, 0, {"flash", "ric", "hole"}},
      {"empty space shows nothing", false, false, false, 0, {"flash"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto g = make_gun("gun_effects: targeting: max_range 50 chunkend chunkend");
    name_effects(*g);
    entity& v = victim(vector3d(0, 0, 10));
    if (r.invulnerable) v.flag_word2 |= F2_INVULNERABLE;
    level.script.push_back({r.on_victim ? &v : nullptr, r.hit, vector3d(0, 0, 9.5f), vector3d(0, 0, -1)});
    spawned();
    weapon::activate(*g, nullptr);
    EXPECT_EQ(spawned(), r.effects);
    EXPECT_EQ(taken(v), r.damage);
    if (r.damage > 0) {
      const damage_info& h = v.damage.get()->last_hit;
      EXPECT_EQ(h.kind, DAMAGE_GUN);
      EXPECT_TRUE(vec_near(h.hit_dir, vector3d(0, 0, 1), 1e-4f));
    }
    // The aim is from the owner along its forward axis, with the world's query flags.
    ASSERT_FALSE(level.queries.empty());
    EXPECT_EQ(level.queries.back().flags, 0x8045u);
    EXPECT_TRUE(vec_near(level.queries.back().end, vector3d(0, 0, 50), 1e-4f));
    // The victim sits in the world double's lists, so they are cleared before the next row adds
    // its own.
    level.queries.clear();
    level.obstacles.clear();
    level.region(hall)->entities.clear();
  }
}

// A miss still leaves a usable target: the point at full range, with the shot's own direction as
// the normal.
TEST_F(GunFiring, a_shot_into_empty_space_ends_at_the_end_of_the_range) {
  auto g = make_gun("gun_effects: targeting: max_range 50 chunkend chunkend");
  level.script.push_back({nullptr, false});
  g->aim(0.0f, true, vector3d(0, 0, 0));
  EXPECT_FALSE(g->last_aim_hit);
  EXPECT_EQ(g->target_entity.get(), nullptr);
  EXPECT_TRUE(vec_near(g->target_point, vector3d(0, 0, 50), 1e-4f));
  EXPECT_TRUE(vec_near(g->target_normal, vector3d(0, 0, 1), 1e-4f));
  // A hit puts the target just off the surface.
  level.script.push_back({nullptr, true, vector3d(0, 0, 20), vector3d(0, 0, -2)});
  g->aim(0.0f, true, vector3d(0, 0, 0));
  EXPECT_TRUE(g->last_aim_hit);
  // The normal came in with length 2 and is made unit length before the 0.01 offset, so 20 becomes
  // 19.99 and not 19.98.
  EXPECT_TRUE(vec_near(g->target_point, vector3d(0, 0, 19.99f), 1e-4f));
  EXPECT_TRUE(vec_near(g->target_normal, vector3d(0, 0, -1), 1e-4f));
}

// Draws 200 shots and checks the widest one from both sides: a spread that is too wide fails the
// upper bound, and one that is not applied fails the lower.
TEST_F(GunFiring, spread_stays_inside_its_cone) {
  auto g = make_gun("gun_effects: targeting: max_range 10 spread_deg 20 chunkend chunkend");
  float widest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    g->aim(g->spread, true, vector3d(0, 0, 1));
    // The range is 10, so a tenth of the segment is a unit vector and its z is the cosine of the
    // angle off the aim; fmin keeps rounding from pushing acos past 1.
    const vector3d d = (level.queries.back().end - level.queries.back().start) * 0.1f;
    widest = std::fmax(widest, std::acos(std::fmin(1.0f, d.z)));
  }
  // Half the spread either side of the aim.
  EXPECT_LE(widest, 10.0f * 0.017453292f + 1e-4f);
  EXPECT_GT(widest, 5.0f * 0.017453292f);
}

// Without a hand entity the offset is added to the owner's position in world axes, so a quarter
// turn does not move it: (5, 0, 0) gives (5, 0, 1). With one, the offset turns with the hand.
TEST_F(GunFiring, the_muzzle_is_the_hand_turned_offset_or_the_owner_plus_the_offset_unturned) {
  auto g = make_gun("gun_effects: muzzle_flash: offset 0 0 1 chunkend chunkend");
  po turned;
  turned.make_rotate_y(1.5707963f);
  turned.set_position(vector3d(5, 0, 0));
  shooter.set_rel_po(turned);
  EXPECT_TRUE(vec_near(g->get_muzzle_pos(), vector3d(5, 0, 1), 1e-4f));
  g->create_hand_entity();
  g->get_hand_entity()->set_rel_po(turned);
  const vector3d turned_offset = turned.xform_vector(vector3d(0, 0, 1));
  EXPECT_TRUE(vec_near(g->get_muzzle_pos(), vector3d(5, 0, 0) + turned_offset, 1e-4f));
}

// Follows the chain from limb to muzzle: draw hangs the hand entity under the limb named BIP01 R
// HAND, and aim then finds a linked parent and takes the muzzle as its origin.
TEST_F(GunFiring, a_gun_drawn_on_a_character_hangs_under_its_right_hand_and_fires_from_the_turned_muzzle) {
  auto g = make_gun("gun_effects: muzzle_flash: offset 0 0 0.5 chunkend orientation: drawn_offset 0 0.1 0 chunkend chunkend");
  conglomerate gunner(entity_id("GUNNER"), F1_VISIBLE);
  auto* hand = new entity(entity_id::make_unique(), F1_VISIBLE);
  gunner.add_member(hand, pooled_string("BIP01 R HAND"));
  hand->link->set_parent(&gunner);
  po turned;
  turned.make_rotate_y(1.5707963f);
  turned.set_position(vector3d(2, 1, 0));
  hand->set_rel_po(turned);
  g->owner = &gunner;
  g->draw(true);
  item_child* held = g->get_hand_entity();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->link->parent, hand);
  EXPECT_TRUE(held->is_visible());
  // drawn_po's offset in the hand's frame, then the muzzle offset turned by the held gun.
  const vector3d grip = turned.xform_point(vector3d(0, 0.1f, 0));
  const vector3d muzzle = grip + turned.xform_vector(vector3d(0, 0, 0.5f));
  // The limb turns about y, so the grip is just 0.1 higher, at (2, 1.1, 0); the muzzle lies 0.5
  // further along the limb's forward axis.
  EXPECT_TRUE(vec_near(g->get_muzzle_pos(), muzzle, 1e-4f));
  level.script.push_back({nullptr, false});
  g->aim(0.0f, true, vector3d(0, 0, 0));
  // Pulled out of no wall: the aim starts at the muzzle along the hand's forward axis.
  ASSERT_EQ(level.queries.size(), 2u);
  // The first query is the wall probe back from the muzzle, the second the shot itself. With no
  // range in the gun's text the shot reaches 1000 units, hence the looser tolerance at its far
  // end.
  EXPECT_TRUE(vec_near(level.queries[1].start, muzzle, 1e-4f));
  EXPECT_TRUE(vec_near(level.queries[1].end, muzzle + turned.get_z_facing() * 1000.0f, 1e-2f));
  g->holster(true);
  // gunner was declared after g and would be destroyed first, so the gun is dropped here while its
  // owner still exists.
  g.reset();
}

// The muzzle at 0.3 is past a wall face at 0.1. The probe goes back 0.5 to -0.2 and meets the
// face, and the shot starts 0.1 in front of it, at 0.2.
TEST_F(GunFiring, a_muzzle_inside_a_wall_fires_from_a_tenth_in_front_of_it) {
  auto g = make_gun("gun_effects: muzzle_flash: offset 0 0 0.3 chunkend chunkend");
  g->create_hand_entity();
  g->get_hand_entity()->link->set_parent(&shooter);
  level.wall = true;
  level.wall_point = vector3d(0, 0, 0.1f);
  level.wall_normal = vector3d(0, 0, 1);
  g->aim(0.0f, true, vector3d(0, 0, 0));
  ASSERT_EQ(level.queries.size(), 2u);
  EXPECT_EQ(level.queries[0].flags, 1u);
  EXPECT_TRUE(vec_near(level.queries[0].start, vector3d(0, 0, 0.3f), 1e-4f));
  EXPECT_TRUE(vec_near(level.queries[0].end, vector3d(0, 0, -0.2f), 1e-4f));
  EXPECT_TRUE(vec_near(level.queries[1].start, vector3d(0, 0, 0.2f), 1e-4f));
}

// Gives the eight pellets scripted answers and checks that a victim gets one sum in one call. The
// limit is inclusive: 5 pellets with pellets_for_explosive 5 already count as a blast, and 3 do
// not.
TEST_F(GunFiring, pellets_are_gathered_per_victim_and_dealt_once_by_kind) {
  struct row {
    const char* name;
    int on_a, on_b;  // pellets of 8 that hit each victim (the rest miss)
    int damage_a, kind_a, damage_b, kind_b;
  } rows[] = {
      {"6 pellets blast, 2 shoot", 6, 2, 60, DAMAGE_HEAVY, 20, DAMAGE_GUN},
      {"3 pellets shoot", 3, 0, 30, DAMAGE_GUN, 0, DAMAGE_NONE},
      {"5 pellets are enough to blast", 5, 3, 50, DAMAGE_HEAVY, 30, DAMAGE_GUN},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto g = make_gun("gun_effects: ammo: pellets 8 pellets_for_explosive 5 chunkend targeting: spread 0.2 chunkend "
                      "chunkend");
    entity& a = victim(vector3d(0, 0, 10));
    entity& b = victim(vector3d(1, 0, 10));
    int hits = 0;
    // One answer per pellet, in firing order: first the hits on a, then those on b, then misses up
    // to 8.
    for (int i = 0; i < r.on_a; ++i, ++hits) level.script.push_back({&a, true, vector3d(0, 0, 9.5f)});
    for (int i = 0; i < r.on_b; ++i, ++hits) level.script.push_back({&b, true, vector3d(1, 0, 9.5f)});
    for (; hits < 8; ++hits) level.script.push_back({nullptr, false});
    int damaged_a = 0, damaged_b = 0;
    a.raised_mask_low = b.raised_mask_low = 0;
    const vector3d kept(3, 4, 5);
    g->target_point = kept;
    weapon::activate(*g, nullptr);
    damaged_a = a.test_raised(entity::DAMAGED) ? 1 : 0;
    damaged_b = b.test_raised(entity::DAMAGED) ? 1 : 0;
    EXPECT_EQ(taken(a), r.damage_a);
    EXPECT_EQ(taken(b), r.damage_b);
    EXPECT_EQ(a.damage.get()->last_hit.kind, r.kind_a);
    EXPECT_EQ(a.damage.get()->last_hit.damage, r.damage_a);
    EXPECT_EQ(b.damage.get()->last_hit.kind, r.kind_b);
    EXPECT_EQ(damaged_a, r.on_a > 0 ? 1 : 0);
    EXPECT_EQ(damaged_b, r.on_b > 0 ? 1 : 0);
    // The gun's own target comes back after the pull.
    EXPECT_TRUE(vec_near(g->target_point, kept, 1e-4f));
    level.obstacles.clear();
    level.region(hall)->entities.clear();
  }
}

// The blast centre is the aim's point at z 9.49, not the victim. The direct victim takes 10 times
// 2, near takes the plain 10 at distance 3.04, and far lies beyond the radius of 5. hidden and the
// shooter are in reach but skipped, one for being invisible and one for being the owner.
TEST_F(GunFiring, a_blast_gives_the_direct_victim_the_modified_damage_and_spares_the_owner) {
  auto g = make_gun("gun_effects: damage: damage 10 damage_radius 5 direct_hit_modifier 2 chunkend chunkend");
  entity& direct = victim(vector3d(0, 0, 10));
  entity& near = victim(vector3d(3, 0, 10));
  entity& far = victim(vector3d(20, 0, 10));
  entity& hidden = victim(vector3d(0, 2, 10));
  hidden.set_visible(false);
  shooter.set_rel_position(vector3d(0, 0, 8));
  shooter.damage = new damage_interface(&shooter);
  // Filed in the region like the victims, so it is the owner check that spares the shooter and not
  // its absence from the list.
  level.region(hall)->entities.push_back(&shooter);
  level.script.push_back({&direct, true, vector3d(0, 0, 9.5f)});
  weapon::activate(*g, nullptr);
  EXPECT_EQ(taken(direct), 20);
  EXPECT_EQ(taken(near), 10);
  EXPECT_EQ(taken(far), 0);
  EXPECT_EQ(taken(hidden), 0);
  EXPECT_EQ(taken(shooter), 0);
  EXPECT_EQ(direct.damage.get()->last_hit.kind, DAMAGE_HEAVY);
  EXPECT_TRUE(vec_near(near.damage.get()->last_hit.hit_dir, vector3d(3, 0, 0.51f) * (1.0f / std::sqrt(9.2601f)), 1e-4f));
}

// Runs the friend test through a whole pull. Equal teams are friends even though the enemy mask
// 0xff00 overlaps 0x0102; otherwise the mask decides: 0x0400 misses 0x0202, while 0x0200 meets it.
TEST_F(GunFiring, hit_enemy_only_spares_team_mates) {
  struct row {
    const char* name;
    uint32_t shooter_team, shooter_enemies, victim_team;
    bool text_flag;
    int damage;
  } rows[] = {
      {"same team", 0x0102, 0xff00, 0x0102, true, 0},
      {"attacks none of the victim's teams", 0x0001, 0x0400, 0x0202, true, 0},
      {"an enemy", 0x0001, 0x0200, 0x0202, true, 10},
      {"without the flag a team-mate is hit", 0x0102, 0xff00, 0x0102, false, 10},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto g = make_gun(r.text_flag ? "gun_effects: damage: hit_enemy_only chunkend chunkend" : "");
    auto* own_ai = new testing_support::ai_state_double(&shooter);
    own_ai->team = r.shooter_team;
    own_ai->enemy_mask = r.shooter_enemies;
    shooter.ai = own_ai;
    entity& v = victim(vector3d(0, 0, 10));
    auto* their_ai = new testing_support::ai_state_double(&v);
    their_ai->team = r.victim_team;
    v.ai = their_ai;
    level.script.push_back({&v, true, vector3d(0, 0, 9.5f)});
    weapon::activate(*g, nullptr);
    EXPECT_EQ(taken(v), r.damage);
    shooter.delete_ai_interface();
  }
}

// Four rounds last for the pull and three timed shots; the next due shot clicks and ends the
// stream. The second half covers two other ways to stop it: another pull and drawing the gun.
TEST_F(GunFiring, continuous_fire_runs_from_the_first_pull_to_the_second_or_an_empty_clip) {
  auto g = make_gun("gun_effects: ammo: continuous_fire reload_time 0.1 ammo_per_clip 4 chunkend chunkend");
  entity& v = victim(vector3d(0, 0, 10));
  // A stream fires at the target it was handed, without aiming.
  weapon::set_launch(*g, &v, vector3d(0, 0, 9.5f), vector3d(0, 0, -1));
  weapon::activate(*g, nullptr);
  EXPECT_TRUE(g->is_firing());
  EXPECT_EQ(g->rounds_left, 3);
  EXPECT_EQ(taken(v), 10);
  // Further shots come every reload_time seconds at the kept target.
  g->frame_advance(0.05f);
  EXPECT_EQ(g->rounds_left, 3);
  // Now 0.05 + 0.05 reaches reload_time, so the second shot is due.
  g->frame_advance(0.05f);
  EXPECT_EQ(g->rounds_left, 2);
  g->frame_advance(0.1f);
  g->frame_advance(0.1f);
  EXPECT_EQ(g->rounds_left, 0);
  // Empties the sound log, so that what is found below was played by the frame that follows.
  played();
  g->frame_advance(0.1f);
  EXPECT_FALSE(g->is_firing());
  EXPECT_TRUE(g->clicked_empty);
  EXPECT_THAT(played(), ElementsAre("EMPTY"));

  g->reload();
  weapon::activate(*g, nullptr);
  EXPECT_TRUE(g->is_firing());
  g->clear_raised(item::USE);
  weapon::activate(*g, nullptr);
  EXPECT_FALSE(g->is_firing());
  // The pull that ends the stream raises nothing.
  EXPECT_FALSE(g->test_raised(item::USE));
  weapon::activate(*g, nullptr);
  EXPECT_TRUE(g->is_firing());
  g->draw(true);
  EXPECT_FALSE(g->is_firing());
}

// Begun continuous fire (the player's pistols): any gun then fires at its refire rate by itself,
// at the target it was handed, until it is ended.
TEST_F(GunFiring, begun_continuous_fire_shoots_at_the_refire_rate_until_it_is_ended) {
  // The gun's text does not ask for continuous fire; begin_firing alone makes frame_advance shoot.
  auto g = make_gun("gun_effects: ammo: reload_time 0.1 chunkend chunkend");
  entity& v = victim(vector3d(0, 0, 10));
  weapon::set_launch(*g, &v, vector3d(0, 0, 9.5f), vector3d(0, 0, -1));
  g->refire_timer = 0.05f;
  EXPECT_FALSE(weapon::continuous_fire(*g));
  weapon::begin_firing(*g);
  EXPECT_TRUE(weapon::continuous_fire(*g));
  EXPECT_FLOAT_EQ(weapon::refire_timer(*g), 0.0f) << "the first shot comes at once";
  g->frame_advance(0.05f);
  EXPECT_EQ(taken(v), 10);
  // Only 0.05 of the 0.1 delay has passed, so there is no second shot yet; the next 0.06 takes it
  // past the end without resting on an exact float match.
  g->frame_advance(0.05f);
  EXPECT_EQ(taken(v), 10);
  g->frame_advance(0.06f);
  EXPECT_EQ(taken(v), 20);
  weapon::end_firing(*g);
  EXPECT_FALSE(weapon::continuous_fire(*g));
  g->frame_advance(0.5f);
  EXPECT_EQ(taken(v), 20);
}

// The helicopter names the barrel of each shot; the gun keeps the name.
TEST_F(GunFiring, the_barrel_name_is_the_guns_to_keep) {
  auto g = make_gun("");
  weapon::set_barrel_name(*g, pooled_string("BARRELBASEL"));
  EXPECT_EQ(g->barrel_name, "BARRELBASEL");
  entity plain(entity_id("PLAIN"), entity_flavor::ENTITY, 0u);
  weapon::set_barrel_name(plain, pooled_string("BARRELBASER"));  // not a gun: nothing
}

// Follows one pooled beam through a cycle: taken for a shot, timed, hidden when its lifetime ends,
// put in free_beams and taken again by the next shot.
TEST_F(GunFiring, a_beam_gun_shows_each_shot_as_a_pool_beam_for_its_lifetime) {
  auto g = make_gun("gun_effects: beam: lifetime 0.25 beam_width 0.3 chunkend chunkend");
  level.script.push_back({nullptr, true, vector3d(0, 0, 6)});
  weapon::activate(*g, nullptr);
  beam_pool& pool = *g->shot_beam.pool;
  ASSERT_EQ(pool.timed_beams.size(), 1u);
  auto* b = static_cast<beam*>(pool.timed_beams[0].shot.get());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->is_visible());
  EXPECT_FLOAT_EQ(b->thickness, 0.3f);
  // The beam ends at the target point, 0.01 short of the wall at 6, which the tolerance allows
  // for.
  EXPECT_NEAR(b->max_length, 6.0f, 0.02f);
  g->frame_advance(0.2f);
  EXPECT_TRUE(b->is_visible());
  g->frame_advance(0.1f);
  EXPECT_FALSE(b->is_visible());
  EXPECT_TRUE(pool.timed_beams.empty());
  ASSERT_EQ(pool.free_beams.size(), 1u);
  // The next shot takes it again.
  weapon::activate(*g, nullptr);
  EXPECT_EQ(pool.timed_beams[0].shot.get(), b);
}

// Separates the pull from the impact: the pull queues a bolt and deals nothing, and the damage
// comes from move_bolts frames later.
TEST_F(GunFiring, blaster_bolts_fly_and_hit_later) {
  struct row {
    const char* name;
    const char* range;
    float distance_left;
  } rows[] = {
      {"max_range 0 flies until it hits", "0", 3.4028235e38f},
      {"a range", "40", 40.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto g = make_gun(std::string("gun_effects: beam: blaster beam_vel 10 beam_length 1 chunkend targeting: max_range ") +
                      r.range + " chunkend chunkend");
    entity& v = victim(vector3d(0, 0, 3));
    // Answers the aim's query at the pull with a miss; the bolt's own queries later find the
    // victim.
    level.script.push_back({nullptr, false});
    weapon::activate(*g, nullptr);
    ASSERT_EQ(g->bolts.size(), 1u);
    EXPECT_EQ(g->bolts[0].distance_left, r.distance_left);
    EXPECT_EQ(g->bolts[0].wait_frames, 2);
    // One of ten idle bolts has been taken; it is back in the list after the hit.
    EXPECT_EQ(g->shot_beam.pool->free_bolts.size(), 9u);
    beam* bolt_beam = g->get_blaster_bolt();
    ASSERT_NE(bolt_beam, nullptr);
    EXPECT_EQ(taken(v), 0);
    // Two frames of waiting, then 1 unit per 0.1 s.
    g->frame_advance(0.1f);
    g->frame_advance(0.1f);
    EXPECT_TRUE(vec_near(bolt_beam->get_abs_position(), vector3d(0, 0, 0), 1e-4f));
    g->frame_advance(0.1f);
    EXPECT_TRUE(vec_near(bolt_beam->get_abs_position(), vector3d(0, 0, 1), 1e-4f));
    // That step tested from 0 to a tip at 2, short of the victim at 3; the next tests from 1 to a
    // tip at 3.
    EXPECT_EQ(taken(v), 0);
    g->frame_advance(0.1f);  // the tip reaches the victim's sphere
    EXPECT_EQ(taken(v), 10);
    EXPECT_TRUE(g->bolts.empty());
    EXPECT_EQ(g->get_blaster_bolt(), nullptr);
    ASSERT_EQ(g->shot_beam.pool->free_bolts.size(), 10u);
    // The spent beam is handed to the world, so the bolt returns without one and start_beam will
    // make it a new one.
    EXPECT_EQ(g->shot_beam.pool->free_bolts.back().shot.get(), nullptr);
    // The owner was made untargetable for the test and is targetable again.
    EXPECT_TRUE(shooter.is_targetable());
    level.obstacles.clear();
    level.region(hall)->entities.clear();
  }
}

// The point handed over, not the forward axis, gives the direction: from the origin to (4, 0, 4)
// is (1, 0, 1) over the root of 2.
TEST_F(GunFiring, set_target_info_then_a_pull_fires_at_that_point) {
  auto g = make_gun("");
  entity& v = victim(vector3d(4, 0, 4));
  weapon::set_launch(*g, &v, vector3d(4, 0, 4), vector3d(0, 0, -1));
  weapon::activate(*g, nullptr);
  EXPECT_EQ(taken(v), 10);
  const vector3d d = level.queries.back().end - level.queries.back().start;
  EXPECT_TRUE(vec_near(d * (1.0f / d.length()), vector3d(1, 0, 1) * (1.0f / std::sqrt(2.0f)), 1e-4f));
}

// Checks when the script runs and what it receives. The gun's text says ON_FIRE while the function
// is on_fire, so the lowering of the name is exercised too.
TEST_F(GunFiring, the_fire_script_is_started_for_each_pellet_and_runs_in_the_next_script_pass) {
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<signal_manager> signals;
  testing_support::scoped_instance<script_class_table> classes;
  register_builtin_script_classes();
  new script_library_class("vector3d", 12);  // the table owns them
  new script_library_class("entity", 4);
  new script_library_class("item", 4);
  std::vector<vector3d> got;
  bind_global("rec_vec(vector3d)", [&got](vector3d v) { got.push_back(v); });
  classes->resolve_parents();
  script_executable exe;
  // The function records the target point (the first vector pushed, so the second from the top).
  testing_support::load_assembled(exe, folder,
                                  "object _t global\nstatic 64\nfunc _t()\n  RET\n"
                                  "func on_fire(item,entity,vector3d,vector3d)\n"
                                  "  BSL LFR _global_slc rec_vec(vector3d)\n"
                                  "  BSL LFR _global_slc rec_vec(vector3d)\n  RET\n");
  // start_fire_script gives up without a global script object, so it must be in place before the
  // pull.
  global_script_object = exe.find_script_object("_t");
  global_script_instance = global_script_object->find_instance("__auto");

  auto g = make_gun("gun_effects: ammo: pellets 2 chunkend fire_script ON_FIRE chunkend");
  level.script.push_back({nullptr, true, vector3d(0, 0, 7)});
  level.script.push_back({nullptr, true, vector3d(0, 0, 8)});
  weapon::activate(*g, nullptr);
  EXPECT_TRUE(got.empty()) << "started, not run at once";
  global_script_instance->run_all(true);
  ASSERT_EQ(got.size(), 4u);
  // Two vectors are recorded per pellet, normal then point, so indices 1 and 3 hold the points: 7
  // and 8 less the 0.01 offset.
  EXPECT_NEAR(got[1].z, 6.99f, 1e-4f);  // each pellet's own target point
  EXPECT_NEAR(got[3].z, 7.99f, 1e-4f);
  // Both point into exe, which goes when the test ends.
  global_script_object = nullptr;
  global_script_instance = nullptr;
}

}  // namespace
}  // namespace zv
