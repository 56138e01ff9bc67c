// The gun-carrying character's goal: the guns holstered at activation, the weapon toggles, the
// pistols taking turns, the submachine guns' held fire, continuous fire on the zip button, the arms'
// aim and the fall-through to the hero's own action choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/actions/anim_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/senses/ai_scanner.h"
#include "entity/damage/damage_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/player_thrummerthug_goal.h"
#include "hero/goal/tests/goal_fixture.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"

namespace zv {
namespace {

using M = zelvan_mode;

// A gun whose draw and holster move the drawn bit of its hand-held flags, as a real gun's do.
class flagged_gun : public testing_support::fake_item {
public:
  // The id is built from the holder and the gun's name, so several characters can carry the same
  // guns. The double is held by reference and has to outlive the gun.
  flagged_gun(const char* name, const std::string& holder, testing_support::weapon_double& w)
      : fake_item(entity_id((holder + "_" + name).c_str()), 0, true, true), weapons(w) {
    item_name = pooled_string(name);
  }
  // The base class records the event and the flag follows. The argument of holster works the other
  // way round: holster(true) clears the bit and holster(false) sets it.
  void draw(bool on) override {
    fake_item::draw(on);
    set_drawn(on);
  }
  void holster(bool on) override {
    fake_item::holster(on);
    set_drawn(!on);
  }
  // Called directly, this puts a gun in the hand or away without recording an event or going
  // through the goal's selection. It changes the lowest bit alone, so other flags a test has set
  // survive.
  void set_drawn(bool on) {
    uint32_t& f = weapons[*this].flags;
    f = on ? f | 0x1u : f & ~0x1u;
  }
  bool is_drawn() { return (weapons[*this].flags & 0x1u) != 0; }
  testing_support::weapon_double& weapons;
};

// The guns are kept in the order l_pistol, r_pistol, l_mp5, r_mp5, and the tests address them by
// that index. The list grows with each character made, so a test making several has to clear it
// first.
class PlayerThrummerthugGoal : public testing_support::goal_test {
protected:
  // The character with his four guns and two arm aimers, his goal active in RUN.
  player_thrummerthug_goal& make_thug(const std::string& keys = "", const char* name = "THUG") {
    conglomerate* c = make_conglomerate(name, {"BIP01 SPINE2", "BIP01 NECK", "BIP01 HEAD", "BIP01 PELVIS",
                                                 "BIP01 L CALF", "BIP01 R CALF", "BIP01 L FOOT", "BIP01 R FOOT"});
    hero = c;
    c->set_abs_position(vector3d(0, 1, 0));
    c->get_extension().geometry = new testing_support::placed_capsule(c, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.5f);
    create_physical_interface(*c).on_floor = true;
    for (const char* item : {"l_pistol", "r_pistol", "l_mp5", "r_mp5"}) {
      auto* gun = new flagged_gun(item, name, weapons);
      gun->set_drawn(true);  // activation must holster them
      c->add_item(gun);
      guns.push_back(gun);
    }
    ai_component& ai = ai_of(c);
    // The arm aimers are added before the goal is read and activated; the goal later switches them
    // on and off by these names.
    for (const char* arm : {"L_ARM", "R_ARM"}) ai.aimers.push_back(new aimer(&ai, packed_name(arm)));
    read(ai, "locomotion: type zelvan chunkend goals: player_thrummerthug: " + keys + " chunkend chunkend chunkend");
    auto* g = dynamic_cast<player_thrummerthug_goal*>(ai.find_goal(packed_name("ZELVANX")));
    EXPECT_NE(g, nullptr);
    ai.frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = M::RUN;
    return *g;
  }
  flagged_gun& gun(int i) { return *guns[i]; }  // 0 l_pistol, 1 r_pistol, 2 l_mp5, 3 r_mp5
  // One frame of the goal's own choice with these buttons pressed (and the others up).
  void frame(player_thrummerthug_goal& g, std::initializer_list<int32_t> pressed,
             std::initializer_list<int32_t> held = {}) {
    // Buttons are matched by control id, not by address, so a test can keep plain numbers in its
    // tables. Pressed means down and positive, held means down alone.
    for (axis_button* b : {&g.buttons.web, &g.buttons.punch, &g.buttons.kick, &g.buttons.jump, &g.buttons.modifier}) {
      b->down = b->positive = 0;
      for (int32_t c : pressed) {
        if (b->control_id == c) b->down = b->positive = 1;
      }
      for (int32_t c : held) {
        if (b->control_id == c) b->down = 1;
      }
    }
    g.choose_action(0.05f);
  }
  // The names come in the order the triggers were pulled. The double keeps collecting, so a test
  // clears its list to begin a new count.
  std::vector<std::string> fired() const {
    std::vector<std::string> out;
    for (entity* e : weapons.triggers) out.push_back(as_carried_item(e)->item_name.c_str());
    return out;
  }

