/*
 * Puts a light mech near a target and checks what its combat goal decides: volleys, missiles,
 * punches, spins, dodges and moves. A test builds the mech with mech(), steps the AI so that the
 * goal activates, then reads the goal's state, its listed actions or the recorded locomotion
 * orders. Chances are mostly set to 0 or 1, which takes the luck out of a row. Tests that build a
 * mech per row give it a new body, so timers and requests do not carry over. The reposition clock,
 * the flying grenades and the hero hooks are shared state that the fixture sets up or restores.
 */
#include "enemies/robots/light_mech_combat_goal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/spin_attack_action.h"
#include "ai/actions/weapon_actions.h"
#include "enemies/robots/tests/robots_a_fixture.h"
#include "entity/physics/physical_interface.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/hero_services.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "world/game/testing/recording_board.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

using M = light_mech_combat_goal;

// The two hook functions below capture nothing, so the hero they answer for and his commitment are
// kept at namespace scope. The constructor clears both, so no test inherits another's hero.
entity* the_hero = nullptr;
bool hero_commits = false;

class LightMechCombatGoal : public testing_support::robots_a_test {
protected:
  // Both tables are copied before anything is changed, so the destructor can put them back whole.
  // The reposition clock is static and would otherwise start a test where the last one left it.
  LightMechCombatGoal() : saved_world_(get_world_hooks()), saved_hero_(get_hero_services()) {
    clips({"IDLE", "LEFT_AIM", "RIGHT_AIM", "PUNCH"});
    M::reposition_timer = 3.0f;
    the_hero = nullptr;
    hero_commits = false;
    world_hooks w = get_world_hooks();
    w.get_hero = [](int index) { return index == 0 ? the_hero : nullptr; };
    set_world_hooks(w);
    hero_services h = get_hero_services();
    h.goal_action_committed = [](entity* e) { return e == the_hero && hero_commits; };
    set_hero_services(h);
  }
  // The grenade list is global and holds handles to this test's entities, so it is emptied before
  // they go.
  ~LightMechCombatGoal() override {
    flying_grenades().clear();
    set_hero_services(saved_hero_);
    set_world_hooks(saved_world_);
  }
  // A mech with its ten items and both arm aimers, its target seen at the point.
  M& mech(const std::string& keys = "", const vector3d& at = {0, 0, 8}) {
    // The walk kind's cliff test would end every sidestep in the empty test world.
    loco->kind = locomotion::DIRECT;
    // A launch waits for its animation, so the started launch stays listed a while.
    clips({"LAUNCH"}, 1.0f);
    // Guns are kept in carry order, so left_guns[0] is l_ppc_1. Calling mech twice appends to the
    // lists; a test that compares guns after a second call clears them first.
    for (const char* id : {"l_ppc_1", "l_ppc_2", "l_ppc_3", "l_ppc_4", "r_ppc_1", "r_ppc_2", "r_ppc_3", "r_ppc_4"}) {
      (id[0] == 'l' ? left_guns : right_guns).push_back(carry_gun(id));
    }
    left_launcher = carry_gun("l_missile");
    right_launcher = carry_gun("r_missile");
    arm_aimers();
    M& g = goal<M>("light_mech_combat:", keys);
    aim_at_target();
    put_target(at);
    ai().flags |= 0x800000;
    return g;
  }
  // The started actions of a class over that many frames (each counted once).
  template <class A>
  std::vector<A*> started(M& g, int frames, float dt = 0.1f) {
    std::vector<A*> out;
    for (int i = 0; i < frames; ++i) {
      step(dt);
      for (A* a : listed<A>(g)) {
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
      }
    }
    return out;
  }
  int hit(int kind, int amount, entity* from = nullptr) {
    auto* d = static_cast<damage_interface*>(body->damage.base());
    return d->apply_damage(from, amount, kind, body->get_abs_position(), vector3d(0, 0, 1), 0, packed_name(), vector3d(0, 0, 0));
  }
  // The grenade is owned by entities; the flying list gets only a handle. It is placed before it
  // is listed, so the goal never sees it at a default position.
  grenade* flying(const vector3d& at, const vector3d& velocity, bool on_floor = false) {
    auto* g = new grenade(entity_id::make_unique());
    entities.emplace_back(g);
    g->inactive = false;
    physical_interface& p = create_physical_interface(*g);
    p.velocity = velocity;
    p.on_floor = on_floor;
    po place;
    place.set_position(at);
    g->set_rel_po(place);
    flying_grenades().push_back(entity_handle(g));
    return g;
  }

