// The "zelvanx:" keys, the run-time names and the copy of a goal's tuning into its clone.
#include <gtest/gtest.h>

#include <cmath>

#include "hero/goal/tests/goal_fixture.h"

namespace zv {
namespace {

// Builds a hero whose goal reads tuning keys from his AI text, then checks what the goal holds
// through its run-time names or its own fields. Values arrive by two routes, file keys at load and
// set_num afterwards, and the tests pin the conversion done on each. Later tests cover the warning
// for an unknown key, the countdown run by update_web_energy, and which values a clone takes over.
// Expected defaults are written out as numbers, so changing a default in the goal means changing
// them here too.
class ZelvanAiGoalTuning : public testing_support::goal_test {};

TEST_F(ZelvanAiGoalTuning, file_keys_read_back_by_name_with_their_conversions) {
  zelvan_ai_goal& g = make_goal_hero(
      "web_dome_cost 30 impact_web_damage 75 web_tie_enabled 0 web_yank_enabled 7 max_web_tieup_length 12.5 "
      "web_cost_mod 0.5 web_laser_lockon_ang_deg 90 constant_targetting disallow_grenade_override "
      "jump_attack_time 2 prone_invulnerable_time 3 fidget_time 3 priority_mod 2 web_spikes_cost -4");
  // A key and its run-time name can differ: max_web_tieup_length reads back as WEB_TIEUP_LENGTH,
  // and the bare key disallow_grenade_override turns ALLOW_GRENADE_OVERRIDE to 0. Flags collapse
  // to 0 or 1, so web_yank_enabled 7 reads 1, while a cost keeps its sign, as -4 shows. The one
  // angle key answers in degrees and in radians, 90 and 1.5707964.
  const struct {
    const char* name;
    float value;
  } rows[] = {
      {"WEB_DOME_COST", 30.0f},         {"IMPACT_WEB_DAMAGE", 75.0f},     {"WEB_TIE_ENABLED", 0.0f},
      {"WEB_YANK_ENABLED", 1.0f},       {"WEB_TIEUP_LENGTH", 12.5f},      {"WEB_COST_MOD", 0.5f},
      {"WEB_LASER_LOCKON_ANG_DEG", 90.0f}, {"WEB_LASER_LOCKON_ANG", 1.5707964f}, {"CONSTANT_TARGETTING", 1.0f},
      {"ALLOW_GRENADE_OVERRIDE", 0.0f}, {"JUMP_ATTACK_TIME", 2.0f},      {"PRONE_INVULNERABLE_TIME", 3.0f},
      {"FIDGET_TIME", 3.0f},            {"PRIORITY_MOD", 2.0f},           {"WEB_SPIKES_COST", -4.0f},
      // Untouched defaults.
      {"WEBBING", 100.0f},              {"ADV_IMPACT_WEB_DAMAGE", 95.0f}, {"WEB_DOME_RANGE", 6.0f},
      {"LOCK_USE_LOS", 1.0f},           {"ALLOW_PUTDOWN", 1.0f},          {"WEB_YANK_LENGTH", 40.0f},
      {"STRENGTH_POWERUP", 0.0f},       {"NUKE_WEB", 0.0f},
  };
  for (const auto& r : rows) EXPECT_NEAR(num(g, r.name), r.value, 1e-4f) << r.name;
  EXPECT_NEAR(g.web_laser_lockon_cos, 0.0f, 1e-6f) << "the cone is kept as its cosine";
}

TEST_F(ZelvanAiGoalTuning, trail_colours_and_alpha_are_clamped_and_the_blend_keys_switch_additive_drawing) {
  zelvan_ai_goal& g = make_goal_hero(
      "r_hand_trail_color 300 -20 128 r_arm_trail_color 0 0 0 l_hand_trail_color 12.9 255 256 "
      "l_leg_trail_color 1 2 3 trail_alpha 999");
  // Colours pack as alpha, red, green, blue, with alpha FF whatever trail_alpha says. Each channel
  // is cut to a whole number and held to 0..255: 300 -20 128 gives FF 00 80, and 12.9 255 256
  // gives 0C FF FF. L_ARM and R_FOOT have no key above, so their rows pin the defaults.
  const struct {
    int32_t trail;
    uint32_t colour;
  } rows[] = {
      {zelvan_ai_goal::R_HAND, 0xFFFF0080u}, {zelvan_ai_goal::R_ARM, 0xFF000000u},
      {zelvan_ai_goal::L_HAND, 0xFF0CFFFFu}, {zelvan_ai_goal::L_ARM, 0xFF7830C8u},
      {zelvan_ai_goal::R_FOOT, 0xFFC83030u}, {zelvan_ai_goal::L_LEG, 0xFF010203u},
  };
  for (const auto& r : rows) EXPECT_EQ(g.trail_colors[r.trail], r.colour) << r.trail;
  EXPECT_EQ(g.trail_alpha, 255);

  // The blend keys take no value and the last one read wins, so their order in the text matters.
  // Rows without trail_alpha expect the default of 200.
  const struct {
    const char* keys;
    int32_t alpha;
    uint8_t blend;
  } blends[] = {
      {"trail_alpha -1 additive_trails", 0, 1},
      {"additive_trails blended_trails", 200, 0},
      {"additive_trails non_additive_trails", 200, 0},
      {"non_additive_trails additive_trails", 200, 1},
  };
  int n = 0;
  for (const auto& b : blends) {
    const std::string name = "BLEND_" + std::to_string(n++);
    zelvan_ai_goal& h = make_goal_hero(b.keys, name.c_str());
    EXPECT_EQ(h.trail_alpha, b.alpha) << b.keys;
    EXPECT_EQ(h.trail_blend, b.blend) << b.keys;
  }
}

TEST_F(ZelvanAiGoalTuning, names_convert_as_they_are_written_and_unknown_or_read_only_names_answer_false) {
  zelvan_ai_goal& g = make_goal_hero();
  // The rows run in order on one goal, so a row may rest on the one before: the NaN write is
  // accepted as a known name but leaves the 42.5 already there. WEBBING is held to 0..100. Flags
  // and damage drop the fraction toward zero, so 0.9 reads as off, -1 as on, and -7.9 becomes -7.
  // An angle written as 0.5 radians reads back as 28.647888 degrees.
  const struct {
    const char* name;
    float value;
    bool known;
    const char* read;  // the name read back (null: the one written)
    float expect;
  } rows[] = {
      {"WEBBING", 150.0f, true, nullptr, 100.0f},
      {"WEBBING", -5.0f, true, nullptr, 0.0f},
      {"WEBBING", 42.5f, true, nullptr, 42.5f},
      {"WEBBING", std::nanf(""), true, nullptr, 42.5f},
      {"WEB_DOME_ENABLED", 0.9f, true, nullptr, 0.0f},
      {"WEB_DOME_ENABLED", 1.0f, true, nullptr, 1.0f},
      {"WEB_DOME_ENABLED", -1.0f, true, nullptr, 1.0f},
      {"IMPACT_WEB_DAMAGE", 60.9f, true, nullptr, 60.0f},
      {"IMPACT_WEB_DAMAGE", -7.9f, true, nullptr, -7.0f},
      {"web_dome_cost", 31.0f, true, "WEB_DOME_COST", 31.0f},
      {"WEB_DOME_DURATION", -2.0f, true, nullptr, -2.0f},
      {"WEB_LASER_LOCKON_ANG_DEG", 90.0f, true, nullptr, 90.0f},
      {"WEB_LASER_LOCKON_ANG", 0.5f, true, "WEB_LASER_LOCKON_ANG_DEG", 28.647888f},
      {"CONSTANT_TARGETTING", 0.5f, true, nullptr, 0.0f},
      {"LOCKON_REENGAGE_TIME", 2.5f, true, nullptr, 2.5f},
      {"FIDGET_TIME", 5.0f, true, nullptr, 5.0f},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(g.set_num(packed_name(r.name), r.value), r.known) << r.name;
    EXPECT_NEAR(num(g, r.read != nullptr ? r.read : r.name), r.expect, 1e-4f) << r.name << " " << r.value;
  }
  float v = 0.0f;
  // The first two names can be read but not written; the third is unknown to both calls.
  for (const char* name : {"STRENGTH_POWERUP", "NUKE_WEB", "NO_SUCH_NAME"}) {
    EXPECT_FALSE(g.set_num(packed_name(name), 1.0f)) << name;
  }
  EXPECT_FALSE(g.get_num(packed_name("NO_SUCH_NAME"), v));
  EXPECT_EQ(num(g, "NUKE_WEB"), 0.0f) << "reading only";
}

TEST_F(ZelvanAiGoalTuning, an_unknown_key_warns_with_the_goal_and_entity_and_reading_goes_on) {
  // The captured output is static and may hold text from earlier work, so it is emptied before the
  // goal is read.
  test_support::report_capture::debug_output.clear();
  zelvan_ai_goal& g = make_goal_hero("bogus_key web_shot_cost 3");
  EXPECT_NE(test_support::report_capture::debug_output.find("Unknown chunk 'bogus_key' in goal 'ZELVANX' for entity HERO"),
            std::string::npos)
      << test_support::report_capture::debug_output;
  // This key follows the unknown one, so its value shows that the reader went on.
  EXPECT_EQ(num(g, "WEB_SHOT_COST"), 3.0f);
}

TEST_F(ZelvanAiGoalTuning, nuke_web_reads_one_for_the_duration_after_the_item) {
  zelvan_ai_goal& g = make_goal_hero();
  g.nuke_web_time = g.nuke_web_duration;
  // The timer is set by hand to its full duration, then 149 steps of 0.1 s bring it to 14.9 s. The
  // next step of 0.2 s passes 15 s, so rounding in the repeated subtraction cannot decide either
  // check.
  for (int i = 0; i < 149; ++i) g.update_web_energy(0.1f);
  EXPECT_EQ(num(g, "NUKE_WEB"), 1.0f) << "14.9 s after";
  g.update_web_energy(0.2f);
  EXPECT_EQ(num(g, "NUKE_WEB"), 0.0f);
  EXPECT_EQ(g.nuke_web_time, 0.0f) << "floored at 0";
}

TEST_F(ZelvanAiGoalTuning, a_clone_copies_the_tuning_but_keeps_its_own_energy_jump_attack_time_and_lock_on_values) {
  zelvan_ai_goal& g = make_goal_hero(
      "jump_attack_time 2 web_dome_cost 40 r_hand_trail_color 1 2 3 trail_alpha 50 additive_trails "
      "constant_targetting fidget_time 7 web_laser_lockon_ang_deg 60 adv_web_dome_enabled 0 impact_web_damage 70");
  // These values are moved off their defaults so that a wrongly copied one would show in the
  // clone.
  g.set_num(packed_name("WEBBING"), 30.0f);
  g.set_num(packed_name("LOCKON_REENGAGE_TIME"), 9.0f);
  g.set_num(packed_name("ALLOW_PUTDOWN"), 0.0f);
  g.nuke_web_time = 5.0f;
  entity* other = make_entity("CLONE");
  // The caller owns the clone. It is freed when the test body ends, before the fixture clears the
  // entities, so the AI it was made for is still there.
  std::unique_ptr<ai_goal> copy(g.clone(&ai_of(other)));
  auto* c = dynamic_cast<zelvan_ai_goal*>(copy.get());
  ASSERT_NE(c, nullptr);
  // The first five rows expect defaults although the source goal differs, such as JUMP_ATTACK_TIME
  // 4 against its 2. The other rows expect the values from the source's keys.
  const struct {
    const char* name;
    float value;
  } rows[] = {
      {"JUMP_ATTACK_TIME", 4.0f}, {"WEBBING", 100.0f},   {"LOCKON_REENGAGE_TIME", 1.0f}, {"ALLOW_PUTDOWN", 1.0f},
      {"NUKE_WEB", 0.0f},         {"WEB_DOME_COST", 40.0f}, {"CONSTANT_TARGETTING", 1.0f}, {"FIDGET_TIME", 7.0f},
      {"ADV_WEB_DOME_ENABLED", 0.0f}, {"IMPACT_WEB_DAMAGE", 70.0f}, {"WEB_LASER_LOCKON_ANG_DEG", 60.0f},
  };
  for (const auto& r : rows) EXPECT_NEAR(num(*c, r.name), r.value, 1e-4f) << r.name;
  EXPECT_EQ(c->trail_colors[zelvan_ai_goal::R_HAND], 0xFF010203u);
  EXPECT_EQ(c->trail_alpha, 50);
  EXPECT_EQ(c->trail_blend, 1);
}

}  // namespace
}  // namespace zv
