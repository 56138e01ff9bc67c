// The HUD functions and the focus toggle as scripts call them: the retired functions, the style
// points' limit, the two prompt waits over frames and the toggle's looks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/hud/hud_widget.h"
#include "frontend/style/style_bonus.h"
#include "scriptlib/widgets/hero_combo_lookup.h"
#include "scriptlib/widgets/tests/widget_script_test.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::library_call;
using testing_support::library_world;

// Kept in a function so that the world_time hook, a lambda without captures, can read a time the
// tests set by hand.
float& clock_now() {
  static float t = 0.0f;
  return t;
}

// Replaces the widget hooks and the combo look-up, both global, with ones the tests control, and
// restores them afterwards. No hero, AI or combo table is needed: the look-up answers 7 for
// whatever name it gets and notes the name.
class HudFunctions : public testing_support::widget_script_test {
protected:
  // The old values are copied in the initialiser list, before the body overwrites them.
  HudFunctions() : saved_game_hooks_(get_widget_game_hooks()), saved_lookup_(hero_combo_lookup_table()) {
    widget_game_hooks h;
    h.world_time = [] { return clock_now(); };
    set_widget_game_hooks(h);
    // style_bonus_of is a plain function pointer, so the lambda cannot capture the fixture; that
    // is why looked_up() is static.
    hero_combo_lookup_table().style_bonus_of = [](const pooled_string& name) {
      looked_up() = name.c_str();
      return 7;
    };
    style_bonus_level_init();
    // Bonus 7 is the one the replaced look-up answers, so "Web Kick" is the name the combo prompt
    // shows.
    style_bonus_define(7, "Web Kick", 1.0f);
  }
  ~HudFunctions() override {
    // The HUD goes while the test's hooks are still in place. Deleting a null pointer does
    // nothing, so tests without a HUD need no check.
    delete hud_;
    set_widget_game_hooks(saved_game_hooks_);
    hero_combo_lookup_table() = saved_lookup_;
    style_bonus_level_init();
  }
  static std::string& looked_up() {
    static std::string name;
    return name;
  }
  hud_widget& the_hud() {
    // Built on first use, so a test has a HUD just when it asks for one.
    if (hud_ == nullptr) hud_ = new hud_widget("interface", nullptr, 0, 0);
    return *hud_;
  }
  std::string fatal_global(const char* signature, std::vector<uint32_t> words) {
    return fatal_of("_global_slc", signature, std::move(words));
  }
  // A prompt wait run frame by frame at 0.5 s: the frames it took until it finished.
  int frames_of(library_call& c) {
    w().exe->frame_dt = 0.5f;
    // Starts at 1 because the first call was already made when c was constructed. The limit of 100
    // lets a wait that does not end fail the test instead of hanging it.
    int frames = 1;
    while (!c.finished && frames < 100) {
      c.again();
      ++frames;
    }
    return frames;
  }

  hud_widget* hud_ = nullptr;
  widget_game_hooks saved_game_hooks_;
  hero_combo_lookup saved_lookup_;
};

TEST_F(HudFunctions, the_retired_functions_end_the_program_or_warn_and_answer_0) {
  EXPECT_THAT(fatal_global("hide_boss_bar()", {}), HasSubstr("This script function is out of date"));
  EXPECT_THAT(fatal_global("activate_boss_bar(character)", {0u}), HasSubstr("This script function is out of date"));
  test_support::report_capture::debug_output.clear();
  EXPECT_FLOAT_EQ(library_world::num(global("get_level_high_score()")), 0.0f);
  EXPECT_THAT(test_support::report_capture::debug_output, HasSubstr("This function is DEAD [get_level_high_score()]"));
  // An empty result means that the function returns nothing to the script, unlike
  // get_level_high_score(), which warns and still answers 0.
  EXPECT_TRUE(call("_global_slc", "set_level_score(num)", {n(5.0f)}).empty());
  EXPECT_THAT(test_support::report_capture::debug_output, HasSubstr("This function is DEAD [set_level_score()]"));
  EXPECT_TRUE(call("_global_slc", "give_color_clue(num,num)", {n(1.0f), n(2.0f)}).empty());
  global_void("clear_color_clues()");
  global_void("show_clues_while_letterboxed()");
}

TEST_F(HudFunctions, get_style_points_is_held_below_60000) {
  // The rows sit on both sides of the limit. The small one comes after the large ones, so points
  // left over from an earlier row would show.
  struct row {
    int points;
    float answer;
  } rows[] = {{0, 0.0f}, {59999, 59999.0f}, {60000, 59999.0f}, {75000, 59999.0f}, {1234, 1234.0f}};
  for (const row& r : rows) {
    style_bonus_level_init();
    // The points are awarded at time 1 and the frame is advanced at time 2, so the clock has moved
    // on by the time they are counted.
    clock_now() = 1.0f;
    if (r.points > 0) award_style_bonus(7, r.points);
    clock_now() = 2.0f;
    style_bonus_frame_advance();
    EXPECT_FLOAT_EQ(library_world::num(global("get_style_points()")), r.answer) << r.points;
  }
}

