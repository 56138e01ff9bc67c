// The family's globals that reach the in-game HUD rather than a script's own widgets: the retired
// HUD functions, the style points, subtitles, the two prompt waits, and the creator of the focus
// toggle, the one widget kind the library itself defines.
#include <cctype>

#include "core/base/error_report.h"
#include "core/config/localizer.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/style/style_bonus.h"
#include "frontend/subtitles/subtitles.h"
#include "script/script_library.h"
#include "scriptlib/conventions/retired_functions.h"
#include "scriptlib/widgets/focus_toggle_widget.h"
#include "scriptlib/widgets/hero_combo_lookup.h"
#include "scriptlib/widgets/widget_classes.h"

namespace zv {

namespace {

// Without a localizer the text comes back unchanged, so a key such as "$New Combo" is shown as the
// key itself.
pooled_string localised(const pooled_string& text) {
  if (localizer::instance == nullptr) return text;
  pooled_string out;
  localizer::instance->resolve(text, out);
  return out;
}

// "$New Combo" or "$New Power", the language's separator, then what was learnt.
pooled_string learnt_text(const char* heading, const pooled_string& what) {
  // The two parts are resolved one by one, since the joined string would not be a key. With no
  // localizer "$New Combo" and "$Web Kick" give "$New Combo: $Web Kick"; language 1 also puts a
  // space before the colon.
  return localised(pooled_string(heading)) + (get_language() == 1 ? " : " : ": ") + localised(what);
}

// A missing HUD ends in call.fail with the script function's signature in the message, so callers
// get a reference and make no null test.
hud_widget& hud_for(script_call& call, const char* function) {
  hud_widget* hud = current_hud();
  if (hud == nullptr) call.fail(pooled_string(function) + ": no HUD (no level is loaded)");
  return *hud;
}

// The button token of a combo's letter, or null.
const char* combo_button(char letter) {
  // The cast keeps tolower defined for a char with a negative value. Lower-casing makes
  // "combo_JKW" the same as "combo_jkw".
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'j': return "~cross";
    case 'k': return "~circle";
    case 'p': return "~square";
    case 'w': return "~triangle";
    default: return nullptr;
  }
}

// The three buttons of characters 7, 8 and 9 of a nine-character combo name.
pooled_string combo_buttons(const pooled_string& name) {
  // The length comes first because the loop reads indexes 6 to 8 without looking for the end of
  // the text.
  if (name.length() != 9) fatal_errorf("Combo with bad name: %s", name.c_str());
  pooled_string text;
  for (int i = 6; i < 9; ++i) {
    const char* token = combo_button(name.c_str()[i]);
    if (token == nullptr) fatal_errorf("Combo with bad name: %s", name.c_str());
    // The separator goes between buttons, not before the first: "combo_jkp" gives "~cross , ~ ~
    // ~circle , ~ ~ ~square".
    if (i > 6) text = text + " , ~ ~ ";
    text = text + token;
  }
  return text;
}

// Each text is set before its widget is shown, so the words of an earlier prompt do not appear
// first. Both prompt waits write to these same two HUD widgets.
void show_prompt(hud_widget& hud, const char* buttons, const pooled_string& info) {
  hud.set_button_text(buttons);
  hud.button_text->show();
  hud.combo_text->set_text(info.c_str());
  hud.combo_text->show();
}

// The later calls of a prompt wait: the elapsed time grows until it reaches the seconds.
void wait_out(script_call& call, float seconds) {
  // Number 0 of the call's state carries the elapsed time from one frame to the next, which is why
  // start_wait must have set it to 0. With 0.5 s frames and 1 second to wait, 0.5 waits again and
  // 1.0 ends it.
  const float elapsed = call.state_num(0) + call.frame_dt();
  call.set_state_num(0, elapsed);
  if (elapsed < seconds) {
    call.wait();
    return;
  }
  // The HUD is looked up afresh instead of being kept from the first call, so one that has gone
  // meanwhile leaves nothing to hide and the wait still ends.
  if (hud_widget* hud = current_hud()) {
    hud->combo_text->hide();
    hud->button_text->hide();
  }
}

// The first call waits whatever the seconds are, so even a wait of 0 keeps its prompt up until the
// next call.
void start_wait(script_call& call) {
  call.set_state_num(0, 0.0f);
  call.wait();
}

}  // namespace

