/*
 * Runs whole frames of world_dynamics_system against the logging fixture and checks what a frame
 * does, in which order and to which entities. A typical test files entities, animations or
 * controllers in the world's lists, calls frame_advance with a chosen step, then reads the call
 * log, active_this_frame, the ages and the slots left in the lists. Where many variants share one
 * rule, a table of rows feeds a single frame or a direct call, and the row's name is traced on
 * failure. Entities on the stack must be out of the world's slots before a test ends, because the
 * fixture destroys the world afterwards.
 */
#include <gtest/gtest.h>

#include "core/config/startup_options.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "core/testing/report_capture.h"
#include "world/collision/capsule_colgeom.h"
#include "world/controllers/user_camera.h"
#include "world/dynamics/tests/world_fixture.h"

namespace zv {
namespace {

using testing_support::call_log;
using testing_support::scoped_instance;
using testing_support::logged_anim;
using testing_support::logged_controller;
using testing_support::logged_cue_list;
using testing_support::logged_player_controller;
using testing_support::stand_in_sound;
using testing_support::test_entity;

class WorldFrame : public testing_support::world_test {};


// Gives the world one object for each step that can leave a line in the log, then compares the
// whole log, so that a step that moves, vanishes or runs twice fails the test.
TEST_F(WorldFrame, runs_its_steps_in_order) {
  scoped_instance<startup_options> options(startup_options::defaults_only{});
  options->flags[startup_flag::ALLOW_ITEM_PICKUP] = true;
  world->cues = new logged_cue_list;
  world->player_controllers.push_back(new logged_player_controller);
  world->controllers_a.push_back(new logged_controller("controller_a"));
  world->controllers_b.push_back(new logged_controller("controller_b"));
  world->controllers_c.push_back(new logged_controller("controller_c"));
  auto* hero = new test_entity("HERO", entity_flavor::ENTITY, F1_VISIBLE);
  world->add_entity_to_list(hero);
  // The main list alone does not get an entity updated; being always active is what brings HERO
  // into the entity pass without a region's per-frame list.
  world->add_always_active_entity(hero);
  auto* anim = new logged_anim;
  anim->owner = hero;
  world->add_anim(anim);
  world->playing_scene_anims.push_back({hero, 1});
  auto* crate = new test_entity("CRATE", entity_flavor::ITEM, F1_VISIBLE);
  world->add_item(crate);
  crate->add_region(first);
  scripts_running("  BSL LFR _global_slc step()");
  // The crate's region has to be active for the pick-up step to consider it, and the start-up flag
  // above has to be on; without either, check_pickup would be missing from the log.
  level.region(first)->flags |= level_region::ACTIVE;
  call_log().clear();

  world->frame_advance(0.5f);

  // The numbers are the steps of the frame; steps that log nothing here leave gaps. The b
  // controllers run ahead of the a controllers, and both run before the entities, while the c
  // controllers wait until the entities have moved. CRATE has no frame_advance line, since an item
  // filed this way is offered for pick-up but not updated.
  const std::vector<std::string> expected = {
      "bonus_messages::frame_advance(0.500)",      // 1
      "lipsync_players::frame_advance(0.500)",     // 3
      "script_pass",                               // 9
      "player_controller(0.500)",                  // 13
      "anim_frame_advance(0.500,0)",               // 14
      "advance_all_ais(0.500)",                    // 15
      "cue_list::frame_advance(0.500)",            // 16
      "update_scene_anims",                        // 17
      "controller_b(0.500)",                       // 18
      "controller_a(0.500)",
      "frame_advance(HERO,0.500)",                 // 19
      "controller_c(0.500)",                       // 20
      "resolve_collisions(0.500)",                 // 21
      "check_pickup",                              // 22
      "record_last_position(HERO)",                // 24
      "trigger_manager::frame_advance",            // 25
      "ai_post_frame(0.500)",                      // 28
  };
  EXPECT_EQ(call_log(), expected);
  EXPECT_EQ(world->last_dt, 0.5f);
  // Outside the passes that use it, pass_dt holds a marker instead of a step, so the frame has to
  // put the marker back before it returns.
  EXPECT_EQ(world->pass_dt, world_dynamics_system::no_pass_dt);
  delete anim;
}

TEST_F(WorldFrame, a_slow_motion_ends_in_the_frame) {
  world->set_time_dilation(0.25f);
  // A plain countdown would leave 0.1 of the 0.3 after a step of 0.2. Finding -1 and a dilation of
  // 1 instead shows that the effect was ended outright and normal speed restored in the same
  // frame.
  slowmo_effect::remaining = 0.3f;
  world->frame_advance(0.2f);
  EXPECT_EQ(slowmo_effect::remaining, -1.0f);    // no game with the option on: it ends at once
  EXPECT_FLOAT_EQ(world->time_dilation, 1.0f);
}

TEST_F(WorldFrame, clock_count_and_startup_countdown) {
  // Clock and frame count are static and carry over from earlier tests, so the test compares
  // differences instead of absolute values.
  const float before = world_dynamics_system::world_time;
  const int frames = world_dynamics_system::world_frame_count;
  world->time_dilation = 0.5f;
  // Six steps of 0.25 make 1.5; had the dilation of 0.5 been applied to the clock, it would have
  // moved by 0.75.
  for (int i = 0; i < 6; ++i) world->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(world_dynamics_system::world_time - before, 1.5f);  // unscaled
  EXPECT_EQ(world_dynamics_system::world_frame_count - frames, 6);
  EXPECT_EQ(world->startup_countdown, 0);
}

// The kind table: which entities of a region's per-frame list take the full update, which are
// marked active, and which age.
TEST_F(WorldFrame, kind_table_decides_who_is_collected) {
  // The first columns describe the entity before the frame and the last three what the frame makes
  // of it: collected means listed in active_this_frame, active_after is its active flag, and ages
  // means that its age has grown. The three are separate results, as PEBBLE stays active without
  // being collected and SKYBOX is collected without becoming active.
  struct row {
    const char* name;
    entity_flavor kind;
    uint32_t flags1;
    uint32_t flags2;
    bool sound, ai, light, physics;
    bool collected, active_after, ages;
  };
  // For a plain entity a sound, an AI, a light set or an enabled body is enough to be collected
  // and marked active, even when it starts inactive. MEMBER shows the reverse: it starts active
  // and loses the flag. BOULDER and PEBBLE differ in F1_MOVES alone, which decides whether an
  // active physical entity is collected. Beams and neolights go by visibility, whereas lamps,
  // cameras and turrets are not collected even when active.
  const row rows[] = {
      {"PLAIN", entity_flavor::ENTITY, 0, 0, false, false, false, false, false, false, true},
      {"LOUD", entity_flavor::ENTITY, 0, 0, true, false, false, false, true, true, true},
      {"THINKER", entity_flavor::CONGLOMERATE, 0, 0, false, true, false, false, true, true, true},
      {"MEMBER", entity_flavor::ENTITY, F1_ACTIVE, F2_MEMBER, false, false, false, false, false, false, true},
      {"LIT", entity_flavor::SWITCH, 0, 0, false, false, true, false, true, true, true},
      {"AWAKE", entity_flavor::ENTITY, F1_ACTIVE, 0, false, false, false, false, true, true, true},
      {"FALLING", entity_flavor::ENTITY, 0, 0, false, false, false, true, true, true, true},
      {"MARK", entity_flavor::MARKER, 0, 0, false, false, false, false, false, false, true},
      {"MARK_ON", entity_flavor::MARKER, F1_ACTIVE, 0, false, false, false, false, true, true, true},
      {"SKYBOX", entity_flavor::SKY, 0, 0, true, false, false, false, true, false, true},
      {"BOULDER", entity_flavor::PHYSICAL, F1_ACTIVE | F1_MOVES, 0, false, false, false, false, true, true, true},
      {"PEBBLE", entity_flavor::PHYSICAL, F1_ACTIVE, 0, false, false, false, false, false, true, true},
      {"RAY", entity_flavor::BEAM, F1_VISIBLE, 0, false, false, false, false, true, false, true},
      {"DARK_RAY", entity_flavor::BEAM, 0, 0, false, false, false, false, false, false, true},
      {"GLOW", entity_flavor::NEOLIGHT, F1_VISIBLE, 0, false, false, false, false, true, false, true},
      {"LAMP", entity_flavor::LIGHT_SOURCE, F1_ACTIVE | F1_VISIBLE, 0, true, false, false, false, false, true, true},
      {"EYE", entity_flavor::CAMERA, F1_ACTIVE, 0, false, false, false, false, false, true, true},
      {"CHASER", entity_flavor::ZELVAN_CAMERA, F1_ACTIVE, 0, false, false, false, false, false, true, true},
      {"GUN", entity_flavor::TURRET, F1_ACTIVE, 0, false, false, false, false, false, true, true},
  };
  std::vector<test_entity*> made;
  for (const row& r : rows) {
    test_entity* e = in_region(first, r.name, r.kind, r.flags1);
    e->flag_word2 |= r.flags2;
    if (r.sound) e->sound.adopt(new stand_in_sound(e));
    if (r.ai) e->ai = new testing_support::stand_in_ai(e);
    if (r.light) e->light_set = new testing_support::stand_in_light_set;
    if (r.physics) {
      e->physical.adopt(new physical_interface(e));
      // The body has to be enabled explicitly here, because an enabled body is what the FALLING
      // row is about.
      e->physical->flags |= physical_interface::ENABLED;
    }
    made.push_back(e);
  }
  // One frame serves the whole table, so the rows also share one region list, and an entity that
  // disturbed the walk would show up as a failure in another row.
  world->frame_advance(0.1f);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(collected(made[i]), rows[i].collected);
    EXPECT_EQ(made[i]->is_active(), rows[i].active_after);
    EXPECT_EQ(made[i]->age.time > 0.0f, rows[i].ages);
  }
  // A member belongs to its conglomerate, which this level lacks.
  for (test_entity* e : made) e->flag_word2 &= ~F2_MEMBER;
}

TEST_F(WorldFrame, kind_table_counts_an_ai_and_a_motion_trail_for_activity) {
  test_entity* trail = in_region(first, "TRAIL", entity_flavor::ENTITY);
  // The double answers from these sets, so putting an entity in one gives it a trail or a blur
  // without building the real effect. None of the three entities starts active, which leaves the
  // effect as the sole reason to collect them.
  entity_services.motion_trail.insert(trail);
  test_entity* blur = in_region(first, "BLUR", entity_flavor::ENTITY);
  entity_services.motion_blur.insert(blur);
  test_entity* marker_blur = in_region(first, "MARKER_BLUR", entity_flavor::MARKER);
  entity_services.motion_blur.insert(marker_blur);
  // A manipulated object counts as active only while it flies (its body enabled).
  test_entity* thrown = in_region(first, "THROWN", entity_flavor::MANIP);
  thrown->physical.adopt(new physical_interface(thrown));
  thrown->physical->flags |= physical_interface::ENABLED;
  // RESTING starts with the active flag and has no body at all. The frame takes the flag away, so
  // for this kind the flag follows the body and not the other way round.
  test_entity* resting = in_region(first, "RESTING", entity_flavor::MANIP, F1_ACTIVE);
  world->frame_advance(0.1f);
  EXPECT_TRUE(collected(trail));
  EXPECT_TRUE(collected(blur));
  EXPECT_FALSE(collected(marker_blur));  // markers count only trails
  EXPECT_TRUE(collected(thrown));
  EXPECT_TRUE(thrown->is_active());
  EXPECT_FALSE(collected(resting));
  EXPECT_FALSE(resting->is_active());
}

// The entity is reachable by three routes: the always-active list and the per-frame lists of both
// regions. The always-active route wins, which gives one entry and no ageing, where a region's
// list alone would have added 0.2 to its age.
TEST_F(WorldFrame, an_entity_in_always_active_and_a_region_is_visited_once_without_ageing) {
  test_entity* e = in_region(first, "BOTH", entity_flavor::ENTITY, F1_ACTIVE);
  level.region(second)->frame_entities.push_back(e);
  world->add_always_active_entity(e);
  world->frame_advance(0.2f);
  EXPECT_EQ(std::count(world->active_this_frame.begin(), world->active_this_frame.end(), e), 1);
  EXPECT_EQ(e->age.time, 0.0f);
  // Comparing the whole log proves that BOTH is advanced once and has its position recorded once.
  // Lines for cues, scene animations and pick-ups are absent because this test sets up nothing for
  // those steps.
  EXPECT_EQ(call_log(), std::vector<std::string>({"bonus_messages::frame_advance(0.200)",
                                                  "lipsync_players::frame_advance(0.200)",
                                                  "advance_all_ais(0.200)", "frame_advance(BOTH,0.200)",
                                                  "resolve_collisions(0.200)", "record_last_position(BOTH)",
                                                  "trigger_manager::frame_advance", "ai_post_frame(0.200)"}));
}

TEST_F(WorldFrame, an_entity_in_two_regions_ages_once) {
  test_entity* e = in_region(first, "SPAN", entity_flavor::ENTITY, F1_ACTIVE);
  // With the second listing the entity is met twice in one frame. Its age must still grow by 0.25
  // and not by 0.5.
  level.region(second)->frame_entities.push_back(e);
  world->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(e->age.time, 0.25f);
}

// Neither entity is active, so neither is collected. Being visible is not enough to age: RESTING
// is visible but was not drawn and keeps age 0, while F1_DRAWN alone makes the difference for
// DRAWN.
TEST_F(WorldFrame, a_resting_physical_entity_not_drawn_is_skipped_whole) {
  test_entity* resting = in_region(first, "RESTING", entity_flavor::PHYSICAL, F1_VISIBLE);
  test_entity* drawn = in_region(first, "DRAWN", entity_flavor::PHYSICAL, F1_VISIBLE | F1_DRAWN);
  world->frame_advance(0.1f);
  EXPECT_FALSE(collected(resting));
  EXPECT_EQ(resting->age.time, 0.0f);
  EXPECT_FALSE(collected(drawn));
  EXPECT_GT(drawn->age.time, 0.0f);
}

TEST_F(WorldFrame, static_collision_entities_only_age_unscaled) {
  world->time_dilation = 0.5f;
  test_entity* wall = in_region(first, "WALL", entity_flavor::ENTITY, F1_ACTIVE);
  // A collision box without an enabled body makes the entity static collision. It is then left out
  // of the collection despite its active flag, and ages by the raw step of 0.2.
  wall->get_extension().collision_box = entity_box{vector3d(-1, -1, -1), vector3d(1, 1, 1)};
  test_entity* moving = in_region(first, "MOVING_WALL", entity_flavor::ENTITY);
  moving->get_extension().collision_box = entity_box{vector3d(-1, -1, -1), vector3d(1, 1, 1)};
  // The same box with an enabled body counts as moving: it is collected even though it starts
  // inactive, and its age uses the dilated step, 0.2 x 0.5 = 0.1.
  moving->physical.adopt(new physical_interface(moving));
  moving->physical->flags |= physical_interface::ENABLED;  // at rest: no velocity
  world->frame_advance(0.2f);
  EXPECT_FALSE(collected(wall));
  EXPECT_FLOAT_EQ(wall->age.time, 0.2f);
  EXPECT_TRUE(collected(moving));  // a body that starts at rest still takes its frame
  EXPECT_FLOAT_EQ(moving->age.time, 0.1f);
}

TEST_F(WorldFrame, particle_generators_by_drawn_visible_and_live_particles) {
  struct row {
    const char* name;
    uint32_t flags;
    bool live;
    bool collected;
    bool ages;
  };
  // Particle generators are judged by what still shows. VISIBLE may be seen but was neither drawn
  // nor has live particles, so it is left out, while HIDDEN_LIVE is hidden and still runs because
  // its particles have not died out. In these rows ageing goes together with being collected.
  const row rows[] = {
      {"DRAWN_ACTIVE", F1_ACTIVE | F1_DRAWN | F1_VISIBLE, false, true, true},
      {"VISIBLE", F1_VISIBLE, false, false, false},
      {"HIDDEN_LIVE", 0, true, true, true},
      {"HIDDEN_DONE", 0, false, false, false},
  };
  std::vector<test_entity*> made;
  for (const row& r : rows) {
    test_entity* e = in_region(first, r.name, entity_flavor::PARTICLE, r.flags);
    // still_rendered makes is_rendered() true without any flag, which is how a hidden generator
    // appears to have live particles.
    e->still_rendered = r.live;
    made.push_back(e);
  }
  world->frame_advance(0.1f);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(collected(made[i]), rows[i].collected);
    EXPECT_EQ(made[i]->age.time > 0.0f, rows[i].ages);
  }
}

