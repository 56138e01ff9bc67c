// The global functions on the running level: queries against a box level, regions of the real
// terrain, the seams' doubles, and the heroes and listener of a game.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/testing/ai_services_double.h"
#include "ai/testing/recording_ai.h"
#include "core/base/debug_print.h"
#include "core/testing/call_log.h"
#include "core/testing/scoped_install.h"
#include "frontend/testing/frontend_double.h"
#include "items/testing/items_double.h"
#include "scriptlib/entity/tests/entity_script_world.h"
#include "scriptlib/testing/library_game.h"
#include "visual/visual_services.h"
#include "world/terrain/region.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::library_world;
using testing_support::log_callf;
using testing_support::near_vector;

// Stands in for the level's lip-sync list: it logs each create, start and stop and gives fixed
// answers. The file "missing" gets -1 as a failed creation, any other file gets index 3.
// frame_advance logs nothing, so a passing frame cannot disturb a comparison of the whole log.
class recording_lipsync : public lipsync_player_list {
public:
  void frame_advance(float) override {}
  int create(const char* anim, const char* file, entity* e) override {
    log_callf("lipsync::create(%s, %s, %s)", anim, file, e->id.get_name().c_str());
    return std::string(file) == "missing" ? -1 : 3;
  }
  bool start(int index) override {
    log_callf("lipsync::start(%d)", index);
    return true;
  }
  void stop(int index) override { log_callf("lipsync::stop(%d)", index); }
};

// Runs global script functions against a level made of two boxes. The helpers expect the call to
// succeed and then read its result, so a test can compare plain numbers, vectors and handles.
class WorldStateFunctions : public testing_support::entity_script_test {
protected:
  WorldStateFunctions() {
    // A wall from x = -1 to 1; open space on both sides, the floor at y = 0.
    level.add_box(vector3d(-1, 0, -10), vector3d(1, 10, 10));
    // The slab is 5 thick with its top face at y = 0 and reaches 20 units from the origin in x and
    // z.
    level.add_box(vector3d(-20, -5, -20), vector3d(20, 0, 20));
  }
  bool global(const char* signature, const call_words& in) { return call("_global_slc", signature, in); }
  float num(const char* signature, const call_words& in) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions that return
    // void. After a failed call the result is therefore still read.
    EXPECT_TRUE(global(signature, in)) << signature;
    return result_num();
  }
  vector3d vec(const char* signature) {
    EXPECT_TRUE(global(signature, call_words())) << signature;
    return result_vector();
  }
  // Returns the raw word without looking up the entity, so a test can still compare it after the
  // entity is gone.
  uint32_t hit_entity() {
    EXPECT_TRUE(global("get_col_hit_ent()", call_words()));
    return result_word();
  }
  static std::string& warnings() { return test_support::report_capture::debug_output; }

  testing_support::box_world level;
  // Declared after the level so that it is destroyed first, while the level it was given still
  // exists. The pointer lets a test take the box level out early with reset().
  std::unique_ptr<testing_support::box_level::installed> installed =
      std::make_unique<testing_support::box_level::installed>(level);
};

TEST_F(WorldStateFunctions, col_check_from_inside_a_wall_tests_the_segment_reversed_and_a_miss_resets_the_result) {
  struct row {
    vector3d a, b;
    float hit;
    vector3d position, normal;
  } rows[] = {
      {{0, 2, 0}, {5, 2, 0}, 1.0f, {1, 2, 0}, {1, 0, 0}},     // from (5, 2, 0) back into the wall: its far side
      {{-5, 2, 0}, {5, 2, 0}, 1.0f, {-1, 2, 0}, {-1, 0, 0}},  // through the wall from the open side
      {{5, 2, 0}, {8, 2, 0}, 0.0f, {0, 0, 0}, {0, 1, 0}},     // a miss leaves the reset values
      {{0, 2, 0}, {0, 3, 0}, 0.0f, {0, 0, 0}, {0, 1, 0}},     // both ends in solid space
  };
  // The order of the rows matters: the second leaves a hit at (-1, 2, 0), so the zero position
  // expected from the third shows that a miss clears the stored result. In the first row x = 0
  // lies inside the wall, and the reversed segment from x = 5 meets the face at x = 1, hence the
  // normal (1, 0, 0).
  for (const row& r : rows) {
    EXPECT_EQ(num("col_check(vector3d,vector3d,num)", call_words() << r.a << r.b << 1.0f), r.hit);  // the terrain
    EXPECT_TRUE(near_vector(vec("get_col_hit_pos()"), r.position));
    EXPECT_TRUE(near_vector(vec("get_col_hit_norm()"), r.normal, 0.0f));
    // Neither a terrain hit nor a miss leaves an entity, so the handle is 0 in all rows.
    EXPECT_EQ(hit_entity(), 0u);
  }
}

