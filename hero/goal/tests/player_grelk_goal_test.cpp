// The glider-riding character's goal: its tuning, the glider call, the bladewing release, dismissal
// and return, the gourdel bombs and missiles with their limits and late payment, the speed dash,
// the missile request and the fall-through to the hero's own action choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/actions/anim_actions.h"
#include "ai/goals/goal_factory.h"
#include "ai/goals/stand_in_goal.h"
#include "ai/component/ai_teams.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/senses/ai_scanner.h"
#include "entity/damage/damage_interface.h"
#include "hero/goal/player_grelk_actions.h"
#include "hero/goal/player_grelk_goal.h"
#include "hero/goal/tests/goal_fixture.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"

namespace zv {
namespace {

using M = zelvan_mode;

// Each test shares one weapon double and works on the rider made last, because make_rider
// reassigns hero. The usual course of a test is make_rider, set_webbing, frame for the button
// press, then run_actions for the moment the animation would release something. Work done in the
// goal's update, such as the distance check on bladewings or the glider's seat, needs an explicit
// call to update.
class PlayerGrelkGoal : public testing_support::goal_test {
protected:
  // The rider standing in RUN with his four weapons and five bladewings, his goal active.
  player_grelk_goal& make_rider(const std::string& keys = "", const char* name = "GRELK") {
    // The rider's name is also the prefix of his weapons' and bladewings' ids, so a test that
    // makes several riders gives each a different name.
    conglomerate* c = make_conglomerate(name, {"BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD", "BIP01 PELVIS",
                                               "BIP01 L CALF", "BIP01 R CALF", "BIP01 L FOOT", "BIP01 R FOOT"});
    hero = c;
    c->set_abs_position(vector3d(0, 1, 0));
    c->get_extension().geometry = new testing_support::placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    create_physical_interface(*c).on_floor = true;
    // These item names are the keys by which weapon() finds an item again. Marking each as a
    // thrower in the double happens before the item is handed to the rider.
    for (const char* item : {"proximity_grenade", "guided_gourdel", "mirv_grenade", "gourdel_missile"}) {
      auto* w = new testing_support::fake_item(entity_id((std::string(name) + "_" + item).c_str()), 0, true);
      w->item_name = pooled_string(item);
      weapons[*w].thrower = true;
      c->add_item(w);
    }
    ai_component& ai = ai_of(c);
    // The keys are spliced into the goal's own chunk and go through the real reader. Without keys
    // the goal keeps its defaults, and the costs in the tests below rest on them. The three
    // closing words end the goal, the goals list and the whole block.
    read(ai, "locomotion: type zelvan chunkend goals: player_grelk: " + keys + " chunkend chunkend chunkend");
    auto* g = dynamic_cast<player_grelk_goal*>(ai.find_goal(packed_name("ZELVANX")));
    EXPECT_NE(g, nullptr);
    // The bladewings are adopted by hand after the goal is read. Each gets its ai component first,
    // since adoption disables that ai, sets its team and gives it goals.
    for (int i = 0; i < player_grelk_goal::bladewing_count; ++i) {
      entity* b = make_entity((std::string(name) + "_WING" + std::to_string(i)).c_str());
      ai_of(b);
      g->adopt_bladewing(b);
      wings.push_back(b);
    }
    // One advance activates the goal. The mode is set after it, previous and current alike, so a
    // test starts settled in RUN.
    ai.frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = M::RUN;
    return *g;
  }
  entity* weapon(const char* item) { return hero->get_item_by_name(pooled_string(item)); }
  // One frame of the goal's own choice with these buttons pressed (and the others up).
  void frame(player_grelk_goal& g, std::initializer_list<axis_button*> pressed, std::initializer_list<axis_button*> held = {},
             float dt = 0.05f) {
    // Each of the seven buttons is cleared before it is set, so nothing pressed in an earlier
    // frame carries over. A press sets both down and positive, while a held button has down alone;
    // code that waits for a fresh press therefore ignores held ones.
    for (axis_button* b : {&g.buttons.web, &g.buttons.punch, &g.buttons.kick, &g.buttons.jump, &g.buttons.modifier,
                           &g.glider_button, &g.bladewing_button}) {
      b->down = b->positive = 0;
      for (axis_button* p : pressed) {
        if (p == b) b->down = b->positive = 1;
      }
      for (axis_button* h : held) {
        if (h == b) b->down = 1;
      }
    }
    // The choice is called directly, without the ai's whole frame, so actions started here do not
    // advance until run_actions.
    g.choose_action(dt);
  }
  // The running action's update until it is done (the animation raising its event first).
  static void run_actions(player_grelk_goal& g, entity* e) {
    // The signal has to be up before the update, because the release from the hand waits for it.
    // The loop walks a copy of the list, since an action that finishes during its update may leave
    // g.actions and invalidate its iterators.
    e->raise_signal(entity::ANIM_ACTION);
    for (ai_action* a : std::vector<ai_action*>(g.actions.begin(), g.actions.end())) a->update(0.05f);
  }