  std::vector<gun*> left_guns, right_guns;
  gun* left_launcher = nullptr;
  gun* right_launcher = nullptr;
  testing_support::recording_board notes;

private:
  world_hooks saved_world_;
  hero_services saved_hero_;
};

TEST_F(LightMechCombatGoal, every_key_reads_back_by_its_named_value_and_a_clone_keeps_them) {
  struct row {
    const char* key;
    const char* name;
    float fallback;
    const char* value;
    float back;
  };
  // fallback is what a goal without keys reads back, and back is what the written value becomes.
  // The values differ from the fallbacks except for num_guns_active, whose 9 is cut to 4. The
  // three dodge chances share the fallback 0.4 but get 0.5, 0.7 and 0.8, so a swap between them
  // shows.
  const row rows[] = {
      {"comfort_threshhold", "COMFORT_THRESHHOLD", 10.0f, "12", 12.0f},
      {"distance_to_threat", "DISTANCE_TO_THREAT", 0.5f, "0.25", 0.25f},
      {"accuracy", "ACCURACY", 0.8f, "0.9", 0.9f},
      {"firing_delay", "FIRING_DELAY", 0.05f, "0.1", 0.1f},
      {"firing_variance", "FIRING_VARIANCE", 0.02f, "0.03", 0.03f},
      {"ppc_damage", "PPC_DAMAGE", 2.0f, "3.5", 3.5f},
      {"tracking_time", "TRACKING_TIME", 3.0f, "2", 2.0f},
      {"health_threshhold", "HEALTH_THRESHHOLD", 40.0f, "30", 30.0f},
      {"melee_threshhold", "MELEE_THRESHHOLD", 80.0f, "70", 70.0f},
      {"close_range_chance", "CLOSE_RANGE_CHANCE", 0.3f, "0.6", 0.6f},
      {"melee_dodge_chance", "MELEE_DODGE_CHANCE", 0.4f, "0.5", 0.5f},
      {"explosive_dodge_chance", "EXPLOSIVE_DODGE_CHANCE", 0.4f, "0.7", 0.7f},
      {"web_goo_dodge_chance", "WEB_GOO_DODGE_CHANCE", 0.4f, "0.8", 0.8f},
      {"spin_attack_chance", "SPIN_ATTACK_CHANCE", 0.3f, "0.2", 0.2f},
      {"max_y_delta", "MAX_Y_DELTA", 3.0f, "4", 4.0f},
      {"stay_time", "STAY_TIME", 5.0f, "6", 6.0f},
      {"stay_time_var", "STAY_TIME_VAR", 0.0f, "1", 1.0f},
      {"num_rounds", "NUM_ROUNDS", 5.0f, "7", 7.0f},
      {"distance_to_run", "DISTANCE_TO_RUN", 8.0f, "9", 9.0f},
      {"num_guns_active", "NUM_GUNS_ACTIVE", 4.0f, "9", 4.0f},  // an arm has four guns
      {"aim_speed_mod", "AIM_SPEED_MOD", 1.0f, "1.5", 1.5f},
      {"allow_evasion", "ALLOW_EVASION", 1.0f, "0", 0.0f},
  };
  M& plain = goal<M>("light_mech_combat:");
  std::string keys;
  for (const row& r : rows) keys += std::string(r.key) + " " + r.value + " ";
  make_body("MECH2");
  M& g = goal<M>("light_mech_combat:", keys);
  ai_goal* copy = g.clone(&ai_of(target));
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    float v = -1.0f;
    ASSERT_TRUE(plain.get_num(packed_name(r.name), v));
    EXPECT_FLOAT_EQ(v, r.fallback);
    ASSERT_TRUE(g.get_num(packed_name(r.name), v));
    EXPECT_FLOAT_EQ(v, r.back);
    ASSERT_TRUE(copy->get_num(packed_name(r.name), v));
    EXPECT_FLOAT_EQ(v, r.back);
  }
  for (const char* flag : {"FIRE_NOW", "FIRE_MISSILE_NOW"}) {
    float v = -1.0f;
    ASSERT_TRUE(g.get_num(packed_name(flag), v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(g.set_num(packed_name(flag), 1.0f));
    ASSERT_TRUE(g.get_num(packed_name(flag), v));
    EXPECT_EQ(v, 1.0f);
  }
  delete copy;
}

TEST_F(LightMechCombatGoal, a_ready_arm_on_the_targets_side_fires_a_volley_of_its_ppc_guns) {
  struct row {
    vector3d at;
    bool left;
  };
  // Seen from the mech at the origin facing +z, -x lies to its left.
  const row rows[] = {{{-3, 0, 7}, true}, {{4, 0, 6}, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.left ? "left" : "right");
    make_body(r.left ? "MECH_L" : "MECH_R");
    clips({"IDLE", "LEFT_AIM", "RIGHT_AIM"});
    left_guns.clear();
    right_guns.clear();
    M& g = mech("tracking_time 0.5 accuracy 1", r.at);
    // Six frames make 0.6 s, just past the tracking time of 0.5, so one arm has become ready and
    // fired once.
    const std::vector<fire_multiple_action*> volleys = started<fire_multiple_action>(g, 6);
    ASSERT_EQ(volleys.size(), 1u);
    const fire_multiple_action& v = *volleys[0];
    // The defaults show through: five rounds, and a firing delay of 0.05 give or take 0.02, hence
    // 0.03 to 0.07. The shot damage of 2 below is the default ppc_damage written into the gun.
    EXPECT_EQ(v.volleys_left, 5);
    EXPECT_GE(v.interval, 0.03f - 1e-6f);
    EXPECT_LE(v.interval, 0.07f + 1e-6f);
    ASSERT_EQ(v.guns.size(), 4u);
    const std::vector<gun*>& expect = r.left ? left_guns : right_guns;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(v.guns[i].get(), expect[i]);
      EXPECT_EQ(expect[i]->shot_damage, 2);
    }
    EXPECT_EQ(slot(r.left ? 4 : 5), r.left ? "left_aim.anml" : "right_aim.anml");
    aimer* a = find_aimer(r.left ? "L_ARM" : "R_ARM");
    EXPECT_TRUE(a->is_enabled());
    EXPECT_TRUE(same(a->get_aim_point(), r.at));
    EXPECT_EQ(a->get_aim_value(), 50.0f);
  }
}

