/*
 * Turns fixed rows that describe the bonuses into a localised table that is asked by index, and
 * matches typed cheats against it. fill_bonus_table has to run before the table's queries and the
 * cheat rows mean anything, and after the language table is loaded, since the texts are resolved
 * once and stored. Whether a bonus is on is not kept here: it is read and written through the
 * front end's hooks, with the row number as the shared key.
 */
#include "world/game/bonus_table.h"

#include "core/config/localizer.h"
#include "frontend/frontend_services.h"
#include "world/game/game.h"
#include "world/hook_calls.h"

namespace zv {
namespace {

struct bonus_row {
  int kind;
  const char* title;
  const char* cheat_code;
  int points;
  int group;
  const char* description;
  const char* target;  // null: the description
};

constexpr const char* no_name = "no item name";
constexpr const char* no_code = "no cheat code";

// Row order must match bonus_index: row 16 is bonus_extra_strength. Kind 3 is both bits, a secret
// that also has a code. The array size is fixed, so a row missing at the end would be all zeros
// and localised() would read a null title.
const bonus_row rows[bonus_count] = {
    {3, "Bowling", "sumbrivatol", 10000, 0, "Bonus training level available:  Knobble Bowling!", "Garbage Text"},
    {2, "Skornel Movie", no_code, 20000, 0, "A bonus movie with Skornel is available in the Gallery.", "no internal desc"},
    {2, "Thrummer Movie", no_code, 30000, 0, "A bonus movie with Thrummer is available in the Gallery.",
     "no internal desc"},
    {2, "Dorn Hallam", no_code, 99999, 2, "Play the game as Dorn Hallam.", "dornstudent"},
    {2, "Wrestler Zelvan", no_code, 99999, 2, "Play the game using the Wrestling Costume instead of Zelvan.",
     "zelvywrestle"},
    {2, "Tamm Zelvan", no_code, 99999, 2, "Play the game as Zelvan in the costume Tamm designed.", "tammzelvy"},
    {2, "Grelk", no_code, 99999, 2, "Play the game as the Grelk.", "plrgrelk"},
    {1, no_name, "plovatremquid", 0, 2, "thrumzelvy", nullptr},
    {1, no_name, "gadok", 0, 2, "scizelvy", nullptr},
    {1, no_name, "brimvoth", 0, 2, "thugzelvy", nullptr},
    {1, no_name, "wondapelix", 0, 2, "btgzelvy", nullptr},
    {1, no_name, "calmveir", 0, 2, "sthzelvy", nullptr},
    {1, no_name, "morlidgeventh", 0, 2, "helizelvy", nullptr},
    {1, no_name, "glimsobe", 0, 2, "freakzelvy", nullptr},
    {1, no_name, "tunkvasp", 0, 2, "copzelvy", nullptr},
    {3, "Unlimited Webbing", "plimsoduvertak", 50000, 1, "Never run out of webbing when this feature is on.",
     "Got webbing?"},
    {1, no_name, "yindr", 0, 1, "Zelvan eats his spinach!", nullptr},
    {1, no_name, "welbunk", 0, 1, "Get me outta here!", nullptr},
    {1, no_name, "dostrelp", 0, 1, "Gimme all levels!", nullptr},
    {1, no_name, "quanvelor", 0, 1, "Zelvan takes the red pill!", nullptr},
    {1, no_name, "hablorintwex", 0, 1, "Over-sized egos all around!", nullptr},
    {1, no_name, "frolsapinkde", 0, 1, "Through the eyes of Zelvan!", nullptr},
    {1, no_name, "vortanem", 0, 1, "Super coolant!", nullptr},
};

constexpr const char* master_code = "mortivel";

bonus_entry g_table[bonus_count];

bool valid(int index) { return index >= 0 && index < bonus_count; }

// The shown text of a title or description: "$KEY" resolves as it is, any other text as "$" + it.
pooled_string localised(const char* text) {
  // "Bowling" is looked up as "$Bowling"; without a localizer that key itself is returned. The
  // text must not be null, as its first character is read.
  const pooled_string key = text[0] == '$' ? pooled_string(text) : pooled_string("$") + text;
  if (localizer::instance == nullptr) return key;
  pooled_string out;
  localizer::instance->resolve(key, out);
  return out;
}

bool bonus_on(int index) { return ask_hook<uint8_t>(get_frontend_services().get_bonus, 0, index) != 0; }

}  // namespace

void fill_bonus_table() {
  for (int i = 0; i < bonus_count; ++i) {
    const bonus_row& r = rows[i];
    bonus_entry& e = g_table[i];
    e.kind = r.kind;
    e.cheat_code = r.cheat_code;
    e.points = r.points;
    e.group = r.group;
    // Costume rows without a target keep the hero name in the description: row 7 gets "thrumzelvy"
    // here unchanged, while its description is looked up as "$thrumzelvy".
    e.target = r.target != nullptr ? r.target : r.description;
    e.title = localised(r.title);
    e.description = localised(r.description);
  }
}

// The shared empty entry has kind 0, so an index such as -1 or 23 fails every test of the kind
// bits.
const bonus_entry& bonus_at(int index) {
  static const bonus_entry none;
  return valid(index) ? g_table[index] : none;
}

int bonus_kind(int index) { return bonus_at(index).kind; }

const char* bonus_target(int index) { return bonus_at(index).target.c_str(); }

float process_cheat(const pooled_string& text) {
  const frontend_services& fs = get_frontend_services();
  if (text == master_code) {
    // Fixed true values instead of toggles, so typing the master code again leaves these bonuses
    // on.
    call_hook(fs.set_bonus, 1, true);
    call_hook(fs.set_bonus, 2, true);
    call_hook(fs.select_costume, static_cast<int>(bonus_extra_strength), true);
    call_hook(fs.set_bonus, static_cast<int>(bonus_bowling), true);
    call_hook(fs.select_costume, static_cast<int>(bonus_all_levels), true);
    return 1.0f;
  }
  for (int i = 0; i < bonus_count; ++i) {
    const bonus_entry& e = g_table[i];
    // The kind bit is needed because rows without a code hold the text "no cheat code", which
    // would otherwise match when typed.
    if ((e.kind & bonus_has_cheat_code) == 0 || e.cheat_code != text) continue;
    // Typing "yindr" finds row 16 and switches it on; typing it again switches it off.
    call_hook(fs.select_costume, i, !bonus_on(i));
    return 1.0f;
  }
  return 0.0f;
}

bool slow_motion_enabled() { return bonus_on(bonus_slow_motion); }
bool next_level_cheat_enabled() { return bonus_on(bonus_next_level); }
bool level_cheat_status() { return bonus_on(bonus_all_levels); }
bool stealth_cheat_enabled() { return false; }
bool extra_strength_enabled() { return bonus_on(bonus_extra_strength); }
bool unlimited_webbing_enabled() { return bonus_on(bonus_unlimited_webbing); }

void reset_progress_bonuses(bool on) {
  if (on) {
    for (int i = 0; i < bonus_count; ++i) {
      // Rows 0 to 6 and 15 carry the secret bit. Bonuses with only a code, such as 16, stay as the
      // player set them.
      if ((g_table[i].kind & bonus_is_secret) != 0) call_hook(get_frontend_services().set_bonus, i, false);
    }
  }
  if (game::instance != nullptr) game::instance->advance_to_next_level = false;
}

}  // namespace zv