  testing_support::weapon_double weapons;
  std::vector<flagged_gun*> guns;
};

TEST_F(PlayerThrummerthugGoal, it_is_the_hero_goal_without_web_abilities_and_starts_with_every_gun_holstered) {
  player_thrummerthug_goal& g = make_thug("web_dome_cost 7 fidget_time 9");
  EXPECT_EQ(g.type_name, packed_name("ZELVANX"));
  EXPECT_EQ(zelvan_ai_goal::of(hero), &g);
  for (int i = 0; i < zelvan_ai_goal::ABILITY_COUNT; ++i) EXPECT_EQ(g.ability_enabled[i], 0) << i;
  EXPECT_EQ(num(g, "WEB_DOME_COST"), 7.0f) << "the hero's keys and names";
  EXPECT_FALSE(g.can_web_dome() || g.can_web_spikes() || g.can_impact_web() || g.rides_glider() ||
               g.uses_alt_costume());
  EXPECT_TRUE(g.sixth_capability());
  EXPECT_EQ(g.dome_entity.get(), nullptr) << "no dome, gloves or impact webs";
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(gun(i).is_drawn()) << i;
    // One event and no more: activation holsters each gun once and never draws it.
    EXPECT_EQ(gun(i).events, std::vector<std::string>{"holster"}) << i;
  }
  // The clone stays outside the ai's goal list, so the test deletes it. It keeps the cost that was
  // read, and its web abilities are off as well.
  auto* copy = dynamic_cast<player_thrummerthug_goal*>(g.clone(&hero_ai()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->web_dome_cost, 7.0f);
  EXPECT_EQ(copy->ability_enabled[zelvan_ai_goal::WEB_DOME], 0);
  delete copy;
}

// The steps run on one character, each starting with the guns the last one left. A toggle draws
// its own pair if it is away and holsters it if it is out, and drawing one pair puts the other
// away, so at most one pair is in hand.
TEST_F(PlayerThrummerthugGoal, the_modifier_with_punch_or_kick_toggles_the_pistols_or_the_submachine_guns) {
  player_thrummerthug_goal& g = make_thug();
  const int32_t mod = g.buttons.modifier.control_id, punch = g.buttons.punch.control_id,
                kick = g.buttons.kick.control_id, web = g.buttons.web.control_id;
  const struct {
    const char* what;
    std::initializer_list<int32_t> pressed;
    bool running_action;
    bool drawn[4];  // l_pistol, r_pistol, l_mp5, r_mp5 afterwards
  } steps[] = {
      {"modifier and punch draw the pistols", {mod, punch}, false, {true, true, false, false}},
      {"modifier and kick: the submachine guns, pistols away", {mod, kick}, false, {false, false, true, true}},
      {"kick with the web pressed too changes nothing", {mod, kick, web}, false, {false, false, true, true}},
      {"punch again: pistols out, submachine guns away", {mod, punch}, false, {true, true, false, false}},
      {"while an action runs nothing changes", {mod, kick}, true, {true, true, false, false}},
      {"punch once more holsters the pistols", {mod, punch}, false, {false, false, false, false}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ai_action* a = nullptr;
    if (s.running_action) {
      a = anim_action::cache::acquire(&g);
      // The action is marked as running and put in the list by hand; for the selection it is
      // enough that it is there.
      a->flags |= ai_action::RUNNING;
      g.actions.push_back(a);
    }
    frame(g, s.pressed);
    if (a != nullptr) g.release_all_actions();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gun(i).is_drawn(), s.drawn[i]) << i;
  }
  EXPECT_TRUE(weapons.triggers.empty()) << "selection never fires";
}

// The turn passes from hand to hand with each press. Three shots go right, left, right, so the
// next would be the left's, and drawing the pistols again resets it to the right.
TEST_F(PlayerThrummerthugGoal, the_pistols_fire_right_then_left_and_drawing_them_again_starts_with_the_right) {
  player_thrummerthug_goal& g = make_thug();
  const int32_t mod = g.buttons.modifier.control_id, punch = g.buttons.punch.control_id,
                web = g.buttons.web.control_id;
  frame(g, {mod, punch});
  for (int i = 0; i < 3; ++i) frame(g, {web});
  EXPECT_EQ(fired(), (std::vector<std::string>{"r_pistol", "l_pistol", "r_pistol"}));
  // Held down, the pistols do not fire again.
  frame(g, {}, {web});
  EXPECT_EQ(weapons.triggers.size(), 3u);
  // Two toggles are needed: the first puts the pistols away, the second draws them again.
  frame(g, {mod, punch});
  frame(g, {mod, punch});
  weapons.triggers.clear();
  frame(g, {web});
  EXPECT_EQ(fired(), std::vector<std::string>{"r_pistol"});
  // With the right pistol away the left one takes its turn, and then the turns wait for the right.
  gun(1).set_drawn(false);
  frame(g, {web});
  frame(g, {web});
  EXPECT_EQ(fired(), (std::vector<std::string>{"r_pistol", "l_pistol"}));
  // A pistol in continuous fire ends it before its shot.
  gun(1).set_drawn(true);
  // The turn is still waiting for the right pistol, so once it is back the next press is its shot.
  weapons[gun(1)].continuous = true;
  frame(g, {web});
  EXPECT_FALSE(weapons[gun(1)].continuous);
  EXPECT_EQ(fired().back(), "r_pistol");
}

TEST_F(PlayerThrummerthugGoal, the_submachine_guns_fire_while_the_web_button_is_held_at_their_refire_rate) {
  player_thrummerthug_goal& g = make_thug();
  const int32_t web = g.buttons.web.control_id;
  gun(2).set_drawn(true);
  gun(3).set_drawn(true);
  weapons[gun(2)].refire_delay = weapons[gun(3)].refire_delay = 0.1f;
  const struct {
    float advance;
    bool held;
    size_t total;  // trigger pulls so far
  } steps[] = {
      {0.0f, true, 2},   // both fire at once
      {0.05f, true, 2},  // refire timers still running
      {0.05f, true, 4},  // at 0 they fire again
      {0.2f, false, 4},  // let go: nothing
  };
  for (const auto& s : steps) {
    weapons.advance(s.advance);
    if (s.held) {
      frame(g, {}, {web});
    } else {
      frame(g, {});
    }
    EXPECT_EQ(weapons.triggers.size(), s.total) << s.advance;
  }
  // A running timer keeps the gun from firing while held, and the gun's use ends it once the
  // button is up.
  weapons[gun(3)].flags |= 0x3000;
  frame(g, {}, {web});
  EXPECT_EQ(fired().back(), "l_mp5");
  weapons.triggers.clear();
  frame(g, {});
  EXPECT_EQ(fired(), std::vector<std::string>{"r_mp5"});
}

// On foot means running or a plain jump; an attack jump, a fall or a swing hands the frame to the
// hero's choice. The zip button starts continuous fire there, and it does so without a single
// trigger pull.
TEST_F(PlayerThrummerthugGoal, off_foot_the_hero_choice_runs_except_that_a_zip_press_starts_continuous_fire) {
  const struct {
    const char* what;
    M mode;
    uint8_t attack_fall;
    bool zip;
    bool on_foot;
  } rows[] = {
      {"running", M::RUN, 0, false, true},
      {"jumping", M::JUMP, 0, false, true},
      {"an attack jump", M::JUMP, 1, false, false},
      {"falling", M::FALL, 0, false, false},
      {"swinging", M::SWING, 0, false, false},
      {"falling, zip pressed", M::FALL, 0, true, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    weapons.triggers.clear();
    // Without this, gun(1) and gun(2) would still be the guns of the first character.
    guns.clear();
    player_thrummerthug_goal& g = make_thug("", ("THUG_" + std::to_string(n++)).c_str());
    // One gun of each kind is drawn, so a single web press covers both the pistols' turn and the
    // held fire, and the two left holstered show that they stay silent.
    gun(1).set_drawn(true);  // the right pistol
    gun(2).set_drawn(true);  // the left submachine gun
    loco().previous_mode = loco().current_mode = r.mode;
    loco().attack_fall = r.attack_fall;
    // The zip button is not among those frame resets, so it is set separately and keeps its value
    // through the call.
    g.zip_button.positive = r.zip ? 1 : 0;
    frame(g, {g.buttons.web.control_id});
    EXPECT_EQ(g.on_foot(), r.on_foot);
    // The right arm has a drawn pistol in each row, so whether it aims depends on the mode alone.
    EXPECT_EQ(hero_ai().is_aimer_enabled(packed_name("R_ARM")), r.on_foot);
    if (r.on_foot) {
      EXPECT_EQ(fired(), (std::vector<std::string>{"r_pistol", "l_mp5"}));
    } else {
      EXPECT_TRUE(weapons.triggers.empty());
    }
    EXPECT_EQ(weapons[gun(1)].continuous, r.zip);
    EXPECT_EQ(weapons[gun(2)].continuous, r.zip);
    EXPECT_FALSE(weapons[gun(0)].continuous) << "holstered guns never stream";
  }
}

// No gun is drawn in any row. In the last one the web press still keeps the punch from the hero,
// so it is the button and being on foot that decide, not a shot being fired.
TEST_F(PlayerThrummerthugGoal, without_the_web_button_or_off_foot_the_hero_choice_takes_the_punch) {
  player_thrummerthug_goal& g = make_thug();
  const int32_t web = g.buttons.web.control_id, punch = g.buttons.punch.control_id;
  const struct {
    const char* what;
    M mode;
    std::initializer_list<int32_t> pressed;
    bool hero_melee;
  } rows[] = {
      {"running: the ground melee", M::RUN, {punch}, true},
      {"crawling: the crouch attack", M::CRAWL, {punch}, true},
      {"crawling with the web pressed: still the hero's", M::CRAWL, {web, punch}, true},
      {"running with the web pressed: the pistols' turn", M::RUN, {web, punch}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    loco().previous_mode = loco().current_mode = r.mode;
    frame(g, r.pressed);
    EXPECT_EQ(g.melee_action != nullptr, r.hero_melee);
    g.release_all_actions();
    g.melee_action = nullptr;
  }
}

// An arm looks for a clip named after the gun and the side, then after the gun, then for the
// generic one of its side. Just two clips exist here, so the left arm ends at the third name and
// the right arm at the second.
TEST_F(PlayerThrummerthugGoal, the_arms_aim_with_the_fallback_animations_and_point_half_a_unit_apart_ahead) {
  player_thrummerthug_goal& g = make_thug();
  clip(hero, "AIM_GUN_L", "aim_gun_l", 1.0f);
  clip(hero, "AIM_R_PISTOL", "aim_r_pistol", 1.0f);
  gun(0).set_drawn(true);
  gun(1).set_drawn(true);
  frame(g, {});
  EXPECT_EQ(on(4), "aim_gun_l") << "no AIM_l_pistol_L nor AIM_l_pistol: the generic side";
  EXPECT_EQ(on(5), "aim_r_pistol") << "the gun's own before the generic";
  aimer* l = hero_ai().find_aimer(packed_name("L_ARM"));
  aimer* r = hero_ai().find_aimer(packed_name("R_ARM"));
  ASSERT_TRUE(l->is_enabled() && r->is_enabled());
  // The aimer turns ten times as fast while a gun is aimed, and the scale goes back to 1 when the
  // arm is freed.
  EXPECT_EQ(l->get_speed_scale(), 10.0f);
  const vector3d lp = hero_ai().get_aimer_point(packed_name("L_ARM")), rp = hero_ai().get_aimer_point(packed_name("R_ARM"));
  EXPECT_NEAR(lp.z, 500.0f, 1e-3f);
  // The distance and the difference along x are both 0.3, so the two points differ sideways and
  // not in height or depth.
  EXPECT_NEAR((rp - lp).length(), 0.3f, 1e-3f);
  EXPECT_NEAR(rp.x - lp.x, 0.3f, 1e-3f) << "the right arm to the side axis";

  // A melee action frees the right arm; holstering frees the left.
  g.melee_action = anim_action::cache::acquire(&g);
  gun(0).set_drawn(false);
  frame(g, {});
  EXPECT_FALSE(l->is_enabled() || r->is_enabled());
  EXPECT_EQ(l->get_speed_scale(), 1.0f);
  EXPECT_EQ(on(4), "");
  EXPECT_EQ(on(5), "");
  // This action was never put in the goal's list, so the test gives it back to the pool itself and
  // then clears the pointer.
  g.melee_action->release();
  g.melee_action = nullptr;

  // The right arm takes the drawn pistol up again once the melee is over.
  frame(g, {});
  EXPECT_TRUE(r->is_enabled());
  EXPECT_EQ(on(5), "aim_r_pistol");
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Three sources are tried in order: the camera's point while it looks freely, then a target in
// sight, then the point straight ahead. The foe stands at x = 2, off the view line, so the sources
// give different points.
TEST_F(PlayerThrummerthugGoal, the_arms_aim_at_the_free_look_point_else_at_a_target_in_sight) {
  player_thrummerthug_goal& g = make_thug();
  read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
  eye_scanner& eye = *static_cast<eye_scanner*>(hero_ai().eye);
  eye.xz_arc = eye.y_arc = 7.0f;
  eye.max_dist = 50.0f;
  hero->flag_word1 |= F1_VISIBLE;
  hero->compute_sector(&level, false);
  entity* foe = make_entity("THUG_FOE");
  read(ai_of(foe), "teams: team EVIL_1 chunkend chunkend");
  foe->set_abs_position(vector3d(2.0f, 1.0f, 8.0f));
  foe->flag_word1 |= F1_VISIBLE;
  foe->set_radius(0.5f);
  foe->compute_sector(&level, false);
  create_damage_interface(*foe);
  gun(0).set_drawn(true);
  gun(1).set_drawn(true);

  frame(g, {});
  // With a target both arms aim at the very same point, without the sideways spacing used when
  // there is none.
  for (const char* arm : {"L_ARM", "R_ARM"}) {
    const vector3d p = hero_ai().get_aimer_point(packed_name(arm));
    EXPECT_NEAR((p - foe->get_abs_position()).length(), 0.0f, 1e-4f) << arm;
  }

  // The camera looking freely from behind: the point its probe finds along its view, 40 ahead.
  chase_camera cam(entity_id("THUG_CAM"), hero);
  cam.set_abs_position(vector3d(0.0f, 2.0f, -5.0f));
  // A camera alone changes nothing; until its override is active the arms stay on the foe at z =
  // 8.
  loco().set_camera(&cam);
  frame(g, {});
  EXPECT_NEAR(hero_ai().get_aimer_point(packed_name("L_ARM")).z, 8.0f, 1e-3f) << "not yet free look";
  cam.override_active = true;
  frame(g, {});
  for (const char* arm : {"L_ARM", "R_ARM"}) {
    const vector3d p = hero_ai().get_aimer_point(packed_name(arm));
    // From z = -5 a probe of 40 ends at 35, well beyond the foe, and x = 0 confirms that the view
    // line is followed and not the target.
    EXPECT_NEAR(p.z, -5.0f + loco().zip_length, 1e-3f) << arm;
    EXPECT_NEAR(p.x, 0.0f, 1e-3f) << arm;
  }
  // The camera lives on the stack of this test, so it is detached before it goes out of scope;
  // otherwise the locomotion would keep a pointer to a dead object.
  loco().set_camera(nullptr);
}

}  // namespace
}  // namespace zv
