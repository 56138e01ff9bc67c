#pragma once
// game_modes: what the game object tells the layers below it about the hero being played, the
// level's enemies and the player's options.
//
// Rules of the room:
// - The game installs the table when it is made and clears it (an all-null table) when it goes.
// - A null entry answers false, so code that asks before the game exists sees the plain hero.
// - Main thread only.

namespace zv {

struct game_modes {
  // The player plays the grelk glider rider.
  bool (*in_grelk_mode)() = nullptr;
  // The player plays the grelk glider rider in the tamm costume.
  bool (*in_tamm_grelk_mode)() = nullptr;
  // The level's grelk enemy wears the tamm costume (its entity file is "tammgrelk").
  bool (*use_tamm_grelk_as_enemy)() = nullptr;
  // The player's hit slow-motion option is on.
  bool (*slow_motion_enabled)() = nullptr;
  // The scripted camera switched on or off with a priority.
  void (*enable_quillo_camera)(bool on, float priority) = nullptr;
  // A scene animation started: the game's intro animation is over unless the level complete screens
  // are showing.
  void (*scene_anim_started)() = nullptr;
  // The application shows none of the next count frames.
  void (*skip_frames)(int count) = nullptr;
};

inline game_modes& game_modes_table() {
  static game_modes table;
  return table;
}
inline void set_game_modes(const game_modes& table) { game_modes_table() = table; }

inline bool game_in_grelk_mode() {
  auto* f = game_modes_table().in_grelk_mode;
  return f != nullptr && f();
}
inline bool game_in_tamm_grelk_mode() {
  auto* f = game_modes_table().in_tamm_grelk_mode;
  return f != nullptr && f();
}
inline bool game_uses_tamm_grelk_as_enemy() {
  auto* f = game_modes_table().use_tamm_grelk_as_enemy;
  return f != nullptr && f();
}
// False before the game exists.
inline bool game_slow_motion_enabled() {
  auto* f = game_modes_table().slow_motion_enabled;
  return f != nullptr && f();
}

}  // namespace zv
