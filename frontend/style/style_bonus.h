#pragma once
// style_bonus: the style bonus messages. A move landed in style awards an entry of the 53-entry
// style table with some points; awards within half a second of each other form one chain, and when
// the chain ends its points times the number of its moves go to the player's style points. While
// the style score option is on, each award shows the chain on the subtitle line ("Punch + Punch
// (30)") and the HUD's score text counts up toward the total. Each award halves its entry's worth,
// which doubles back toward the base every 30 s of world time.
//
// Rules of the room:
// - Times are the world clock (widget_game_hooks::world_time); style_bonus_frame_advance runs
//   once a world frame, style_bonus_level_init at each scene load.
// - An award's value is points x the entry's worth at the award, truncated toward zero and at
//   least 5; a chain holds 8 awards, and a ninth is dropped without halving its entry.
// - An entry's text holds 31 characters; it is localised ("$" + text) at every level load and by
//   style_bonus_define. Indices outside 0..52 are warned about and ignored.
// - What the messages ask of the game and the HUD goes through style_bonus_hooks; a null entry
//   answers false or does nothing. The HUD fills set_score_text alone with
//   set_style_score_text_hook, the front end's layer the rest with set_style_bonus_hooks.
// - Main thread only.

#include <cstdint>

namespace zv {

constexpr int style_bonus_count = 53;
constexpr int style_chain_length = 8;
constexpr int style_text_size = 32;  // 31 characters and the end

struct style_bonus_hooks {
  // The player's SHOW_STYLE_SCORE option.
  bool (*show_style_score)() = nullptr;
  // The game plays back a recorded demo.
  bool (*demo_playing)() = nullptr;
  // The HUD's score text becomes text.
  void (*set_score_text)(const char* text) = nullptr;
};
// Replaces the whole table.
void set_style_bonus_hooks(const style_bonus_hooks& hooks);
// Replaces the score text's entry alone (the HUD's, or null when the HUD goes).
void set_style_score_text_hook(void (*set_score_text)(const char* text));
const style_bonus_hooks& get_style_bonus_hooks();

// Queues an award of entry index with its points; shows the chain while the option is on.
void award_style_bonus(int index, int points);
// Ends a chain half a second after its last award, counts the display up, lets worths recover.
void style_bonus_frame_advance();
// A new scene: no points, no chain, every worth at its base, every text localised again.
void style_bonus_level_init();
// The entry's text becomes the localised "$" + name, its base and current worth the worth.
void style_bonus_define(int index, const char* name, float worth);
// The running chain's text on the subtitle line (not during a demo's playback).
void style_bonus_show();
// The player's style points in this level.
uint32_t style_bonus_get_points();
// The entry's text; the empty text outside 0..52.
const char* style_bonus_get_name(int index);
// What the running chain would add now: its award count x its sum.
int64_t style_bonus_pending_points();
// One entry's recovery step: doubled toward its base 30 s after its last change.
void style_bonus_recover(int index);
// Drops the running chain's awards.
void style_bonus_clear_queue();

// The state, for the HUD and the tests.
uint32_t style_bonus_displayed();
int style_bonus_queued();
float style_bonus_worth(int index);
float style_bonus_base_worth(int index);
// The text the last style_bonus_show built.
const char* style_bonus_chain_text();
// The table's built-in texts and worths back, as at program start (texts drift from one level load
// to the next, so tests start from here).
void style_bonus_restore_table();

}  // namespace zv
