// Option, cheat and bonus-gallery functions. The multi-purpose menu functions read the secrets of
// the bonus table by rank (the n-th cheapest); a rank that names no secret reads no entry.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/config/startup_options.h"
#include "core/text/packed_name.h"
#include "frontend/settings_store.h"
#include "hwl/platform/platform_api.h"
#include "script/script_binding.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/menus/menu_functions.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"
#include "world/game/game_services.h"
#include "world/game/save_device_table.h"

namespace zv {

namespace {

// Written by generic_func1 and note_mission_request, and read back through commands 21 and 26 and
// chosen_level_flag().
struct menu_state {
  platform_timer timer;
  bool timer_started = false;
  bool chosen_level = false;
};

menu_state& state() {
  // Built on first use, so the timer is not constructed during static initialization.
  static menu_state s;
  return s;
}

game* the_game() { return game::instance; }
// Fetched anew by the callers and null when there is no store, so each use needs a check.
settings_store* store() { return get_settings_store(); }

// Null when the game, its world or the world's options are missing; one check by the caller covers
// all three.
render_options* world_render_options() {
  game* g = the_game();
  return g != nullptr && g->world != nullptr ? g->world->options : nullptr;
}

// Without a store a bonus reads as not unlocked.
bool bonus_flag(int i) { return store() != nullptr && store()->get_bonus(i) != 0; }

// The pick of the n-th cheapest secret: -1 for a negative n and past the last secret.
int pick_secret(int n) { return n < 0 || store() == nullptr ? -1 : store()->secret_by_rank(n); }

// The largest maximum level unlocked of difficulties 1 to 4, at least 0.
int largest_level_unlocked(settings_store& s) {
  // Starting from 0 keeps the result from going below 0 when no difficulty has a level unlocked.
  int best = 0;
  for (int d = 1; d <= 4; ++d) best = std::max(best, static_cast<int>(s.max_level_unlocked(d)));
  return best;
}

// Blocks the save file needs on the device; when that is 0, the first device 0..8 needing some.
int blocks_needed(settings_store& s, int port) {
  const int blocks = s.get_storage_space_needed(port);
  if (blocks != 0) return blocks;
  // The answer may come from a device other than port: with 0 blocks for port and 12 for device 3,
  // and none for devices 0 to 2, it is 12.
  for (int d = 0; d <= 8; ++d) {
    const int b = s.get_storage_space_needed(d);
    if (b != 0) return b;
  }
  return 0;
}

// One entry point for many small menu queries. The command picks the case, a is a rank, a device,
// a number or a flag depending on it, and b matters only to command 6. Results are floats, with 1
// and 0 for yes and no; setters and unlisted commands answer 0.
float generic_func1(float command, float a, float b) {
  menu_state& m = state();
  // Whatever command comes first starts the timer, so command 26 gives the time since that first
  // call or since the last command 25.
  if (!m.timer_started) {
    m.timer.start();
    m.timer_started = true;
  }
  settings_store* s = store();
  game* g = the_game();
  const int ia = ftol_truncate(a);
  // Commands are whole numbers; any other (2.5, a NaN) is no command.
  const int c = command == static_cast<float>(ftol_truncate(command)) ? ftol_truncate(command) : 0;
  switch (c) {
    case 1:
      return s != nullptr ? static_cast<float>(blocks_needed(*s, ia)) : 0.0f;
    case 2:
      // note_mission_request later compares this count with the mission number plus 1, so choosing
      // mission 4 means passing 5 here.
      if (s != nullptr) s->set_level_count(ia);
      return 0.0f;
    case 3: {
      // A pick of 0 or more implies that a store exists, since pick_secret answers -1 without one.
      // That is why the cases using a pick do not check s again.
      const int pick = pick_secret(ia);
      return pick >= 0 ? static_cast<float>(s->bonus_points_needed(pick)) : 0.0f;
    }
    case 4: {
      const int pick = pick_secret(ia);
      return pick >= 0 && s->get_bonus(pick) != 0 ? 1.0f : 0.0f;
    }
    case 5:
      return s != nullptr ? static_cast<float>(s->get_bonus_total()) : 0.0f;
    case 6: {
      const int pick = pick_secret(ia);
      // A rank that names no secret changes nothing.
      if (pick >= 0) s->set_bonus(pick, b != 0.0f ? 1 : 0);
      return 0.0f;
    }
    case 7: {
      const int pick = pick_secret(ia);
      return pick >= 0 ? static_cast<float>(s->bonus_group(pick)) : 0.0f;
    }
    case 8:
      return s != nullptr ? static_cast<float>(s->bonus_count_secrets()) : 0.0f;
    case 9:
      return s != nullptr ? static_cast<float>(s->is_old_save_file(ia)) : 0.0f;
    case 10:
    case 11:
    case 12:
      // Commands 10, 11 and 12 read the bonuses 0, 1 and 2 by their index in the table, not by
      // rank.
      return bonus_flag(c - 10) ? 1.0f : 0.0f;
    case 14:
      return s != nullptr && s->at_final_level() ? 1.0f : 0.0f;
    case 17:
      reset_progress_bonuses(a != 0.0f);
      return 0.0f;
    case 18: {
      const int pick = pick_secret(ia);
      return pick >= 0 && s->is_bonus_unlocked(pick) ? 1.0f : 0.0f;
    }
    case 19:
      return g != nullptr && g->mission_started ? 1.0f : 0.0f;
    case 20:
      if (g != nullptr) g->mission_started = a != 0.0f;
      return 0.0f;
    case 21:
      return m.chosen_level ? 1.0f : 0.0f;
    case 23:
      if (save_device_table* t = save_device_table::instance) {
        t->enable = a != 0.0f ? 1 : 0;
        // Done after the flag is stored, and for switching off as well as on.
        t->invalidate(0);
      }
      return 0.0f;
    case 24:
      return s != nullptr ? static_cast<float>(largest_level_unlocked(*s)) : 0.0f;
    case 25:
      m.timer.restart();
      return 0.0f;
    case 26:
      return m.timer.elapsed();
    case 27:
      // The table has one entry, so its second is always empty.
      return 1.0f;
    // Also takes command 0, which is what a number that is not whole was turned into above.
    default:
      return 0.0f;
  }
}

// The text counterpart of generic_func1: commands 1, 2 and 7 give the name, description and unlock
// text of the secret with rank a.
pooled_string generic_funca(float command, float a) {
  settings_store* s = store();
  // The same rule for whole numbers: 2.5 truncates to 2, is not equal to it, and so becomes 0 and
  // gives the empty text.
  const int c = command == static_cast<float>(ftol_truncate(command)) ? ftol_truncate(command) : 0;
  switch (c) {
    case 1:
    case 2:
    case 7: {
      const int pick = pick_secret(ftol_truncate(a));
      // Also covers a missing store, so s may be used without a check below.
      if (pick < 0) return pooled_string();
      if (c == 1) return s->bonus_name(pick);
      if (c == 2) return s->bonus_description(pick);
      return s->bonus_unlock_text(pick);
    }
    case 6:
      // The registered-trademark sign as one 8-bit byte.
      return pooled_string("\xAE");
    default:
      return pooled_string();
  }
}

// Only spaces are skipped in front of an item; is_trimmed takes line breaks and tabs as well, but
// only at the ends of an item that has no "~" in front.
bool is_blank(char ch) { return ch == ' '; }
bool is_trimmed(char ch) { return ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r'; }

// The first item of a "~" list and where the rest starts.
struct item_split {
  std::string item;
  // npos means that nothing follows the item.
  size_t rest = std::string::npos;
};

// Handles two forms. In "~ab c" the item follows the mark and runs to the next space, giving "ab"
// with the rest at " c". In "one two ~three" the item is everything before the mark, trimmed to
// "one two", and the rest starts at the "~".
item_split split_first_item(const std::string& t) {
  item_split out;
  size_t i = 0;
  while (i < t.size() && is_blank(t[i])) ++i;
  if (i < t.size() && t[i] == '~') {
    const size_t end = t.find(' ', i + 1);
    // The mark itself is left out of the length: in "~ab c" the space is at 3, so 3 - 0 - 1 = 2
    // characters are taken.
    out.item = t.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    out.rest = end;
    return out;
  }
  const size_t tilde = t.find('~', i);
  size_t first = i;
  // Without a "~" the whole text is one item and the rest stays npos. The limits move towards each
  // other and stop when they meet, so a text of blanks gives an empty item.
  size_t last = tilde == std::string::npos ? t.size() : tilde;
  while (first < last && is_trimmed(t[first])) ++first;
  while (last > first && is_trimmed(t[last - 1])) --last;
  out.item = t.substr(first, last - first);
  out.rest = tilde;
  return out;
}

pooled_string generic_funcb(int c, const pooled_string& text) {
  const std::string t(text.c_str());
  switch (c) {
    case 1: {
      std::string up = t;
      // Only a to z change; other bytes, such as accented letters, stay as they are whatever the
      // locale.
      for (char& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      return pooled_string(up.c_str());
    }
    case 2:
      return pooled_string(split_first_item(t).item.c_str());
    case 3: {
      const item_split sp = split_first_item(t);
      // The rest keeps its separator, so it can be passed straight back in: "~a ~b" leaves " ~b",
      // whose first item is "b", and after that the rest is empty and a loop can end.
      return sp.rest == std::string::npos ? pooled_string() : pooled_string(t.substr(sp.rest).c_str());
    }
    case 4:
      // Doubles the leading dollar signs: "$$x" becomes "$$$$x" and "$x" becomes "$$x". The longer
      // prefix has to be tested first, because "$$x" also begins with "$" and would gain only one.
      if (t.rfind("$$", 0) == 0) return pooled_string(("$$" + t).c_str());
      if (t.rfind("$", 0) == 0) return pooled_string(("$" + t).c_str());
      return text;
    default:
      return pooled_string();
  }
}

}  // namespace

void note_mission_request(int mission) {
  game* g = the_game();
  // These requests leave the flag as it was; they do not clear it.
  if (g == nullptr || mission <= 0 || g->tutorial) return;
  settings_store* s = store();
  // Any other request sets the flag either way: with a level count of 4, mission 3 gives true and
  // mission 2 false. Without a store it is false.
  state().chosen_level = s != nullptr && s->get_level_count() == mission + 1;
}

bool chosen_level_flag() { return state().chosen_level; }

// The lambdas fetch the store and the game when a script calls them, not here, so registration may
// come before either exists.
void register_option_functions() {
  bind_global("set_game_info_num(str,num)", [](const pooled_string& name, float v) {
    if (settings_store* s = store()) s->set_num(packed_name(name.c_str()), v);
  });
  bind_global("get_game_info_num(str)", [](const pooled_string& name) {
    // Stays 0 when there is no store to ask.
    float v = 0.0f;
    if (settings_store* s = store()) s->get_num(packed_name(name.c_str()), v);
    return v;
  });
  bind_global("set_game_info_str(str,str)", [](const pooled_string& name, const pooled_string& text) {
    if (settings_store* s = store()) s->set_str(packed_name(name.c_str()), text);
  });
  bind_global("get_game_info_str(str)", [](const pooled_string& name) -> script_string& {
    script_string& out = static_result_string(static_result::game_info);
    // The result object is reused by each call, so it is emptied first; otherwise a call without a
    // store would return the previous answer.
    out.text = pooled_string();
    if (settings_store* s = store()) s->get_str(packed_name(name.c_str()), out.text);
    return out;
  });
  bind_global("set_render_opt_num(str,num)", [](const pooled_string& name, float v) {
    if (render_options* o = world_render_options()) o->set_num(packed_name(name.c_str()), v);
  });
  bind_global("get_render_opt_num(str)", [](const pooled_string& name) {
    float v = 0.0f;
    if (render_options* o = world_render_options()) o->get_num(packed_name(name.c_str()), v);
    return v;
  });
  // A name that is no start-up flag ends the program there ("Nonexistent option flag").
  bind_global("get_ini_flag(str)", [](const pooled_string& name) {
    // Without the start-up options any name answers false, and the name is not checked.
    return startup_options::instance != nullptr && startup_options::instance->get_flag(name.c_str());
  });
  bind_global("set_movie_flag(num)", [](int v) {
    if (game* g = the_game()) g->movie_flag = v;
  });
  bind_global("get_movie_flag()", [] { return the_game() != nullptr ? the_game()->movie_flag : 0; });
  bind_global("set_animatics_flag(num)", [](int v) {
    if (game* g = the_game()) g->animatics_flag = v;
  });
  bind_global("get_animatics_flag()", [] { return the_game() != nullptr ? the_game()->animatics_flag : 0; });
  bind_global("set_tutorial_flag(num)", [](int v) {
    // Kept as a yes or no, so 5 reads back as 1, while the movie and animatics flags keep the
    // number given.
    if (game* g = the_game()) g->tutorial = v != 0;
  });
  bind_global("get_tutorial_flag()", [] { return the_game() != nullptr && the_game()->tutorial; });
  bind_global("enable_subtitles()", [] {
    if (settings_store* s = store()) s->set_subtitles(true);
  });
  bind_global("disable_subtitles()", [] {
    if (settings_store* s = store()) s->set_subtitles(false);
  });

  // The bonus table's codes are lower case; the text typed may not be.
  bind_global("process_cheat(str)", [](const pooled_string& text) { return process_cheat(lower_case(text)); });
  bind_global("get_level_cheat_status()", [] { return bonus_flag(bonus_all_levels); });
  bind_global("next_level_cheat_enabled()", [] { return bonus_flag(bonus_next_level); });
  bind_global("is_stealth_cheat_enabled()", [] { return 0.0f; });
  bind_global("in_grelk_mode()", [] {
    game* g = the_game();
    // Either of the two modes counts.
    return g != nullptr && (in_grelk_mode(*g) || in_tamm_grelk_mode(*g));
  });
  bind_global("use_tamm_grelk_as_enemy()", [] {
    game* g = the_game();
    return g != nullptr && use_tamm_grelk_as_enemy(*g);
  });
  bind_global("get_bonus_total()", [] { return store() != nullptr ? store()->get_bonus_total() : 0; });

  // The fourth number is accepted for the script's signature and ignored.
  bind_global("generic_func1(num,num,num,num)",
              [](float c, float a, float b, float) { return generic_func1(c, a, b); });
  bind_global("generic_func2(num,str,num,num)", [](float, const pooled_string&, float, float) { return 1.0f; });
  bind_global("generic_func3(num,str,str,num)",
              [](float, const pooled_string&, const pooled_string&, float) { return 1.0f; });
  bind_global("generic_funca(num,num,num,num)", [](float c, float a, float, float) { return generic_funca(c, a); });
  // Commands 5 and 6 keep one text whatever b says.
  bind_global("generic_funcb(num,str,num,num)",
              [](int c, const pooled_string& text, float, float) -> script_string& {
                // Command 5 stores the text and returns it, and command 6 returns it unchanged:
                // after 5 with "abc", 6 gives "abc" until the next 5. Other commands put their
                // text in a separate result and leave the kept one alone.
                script_string& kept = static_result_string(static_result::kept_text);
                if (c == 5) kept.text = text;
                if (c == 5 || c == 6) return kept;
                return result_string(generic_funcb(c, text));
              });
  bind_global("generic_funcc(num,str,str,num)",
              [](float, const pooled_string&, const pooled_string&, float) { return 1.0f; });
}

}  // namespace zv
