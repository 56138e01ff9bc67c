#pragma once
// game_parts: the game object's operations that live in files of their own (the level smoke test,
// the start-up screens and movies, the bonus table, the save devices, the hero freeze and the
// grelk modes, the game's controls and music), reached through one table that the game's own
// install_game_parts fills (world/game/game_parts_impl.h), so that the game's tests can put a
// recording double in its place.
//
// Rules of the room:
// - The game calls each entry at the one point of its flow that needs it; a null entry does
//   nothing, and a null query answers 0, false or null.
// - Tests install the double of world/game/testing/game_parts_double.h.
// - Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

struct game_part_hooks {
  // The smoke test of the start-up options: made with its list of levels; true with the list's
  // first level and package. Ended with the game.
  bool (*start_smoke_test)(pooled_string& level_path, pooled_string& package) = nullptr;
  void (*end_smoke_test)() = nullptr;
  // Each frame of play: the walk asks for its next level, or ends the game after its last.
  void (*smoke_test_step)(float dt) = nullptr;
  // The 23 bonuses: filled once by the game's constructor; kind bit 0 a cheat code, bit 1 a
  // secret; the target of a costume is its hero entity name.
  void (*fill_bonus_table)() = nullptr;
  int (*bonus_kind)(int index) = nullptr;
  const char* (*bonus_target)(int index) = nullptr;
  // The legal page, the start-up movies and the press-start page; returns when they are done.
  void (*run_startup_screens)() = nullptr;
  // Plays one movie full screen; true when the player skipped it.
  bool (*play_movie)(const pooled_string& name) = nullptr;
  // The save-device table: made by the application; its current port reset by a level request;
  // its current operation released at unload and by the game's destructor.
  void (*create_save_device_table)() = nullptr;
  void (*destroy_save_device_table)() = nullptr;
  void (*reset_save_port)() = nullptr;
  void (*release_save_operation)() = nullptr;
  // Freezes or releases every hero.
  void (*freeze_hero)(bool on) = nullptr;
  // The player plays the grelk; the grelk in the tamm costume.
  bool (*in_grelk_mode)() = nullptr;
  bool (*in_tamm_grelk_mode)() = nullptr;
  // The game's control registration and default bindings.
  void (*register_controls)() = nullptr;
  // The music state machine's frame step, and stopping the track with the next one cleared.
  void (*music_step)(float dt) = nullptr;
  void (*stop_music)() = nullptr;
  // The game's own controls: pause, freeze and step, debug toggles, the view's hand-over.
  void (*process_controls)(float dt) = nullptr;
};

inline game_part_hooks& game_part_hooks_table() {
  static game_part_hooks table;
  return table;
}
inline const game_part_hooks& get_game_part_hooks() { return game_part_hooks_table(); }
inline void set_game_part_hooks(const game_part_hooks& table) { game_part_hooks_table() = table; }

}  // namespace zv