TEST_F(WorldStateFunctions, col_check_keeps_the_entity_hit_as_a_handle_that_goes_stale_with_it) {
  // At x = 5 the crate stands clear of the wall, which ends at x = 1, so the segment along z can
  // meet only the crate.
  entity* crate = make("CRATE", vector3d(5, 2, 4));
  crate->enable_collisions(true, true);
  crate->flag_word2 |= F2_BEAMABLE;
  level.add_entity_box(*crate, vector3d(-0.5f, -0.5f, -0.5f), vector3d(0.5f, 0.5f, 0.5f));
  // The hit also shows that a number with a fraction, 4.9, still selects beamable entities. The
  // crate's centre is at z = 4 and its half size is 0.5, so the near face is met at z = 3.5.
  ASSERT_EQ(num("col_check(vector3d,vector3d,num)", call_words() << vector3d(5, 2, 0) << vector3d(5, 2, 8) << 4.9f), 1.0f);  // beamable entities
  EXPECT_TRUE(near_vector(vec("get_col_hit_pos()"), vector3d(5, 2, 3.5f)));
  const uint32_t kept = hit_entity();
  EXPECT_EQ(kept, crate->script_handle());
  // Taken out of the world's lists before the delete, so that they keep no pointer to freed
  // memory.
  world->remove_from_entity_lists(crate);
  delete crate;
  // The global hands back the stored word unchanged, even for a deleted entity; only the lookup in
  // the next check finds that nothing is behind it.
  EXPECT_EQ(hit_entity(), kept) << "pushed as kept";
  EXPECT_EQ(script_handle_kind_entity(kept), nullptr) << "and fails at use";
}

TEST_F(WorldStateFunctions, line_of_sight_needs_a_start_in_open_space_and_a_clear_segment) {
  struct row {
    vector3d a, b;
    // The third row starts inside the wall and is not clear. The same segment gives col_check a
    // hit by being reversed, but here the start alone is enough to fail.
    float clear;
  } rows[] = {{{5, 2, 0}, {8, 2, 0}, 1.0f}, {{-5, 2, 0}, {5, 2, 0}, 0.0f}, {{0, 2, 0}, {5, 2, 0}, 0.0f}};
  for (const row& r : rows) EXPECT_EQ(num("los_check(vector3d,vector3d)", call_words() << r.a << r.b), r.clear);

  EXPECT_EQ(num("get_elevation(vector3d)", call_words() << vector3d(10, 2, 0)), 0.0f);
  // From y = 100 the floor at 0 is not found and the answer is -10000, while from y = 2 it is. The
  // search downward therefore has a limited reach, and callers must expect this value.
  EXPECT_EQ(num("get_elevation(vector3d)", call_words() << vector3d(10, 100, 0)), -10000.0f);
}