TEST_F(HudFunctions, the_combo_prompt_shows_the_three_buttons_and_hides_after_its_seconds) {
  hud_widget& shown = the_hud();
  library_call c(w(), "_global_slc", "wait_pretty_combo_text(str,num)", {text("combo_jkp"), n(1.0f)});
  EXPECT_FALSE(c.finished);
  EXPECT_EQ(looked_up(), "combo_jkp");
  EXPECT_TRUE(shown.button_text->is_shown());
  EXPECT_TRUE(shown.combo_text->is_shown());
  // The texts appear as their keys because no localizer resolves them.
  EXPECT_STREQ(shown.combo_text->get_text(), "$New Combo: $Web Kick");
  std::string buttons;
  // Slots without a button are null and skipped, so the joined text holds the three buttons in
  // order and none of the separators.
  for (int i = 0; i < text_with_buttons_widget::max_buttons; ++i) {
    if (shown.button_text->button(i) != nullptr) buttons += shown.button_text->button(i)->get_text();
  }
  EXPECT_EQ(buttons, std::string(button_token_text("~cross")) + button_token_text("~circle") + button_token_text("~square"));
  // The first call counts as frame 1 and adds no time. The second brings the elapsed time to 0.5
  // and waits; the third reaches 1.0, which is no longer below the seconds, and hides both texts.
  EXPECT_EQ(frames_of(c), 3) << "0.5 s, then 1 s: done";
  EXPECT_FALSE(shown.button_text->is_shown());
  EXPECT_FALSE(shown.combo_text->is_shown());
}

TEST_F(HudFunctions, a_combo_name_not_of_nine_letters_jkpw_is_fatal) {
  the_hud();
  // The names fail in different places: eight and ten characters at the length check, "combo_jkx"
  // at its last letter. The fourth has nine characters and good letters, so it passes.
  for (const char* name : {"combo_jk", "combo_jkpw", "combo_jkx", "combo_JKW"}) {
    const std::string report = fatal_global("wait_pretty_combo_text(str,num)", {text(name), n(1.0f)});
    if (std::string(name) == "combo_JKW") {
      EXPECT_EQ(report, "") << "upper case letters are taken lower-cased";
    } else {
      EXPECT_THAT(report, HasSubstr(std::string("Combo with bad name: ") + name)) << name;
    }
  }
  // The HUD exists and the name is good, so the missing look-up is the one thing left to fail on.
  // The destructor puts the saved look-up back.
  hero_combo_lookup_table().style_bonus_of = nullptr;
  EXPECT_THAT(fatal_global("wait_pretty_combo_text(str,num)", {text("combo_jkp"), n(1.0f)}), HasSubstr("melee combo table"));
}

TEST_F(HudFunctions, the_power_prompt_over_0_seconds_shows_for_one_frame) {
  hud_widget& shown = the_hud();
  library_call c(w(), "_global_slc", "wait_web_power_text(str,str,num)", {text("Web Dome"), text("~triangle"), n(0.0f)});
  EXPECT_FALSE(c.finished) << "the first call always waits";
  EXPECT_STREQ(shown.combo_text->get_text(), "$New Power: $Web Dome");
  EXPECT_TRUE(shown.button_text->is_shown());
  // The second call adds 0.5 s, which is not below 0, so the wait ends there and the prompt has
  // been up for one frame.
  EXPECT_EQ(frames_of(c), 2);
  EXPECT_FALSE(shown.button_text->is_shown());
}

TEST_F(HudFunctions, a_hidden_focus_toggle_stays_hidden_and_shows_the_look_of_the_last_call) {
  const uint32_t lit = global("create_rect_widget()");
  const uint32_t dim = global("create_rect_widget()");
  // Both looks are shown first, so that finding them hidden later proves the toggle's constructor
  // did it.
  member(lit, "show()");
  member(dim, "show()");
  const uint32_t t = global("create_focus_toggle_widget(widget,widget)", {lit, dim});
  auto* toggle = dynamic_cast<focus_toggle_widget*>(ui_widget::from_script_handle(t));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->get_name(), pooled_string("script focus toggle widg"));
  EXPECT_EQ(toggle->get_parent(), holder);
  EXPECT_FALSE(toggle->is_shown());
  EXPECT_FALSE(as_widget(lit)->is_shown()) << "both looks start hidden";
  EXPECT_FALSE(as_widget(dim)->is_shown());
  // The steps build on each other. While the toggle is hidden, the focus calls change just the
  // stored state, and show() then follows the last of them. Once it is shown, unfocus() swaps the
  // looks at once, and hide() takes both away.
  struct step {
    const char* op;
    bool on_shown, off_shown;
  } steps[] = {
      {"focus()", false, false}, {"unfocus()", false, false}, {"focus()", false, false},
      {"show()", true, false},   {"unfocus()", false, true},  {"hide()", false, false},
  };
  for (const step& s : steps) {
    // show() and hide() go through the general widget members, while focus() and unfocus() are
    // called on the toggle's own class.
    if (std::string(s.op) == "show()" || std::string(s.op) == "hide()") {
      member(t, s.op);
    } else {
      call("focus_toggle_widget", s.op, {t});
    }
    EXPECT_EQ(as_widget(lit)->is_shown(), s.on_shown) << s.op;
    EXPECT_EQ(as_widget(dim)->is_shown(), s.off_shown) << s.op;
  }
}