// A lambda's parameters follow the types in its signature string: num is a float, str a
// pooled_string, widget a widget pointer. Those that wait or fail take the script_call in front,
// which the signature does not list.
void register_hud_functions() {
  script_library_class* g = global_script_library_class();
  bind_fatal_retired(g, "activate_boss_bar(character)", "This script function is out of date");
  bind_fatal_retired(g, "hide_boss_bar()", "This script function is out of date");
  // The next three stay bound with empty bodies, so scripts that call them run on without a
  // report.
  bind_global("give_color_clue(num,num)", [](float, float) {});
  bind_global("clear_color_clues()", [] {});
  bind_global("show_clues_while_letterboxed()", [] {});
  bind_global("get_level_high_score()", [] {
    warn_dead_function("get_level_high_score()");
    return 0.0f;
  });
  bind_global("set_level_score(num)", [](float) { warn_dead_function("set_level_score()"); });
  bind_global("get_style_points()", [] {
    const uint32_t points = style_bonus_get_points();
    // The limit is applied to the unsigned count before it becomes a float: 59999 stays, while
    // 60000 and 75000 both answer 59999.
    return static_cast<float>(points >= 60000u ? 59999u : points);
  });
  bind_global("subtitle(str,vector3d)",
              [](const pooled_string& text, vector3d c) { subtitle_show(text.c_str(), c.x, c.y, c.z, 1.0f); });
  bind_global("wait_pretty_combo_text(str,num)", [](script_call& call, const pooled_string& name, float seconds) {
    // A resumed call goes straight to the timing, so the name is checked and the prompt built once
    // for a wait.
    if (call.resumed()) return wait_out(call, seconds);
    // The name, the HUD and the look-up are all checked before show_prompt, so a call that fails
    // leaves the HUD's texts as they were.
    const pooled_string buttons = combo_buttons(name);
    hud_widget& hud = hud_for(call, "wait_pretty_combo_text(str,num)");
    const hero_combo_lookup& lookup = hero_combo_lookup_table();
    if (lookup.style_bonus_of == nullptr) call.fail("wait_pretty_combo_text(str,num): the hero has no melee combo table");
    const int bonus = lookup.style_bonus_of(name);
    show_prompt(hud, buttons.c_str(), learnt_text("$New Combo", pooled_string(style_bonus_get_name(bonus))));
    start_wait(call);
  });
  bind_global("wait_web_power_text(str,str,num)",
              [](script_call& call, const pooled_string& power, const pooled_string& buttons, float seconds) {
                if (call.resumed()) return wait_out(call, seconds);
                hud_widget& hud = hud_for(call, "wait_web_power_text(str,str,num)");
                // The script gives a bare name, and the "$" makes it a text key: "Web Dome"
                // becomes "$Web Dome". The buttons are passed on as written, without the letter
                // translation of the combo prompt.
                show_prompt(hud, buttons.c_str(), learnt_text("$New Power", pooled_string("$") + power));
                start_wait(call);
              });
  bind_global("create_focus_toggle_widget(widget,widget)",
              [](script_call& call, widget* focused_look, widget* unfocused_look) -> focus_toggle_widget& {
                game_timer_widget* holder = script_widget_holder();
                if (holder == nullptr) call.fail("create_focus_toggle_widget(widget,widget): no script widget holder (no level is loaded)");
                // The holder becomes the toggle's parent, while the looks keep theirs. A null look
                // is accepted and stored as handle 0.
                auto* toggle = new focus_toggle_widget("script focus toggle widg", holder, 0.0f, 0.0f, focused_look, unfocused_look);
                toggle->set_layer(0);
                return *toggle;
              });
  // These two are bound on the toggle's own class; show and hide are virtual overrides, so a call
  // through the base widget reaches the toggle's versions.
  script_library_class* toggle = widget_family("focus_toggle_widget");
  bind_member(toggle, "focus()", [](focus_toggle_widget& w) { w.focus(); });
  bind_member(toggle, "unfocus()", [](focus_toggle_widget& w) { w.unfocus(); });
}

}  // namespace zv
