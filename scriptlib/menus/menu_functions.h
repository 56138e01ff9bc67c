#pragma once
// The menus' global functions ("_global_slc") over the player's settings (frontend/settings_store.h)
// and the game object, and the script class "entity_widget".
//
// Rules of the room:
// - Without a settings store every settings function does nothing and answers 0 or the empty text;
//   without a game the game's flags read 0 and are not kept.
// - The menu state below is the library's own: the menu timer of generic_func1 and the chosen-level
//   flag that load_level sets. It lives for the whole run.
// - Main thread only.

namespace zv {

// Saved-game and storage functions: the save, load and check calls of the store with its result
// codes, the last save record, and the fixed answers for removable units.
void register_saved_game_functions();
// Option, cheat and bonus-gallery functions: game info values, render options, start-up flags, the
// movie, animatics and tutorial flags, subtitles, cheats and bonuses, generic_func1/2/3/a/b/c.
void register_option_functions();
// The class "entity_widget" (value: a widget handle of an entity widget, parent "widget"),
// create_entity_widget(str) and its five members.
void register_entity_widget_script_class();

// load_level's part in the menus: a mission request that the game takes sets the chosen-level flag
// to whether generic_func1 command 2 chose that mission (its number plus 1).
void note_mission_request(int mission);
bool chosen_level_flag();

}  // namespace zv