TEST_F(LightMechCombatGoal, no_active_guns_or_a_target_straight_behind_never_fire) {
  struct row {
    const char* keys;
    vector3d at;
  };
  // The first row has a target on the left that would be fired at but for the missing guns. In the
  // second the target is behind, out of both arms' reach.
  const row rows[] = {{"tracking_time 0.5 num_guns_active 0", {-3, 0, 7}}, {"tracking_time 0.5", {0.2f, 0, -8}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    make_body(r.at.z > 0 ? "MECH_0" : "MECH_B");
    M& g = mech(r.keys, r.at);
    EXPECT_TRUE(started<fire_multiple_action>(g, 100).empty());
    EXPECT_TRUE(listed<item_launch_action>(g).empty());
    EXPECT_EQ(g.fired, false);
  }
  EXPECT_FALSE(find_aimer("L_ARM")->is_enabled()) << "behind: both arms stay down";
  EXPECT_FALSE(find_aimer("R_ARM")->is_enabled());
}

TEST_F(LightMechCombatGoal, fire_now_and_fire_missile_now_fire_the_ready_arm_at_once_whatever_the_tracking_and_distance) {
  struct row {
    const char* flag;
    bool missile;
  };
  const row rows[] = {{"FIRE_NOW", false}, {"FIRE_MISSILE_NOW", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flag);
    make_body(r.flag);
    left_guns.clear();
    right_guns.clear();
    // A tracking time of 100 s keeps the arm from firing by itself, and at about 7.6 m the target
    // is far nearer than the 20 m missiles otherwise need. Whatever fires here comes from the
    // flag.
    M& g = mech("tracking_time 100", {-3, 0, 7});
    EXPECT_TRUE(g.set_num(packed_name(r.flag), 1.0f));
    const std::vector<item_launch_action*> launches = started<item_launch_action>(g, 2);
    const std::vector<fire_multiple_action*> volleys = listed<fire_multiple_action>(g);
    if (r.missile) {
      ASSERT_FALSE(launches.empty());
      EXPECT_EQ(launches[0]->item.get(), left_launcher);
      EXPECT_TRUE(volleys.empty());
    } else {
      EXPECT_TRUE(launches.empty());
      ASSERT_EQ(volleys.size(), 1u);
      EXPECT_EQ(volleys[0]->guns[0].get(), left_guns[0]);
    }
  }
}

TEST_F(LightMechCombatGoal, beyond_20_m_six_ready_arms_in_ten_launch_missiles_and_none_nearer) {
  struct row {
    float distance;
    float lo, hi;
  };
  const row rows[] = {{25.0f, 0.45f, 0.75f}, {15.0f, 0.0f, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    int missiles = 0, volleys = 0;
    // The choice is by chance, so it is sampled over 40 fresh mechs. At 0.6 about 24 of 40 would
    // be missiles, and the band of 0.45 to 0.75 allows 18 to 30; for the nearer row the band is
    // exactly zero.
    for (int round = 0; round < 40; ++round) {
      make_body(("M" + std::to_string(static_cast<int>(r.distance)) + "_" + std::to_string(round)).c_str());
      clips({"IDLE", "LEFT_AIM"});
      M& g = mech("tracking_time 0.1 stay_time 0 accuracy 1", {-2, 0, r.distance});
      steps(2);
      missiles += static_cast<int>(listed<item_launch_action>(g).size());
      volleys += static_cast<int>(listed<fire_multiple_action>(g).size());
      g.deactivate();
    }
    ASSERT_GT(missiles + volleys, 30);
    const float share = static_cast<float>(missiles) / static_cast<float>(missiles + volleys);
    EXPECT_GE(share, r.lo);
    EXPECT_LE(share, r.hi);
  }
}

TEST_F(LightMechCombatGoal, a_hit_cancelled_by_its_chance_leaves_the_hit_points_and_asks_for_a_spin) {
  struct row {
    const char* keys;
    int kind;
    bool cancelled;
  };
  // Kind 3 goes by the melee chance and kind 6 by the explosive one; kind 5 is subject to neither,
  // even with both at 1.
  const row rows[] = {
      {"melee_dodge_chance 1", 3, true},
      {"melee_dodge_chance 0", 3, false},
      {"explosive_dodge_chance 1", 6, true},
      {"explosive_dodge_chance 0", 6, false},
      {"melee_dodge_chance 1 explosive_dodge_chance 1", 5, false},  // other kinds pass
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys + std::string(" kind ") + std::to_string(r.kind));
    make_body(("HIT" + std::to_string(++n)).c_str());
    set_hit_points(100);
    M& g = mech(r.keys);
    // The first step activates the goal, which attaches its damage callback; a hit before that
    // would simply pass. The state is then forced to ENGAGE, so that a change to REPOSITION comes
    // from the hit.
    step();
    g.light_mech_state = M::ENGAGE;
    hit(r.kind, 12, target);
    EXPECT_EQ(hit_points(), r.cancelled ? 100 : 88);
    EXPECT_EQ(g.spin_request, r.cancelled);
    EXPECT_EQ(g.light_mech_state, r.cancelled ? M::REPOSITION : M::ENGAGE);
    // A cancelled hit adds nothing, and kind 5 lowers the hit points by 12 without being counted
    // as accumulated damage.
    EXPECT_EQ(g.accumulated_damage, (r.cancelled || r.kind == 5) ? 0u : 12u);
  }
}

TEST_F(LightMechCombatGoal, an_explosion_from_the_committed_hero_is_never_cancelled) {
  M& g = mech("explosive_dodge_chance 1");
  the_hero = target;
  hero_commits = true;
  step();
  // With the chance at 1 this explosion would be cancelled; the hero's commitment alone lets it
  // through, and 100 drops to 88. The same hit without it leaves 88 standing.
  hit(6, 12, target);
  EXPECT_EQ(hit_points(), 88);
  EXPECT_EQ(g.accumulated_damage, 12u);
  hero_commits = false;
  hit(6, 12, target);
  EXPECT_EQ(hit_points(), 88) << "not committed: cancelled";
}

TEST_F(LightMechCombatGoal, a_cancelled_hit_with_the_spin_chance_spins_for_30_and_otherwise_dodges) {
  struct row {
    const char* keys;
    bool spins;
  };
  const row rows[] = {{"melee_dodge_chance 1 spin_attack_chance 1", true}, {"melee_dodge_chance 1 spin_attack_chance 0", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    make_body(r.spins ? "SPINNER" : "DODGER");
    notes.notices.clear();
    M& g = mech(r.keys);
    step();
    g.light_mech_state = M::ENGAGE;
    loco->orders.clear();
    // The hit only leaves a request. The next step settles it as a spin or a sidestep, by
    // spin_attack_chance, and clears it in both cases.
    hit(3, 12, target);
    step();
    const std::vector<spin_attack_action*> spins = listed<spin_attack_action>(g);
    ASSERT_EQ(spins.size(), r.spins ? 1u : 0u);
    if (r.spins) {
      EXPECT_FLOAT_EQ(spins[0]->spin_damage, 30.0f);
      ASSERT_EQ(notes.notices.size(), 1u);
      EXPECT_EQ(notes.notices[0].text, "HEY LOOK! I'M SPINNING!!!");
      EXPECT_EQ(ai().melee_partner.get(), target);
    } else {
      EXPECT_TRUE(ai().is_jockeying()) << "dodging to a side";
      EXPECT_TRUE(notes.notices.empty());
    }
    EXPECT_FALSE(g.spin_request);
  }
}

TEST_F(LightMechCombatGoal, a_committed_hero_in_front_within_30_m_is_sidestepped_below_the_dodge_chance) {
  struct row {
    const char* keys;
    vector3d hero_at;
    bool facing_mech;
    bool sidesteps;
  };
  const row rows[] = {
      {"explosive_dodge_chance 1 spin_attack_chance 0", {0, 0, 20}, true, true},
      {"explosive_dodge_chance 0 spin_attack_chance 0", {0, 0, 20}, true, false},
      {"explosive_dodge_chance 1 spin_attack_chance 0", {0, 0, 20}, false, false},  // the mech behind him
      {"explosive_dodge_chance 1 spin_attack_chance 0", {0, 0, 31}, true, false},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.keys) + " at " + std::to_string(r.hero_at.z) + (r.facing_mech ? " facing" : " away"));
    make_body(("SIDE" + std::to_string(++n)).c_str());
    M& g = mech(r.keys + std::string(" stay_time 0"), r.hero_at);
    // The mech stands at the origin, so a hero on +z turned by pi faces it; unturned he looks away
    // along +z.
    po p;
    p.make_rotate_y(r.facing_mech ? 3.1415927f : 0.0f);
    p.set_position(r.hero_at);
    target->set_rel_po(p);
    the_hero = target;
    hero_commits = true;
    step();
    EXPECT_EQ(g.hero_attack_dodge, r.sidesteps);
    std::vector<testing_support::recording_locomotion::order> m = moves();
    if (r.sidesteps) {
      ASSERT_FALSE(m.empty());
      const float side = std::fabs(m.back().point.x);
      EXPECT_GE(side, 4.0f - 1e-4f);
      EXPECT_LE(side, 8.0f + 1e-4f);
      EXPECT_NEAR(m.back().point.z, 0.0f, 1e-4f);
      ai().flags |= 0x40;  // there
      step();
      EXPECT_FALSE(g.hero_attack_dodge);
      EXPECT_GE(g.spin_cooldown, 2.0f - 1e-4f);
    } else if (r.hero_at.z < 30 && r.facing_mech) {
      // The hero was in front and near, but the chance of 0 refused the sidestep: the cooldown is
      // drawn from 3 to 5 s, less up to two frames of counting down.
      EXPECT_GE(g.spin_cooldown, 3.0f - 0.2f) << "only the cooldown is re-armed";
      EXPECT_LE(g.spin_cooldown, 5.0f);
    }
  }
}