TEST_F(WorldFrame, time_scale_by_time_mode) {
  struct row {
    const char* name;
    bool has_time;
    int mode;
    float factor;
    float expected;
  };
  // The step is 1 and the world's dilation 0.5, so the result is the scale itself. An entity
  // without a time component and mode 0 follow the world and give 0.5, the latter ignoring its own
  // factor of 2. Mode 1 uses its own factor alone and gives 2. Modes 2 and 9 give 1, which equals
  // 0.5 x 2.
  const row rows[] = {
      {"NO_TIME", false, 0, 0.0f, 0.5f},  {"MODE_0", true, 0, 2.0f, 0.5f},  {"MODE_1", true, 1, 2.0f, 2.0f},
      {"MODE_2", true, 2, 2.0f, 1.0f},    {"MODE_9", true, 9, 2.0f, 1.0f},
  };
  world->time_dilation = 0.5f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // scaled_step is called directly, so the entity can live on the stack and is filed in none of
    // the world's lists.
    test_entity e(r.name, entity_flavor::ENTITY);
    if (r.has_time) {
      time_interface& t = create_time_interface(e);
      t.time_mode = r.mode;
      t.time_dilation = r.factor;
    }
    EXPECT_FLOAT_EQ(world->scaled_step(&e, 1.0f), r.expected);
  }
}