TEST_F(HudFunctions, focus_toggles_leave_alone_a_look_that_holds_them) {
  // The widget holder, the toggles' own parent, as a look of each: showing or hiding it would reach
  // every toggle again through the holder's children.
  holder->show();
  const uint32_t dim = global("create_rect_widget()");
  std::vector<uint32_t> toggles;
  // A dozen toggles share the holder as their focused look and dim as the other. If one showed the
  // holder, that would reach the rest, and each of them would show the holder again.
  for (int i = 0; i < 12; ++i) {
    toggles.push_back(global("create_focus_toggle_widget(widget,widget)", {holder->script_handle(), dim}));
  }
  const uint32_t t = toggles.front();
  // The toggle starts unfocused, so the holder is the look to hide. Walking up from the toggle
  // meets the holder as its parent, and own_look gives null for it.
  member(t, "show()");
  EXPECT_TRUE(as_widget(dim)->is_shown()) << "the unfocused look";
  EXPECT_TRUE(holder->is_shown()) << "left alone";
  // Now the holder is the look to show and is again left out, so the toggle hides dim and shows
  // nothing in its place.
  call("focus_toggle_widget", "focus()", {t});
  EXPECT_FALSE(as_widget(dim)->is_shown());
  EXPECT_TRUE(holder->is_shown());
  member(t, "hide()");
  EXPECT_TRUE(holder->is_shown());
  // Showing the toggle still works when the look that matches its focus is left out.
  member(t, "show()");
  EXPECT_TRUE(ui_widget::from_script_handle(t)->is_shown());
}

TEST_F(HudFunctions, deleting_a_focus_toggle_leaves_its_looks_and_a_deleted_look_is_left_out) {
  const uint32_t lit = global("create_rect_widget()");
  const uint32_t dim = global("create_rect_widget()");
  const uint32_t t = global("create_focus_toggle_widget(widget,widget)", {lit, dim});
  // The toggle keeps a handle and no pointer, so after this its focused look resolves to null and
  // show() goes on with the other one.
  call("_global_slc", "delete_widget(widget)", {lit});
  member(t, "show()");
  EXPECT_TRUE(as_widget(dim)->is_shown());
  // There is nothing left to show for the focused state, but the unfocused look is still hidden.
  call("focus_toggle_widget", "focus()", {t});
  EXPECT_FALSE(as_widget(dim)->is_shown());
  call("_global_slc", "delete_widget(widget)", {t});
  EXPECT_EQ(ui_widget::from_script_handle(t), nullptr);
  ASSERT_NE(as_widget(dim), nullptr);
  // dim is a child of the holder and not of the toggle, so deleting the toggle does not take it
  // along.
  EXPECT_EQ(as_widget(dim)->get_parent(), holder);
}

TEST_F(HudFunctions, a_focus_manager_drives_its_toggles) {
  const uint32_t f = global("create_focus_manager()");
  std::vector<uint32_t> looks;
  std::vector<uint32_t> toggles;
  for (int i = 0; i < 2; ++i) {
    looks.push_back(global("create_rect_widget()"));
    looks.push_back(global("create_rect_widget()"));
    // The looks lie in pairs: toggle 0 has 0 when focused and 1 otherwise, toggle 1 has 2 and 3.
    toggles.push_back(global("create_focus_toggle_widget(widget,widget)", {looks[2 * i], looks[2 * i + 1]}));
    call("focus_manager", "add_widget(widget)", {f, toggles.back()});
  }
  // The toggles must be shown first, since focus changes on hidden ones would show no look.
  call("focus_manager", "show_all()", {f});
  call("focus_manager", "focus()", {f});
  EXPECT_TRUE(as_widget(looks[0])->is_shown());
  EXPECT_TRUE(as_widget(looks[3])->is_shown());
  // One step changes two toggles: the first loses the focus and goes from look 0 to 1, the second
  // gains it and goes from 3 to 2.
  call("focus_manager", "focus_next()", {f});
  EXPECT_TRUE(as_widget(looks[1])->is_shown());
  EXPECT_TRUE(as_widget(looks[2])->is_shown());
  EXPECT_FALSE(as_widget(looks[0])->is_shown());
}

}  // namespace
}  // namespace zv