TEST_F(WorldStateFunctions, set_region_active_switches_a_named_region_and_holds_it_off) {
  installed.reset();  // the rooms' terrain
  region* lobby = world->level_terrain_data->find_region(pooled_string("LOBBY"))->reg;
  vm_thread* bound = w.thread();
  // The thread is tied to the region so that the test can see it suspended and resumed together
  // with the region.
  lobby->add_local_thread(bound);
  ASSERT_TRUE(global("set_region_active(str,num)", call_words() << text("LOBBY") << 1.0f));
  EXPECT_TRUE(lobby->is_active());
  ASSERT_TRUE(global("set_region_active(str,num)", call_words() << text("LOBBY") << 0.0f));
  EXPECT_FALSE(lobby->is_active());
  EXPECT_TRUE(bound->is_suspended());
  EXPECT_NE(lobby->flags & region::HELD_INACTIVE, 0);
  // Switching off through the script also sets HELD_INACTIVE, and while that flag is set a direct
  // set_active(true) has no effect. Only the script's own switch back on clears it below.
  lobby->set_active(true);
  EXPECT_FALSE(lobby->is_active()) << "held off against the visibility pass";
  // 0.5 counts as on, so the number is compared with zero and not cut to an integer, which would
  // give 0.
  ASSERT_TRUE(global("set_region_active(str,num)", call_words() << text("LOBBY") << 0.5f));
  EXPECT_TRUE(lobby->is_active());
  EXPECT_FALSE(bound->is_suspended());
  EXPECT_EQ(lobby->flags & region::HELD_INACTIVE, 0);

  // The name differs from LOBBY only in case, so this shows that the lookup is case-sensitive and
  // that an unknown region is a fatal error naming it.
  const std::string report =
      fatal_of([&] { global("set_region_active(str,num)", call_words() << text("lobby") << 1.0f); });
  EXPECT_THAT(report, HasSubstr("set_region_active(): region 'lobby' not found"));
}

TEST_F(WorldStateFunctions, the_seams_receive_the_navigation_ai_grenade_and_lipsync_requests) {
  testing_support::ai_services_double ais;
  testing_support::items_double items;
  auto* mesh = new testing_support::logged_polypath;
  auto* lipsync = new recording_lipsync;
  world->navigation_mesh = mesh;
  world->lipsync_players = lipsync;
  entity* talker = make("TALKER");
  // Cleared after the setup because the comparison below covers the whole log, in order, and an
  // extra line would fail it.
  testing_support::call_log().clear();

  ASSERT_TRUE(global("deactivate_polypath_within_radius(vector3d,num)", call_words() << vector3d(1, 2, 3) << 4.0f));
  ASSERT_TRUE(global("activate_polypath_within_radius(vector3d,num)", call_words() << vector3d(1, 2, 3) << 4.0f));
  ASSERT_TRUE(global("suspend_all_ai()", call_words()));
  ASSERT_TRUE(global("unsuspend_all_ai()", call_words()));
  ASSERT_TRUE(global("clear_all_grenades()", call_words()));
  EXPECT_EQ(num("create_lipsync(str,str,entity)", call_words() << text("talk_anim") << text("talk.lip") << talker), 3.0f);
  EXPECT_EQ(num("create_lipsync(str,str,entity)", call_words() << text("talk_anim") << text("missing") << talker), -1.0f);
  ASSERT_TRUE(global("play_lipsync(num)", call_words() << 3.0f));
  // The index -1 is dropped before it reaches the list: the log expects no stop for it. The 3.7
  // after it arrives as 3.
  ASSERT_TRUE(global("stop_lipsync(num)", call_words() << -1.0f));
  ASSERT_TRUE(global("stop_lipsync(num)", call_words() << 3.7f));
  // The last polypath argument is 0 for deactivate and 1 for activate. For the AIs it runs the
  // other way to the function's name: suspending arrives as enable_all_ais(1) and resuming as
  // enable_all_ais(0).
  EXPECT_THAT(testing_support::call_log(),
              ElementsAre("polypath::set_active_within_radius(1.0 2.0 3.0, 4.0, 0)",
                          "polypath::set_active_within_radius(1.0 2.0 3.0, 4.0, 1)", "enable_all_ais(1)",
                          "enable_all_ais(0)", "grenades::clear_all", "lipsync::create(talk_anim, talk.lip, TALKER)",
                          "lipsync::create(talk_anim, missing, TALKER)", "lipsync::start(3)", "lipsync::stop(3)"));
  // The test owns both doubles, so the world's pointers are cleared before they are deleted. The
  // empty lip-sync pointer is also what the last check needs.
  world->navigation_mesh = nullptr;
  world->lipsync_players = nullptr;
  delete mesh;
  delete lipsync;

  // Without a list a lip-sync is none.
  EXPECT_EQ(num("create_lipsync(str,str,entity)", call_words() << text("a") << text("b") << talker), -1.0f);
}