// Two entities get the same second to live, but one runs on its own clock at full speed and the
// other on the world's clock at half speed. All the amounts are exact in binary, so the countdown
// reaches 0 without rounding.
TEST_F(WorldFrame, timed_entities_count_down_by_their_scaled_step_and_go_at_zero) {
  world->time_dilation = 0.5f;
  auto* own_clock = new test_entity("OWN_CLOCK", entity_flavor::ENTITY, F1_VISIBLE);
  time_interface& own = create_time_interface(*own_clock);
  own.time_mode = 1;
  own.time_dilation = 1.0f;
  auto* world_clock = new test_entity("WORLD_CLOCK", entity_flavor::ENTITY, F1_VISIBLE);
  for (test_entity* e : {own_clock, world_clock}) {
    world->add_entity_to_list(e);
    world->add_time_limited_entity(e, 1.0f);
    EXPECT_TRUE(e->get_ext_flag16());
  }
  for (int i = 0; i < 4; ++i) world->frame_advance(0.25f);  // own clock: 1 - 4 x 0.25 = 0
  // The countdown of OWN_CLOCK has just reached 0, yet its record is still there: expiry is
  // noticed when a frame finds the record at 0, not in the frame that brings it there.
  EXPECT_EQ(world->timed_entities.size(), 2u);
  call_log().clear();
  world->frame_advance(0.25f);  // at 0: hidden and deleted
  EXPECT_EQ(call_log().front(), "bonus_messages::frame_advance(0.250)");
  EXPECT_NE(std::find(call_log().begin(), call_log().end(), "~OWN_CLOCK"), call_log().end());
  ASSERT_EQ(world->timed_entities.size(), 1u);
  EXPECT_EQ(world->timed_entities[0].e, world_clock);
  // Five frames of 0.25 at half speed take 5 x 0.125 = 0.625 from the second, which leaves 0.375.
  EXPECT_FLOAT_EQ(world->timed_entities[0].seconds, 0.375f);
}

