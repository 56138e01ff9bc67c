// The venkar's lair in the sample level's loft, run headless at FRAME_LOCK 60 the way the program
// runs the level, with the item kinds installed. The test posts the boss VENKAR (a crawler with the
// venkar's clips) on the loft's upper floor with an AI file of the lair's, then reads the lair's
// scene section (M1sample\venkar_lair.sin): its path graphs MELEE_CRAWL_PATH (over the upper
// floor) and TARVO_CRAWL_PATH (over the ceiling), and the boss assigned to the first; the loft's
// second crawler waits beyond the gap, out of the fight. The lair's level script (M1sample\venkar_lair.sx, assembled from
// data/M1sample/venkar_lair.sc) stands in for the level's own and counts the boss's eight hooks.
// The runs: the combat goal against the hero (melee, 200 test damage, tarvo mode on the ceiling
// with charged shots from its perches, jumps and an evasion, back to melee and a grab); the hide
// goal with its height band and a crawling foe; a lair without TARVO_CRAWL_PATH, which warns once
// and leaves a boss that fights on; the test goal's stings; steady blows that beat the combat goal
// until DEATH takes over and the lair's script hears of it; and the unload.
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
#include "ai/locomotion/locomotion.h"
#include "bosses/venkar/install_venkar_goals.h"
#include "bosses/venkar/venkar_actions.h"
#include "bosses/venkar/venkar_goals.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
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
#include "items/guns/gun.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "tools/anmx/walker.h"
#include "world/paths/path_graph.h"

namespace zv {
namespace {

using testing_support::action_of;
using testing_support::goal_of;
using testing_support::hit_seen;

// The level script's counters, by static word / 4.
enum hook : int {
  CHARGE,
  KILL_CHARGE,
  TAIL_SPIN,
  JUMP_START,
  JUMP_FINISH,
  TAIL_ATTACK,
  KILL_TAIL_ATTACK,
  GROUND_PUNCH,
  HOOK_COUNT
};

// The lair script's word that counts the death goal's calls of venkar_died.
constexpr int venkar_deaths = 4 * HOOK_COUNT;

// The loft's upper floor: x 12 to 16, z -6 to 6, at 0; its ceiling 5 up.
const vector3d boss_start(14.0f, 0.0f, -3.0f);
const vector3d hero_start(14.0f, 0.0f, 2.0f);

class SampleLevelVenkar : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelVenkar() {
    install_venkar_goals();
    hero = testing_support::ready_hero(named("HERO"), hero_start, world->get_terrain(), &hits);
    if (hero == nullptr) return;
    // The loft's second crawler stands where the fight goes: it waits on the floor beyond the gap.
    if (entity* crawler = named("GAP_CRAWLER")) {
      crawler->set_rel_position(vector3d(20.0f, -0.5f + tools::walker::crawl_floor_offset, -5.0f));
      crawler->compute_sector(world->get_terrain(), false);
    }
    if (!hooks.install("M1sample\\venkar_lair.sx", "_venkar_lair", frame_step(), 4 * HOOK_COUNT + 4)) return;
    object = hooks.object;
  }

