// The sample level's rooftop fight, run headless at FRAME_LOCK 60 the way the program runs the
// level, with the item kinds installed, in the open yard: the police helicopter (the placeholder
// helicopter's body on the helicopter kind, with the rooftop's AI files) makes strafing passes at
// the hero standing on the ground and hunts him from above once the test lifts him 3 m off it
// (the strafe and the hover-fire both want ground under him); without its strafe it hovers nose-on
// and fires. The boss thug (a WALKER with the rooftop's AI file and his own clips) dodges the
// test's hits with rolls, shoots his pistol near and far, throws his flashbang once the hits he
// took reach 90 and hides. The sample rifle stands in for the helicopter's machine gun and the
// thug's pistol, the sample grenade for the rocket pod and the flashbang, under the names the goals
// ask for; missing ones end with the fatal reports. Steady blows beat each of the two until DEATH
// takes over. The rooftop's level script counts the flashbang hook and the deaths; the hero's
// damage interface records every hit. After the unload no AI is left and every
// action pool is back to its count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "bosses/helicopter/install_helicopter_goals.h"
#include "bosses/helicopter/ulmar_actions.h"
#include "bosses/helicopter/ulmar_goals.h"
#include "bosses/thug/bossthug_actions.h"
#include "bosses/thug/bossthug_goals.h"
#include "bosses/thug/install_thug_goals.h"
#include "core/math/po.h"
#include "core/testing/report_capture.h"
#include "core/signal/signal.h"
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
#include "items/carried_item.h"
#include "items/guns/gun.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/weapon_queries.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "tools/entity/sample_items.h"

namespace zv {
namespace {

using testing_support::goal_of;
using testing_support::hit_seen;

// A clip no fight here empties, so that every shot shows as a round gone.
constexpr int deep_clip = 10000;

class SampleLevelRooftop : private testing_support::installed_items, public testing_support::sample_level_test {
protected:
  SampleLevelRooftop() {
    install_helicopter_goals();
    install_thug_goals();
    hero = testing_support::ready_hero(named("HERO"), open_yard, world->get_terrain(), &hits);
    if (hero == nullptr) return;
    // The rooftop's level script stands in for the level's own while the test runs.
    if (hooks.install("M1sample\\rooftop_scene.sx", "_rooftop_scene", frame_step(), 16)) script = hooks.object;
  }

