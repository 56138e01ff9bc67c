// The sample level's barracks, run headless at FRAME_LOCK 60 the way the program runs the level,
// with the item kinds installed: WALKER soldiers posted in the hall with the barracks' AI files
// fight the hero (placed and moved by the test, hurtable): the melee soldier closes and punches
// him; the commando draws his rifle by range and fires bursts, flushes the hero with a grenade once
// he has gone out of sight and then hunts for him; a soldier a player drives draws and fires by the
// game controls while the hero stands disabled. The hero's damage interface records every hit with
// its amount and kind. Steady blows beat each soldier until DEATH takes over and the level's script
// hears of it (its guard_died). After the unload no AI is left and every action pool is back to its
// count.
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
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "enemies/soldiers/user_commando_goal.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_blows.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/sample_level_items.h"
#include "hwl/tests/side_script.h"
#include "items/guns/gun.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/weapon_queries.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/hero.h"
#include "tools/entity/sample_items.h"

namespace zv {
namespace {

using testing_support::hit_seen;

class SampleLevelBarracks : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelBarracks() {
    install_soldier_goals();
    hero = testing_support::ready_hero(named("HERO"), vector3d(2.0f, 0.0f, 4.0f), world->get_terrain(), &hits);
    if (hero == nullptr) return;
  }

  void put_hero(const vector3d& p) { testing_support::stand_hero(*hero, p, world->get_terrain()); }
  // A WALKER soldier at p with that barracks AI file, after the hero.
  ai_component* post(const char* id, const vector3d& p, const char* ai_file) {
    ai_component* ai = testing_support::post_character("walker", id, p, ai_file);
    if (ai != nullptr) ai->desired_threat = entity_handle(hero);
    return ai;
  }
  entity* give(ai_component& soldier, const char* file, const char* id) {
    entity* item = testing_support::place_from_file(file, id, soldier.owner->get_abs_position(), world->get_terrain());
    if (item != nullptr) soldier.owner->add_item(item);
    return item;
  }
  void frames(int n, const std::function<bool()>& until = nullptr) {
    testing_support::scenario_frames(*world, frame_step(), nullptr, n, until, [] {});
  }
  int hits_of(const char* source, int kind) const { return testing_support::count_hits(hits, source, kind); }
  static commando_goal* commando_of(ai_component& ai) { return testing_support::goal_of<commando_goal>(ai); }