  void put_hero(const vector3d& p) { testing_support::stand_hero(*hero, p, world->get_terrain()); }
  ai_component* post(const char* file, const char* id, const char* ai_file, const vector3d& p) {
    entity* e = testing_support::make_entity(file, id, p + vector3d(0.0f, tools::walker::crawl_floor_offset, 0.0f));
    if (e == nullptr) return nullptr;
    e->compute_sector(world->get_terrain(), false);
    testing_support::give_hit_points(*e, 5000);
    return &testing_support::activate_ai(*e, ai_file);
  }
  // The boss with that lair AI file, after the hero, and the lair's paths read over the level.
  ai_component* post_boss(const char* ai_file) {
    ai_component* ai = post("venkar", "VENKAR", ai_file, boss_start);
    if (ai == nullptr) return nullptr;
    ai->desired_threat = entity_handle(hero);
    boss = ai->owner;
    chunk_file lair;
    lair.open(pooled_string("M1sample\\venkar_lair.sin"), chunk_file::open_read | chunk_file::text_only);
    world->read_scene(lair, pooled_string("M1sample\\"), true);
    lair.close();
    return ai;
  }
  void frames(int n, const std::function<bool()>& until = nullptr) {
    testing_support::scenario_frames(*world, frame_step(), &hooks, n, until, [this] { ++frame; });
  }
  int count(hook h) const { return static_cast<int>(hooks.word(4 * static_cast<int>(h))); }
  int hits_of(const char* source, int kind = -1, int amount = -1) const {
    return testing_support::count_hits(hits, source, kind, amount);
  }
  gun* gun_named(const char* item_name) const {
    return dynamic_cast<gun*>(boss->get_item_by_name(pooled_string(item_name)));
  }
  int shots(const char* item_name) const {
    const gun* g = gun_named(item_name);
    return g != nullptr ? g->shots_fired : -1;
  }
  // A blow of the hero's on the boss, with its strike flags (0x200000 a jump attack, 0x20 a punch).
  void hit_boss(int amount, int hit_flags = 0) {
    auto* d = static_cast<damage_interface*>(boss->damage.base());
    d->apply_damage(hero, amount, DAMAGE_MELEE, boss->get_abs_position() + vector3d(0.0f, 1.0f, 0.0f),
                    vector3d(0.0f, 0.0f, -1.0f), hit_flags, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  }
  static int hits_of_on(const std::vector<hit_seen>& seen, const char* source) {
    return testing_support::count_hits(seen, source);
  }
  float hero_gap() const { return (hero->get_abs_position() - boss->get_abs_position()).length(); }

  entity* hero = nullptr;
  entity* boss = nullptr;
  std::vector<hit_seen> hits;
  testing_support::side_script hooks;
  script_object* object = nullptr;
  int frame = 0;
  testing_support::platform_double platform;

private:
};

TEST_F(SampleLevelVenkar, the_lair_gives_the_boss_its_melee_path_laser_and_aimer) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the lair's level script";
  ai_component* ai = post_boss("M1sample\\ai\\venkar_combat");
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<venkar_combat_goal>(*ai);
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";
  ASSERT_NE(world->find_path_graph(pooled_string("TARVO_CRAWL_PATH")), nullptr);
  EXPECT_EQ(ai->get_path(), world->find_path_graph(pooled_string("MELEE_CRAWL_PATH"))) << "assigned by the lair";
  EXPECT_TRUE(crawls(ai));
  frames(2);
  EXPECT_NE(goal->laser_item.get(), nullptr) << "the laser of id vnk_laser";
  EXPECT_NE(goal->laser_aimer, nullptr);
  EXPECT_NE(gun_named("VENKAR_LASER"), nullptr) << "the plain shots' gun";
  EXPECT_NE(gun_named("VENKAR_ENERGY_BLASTER"), nullptr) << "the charged shots' gun";
}

TEST_F(SampleLevelVenkar, it_fights_in_melee_snipes_from_the_ceiling_after_200_damage_evades_and_comes_back_to_grab) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ai_component* ai = post_boss("M1sample\\ai\\venkar_combat");
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<venkar_combat_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  const path_graph* melee_path = world->find_path_graph(pooled_string("MELEE_CRAWL_PATH"));
  const path_graph* tarvo_path = world->find_path_graph(pooled_string("TARVO_CRAWL_PATH"));

  // Melee: it closes on the hero and its blows land.
  std::vector<int> attacks;
  auto note_attack = [&] {
    if (goal->last_attack != venkar_combat_goal::NONE &&
        std::find(attacks.begin(), attacks.end(), goal->last_attack) == attacks.end()) {
      attacks.push_back(goal->last_attack);
    }
  };
  frames(60 * 20, [&] {
    note_attack();
    return hits_of("VENKAR") > 0;
  });
  ASSERT_GT(hits_of("VENKAR"), 0) << "a blow of the boss landed";
  EXPECT_EQ(goal->mode, venkar_combat_goal::MELEE);
  EXPECT_FALSE(attacks.empty());