  void put_hero(const vector3d& p) { testing_support::stand_hero(*hero, p, world->get_terrain()); }
  // A body of that file at p with that rooftop AI file, its threat the hero.
  ai_component* post(const char* body, const char* id, const vector3d& p, const char* ai_file) {
    ai_component* ai = testing_support::post_character(body, id, p, ai_file, world->get_terrain());
    if (ai != nullptr) ai->desired_threat = entity_handle(hero);
    return ai;
  }
  // A sample item of that file carried by the AI, under the item name and hand-held id the goals ask for.
  entity* give(ai_component& holder, const char* file, const char* id, const char* item_name, const char* item_id) {
    entity* item = testing_support::place_from_file(file, id, holder.owner->get_abs_position(), world->get_terrain());
    if (item == nullptr) return nullptr;
    carried_item* c = as_carried_item(item);
    if (item_name != nullptr) c->item_name = pooled_string(item_name);
    if (item_id != nullptr) c->item_id = pooled_string(item_id);
    c->item_flags |= carried_item::BRAIN_WEAPON;
    if (auto* g = dynamic_cast<gun*>(item)) {
      g->ammo_per_clip = deep_clip;
      g->rounds_left = deep_clip;
    }
    holder.owner->add_item(item);
    return item;
  }
  // The helicopter 25 m south of the hero and 15 m up, with the AI file and its two items.
  ai_component* arm_helicopter(const char* ai_file) {
    ai_component* heli = post("heli", "ULMAR", open_yard + vector3d(0.0f, 15.0f, -25.0f), ai_file);
    if (heli == nullptr) return nullptr;
    gun_item = give(*heli, tools::sample_items::rifle, "ULMAR_GUN", ulmar_machine_gun_item, nullptr);
    pod = give(*heli, tools::sample_items::grenade, "ULMAR_POD", ulmar_rocket_item, nullptr);
    if (gun_item == nullptr || pod == nullptr) return nullptr;
    // The grenade stands in as a rocket pod: its projectiles fly with guidance.
    static_cast<thrown_item*>(as_carried_item(pod))->flags |= thrown_item::ROCKET;
    heli_ai = heli;
    return heli;
  }
  // Rockets launched from the pod so far: the launches of every rocket action the goals ran.
  int launched() const { return rockets_seen; }
  // The actions are pooled and outlive their run, so one that ended this frame still shows its last
  // launches; one started again counts from 0.
  void count_rockets() {
    for (ai_goal* g : heli_ai->goals) {
      for (ai_action* a : g->actions) {
        if (auto* r = dynamic_cast<ulmar_rocket_base*>(a)) fired_seen.try_emplace(r, 0);
      }
    }
    for (auto& [r, seen] : fired_seen) {
      if (r->fired < seen) seen = 0;
      rockets_seen += r->fired - seen;
      seen = r->fired;
    }
    if (pod != nullptr && weapon::guided_projectile(*pod) != nullptr) guided_seen = true;
  }
  void frames(int n, const std::function<bool()>& until = nullptr) {
    testing_support::scenario_frames(*world, frame_step(), &hooks, n, until, [this] {
      if (heli_ai != nullptr) count_rockets();
    });
  }
  static std::string current(const ai_component& ai) {
    return ai.current_goal != nullptr ? ai.current_goal->type_name.c_str() : "";
  }
  template <class A>
  static int listed(const ai_goal& g) {
    int n = 0;
    for (ai_action* a : g.actions) n += dynamic_cast<A*>(a) != nullptr ? 1 : 0;
    return n;
  }
  static int shots(entity* g) { return deep_clip - static_cast<gun*>(g)->rounds_left; }
  float script_word(int offset) const {
    float v;
    std::memcpy(&v, script->static_data.buffer.get() + offset, 4);
    return v;
  }
  signaller* script_handle(int offset) const {
    uint32_t handle;
    std::memcpy(&handle, script->static_data.buffer.get() + offset, 4);
    return signaller::from_script_handle(handle);
  }

  static inline const vector3d open_yard{-40.0f, 0.0f, 18.0f};

  entity* hero = nullptr;
  entity* gun_item = nullptr;
  entity* pod = nullptr;
  ai_component* heli_ai = nullptr;
  std::map<ulmar_rocket_base*, int> fired_seen;
  bool guided_seen = false;
  int rockets_seen = 0;
  std::vector<hit_seen> hits;
  testing_support::platform_double platform;
  testing_support::side_script hooks;
  script_object* script = nullptr;
};

TEST_F(SampleLevelRooftop, the_helicopter_strafes_the_hero_on_the_ground_and_hunts_him_from_above_once_lifted) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(script, nullptr);
  ai_component* heli = arm_helicopter("M1sample\\ai\\rooftop_heli");
  ASSERT_NE(heli, nullptr);
  auto* strafe = goal_of<ulmar_strafe_goal>(*heli);
  auto* hover = goal_of<ulmar_hover_fire_goal>(*heli);
  auto* hunter = goal_of<ulmar_hunterkiller_goal>(*heli);
  ASSERT_NE(strafe, nullptr) << "the real goals from the AI file";
  ASSERT_NE(hover, nullptr);
  ASSERT_NE(hunter, nullptr);
  EXPECT_EQ(hunter->num_rockets, 4);

