#pragma once
// game_state: one entry of the game's state stack, a short program of step codes with a cursor.
//
// Rules of the room:
// - Once per frame the game runs the handler of the top state's current step. A handler either
//   stays on its step (it runs again next frame) or moves the cursor on; every program ends with
//   pop, so the cursor never runs past the end.
// - The three named states are constants; the stack holds copies, each with its own cursor.
// - Main thread only.

#include <cstdint>

namespace zv {

enum game_step : int32_t {
  STEP_LOAD_LEVEL = 1,
  STEP_PLAY_MOVIES = 2,
  STEP_PLAY = 3,
  STEP_PAUSE = 4,
  STEP_NEXT = 5,
  STEP_POP = 6,
};

struct game_state {
  const char* name = nullptr;
  const int32_t* steps = nullptr;
  int cursor = 0;
  int count = 0;

  int32_t current_step() const { return cursor >= 0 && cursor < count ? steps[cursor] : 0; }
};

inline constexpr int32_t main_state_steps[] = {STEP_LOAD_LEVEL, STEP_PLAY, STEP_POP};
inline constexpr int32_t play_movie_state_steps[] = {STEP_PLAY_MOVIES, STEP_POP};
inline constexpr int32_t pause_state_steps[] = {STEP_PAUSE, STEP_POP};

inline constexpr game_state main_state{"main", main_state_steps, 0, 3};
inline constexpr game_state play_movie_state{"play_movie", play_movie_state_steps, 0, 2};
inline constexpr game_state pause_state{"pause", pause_state_steps, 0, 2};

}  // namespace zv