  // 200 damage of the hero's while nothing shields it: tarvo mode at once, on its own graph, the
  // count started over, the melee time not yet out.
  frames(60 * 10, [&] {
    return goal->actions.empty() && (boss->flag_word2 & F2_INVULNERABLE) == 0 && goal->chosen_attack == venkar_combat_goal::NONE;
  });
  ASSERT_EQ(goal->mode, venkar_combat_goal::MELEE);
  const float melee_left = goal->melee_mode_time;
  hit_boss(200);
  frames(1);
  EXPECT_EQ(goal->mode, venkar_combat_goal::TARVO);
  EXPECT_GT(melee_left, 0.0f) << "the damage ended the mode, not its time";
  EXPECT_EQ(goal->damage_taken, 0);
  EXPECT_EQ(ai->get_path(), tarvo_path);

  // Tarvo: up on the ceiling, charges begun on its perches, shots plain and charged, jumps, and an
  // evasion from the hero within 8 that halves its time.
  bool ceiling = false, evaded = false, charged_on_perch = false;
  float evaded_time = -1.0f;
  bool was_perched = false;
  int charges = count(CHARGE);
  const int laser_before = shots("VENKAR_LASER"), blaster_before = shots("VENKAR_ENERGY_BLASTER");
  frames(60 * 30, [&] {
    ceiling = ceiling || goal->on_ceiling();
    // The attack step runs before the movement step: a charge begun on a perch may leave it at once.
    if (count(CHARGE) > charges) {
      charges = count(CHARGE);
      charged_on_perch = charged_on_perch || was_perched;
    }
    if (was_perched && !goal->perched && goal->moving && hero_gap() <= 8.0f && !evaded) {
      evaded = true;
      evaded_time = goal->tarvo_mode_time;
    }
    was_perched = goal->perched;
    return evaded && shots("VENKAR_ENERGY_BLASTER") > blaster_before && ceiling;
  });
  EXPECT_TRUE(ceiling) << "it climbed to the ceiling";
  EXPECT_TRUE(charged_on_perch) << "a charge begun on a perch";
  EXPECT_GT(shots("VENKAR_ENERGY_BLASTER"), blaster_before) << "the charged shot";
  EXPECT_GT(count(KILL_CHARGE), 0);
  EXPECT_TRUE(evaded) << "the hero within 8 made it leap away";
  EXPECT_GE(evaded_time, (15.0f - 2.5f) * 0.5f - 0.1f);
  EXPECT_LE(evaded_time, (15.0f + 2.5f) * 0.5f);
  EXPECT_GT(count(JUMP_START), 1);
  EXPECT_GT(count(JUMP_FINISH), 0);
  EXPECT_EQ(goal->mode, venkar_combat_goal::TARVO);

  // The hero goes beyond the gap, out of reach of most perches: the tarvo time runs out and it
  // comes back to melee on its floor graph.
  put_hero(vector3d(21.0f, -0.5f, -5.5f));
  frames(60 * 30, [&] { return goal->mode == venkar_combat_goal::MELEE; });
  ASSERT_EQ(goal->mode, venkar_combat_goal::MELEE);
  EXPECT_EQ(ai->get_path(), melee_path);
  EXPECT_GT(shots("VENKAR_LASER"), laser_before) << "plain shots between perches";

  // Back beside it, the hero is grabbed: held in front of it and hurt 20 at the end.
  put_hero(hero_start);
  const int grabbed_before = hits_of("VENKAR", DAMAGE_PLAIN, venkar_grab_action::end_damage);
  bool caught = false;
  frames(60 * 40, [&] {
    if (auto* g = action_of<venkar_grab_action>(*goal)) caught = caught || g->caught;
    return caught && hits_of("VENKAR", DAMAGE_PLAIN, venkar_grab_action::end_damage) > grabbed_before;
  });
  EXPECT_TRUE(caught) << "the grab caught the hero";