// A and C start at 0 and expire in the first frame, B and D have seconds left. Two removals during
// one walk would reveal a walk that skips a record or reorders the rest.
TEST_F(WorldFrame, two_expiries_in_one_frame_keep_the_order_of_the_rest) {
  test_entity* e[4];
  const float seconds[4] = {0.0f, 5.0f, 0.0f, 6.0f};
  const char* names[4] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    e[i] = new test_entity(names[i], entity_flavor::ENTITY);
    world->add_entity_to_list(e[i]);
    world->add_time_limited_entity(e[i], seconds[i]);
  }
  world->frame_advance(0.1f);
  ASSERT_EQ(world->timed_entities.size(), 2u);
  EXPECT_EQ(world->timed_entities[0].e, e[1]);
  EXPECT_EQ(world->timed_entities[1].e, e[3]);
  // Removing an entity empties its slot in the main list and leaves the slot in place, so the
  // indices 0 and 2 still belong to A and C.
  EXPECT_EQ(world->entities[0], nullptr);
  EXPECT_EQ(world->entities[2], nullptr);
}

TEST_F(WorldFrame, a_timed_conglomerate_still_drawn_stays_until_it_is_not) {
  auto* smoke = new test_entity("SMOKE", entity_flavor::CONGLOMERATE, F1_VISIBLE);
  // The frame hides the expired entity, but this switch keeps is_rendered() true. The record
  // therefore stays in the list at 0 and is tried again in later frames until the switch is
  // cleared.
  smoke->still_rendered = true;  // a member still shows
  world->add_entity_to_list(smoke);
  world->add_time_limited_entity(smoke, 0.0f);
  world->frame_advance(0.1f);
  world->frame_advance(0.1f);
  EXPECT_FALSE(smoke->is_visible());
  ASSERT_EQ(world->timed_entities.size(), 1u);
  smoke->still_rendered = false;
  world->frame_advance(0.1f);
  EXPECT_TRUE(world->timed_entities.empty());
  EXPECT_EQ(world->entities[0], nullptr);
}

// Three entities expire in one frame and each has to leave by its own route: the lamp also out of
// the light list, the item out of the item list, and the one from the maker's cache back to the
// maker instead of being deleted.
TEST_F(WorldFrame, timed_entities_leave_by_kind) {
  auto* lamp = new test_entity("LAMP", entity_flavor::LIGHT_SOURCE);
  world->add_entity_to_list(lamp);
  world->lights.push_back(lamp);
  auto* ammo = new test_entity("AMMO", entity_flavor::ITEM);
  world->add_item(ammo);
  auto* parked = new test_entity("PARKED", entity_flavor::ENTITY);
  // Having a record at all is what marks the entity as cached. This pointer does not lead to a
  // real record and must not be followed, so the test sets it back to null at the end.
  parked->maker_record = reinterpret_cast<entity_maker_record*>(parked);  // from the maker's cache
  world->add_entity_to_list(parked);
  for (entity* e : {static_cast<entity*>(lamp), static_cast<entity*>(ammo), static_cast<entity*>(parked)}) {
    world->add_time_limited_entity(e, 0.0f);
  }
  world->frame_advance(0.1f);
  EXPECT_TRUE(world->lights.empty());
  EXPECT_EQ(world->items[0], nullptr);
  ASSERT_EQ(entity_services.released.size(), 1u);
  EXPECT_EQ(entity_services.released[0], parked);
  EXPECT_NE(std::find(call_log().begin(), call_log().end(), "~LAMP"), call_log().end());
  EXPECT_NE(std::find(call_log().begin(), call_log().end(), "~AMMO"), call_log().end());
  parked->maker_record = nullptr;
}

