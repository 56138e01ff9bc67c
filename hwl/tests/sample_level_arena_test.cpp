// The thrummer arena on the sample level, run headless at FRAME_LOCK 60 the way the program runs
// the level, with the item kinds installed. The test builds the arena in the movement yard: the
// jump points JUMP_UPPER_000/001 on the overhang's deck (7 up) with their JUMP_LOWER partners on
// the ground beside it, the train points TOP_TRAIN_UPPER_000..003 on the deck and
// TOP_TRAIN_LOWER_000..003 below, six crates of different strength, and a WALKER boss with the
// arena's AI file and its two gauntlets (rifle copies under the names its actions fire). The
// arena's level script (M1sample\arena_scene.sx, assembled from data/M1sample/arena_scene.sc)
// stands in for the level's own and counts the boss's eighteen hooks in its static words.
// The runs: the battle goal against the hero (melee, rings, the spinner's drag, a blast jump, the
// train, enraged for good below 30 hit points); the rampage over the yard's crates; the test
// goal's cycle; steady blows that beat the battle until DEATH takes over and the arena's script
// hears of it (its word after the eighteen hooks); and a yard lacking one train point, which is bad
// level data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "bosses/thrummer/install_thrummer_goals.h"
#include "bosses/thrummer/thrummer_actions.h"
#include "bosses/thrummer/thrummer_goals.h"
#include "core/base/error_report.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "core/testing/report_capture.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hero/goal/damage_info.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_blows.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/sample_level_items.h"
#include "hwl/tests/side_script.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "tools/entity/sample_items.h"
#include "world/game/testing/recording_board.h"

namespace zv {
namespace {

using testing_support::goal_of;
using testing_support::hit_seen;

// The level script's counters, by static word / 4.
enum hook : int {
  RING_CHARGE,
  RING_START,
  RING_END,
  WEAK_RING_CHARGE,
  WEAK_RING_BLAST,
  SPINNER_START,
  SPINNER_LAUNCH,
  SPINNER_END,
  SPINNER_LAND,
  DIZZY_START,
  DIZZY_END,
  JUMP_CHARGE,
  JUMP_BLAST,
  JUMP_LAND,
  GAUNTLET,
  SHOCK_PUNCH,
  SUPER_BLAST_START,
  SUPER_BLAST_END,
  HOOK_COUNT
};

// The deck: the overhang's top, x -38..-28, z -5..5, 7 up.
constexpr float deck = 7.0f;

struct crate_spot {
  const char* id;
  float x, z;
  int hit_points;
};
// Six crates on the yard's floor, the boss starting at (-45, 0, 12): two beyond a blast jump's reach.
constexpr crate_spot crates[] = {
    {"ARENA_CRATE_A", -50.0f, 20.0f, 100}, {"ARENA_CRATE_B", -18.0f, 18.0f, 90}, {"ARENA_CRATE_C", -40.0f, 22.0f, 80},
    {"ARENA_CRATE_D", -56.0f, 8.0f, 60},   {"ARENA_CRATE_E", -20.0f, -20.0f, 50}, {"ARENA_CRATE_F", -62.0f, -12.0f, 40},
};

class SampleLevelArena : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelArena() {
    install_thrummer_goals();
    hero = testing_support::ready_hero(named("HERO"), vector3d(-43.0f, 0.0f, 12.0f), world->get_terrain(), &hits);
    if (hero == nullptr) return;
    if (!hooks.install("M1sample\\arena_scene.sx", "_arena_scene", frame_step(), 4 * HOOK_COUNT + 4)) return;
    object = hooks.object;
  }

