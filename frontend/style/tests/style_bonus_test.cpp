// The style bonus messages: chains of awards within half a second, their values and the chain
// text on the subtitle line, the worths halving and recovering, the score's count-up and its text,
// the option and the demo playback, the texts' localisation and the refused indices.
#include "frontend/style/style_bonus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/localizer.h"
#include "core/testing/report_capture.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/testing/widget_test_fixture.h"
#include "frontend/widgets/text_widgets.h"

namespace zv {
namespace {

// Runs the style bonus functions against real subtitles and a real localizer, with hooks that read
// and write the members of the running test. The module's state outlives a test, so the
// constructor resets it.
class StyleBonus : public testing_support::widget_test {
protected:
  StyleBonus() : saved_hooks_(get_style_bonus_hooks()) {
    dir.write("frontendfont.fon", testing_support::test_font_text());
    subtitles_enable();
    subtitles_init();
    // The hooks are plain function pointers and their lambdas cannot capture, so they find the
    // test through this static pointer. It is set before the hooks are installed.
    current() = this;
    style_bonus_hooks h;
    h.show_style_score = [] { return current()->option; };
    h.demo_playing = [] { return current()->demo; };
    h.set_score_text = [](const char* text) { current()->score_texts.push_back(text); };
    set_style_bonus_hooks(h);
    // Undoes any text or worth that an earlier test defined; level_init alone would keep the
    // changed bases and localise the changed texts.
    style_bonus_restore_table();
    // Must precede style_bonus_level_init, which looks the texts up. Only these two names resolve,
    // so the others read with a leading dollar.
    localized("Punch = \"Punch\"\nKick = \"Kick\"\n");
    style_bonus_level_init();
  }
  ~StyleBonus() override {
    subtitles_clear();
    set_style_bonus_hooks(saved_hooks_);
    current() = nullptr;
  }
  // The localised table holds exactly these lines.
  void localized(const char* table) { texts.load_text(table, static_cast<int32_t>(std::strlen(table))); }
  // A hidden widget counts as empty text, so expecting "" covers both nothing shown and a blank
  // line.
  std::string subtitle() const {
    const text_block_widget* w = subtitle_widget();
    return w != nullptr && w->is_shown() ? w->get_text() : std::string();
  }
  static StyleBonus*& current() {
    static StyleBonus* s = nullptr;
    return s;
  }