  // On the ground: strafing passes, each with the machine gun running and one rocket salvo.
  int passes = 0;
  int32_t stage = strafe->strafe_stage;
  bool gun_ran = false, salvo = false;
  std::vector<int> shots_by_pass, rockets_by_pass;
  frames(60 * 120, [&] {
    if (strafe->strafe_stage == ulmar_strafe_goal::STRAFING) {
      if (strafe->machine_gun != 0) gun_ran = true;
      if (strafe->rockets_fired) salvo = true;
    }
    if (stage == ulmar_strafe_goal::STRAFING && strafe->strafe_stage == ulmar_strafe_goal::WAIT) {
      ++passes;
      shots_by_pass.push_back(shots(gun_item));
      rockets_by_pass.push_back(launched());
      EXPECT_TRUE(salvo) << "a salvo in pass " << passes;
      salvo = false;
    }
    stage = strafe->strafe_stage;
    return passes >= 2;
  });
  ASSERT_EQ(passes, 2) << "two passes in 120 s";
  frames(1);
  EXPECT_EQ(strafe->priority, 0.75f) << "ground under the hero, between passes";
  EXPECT_TRUE(gun_ran) << "the machine gun ran on the passes";
  EXPECT_GT(shots_by_pass[0], 0) << "the gun fired on the first pass";
  EXPECT_GT(shots_by_pass[1], shots_by_pass[0]) << "and again on the second";
  EXPECT_EQ(rockets_by_pass[0], 4) << "one salvo of 4 on the first pass";
  EXPECT_EQ(rockets_by_pass[1], 8) << "and one on the second";

  // Lifted 3 m: no ground within reach under him, so no new pass (and no hover-fire, whose test is
  // the same along his own up axis): the hunter-killer takes over, 15 m above him.
  const vector3d lifted = open_yard + vector3d(0.0f, 3.0f, 0.0f);
  put_hero(lifted);
  const int rockets_before = launched();
  bool hunting = false;
  frames(60 * 40, [&] {
    put_hero(lifted);
    if (current(*heli) == "ULMAR_HUNTERKILLER") hunting = true;
    return hunting && launched() > rockets_before &&
           std::fabs(heli->owner->get_abs_position().y - hero->get_abs_position().y - 15.0f) <= 7.5f;
  });
  EXPECT_EQ(strafe->priority, 0.0f) << "no ground within 2.5 m under him";
  EXPECT_EQ(hover->priority, 0.0f);
  EXPECT_TRUE(hunting) << "the hunt from above";
  EXPECT_GT(launched(), rockets_before) << "with its salvos";
  EXPECT_LE(std::fabs(heli->owner->get_abs_position().y - hero->get_abs_position().y - 15.0f), 7.5f)
      << "within the slack of 15 m above him";
  for (const hit_seen& h : hits) {
    EXPECT_GT(h.amount, 0);
    EXPECT_NE(h.kind, 0);
  }
}

TEST_F(SampleLevelRooftop, without_its_strafe_the_helicopter_hovers_nose_on_and_fires_bursts_and_homing_rockets) {
  ASSERT_NE(hero, nullptr);
  ai_component* heli = arm_helicopter("M1sample\\ai\\rooftop_heli_hover");
  ASSERT_NE(heli, nullptr);
  auto* hover = goal_of<ulmar_hover_fire_goal>(*heli);
  ASSERT_NE(hover, nullptr);
  bool attacked = false, homing = false, ended = false;
  int shots_at_attack = 0;
  frames(60 * 60, [&] {
    if (hover->attack_state == 1 && !attacked) {
      attacked = true;
      shots_at_attack = shots(gun_item);
      // Only with the nose within 5 degrees of him, within 30 m.
      EXPECT_TRUE(heli->within_yaw_of_point(hero->get_abs_position(), ulmar_goal::nose_cone));
      EXPECT_LE((hero->get_abs_position() - heli->owner->get_abs_position()).length(), 30.0f + 1e-3f);
    }
    if (attacked && listed<ulmar_rocket_action>(*hover) > 0) homing = true;
    if (attacked && homing && hover->attack_state == 0) ended = true;
    return ended;
  });
  EXPECT_EQ(current(*heli), "ULMAR_HOVER_FIRE");
  EXPECT_TRUE(attacked) << "nose on within 30 m, it attacks";
  EXPECT_TRUE(homing) << "with homing rockets";
  EXPECT_TRUE(ended) << "the attack ends when its burst and rockets are done";
  EXPECT_GE(shots(gun_item) - shots_at_attack, 20) << "a 3 s burst at 10 shots a second";
  EXPECT_GE(hover->cooldown, 2.0f - 0.1f);
  EXPECT_LE(hover->cooldown, 4.0f);
  EXPECT_GE(launched(), 2) << "2 to 4 rockets";
  EXPECT_LE(launched(), 4);
  EXPECT_TRUE(guided_seen) << "flying with guidance";
}

TEST_F(SampleLevelRooftop, the_boss_thug_dodges_shoots_throws_his_flashbang_at_90_and_hides) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(script, nullptr);
  put_hero(open_yard + vector3d(0.0f, 0.0f, -6.0f));
  ai_component* thug = post("walker", "BOSSTHUG", open_yard, "M1sample\\ai\\rooftop_thug");
  ASSERT_NE(thug, nullptr);
  entity* pistol = give(*thug, tools::sample_items::rifle, "BOSSTHUG_PISTOL", nullptr, bossthug_pistol_id);
  entity* flashbang = give(*thug, tools::sample_items::grenade, "BOSSTHUG_FLASHBANG", nullptr, "r_flashbang");
  ASSERT_NE(pistol, nullptr);
  ASSERT_NE(flashbang, nullptr);
  entity* body = thug->owner;
  if (body->damage.base() == nullptr) create_damage_interface(*body);
  body->damage.base()->hit_points.set_max(100000);
  body->damage.base()->hit_points.set(100000);
  auto* goal = goal_of<bossthug_combat_goal>(*thug);
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";
  EXPECT_EQ(goal->melee_threshhold, 90.0f);

