#pragma once
// bonus_table: the game's 23 bonuses: a bonus training level, two bonus movies, costumes (other
// hero entities) and cheats. Whether each is unlocked or switched on is the player's, one byte per
// bonus in the settings block of the front end; this table says what each bonus is.
//
// Rules of the room:
// - The table is filled once by the game's constructor; titles and descriptions are localised then
//   (a text beginning with "$" as it is, any other as "$" + the text).
// - Cheat codes are typed texts compared byte for byte (letter case counts); a matching code
//   toggles its bonus. The master code switches its bonuses on, every time.
// - Indices outside 0..22 are no bonus: queries answer 0 or the empty text, nothing changes.
// - Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

constexpr int bonus_count = 23;

enum bonus_kind_bits : int { bonus_has_cheat_code = 1, bonus_is_secret = 2 };
enum bonus_group : int { bonus_group_gallery = 0, bonus_group_cheats = 1, bonus_group_costumes = 2 };

// The bonuses the game's code reads.
enum bonus_index : int {
  bonus_bowling = 0,
  bonus_grelk = 6,
  bonus_tamm_costume = 5,
  bonus_unlimited_webbing = 15,
  bonus_extra_strength = 16,
  bonus_next_level = 17,
  bonus_all_levels = 18,
  bonus_slow_motion = 19,
  bonus_big_heads = 20,
  bonus_hero_eyes = 21,
  bonus_cool_glider = 22,
};

struct bonus_entry {
  int kind = 0;  // bonus_kind_bits
  pooled_string title;
  pooled_string cheat_code;
  int points = 0;  // style points that unlock a secret
  int group = 0;   // bonus_group
  pooled_string description;
  pooled_string target;  // a costume's hero entity name; otherwise an internal text
};

// Writes every entry and localises its title and description.
void fill_bonus_table();
// The entry; an empty one for an index outside 0..22.
const bonus_entry& bonus_at(int index);
int bonus_kind(int index);
const char* bonus_target(int index);

// A typed cheat: 1.0 when the text was a code (its bonus toggled, or the master code's switched
// on), 0.0 otherwise.
float process_cheat(const pooled_string& text);

// Whether the cheats the game's code applies are on (from the player's settings block).
bool slow_motion_enabled();
bool next_level_cheat_enabled();
bool level_cheat_status();
bool stealth_cheat_enabled();  // never
bool extra_strength_enabled();
bool unlimited_webbing_enabled();

// A new game: with on, every secret bonus is switched off again; in both cases the game stops
// advancing to the next level at its next save. (The progress fields are the settings block's.)
void reset_progress_bonuses(bool on);

}  // namespace zv