  void put_hero(const vector3d& p) { testing_support::stand_hero(*hero, p, world->get_terrain()); }
  entity* marker(const char* name, const vector3d& p) {
    return testing_support::place_from_file("marker", name, p, world->get_terrain());
  }
  // The jump and train points (all but the one left out) and the crates; false when one is missing.
  bool build_arena(const char* left_out = nullptr) {
    struct point {
      const char* name;
      vector3d at;
    };
    const point points[] = {
        {"JUMP_UPPER_000", {-30.0f, deck, -3.0f}},       {"JUMP_UPPER_001", {-36.0f, deck, 3.0f}},
        {"JUMP_LOWER_000", {-25.0f, 0.0f, -3.0f}},       {"JUMP_LOWER_001", {-41.0f, 0.0f, 3.0f}},
        {"TOP_TRAIN_UPPER_000", {-29.5f, deck, -4.0f}},  {"TOP_TRAIN_UPPER_001", {-29.5f, deck, 4.0f}},
        {"TOP_TRAIN_UPPER_002", {-36.5f, deck, -4.0f}},  {"TOP_TRAIN_UPPER_003", {-36.5f, deck, 4.0f}},
        {"TOP_TRAIN_LOWER_000", {-25.0f, 0.0f, -4.5f}},  {"TOP_TRAIN_LOWER_001", {-25.0f, 0.0f, 4.5f}},
        {"TOP_TRAIN_LOWER_002", {-41.0f, 0.0f, -4.5f}},  {"TOP_TRAIN_LOWER_003", {-41.0f, 0.0f, 4.5f}},
    };
    for (const point& p : points) {
      if (left_out != nullptr && std::strcmp(left_out, p.name) == 0) continue;
      if (marker(p.name, p.at) == nullptr) return false;
    }
    for (const crate_spot& c : crates) {
      entity* e = testing_support::place_from_file("crate", c.id, vector3d(c.x, 1.0f, c.z), world->get_terrain());
      if (e == nullptr || e->damage.base() == nullptr) return false;
      e->damage.base()->hit_points.set_max(c.hit_points);
      e->damage.base()->hit_points.set(c.hit_points);
    }
    frames(30);  // the crates come to rest
    return true;
  }
  // The WALKER boss at p with that arena AI file, hurtable, carrying both gauntlets.
  ai_component* post_boss(const char* ai_file, const vector3d& p, int hit_points = 1000) {
    entity* e = testing_support::make_entity("thrummer", "THRUMMER", p);
    if (e == nullptr) return nullptr;
    e->compute_sector(world->get_terrain(), false);
    testing_support::give_hit_points(*e, hit_points);
    ai_component* ai = &testing_support::activate_ai(*e, ai_file);
    ai->desired_threat = entity_handle(hero);
    for (const char* file : {tools::sample_items::left_gauntlet, tools::sample_items::right_gauntlet}) {
      entity* item = testing_support::place_from_file(file, file == tools::sample_items::left_gauntlet
                                                                ? "THRUMMER_GAUNTLET_LEFT"
                                                                : "THRUMMER_GAUNTLET_RIGHT",
                                                      p, world->get_terrain());
      if (item == nullptr) return nullptr;
      e->add_item(item);
    }
    boss = e;
    return ai;
  }
  void frames(int n, const std::function<bool()>& until = nullptr) {
    testing_support::scenario_frames(*world, frame_step(), &hooks, n, until, [this] { ++frame; });
  }
  int count(hook h) const { return static_cast<int>(hooks.word(4 * static_cast<int>(h))); }
  int hits_of(const char* source, int kind) const { return testing_support::count_hits(hits, source, kind); }
  // A punch of the hero's on the boss.
  void punch_boss(int amount) {
    auto* d = static_cast<damage_interface*>(boss->damage.base());
    d->apply_damage(hero, amount, DAMAGE_MELEE, boss->get_abs_position() + vector3d(0.0f, 1.0f, 0.0f),
                    vector3d(0.0f, 0.0f, 1.0f), 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  }
  float hero_gap() const {
    const vector3d gap = hero->get_abs_position() - boss->get_abs_position();
    return std::hypot(gap.x, gap.z);
  }

  entity* hero = nullptr;
  entity* boss = nullptr;
  std::vector<hit_seen> hits;
  testing_support::side_script hooks;
  script_object* object = nullptr;
  int frame = 0;
  testing_support::platform_double platform;

private:
};

TEST_F(SampleLevelArena, the_battle_fights_in_melee_rings_spins_the_hero_in_blast_jumps_and_stays_enraged_below_30) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the arena's level script";
  ASSERT_TRUE(build_arena());
  ai_component* ai = post_boss("M1sample\\ai\\arena_battle", vector3d(-45.0f, 0.0f, 12.0f));
  ASSERT_NE(ai, nullptr);
  thrummer_battle_goal* goal = goal_of<thrummer_battle_goal>(*ai);
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";