TEST_F(LightMechCombatGoal, the_hero_goals_own_combo_in_front_within_30_m_is_sidestepped) {
  const struct {
    const char* name;
    bool attacks;
  } rows[] = {{"the hero starts a combo", true}, {"the hero only stands there", false}};
  // The hero's real goal, read through the real hero services (the fixture gives the table back).
  the_hero = target;
  ai_component& their = ai_of(target);
  auto* hero_goal = new zelvan_ai_goal(&their, false, false, false);
  their.add_goal(hero_goal);
  // This replaces the constructor's goal_action_committed stub, so hero_commits plays no part here
  // and the answer comes from the hero's own goal.
  install_zelvan_ai_goal();
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    make_body(("REAL_HERO_SIDE" + std::to_string(++n)).c_str());
    M& g = mech("explosive_dodge_chance 1 spin_attack_chance 0 stay_time 0", {0, 0, 20});
    po p;
    p.make_rotate_y(3.1415927f);
    p.set_position({0, 0, 20});
    target->set_rel_po(p);
    if (r.attacks) hero_goal->start_attack(melee_attack_action::cache::acquire(hero_goal));
    step();
    EXPECT_EQ(g.hero_attack_dodge, r.attacks);
    // One hero goal serves both rows; a combo still held would make the standing hero look like an
    // attacker.
    hero_goal->release_all_actions();
  }
}