// An entity timed twice expires by its second record: the rest of the walk is still visited once.
TEST_F(WorldFrame, an_entity_timed_twice_leaves_the_walk_over_the_others_whole) {
  struct row {
    const char* name;
    bool from_cache;
    size_t left;  // records after the frame: a cached entity keeps its first one
  };
  for (const row& r : {row{"deleted", false, 2u}, row{"back to the cache", true, 3u}}) {
    SCOPED_TRACE(r.name);
    auto* twice = new test_entity("TWICE", entity_flavor::ENTITY);
    if (r.from_cache) twice->maker_record = reinterpret_cast<entity_maker_record*>(twice);
    auto* x = new test_entity("X", entity_flavor::ENTITY);
    auto* y = new test_entity("Y", entity_flavor::ENTITY);
    for (test_entity* e : {twice, x, y}) world->add_entity_to_list(e);
    // The records stand in the order TWICE, X, TWICE, Y, so the one that expires is in the middle.
    // When TWICE is deleted, its earlier record goes too and the entries behind it shift; when it
    // returns to the cache, just the expired record goes.
    world->add_time_limited_entity(twice, 5.0f);
    world->add_time_limited_entity(x, 5.0f);
    world->add_time_limited_entity(twice, 0.0f);
    world->add_time_limited_entity(y, 5.0f);
    world->frame_advance(0.5f);
    ASSERT_EQ(world->timed_entities.size(), r.left);
    for (size_t i = 0; i < world->timed_entities.size(); ++i) {
      // One visit takes 5 to 4.5. A record skipped by the walk would still read 5, and one visited
      // twice would read 4.
      EXPECT_FLOAT_EQ(world->timed_entities[i].seconds, 4.5f) << "record " << i << " counted down once";
    }
    // The world gave this entity back without deleting it, so the test has to take it out of the
    // lists and free it before the next row starts.
    if (r.from_cache) {
      twice->maker_record = nullptr;
      world->remove_from_entity_lists(twice);
      delete twice;
    }
    for (test_entity* e : {x, y}) {
      // Both rows use the same world. The removal has to clear the timed records as well, or the
      // second row would start with leftovers and its count of 3 would be wrong.
      world->remove_from_entity_lists(e);
      delete e;
    }
  }
}

// An entity of a region that asks for removals while the frame collects it (after step 6).
class requesting_entity : public test_entity {
public:
  requesting_entity() : test_entity("REQUESTER", entity_flavor::ENTITY) {}
  // The frame ages entities while it walks a region's list, so the requests arrive in the middle
  // of that walk and the world has to put the deletions off until later in the frame.
  void advance_age(float dt) override {
    test_entity::advance_age(dt);
    for (entity* e : victims) world_dynamics_system::instance->request_removal(e);
  }
  std::vector<entity*> victims;
};

TEST_F(WorldFrame, removal_requests_of_the_frame_delete_entities_of_the_main_list) {
  auto* doomed = new test_entity("DOOMED", entity_flavor::ENTITY);
  world->add_entity_to_list(doomed);
  // A deletion of this stack object would be an invalid free, so the world must check that a
  // requested entity is in its main list before it deletes it. The log is read while the object
  // still lives, since its own destructor logs the same line.
  test_entity stray("STRAY", entity_flavor::ENTITY);  // in no list: not deleted
  auto* requester = new requesting_entity;
  world->add_entity_to_list(requester);
  level.region(first)->frame_entities.push_back(requester);
  // DOOMED is asked for twice to prove that a repeated request does not delete it a second time.
  requester->victims = {doomed, doomed, &stray};
  world->frame_advance(0.1f);
  EXPECT_EQ(std::count(call_log().begin(), call_log().end(), "~DOOMED"), 1);
  EXPECT_EQ(world->entities[0], nullptr);
  EXPECT_EQ(std::count(call_log().begin(), call_log().end(), "~STRAY"), 0);
  // The list still points to the deleted DOOMED and to STRAY, which goes out of scope first, so it
  // is emptied before the world is torn down.
  requester->victims.clear();
}

TEST_F(WorldFrame, pass_dt_is_the_step_only_inside_the_entity_and_collision_passes) {
  // The probes are lambdas without captures; statics are what such a lambda can write to without
  // capturing anything.
  static float during_scripts = 0.0f;
  static float during_entities = 0.0f;
  bind_global("probe()", [] { during_scripts = world_dynamics_system::instance->pass_dt; });
  scripts_running("  BSL LFR _global_slc probe()");
  // Replaces the double's logging function for this test, so the entity pass records pass_dt where
  // it would otherwise write a line.
  entity_services_table().frame_advance = [](entity*, float) {
    during_entities = world_dynamics_system::instance->pass_dt;
  };
  auto* e = new test_entity("PROBE", entity_flavor::ENTITY);
  world->add_entity_to_list(e);
  world->add_always_active_entity(e);
  world->frame_advance(0.04f);
  // The script pass comes before the entity pass in the frame, so it still sees the marker of
  // -1000, whereas the entity sees the step of 0.04.
  EXPECT_EQ(during_scripts, -1000.0f);
  EXPECT_EQ(during_entities, 0.04f);
}