  localizer texts;
  bool option = true;
  bool demo = false;
  std::vector<std::string> score_texts;

private:
  style_bonus_hooks saved_hooks_;
};

TEST_F(StyleBonus, two_awards_within_half_a_second_chain_and_end_with_their_points_times_their_count) {
  world_time = 10.0f;
  award_style_bonus(1, 10);
  EXPECT_EQ(subtitle(), "Punch (10)");
  world_time = 10.25f;
  award_style_bonus(1, 10);
  EXPECT_EQ(subtitle(), "Punch + Punch (30)") << "10 x 1.0 + 10 x 0.5, times 2";
  EXPECT_EQ(style_bonus_pending_points(), 30);
  // 10.75 - 10.25 is exactly 0.5 in binary floating point, so this tests the boundary itself
  // rather than a rounded neighbour.
  world_time = 10.75f;
  style_bonus_frame_advance();
  EXPECT_EQ(style_bonus_get_points(), 0u) << "exactly half a second: the chain runs on";
  world_time = 10.76f;
  style_bonus_frame_advance();
  EXPECT_EQ(style_bonus_get_points(), 30u);
  EXPECT_EQ(style_bonus_queued(), 0);
}

TEST_F(StyleBonus, each_award_counts_its_points_times_its_worth_truncated_and_at_least_5) {
  struct row {
    int index;
    int points;
    int64_t value;
  } rows[] = {
      {1, 1, 5},     // 1 x 1.0
      {0, 100, 5},   // Airball is worth 0
      {17, 10, 15},  // PK, 1.5
      {48, 3, 12},   // Cannonball, 4
      {40, 15, 7},   // Tie Up, 0.5: 7.5 truncated
      {1, -20, 5},
  };
  for (const row& r : rows) {
    // Empties the queue and restores the worths, so each row is a chain of one and the pending
    // points equal that award's value.
    style_bonus_level_init();
    award_style_bonus(r.index, r.points);
    EXPECT_EQ(style_bonus_pending_points(), r.value) << r.index << " " << r.points;
  }
}

TEST_F(StyleBonus, a_ninth_award_in_a_chain_is_dropped_and_does_not_halve_its_entry) {
  // Alternates Kick and KK, entries 21 and 22, to fill all eight places.
  for (int i = 0; i < 8; ++i) award_style_bonus(21 + (i % 2), 10);
  EXPECT_EQ(style_bonus_queued(), 8);
  // Entry 38 is Grapple Punch, worth 2.0: a halving would show as 1.0 and a queued award would put
  // its name in the subtitle.
  award_style_bonus(38, 10);
  EXPECT_EQ(style_bonus_queued(), 8);
  EXPECT_FLOAT_EQ(style_bonus_worth(38), 2.0f);
  EXPECT_NE(subtitle().find("KK + Kick"), std::string::npos) << subtitle();
  EXPECT_EQ(subtitle().find("Grapple"), std::string::npos);
}

TEST_F(StyleBonus, a_repeated_move_is_worth_half_each_time_and_doubles_back_every_30_seconds) {
  world_time = 1.0f;
  award_style_bonus(1, 10);
  award_style_bonus(1, 10);
  award_style_bonus(1, 10);
  EXPECT_EQ(style_bonus_pending_points(), 3 * (10 + 5 + 5)) << "1.0, 0.5 and 0.25 queued";
  EXPECT_FLOAT_EQ(style_bonus_worth(1), 0.125f);
  struct row {
    float at;
    float worth;
  } rows[] = {{1.5f, 0.125f}, {30.9f, 0.125f}, {31.0f, 0.25f}, {60.9f, 0.25f}, {61.0f, 0.5f}, {91.0f, 1.0f}, {121.0f, 1.0f}};
  for (const row& r : rows) {
    world_time = r.at;
    style_bonus_frame_advance();
    EXPECT_FLOAT_EQ(style_bonus_worth(1), r.worth) << r.at;
  }
}

TEST_F(StyleBonus, the_display_counts_up_by_half_the_distance_and_writes_the_score_text_while_it_moves) {
  // The worths run 4, 2, 1, 0.5 and 0.25; the last two values, 2.5 and 1.25, are raised to the
  // minimum of 5.
  for (int i = 0; i < 5; ++i) award_style_bonus(48, 5);  // 20 + 10 + 5 + 5 + 5 = 45, times 5
  world_time = 1.0f;
  std::vector<uint32_t> shown;
  for (int frame = 0; frame < 11; ++frame) {
    style_bonus_frame_advance();
    shown.push_back(style_bonus_displayed());
  }
  EXPECT_EQ(style_bonus_get_points(), 225u);
  // The first step is 225 / 2 = 112, the next 113 / 2 = 56, and the last distance of 1 uses the
  // minimum step.
  EXPECT_EQ(shown, (std::vector<uint32_t>{112, 168, 196, 210, 217, 221, 223, 224, 225, 225, 225}));
  // Eleven frames but nine texts: once the display reaches 225, nothing more is written.
  EXPECT_EQ(score_texts.size(), 9u);
  EXPECT_EQ(score_texts.front(), "112");
  EXPECT_EQ(score_texts.back(), "225");
}

TEST_F(StyleBonus, a_total_of_100_shows_50_75_87_93_96_98_99_100) {
  award_style_bonus(21, 100);
  world_time = 1.0f;
  std::vector<uint32_t> shown;
  for (int frame = 0; frame < 8; ++frame) {
    style_bonus_frame_advance();
    shown.push_back(style_bonus_displayed());
  }
  // The odd distances show the truncation: from 75 the distance is 25 and the step 12, which gives
  // 87.
  EXPECT_EQ(shown, (std::vector<uint32_t>{50, 75, 87, 93, 96, 98, 99, 100}));
  EXPECT_EQ(score_texts.front(), "50");
}

TEST_F(StyleBonus, with_the_option_off_awards_count_but_nothing_is_shown_or_written) {
  option = false;
  award_style_bonus(1, 10);
  EXPECT_EQ(subtitle(), "");
  world_time = 1.0f;
  // Ten frames are more than enough: the display goes 5, 7, 8, 9, 10 and then rests.
  for (int i = 0; i < 10; ++i) style_bonus_frame_advance();
  EXPECT_EQ(style_bonus_get_points(), 10u);
  EXPECT_EQ(style_bonus_displayed(), 10u) << "the display still counts";
  EXPECT_TRUE(score_texts.empty());
}

TEST_F(StyleBonus, a_demo_playing_back_shows_no_chain_text) {
  demo = true;
  award_style_bonus(1, 10);
  EXPECT_EQ(subtitle(), "");
  EXPECT_STREQ(style_bonus_chain_text(), "Punch (10)") << "built all the same";
  world_time = 1.0f;
  style_bonus_frame_advance();
  // The demo holds back the subtitle only; the score text still gets the first step, half of 10.
  EXPECT_EQ(score_texts, std::vector<std::string>{"5"});
}

TEST_F(StyleBonus, the_hud_fills_the_score_texts_entry_alone_and_its_absence_writes_nothing) {
  // Static so that the captureless lambda can reach it, and cleared because it would keep its
  // contents if the test ran again in one process.
  static std::vector<std::string> hud;
  hud.clear();
  set_style_score_text_hook([](const char* text) { hud.push_back(text); });
  EXPECT_NE(get_style_bonus_hooks().show_style_score, nullptr) << "the option's entry stays";
  award_style_bonus(1, 10);
  world_time = 1.0f;
  style_bonus_frame_advance();
  EXPECT_EQ(hud, std::vector<std::string>{"5"});
  EXPECT_TRUE(score_texts.empty());
  set_style_score_text_hook(nullptr);  // the HUD went
  style_bonus_frame_advance();
  // From 5 the distance is 5 and the step 2: the count goes on without a hook, while hud keeps its
  // single text.
  EXPECT_EQ(style_bonus_displayed(), 7u);
  EXPECT_EQ(hud.size(), 1u);
}

TEST_F(StyleBonus, a_text_without_a_localised_entry_reads_with_its_dollar_at_every_level_load) {
  EXPECT_STREQ(style_bonus_get_name(1), "Punch");
  EXPECT_STREQ(style_bonus_get_name(2), "$Punch C");
  style_bonus_level_init();
  EXPECT_STREQ(style_bonus_get_name(2), "$Punch C") << "\"$$Punch C\" resolves to the same text";
  EXPECT_STREQ(style_bonus_get_name(1), "Punch");
  EXPECT_STREQ(style_bonus_get_name(53), "");
  EXPECT_STREQ(style_bonus_get_name(-1), "");
}

TEST_F(StyleBonus, without_a_localised_table_the_texts_keep_one_dollar_over_many_level_loads) {
  localizer* const table = localizer::instance;
  localizer::instance = nullptr;
  for (int load = 0; load < 3; ++load) style_bonus_level_init();
  // The first load here looks up "$$Punch C", drops one dollar and arrives back at the same text,
  // so further loads change nothing.
  EXPECT_STREQ(style_bonus_get_name(2), "$Punch C");
  // The fixture's load had left "Punch"; without a table its key "$Punch" comes back as it is, and
  // later loads keep that one dollar.
  EXPECT_STREQ(style_bonus_get_name(1), "$Punch") << "its localised text is looked up as a key";
  // The checks above are EXPECT, which do not leave the test on failure, so the table is put back
  // even then.
  localizer::instance = table;
}

TEST_F(StyleBonus, level_init_drops_the_points_the_chain_and_the_halved_worths) {
  award_style_bonus(43, 10);
  world_time = 1.0f;
  style_bonus_frame_advance();
  // Makes each value nonzero before the reset: 20 points banked, 10 displayed, one award queued
  // and the worth down from 2.0 to 0.5.
  award_style_bonus(43, 10);
  style_bonus_level_init();
  EXPECT_EQ(style_bonus_get_points(), 0u);
  EXPECT_EQ(style_bonus_displayed(), 0u);
  EXPECT_EQ(style_bonus_queued(), 0);
  EXPECT_FLOAT_EQ(style_bonus_worth(43), 2.0f);
}

TEST_F(StyleBonus, define_sets_the_localised_text_and_the_worth_and_keeps_31_characters) {
  localized("Uppercut = \"Uppercut\"\nLong = \"A localised name far longer than thirty-one\"\n");
  style_bonus_define(5, "Uppercut", 3.0f);
  EXPECT_STREQ(style_bonus_get_name(5), "Uppercut");
  EXPECT_FLOAT_EQ(style_bonus_base_worth(5), 3.0f);
  EXPECT_FLOAT_EQ(style_bonus_worth(5), 3.0f);
  style_bonus_define(6, "Long", 1.0f);
  EXPECT_STREQ(style_bonus_get_name(6), "A localised name far longer tha");
  style_bonus_define(7, "An unlocalised combo name of forty chars", 1.0f);
  // The dollar takes one of the 31 characters, so 30 are left for the name.
  EXPECT_STREQ(style_bonus_get_name(7), "$An unlocalised combo name of f");
  EXPECT_EQ(std::strlen(style_bonus_get_name(7)), 31u);
}

TEST_F(StyleBonus, indices_outside_the_table_are_warned_about_and_ignored) {
  struct row {
    int index;
    const char* operation;
  } rows[] = {{53, "style_bonus_define"}, {-1, "style_bonus_define"}, {53, "award_style_bonus"}, {1000, "award_style_bonus"}};
  for (const row& r : rows) {
    // A new capture for each row, set up before the call so that the warning is recorded.
    test_support::report_capture capture;
    if (std::strcmp(r.operation, "award_style_bonus") == 0) {
      award_style_bonus(r.index, 10);
    } else {
      style_bonus_define(r.index, "Nothing", 9.0f);
    }
    EXPECT_NE(capture.debug_output.find(std::string(r.operation) + ": style bonus " + std::to_string(r.index)),
              std::string::npos)
        << capture.debug_output;
  }
  EXPECT_EQ(style_bonus_queued(), 0);
  // Entry 52 is the last valid one and keeps its 2.0, so the refused index 53 did not spill its
  // 9.0 into the neighbour.
  EXPECT_FLOAT_EQ(style_bonus_base_worth(52), 2.0f);
}

}  // namespace
}  // namespace zv