  // He fights: pistol shots at the hero.
  frames(60 * 20, [&] { return shots(pistol) > 0; });
  EXPECT_GT(shots(pistol), 0) << "he shoots his pistol";

  // The test's melee hits, while he can react: some dodged (counting nothing), the rest counted
  // until 90, when he throws the flashbang and hides.
  int dodged = 0, counted = 0;
  bool invulnerable = false, awaiting_roll = false;
  std::vector<std::string> dodges;  // what each dodge started: the roll's clip or the shot's
  damage_interface* d = body->damage.base()->as_registered();
  ASSERT_NE(d, nullptr);
  int wait = 0;
  frames(60 * 60, [&] {
    if ((body->flag_word2 & F2_INVULNERABLE) != 0) invulnerable = true;
    if (awaiting_roll && !goal->dodge_requested) {
      awaiting_roll = false;
      std::string started = "nothing";
      for (ai_action* a : goal->actions) {
        if (auto* roll = dynamic_cast<anim_action*>(a)) started = roll->anim_name.c_str();
        if (dynamic_cast<item_anim_action*>(a) != nullptr) started = "shot";
      }
      dodges.push_back(started);
    }
    if (script_word(0) >= 1.0f) return true;
    if (++wait < 30 || !goal->active || !goal->actions.empty() || goal->damage_taken >= goal->melee_threshhold) {
      return false;
    }
    wait = 0;
    const float before = goal->damage_taken;
    d->apply_damage(hero, 30, DAMAGE_MELEE, body->get_abs_position(), vector3d(0, 0, 1), 0, packed_name(),
                    vector3d(0, 0, 1));
    if (goal->dodge_requested) {
      ++dodged;
      awaiting_roll = true;
      EXPECT_EQ(goal->damage_taken, before) << "a dodged hit counts nothing";
      EXPECT_EQ(d->last_hit.damage, 0);
    } else if (goal->damage_taken > before) {
      ++counted;
    }
    return false;
  });
  EXPECT_GE(counted, 3) << "three counted hits of 30 reach 90";
  EXPECT_GT(dodged, 0) << "some hits dodged (chance 0.4)";
  for (const std::string& started : dodges) {
    // The open yard leaves +x clear: a roll right, or now and then the fall-back shot.
    EXPECT_TRUE(started == "ROLL_R" || started == "shot") << started;
  }
  EXPECT_FALSE(dodges.empty());
  EXPECT_EQ(script_word(0), 1.0f) << "the level's flashbang hook ran once";
  EXPECT_EQ(script_handle(4), body) << "with the thug";
  EXPECT_TRUE(invulnerable) << "invulnerable while he throws";
  EXPECT_EQ(goal->special_action, bossthug_combat_goal::FLASHBANG);
  EXPECT_EQ(goal->thug_state, bossthug_combat_goal::HIDE_STATE) << "he hides";
  EXPECT_EQ(goal->boldness, 0.0f);
  EXPECT_GE(goal->hiding_time, 15.0f);
  EXPECT_LE(goal->hiding_time, 25.0f);
  EXPECT_EQ(goal->damage_taken, 0.0f);
  // Hiding, he does not throw again; the hiding time runs out.
  frames(60 * 5);
  EXPECT_EQ(script_word(0), 1.0f);
  frames(60 * 25, [&] { return goal->thug_state != bossthug_combat_goal::HIDE_STATE; });
  EXPECT_NE(goal->thug_state, bossthug_combat_goal::HIDE_STATE) << "he comes out within 25 s";
  EXPECT_EQ(script_word(0), 1.0f);
  for (const hit_seen& h : hits) {
    EXPECT_GT(h.amount, 0);
    EXPECT_NE(h.kind, 0);
  }
}