TEST_F(WorldFrame, active_entities_with_entity_collision_become_candidates) {
  struct row {
    const char* name;
    uint32_t flags1;
    uint32_t flags2;
    bool candidate;
  };
  // The four entities share the same geometry and are always active, so the flags alone decide.
  // SOLID passes; each of the others misses by one condition: collisions off, not visible, or
  // playing in a scene animation.
  const row rows[] = {
      {"SOLID", F1_COLLISIONS | F1_VISIBLE, 0, true},
      {"GHOST", F1_VISIBLE, 0, false},  // collisions off
      {"HIDDEN_CAPSULE", F1_COLLISIONS, 0, false},
      {"IN_SCENE", F1_COLLISIONS | F1_VISIBLE, F2_IN_SCENE_ANIM, false},
  };
  std::vector<test_entity*> made;
  for (const row& r : rows) {
    auto* e = new test_entity(r.name, entity_flavor::ENTITY, r.flags1);
    e->flag_word2 |= r.flags2;
    e->get_extension().geometry = new capsule_colgeom(e);
    world->add_entity_to_list(e);
    world->add_always_active_entity(e);
    made.push_back(e);
  }
  world->frame_advance(0.1f);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const auto& c = world->collision_candidates;
    EXPECT_EQ(std::find(c.begin(), c.end(), made[i]) != c.end(), rows[i].candidate);
  }
}

TEST_F(WorldFrame, items_are_offered_for_pick_up_only_with_the_start_up_flag) {
  scoped_instance<startup_options> options(startup_options::defaults_only{});
  // The flag is the one thing that changes between the two frames, so the empty result of the
  // first cannot be blamed on the items or their region.
  options->flags[startup_flag::ALLOW_ITEM_PICKUP] = false;
  level.region(first)->flags |= level_region::ACTIVE;
  auto* loose = new test_entity("LOOSE", entity_flavor::ITEM, F1_VISIBLE);
  auto* held = new test_entity("HELD", entity_flavor::ITEM, F1_VISIBLE);
  auto* hidden = new test_entity("HIDDEN", entity_flavor::ITEM);
  auto* elsewhere = new test_entity("ELSEWHERE", entity_flavor::ITEM, F1_VISIBLE);
  for (test_entity* e : {loose, held, hidden}) e->add_region(first);
  elsewhere->add_region(second);
  items.held.insert(held);
  for (test_entity* e : {loose, held, hidden, elsewhere}) world->add_item(e);
  world->frame_advance(0.1f);
  EXPECT_TRUE(items.offered.empty());
  options->flags[startup_flag::ALLOW_ITEM_PICKUP] = true;
  world->frame_advance(0.1f);
  // LOOSE is the one item that meets every condition. HELD is in someone's hands, HIDDEN is not
  // visible, and ELSEWHERE lies in the second region, which was not made active.
  EXPECT_EQ(items.offered, std::vector<entity*>({loose}));
}

TEST_F(WorldFrame, camera_boxes_follow_the_hero_region) {
  auto* hero = new test_entity("HERO", entity_flavor::ENTITY);
  world->add_entity_to_list(hero);
  world->heroes[0] = hero;
  hero->add_region(second);
  // The boxes are matched with the hero's region, so the hero needs both a region entry and a
  // primary region; neither is set by adding it to the world.
  hero->primary_region = second;
  auto* here = new camera_box;
  here->forced_regions.push_back(level.region(second));
  auto* there = new camera_box;
  there->forced_regions.push_back(level.region(first));
  auto* any = new camera_box;
  // Starting from 0 makes the last check meaningful: a frame that switched on boxes without forced
  // regions would turn this into 1.
  any->enabled = 0;
  world->camera_boxes = {here, there, any};
  world->frame_advance(0.1f);
  EXPECT_EQ(here->enabled, 1);
  EXPECT_EQ(there->enabled, 0);
  EXPECT_EQ(any->enabled, 0);  // no forced regions: kept
}

TEST_F(WorldFrame, spent_effects_are_destroyed) {
  // The active flag is what keeps a spawned effect alive. SPENT lacks it, so the frame takes it
  // out of the effect list, deletes it and empties its slot, the second in the main list.
  auto* burning = new test_entity("BURNING", entity_flavor::ENTITY, F1_ACTIVE);
  auto* spent = new test_entity("SPENT", entity_flavor::ENTITY);
  for (test_entity* e : {burning, spent}) {
    world->add_entity_to_list(e);
    world->spawned_effects.push_back(e);
  }
  world->frame_advance(0.1f);
  EXPECT_EQ(world->spawned_effects, node_list<entity*>({burning}));
  EXPECT_NE(std::find(call_log().begin(), call_log().end(), "~SPENT"), call_log().end());
  EXPECT_EQ(world->entities[1], nullptr);
}

TEST_F(WorldFrame, only_active_controllers_and_enabled_player_controllers_run) {
  auto* idle = new logged_controller("idle");
  idle->active = false;
  world->controllers_a.push_back(idle);
  auto* off = new logged_player_controller;
  off->enabled = 0;
  world->player_controllers.push_back(off);
  world->frame_advance(0.1f);
  for (const std::string& line : call_log()) {
    // The opening bracket belongs to the line written by an advance; a destructor writes the name
    // without it, so the search finds runs and nothing else.
    EXPECT_EQ(line.find("idle("), std::string::npos);
    EXPECT_EQ(line.find("player_controller("), std::string::npos);
  }
}

