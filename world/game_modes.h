#pragma once
// game_modes: what the game object tells the layers below it about the hero being played.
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

}  // namespace zv