  testing_support::weapon_double weapons;
  std::vector<entity*> wings;
};

// Covers how the goal is configured: keys read from text, the same values by name, the recharge
// hidden in compute_priority, and which values a clone takes along.
TEST_F(PlayerGrelkGoal, its_keys_come_first_the_hero_keys_follow_and_a_clone_skips_two_of_them) {
  player_grelk_goal& g = make_rider(
      "bladewing_cost 6 prox_gourdel_cost 11 guided_gourdel_cost 12 mirv_gourdel_cost 13 rocket_gourdel_cost 14 "
      "speed_attack_cost 8 speed_attack_damage 30 using_tamm web_cost_mod 2");
  const struct {
    const char* name;
    float value;
  } names[] = {{"BLADEWING_COST", 6}, {"PROX_GOURDEL_COST", 11}, {"GUIDED_GOURDEL_COST", 12}, {"MIRV_GOURDEL_COST", 13},
               {"ROCKET_GOURDEL_COST", 14}, {"SPEED_ATTACK_COST", 8}, {"SPEED_ATTACK_DAMAGE", 30}, {"WEB_COST_MOD", 2}};
  for (const auto& n : names) EXPECT_EQ(num(g, n.name), n.value) << n.name;
  EXPECT_TRUE(g.uses_alt_costume());
  // The field is an integer, so -7.9 becomes -7 and not -8.
  EXPECT_TRUE(g.set_num(packed_name("speed_attack_damage"), -7.9f));
  EXPECT_EQ(g.speed_attack_damage, -7) << "toward zero";

  EXPECT_EQ(g.type_name, packed_name("ZELVANX"));
  EXPECT_TRUE(g.rides_glider());
  EXPECT_FALSE(g.can_web_dome() || g.can_web_spikes() || g.can_impact_web() || g.sixth_capability());
  for (int i = 0; i < zelvan_ai_goal::ABILITY_COUNT; ++i) EXPECT_EQ(g.ability_enabled[i], 0) << i;
  // The recharge runs with the goal's priority: 1.25 a second up to 15.
  g.set_webbing(10.0f);
  // Asking for the priority has a side effect: it adds 1.25 times the elapsed time to the webbing.
  // One second takes 10 to 11.25, and 14.5 would reach 15.75 but stops at 15. A value already
  // above 15 is left alone, not cut down, so 20 stays 20.
  EXPECT_EQ(g.compute_priority(1.0f), 1.0f);
  EXPECT_NEAR(g.webbing_value, 11.25f, 1e-4f);
  g.set_webbing(14.5f);
  g.compute_priority(1.0f);
  EXPECT_NEAR(g.webbing_value, 15.0f, 1e-4f);
  g.set_webbing(20.0f);
  g.compute_priority(1.0f);
  EXPECT_NEAR(g.webbing_value, 20.0f, 1e-4f) << "no recharge above 15";
  EXPECT_TRUE(g.buttons.classic_override) << "classic controls never in force";
  EXPECT_TRUE(get_hero_services().is_glider_rider(hero));
  EXPECT_TRUE(get_hero_services().is_alternate_rider(hero));

  // The clone is made for the same ai but is not put in its goal list, so the test owns it and
  // deletes it.
  auto* copy = dynamic_cast<player_grelk_goal*>(g.clone(&hero_ai()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->prox_gourdel_cost, 11.0f);
  EXPECT_EQ(copy->rocket_gourdel_cost, 14.0f);
  EXPECT_EQ(copy->speed_attack_damage, -7);
  EXPECT_EQ(copy->web_cost_mod, 2.0f);
  // The source was read with a cost of 6, yet the clone has the default of 5. Anyone relying on a
  // tuned bladewing cost has to set it again on the clone.
  EXPECT_EQ(copy->bladewing_cost, 5.0f) << "not copied";
  EXPECT_EQ(copy->using_tamm, 0) << "not copied";
  delete copy;
}

// The steps build on one another: the bladewings released in the second and third are the two
// dismissed in the fourth. A release costs 5, so 10 becomes 5. Dismissal gives back half of that
// for each, so 4 + 2 * 2.5 makes 9. It needs no energy of its own, as 4 would not pay for a
// release.
TEST_F(PlayerGrelkGoal, the_bladewing_button_releases_one_bladewing_if_affordable_and_the_modifier_dismisses_them_for_half) {
  player_grelk_goal& g = make_rider();
  clip(hero, "RELEASE_R", "release_r", 1.0f);
  clip(hero, "RELEASE_L", "release_l", 1.0f);
  const struct {
    const char* what;
    float webbing;
    bool modifier;
    size_t active_after;
    float webbing_after;
    const char* anim;  // on channel 7 after the press ("" none)
  } steps[] = {
      {"4 web: nothing", 4.0f, false, 0, 4.0f, ""},
      {"10 web: the right hand releases one", 10.0f, false, 1, 5.0f, "release_r"},
      {"then the left hand", 10.0f, false, 2, 5.0f, "release_l"},
      {"4 web and the modifier: both dismissed, 2.5 back each", 4.0f, true, 2, 9.0f, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // The previous step's action and its animation are removed first. A leftover action would
    // block the press, and a leftover animation would make the check for an empty channel 7 fail.
    g.release_all_actions();
    hero->kill_anim(7);
    g.set_webbing(s.webbing);
    if (s.modifier) {
      frame(g, {&g.bladewing_button}, {&g.buttons.modifier});
    } else {
      frame(g, {&g.bladewing_button});
    }
    EXPECT_EQ(on(7), s.anim);
    // The press only starts the release animation. The bladewing leaves and the cost is taken
    // during the action's update, so both are checked after this call.
    run_actions(g, hero);
    EXPECT_EQ(g.active_bladewings.size(), s.active_after);
    EXPECT_NEAR(g.webbing_value, s.webbing_after, 1e-4f);
  }
  // Dismissed bladewings stay in the active list although they are dead, which is why the last
  // step still counts two. Code walking the list must expect dead entries.
  for (const entity_handle& h : g.active_bladewings) EXPECT_FALSE(h->is_alive()) << "dismissed: killed";
}

// Follows one bladewing through its cycle: hidden and disabled while idle, shown and enabled at
// launch, then back in the idle list on its fade-out signal. The two lists together keep holding
// five.
TEST_F(PlayerGrelkGoal, a_released_bladewing_flies_from_above_the_rider_and_returns_to_the_idle_list_once) {
  player_grelk_goal& g = make_rider();
  // The front of the idle list is the next to be launched, so this one can be examined beforehand
  // and recognised afterwards.
  entity* first = g.idle_bladewings.front().get();
  EXPECT_FALSE(first->is_visible());
  EXPECT_EQ(ai_of(first).get_disable_count(), 1);
  EXPECT_EQ(ai_of(first).team, team_bit("GOOD_7"));
  EXPECT_NE(ai_of(first).find_goal(packed_name("FOLLOW")), nullptr);
  EXPECT_NE(ai_of(first).find_goal(packed_name("BLADEWING_COMBAT")), nullptr);
  EXPECT_NE(ai_of(first).find_goal(packed_name("BLADEWING_REPAIR")), nullptr);
  // The maximum and the current value differ on purpose in these checks: 666 is the ceiling, while
  // 5 is what the bladewing really has to lose.
  EXPECT_EQ(first->damage->hit_points.max, 666);
  EXPECT_EQ(first->damage->hit_points.value, 5) << "made with 5 hit points, given back at each release";

  g.set_webbing(50.0f);
  // Wounding it while idle shows that the launch restores its 5 hit points, so damage does not
  // carry over from one flight to the next.
  first->damage->hit_points.set(1);
  // Launching directly skips the button and the hand animation, but the cost is still taken here:
  // 50 - 5 leaves 45.
  g.launch_bladewing();
  ASSERT_EQ(g.active_bladewings.size(), 1u);
  EXPECT_EQ(g.active_bladewings.front().get(), first);
  EXPECT_EQ(g.idle_bladewings.size(), 4u);
  EXPECT_EQ(g.webbing_value, 45.0f);
  EXPECT_EQ(first->damage->hit_points.value, 5);
  EXPECT_TRUE(first->is_visible());
  EXPECT_EQ(ai_of(first).get_disable_count(), 0);
  // The rider stands at height 1, so 1.5 above him is 2.5.
  EXPECT_NEAR(first->get_abs_position().y, 2.5f, 1e-4f) << "1.5 above the rider";

  // The fade-out returns it once; a second one, or one of an idle bladewing, changes nothing.
  first->raise_signal(entity::FADED_OUT);
  EXPECT_TRUE(g.active_bladewings.empty());
  EXPECT_EQ(g.idle_bladewings.size(), 5u);
  // Returning is safe to repeat: a bladewing that is not in the active list is ignored. Without
  // that, a second call would put the same one in the idle list twice and it could be launched
  // while already flying.
  g.return_bladewing(first);
  g.return_bladewing(g.idle_bladewings.front().get());
  EXPECT_EQ(g.idle_bladewings.size(), 5u);
  EXPECT_TRUE(g.active_bladewings.empty());

  // With none idle, or too little energy, nothing goes.
  g.set_webbing(4.0f);
  g.launch_bladewing();
  EXPECT_TRUE(g.active_bladewings.empty());
}

// The repair goal's class lives above the hero: whoever builds it installs its maker by type.
class repair_double : public ai_goal {
public:
  explicit repair_double(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("BLADEWING_REPAIR"); }
  ai_goal* clone(ai_component* new_owner) override { return new repair_double(new_owner); }
  float compute_priority(float) override { return priority = 0.0f; }
};
// A plain function, because the maker is installed as a function pointer.
ai_goal* make_repair_double(ai_component* owner) { return new repair_double(owner); }

TEST_F(PlayerGrelkGoal, the_bladewings_repair_goal_is_made_by_its_type_maker_when_one_is_installed_else_a_stand_in) {
  struct row {
    bool installed;
    bool real;
  };
  for (const row r : {row{true, true}, row{false, false}}) {
    SCOPED_TRACE(r.installed);
    ASSERT_TRUE(set_unlabelled_goal_maker("BLADEWING_REPAIR", r.installed ? make_repair_double : nullptr));
    // The two rows run in one test, so each rider has his own name to keep the ids apart.
    player_grelk_goal& g = make_rider("", r.installed ? "GRELK_A" : "GRELK_B");
    for (const entity_handle& b : g.idle_bladewings) {
      ai_goal* repair = ai_of(b.get()).find_goal(packed_name("BLADEWING_REPAIR"));
      ASSERT_NE(repair, nullptr);
      EXPECT_EQ(dynamic_cast<repair_double*>(repair) != nullptr, r.real);
      EXPECT_EQ(dynamic_cast<stand_in_goal*>(repair) != nullptr, !r.real);
    }
  }
  // The installed maker outlives the rider, so the test leaves none behind for those that follow.
  set_unlabelled_goal_maker("BLADEWING_REPAIR", nullptr);
}

// The limit is a strict comparison, measured from the rider's position: 50 is kept and 50.01 is
// killed. The check belongs to update, not to the choice of action.
TEST_F(PlayerGrelkGoal, a_bladewing_farther_than_fifty_units_is_killed) {
  player_grelk_goal& g = make_rider();
  // Enough for both launches at 5 each, so a missing second bladewing cannot be a matter of
  // energy.
  g.set_webbing(100.0f);
  g.launch_bladewing();
  g.launch_bladewing();
  entity* at_fifty = g.active_bladewings[0].get();
  entity* beyond = g.active_bladewings[1].get();
  at_fifty->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 50.0f));
  beyond->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 50.01f));
  g.update(0.05f);
  EXPECT_TRUE(at_fifty->is_alive()) << "exactly 50: kept";
  EXPECT_FALSE(beyond->is_alive());
}