TEST_F(WorldStateFunctions, the_retired_functions_report_and_do_nothing) {
  warnings().clear();
  ASSERT_TRUE(global("play_sound_vol(str,num)", call_words() << text("knock") << 1.0f));
  EXPECT_THAT(warnings(), HasSubstr("Function play_sound_vol(str,num) not available!"));

  // area_damage does nothing; its first call notes once through the debug print that it is off.
  static std::string notes;
  notes.clear();
  // The lambda captures nothing and can reach the string only because it is static. A static
  // outlives the test body, which is why it is cleared first.
  set_debug_print_watcher([](const char* note) { notes += note; });
  testing_support::call_log().clear();
  ASSERT_TRUE(global("area_damage(vector3d,num,num)", call_words() << vector3d(0, 0, 0) << 5.0f << 10.0f));
  // A second call with another position: the exact comparison of the notes below fails if the
  // warning is printed again.
  ASSERT_TRUE(global("area_damage(vector3d,num,num)", call_words() << vector3d(1, 0, 0) << 5.0f << 10.0f));
  // Removed before the checks so that later debug prints no longer reach the string.
  set_debug_print_watcher(nullptr);
  EXPECT_TRUE(testing_support::call_log().empty());
  EXPECT_EQ(notes, "Warning: script_lib slf_area_damage_t function has been disabled.\n");
}

// Runs the globals in a whole game instead of the box level. Members are built in order and
// destroyed in reverse, so the front end double is in place before the game is made and goes only
// after it.
class WorldStateGame : public ::testing::Test {
protected:
  float num(const char* signature, std::vector<uint32_t> words = {}) {
    return testing_support::library_call(lg.w, "_global_slc", signature, std::move(words)).num();
  }
  void call(const char* signature, std::vector<uint32_t> words) {
    testing_support::library_call c(lg.w, "_global_slc", signature, std::move(words));
    // These functions return nothing, so the script must finish and leave no words behind.
    EXPECT_TRUE(c.finished && c.left().empty()) << signature;
  }
  testing_support::frontend_double front_end;
  testing_support::library_game lg;
  testing_support::scoped_instance<entity_registry> registry;
};

TEST_F(WorldStateGame, freeze_hero_marks_the_heroes_invulnerable_and_pushes_one_disable_per_change) {
  world_dynamics_system* world = lg.g().world;
  ASSERT_NE(world, nullptr);
  entity hero(entity_id(), entity_flavor::ENTITY, 0u);
  auto* ai = new testing_support::recording_ai(&hero);
  hero.ai = ai;
  // The hero is a local of this test, so the slot has to be emptied again before the test ends or
  // the world would keep a dangling pointer.
  world->heroes[1] = &hero;
  struct step {
    float on;
    bool invulnerable;
    // The expected count follows changes, not calls: on, on and 0.5 leave one disable, the first
    // off takes it back to 0, and the second off leaves it at 0 and not -1.
    int disables;
  } steps[] = {{1, true, 1}, {1, true, 1}, {0.5f, true, 1}, {0, false, 0}, {0, false, 0}, {1, true, 1}};
  for (const step& s : steps) {
    call("freeze_hero(num)", {library_world::word(s.on)});
    EXPECT_EQ((hero.flag_word2 & F2_INVULNERABLE) != 0, s.invulnerable) << s.on;
    EXPECT_EQ(ai->disable_count, s.disables) << s.on;
    EXPECT_EQ(lg.g().hero_frozen, s.invulnerable);
  }
  world->heroes[1] = nullptr;

  // Starting with 0 makes the result independent of the initial setting. The 2 reads back as 1, so
  // only on or off is kept, not the number.
  for (float on : {0.0f, 2.0f, 0.0f}) {
    call("set_hero_centric_mic(num)", {library_world::word(on)});
    EXPECT_EQ(num("is_hero_centric_mic()"), on != 0.0f ? 1.0f : 0.0f);
  }
}

}  // namespace
}  // namespace zv
