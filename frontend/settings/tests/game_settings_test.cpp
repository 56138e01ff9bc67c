/*
 * Checks the settings record in memory: its start-up defaults, the numbered options, and the named
 * variables behind get_num, set_num, get_str and set_str. The fixture exposes the start-up options
 * and the sound layer, so a test sets a value on one side and looks at the effect on the other.
 * Volumes and speaker mode read back from the sound layer, not from a copy. Start-up options are
 * taken when game_settings is constructed, so a test changes them before it creates its object.
 */
#include "frontend/settings/game_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frontend/settings/game_info.h"
#include "frontend/settings/tests/settings_fixture.h"
#include "world/game/game_services.h"

namespace zv {
namespace {

using testing_support::SettingsFixture;

using GameSettings = SettingsFixture;

// Reads a variable by name through get_num. The expectation is not fatal, so an unknown name is
// reported here, and the sentinel -12345 then fails the comparison at the call site too instead of
// passing as a plausible 0.
float num(const game_settings& s, const char* name) {
  float v = -12345.0f;
  EXPECT_TRUE(s.get_num(packed_name(name), v)) << name;
  return v;
}

TEST_F(GameSettings, defaults_follow_the_built_in_start_up_options) {
  game_settings s;
  struct row {
    const char* name;
    float value;
  };
  const row rows[] = {
      {"DIFFICULTY", 2.0f},          {"VIBRATION", 1.0f},         {"HERO_HEALTH", 200.0f},
      {"HERO_WEB", 100.0f},          {"RUN_SENSITIVITY", 0.9f},   {"CAMERA_AUTO_CORRECT", 1.0f},
      {"CLASSIC_CONTROLS", 1.0f},    {"EMULATE_PLAYTHROUGH", 0.0f}, {"ENABLE_WEB_SHOT", 1.0f},
      {"ENABLE_ADV_WEB_DOME", 0.0f}, {"ENABLE_ADV_WEB_GLOVES", 0.0f}, {"ENABLE_ADV_IMPACT_WEB", 0.0f},
      {"ENABLE_DIRECTIONAL_DODGE", 1.0f}, {"BASIC_AIR_TIME1", 90.0f}, {"INT_SWING_TIME3", 200.0f},
      {"ADV_ZIP_TIME1", 75.0f},      {"PLATFORMS_TIME2", 195.0f}, {"OLAN1_TIME3", 150.0f},
      {"COMBO_PPP", 0.0f},           {"CHECKPOINT", 0.0f},        {"M4C_BONUS4", 0.0f},
      {"INVERT_GLIDER_CONTROLS", 0.0f}, {"SWAP_L1_L2", 0.0f},
  };
  for (const row& r : rows) EXPECT_EQ(num(s, r.name), r.value) << r.name;
  // The five difficulties, 0 to 4, keep separate progress. The -1 values below mean that nothing
  // has been saved yet; 0 could not, because it is a real port and slot number.
  for (int d = 0; d < 5; ++d) EXPECT_EQ(s.current.max_level_unlocked(d), 1);
  EXPECT_EQ(s.current.level_index(), 0);
  EXPECT_FALSE(s.current.in_use());
  EXPECT_EQ(s.last_save_slot, -1);
  EXPECT_EQ(s.last_save_port, -1);
  EXPECT_EQ(s.image.last_slot(), -1);
  EXPECT_EQ(s.current.hero_name(), "");
  EXPECT_EQ(game_settings::instance, &s);
}

TEST_F(GameSettings, defaults_take_the_start_up_values_and_keep_31_characters_of_the_name) {
  options.ints[startup_int::DIFFICULTY] = 70003;  // cut to 16 bits
  options.flags[startup_flag::INVERT_GLIDER_CONTROLS] = true;
  options.flags[startup_flag::SHOW_STYLE_POINTS] = true;
  options.strings[startup_string::HERO_NAME] = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40
  game_settings s;
  // DIFFICULTY is stored in 16 bits: 70003 - 65536 = 4467.
  EXPECT_EQ(num(s, "DIFFICULTY"), 4467.0f);
  EXPECT_EQ(num(s, "INVERT_GLIDER_CONTROLS"), 1.0f);
  EXPECT_EQ(num(s, "SHOW_STYLE_SCORE"), 1.0f);
  // The field holds 32 bytes, so 40 characters are cut to 31 (26 letters and the digits 0 to 4)
  // and the last byte stays zero as the terminator.
  EXPECT_EQ(s.current.hero_name(), "abcdefghijklmnopqrstuvwxyz01234");
  EXPECT_EQ(s.current.bytes()[save_slot::hero_name_at + 31], 0);
}

TEST_F(GameSettings, set_defaults_resets_the_record_and_the_last_save_but_not_image_or_bonuses) {
  game_settings s;
  s.set_num(packed_name("CHECKPOINT"), 7.0f);
  s.bonus_flags[2] = 1;
  s.last_save_slot = 3;
  s.last_save_port = 0;
  s.saved_checksum = 99;
  s.disk_space_check = 5;
  s.old_file_flags[0] = 1;
  s.image.set_last_slot(4);
  s.set_defaults();
  EXPECT_EQ(num(s, "CHECKPOINT"), 0.0f);
  EXPECT_EQ(s.last_save_slot, -1);
  EXPECT_EQ(s.last_save_port, -1);
  EXPECT_EQ(s.disk_space_check, 0);
  EXPECT_EQ(s.old_file_flags[0], 0);
  // These three survive the reset. Code that wants to forget the checksum, the bonuses or the
  // image has to clear them separately.
  EXPECT_EQ(s.saved_checksum, 99u);
  EXPECT_EQ(s.bonus_flags[2], 1);
  EXPECT_EQ(s.image.last_slot(), 4);
}

TEST_F(GameSettings, volume_options_clamp_and_read_back_from_the_sound_layer) {
  game_settings s;
  struct row {
    int option;
    float value;
    int type_a, type_b;
    float stored;
  };
  // Values are clamped to 0..1 before they reach the sound layer: 1.5 becomes 1 and -0.5 becomes
  // 0. NaN has to end as 0, which a clamp built from plain comparisons can miss, since ordering
  // comparisons with NaN are false. Options 0 and 2 both write the effects and the ambient volume,
  // hence two types in a row.
  const row rows[] = {
      {0, 1.5f, AUD_TYPE_SFX, AUD_TYPE_AMBIENT, 1.0f}, {2, -0.5f, AUD_TYPE_SFX, AUD_TYPE_AMBIENT, 0.0f},
      {1, 0.25f, AUD_TYPE_MUSIC, AUD_TYPE_MUSIC, 0.25f}, {3, 2.0f, AUD_TYPE_VOICE, AUD_TYPE_VOICE, 1.0f},
      {4, 0.5f, AUD_TYPE_MOVIE, AUD_TYPE_MOVIE, 0.5f},
      {1, std::numeric_limits<float>::quiet_NaN(), AUD_TYPE_MUSIC, AUD_TYPE_MUSIC, 0.0f},
  };
  for (const row& r : rows) {
    s.set_option(r.option, r.value);
    EXPECT_EQ(sound.type_volumes[r.type_a], r.stored) << r.option;
    EXPECT_EQ(sound.type_volumes[r.type_b], r.stored) << r.option;
  }
  s.set_option(0, 1.5f);
  EXPECT_EQ(s.get_option(0), 1.0f);
  EXPECT_EQ(s.get_option(2), 1.0f);
  // Option 0 reads the ambient volume, option 2 the effects volume.
  sound.type_volumes[AUD_TYPE_AMBIENT] = 0.3f;
  sound.type_volumes[AUD_TYPE_SFX] = 0.7f;
  EXPECT_FLOAT_EQ(s.get_option(0), 0.3f);
  EXPECT_FLOAT_EQ(s.get_option(2), 0.7f);
}

TEST_F(GameSettings, widescreen_and_speaker_mode_options) {
  game_settings s;
  s.set_option(5, 0.5f);
  EXPECT_TRUE(get_widescreen());
  EXPECT_EQ(s.get_option(5), 1.0f);
  s.set_option(5, 0.0f);
  EXPECT_FALSE(get_widescreen());
  EXPECT_EQ(s.get_option(5), 0.0f);

  struct row {
    float value;
    int32_t mode;
    float read;
  };
  // Option values and speaker modes are numbered differently: 0 sets mode 1, 1 sets mode 0, and
  // the other values tried set mode 4, which reads back as 2. The match is exact, so 0.5 is
  // neither rounded nor cut to 0.
  const row rows[] = {{0.0f, 1, 0.0f}, {1.0f, 0, 1.0f}, {2.0f, 4, 2.0f}, {3.0f, 4, 2.0f}, {0.5f, 4, 2.0f}};
  for (const row& r : rows) {
    s.set_option(6, r.value);
    EXPECT_EQ(sound.speaker_mode, r.mode) << r.value;
    EXPECT_EQ(s.get_option(6), r.read) << r.value;
  }
  sound.speaker_mode = 3;
  EXPECT_EQ(s.get_option(6), 2.0f);
}

TEST_F(GameSettings, costume_option_restores_only_gallery_costumes_and_leaves_the_name) {
  game_settings s;
  s.current.set_hero_name("zelvan");
  struct row {
    float value;
    int on;  // the one costume flag left on, -1 none
  };
  // The value is cut to a whole number, so 5.9 picks flag 5. The values 9, 15 and -1 pick nothing
  // but still clear flags 3 to 14, which leaves no costume on.
  const row rows[] = {{5.0f, 5}, {5.9f, 5}, {9.0f, -1}, {-1.0f, -1}, {3.0f, 3}, {15.0f, -1}};
  for (const row& r : rows) {
    // Turning on the twelve flags first shows that the option clears the others as well as setting
    // its own.
    for (int j = 3; j <= 14; ++j) s.bonus_flags[j] = 1;
    s.set_option(7, r.value);
    for (int j = 3; j <= 14; ++j) EXPECT_EQ(s.bonus_flags[j], j == r.on ? 1 : 0) << r.value << " flag " << j;
    EXPECT_EQ(s.get_option(7), static_cast<float>(r.on)) << r.value;
    EXPECT_EQ(s.current.hero_name(), "zelvan");
  }
  // A cheat costume on reads as none: it has no secret bit.
  s.select_costume(9, 1);
  EXPECT_EQ(s.get_option(7), -1.0f);
}

TEST_F(GameSettings, bonus_options_and_the_empty_indices) {
  game_settings s;
  const int option_bonus[][2] = {{8, 0}, {9, 1}, {10, 2}, {12, 15}};
  for (const auto& ob : option_bonus) {
    s.set_option(ob[0], 0.25f);
    EXPECT_EQ(s.bonus_flags[ob[1]], 1);
    EXPECT_EQ(s.get_option(ob[0]), 1.0f);
    s.set_option(ob[0], 0.0f);
    EXPECT_EQ(s.bonus_flags[ob[1]], 0);
  }
  for (int i : {11, 13, 14, -1}) {
    s.set_option(i, 1.0f);
    EXPECT_EQ(s.get_option(i), 0.0f) << i;
  }
}

TEST_F(GameSettings, the_level_unlocked_is_that_of_the_difficulty) {
  game_settings s;
  // Difficulty is 2 by default, so the write goes to entry 2, with 12.9 cut to 12. Changing
  // DIFFICULTY afterwards switches which entry is read and moves no progress.
  s.set_max_level_unlocked(12.9f);
  EXPECT_EQ(s.current.max_level_unlocked(2), 12);
  EXPECT_EQ(s.get_max_level_unlocked(), 12);
  s.set_num(packed_name("DIFFICULTY"), 3.0f);
  EXPECT_EQ(s.get_max_level_unlocked(), 1);
  s.set_num(packed_name("DIFFICULTY"), 7.0f);  // no such difficulty
  // With difficulty 7 there is no entry to use: the write is dropped and the read gives 0. The
  // loop below shows that none of the five entries was touched.
  s.set_max_level_unlocked(20.0f);
  EXPECT_EQ(s.get_max_level_unlocked(), 0);
  for (int d = 0; d < 5; ++d) EXPECT_EQ(s.current.max_level_unlocked(d), d == 2 ? 12 : 1) << d;
}

// --- Game info variables ---------------------------------------------------------------------------

TEST_F(GameSettings, the_name_table_binds_199_distinct_names_to_their_fields) {
  int counts[4] = {};
  for (int i = 0; i < game_info_count; ++i) {
    const game_info_entry& e = game_info_at(i);
    ++counts[static_cast<int>(e.type)];
    // Both lookups must return the entry's own index. A name listed twice would fail here, because
    // one search cannot return two indices for the same name.
    EXPECT_EQ(find_game_info(packed_name(e.name)), i) << e.name;
    EXPECT_EQ(find_game_info_in_order(packed_name(e.name)), i) << e.name;
  }
  // HERO_NAME is text and so is absent from this numeric table. The others are empty or one
  // character off a real name, which catches a lookup that matches prefixes.
  for (const char* missing : {"", "HERO_NAME", "COMBO_PP", "COMBO_PPPP", "M4C_BONUS5", "VIBRATIONS"})
    EXPECT_EQ(find_game_info(packed_name(missing)), -1) << missing;
  EXPECT_EQ(counts[static_cast<int>(game_info_type::u8)], 50);
  EXPECT_EQ(counts[static_cast<int>(game_info_type::i16)], 110);
  EXPECT_EQ(counts[static_cast<int>(game_info_type::i32)], 6);
  EXPECT_EQ(counts[static_cast<int>(game_info_type::f32)], 33);
  struct row {
    const char* name;
    uint32_t offset;
  };
  // Offsets are byte positions in the 592-byte slot and therefore part of the file format: moving
  // a field would make existing saves read wrong values.
  const row rows[] = {{"COMBO_PPP", 124}, {"COMBO_KJW", 147}, {"ENABLE_WEB_SHOT", 148}, {"BASIC_TRAINING_DONE", 162},
                      {"TARGET_SWITCHING_HITS", 166}, {"BASIC_AIR_TIME1", 168}, {"BASIC_SWING_TIME1", 180},
                      {"OLAN1_TIME3", 284}, {"BOWLING_BEST", 288}, {"M1A_COMPLETE_BONUS", 290},
                      {"M4C_BONUS4", 496}, {"PLAYING_THROUGH_START", 498}, {"HERO_WEB", 532},
                      {"INVERT_GLIDER_CONTROLS", 552}};
  for (const row& r : rows) EXPECT_EQ(game_info_at(find_game_info(packed_name(r.name))).offset, r.offset) << r.name;
}

TEST_F(GameSettings, set_num_converts_by_the_fields_type) {
  game_settings s;
  struct row {
    const char* name;
    float value;
    float read;
  };
  // One-byte fields hold a truth value: 0.5 and NaN differ from zero and give 1, while -0.0 gives
  // 0. Integer fields cut towards zero and then keep their low bits: in 16 bits 70000 - 65536 =
  // 4464 and -32769 + 65536 = 32767; in 32 bits 1e10 - 2 * 4294967296 = 1410065408. Float fields
  // keep the value as it is.
  const row rows[] = {
      {"COMBO_PPP", 0.5f, 1.0f},
      {"COMBO_PPP", -0.0f, 0.0f},
      {"COMBO_PPK", std::numeric_limits<float>::quiet_NaN(), 1.0f},
      {"DIFFICULTY", 2.9f, 2.0f},
      {"DIFFICULTY", -1.7f, -1.0f},
      {"CHECKPOINT", 70000.0f, 70000.0f},
      {"COSTUME_ID", 70000.0f, 4464.0f},
      {"BOWLING_BEST", -32769.0f, 32767.0f},
      {"HERO_HEALTH", 150.25f, 150.25f},
      // Past the 32-bit range: core's rule keeps the low bits of the 64-bit conversion.
      {"CHECKPOINT", 1e10f, 1410065408.0f},
      {"CHECKPOINT", std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"DIFFICULTY", std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(s.set_num(packed_name(r.name), r.value)) << r.name;
    EXPECT_EQ(num(s, r.name), r.read) << r.name << " = " << r.value;
  }
  EXPECT_EQ(s.current.i32(516), 0);
}

TEST_F(GameSettings, names_match_in_any_letter_case) {
  game_settings s;
  EXPECT_TRUE(s.set_num(packed_name("vibration"), 0.0f));
  EXPECT_EQ(num(s, "VIBRATION"), 0.0f);
  EXPECT_EQ(num(s, "Vibration"), 0.0f);
  pooled_string name;
  EXPECT_TRUE(s.set_str(packed_name("hero_name"), pooled_string("thugzelvy")));
  EXPECT_TRUE(s.get_str(packed_name("Hero_Name"), name));
  EXPECT_EQ(name, "thugzelvy");
}

TEST_F(GameSettings, unknown_names_warn_and_change_nothing) {
  game_settings s;
  const save_slot before = s.current;
  struct row {
    int call;  // 0 get_num, 1 set_num, 2 get_str, 3 set_str
    const char* name;
    const char* message;
  };
  const row rows[] = {
      {0, "HERO_NAME", "Game info num 'HERO_NAME' not found (get_num)!"},
      {1, "NO_SUCH_NAME", "Game info num 'NO_SUCH_NAME' not found (set_num)!"},
      {2, "VIBRATION", "Game info str 'VIBRATION' not found (get_str)!"},
      {3, "COSTUME_ID", "Game info str 'COSTUME_ID' not found (set_str)!"},
  };
  for (const row& r : rows) {
    // Captured output is cleared so that a warning from an earlier row cannot satisfy this one.
    test_support::report_capture::debug_output.clear();
    float out = 42.0f;
    pooled_string text("kept");
    bool found = true;
    switch (r.call) {
      case 0: found = s.get_num(packed_name(r.name), out); break;
      case 1: found = s.set_num(packed_name(r.name), 1.0f); break;
      case 2: found = s.get_str(packed_name(r.name), text); break;
      default: found = s.set_str(packed_name(r.name), pooled_string("x")); break;
    }
    EXPECT_FALSE(found) << r.name;
    EXPECT_TRUE(warned(r.message)) << warnings();
    EXPECT_EQ(out, 42.0f);
    EXPECT_EQ(text, "kept");
  }
  EXPECT_EQ(std::memcmp(before.bytes(), s.current.bytes(), save_slot::size), 0);
}

TEST_F(GameSettings, hero_name_keeps_31_characters_and_ends_with_zero) {
  game_settings s;
  const std::string forty(40, 'q');
  ASSERT_TRUE(s.set_str(packed_name("HERO_NAME"), pooled_string(forty.c_str())));
  pooled_string out;
  ASSERT_TRUE(s.get_str(packed_name("HERO_NAME"), out));
  EXPECT_EQ(std::string(out.c_str()), std::string(31, 'q'));
  const std::string thirty_one(31, 'r');
  s.set_str(packed_name("HERO_NAME"), pooled_string(thirty_one.c_str()));
  s.get_str(packed_name("HERO_NAME"), out);
  EXPECT_EQ(std::string(out.c_str()), thirty_one);
  s.set_str(packed_name("HERO_NAME"), pooled_string("ab"));
  // After 31 letters, storing two must clear the rest of the field; otherwise old letters would
  // stay in the saved bytes and alter the checksum.
  for (uint32_t i = 2; i < 32; ++i) EXPECT_EQ(s.current.bytes()[save_slot::hero_name_at + i], 0) << i;
}

}  // namespace
}  // namespace zv