// Each row presses one button with the modifier held. The rows put the limits at two proximity
// grenades, one guided gourdel and three missiles, and a press at the limit starts no action and
// costs nothing. The costs are the goal's defaults, 15, 20, 20 and 10.
TEST_F(PlayerGrelkGoal, the_gourdel_weapons_keep_their_live_limits_aims_and_hands_and_pay_when_they_leave_the_hand) {
  const struct {
    const char* what;
    const char* item;
    int button;  // 0 punch, 1 web, 2 jump, 3 kick
    int live;    // live projectiles before the press
    bool starts;
    float cost;
    const char* limb;
    float ahead;  // the aim's distance ahead of the rider (no target)
  } rows[] = {
      {"punch: the proximity grenade", "proximity_grenade", 0, 1, true, 15.0f, "BIP01 R HAND", 10.0f},
      {"punch with two live", "proximity_grenade", 0, 2, false, 0.0f, "", 0.0f},
      {"web: the guided gourdel", "guided_gourdel", 1, 0, true, 20.0f, "BIP01 L HAND", 500.0f},
      {"web with one live", "guided_gourdel", 1, 1, false, 0.0f, "", 0.0f},
      {"jump: the mirv grenade", "mirv_grenade", 2, 0, true, 20.0f, "BIP01 L HAND", 15.0f},
      {"kick: the missile", "gourdel_missile", 3, 2, true, 10.0f, "BIP01 R HAND", 500.0f},
      {"kick with three live", "gourdel_missile", 3, 3, false, 0.0f, "", 0.0f},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The double keeps its record across riders, so it is emptied for each row; otherwise the
    // count of one launch would include earlier rows.
    weapons.launches.clear();
    player_grelk_goal& g = make_rider("", ("RIDER_" + std::to_string(n++)).c_str());
    entity* item = weapon(r.item);
    // The number of live projectiles is simply told to the double, so no earlier shots have to be
    // played out to reach a limit.
    weapons[*item].live = r.live;
    g.set_webbing(50.0f);
    // The order of this array has to match the numbers in the button column of the table.
    axis_button* const buttons[4] = {&g.buttons.punch, &g.buttons.web, &g.buttons.jump, &g.buttons.kick};
    frame(g, {buttons[r.button]}, {&g.buttons.modifier});
    ASSERT_EQ(!g.actions.empty(), r.starts);
    if (!r.starts) continue;
    EXPECT_EQ(weapons[*item].limb, pooled_string(r.limb));
    EXPECT_EQ(g.webbing_value, 50.0f) << "nothing paid before the release";
    // The first run raises the animation's event, which launches the projectile and takes the
    // cost. The second run below raises the same event again and must take nothing more.
    run_actions(g, hero);
    ASSERT_EQ(weapons.launches.size(), 1u);
    EXPECT_NEAR(g.webbing_value, 50.0f - r.cost, 1e-4f);
    run_actions(g, hero);
    EXPECT_NEAR(g.webbing_value, 50.0f - r.cost, 1e-4f) << "paid once";
    // Launches aim at the point ahead; the double's lob onto a point at the rider's height
    // rises at 0.49 per unit of distance.
    const testing_support::weapon_launch& l = weapons.launches.front();
    // The two kinds leave different traces in the double: a launched weapon records the point it
    // was aimed at, a thrown one its starting velocity. For the proximity grenade, 10 ahead gives
    // 0.49 * 10 = 4.9 upward, and for the mirv 15 ahead gives 7.35.
    const bool launched = r.item == std::string("guided_gourdel") || r.item == std::string("gourdel_missile");
    if (launched) {
      EXPECT_NEAR(l.target_point.z, r.ahead, 1e-2f);
    } else {
      EXPECT_NEAR(l.velocity.y, 0.49f * r.ahead, 1e-2f);
    }
  }
}