  // A jump punch of the hero's on the upright, floored boss is cancelled and answered with the big
  // tail blast, whose burning tail the level script hears of and which is put out once.
  frames(60 * 10, [&] { return goal->actions.empty() && goal->upright() && goal->on_floor() && !goal->on_wall(); });
  ASSERT_TRUE(goal->damage_reactions_on);
  const int hp = boss->damage.base()->hit_points.value;
  const size_t hits_before = hits.size();
  hit_boss(10, 0x200000 | 0x20);
  EXPECT_EQ(boss->damage.base()->hit_points.value, hp) << "the jump punch cancelled";
  auto* blast = action_of<venkar_tail_blast_action>(*goal);
  ASSERT_NE(blast, nullptr);
  EXPECT_FLOAT_EQ(blast->radius, 10.0f);
  EXPECT_FLOAT_EQ(blast->damage, 30.0f);
  frames(60 * 5, [&] { return action_of<venkar_tail_blast_action>(*goal) == nullptr; });
  EXPECT_EQ(action_of<venkar_tail_blast_action>(*goal), nullptr);
  EXPECT_GT(count(TAIL_ATTACK), 0);
  EXPECT_EQ(count(KILL_TAIL_ATTACK), count(TAIL_ATTACK));
  EXPECT_GT(hits.size(), hits_before) << "the blast caught the hero beside it";
  EXPECT_GT(hits_of("VENKAR", DAMAGE_PLAIN, venkar_grab_action::end_damage), grabbed_before);
}