TEST_F(LightMechCombatGoal, an_approaching_projectile_within_its_radius_and_10_is_dodged_by_chance) {
  struct row {
    const char* keys;
    vector3d at;
    vector3d velocity;
    bool on_floor;
    bool dodges;
  };
  // The mech is at the origin and the grenade behind it on -z: 14 is inside 5 + 10 and 16 outside.
  // Velocity +3 in z brings it nearer, -3 takes it away, and a resting one counts as approaching.
  // On a floor 0.5 doubles to 1, a sure dodge, while 0 doubled stays 0.
  const row rows[] = {
      {"web_goo_dodge_chance 1", {0, 0, -14}, {0, 0, 0}, false, true},
      {"web_goo_dodge_chance 1", {0, 0, -16}, {0, 0, 0}, false, false},  // beyond 5 + 10
      {"web_goo_dodge_chance 1", {0, 0, -14}, {0, 0, -3}, false, false}, // moving away
      {"web_goo_dodge_chance 1", {0, 0, -14}, {0, 0, 3}, false, true},
      {"web_goo_dodge_chance 0.5", {0, 0, -14}, {0, 0, 0}, true, true},  // doubled on a floor
      {"web_goo_dodge_chance 0", {0, 0, -14}, {0, 0, 0}, true, false},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.keys) + " z " + std::to_string(r.at.z) + " v " + std::to_string(r.velocity.z));
    make_body(("GOO" + std::to_string(++n)).c_str());
    flying_grenades().clear();
    // The tracking time of 100 s keeps the mech from firing, so REPOSITION cannot come from a
    // volley that has ended.
    M& g = mech(r.keys + std::string(" tracking_time 100"), {-3, 0, 7});
    flying(r.at, r.velocity, r.on_floor);
    step();
    EXPECT_EQ(g.light_mech_state == M::REPOSITION, r.dodges);
    if (r.dodges) {
      EXPECT_GE(g.dodge_cooldown, 2.5f - 0.1f);
      EXPECT_LE(g.dodge_cooldown, 3.5f);
      EXPECT_TRUE(ai().is_jockeying());
    }
  }
}