TEST_F(SampleLevelRooftop, the_boss_thug_shoots_a_far_hero_and_strikes_a_close_one) {
  ASSERT_NE(hero, nullptr);
  ai_component* thug = post("walker", "BOSSTHUG", open_yard, "M1sample\\ai\\rooftop_thug");
  ASSERT_NE(thug, nullptr);
  entity* pistol = give(*thug, tools::sample_items::rifle, "BOSSTHUG_PISTOL", nullptr, bossthug_pistol_id);
  ASSERT_NE(pistol, nullptr);
  auto* goal = goal_of<bossthug_combat_goal>(*thug);
  ASSERT_NE(goal, nullptr);
  // 12 m off, level with him: far shots.
  put_hero(open_yard + vector3d(0.0f, 0.0f, -12.0f));
  bool far = false, far_shot = false;
  frames(60 * 30, [&] {
    if (goal->thug_state == bossthug_combat_goal::FAR) far = true;
    for (ai_action* a : goal->actions) {
      auto* shot = dynamic_cast<item_anim_action*>(a);
      if (far && shot != nullptr && shot->anim_name == "CAP_YO_ASS") far_shot = true;
    }
    return far_shot && shots(pistol) > 0;
  });
  EXPECT_TRUE(far) << "beyond 8 m he fights from afar";
  EXPECT_TRUE(far_shot) << "with the CAP_YO_ASS pistol shot";
  EXPECT_GT(shots(pistol), 0);
  // Within 2 m: a punch that lands, or the berserk shot.
  bool close = false, struck = false;
  frames(60 * 30, [&] {
    const vector3d at = thug->owner->get_abs_position();
    const vector3d facing = thug->owner->get_abs_po()->get_z_facing();
    put_hero(vector3d(at.x + facing.x * 1.6f, 0.0f, at.z + facing.z * 1.6f));
    if (goal->thug_state == bossthug_combat_goal::CLOSE) close = true;
    if (close && (goal->special_action == bossthug_combat_goal::PUNCH ||
                  goal->special_action == bossthug_combat_goal::PISTOL_SHOT)) {
      struck = true;
    }
    return struck && (goal->special_action != bossthug_combat_goal::PUNCH ||
                      std::any_of(hits.begin(), hits.end(), [](const hit_seen& h) { return h.source == "BOSSTHUG"; }));
  });
  EXPECT_TRUE(close) << "within 2 m, close combat";
  EXPECT_TRUE(struck) << "a punch or the berserk shot";
  for (const hit_seen& h : hits) {
    EXPECT_EQ(h.source, "BOSSTHUG");
    EXPECT_GT(h.amount, 0);
    EXPECT_EQ(h.kind, DAMAGE_MELEE) << "headless, only his punches reach the hero";
  }
}