  // Close by, the boss fights in melee and its punches land.
  frames(60 * 15, [&] { return hits_of("THRUMMER", DAMAGE_MELEE) > 0; });
  EXPECT_GT(hits_of("THRUMMER", DAMAGE_MELEE), 0) << "a punch landed";
  EXPECT_LT(hero_gap(), 3.0f) << "at striking distance";

  // The hero's punches past the melee threshold make it dodge with an attack: over enough of them
  // it rings (strong and weak), spins and blast-jumps away. While it spins the hero is dragged in.
  bool dragged = false;
  float spin_gap = -1.0f;
  for (int round = 0; round < 60; ++round) {
    if (count(RING_START) > 0 && count(WEAK_RING_BLAST) > 0 && count(SPINNER_END) > 0 && count(JUMP_LAND) > 0 &&
        count(DIZZY_END) > 0) {
      break;
    }
    // The hero steps back up to the boss wherever it went, and hits it.
    if (goal->actions.empty()) {
      put_hero(boss->get_abs_position() + vector3d(2.0f, 0.0f, 0.0f));
      for (int n = 0; n < 4; ++n) punch_boss(20);
    }
    frames(30, [&] {
      if (goal->current_action != nullptr && spin_gap < 0.0f && count(SPINNER_START) > 0) {
        put_hero(boss->get_abs_position() + vector3d(3.5f, 0.0f, 0.0f));
        spin_gap = hero_gap();
      }
      if (spin_gap > 0.0f && goal->current_action != nullptr && hero_gap() < spin_gap - 0.5f) dragged = true;
      return false;
    });
  }
  EXPECT_GT(count(RING_CHARGE), 0);
  EXPECT_GT(count(RING_START), 0) << "the strong ring's first blast";
  EXPECT_EQ(count(RING_END), count(RING_START)) << "each strong ring ends once";
  EXPECT_GT(count(WEAK_RING_BLAST), 0) << "a weak ring";
  EXPECT_GT(count(SPINNER_START), 0) << "the spinner";
  EXPECT_EQ(count(SPINNER_END), count(SPINNER_START)) << "each spin ends once";
  EXPECT_GT(count(DIZZY_END), 0) << "and the boss gets over its dizzy spell";
  EXPECT_TRUE(dragged) << "the standing hero is dragged toward the spinning boss";
  EXPECT_GT(count(JUMP_BLAST), 0) << "a blast jump";
  EXPECT_EQ(count(SUPER_BLAST_START), 0) << "no goal starts the super blast";
  // The blasts give the hurt entity itself as the hit's source.
  EXPECT_GT(hits_of("HERO", DAMAGE_HEAVY), 0) << "its blasts hurt the hero beside it";