// Three conditions guard a gourdel, tried one after another with the mirv: the modifier, its cost
// of 20, and no action already running.
TEST_F(PlayerGrelkGoal, the_gourdels_need_the_modifier_and_the_energy_and_go_one_at_a_time) {
  player_grelk_goal& g = make_rider();
  g.set_webbing(19.0f);
  // Without the modifier the jump is the hero's; 19 does not pay for a mirv.
  frame(g, {&g.buttons.jump});
  EXPECT_TRUE(g.actions.empty());
  frame(g, {&g.buttons.jump}, {&g.buttons.modifier});
  EXPECT_TRUE(g.actions.empty());
  // Exactly the cost is enough; the comparison is not strict.
  g.set_webbing(20.0f);
  frame(g, {&g.buttons.jump}, {&g.buttons.modifier});
  ASSERT_FALSE(g.actions.empty());
  EXPECT_NE(dynamic_cast<player_throw_action*>(g.actions.front()), nullptr);
  // With an action running, a second press starts nothing.
  const size_t running = g.actions.size();
  // The throw has not been paid for yet, so the webbing is still 20 and would cover the proximity
  // grenade's 15. What refuses the second press is the running action.
  frame(g, {&g.buttons.punch}, {&g.buttons.modifier});
  EXPECT_EQ(g.actions.size(), running);
}