// 4.4 squared is 19.36, under 20, while 4.6 squared is 21.16. The target 2 m up is near too, but
// not at the mech's height, so the mech repositions instead of punching.
TEST_F(LightMechCombatGoal, a_near_target_at_its_height_is_punched_and_the_near_band_compares_with_twice_the_comfort) {
  struct row {
    vector3d at;
    int32_t state;
  };
  // d2 < 2 x 10 = 20 is near; 4.6 m (d2 21) is mid already.
  const row rows[] = {{{0, 0, 4.4f}, M::PUNCH}, {{0, 2.0f, 3.5f}, M::REPOSITION}, {{0, 0, 4.6f}, M::ENGAGE}};
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.at.y + r.at.z);
    make_body(("NEAR" + std::to_string(++n)).c_str());
    clips({"PUNCH"});
    M& g = mech("", r.at);
    step();
    EXPECT_EQ(g.light_mech_state, r.state);
    if (r.state == M::PUNCH) {
      step();
      const std::vector<melee_strike_action*> s = listed<melee_strike_action>(g);
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s[0]->damage_kind, 3);
      EXPECT_EQ(ai().melee_partner.get(), target);
      EXPECT_EQ(slot(7), "punch.anml");
    }
  }
}

TEST_F(LightMechCombatGoal, a_badly_hurt_mech_runs_to_a_point_around_its_first_target_and_forgets_the_damage) {
  M& g = mech("melee_dodge_chance 0 tracking_time 100", {-3, 0, 7});
  step();
  ASSERT_EQ(g.light_mech_state, M::ENGAGE);
  // Seven hits of 12 add up to 84, past the default melee_threshhold of 80; six would stop at 72.
  // The dodge chance of 0 lets them all through, since a cancelled hit is not added.
  for (int i = 0; i < 7; ++i) hit(3, 12, target);
  ASSERT_EQ(g.accumulated_damage, 84u);
  loco->orders.clear();
  step();
  EXPECT_EQ(g.accumulated_damage, 0u);
  EXPECT_TRUE(g.moving);
  EXPECT_FALSE(g.hurt_evade);
  std::vector<testing_support::recording_locomotion::order> m = moves();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_FLOAT_EQ(m[0].radius, 1.0f);
  // The point lies within 20 m of the target at (-3, 0, 7) on x and on z, so the checks measure
  // from there, not from the mech.
  EXPECT_LE(std::fabs(m[0].point.x + 3.0f), 20.0f);
  EXPECT_LE(std::fabs(m[0].point.z - 7.0f), 20.0f);
  EXPECT_LE(std::fabs(m[0].point.y), 0.2f + 1e-4f);
  EXPECT_FALSE(m[0].run) << "the target is within distance_to_run";
}