TEST_F(SampleLevelVenkar, the_hide_goal_fights_a_crawling_foe_never_the_hero_hides_on_its_cycle_goes_to_the_hero_when_hurt_and_faces_him_in_its_band) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  // The hero stands nearer the boss than its crawling foe does.
  put_hero(vector3d(14.0f, 0.0f, -1.0f));
  ai_component* ai = post_boss("M1sample\\ai\\venkar_hide");
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<venkar_hide_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  EXPECT_FLOAT_EQ(goal->min_y, -1.0f);
  EXPECT_FLOAT_EQ(goal->max_y, 2.0f);
  ai_component* foe = post("crawler", "LAIR_FOE", "M1sample\\ai\\venkar_foe", vector3d(14.0f, 0.0f, 4.0f));
  ASSERT_NE(foe, nullptr);
  ASSERT_TRUE(crawls(foe));
  std::vector<hit_seen> foe_hits;
  testing_support::record_hits(*foe->owner, foe_hits);
  bool hero_targeted = false;
  frames(60 * 20, [&] {
    hero_targeted = hero_targeted || goal->target.get() == hero;
    return goal->target.get() == foe->owner && hits_of_on(foe_hits, "VENKAR") > 0;
  });
  EXPECT_EQ(goal->target.get(), foe->owner) << "the crawling foe within 10";
  EXPECT_FALSE(hero_targeted);
  EXPECT_GT(hits_of_on(foe_hits, "VENKAR"), 0) << "its blows land on the foe";

  // Its relocation timer run out (cut short from its first 150 s): it relocates away from the foe,
  // hides 10 +- 2 s on arrival and draws 150 +- 30 s to the next relocation.
  goal->relocate_timer = 0.0f;
  bool relocated = false;
  float hide_time = -1.0f;
  frames(60 * 15, [&] {
    relocated = relocated || goal->relocating;
    if (relocated && goal->hiding && hide_time < 0.0f) hide_time = goal->hide_timer;
    return hide_time >= 0.0f;
  });
  EXPECT_TRUE(relocated);
  EXPECT_GE(hide_time, 8.0f - 0.1f) << "hiding on arrival";
  EXPECT_LE(hide_time, 12.0f);
  frames(60 * 14, [&] { return !goal->hiding; });
  EXPECT_FALSE(goal->hiding) << "the hiding spell ran out";
  EXPECT_GE(goal->relocate_timer, 120.0f - 0.1f);
  EXPECT_LE(goal->relocate_timer, 180.0f);
  EXPECT_FALSE(hero_targeted);

  // 100 damage with the hero far off in the hall (more than 15 away, level with it): it goes to him.
  put_hero(vector3d(-2.0f, 0.0f, 4.0f));
  frames(60 * 5, [&] { return goal->actions.empty() && !goal->relocating; });
  auto* d = static_cast<damage_interface*>(boss->damage.base());
  d->apply_damage(foe->owner, 100, DAMAGE_MELEE, boss->get_abs_position(), vector3d(0.0f, 0.0f, -1.0f), 0,
                  packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  frames(1);
  EXPECT_EQ(goal->damage_taken, 0);
  EXPECT_TRUE(goal->relocating);
  // By the node its path offers near him.
  const path_graph* melee_path = world->find_path_graph(pooled_string("MELEE_CRAWL_PATH"));
  bool to_a_node = false;
  for (int32_t i = 0; melee_path->node_at(i) != nullptr; ++i) {
    to_a_node = to_a_node || (ai->loco->move_target - melee_path->node_at(i)->position).length() < 1e-3f;
  }
  EXPECT_TRUE(to_a_node) << "toward the hero by a node of its path";

  // The foe gone, it has no target: turned away from the hero, who stands inside its band, it
  // turns to face him.
  frames(60 * 10, [&] { return !goal->relocating && goal->actions.empty(); });
  put_hero(vector3d(14.0f, 0.0f, 5.0f));
  foe->owner->damage.base()->hit_points.set(0);
  vector3d away = boss->get_abs_position() - hero->get_abs_position();
  away.y = 0.0f;
  boss->set_abs_po(build_po(away * (1.0f / away.length()), vector3d(0.0f, 1.0f, 0.0f), boss->get_abs_position()));
  frames(60 * 4);
  EXPECT_EQ(goal->target.get(), nullptr);
  const vector3d to_hero = hero->get_abs_position() - boss->get_abs_position();
  const vector3d facing = boss->get_abs_po()->get_z_facing();
  const float cosine = (to_hero.x * facing.x + to_hero.z * facing.z) /
                       (std::hypot(to_hero.x, to_hero.z) * std::hypot(facing.x, facing.z));
  EXPECT_GT(cosine, std::cos(0.35f)) << "facing him";
}

TEST_F(SampleLevelVenkar, a_lair_without_its_tarvo_path_warns_once_naming_scene_and_path_and_the_boss_fights_on) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ai_component* ai = post_boss("M1sample\\ai\\venkar_combat");
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<venkar_combat_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  world->remove_path_graph(world->find_path_graph(pooled_string("TARVO_CRAWL_PATH")));
  ASSERT_EQ(world->find_path_graph(pooled_string("TARVO_CRAWL_PATH")), nullptr);
  test_support::report_capture reports;
  frames(60 * 2);
  frames(60 * 10, [&] {
    return goal->actions.empty() && (boss->flag_word2 & F2_INVULNERABLE) == 0 && goal->chosen_attack == venkar_combat_goal::NONE;
  });
  hit_boss(200);
  frames(1);
  EXPECT_EQ(goal->mode, venkar_combat_goal::TARVO);
  EXPECT_EQ(ai->get_path(), nullptr) << "left without a path";
  const std::string warning = "Venkar VENKAR: scene '";
  const std::string& out = test_support::report_capture::debug_output;
  ASSERT_NE(out.find(warning), std::string::npos) << out;
  // The scene file by its full name, as the world keeps it.
  EXPECT_NE(out.find("SAMPLE.SCN' has no path 'TARVO_CRAWL_PATH'"), std::string::npos) << out;
  // It fights on: it shoots from where it is, comes back to melee when its time runs out, and warns
  // no more on a second switch.
  const int shots_before = shots("VENKAR_LASER") + shots("VENKAR_ENERGY_BLASTER");
  const size_t hits_before = hits.size();
  frames(60 * 30, [&] { return goal->mode == venkar_combat_goal::MELEE; });
  EXPECT_EQ(goal->mode, venkar_combat_goal::MELEE);
  frames(60 * 20, [&] {
    return goal->actions.empty() && (boss->flag_word2 & F2_INVULNERABLE) == 0 && goal->chosen_attack == venkar_combat_goal::NONE &&
           goal->mode == venkar_combat_goal::MELEE;
  });
  hit_boss(200);
  frames(60 * 5);
  EXPECT_GT(shots("VENKAR_LASER") + shots("VENKAR_ENERGY_BLASTER") + static_cast<int>(hits.size()),
            shots_before + static_cast<int>(hits_before))
      << "shots or blows after the warning";
  size_t warnings = 0;
  for (size_t at = out.find(warning); at != std::string::npos; at = out.find(warning, at + 1)) ++warnings;
  EXPECT_EQ(warnings, 1u) << "told once";
  EXPECT_TRUE(boss->is_alive());
}