  // Below 30 hit points it is enraged for good: no new action, no state but the rage and its idle.
  frames(60 * 20, [&] { return goal->actions.empty(); });
  ASSERT_TRUE(goal->actions.empty());
  EXPECT_EQ(count(JUMP_LAND), count(JUMP_BLAST)) << "every jump has landed";
  static_cast<damage_interface*>(boss->damage.base())->hit_points.set(25);
  int calls_before = 0;
  for (int h = 0; h < HOOK_COUNT; ++h) calls_before += count(static_cast<hook>(h));
  bool only_rage = true;
  put_hero(boss->get_abs_position() + vector3d(2.0f, 0.0f, 0.0f));
  testing_support::recording_board board;
  frames(60 * 5, [&] {
    if (goal->state != thrummer_battle_goal::ENRAGED && goal->state != thrummer_battle_goal::IDLE) only_rage = false;
    if (!goal->actions.empty()) only_rage = false;
    return false;
  });
  int calls_after = 0;
  for (int h = 0; h < HOOK_COUNT; ++h) calls_after += count(static_cast<hook>(h));
  EXPECT_GT(board.count("Oooh, I'm really mad!\n"), 60) << "it rages on";
  EXPECT_TRUE(only_rage) << "enraged for good";
  EXPECT_EQ(calls_after, calls_before) << "no hook while enraged";
}

TEST_F(SampleLevelArena, far_from_the_hero_the_boss_takes_the_train_by_a_blast_jump_and_shoots_from_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(build_arena());
  put_hero(vector3d(-45.0f, 0.0f, -25.0f));
  ai_component* ai = post_boss("M1sample\\ai\\arena_battle", vector3d(-45.0f, 0.0f, 12.0f));
  ASSERT_NE(ai, nullptr);
  thrummer_battle_goal* goal = goal_of<thrummer_battle_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  bool train = false, shooty_train = false, walked_on = false;
  frames(60 * 40, [&] {
    if (goal->state == thrummer_battle_goal::TRAIN_JUMP) train = true;
    // The route's second stage: the walk to the lower point done, the jump begun.
    if (train && goal->travel_stage >= 1) walked_on = true;
    if (goal->state == thrummer_battle_goal::SHOOTY_TRAIN) shooty_train = true;
    return shooty_train && count(JUMP_LAND) > 0;
  });
  EXPECT_TRUE(train) << "out of reach, it takes the train";
  EXPECT_TRUE(walked_on) << "along the route to a lower train point";
  EXPECT_GT(count(JUMP_CHARGE), 0);
  EXPECT_GT(count(JUMP_LAND), 0) << "and blast-jumps toward the upper one";
  EXPECT_TRUE(shooty_train) << "arrived, it shoots from the train";
}

TEST_F(SampleLevelArena, the_rampage_smashes_the_crates_of_its_region_strongest_first) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(build_arena());
  put_hero(vector3d(-8.0f, 0.0f, 0.0f));  // back in the west room, out of the way
  ai_component* ai = post_boss("M1sample\\ai\\arena_rampage", vector3d(-45.0f, 0.0f, 12.0f));
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<thrummer_rampage_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  ASSERT_TRUE(goal->set_str(packed_name("REGION"), pooled_string("YARD")));
  // Each target is one of the four strongest crates standing the frame before it is picked (of
  // fewer than five, the strongest), and its gauntlet shots smash them one by one.
  auto standing = [&] {
    std::vector<std::pair<int, std::string>> left;
    for (const crate_spot& c : crates) {
      entity* e = named(c.id);
      if (e != nullptr && e->is_alive() && e->is_visible()) left.emplace_back(e->damage.base()->hit_points.value, c.id);
    }
    std::sort(left.rbegin(), left.rend());
    return left;
  };
  std::vector<std::string> picked;
  std::vector<std::string> wrong_picks;
  entity* last = nullptr;
  auto before = standing();
  frames(60 * 90, [&] {
    entity* t = goal->target.get();
    if (t != nullptr && t != last) {
      last = t;
      const std::string name = t->id.get_name().c_str();
      picked.push_back(name);
      const size_t top = before.size() >= 5 ? 4 : before.size();
      int hp = -1;
      for (const auto& [points, id] : before) {
        if (id == name) hp = points;
      }
      if (hp < 0 || top == 0 || hp < before[top - 1].first) {
        wrong_picks.push_back(name + " (" + std::to_string(hp) + " of " + std::to_string(before.size()) + ")");
      }
    }
    before = standing();
    return before.size() <= 3;
  });
  ASSERT_FALSE(picked.empty()) << "it picks crates";
  EXPECT_TRUE(wrong_picks.empty()) << wrong_picks.front() << " was not among the strongest standing";
  EXPECT_LE(standing().size(), 4u) << "the crates are smashed";
  for (const crate_spot& c : crates) {
    entity* e = named(c.id);
    if (e != nullptr && !e->is_alive()) {
      EXPECT_NE(std::find(picked.begin(), picked.end(), c.id), picked.end()) << c.id << " smashed as a target";
    }
  }
  EXPECT_GT(count(GAUNTLET), 0) << "by gauntlet shots";
  for (const std::string& name : picked) EXPECT_EQ(name.rfind("ARENA_CRATE_", 0), 0u) << name;
}