TEST_F(SampleLevelRooftop, steady_blows_end_the_thugs_and_the_helicopters_fights_and_death_takes_over_and_the_script_hears_of_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(script, nullptr);
  const struct {
    const char* name;
    bool thug;
    int deaths_word;
  } rows[] = {{"the boss thug", true, 8}, {"the helicopter", false, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ai_component* ai = nullptr;
    if (r.thug) {
      put_hero(open_yard + vector3d(0.0f, 0.0f, -6.0f));
      ai = post("walker", "BOSSTHUG", open_yard, "M1sample\\ai\\rooftop_thug");
      ASSERT_NE(ai, nullptr);
      ASSERT_NE(give(*ai, tools::sample_items::rifle, "BOSSTHUG_PISTOL", nullptr, bossthug_pistol_id), nullptr);
      ASSERT_NE(give(*ai, tools::sample_items::grenade, "BOSSTHUG_FLASHBANG", nullptr, "r_flashbang"), nullptr);
    } else {
      put_hero(open_yard);
      ai = arm_helicopter("M1sample\\ai\\rooftop_heli");
      ASSERT_NE(ai, nullptr);
    }
    testing_support::give_hit_points(*ai->owner, 1000);
    const int took = testing_support::beat_until_dead(*ai, hero, [&](int n) { frames(n); });
    EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
    EXPECT_EQ(static_cast<int>(script_word(r.deaths_word)), 1) << "the script heard of the death once";
  }
}

TEST_F(SampleLevelRooftop, a_helicopter_or_thug_without_his_weapons_ends_with_the_fatal_report) {
  ASSERT_NE(hero, nullptr);
  test_support::report_capture reports;
  struct row {
    const char* name;
    const char* id;
    const char* ai_file;
    const char* body;
    const char* rifle_as;    // the item name (helicopter) or hand-held id (thug) the rifle gets; null: none
    const char* grenade_as;  // the same for the grenade
    const char* report;
  } rows[] = {
      {"a helicopter without its machine gun", "ULMAR_A", "M1sample\\ai\\rooftop_heli", "heli", nullptr,
       ulmar_rocket_item, "ULMARCHOPPER_MACHINEGUN item was not added as a brain weapon to ULMAR_A"},
      {"a helicopter without its rocket pod", "ULMAR_B", "M1sample\\ai\\rooftop_heli", "heli", ulmar_machine_gun_item,
       nullptr, "ULMARCHOPPER_ROCKET item was not added as a brain weapon to ULMAR_B"},
      {"a thug without his pistol", "BOSSTHUG_C", "M1sample\\ai\\rooftop_thug", "walker", nullptr, "r_flashbang",
       "Goal 'bossthug_combat' of entity 'BOSSTHUG_C' needs item 'r_m9tactical'"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool heli = std::strcmp(r.body, "heli") == 0;
    test_support::report_capture::debug_output.clear();
    std::string report;
    ai_component* ai = nullptr;
    try {
      ai = post(r.body, r.id, open_yard + vector3d(0.0f, heli ? 15.0f : 0.0f, -25.0f), r.ai_file);
      ASSERT_NE(ai, nullptr);
      if (r.rifle_as != nullptr) {
        give(*ai, tools::sample_items::rifle, (std::string(r.id) + "_RIFLE").c_str(), heli ? r.rifle_as : nullptr, heli ? nullptr : r.rifle_as);
      }
      if (r.grenade_as != nullptr) {
        give(*ai, tools::sample_items::grenade, (std::string(r.id) + "_GRENADE").c_str(), heli ? r.grenade_as : nullptr, heli ? nullptr : r.grenade_as);
      }
      frames(60 * 60);
    } catch (const fatal_trap&) {
      report = test_support::report_capture::debug_output;
    }
    EXPECT_NE(report.find(r.report), std::string::npos) << report;
    // Out of the fight, so that the next row's report is its own.
    if (ai != nullptr) ai->set_flags(ai_interface::ACTIVE, false);
  }
}

TEST_F(SampleLevelRooftop, after_the_unload_no_helicopter_or_thug_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(arm_helicopter("M1sample\\ai\\rooftop_heli"), nullptr);
  ai_component* thug = post("walker", "BOSSTHUG", open_yard + vector3d(6.0f, 0.0f, 0.0f), "M1sample\\ai\\rooftop_thug");
  ASSERT_NE(thug, nullptr);
  give(*thug, tools::sample_items::rifle, "BOSSTHUG_PISTOL", nullptr, bossthug_pistol_id);
  frames(60 * 6);
  hooks.release();
  heli_ai = nullptr;
  pod = gun_item = nullptr;
  testing_support::expect_unload_leaves_no_ai(world);
}

}  // namespace
}  // namespace zv