// The dash runs entirely inside the choice of action, so frame alone drives it and no action has
// to be updated. One start and several frames follow each other here, and the webbing is carried
// from each to the next.
TEST_F(PlayerGrelkGoal, the_speed_dash_starts_at_half_cost_burns_ten_a_second_hits_each_enemy_once_and_stops_at_one) {
  player_grelk_goal& g = make_rider();
  hero_ai().team = team_bit("HERO");
  // The mask decides who is struck. EVIL_1 falls within it and GOOD_2 does not.
  hero_ai().enemy_teams = 0xff000000u;
  entity* enemy = make_entity("DASH_ENEMY");
  ai_of(enemy).team = team_bit("EVIL_1");
  create_damage_interface(*enemy).hit_points.set(100);
  enemy->set_visible(true);
  // The enemy and the friend stand equally far from the rider, one unit to either side. Distance
  // therefore cannot explain why one is hit and the other spared.
  enemy->set_abs_position(vector3d(1.0f, 1.0f, 0.0f));
  entity* friend_ = make_entity("DASH_FRIEND");
  ai_of(friend_).team = team_bit("GOOD_2");
  create_damage_interface(*friend_).hit_points.set(100);
  friend_->set_visible(true);
  friend_->set_abs_position(vector3d(-1.0f, 1.0f, 0.0f));
  // The dash needs the stick pushed as well as the web button; the last part of this test releases
  // it again.
  stick(loco(), 0.0f, -1.0f);
  g.set_webbing(20.0f);

  // With the default cost of 10, the start takes 5 and the first 0.1 seconds take 1 more, which
  // leaves 14.
  frame(g, {&g.buttons.web}, {}, 0.1f);
  EXPECT_EQ(g.speed_attack_active, 1);
  EXPECT_NEAR(g.webbing_value, 20.0f - 5.0f - 1.0f, 1e-4f) << "half the cost, then a tenth of a second";
  EXPECT_EQ(loco().jump_force_scales[0], 1.5f);
  EXPECT_EQ(loco().jump_force_scales[1], 0.75f);
  EXPECT_EQ(loco().jump_force_scales[2], 3.0f);
  EXPECT_EQ(loco().jump_force_scales[3], 3.0f);
  // The default damage is 20, so 100 becomes 80.
  EXPECT_EQ(enemy->damage->hit_points.value, 80);
  EXPECT_EQ(enemy->damage->last_hit.kind, 6);
  EXPECT_EQ(friend_->damage->hit_points.value, 100) << "no enemy";

  // The button is now held without a new press, and the dash goes on. It burns 1 more, from 14 to
  // 13, with no start cost.
  frame(g, {}, {&g.buttons.web}, 0.1f);
  EXPECT_EQ(enemy->damage->hit_points.value, 80) << "once per dash";
  EXPECT_NEAR(g.webbing_value, 13.0f, 1e-4f) << "no second start cost";

  // The enemy leaves beyond 3 and comes back: hit again.
  enemy->set_abs_position(vector3d(4.0f, 1.0f, 0.0f));
  // This frame with the enemy out of reach is needed: the dash forgets a struck enemy when it
  // finds him beyond 3. Moving him away and back between two frames would leave him counted as
  // already hit.
  frame(g, {}, {&g.buttons.web}, 0.1f);
  enemy->set_abs_position(vector3d(1.0f, 1.0f, 0.0f));
  frame(g, {}, {&g.buttons.web}, 0.1f);
  EXPECT_EQ(enemy->damage->hit_points.value, 60);

  // Burnt down to 1 it stops by itself, and the multipliers come back.
  g.set_webbing(1.5f);
  frame(g, {}, {&g.buttons.web}, 0.1f);
  EXPECT_EQ(g.speed_attack_active, 0);
  // The multipliers are checked one frame later, after a choice made with the dash already over.
  frame(g, {}, {}, 0.1f);
  EXPECT_EQ(loco().jump_force_scales[0], 1.0f);

  // Standing still, the web button does not dash.
  stick(loco(), 0.0f, 0.0f);
  // With 50 there is plenty to start a dash, so it is the centred stick that prevents it.
  g.set_webbing(50.0f);
  frame(g, {&g.buttons.web}, {}, 0.1f);
  EXPECT_EQ(g.speed_attack_active, 0);
}