TEST_F(SampleLevelArena, the_test_goal_idles_5_s_then_rings_rings_spins_and_fires_a_volley_in_order) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(build_arena());
  put_hero(vector3d(-8.0f, 0.0f, 0.0f));
  ai_component* ai = post_boss("M1sample\\ai\\arena_test", vector3d(-45.0f, 0.0f, 12.0f));
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(goal_of<thrummer_test_goal>(*ai), nullptr);
  // The frame each counted hook is first called.
  int first[HOOK_COUNT];
  std::fill(std::begin(first), std::end(first), -1);
  const int start = frame;
  frames(60 * 40, [&] {
    for (int h = 0; h < HOOK_COUNT; ++h) {
      if (first[h] < 0 && count(static_cast<hook>(h)) > 0) first[h] = frame - start;
    }
    return false;
  });
  ASSERT_GE(first[RING_CHARGE], 0);
  EXPECT_GE(first[RING_CHARGE], 5 * 60 - 2) << "the first 5 s idle";
  for (const auto& [before, after] : {std::pair{RING_CHARGE, RING_START}, std::pair{RING_START, RING_END},
                                      std::pair{RING_END, WEAK_RING_BLAST}, std::pair{WEAK_RING_BLAST, SPINNER_START},
                                      std::pair{SPINNER_START, SPINNER_END}, std::pair{SPINNER_END, DIZZY_END}}) {
    ASSERT_GE(first[after], 0) << after;
    EXPECT_GT(first[after], first[before]) << before << " then " << after;
  }
  EXPECT_GE(first[WEAK_RING_BLAST] - first[RING_END], 2 * 60) << "a 2 s pause after the strong ring's end";
  EXPECT_GE(count(RING_CHARGE), 2) << "and the cycle starts over";
}

TEST_F(SampleLevelArena, a_yard_without_a_train_point_ends_in_the_fatal_report_naming_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(build_arena("TOP_TRAIN_UPPER_002"));
  ai_component* ai = post_boss("M1sample\\ai\\arena_battle", vector3d(-45.0f, 0.0f, 12.0f));
  ASSERT_NE(ai, nullptr);
  // Far off, the boss leaves melee and in time takes the train.
  put_hero(vector3d(-45.0f, 0.0f, -25.0f));
  test_support::report_capture reports;
  std::string report;
  try {
    frames(60 * 60);
  } catch (const fatal_trap&) {
    report = test_support::report_capture::debug_output;
  }
  // The scene file by its full name, as the world keeps it.
  EXPECT_NE(report.find("Thrummer THRUMMER: scene '"), std::string::npos) << report;
  EXPECT_NE(report.find("SAMPLE.SCN' has no TOP_TRAIN_UPPER_002"), std::string::npos) << report;
}

TEST_F(SampleLevelArena, steady_blows_end_the_battle_and_death_takes_over_and_the_arena_hears_of_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(build_arena());
  ai_component* ai = post_boss("M1sample\\ai\\arena_battle", vector3d(-45.0f, 0.0f, 12.0f));
  ASSERT_NE(ai, nullptr);
  const int took = testing_support::beat_until_dead(*ai, hero, [&](int n) { frames(n); });
  EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
  EXPECT_EQ(static_cast<int>(hooks.word(4 * HOOK_COUNT)), 1) << "the arena's script heard of its death once";
}

TEST_F(SampleLevelArena, after_the_unload_no_boss_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_arena());
  ASSERT_NE(post_boss("M1sample\\ai\\arena_test", vector3d(-45.0f, 0.0f, 12.0f)), nullptr);
  frames(60 * 6);  // into the first ring
  testing_support::expect_unload_leaves_no_ai(world);
}

}  // namespace
}  // namespace zv
