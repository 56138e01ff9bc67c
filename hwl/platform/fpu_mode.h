#pragma once
// fpu_mode: the floating-point mode the whole program computes in: rounding to nearest, every
// exception masked, and single precision for the x87 unit (float arithmetic runs in SSE single
// precision anyway). The entry sets it at start and restores the found mode at exit.

namespace zv {

// Loads the game's mode when the current one differs; true when it replaced the found mode.
bool fpu_set_game_mode();
// Loads the mode found by fpu_set_game_mode again, when that replaced it.
void fpu_restore_mode();

}  // namespace zv