TEST_F(PlayerGrelkGoal, without_its_own_buttons_the_hero_choice_takes_the_punch) {
  player_grelk_goal& g = make_rider();
  frame(g, {&g.buttons.punch});
  EXPECT_NE(g.melee_action, nullptr) << "the hero's ground melee";
  g.release_all_actions();
  // The pointer is cleared by hand so that the check below can see only a melee started by the
  // second press.
  g.melee_action = nullptr;
  frame(g, {&g.buttons.punch}, {&g.buttons.modifier});
  EXPECT_EQ(g.melee_action, nullptr) << "with the modifier, a gourdel";
}

// Adoption prepares the glider as a hidden, disabled, neutral and invulnerable vehicle. The button
// then enables it, shows it, places it under the rider and makes him its driver.
TEST_F(PlayerGrelkGoal, the_glider_button_seats_and_mounts_the_glider_and_does_nothing_while_riding) {
  player_grelk_goal& g = make_rider();
  entity* glider = make_entity("RIDER_GLIDER");
  ai_component& v = ai_of(glider);
  read(v, "goals: vehicle: chunkend chunkend");
  v.ensure_vehicle_link().name = pooled_string("GLIDER");
  g.adopt_glider(glider);
  EXPECT_FALSE(glider->is_visible());
  EXPECT_EQ(v.get_disable_count(), 1);
  EXPECT_EQ(v.team, team_bit("NEUT_1"));
  EXPECT_EQ(glider->damage->hit_points.value, 666);
  EXPECT_NE(glider->flag_word2 & F2_INVULNERABLE, 0u);
  EXPECT_EQ(g.glider_entity(), glider);

  // At height 5 the glider's expected place, one unit lower, is 4, well apart from where it was
  // made.
  hero->set_abs_position(vector3d(0.0f, 5.0f, 0.0f));
  frame(g, {&g.glider_button});
  EXPECT_EQ(v.get_disable_count(), 0);
  EXPECT_TRUE(glider->is_visible());
  ASSERT_NE(hero_ai().vehicle_link, nullptr);
  EXPECT_EQ(hero_ai().vehicle_link->vehicle, &v);
  EXPECT_EQ(loco().desired_mode, M::VEHICLE);
  EXPECT_NEAR(glider->get_abs_position().y, 4.0f, 1e-4f) << "a unit under the rider";

  // Putting the wanted mode back to RUN makes a second mounting visible, since that would ask for
  // VEHICLE again.
  loco().desired_mode = M::RUN;
  frame(g, {&g.glider_button});
  EXPECT_EQ(loco().desired_mode, M::RUN) << "riding: nothing";
}