// Automatic release: a played-out instance leaves the list through its owner; endless and counted
// loops stay.
TEST_F(WorldFrame, animations_release_when_played_out) {
  struct row {
    const char* name;
    uint32_t flags;
    uint16_t loops;
    float time;
    float end;
    bool reversed_step;
    bool released;
  };
  // The end is tested after the step of 0.1: forward 0.9 reaches 1.0 and is released, 0.5 reaches
  // 0.6 and stays. In reverse the end is 0, so 0.05 falls below it and goes, while 0.5 drops to
  // 0.4 and stays. A looping instance may be far past its end, as at 5.0, and goes when no loops
  // are left.
  const row rows[] = {
      {"forward_done", entity_anim::AUTO_RELEASE, 0, 0.9f, 1.0f, false, true},
      {"forward_running", entity_anim::AUTO_RELEASE, 0, 0.5f, 1.0f, false, false},
      {"no_auto_release", 0, 0, 0.9f, 1.0f, false, false},
      {"endless_loop", entity_anim::AUTO_RELEASE | entity_anim::LOOPING, entity_anim::endless_loops, 5.0f, 1.0f,
       false, false},
      {"loops_left", entity_anim::AUTO_RELEASE | entity_anim::LOOPING, 2, 5.0f, 1.0f, false, false},
      {"loops_done", entity_anim::AUTO_RELEASE | entity_anim::LOOPING, 0, 5.0f, 1.0f, false, true},
      {"reversed_done", entity_anim::AUTO_RELEASE | entity_anim::REVERSED, 0, 0.05f, 1.0f, true, true},
      {"reversed_running", entity_anim::AUTO_RELEASE | entity_anim::REVERSED, 0, 0.5f, 1.0f, true, false},
  };
  test_entity owner("OWNER", entity_flavor::ENTITY, F1_VISIBLE);
  world->heroes[0] = &owner;  // heroes animate wherever they are
  world->hero_count = 1;
  // The test owns the instances, so a release by the world may empty a slot but must not free what
  // was in it.
  std::vector<std::unique_ptr<logged_anim>> anims;
  for (const row& r : rows) {
    anims.push_back(std::make_unique<logged_anim>());
    logged_anim* a = anims.back().get();
    a->owner = &owner;
    a->flags = r.flags;
    a->loop_count = r.loops;
    a->time = r.time;
    a->end_time = r.end;
    a->reversed_step = r.reversed_step;
    world->add_anim(a);
  }
  world->frame_advance(0.1f);
  for (size_t i = 0; i < anims.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(world->animations[i] == nullptr, rows[i].released);
  }
  EXPECT_EQ(world->animations.size(), anims.size());  // slots nulled, never erased
  // The owner is on the stack and dies before the fixture destroys the world, so the hero slot
  // must not keep pointing to it.
  world->heroes[0] = nullptr;
}

TEST_F(WorldFrame, should_animate_rules) {
  struct row {
    const char* name;
    uint32_t anim_flags;
    uint32_t control;
    float time;
    bool owner_hero, owner_ai, owner_visible, owner_drawn, scripted_camera;
    float distance;
    bool expected;
  };
  const uint32_t loop = entity_anim::LOOPING;
  const uint32_t root = entity_anim::CONTROL_ROOT;
  // Distance matters to animations that control the root: 10 from a hero runs and 100 does not,
  // unless the owner is a hero, ALWAYS_ANIMATE is set or a scripted camera is on. A loop that is
  // not drawn stops once under way, as at 0.5, but still runs at 0.005, close to its start;
  // NO_CULL_SKIP lifts that rule.
  const row rows[] = {
      {"paused", entity_anim::PAUSED, 0, 0.0f, true, false, true, true, false, 0.0f, false},
      {"ai_unseen", 0, 0, 0.0f, false, true, false, true, false, 0.0f, false},
      {"hero", 0, root, 0.0f, true, false, true, false, false, 0.0f, true},
      {"no_root", 0, 0, 0.0f, false, false, true, false, false, 500.0f, true},
      {"always", entity_anim::ALWAYS_ANIMATE, root, 0.0f, false, false, true, false, false, 500.0f, true},
      {"scripted_camera", 0, root, 0.0f, false, false, true, false, true, 500.0f, true},
      {"near_a_hero", 0, root, 0.0f, false, false, true, false, false, 10.0f, true},
      {"far_from_heroes", 0, root, 0.0f, false, false, true, false, false, 100.0f, false},
      {"unseen_loop_started", loop, root, 0.5f, false, false, true, false, false, 10.0f, false},
      {"unseen_loop_at_start", loop, root, 0.005f, false, false, true, false, false, 10.0f, true},
      {"drawn_loop", loop, root, 0.5f, false, false, true, true, false, 10.0f, true},
      {"loop_not_skipped", loop | entity_anim::NO_CULL_SKIP, root, 0.5f, false, false, true, false, false, 10.0f,
       true},
  };
  test_entity hero("HERO", entity_flavor::ENTITY, F1_VISIBLE);
  world->heroes[0] = &hero;
  world->hero_count = 1;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t flags = r.owner_visible ? F1_VISIBLE : 0u;
    if (r.owner_drawn) flags |= F1_DRAWN;
    // A fresh owner for each row keeps flags, position and AI from leaking into the next one. It
    // is filed in no list, as should_animate is called directly.
    test_entity other("OTHER", entity_flavor::ENTITY, flags);
    other.set_rel_position(vector3d(r.distance, 0, 0));
    if (r.owner_ai) other.ai = new testing_support::stand_in_ai(&other);
    logged_anim a;
    a.owner = r.owner_hero ? static_cast<entity*>(&hero) : &other;
    a.flags = r.anim_flags;
    a.control = r.control;
    a.time = r.time;
    world->scripted_camera = r.scripted_camera;
    EXPECT_EQ(world->should_animate(&a), r.expected);
  }
  // An animation without an owner and a null pointer both have to give false without being
  // followed any further.
  logged_anim orphan;
  EXPECT_FALSE(world->should_animate(&orphan));
  EXPECT_FALSE(world->should_animate(nullptr));
  world->heroes[0] = nullptr;
}