  entity* hero = nullptr;
  std::vector<hit_seen> hits;
  testing_support::platform_double platform;
};

TEST_F(SampleLevelBarracks, the_melee_soldier_closes_on_the_hero_and_punches_him) {
  ASSERT_NE(hero, nullptr);
  ai_component* slugger = post("SLUGGER", vector3d(-2.0f, 0.0f, -4.0f), "M1sample\\ai\\barracks_slugger");
  ASSERT_NE(slugger, nullptr);
  ASSERT_NE(slugger->find_goal(packed_name("slugger2")), nullptr) << "the real goal from the AI file";
  frames(60 * 15, [&] {
    return hits_of("SLUGGER", DAMAGE_MELEE) > 0;
  });
  ASSERT_GT(hits_of("SLUGGER", DAMAGE_MELEE), 0) << "a punch landed";
  EXPECT_EQ(hits.front().amount, 3) << "the WALKER's PUNCH deals 3";
  const vector3d gap = hero->get_abs_position() - slugger->owner->get_abs_position();
  EXPECT_LT(std::hypot(gap.x, gap.z), 2.5f) << "at striking distance";
}

TEST_F(SampleLevelBarracks, the_commando_draws_his_rifle_by_range_fires_and_reloads_and_flushes_a_hidden_hero_with_a_grenade) {
  ASSERT_NE(hero, nullptr);
  put_hero(vector3d(2.0f, 0.0f, 5.0f));
  ai_component* soldier = post("RIFLEMAN", vector3d(-2.0f, 0.0f, -5.0f), "M1sample\\ai\\barracks_commando");
  ASSERT_NE(soldier, nullptr);
  entity* rifle = give(*soldier, tools::sample_items::rifle, "RIFLEMAN_RIFLE");
  entity* grenade = give(*soldier, tools::sample_items::grenade, "RIFLEMAN_GRENADE");
  ASSERT_NE(rifle, nullptr);
  ASSERT_NE(grenade, nullptr);
  commando_goal* goal = commando_of(*soldier);
  ASSERT_NE(goal, nullptr);
  entity* first_drawn = nullptr;
  bool emptied = false, reloaded = false;
  frames(60 * 10, [&] {
    if (first_drawn == nullptr) first_drawn = goal->held[0].get_item();
    auto* g = static_cast<gun*>(rifle);
    if (g->rounds_left == 0) emptied = true;
    if (emptied && g->rounds_left == g->ammo_per_clip) reloaded = true;
    return reloaded;
  });
  EXPECT_EQ(first_drawn, rifle) << "the rifle for the hall's distances";
  EXPECT_TRUE(emptied) << "his bursts empty the clip";
  EXPECT_TRUE(reloaded) << "and he reloads";
  // The hero goes away into the yard, out of sight behind the west room.
  put_hero(vector3d(-30.0f, 0.0f, 0.0f));
  bool flushed = false, sought = false, grenade_out = false, thrown = false;
  frames(60 * 20, [&] {
    if (goal->combat_mode == commando_goal::FLUSH) flushed = true;
    if (flushed && goal->combat_mode == commando_goal::SEEK) sought = true;
    if (goal->combat_mode == commando_goal::FLUSH && goal->held[0].get_item() == grenade) grenade_out = true;
    if (grenade_out && !flying_grenades().empty()) thrown = true;
    return sought && thrown;
  });
  EXPECT_TRUE(flushed) << "out of sight, he flushes";
  EXPECT_TRUE(sought) << "and seeks where the hero was last seen";
  EXPECT_TRUE(grenade_out) << "the flush takes the grenade in hand";
  EXPECT_TRUE(thrown) << "and throws it";
  // Every hit the hero took was recorded with its amount and kind.
  for (const hit_seen& h : hits) {
    EXPECT_GT(h.amount, 0);
    EXPECT_NE(h.kind, 0);
  }
}

TEST_F(SampleLevelBarracks, a_soldier_a_player_drives_fires_by_the_controls_while_the_hero_stands_disabled) {
  ASSERT_NE(hero, nullptr);
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  ai_component* user = post("DRIVEN", vector3d(-1.0f, 0.0f, -4.0f), "M1sample\\ai\\barracks_user");
  ASSERT_NE(user, nullptr);
  entity* rifle = give(*user, tools::sample_items::rifle, "DRIVEN_RIFLE");
  ASSERT_NE(rifle, nullptr);
  auto* goal = dynamic_cast<user_commando_goal*>(user->find_goal(packed_name("user_commando")));
  ASSERT_NE(goal, nullptr);
  auto* hero_ai = static_cast<ai_component*>(hero->ai.base());
  frames(5);
  EXPECT_EQ(hero_ai->disable_count, 1) << "the hero stands disabled";
  // Draw the right hand's weapon, then hold the fire control.
  input.set_state(0xB0, 1.0f);
  input.set_delta(0xB0, 1.0f);
  frames(1);
  input.set_state(0xB0, 0.0f);
  input.set_delta(0xB0, -1.0f);
  frames(1);
  input.set_delta(0xB0, 0.0f);
  frames(60);
  input.set_state(0xAF, 1.0f);
  bool emptied = false;
  frames(60 * 3, [&] {
    emptied = weapon::is_empty(*rifle);
    return emptied;
  });
  input.set_state(0xAF, 0.0f);
  EXPECT_TRUE(emptied) << "held fire shoots a round at each refire until the clip is out";
  // The reload control refills it.
  input.set_state(0xA9, 1.0f);
  frames(30);
  input.set_state(0xA9, 0.0f);
  frames(60);
  auto* g = static_cast<gun*>(rifle);
  EXPECT_EQ(g->rounds_left, g->ammo_per_clip) << "a full clip again";
  EXPECT_EQ(hero_ai->disable_count, 1) << "still disabled";
}

TEST_F(SampleLevelBarracks, steady_blows_end_each_soldiers_fight_and_death_takes_over_and_the_level_hears_of_it) {
  ASSERT_NE(hero, nullptr);
  script_object* level = world->level_script_object;
  ASSERT_NE(level, nullptr);
  // The level script's count of guard_died, the death function of the barracks' AI files.
  auto deaths = [&] {
    uint32_t w;
    std::memcpy(&w, level->static_data.buffer.get() + 144, 4);
    return static_cast<int>(vm_stack::to_float(w));
  };
  const struct {
    const char* name;
    const char* ai_file;
    bool armed;  // a rifle and a grenade
  } rows[] = {{"melee_soldier", "M1sample\\ai\\barracks_slugger", false},
              {"commando", "M1sample\\ai\\barracks_commando", true}};
  int heard = deaths();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    put_hero(vector3d(2.0f, 0.0f, 4.0f));
    const std::string id = std::string("BEATEN_") + r.name;
    ai_component* soldier = post(id.c_str(), vector3d(-2.0f, 0.0f, -4.0f), r.ai_file);
    ASSERT_NE(soldier, nullptr);
    if (r.armed) {
      ASSERT_NE(give(*soldier, tools::sample_items::rifle, (id + "_RIFLE").c_str()), nullptr);
      ASSERT_NE(give(*soldier, tools::sample_items::grenade, (id + "_GRENADE").c_str()), nullptr);
    }
    testing_support::give_hit_points(*soldier->owner, 500);
    const int took = testing_support::beat_until_dead(*soldier, hero, [&](int n) { frames(n); });
    EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
    EXPECT_EQ(deaths(), ++heard) << "the level script heard of his death";
  }
}

TEST_F(SampleLevelBarracks, after_the_unload_no_soldier_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(hero, nullptr);
  ai_component* soldier = post("RIFLEMAN", vector3d(-2.0f, 0.0f, -5.0f), "M1sample\\ai\\barracks_commando");
  ASSERT_NE(soldier, nullptr);
  give(*soldier, tools::sample_items::rifle, "RIFLEMAN_RIFLE");
  post("SLUGGER", vector3d(-2.0f, 0.0f, -4.0f), "M1sample\\ai\\barracks_slugger");
  frames(60 * 4);
  testing_support::expect_unload_leaves_no_ai(world);
}

}  // namespace
}  // namespace zv
