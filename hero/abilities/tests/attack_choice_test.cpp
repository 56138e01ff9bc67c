// The action choice's attack branches: the swing attack once per swing side (or late in it), the
// flying attack from a jump, a fall or a swing punch, homing only where the rules allow.
#include <gtest/gtest.h>

#include <string>

#include "ai/actions/melee_actions.h"
#include "ai/senses/ai_scanner.h"
#include "hero/abilities/jump_attack_action.h"
#include "hero/abilities/swing_attack_action.h"
#include "hero/abilities/tests/ability_fixture.h"

namespace zv {
namespace {

using M = zelvan_mode;

// Tests set the swing or jump state by hand on a fresh hero, make one choice and read the started
// attack as text. The two attack classes get names of their own, and the jump attack is split
// again by whether it has a target, since homing and flying use the same class.
class ZelvanAiGoalAttackChoice : public testing_support::ability_test {
protected:
  static std::string started(zelvan_ai_goal& g) {
    if (g.actions.empty()) return "none";
    ai_action* a = g.actions.front();
    if (dynamic_cast<swing_attack_action*>(a) != nullptr) return "swing";
    // The target is read through its handle at the moment of the call, so "flying" means that the
    // action has no target now.
    if (auto* j = dynamic_cast<jump_attack_action*>(a)) return j->target.get() != nullptr ? "homing" : "flying";
    return "other";
  }
  static void pressed(axis_button& b) { b.down = 1, b.positive = 1, b.value = 1.0f; }
  static void held(axis_button& b) { b.down = 1, b.positive = 0, b.value = 1.0f; }
};

// The rule compares swing_count with the side last used. Equal means used up (0 and 0), and two
// apart is free at once (3 and 1). One apart (2 and 1) has to wait: a press counts at 2300 but not
// at 2100, and a held kick counts at 2400 but not at 2300. With no side used yet (-1), count 0 may
// attack at 2048.
TEST_F(ZelvanAiGoalAttackChoice, a_swing_attack_is_allowed_once_per_swing_side_or_late_in_it) {
  const struct {
    const char* name;
    int32_t count;
    float phase;
    int32_t side;
    bool press;
    const char* expect;
  } rows[] = {
      {"first swing, none yet", 0, 2048, -1, true, "swing"},
      {"first swing, already used", 0, 2048, 0, true, "none"},
      {"the counter moved on by two", 3, 2048, 1, true, "swing"},
      {"next side, early, pressed", 2, 2100, 1, true, "none"},
      {"next side, past 2218.67, pressed", 2, 2300, 1, true, "swing"},
      {"next side, 2300 only held", 2, 2300, 1, false, "none"},
      {"next side, past 2389.33, held", 2, 2400, 1, false, "swing"},
      {"not swinging yet", -1, 2048, -1, true, "none"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = dome_hero();
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = M::SWING;
    loco().swing_count = r.count;
    loco().swing_phase = r.phase;
    g.swing_attack_side = r.side;
    if (r.press) {
      pressed(g.buttons.kick);
    } else {
      held(g.buttons.kick);
    }
    g.choose_action(0.05f);
    EXPECT_EQ(started(g), r.expect);
    // The expectation is wrapped in a string because == on two char pointers would compare
    // addresses and not the text.
    if (std::string(r.expect) == "swing") {
      EXPECT_TRUE(g.swing_attack_trail);
      // Storing the count is what closes the side: after count 0 is stored, the state is that of
      // the second row, which gets "none".
      EXPECT_EQ(g.swing_attack_side, r.count);
    }
    g.release_all_actions();
  }
}

TEST_F(ZelvanAiGoalAttackChoice, the_dragon_punch_and_kick_are_melee_attacks_that_commit_the_hero) {
  const struct {
    bool punch;
    int32_t type;
  } rows[] = {{true, zelvan_ai_goal::dragon_punch}, {false, zelvan_ai_goal::dragon_kick}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.punch ? "punch" : "kick");
    entities.clear();
    zelvan_ai_goal& g = dome_hero();
    hero_ai().frame_advance(0.05f);
    // Starts the attack directly, without buttons or a mode, so the test covers what the start
    // leaves behind and not when it is chosen.
    g.start_dragon_attack(r.punch);
    ASSERT_EQ(g.actions.size(), 1u);
    auto* m = dynamic_cast<melee_attack_action*>(g.actions.front());
    // Has to stop the test on failure, since the next line reads through the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->attack_type, r.type);
    EXPECT_EQ(g.melee_action, m) << "the combo goes on from it";
    EXPECT_TRUE(g.action_committed());
    g.release_all_actions();
  }
}

// From a jump or a fall the attack may start at age 0, while a swing punch needs some time since
// the last one: 1.0 is enough and 0.5 is not. The run row shows that the same button on the ground
// starts another kind of action even at age 5.
TEST_F(ZelvanAiGoalAttackChoice, a_flying_attack_starts_from_a_jump_a_fall_or_a_swing_punch) {
  const struct {
    const char* name;
    M mode;
    bool punch;
    float age;
    bool blocked;
    const char* expect;
  } rows[] = {
      {"fall, kick", M::FALL, false, 0.0f, false, "flying"},
      {"jump, punch", M::JUMP, true, 0.0f, false, "flying"},
      {"jump while the takeoff waits", M::JUMP, true, 0.0f, true, "none"},
      {"swing, punch after a second", M::SWING, true, 1.0f, false, "flying"},
      {"swing, punch too soon", M::SWING, true, 0.5f, false, "none"},
      {"run, punch", M::RUN, true, 5.0f, false, "other"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = dome_hero();
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = r.mode;
    loco().takeoff_pending = r.blocked ? 1 : 0;
    loco().swing_count = -1;
    // With the swing attack switched off, a swing row can start the flying attack or nothing, so
    // its result depends on the age alone.
    g.ability_enabled[zelvan_ai_goal::SWING_ATTACK] = 0;
    g.flying_attack_age = r.age;
    pressed(r.punch ? g.buttons.punch : g.buttons.kick);
    g.choose_action(0.05f);
    EXPECT_EQ(started(g), r.expect);
    if (std::string(r.expect) == "flying") {
      EXPECT_TRUE(g.flying_attack_trail);
      EXPECT_EQ(g.flying_attack_punch, r.punch);
      // The start sets the age back to zero. After the swing row's 1.0 this means that the next
      // swing punch has to wait again.
      EXPECT_EQ(g.flying_attack_age, 0.0f);
    }
    g.release_all_actions();
  }
}

TEST_F(ZelvanAiGoalAttackChoice, a_swing_punch_homes_on_an_enemy_below_and_a_plain_jump_does_not) {
  const struct {
    const char* name;
    M mode;
    bool swing_break;
    bool homing;
  } rows[] = {
      {"swing punch", M::SWING, false, true},
      {"jump punch", M::JUMP, false, false},
      {"jump punch after a swing break", M::JUMP, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = dome_hero();
    auto& eye = *static_cast<eye_scanner*>(hero_ai().eye);
    // The eye is opened wide and sees 50 units far, so the enemy is not lost to the scan and the
    // mode and the swing break decide about homing.
    eye.xz_arc = 7.0f;
    eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
    hero->set_abs_position(vector3d(0, 9, 0));
    // The hero was moved by hand, so his sector is worked out again before the AI frame below
    // runs.
    hero->compute_sector(&level, false);
    // The position is relative to the hero: 8 below and 6 ahead, so 10 units away by the 6-8-10
    // triangle.
    someone("BELOW", {0, -8, 6}, "EVIL_1");
    hero_ai().frame_advance(0.05f);
    loco().previous_mode = loco().current_mode = r.mode;
    loco().from_swing_break = r.swing_break ? 1 : 0;
    g.ability_enabled[zelvan_ai_goal::SWING_ATTACK] = 0;
    g.flying_attack_age = 2.0f;
    pressed(g.buttons.punch);
    g.choose_action(0.05f);
    EXPECT_EQ(started(g), r.homing ? "homing" : "flying");
    EXPECT_EQ(g.flying_attack_homing, r.homing);
    g.release_all_actions();
  }
}

}  // namespace
}  // namespace zv