TEST_F(LightMechCombatGoal, after_a_volley_it_waits_for_the_clock_moves_in_front_of_its_target_and_decides_again_there) {
  M& g = mech("tracking_time 0.5 accuracy 1 stay_time 0 close_range_chance 0", {-3, 0, 7});
  int frames = 0;
  while (g.light_mech_state != M::REPOSITION && frames < 100) {
    step();
    ++frames;
  }
  ASSERT_EQ(g.light_mech_state, M::REPOSITION) << "the volley has ended";
  EXPECT_TRUE(g.fired);
  loco->orders.clear();
  // 0.25 s lasts two steps of 0.1, leaving 0.05; the third takes the clock below zero and the move
  // is ordered.
  M::reposition_timer = 0.25f;
  step();
  EXPECT_TRUE(moves().empty()) << "the shared clock still runs";
  step();
  step();
  std::vector<testing_support::recording_locomotion::order> m = moves();
  ASSERT_EQ(m.size(), 1u);
  // The target stands at z 7 and half of the default comfort_threshhold of 10 is 5, hence z 12.
  EXPECT_TRUE(same(m[0].point, vector3d(-3, 0, 12))) << "half the comfort distance before the target";
  EXPECT_TRUE(g.moving);
  EXPECT_FALSE(g.fired);
  EXPECT_FLOAT_EQ(M::reposition_timer, 3.0f);
  ai().flags |= 0x40;  // arrived
  // The order put the clock back to 3 s: 29 steps use 2.9 and the mech still waits, two more make
  // 3.1 and it decides again.
  steps(29);
  EXPECT_EQ(g.light_mech_state, M::REPOSITION);
  steps(2);
  EXPECT_NE(g.light_mech_state, M::REPOSITION);
  EXPECT_FALSE(g.moving);
}