TEST_F(SampleLevelVenkar, the_test_goal_stings_the_hero_standing_next_to_it_in_front_and_again_at_once) {
  ASSERT_NE(hero, nullptr);
  ai_component* ai = post_boss("M1sample\\ai\\venkar_test");
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<venkar_test_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  // The hero 1.2 in front of it.
  put_hero(boss_start + boss->get_abs_po()->get_z_facing() * 1.2f);
  // The frames at which its stings end, each with its 20 damage.
  std::vector<int> stings;
  frames(60 * 10, [&] {
    const int n = hits_of("VENKAR", DAMAGE_PLAIN, venkar_grab_action::end_damage);
    if (n > static_cast<int>(stings.size())) stings.push_back(frame);
    return stings.size() >= 2;
  });
  ASSERT_EQ(stings.size(), 2u) << "a sting, and another";
  // Nothing re-arms its 6 s timer: the second follows the first's leap and sting (1.6 s) at once.
  EXPECT_LE(stings[1] - stings[0], 60 * 3);
}

TEST_F(SampleLevelVenkar, steady_blows_end_its_fight_and_death_takes_over_and_the_lair_hears_of_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ai_component* ai = post_boss("M1sample\\ai\\venkar_combat");
  ASSERT_NE(ai, nullptr);
  testing_support::steady_blows blows;
  blows.amount = 50;  // of its 5000 hit points
  const int took = testing_support::beat_until_dead(*ai, hero, [&](int n) { frames(n); }, blows);
  EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
  EXPECT_EQ(static_cast<int>(hooks.word(venkar_deaths)), 1) << "the lair's script heard of its death once";
}

TEST_F(SampleLevelVenkar, after_the_unload_no_boss_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(hero, nullptr);
  ai_component* ai = post_boss("M1sample\\ai\\venkar_combat");
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(post("crawler", "LAIR_FOE", "M1sample\\ai\\venkar_foe", vector3d(14.0f, 0.0f, 4.0f)), nullptr);
  // Into the fight: one of its own actions under way when the level goes.
  auto* goal = goal_of<venkar_combat_goal>(*ai);
  frames(60 * 20, [&] {
    return action_of<venkar_grab_action>(*goal) != nullptr || action_of<venkar_tail_blast_action>(*goal) != nullptr ||
           action_of<venkar_ground_punch_action>(*goal) != nullptr;
  });
  ASSERT_FALSE(goal->actions.empty());
  testing_support::unload_level(world);
  EXPECT_EQ(ai_component::live_count(), 0);
  testing_support::expect_pools_refilled();
  EXPECT_EQ(venkar_tail_blast_action::cache::count(), 0);
  EXPECT_EQ(venkar_ground_punch_action::cache::count(), 0);
  EXPECT_EQ(venkar_grab_action::cache::count(), 0);
  world = new world_dynamics_system();
}

}  // namespace
}  // namespace zv