TEST_F(WorldFrame, setting_time_dilation_during_a_scene_animation_is_fatal) {
  world->set_time_dilation(0.5f);
  EXPECT_EQ(world->time_dilation, 0.5f);
  test_entity actor("ACTOR", entity_flavor::ENTITY);
  // An entry in this list is what counts as a running scene animation; the first call above
  // succeeded because the list was still empty.
  world->playing_scene_anims.push_back({&actor, 3});
  test_support::report_capture capture;
  EXPECT_THROW(world->set_time_dilation(1.0f), fatal_trap);
  EXPECT_NE(test_support::report_capture::debug_output.find("Cannot set time dilation during a scene anim."),
            std::string::npos);
  // The old value survives, so the check has to come before the assignment.
  EXPECT_EQ(world->time_dilation, 0.5f);
  // The entry points to an actor on the stack, so it is dropped before the world is destroyed.
  world->playing_scene_anims.clear();
}

// Each single-entity slot of the world, and the entity it names while the world runs.
struct world_slot_case {
  const char* name;
  // Returns a reference to the slot itself, so that the test can both fill the slot and see the
  // world empty it. The accessors of static slots ignore their argument.
  entity*& (*slot)(world_dynamics_system& w);
};
const world_slot_case world_slot_cases[] = {
    {"heroes[0]", [](world_dynamics_system& w) -> entity*& { return w.heroes[0]; }},
    {"heroes[3]", [](world_dynamics_system& w) -> entity*& { return w.heroes[3]; }},
    {"hero_cameras[0]", [](world_dynamics_system& w) -> entity*& { return w.hero_cameras[0]; }},
    {"hero_cameras[1]", [](world_dynamics_system& w) -> entity*& { return w.hero_cameras[1]; }},
    {"quillo_cam", [](world_dynamics_system& w) -> entity*& { return w.quillo_cam; }},
    {"mouse_cam", [](world_dynamics_system& w) -> entity*& { return w.mouse_cam; }},
    {"ai_cam", [](world_dynamics_system& w) -> entity*& { return w.ai_cam; }},
    {"sniper_cam", [](world_dynamics_system& w) -> entity*& { return w.sniper_cam; }},
    {"user_cam.camera", [](world_dynamics_system& w) -> entity*& { return w.user_cam.camera; }},
    {"scene_analyzer_cam.camera", [](world_dynamics_system& w) -> entity*& { return w.scene_analyzer_cam.camera; }},
    {"collision_proxy", [](world_dynamics_system& w) -> entity*& { return w.collision_proxy; }},
    {"reference_entity", [](world_dynamics_system& w) -> entity*& { return w.reference_entity; }},
    {"render_camera", [](world_dynamics_system&) -> entity*& { return world_dynamics_system::render_camera; }},
    {"global_chase_camera", [](world_dynamics_system&) -> entity*& { return world_dynamics_system::global_chase_camera; }},
    {"global_hero", [](world_dynamics_system&) -> entity*& { return world_dynamics_system::global_hero; }},
};

// Puts a live entity in each slot in turn, destroys it the way the game does, and then runs a
// frame and switches a camera on and off, since either could use a stale pointer or fill the slot
// again.
TEST_F(WorldFrame, a_slot_whose_entity_is_destroyed_is_emptied_and_the_next_frame_runs_without_it) {
  for (const world_slot_case& c : world_slot_cases) {
    SCOPED_TRACE(c.name);
    entity*& slot = c.slot(*world);
    // The world's own scratch entities are in their slots already; the others get a listed one.
    entity* held = slot;
    if (held == nullptr) {
      auto* e = new test_entity("HELD", entity_flavor::ENTITY, F1_VISIBLE);
      world->add_entity_to_list(e);
      e->add_region(first);
      e->primary_region = first;
      world->add_always_active_entity(e);
      held = slot = e;
      // The count stays at 1 after the entity is gone, so for the first hero slot the next frame
      // meets a counted hero that is null and has to cope with it. It goes back to 0 at the end of
      // the row.
      world->hero_count = 1;
    }
    // The entity maker's destruction: through the world, and deleted when the world did not.
    if (!world->remove_entity(held)) delete held;
    EXPECT_EQ(slot, nullptr);
    world->frame_advance(0.1f);
    world->set_quillo_camera(true, 0.0f);
    world->set_quillo_camera(false, 0.0f);
    EXPECT_EQ(slot, nullptr) << "nothing fills it again";
    world->hero_count = 0;
  }
}

TEST_F(WorldFrame, a_free_camera_rigs_controllers_move_nothing_once_their_camera_is_destroyed) {
  auto* cam = new test_entity("USER_CAM", entity_flavor::CAMERA);
  world->add_entity_to_list(cam);
  auto* turner = new user_camera_turner(cam, 0.0f, 0.0f);
  auto* mover = new user_camera_mover(cam);
  // The camera is now known in three places: the world's rig and both controllers. Destroying it
  // has to clear the pointer in each of them, which the checks after the removal confirm.
  world->add_controller(turner, world->controllers_c);
  world->add_controller(mover, world->controllers_c);
  world->user_cam = {cam, turner, mover, nullptr};
  turner->yaw_rate = 0.5f;
  mover->forward = 1.0f;
  world->frame_advance(0.1f);
  EXPECT_GT(cam->get_abs_position().length(), 0.5f) << "the rig moves its camera";
  world->remove_entity(cam);
  EXPECT_EQ(world->user_cam.camera, nullptr);
  EXPECT_TRUE(turner->camera == nullptr);
  EXPECT_TRUE(mover->camera == nullptr);
  // The amounts are set again so that there is motion to apply. Both the frame and the direct rig
  // update must then get by without a camera, and a forward amount left at 1 would mean that input
  // piles up while there is nothing to move.
  turner->yaw_rate = 0.5f;
  mover->forward = 1.0f;
  world->frame_advance(0.1f);
  world->update_user_camera_rig(0.1f);
  EXPECT_FLOAT_EQ(mover->forward, 0.0f) << "the amounts are still used up";
}

}  // namespace
}  // namespace zv