TEST_F(LightMechCombatGoal, two_mechs_share_one_reposition_clock) {
  M& a = mech("stay_time 100");
  make_body("MECH_TWO");
  M& b = mech("stay_time 100");
  a.light_mech_state = M::REPOSITION;
  b.light_mech_state = M::REPOSITION;
  M::reposition_timer = 3.0f;
  a.think(0.5f);
  b.think(0.5f);
  EXPECT_FLOAT_EQ(M::reposition_timer, 2.0f);
}

TEST_F(LightMechCombatGoal, a_target_removed_mid_fight_reads_as_gone_and_the_volley_guns_are_reread) {
  M& g = mech("tracking_time 0.5 accuracy 1", {-3, 0, 7});
  // left_guns[1] dangles from here on, so the test counts the volley's guns and does not read that
  // list again.
  delete left_guns[1];
  steps(6);
  std::vector<fire_multiple_action*> v = listed<fire_multiple_action>(g);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]->guns.size(), 3u) << "a destroyed gun stays out of the volley";
  remove(target);
  target = nullptr;
  steps(5);
  EXPECT_EQ(g.remembered_target.get(), nullptr);
  EXPECT_EQ(g.activation_target.get(), nullptr);
  EXPECT_EQ(g.compute_priority(0.1f), 0.0f);
}

TEST_F(LightMechCombatGoal, a_mech_destroyed_while_active_leaves_no_damage_callback_behind) {
  M& g = mech("melee_dodge_chance 1");
  step();
  ASSERT_TRUE(g.damage_callback.attached());
  signal* s = body->get_signal(entity::DAMAGED);
  const size_t with = s->callbacks().size();
  // The goal leaves the AI's list and current_goal first, so that the AI does not reach it after
  // the delete. From there on g must not be used.
  ai().goals.erase(std::find(ai().goals.begin(), ai().goals.end(), &g));
  ai().current_goal = nullptr;
  delete &g;
  EXPECT_EQ(s->callbacks().size(), with - 1);
  // The chance was 1, so a callback left behind would have cancelled this hit.
  EXPECT_EQ(hit(3, 12, target), 12) << "nothing cancels it now";
  // A deactivated goal has removed it already.
  M& again = goal<M>("light_mech_combat:", "melee_dodge_chance 1");
  step();
  again.deactivate();
  EXPECT_FALSE(again.damage_callback.attached());
  EXPECT_EQ(s->callbacks().size(), with - 1);
}

}  // namespace
}  // namespace zv