// This path has no button, no animation and no action: the missile leaves during the call itself.
// It also does not demand the full cost, so with 6 left against a default of 10 the shot goes and
// the webbing stops at 0.
TEST_F(PlayerGrelkGoal, a_hit_hook_call_with_code_zero_fires_the_missile_at_the_victim_and_charges_it) {
  player_grelk_goal& g = make_rider();
  entity* missile = weapon("gourdel_missile");
  // The weapon's own aim points sideways while the victim is straight ahead. The turn for the shot
  // and the return afterwards thus appear on different axes.
  weapons[*missile].aim = vector3d(1.0f, 0.0f, 0.0f);
  entity* victim = make_entity("MISSILE_VICTIM");
  victim->set_abs_position(vector3d(0.0f, 1.0f, 20.0f));
  g.set_webbing(6.0f);
  EXPECT_EQ(g.deliver_hit(0, nullptr, victim, 0, 0, vector3d(0, 0, 1)), 0);
  ASSERT_EQ(weapons.launches.size(), 1u);
  EXPECT_NEAR(weapons.launches[0].aim.z, 1.0f, 1e-4f) << "pointed at the victim for the shot";
  EXPECT_EQ(weapons.launches[0].target, victim);
  EXPECT_NEAR(weapons[*missile].aim.x, 1.0f, 1e-4f) << "its own aim back";
  EXPECT_EQ(g.webbing_value, 0.0f) << "the cost, but no more than there was";
  // Any other code is the hero's hook: nothing fires.
  g.deliver_hit(1, nullptr, victim, 0, 0, vector3d(0, 0, 1));
  EXPECT_EQ(weapons.launches.size(), 1u);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The entity maker and the three files must be in place before the rider is made, since the goal
// builds its entities while it is set up.
TEST_F(PlayerGrelkGoal, with_an_entity_maker_the_goal_makes_its_hidden_glider_and_five_bladewings) {
  make_entity_maker();
  write("items/entities/plrglider.ent", "NEWENT node plrglider entity chunkend");
  write("characters/plrbladewing/plrbladewing.ent", "NEWENT node plrbladewing entity chunkend");
  write("items/entities/marker.ent", "NEWENT node marker entity chunkend");
  player_grelk_goal& g = make_rider();
  ASSERT_NE(g.glider.get(), nullptr);
  EXPECT_FALSE(g.glider->is_visible());
  EXPECT_EQ(g.glider->damage->hit_points.value, 666);
  ASSERT_EQ(g.idle_bladewings.size(), 10u) << "five made, five of the fixture";
  for (const entity_handle& b : g.idle_bladewings) EXPECT_FALSE(b->is_visible());
  EXPECT_EQ(g.bladewing_hit_points, 5) << "the first bladewing's own maximum";
  EXPECT_EQ(g.dome_entity.get(), nullptr) << "no domes, gloves or impact webs";
  // A handle of the test's own is kept because g.glider disappears with the goal. It reads null
  // once the entity is gone.
  const entity_handle glider = g.glider;
  // The goal is taken out of the ai's list and is no longer its current goal before it is deleted;
  // otherwise the ai would be left with pointers to freed memory.
  hero_ai().goals.erase(std::find(hero_ai().goals.begin(), hero_ai().goals.end(), &g));
  hero_ai().current_goal = nullptr;
  delete &g;
  EXPECT_EQ(glider.get(), nullptr) << "given back with the goal";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The same four buttons as without a target, now with a foe 8 ahead. Three weapons take their
// distance from him, while the mirv keeps its fixed 15.
TEST_F(PlayerGrelkGoal, with_a_target_in_sight_the_gourdels_go_at_it_but_the_mirv_still_lands_fifteen_ahead) {
  const struct {
    const char* item;
    int button;  // 0 punch, 1 web, 2 jump, 3 kick
    bool at_target;
  } rows[] = {{"proximity_grenade", 0, true}, {"guided_gourdel", 1, true}, {"mirv_grenade", 2, false},
              {"gourdel_missile", 3, true}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    weapons.launches.clear();
    const std::string name = "AIMER_" + std::to_string(n++);
    player_grelk_goal& g = make_rider("", name.c_str());
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    eye_scanner& eye = *static_cast<eye_scanner*>(hero_ai().eye);
    // Wide arcs and a range of 50 put the foe, at 8, well within sight.
    eye.xz_arc = eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
    hero->flag_word1 |= F1_VISIBLE;
    // The sector follows from the position, so for rider and foe alike it is computed after they
    // have been placed.
    hero->compute_sector(&level, false);
    entity* foe = make_entity((name + "_FOE").c_str());
    read(ai_of(foe), "teams: team EVIL_1 chunkend chunkend");
    foe->set_abs_position(vector3d(0.0f, 1.0f, 8.0f));
    foe->flag_word1 |= F1_VISIBLE;
    foe->set_radius(0.5f);
    foe->compute_sector(&level, false);
    create_damage_interface(*foe);
    // Sight is settled before any button is pressed, so a wrong aim further down cannot be a foe
    // who was never seen.
    ASSERT_EQ(g.pick_target(15, false), foe);

    g.set_webbing(50.0f);
    axis_button* const buttons[4] = {&g.buttons.punch, &g.buttons.web, &g.buttons.jump, &g.buttons.kick};
    frame(g, {buttons[r.button]}, {&g.buttons.modifier});
    ASSERT_FALSE(g.actions.empty());
    run_actions(g, hero);
    ASSERT_EQ(weapons.launches.size(), 1u);
    const testing_support::weapon_launch& l = weapons.launches.front();
    const float distance = r.at_target ? 8.0f : 15.0f;
    if (r.button == 1 || r.button == 3) {
      // The tolerance is a little more than the foe's radius of 0.5, so a point on his near side
      // passes as well as his centre.
      EXPECT_NEAR(l.target_point.z, distance, 0.6f);
      if (r.button == 1) {
        EXPECT_EQ(l.target, foe);
      }
    } else {
      // A lob at the foe rises at 0.49 * 8 = 3.92, the mirv's at 0.49 * 15 = 7.35, so the two
      // cannot be confused.
      EXPECT_NEAR(l.velocity.y, 0.49f * distance, 1e-2f);
    }
    foe->set_visible(false);  // out of the next rows' sight
    foe->set_abs_position(vector3d(0.0f, 1.0f, -500.0f));
  }
}

// The seat is kept up by update: it shows or hides the glider by whether it has a driver, and
// moves it back under the rider when he has drifted too far from it.
TEST_F(PlayerGrelkGoal, a_glider_left_more_than_one_point_one_away_is_seated_again_under_the_rider) {
  player_grelk_goal& g = make_rider();
  entity* glider = make_entity("SEAT_GLIDER");
  ai_component& v = ai_of(glider);
  read(v, "goals: vehicle: chunkend chunkend");
  v.ensure_vehicle_link().name = pooled_string("GLIDER");
  g.adopt_glider(glider);
  hero->set_abs_position(vector3d(0.0f, 5.0f, 0.0f));
  g.activate_glider();
  ASSERT_EQ(v.vehicle_link->driver, &hero_ai());
  g.update(0.05f);
  EXPECT_TRUE(glider->is_visible()) << "shown while driven";
  EXPECT_NE(hero_ai().flags2 & 0x10u, 0u);
  // The three switches are summed so that one check covers zip, crawl and swing together.
  EXPECT_EQ(loco().disable_zip + loco().disable_crawl + loco().disable_swing, 3);

  // The rider's event flag keeps the seat as it is.
  hero->set_abs_position(vector3d(3.0f, 5.0f, 0.0f));
  hero->raise_signal(entity::ANIM_ACTION);
  g.update(0.05f);
  EXPECT_NEAR(glider->get_abs_position().x, 0.0f, 1e-4f);
  hero->clear_raised(entity::ANIM_ACTION);
  g.update(0.05f);
  EXPECT_NEAR(glider->get_abs_position().x, 3.0f, 1e-4f);
  EXPECT_NEAR(glider->get_abs_position().y, 4.0f, 1e-4f);
  EXPECT_EQ(v.vehicle_link->driver, &hero_ai()) << "mounted again";

  // Without a driver the glider is hidden.
  dismount_vehicle(hero_ai());
  g.update(0.05f);
  EXPECT_FALSE(glider->is_visible());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Each row has its own rider and glider, so no seat, dash or running action carries over. The
// order that shows is the goal's own buttons first, with the hero's choice reached when they start
// nothing, except that the modifier keeps a punch from it even if no gourdel can be paid for: 10
// is less than 15.
TEST_F(PlayerGrelkGoal, its_own_choice_goes_first_and_what_it_leaves_falls_through_to_the_hero_choice) {
  enum outcome { NOTHING, GLIDER, RELEASE, GOURDEL, DASH, HERO_MELEE };
  enum key { GLIDER_B, WING_B, PUNCH, KICK, WEB, MOD };
  const struct {
    const char* what;
    std::initializer_list<key> pressed;
    std::initializer_list<key> held;
    float webbing;
    bool running_stick;
    bool action_running;
    outcome expected;
  } rows[] = {
      {"the glider button calls the glider", {GLIDER_B}, {}, 50, false, false, GLIDER},
      {"not while an action runs", {GLIDER_B}, {}, 50, false, true, NOTHING},
      {"the bladewing button releases one", {WING_B}, {}, 10, false, false, RELEASE},
      {"unaffordable, the punch goes to the hero", {WING_B, PUNCH}, {}, 4, false, false, HERO_MELEE},
      {"the modifier and punch: a gourdel", {PUNCH}, {MOD}, 50, false, false, GOURDEL},
      {"the modifier without a gourdel to pay for: nothing", {PUNCH}, {MOD}, 10, false, false, NOTHING},
      {"the web held while running: the dash", {}, {WEB}, 50, true, false, DASH},
      {"the web held standing: the hero's", {}, {WEB}, 50, false, false, NOTHING},
      {"a punch alone: the hero's melee", {PUNCH}, {}, 50, false, false, HERO_MELEE},
      {"a kick alone: the hero's melee", {KICK}, {}, 50, true, false, HERO_MELEE},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string name = "CHOOSER_" + std::to_string(n++);
    player_grelk_goal& g = make_rider("", name.c_str());
    entity* glider = make_entity((name + "_GLIDER").c_str());
    ai_component& v = ai_of(glider);
    read(v, "goals: vehicle: chunkend chunkend");
    v.ensure_vehicle_link().name = pooled_string("GLIDER");
    g.adopt_glider(glider);
    g.set_webbing(r.webbing);
    stick(loco(), 0.0f, r.running_stick ? -1.0f : 0.0f);
    ai_action* busy = nullptr;
    if (r.action_running) {
      // A real action from the pool is started through the goal, so the row sees the same state as
      // during play.
      busy = anim_action::cache::acquire(&g);
      g.start_action(busy);
    }
    // The array follows the order of the key enum, because its values are used as indices below.
    axis_button* const by_key[6] = {&g.glider_button, &g.bladewing_button, &g.buttons.punch,
                                    &g.buttons.kick,  &g.buttons.web,      &g.buttons.modifier};
    std::vector<axis_button*> pressed, held;
    for (key k : r.pressed) pressed.push_back(by_key[k]);
    for (key k : r.held) held.push_back(by_key[k]);
    for (axis_button* b : {&g.buttons.web, &g.buttons.punch, &g.buttons.kick, &g.buttons.jump, &g.buttons.modifier,
                           &g.glider_button, &g.bladewing_button}) {
      b->down = b->positive = 0;
      for (axis_button* p : pressed) {
        if (p == b) b->down = b->positive = 1;
      }
      for (axis_button* h : held) {
        if (h == b) b->down = 1;
      }
    }
    g.choose_action(0.05f);
    // The vehicle is compared with this row's own glider, so a link to another one would not count
    // as mounted.
    const bool mounted = hero_ai().vehicle_link != nullptr && hero_ai().vehicle_link->vehicle == &v;
    bool release = false, gourdel = false;
    for (ai_action* a : g.actions) {
      release = release || dynamic_cast<bladewing_release_action*>(a) != nullptr;
      gourdel = gourdel || dynamic_cast<player_throw_action*>(a) != nullptr ||
                dynamic_cast<player_launch_action*>(a) != nullptr;
    }
    // Each of the five results is checked in each row. A row expecting nothing therefore requires
    // all five to be absent, and a row expecting one rules out the other four.
    EXPECT_EQ(mounted, r.expected == GLIDER);
    EXPECT_EQ(release, r.expected == RELEASE);
    EXPECT_EQ(gourdel, r.expected == GOURDEL);
    EXPECT_EQ(g.speed_attack_active != 0, r.expected == DASH);
    EXPECT_EQ(g.melee_action != nullptr, r.expected == HERO_MELEE);
    g.release_all_actions();
    g.melee_action = nullptr;
  }
}

}  // namespace
}  // namespace zv
